#pragma once

#include "async/handover.h"
#include "async/startgate.h"

#include <QFuture>
#include <QList>
#include <QtConcurrent>

#include <boost/iterator/counting_iterator.hpp>

#include <optional>
#include <type_traits>
#include <vector>

namespace async {

namespace detail {

// Where the workers of mapEach mark that they have read their elements: apart from the list's own
// mark, so that the workers take over only what the caller handed over, never each other's work.
inline const void *readsDone(const void *list)
{
    return static_cast<const char *>(list) + 1;
}

// The step of mapEach: reads its element after the caller's hand-over mark, then calls f with it.
template <typename T, typename F> struct EachElement
{
    const QList<T> *source;
    F f;

    void operator()(int index) const
    {
        StartGate::pass();
        takeOver(source);
        const T element = source->at(index);
        handOver(readsDone(source));
        f(element);
    }
};

// The step of blockingMappedEach: reads its element as EachElement does and stores f of it in the
// element's slot; its reads and its result are marked done after that.
template <typename T, typename F> struct MapElement
{
    using Result = std::invoke_result_t<const F &, const T &>;
    const QList<T> *source;
    std::vector<std::optional<Result>> *results;
    F f;

    void operator()(int index) const
    {
        StartGate::pass();
        takeOver(source);
        const T element = source->at(index);
        (*results)[size_t(index)].emplace(f(element));
        handOver(readsDone(source));
    }
};

// QtConcurrent::map of step over the indices 0 to count - 1. QtConcurrent copies the step into the
// run it makes and queues in one call: that copy is made under the start gate the step passes.
template <typename Step> QFuture<void> mapIndices(int count, Step step)
{
    const StartGate starting;
    return QtConcurrent::map(boost::counting_iterator<int>(0), boost::counting_iterator<int>(count), std::move(step));
}

// QtConcurrent::blockingMap of step over the same indices. The calling thread runs steps itself, so
// the map also ends on a pool with no thread to spare (a worker of a one-thread pool that waited for a
// queued map would wait for ever). Only the making of the run, with its copy of the step, is under the
// gate: the caller's own steps pass it too.
template <typename Step> void blockingMapIndices(int count, Step step)
{
    auto starter = [&] {
        const StartGate starting;
        return QtConcurrent::startMap(boost::counting_iterator<int>(0), boost::counting_iterator<int>(count),
                                      std::move(step));
    }();
    starter.startBlocking();
}

} // namespace detail

// Calls f with each element of list on the global pool, as QtConcurrent::map over the list does
// (blocks, progress and cancelling alike). QtConcurrent's kernel only counts indices; each element is
// read in f's thread after the hand-over mark. The list must stay alive and unchanged until the
// future has finished; then takeBack(list) comes before the caller changes or destroys it (unless it
// goes with the last reference to a shared owner that f holds too, whose count orders that).
template <typename T, typename F> QFuture<void> mapEach(const QList<T> &list, F f)
{
    handOver(&list);
    return detail::mapIndices(list.size(), detail::EachElement<T, F>{&list, std::move(f)});
}

// The workers read the caller's list in place: a temporary would be gone before they do.
template <typename T, typename F> QFuture<void> mapEach(const QList<T> &&, F) = delete;

// f of each element of list on the global pool, in the list's order, as QtConcurrent::blockingMapped over
// the list gives them; the elements are read as mapEach reads them. Each result goes to a slot of its
// own rather than through QtConcurrent's reduce step, and the workers' reads and results come before
// the caller's next change of the list and its use of the results.
template <typename T, typename F>
QList<std::invoke_result_t<const F &, const T &>> blockingMappedEach(const QList<T> &list, F f)
{
    using Result = std::invoke_result_t<const F &, const T &>;
    std::vector<std::optional<Result>> filled(size_t(list.size()));
    handOver(&list);
    detail::blockingMapIndices(list.size(), detail::MapElement<T, F>{&list, &filled, std::move(f)});
    takeOver(detail::readsDone(&list));
    QList<Result> results;
    results.reserve(list.size());
    for (std::optional<Result> &slot : filled)
        results.append(std::move(*slot));
    return results;
}

// After mapEach's future over list has finished: the workers' reads of the list come before what
// the caller does to it next.
template <typename T> void takeBack(const QList<T> &list)
{
    takeOver(detail::readsDone(&list));
}

} // namespace async
