#pragma once

#include <functional>

class QApplication;

// The application object the shared main makes: a plain QApplication unless the test executable
// names a class of its own with MIRELO_TEST_APPLICATION(Class).
class TestApplication
{
public:
    using Factory = std::function<QApplication *(int &, char **)>;

    static bool setFactory(Factory factory);
    static QApplication *make(int &argc, char **argv);
};

#define MIRELO_TEST_APPLICATION(ApplicationClass)                                                                      \
    static const bool ApplicationClass##_isTestApplication = TestApplication::setFactory(                              \
        [](int &argc, char **argv) -> QApplication * { return new ApplicationClass(argc, argv); });
