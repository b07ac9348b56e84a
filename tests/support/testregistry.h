/*
 * Collects test factories during static initialisation for main to call later.
 */
#pragma once

#include <QObject>

#include <functional>
#include <vector>

// Test classes register themselves; the shared main runs them in registration order.
class TestRegistry
{
public:
    using Factory = std::function<QObject *()>;

    static TestRegistry &instance();
    bool add(const char *name, Factory factory);
    const std::vector<std::pair<const char *, Factory>> &tests() const { return m_tests; }

private:
    // The name is kept as a pointer and must outlive the registry; MIRELO_TEST passes a string
    // literal.
    std::vector<std::pair<const char *, Factory>> m_tests;
};

// The static bool exists to make add run before main. The lambda puts off building the test object
// until main calls it, after the application has been made.
#define MIRELO_TEST(TestClass)                                                                                         \
    static const bool TestClass##_registered =                                                                         \
        TestRegistry::instance().add(#TestClass, [] { return static_cast<QObject *>(new TestClass); });
