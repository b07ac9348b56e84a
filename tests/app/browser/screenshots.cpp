#include "screenshots.h"
#include "testregistry.h"

#include <QtTest>

// Pictures of the data browser's windows, written to build/screenshots/browser/.
class BrowserScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDir().mkpath(QStringLiteral(MIRELO_SCREENSHOT_DIR))); }
};

MIRELO_TEST(BrowserScreenshots)
#include "screenshots.moc"
