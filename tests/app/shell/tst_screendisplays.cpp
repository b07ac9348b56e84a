/*
 * Compares what the display probe reports with what Qt says about the same screens. The probe is
 * called directly first, then reached through SystemInformation after it has been installed there.
 */
#include "testregistry.h"

#include "base/screendisplays.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

// The program's probe of its screens, and the core's summary once it is installed.
class TestScreenDisplays : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void probeReadsTheScreens()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        QVERIFY(!screens.isEmpty());
        const QVector<SystemInformation::Display> displays = ScreenDisplays::probe();
        QCOMPARE(displays.size(), screens.size());
        // QScreen gives its size in device-independent pixels and the probe reports physical ones:
        // 1280 x 720 at a ratio of 2 must come out as 2560 x 1440.
        const QSize size = screens.first()->size() * screens.first()->devicePixelRatio();
        QCOMPARE(displays.first().width, quint32(size.width()));
        QCOMPARE(displays.first().height, quint32(size.height()));
        QCOMPARE(displays.first().dpi, quint32(qRound(screens.first()->logicalDotsPerInch())));
        QCOMPARE(displays.first().depth, quint32(screens.first()->depth()));

        ScreenDisplays::install();
        QCOMPARE(SystemInformation::probeDisplays().size(), screens.size());
        QVERIFY(hardwareSummary().contains(
            QStringLiteral("Displays:\n  # 0\n    Resolution: %1 x %2\n").arg(size.width()).arg(size.height())));
        // The probe was set through a static call and outlasts this object, so it is taken out
        // again.
        SystemInformation::setDisplayProbe(nullptr);
    }
};

MIRELO_TEST(TestScreenDisplays)
#include "tst_screendisplays.moc"
