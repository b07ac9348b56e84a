/*
 * Tests the check that decides, from a file's name and first bytes, whether an importer may read
 * it. fromMetaData builds a probe from a plug-in's JSON, valid tells whether the declaration was
 * usable, mayRead judges bytes in memory, and mayReadFile judges a file on disk. The answer leans
 * towards yes: a malformed declaration, a missing file, a folder or a pipe all pass, and only a
 * usable probe that finds no match turns a file down.
 */
#include "plugins/importerprobe.h"
#include "testregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Plug-in metadata as QPluginLoader gives it, with the plug-in's own part under "MetaData".
QJsonObject metaData(const QByteArray &own)
{
    // Text that is not a JSON object ends up as an empty object here, which would count as
    // declaring no probe, so a typing error in a row can pass for an invalid one.
    return QJsonObject{{QStringLiteral("IID"), QStringLiteral("x")},
                       {QStringLiteral("MetaData"), QJsonDocument::fromJson(own).object()}};
}

QByteArray lines(int count)
{
    return QByteArray("line\n").repeated(count);
}

} // namespace

class TestImporterProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A probe is declared whole or not at all; without one every file may be read.
    void declared_data()
    {
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<bool>("valid");
        QTest::newRow("none") << QByteArray("{}") << false;
        // "contains" and "lines" belong together; texts without a line limit make no usable probe.
        QTest::newRow("no lines") << QByteArray(R"({"probe": {"contains": ["a"]}})") << false;
        QTest::newRow("no texts") << QByteArray(R"({"probe": {"lines": 3, "contains": []}})") << false;
        QTest::newRow("a number for a text") << QByteArray(R"({"probe": {"lines": 3, "contains": ["a", 1]}})") << false;
        QTest::newRow("empty text") << QByteArray(R"({"probe": {"lines": 3, "contains": [""]}})") << false;
        QTest::newRow("whole") << QByteArray(R"({"probe": {"lines": 3, "contains": ["a", "b"]}})") << true;
        QTest::newRow("suffixes only") << QByteArray(R"({"probe": {"suffixes": [".h5"]}})") << true;
        QTest::newRow("no suffixes") << QByteArray(R"({"probe": {"suffixes": []}})") << false;
        QTest::newRow("a suffix not text") << QByteArray(R"({"probe": {"suffixes": [5]}})") << false;
        QTest::newRow("HDF5 only") << QByteArray(R"({"probe": {"hdf5": true}})") << true;
        // One key of the wrong type spoils the whole probe, although the suffixes beside it would
        // be enough on their own.
        QTest::newRow("HDF5 not a boolean")
            << QByteArray(R"({"probe": {"hdf5": "yes", "suffixes": [".nc"]}})") << false;
        QTest::newRow("lines, but a malformed text")
            << QByteArray(R"({"probe": {"suffixes": [".x"], "lines": 3, "contains": "a"}})") << false;
    }

    void declared()
    {
        QFETCH(QByteArray, own);
        QFETCH(bool, valid);
        const ImporterProbe probe = ImporterProbe::fromMetaData(metaData(own));
        QCOMPARE(probe.valid(), valid);
        // An unusable probe must let every file through, or a mistake in the metadata would shut
        // its importer off.
        if (!valid)
            QVERIFY(probe.mayRead("nothing of it"));
    }

    // One of the texts within the first lines, as bytes; a line ends at '\n' as the importers read it.
    void mayRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("may");
        QTest::newRow("on the first line") << QByteArray("xx Acquired : yy\n") << true;
        QTest::newRow("the second text") << QByteArray("Region,7Li\n") << true;
        QTest::newRow("on the last line") << lines(4) + "Acquired :\n" << true;
        QTest::newRow("one line too far") << lines(5) + "Acquired :\n" << false;
        QTest::newRow("last line without its end") << lines(4) + "Acquired :" << true;
        // Were '\r' a line end of its own, "Region," would fall on the ninth line instead of the
        // fifth and be missed.
        QTest::newRow("CR LF lines") << QByteArray("a\r\nb\r\nc\r\nd\r\nRegion,1\r\n") << true;
        QTest::newRow("a byte above 127") << QByteArray("x\n\x91\xAA\n") << true;
        QTest::newRow("the byte as UTF-8") << QByteArray("x\n\xC2\x91\xC2\xAA\n") << false;
        QTest::newRow("none") << QByteArray("Time [Sec],Li7\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void mayRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, may);
        const ImporterProbe probe = ImporterProbe::fromMetaData(
            metaData(R"({"probe": {"lines": 5, "contains": ["Acquired :", "Region,", "\u0091\u00aa"]}})"));
        QVERIFY(probe.valid());
        QCOMPARE(probe.mayRead(text), may);
    }

    // A suffix as given, case and all; HDF5's signature where HDF5 looks for it, whatever lines come
    // before; either that or a text in the first lines.
    void suffixesAndSignature_data()
    {
        // HDF5 looks for this 8-byte signature at offset 0, then at 512, 1024, 2048 and so on,
        // doubling each time.
        const QByteArray signature("\x89HDF\r\n\x1a\n", 8);
        const QByteArray probe(
            R"({"probe": {"suffixes": [".nc", "cdf"], "lines": 1, "contains": ["CDF\u0001"], "hdf5": true}})");
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("may");
        QTest::newRow("classic") << probe << "a.nc" << QByteArray("CDF\x01\0\0\0\n") << true;
        // A suffix is compared with the end of the name and needs no dot: "acdf" ends in "cdf".
        QTest::newRow("suffix without its dot") << probe << "acdf" << QByteArray("CDF\x01") << true;
        QTest::newRow("suffix of another case") << probe << "a.NC" << QByteArray("CDF\x01") << false;
        QTest::newRow("HDF5 at the start") << probe << "a.nc" << signature + "\n\n" << true;
        // 256 times the two bytes "a\n" puts the signature at offset 512, far beyond the single
        // line allowed for texts.
        QTest::newRow("HDF5 after a user block of lines")
            << probe << "a.nc" << QByteArray("a\n").repeated(256) + signature << true;
        QTest::newRow("HDF5 at 2048") << probe << "a.nc" << QByteArray(2048, '\n') + signature << true;
        // Offset 700 is not one of HDF5's places, so the signature there does not count.
        QTest::newRow("HDF5 off its places") << probe << "a.nc" << QByteArray(700, ' ') + signature << false;
        QTest::newRow("text") << probe << "a.nc" << QByteArray("{\"truth\": 1}\n") << false;
        QTest::newRow("suffix alone") << QByteArray(R"({"probe": {"suffixes": [".h5"]}})") << "s.h5"
                                      << QByteArray("anything") << true;
        // The suffix is a condition of its own: content cannot make up for a name that does not
        // match.
        QTest::newRow("suffix alone, another name")
            << QByteArray(R"({"probe": {"suffixes": [".h5"]}})") << "truth.json" << signature << false;
    }

    void suffixesAndSignature()
    {
        QFETCH(QByteArray, own);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, may);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closing flushes QFile's buffer; without it the probe, which opens the file by name,
        // might find it still empty.
        file.close();
        const ImporterProbe probe = ImporterProbe::fromMetaData(metaData(own));
        QVERIFY(probe.valid());
        QCOMPARE(probe.mayReadFile(file.fileName()), may);
    }

    // From a file: its first lines only; a file that cannot be read is left to its importer.
    void mayReadFile()
    {
        QTemporaryDir dir;
        const ImporterProbe probe =
            ImporterProbe::fromMetaData(metaData(R"({"probe": {"lines": 3, "contains": ["needle"]}})"));
        // Returns the path, or an empty string if writing failed, so one check after the three
        // calls covers them all.
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? file.fileName() : QString();
        };
        // Large chunks beyond the lines are never looked at.
        const QString far = write(QStringLiteral("far.csv"), lines(3) + QByteArray(200000, 'x') + "needle\n");
        const QString near = write(QStringLiteral("near.csv"), lines(2) + "a needle\n" + QByteArray(200000, 'x'));
        const QString shortFile = write(QStringLiteral("short.csv"), "needle");
        QVERIFY(!far.isEmpty() && !near.isEmpty() && !shortFile.isEmpty());
        QVERIFY(!probe.mayReadFile(far));
        QVERIFY(probe.mayReadFile(near));
        QVERIFY(probe.mayReadFile(shortFile));
        QVERIFY(probe.mayReadFile(dir.filePath(QStringLiteral("missing.csv"))));
        QVERIFY(probe.mayReadFile(dir.path())); // a folder cannot be read as a file
        // A pipe is not read (that would block, and take its lines from its reader).
        const QString pipe = dir.filePath(QStringLiteral("pipe.csv"));
        // Nothing ever writes to this pipe, so a probe that opened it for reading in the usual way
        // would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(probe.mayReadFile(pipe));

        bool complete = false;
        // The lines come back with their ends. The flag is true here, where both lines were found,
        // and below too, where the file ends before the third line.
        QCOMPARE(ImporterProbe::head(near, 2, &complete), lines(2));
        QVERIFY(complete);
        QCOMPARE(ImporterProbe::head(shortFile, 3, &complete), QByteArray("needle"));
        QVERIFY(complete);
    }
};

MIRELO_TEST(TestImporterProbe)
#include "tst_importerprobe.moc"
