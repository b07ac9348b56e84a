/*
 * Holds the one list of test factories, filled by registrations before main reads it.
 */
#include "testregistry.h"

TestRegistry &TestRegistry::instance()
{
    // Built on first use, so registrations in other source files can run before main.
    static TestRegistry registry;
    return registry;
}

bool TestRegistry::add(const char *name, Factory factory)
{
    m_tests.emplace_back(name, std::move(factory));
    return true;
}
