// Shared main of every test executable: an isolated home folder, test-mode standard paths and
// an application name of the executable's own, so parallel tests never share files or settings.
#include "testapplication.h"
#include "testregistry.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <cstdlib>
#include <memory>

#ifndef MIRELO_TEST_NAME
#define MIRELO_TEST_NAME "mirelo_tests"
#endif

int main(int argc, char *argv[])
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/" MIRELO_TEST_NAME "-XXXXXX"));
    if (!home.isValid())
        return 2;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));

    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
    QCoreApplication::setApplicationName(QStringLiteral(MIRELO_TEST_NAME));

    const std::unique_ptr<QApplication> app(TestApplication::make(argc, argv));
    int failures = 0;
    for (const auto &test : TestRegistry::instance().tests()) {
        std::unique_ptr<QObject> object(test.second());
        failures += QTest::qExec(object.get(), argc, argv);
    }
    // No worker is left to end while the process exits (and the leak check stops its threads).
    QThreadPool::globalInstance()->waitForDone();
    return failures == 0 ? 0 : 1;
}
