/*
 * Keeps the chosen application factory and calls it when main asks for the application object.
 */
#include "testapplication.h"

#include <QApplication>

namespace {

TestApplication::Factory &factory()
{
    // A local static, so it exists even when setFactory is called during the static initialisation
    // of another source file.
    static TestApplication::Factory f;
    return f;
}

} // namespace

bool TestApplication::setFactory(Factory f)
{
    factory() = std::move(f);
    return true;
}

QApplication *TestApplication::make(int &argc, char **argv)
{
    return factory() ? factory()(argc, argv) : new QApplication(argc, argv);
}
