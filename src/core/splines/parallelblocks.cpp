#include "splines/parallelblocks.h"

#include "async/handover.h"
#include "async/usablecores.h"
#include "channels/allfinite.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace parallelblocks {

namespace {

QThreadPool &helpers();

struct Work : std::enable_shared_from_this<Work>
{
    const std::function<void(std::size_t)> *body = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    // Helpers that may still be started; each started helper starts the next while blocks are left.
    std::atomic<std::ptrdiff_t> helpersLeft{0};
    std::size_t finished = 0;   // under lock
    std::exception_ptr failure; // the first block's exception, under lock
    std::mutex lock;
    std::condition_variable allDone;

    // Starts one more helper when blocks are left and one may still be started.
    void spread();

    // Takes blocks until none is left; the body is not touched once every block has been taken.
    void take()
    {
        std::size_t done = 0;
        std::exception_ptr error;
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                (*body)(i);
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
            ++done;
        }
        if (done == 0)
            return;
        std::lock_guard<std::mutex> guard(lock);
        if (error && !failure)
            failure = error;
        finished += done;
        if (finished == count)
            allDone.notify_all();
    }
};

class Helper : public QRunnable
{
public:
    explicit Helper(std::shared_ptr<Work> work) : m_work(std::move(work))
    {
        setAutoDelete(true);
        async::handOver(this);
    }
    void run() override
    {
        async::takeOver(this);
        m_work->spread();
        m_work->take();
    }

private:
    std::shared_ptr<Work> m_work;
};

void Work::spread()
{
    if (next.load() + 1 < count && helpersLeft.fetch_sub(1) > 0)
        helpers().start(new Helper(shared_from_this()));
}

QThreadPool &helpers()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

// Helpers beside the calling thread: one fewer than the cores the calling thread may run on, so that
// a process pinned to one core does every block itself.
std::size_t helperCount()
{
    return std::size_t(async::usableCores() - 1);
}

} // namespace

void run(std::size_t count, const std::function<void(std::size_t)> &body)
{
    if (count == 0)
        return;
    const std::size_t allowed = count == 1 ? 0 : helperCount();
    if (allowed == 0) {
        std::exception_ptr failure;
        for (std::size_t i = 0; i < count; ++i) {
            try {
                body(i);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    auto work = std::make_shared<Work>();
    work->body = &body;
    work->count = count;
    // One helper now; each helper that starts starts the next while blocks are left. Blocks the
    // caller finishes in microseconds so wake one thread, not a thread per core, and large work
    // still has every helper at it within a fraction of a millisecond.
    const std::size_t wanted = std::min({count - 1, allowed, std::size_t(std::max(1, helpers().maxThreadCount()))});
    work->helpersLeft = std::ptrdiff_t(wanted);
    work->spread();
    work->take();
    std::unique_lock<std::mutex> guard(work->lock);
    work->allDone.wait(guard, [&] { return work->finished == work->count; });
    if (work->failure)
        std::rethrow_exception(work->failure);
}

void forRanges(std::size_t n, std::size_t block, const std::function<void(std::size_t, std::size_t)> &body)
{
    if (block == 0)
        block = 1;
    run((n + block - 1) / block, [&](std::size_t i) {
        const std::size_t from = i * block;
        body(from, std::min(n, from + block));
    });
}

ColumnBounds dataBounds(const arma::vec &column, bool *allFinite)
{
    constexpr std::size_t block = std::size_t(1) << 16;
    const std::size_t n = column.n_elem;
    const double *x = column.memptr();
    const std::size_t count = (n + block - 1) / block;
    std::vector<ColumnBounds> parts(count, ColumnBounds(ColumnBounds::DataValues));
    std::vector<char> finite(count, 1);
    const auto scan = [&](std::size_t i) {
        const std::size_t from = i * block;
        const std::size_t length = std::min(n, from + block) - from;
        parts[i].add(x + from, length);
        if (allFinite)
            finite[i] = ::allFinite(x + from, length);
    };
    if (n < (std::size_t(1) << 18)) {
        for (std::size_t i = 0; i < count; ++i)
            scan(i);
    } else {
        run(count, scan);
    }
    ColumnBounds bounds(ColumnBounds::DataValues);
    for (const ColumnBounds &part : parts)
        bounds.add(part);
    if (allFinite)
        *allFinite = std::all_of(finite.begin(), finite.end(), [](char f) { return f != 0; });
    return bounds;
}

} // namespace parallelblocks
