#include "shell/mpapplication.h"
#include "shell/startup.h"

int main(int argc, char *argv[])
{
    std::unique_ptr<MPApplication> app = startUp(argc, argv);
    const int result = app->exec();
    shutDown(std::move(app));
    return result;
}
