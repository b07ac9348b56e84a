/*
 * Paints an ElidedLabel into pixmaps at chosen sizes and compares the sequence of elisionChanged
 * values with the expected one. Sizes are given in line spacings, so the rows hold for whatever
 * font the machine supplies. The spy is attached after the first resize and before the first
 * paint, so it records what the paints report.
 */
#include "testregistry.h"

#include "base/elidedlabel.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QtTest>

// The elided label's flag as its paints report it.
class TestElidedLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void elision_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        // Height in line spacings, times ten.
        QTest::addColumn<int>("tenthLines");
        // An invalid size, as QSize() gives, means that the label is not resized a second time.
        QTest::addColumn<QSize>("enlarged");
        QTest::addColumn<QList<bool>>("expected");
        // 44 characters repeated 20 times, 880 in all: far more than three lines of 120 pixels can
        // hold.
        const QString longText = QStringLiteral("many words that need a good number of lines ").repeated(20);
        QTest::newRow("empty") << QString() << 100 << 30 << QSize() << QList<bool>();
        QTest::newRow("long in small") << longText << 120 << 30 << QSize() << QList<bool>{true};
        QTest::newRow("enlarged") << longText << 120 << 30 << QSize(4000, 2000) << QList<bool>{true, false};
        QTest::newRow("fits") << QStringLiteral("short") << 300 << 50 << QSize() << QList<bool>();
        QTest::newRow("last line that fits is the last")
            << QStringLiteral("short") << 300 << 15 << QSize() << QList<bool>();
        QTest::newRow("lower than two lines, more text") << longText << 300 << 15 << QSize() << QList<bool>{true};
    }

    void elision()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, tenthLines);
        QFETCH(QSize, enlarged);
        QFETCH(QList<bool>, expected);
        ElidedLabel label;
        label.setText(text);
        QCOMPARE(label.text(), text);
        const int spacing = QFontMetrics(label.font()).lineSpacing();
        // With a spacing of 17 and tenthLines 15 this is 255 / 10 = 25 pixels: one whole line and
        // part of a second.
        label.resize(width, spacing * tenthLines / 10);
        QSignalSpy spy(&label, &ElidedLabel::elisionChanged);
        // Repeated paints at one size must not repeat the signal: the long text gives one true,
        // not three.
        for (int paint = 0; paint < 3; ++paint)
            QVERIFY(!label.grab().isNull());
        if (enlarged.isValid()) {
            label.resize(enlarged);
            label.grab();
            label.grab();
        }
        QList<bool> seen;
        for (const QList<QVariant> &arguments : spy)
            seen << arguments.at(0).toBool();
        QCOMPARE(seen, expected);
    }
};

MIRELO_TEST(TestElidedLabel)
#include "tst_elidedlabel.moc"
