#include "testregistry.h"

#include "base/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

// A window's frame kept inside the available screen: moved in, shrunk to fit, never below its minimum.
class TestScreenFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitted_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");
        // Available: x 0..1599, y 30..1029 (a bar above); the frame has a title bar of 20 and borders of 2.
        QTest::newRow("inside stays") << QRect(100, 100, 800, 600) << QSize() << QRect(100, 100, 800, 600);
        QTest::newRow("below the edge") << QRect(100, 700, 800, 600) << QSize() << QRect(100, 430, 800, 600);
        QTest::newRow("under the bar") << QRect(100, 0, 800, 600) << QSize() << QRect(100, 30, 800, 600);
        QTest::newRow("on a screen gone") << QRect(5000, -3000, 800, 600) << QSize() << QRect(800, 30, 800, 600);
        QTest::newRow("too large") << QRect(50, 50, 2000, 1400) << QSize() << QRect(0, 30, 1600, 1000);
        QTest::newRow("minimum larger than the screen")
            << QRect(50, 50, 2000, 1400) << QSize(1700, 900) << QRect(0, 30, 1704, 1000);
    }

    void fitted()
    {
        QFETCH(QRect, frame);
        QFETCH(QSize, minimum);
        QFETCH(QRect, expected);
        QCOMPARE(ScreenFit::fitted(frame, QMargins(2, 20, 2, 2), minimum, QRect(0, 30, 1600, 1000)), expected);
    }

    // A window remembered far off the screen and larger than it: its frame inside once fitted before it
    // shows (the frame guessed) and again once shown (the frame known).
    void windowOpensInside()
    {
        QWidget window;
        window.setGeometry(4000, 3000, 5000, 4000);
        ScreenFit::fit(&window);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(available.intersects(window.geometry()));
        QVERIFY(window.width() <= available.width() && window.height() <= available.height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ScreenFit::fit(&window);
        QVERIFY2(available.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                            .arg(window.frameGeometry().x())
                                                                            .arg(window.frameGeometry().y())
                                                                            .arg(window.frameGeometry().width())
                                                                            .arg(window.frameGeometry().height())));
    }
};

MIRELO_TEST(TestScreenFit)
#include "tst_screenfit.moc"
