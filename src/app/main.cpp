#include "shell/mpapplication.h"
#include "shell/welcomewidget.h"

int main(int argc, char *argv[])
{
    MPApplication app(argc, argv);
    auto *welcome = new WelcomeWidget;
    welcome->show();
    return app.exec();
}
