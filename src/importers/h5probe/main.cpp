// mirelo-h5probe: reads an HDF5-based file the way an importer will, in a process of its own, so
// that damage which crashes or hangs the HDF5 or netCDF library ends this process, not the
// program. Usage: mirelo-h5probe --session|--netcdf FILE. Exit 0 after "done" once the walk is
// complete; exit 1 after "error <text>" when the walk fails (its last step says where).
#include "hdf5walk.h"
#include "netcdfwalk.h"
#include "probesteps.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#ifdef __SANITIZE_ADDRESS__
// A memory fault that the address checker stops in a library is a crash of the check, as it is
// without the checker; its default would end the process with an exit code.
extern "C" const char *__asan_default_options()
{
    return "abort_on_error=1";
}
#endif

namespace {

#ifdef MIRELO_H5PROBE_FAULTS
// The test build's faults, chosen by MIRELO_H5PROBE_FAULT: "abort", "sleep", "fail", or "complain"
// (a line on the standard error, then the walk as usual).
bool injectFault(ProbeSteps &steps)
{
    const QByteArray fault = qgetenv("MIRELO_H5PROBE_FAULT");
    if (fault == "abort") {
        steps.step(QStringLiteral("an injected crash"));
        std::abort();
    }
    if (fault == "sleep") {
        steps.step(QStringLiteral("an injected hang"));
        std::this_thread::sleep_for(std::chrono::minutes(10));
    }
    if (fault == "fail") {
        steps.step(QStringLiteral("an injected failure"));
        return true;
    }
    if (fault == "complain")
        std::fputs("an injected complaint\n", stderr);
    return false;
}
#endif

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // Crashes on damaged files are what this program is for: no core files.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#endif
    if (argc != 3) {
        std::fputs("usage: mirelo-h5probe --session|--netcdf FILE\n", stderr);
        return 2;
    }
    const QByteArray mode(argv[1]);
    const QString path = QFile::decodeName(argv[2]);
    ProbeSteps steps;
#ifdef MIRELO_H5PROBE_FAULTS
    if (injectFault(steps))
        return 1;
#endif
    try {
        if (mode == "--session") {
            HDF5Walk(path, steps).run();
        } else if (mode == "--netcdf") {
            NetCDFWalk(path, steps).run();
        } else {
            std::fputs("usage: mirelo-h5probe --session|--netcdf FILE\n", stderr);
            return 2;
        }
    } catch (const std::exception &error) {
        steps.error(QString::fromUtf8(error.what()));
        return 1;
    }
    steps.done();
    return 0;
}
