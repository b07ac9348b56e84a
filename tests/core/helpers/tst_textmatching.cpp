/*
 * Checks matchRatio, bestMatch and textDiff against fixed expected results. The ratio rows hold
 * constants equal to twice the matched bytes over the total bytes of both texts, and two generated
 * texts are long enough to bring the treatment of popular bytes into play. The bestMatch test
 * covers ties, the threshold and blanks, while the textDiff test looks at the structure of the
 * hunk rather than at its full text.
 */
#include "helpers/textmatching.h"
#include "testregistry.h"

#include <QRegularExpression>
#include <QtTest>

using namespace MireloHelpers;

namespace {

// 239 bytes: 60 three-character words of distinct characters, joined by blanks (the one popular byte).
QString distinctWords()
{
    // There are 89 characters here and 180 are drawn, so the sequence wraps and no character
    // occurs more than three times. That keeps them below the popularity limit for 239 bytes,
    // while the 59 blanks exceed it. Shortening the alphabet could make letters popular and change
    // the expected ratio.
    const QString characters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&()*+-./:;<=>?@[]^_{|}~");
    QStringList words;
    int k = 0;
    for (int w = 0; w < 60; ++w, k += 3) {
        QString word;
        for (int c = 0; c < 3; ++c)
            word += characters.at((k + c) % characters.size());
        words << word;
    }
    return words.join(QLatin1Char(' '));
}

// Step 1 gives 269 bytes: ten words of 5, thirty of 6 and 39 blanks. Step 3 gives 93, or 99 with
// the tail added. The expected ratio is 20 / 368, that is ten matched bytes, the length of the
// shared start "spot0 spot".
QString spots(int step)
{
    QStringList words;
    for (int i = 0; i < 40; i += step)
        words << QStringLiteral("spot%1").arg(i);
    return words.join(QLatin1Char(' '));
}

} // namespace

class TextMatchingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchRatioAgreesWithReference_data();
    void matchRatioAgreesWithReference();
    void bestMatchPicksTheFirstBestAboveThreshold();
    void textDiffGivesUnifiedHunks();
};

void TextMatchingTest::matchRatioAgreesWithReference_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<double>("ratio");

    // Constants from the reference sequence matcher on the UTF-8 bytes (autojunk on).
    QTest::newRow("both empty") << QString() << QString() << 1.0;
    QTest::newRow("one empty") << QString() << QStringLiteral("abc") << 0.0;
    QTest::newRow("abcd bcde") << QStringLiteral("abcd") << QStringLiteral("bcde") << 0.75;
    // Argument order matters. From "tide" the first single match is t, at the end of "diet", and
    // nothing can follow it: 2 * 1 / 8. From "diet" it is d, and e still matches after it: 2 * 2 /
    // 8.
    QTest::newRow("tide diet") << QStringLiteral("tide") << QStringLiteral("diet") << 0.25;
    QTest::newRow("diet tide") << QStringLiteral("diet") << QStringLiteral("tide") << 0.5;
    QTest::newRow("names") << QStringLiteral("NIST 610") << QStringLiteral("NIST610_run2") << 0.7;
    QTest::newRow("non-ASCII") << QStringLiteral("Zirkon Ple\u0161ovice") << QStringLiteral("Plesovice zircon")
                               << 0.48484848484848486;
    // The first text is 11 bytes in UTF-8, so the three matches n, c and d give 6 / 18; counting
    // characters would give 6 / 14.
    QTest::newRow("non-ASCII bytes") << QStringLiteral("\u00dcn\u00efc\u00f8d\u00e9") << QStringLiteral("Unicode")
                                     << 0.3333333333333333;
    // All bytes of the 269-byte second text are popular: only the closing block remains.
    QTest::newRow("popular bytes unindexed") << spots(3) + QStringLiteral("  tail") << spots(1) << 0.05434782608695652;
    // The popular blank is taken in by extending the longest run.
    QTest::newRow("popular byte by extension") << distinctWords().mid(40, 40) << distinctWords() << 0.2867383512544803;
}

void TextMatchingTest::matchRatioAgreesWithReference()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(double, ratio);
    QCOMPARE(matchRatio(first, second), ratio);
}

void TextMatchingTest::bestMatchPicksTheFirstBestAboveThreshold()
{
    const QStringList candidates{QStringLiteral("Sample01"), QStringLiteral("Sample 01"), QStringLiteral("Samp le01")};
    // The first candidate wins over the identical second one: blanks do not count, so they tie and
    // the earlier is kept.
    QCOMPARE(bestMatch(QStringLiteral("Sample 01"), candidates, 0.5), QStringLiteral("Sample01"));
    // The score has to exceed the threshold, so even a perfect match is rejected at 1.0.
    QCOMPARE(bestMatch(QStringLiteral("Sample 01"), candidates, 1.0), QString());
    QCOMPARE(bestMatch(QStringLiteral("Sample 01"), {}, 0.0), QString());
    // A score of 0 is never returned, even with a negative threshold.
    QCOMPARE(bestMatch(QStringLiteral("abc"), {QStringLiteral("xyz")}, -1.0), QString());
    // Tabs are not blanks.
    QCOMPARE(bestMatch(QStringLiteral("NIST\t612"), {QStringLiteral("NIST612"), QStringLiteral("NIST\t612")}, 0.5),
             QStringLiteral("NIST\t612"));
    // The shared run "91500" carries the second candidate past 0.3, while "GJ1" has just the 1 in
    // common.
    QCOMPARE(bestMatch(QStringLiteral("91500 zircon"), {QStringLiteral("GJ1"), QStringLiteral("Z_91500")}, 0.3),
             QStringLiteral("Z_91500"));
}

void TextMatchingTest::textDiffGivesUnifiedHunks()
{
    const QString text = QStringLiteral("a\nb\nc\nd\n\u00e9\n");
    QCOMPARE(textDiff(text, text), QString());
    QCOMPARE(textDiff(QString(), QString()), QString());

    const QString changed = QStringLiteral("a\nb\nX\nd\n\u00e9\n");
    const QString diff = textDiff(text, changed);
    const QRegularExpression header(QStringLiteral("^@@ -(\\d+),(\\d+) \\+(\\d+),(\\d+) @@$"),
                                    QRegularExpression::MultilineOption);
    // Later lines must start with a blank, a minus or a plus, so the single header can only be the
    // first line.
    QCOMPARE(diff.count(header), 1);
    QVERIFY(diff.endsWith(QLatin1Char('\n')));
    const QStringList lines = diff.split(QLatin1Char('\n'));
    QCOMPARE(lines.count(QStringLiteral("-c")), 1);
    QCOMPARE(lines.count(QStringLiteral("+X")), 1);
    // Leaves out the header and the empty piece that split produces after the final newline.
    for (const QString &line : lines.mid(1, lines.size() - 2))
        QVERIFY2(line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('-')) ||
                     line.startsWith(QLatin1Char('+')),
                 qPrintable(line));
    QVERIFY(lines.contains(QStringLiteral(" \u00e9")));
}

MIRELO_TEST(TextMatchingTest)
#include "tst_textmatching.moc"
