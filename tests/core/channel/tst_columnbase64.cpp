/*
 * Checks ColumnBase64::decode() against QByteArray::fromBase64(), then through a TimeSeriesData
 * channel built from JSON. Each text row is decoded once with room to spare and again into short
 * buffers, and decoded() answers a write past the end with an error text that the comparison then
 * rejects. The channel test covers the path from a QString in the JSON to the finished data and
 * time columns.
 */
#include "channels/columnbase64.h"
#include "channels/timeseriesdata.h"
#include "testregistry.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <cstring>
#include <vector>

namespace {

QByteArray decoded(const QByteArray &text, std::size_t capacity)
{
    // The extra byte is a guard: decode() is told of `capacity` bytes, so a changed 0xAB behind
    // them shows a write past the end. It also leaves a real buffer to point to when the capacity
    // is 0.
    std::vector<unsigned char> out(capacity + 1, 0xAB);
    const std::size_t n = ColumnBase64::decode(text.constData(), std::size_t(text.size()), out.data(), capacity);
    if (out[capacity] != 0xAB)
        return QByteArray("wrote past the capacity");
    return QByteArray(reinterpret_cast<const char *>(out.data()), int(n));
}

} // namespace

class TestColumnBase64 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt's lenient decoding is the reference: characters outside the alphabet are passed over
    // wherever they stand, '=' included.
    void matchesQtDecoding_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("padded") << QByteArray("AAAAAAAA8D8AAAAAAAAEQA==");
        // Eleven characters carry 66 bits: eight whole bytes, with the last two bits dropped.
        QTest::newRow("unpadded") << QByteArray("AAAAAAAA8D8");
        QTest::newRow("line breaks") << QByteArray("AAAA\r\nAAAA8D8A\nAAAAAAAEQA==");
        QTest::newRow("padding inside") << QByteArray("AA==AAAA8D8=AAAAAAAEQA");
        QTest::newRow("url alphabet skipped") << QByteArray("ab-_cd+/ef");
        QTest::newRow("high bytes") << QByteArray("QU\xc3\xa9JD\xff\x80RE");
        QTest::newRow("one character") << QByteArray("Q");
        QTest::newRow("only garbage") << QByteArray("!!==**  ");
        QByteArray random(4099, Qt::Uninitialized);
        // The fixed seed gives the same bytes in every run.
        QRandomGenerator generator(29);
        for (char &c : random)
            c = char(generator.bounded(256));
        QTest::newRow("random bytes") << random;
        QByteArray mostlyValid = QByteArray(3000, 'x').toBase64();
        // Position 1001 is one character into a group of four, so the stray splits a group.
        mostlyValid.insert(1001, '\n');
        mostlyValid.insert(2502, '#');
        QTest::newRow("long with two strays") << mostlyValid;
    }

    void matchesQtDecoding()
    {
        QFETCH(QByteArray, text);
        const QByteArray expected = QByteArray::fromBase64(text);
        QCOMPARE(decoded(text, std::size_t(expected.size()) + 16), expected);
        // A smaller capacity keeps the leading bytes only.
        for (const int capacity : {0, 1, 2, 3, 4, 7, expected.size() / 2})
            if (capacity <= expected.size())
                QCOMPARE(decoded(text, std::size_t(capacity)), expected.left(capacity));
    }

    // A channel read from a binary form with stray characters and non-Latin-1 text keeps what the
    // decoder keeps, and zeros where the text runs short.
    void channelReadsLenientText()
    {
        const double values[] = {1.0, 2.5, -3.25};
        QByteArray text = QByteArray(reinterpret_cast<const char *>(values), sizeof values).toBase64();
        QString stored = QString::fromLatin1(text);
        stored.insert(5, QStringLiteral("\n\u00e9\u4e2d "));
        // Three doubles are 24 bytes and fill 32 characters without padding, so the fourth point
        // finds no bytes and reads 0.0. TimeBinary is a number instead of text, and the times come
        // out as zeros.
        QJsonObject json{{QStringLiteral("NumPoints"), 4},
                         {QStringLiteral("DataFormat"), QStringLiteral("Binary")},
                         {QStringLiteral("DataBinary"), stored},
                         {QStringLiteral("TimeBinary"), 17}};
        TimeSeriesData channel(json);
        QCOMPARE(channel.length(), 4);
        QCOMPARE(channel.data(0), 1.0);
        QCOMPARE(channel.data(1), 2.5);
        QCOMPARE(channel.data(2), -3.25);
        QCOMPARE(channel.data(3), 0.0);
        for (quint64 i = 0; i < 4; ++i)
            QCOMPARE(channel.time(i), 0.0);
    }
};

MIRELO_TEST(TestColumnBase64)
#include "tst_columnbase64.moc"
