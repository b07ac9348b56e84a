#include "base/mpapplication.h"
#include "h5/h5file.h"
#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    std::unique_ptr<MPApplication> app = startUp(argc, argv);
    const int result = app->exec();
    shutDown(std::move(app));
    // The HDF5 library's shutdown would crash on a file it could not close.
    if (h5::File::anyLeftOpen()) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
