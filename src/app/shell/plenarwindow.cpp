/*
 * Gives the empty session window its title and starting size.
 */
#include "shell/plenarwindow.h"

PlenarWindow::PlenarWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("mirelo plenar"));
    resize(1200, 800);
}

PlenarWindow::~PlenarWindow() = default;
