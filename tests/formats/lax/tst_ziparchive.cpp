/*
 * Writes zip files with writeZip, reads them back through ZipArchive and compares names, contents
 * and error messages. For faults that a proper writer does not produce, the finished archive is
 * loaded as bytes, altered in place and written back before it is opened.
 */
#include "laxfixture.h"
#include "testregistry.h"
#include "zip/ziparchive.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates an existing file, so nothing of the earlier archive remains behind the new
// bytes.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestZipArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks that entries keep the order of writing, that lookup respects case and that contents
    // return unchanged, including every byte value and CRLF line ends. A folder entry counts as
    // contained and reads as empty.
    void entriesAndContents()
    {
        QTemporaryDir dir;
        QByteArray binary;
        for (int i = 0; i < 256; ++i)
            binary.append(char(i));
        // Larger than one read chunk, incompressible, so the buffer must grow over several reads.
        QByteArray large(300000, Qt::Uninitialized);
        // Seeded with a constant, so the bytes are the same on every run.
        QRandomGenerator generator(17);
        for (char &byte : large)
            byte = char(generator.bounded(256));

        const QString path = dir.filePath("a.zip");
        QVERIFY(writeZip(
            path,
            {{"b.bin", binary, false}, {"Folder/", {}}, {"Folder/large.dat", large}, {"a.txt", "line\r\nnext\n"}}));
        const ZipArchive archive(path);
        QCOMPARE(archive.entryNames(), QStringList({"b.bin", "Folder/", "Folder/large.dat", "a.txt"}));
        QVERIFY(archive.contains("Folder/"));
        QVERIFY(!archive.contains("A.txt"));
        QCOMPARE(archive.read("b.bin"), binary);
        QCOMPARE(archive.read("Folder/large.dat"), large);
        QCOMPARE(archive.read("a.txt"), QByteArray("line\r\nnext\n"));
        QCOMPARE(archive.read("Folder/"), QByteArray());
    }

    void readFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing member") << "missing"
                                        << "Could not locate the specified file.";
        QTest::newRow("crc error") << "crc"
                                   << "Could not read the specified file.";
        QTest::newRow("short read") << "short"
                                    << "Could not read the specified file.";
        QTest::newRow("size beyond a byte array") << "huge"
                                                  << "The specified file is too large to read.";
    }

    void readFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.zip");
        // 16 x 64 = 1024 bytes. The short read claims 1034, so the data ends 10 bytes early.
        const QByteArray content = QByteArray("0123456789abcdef").repeated(64);
        QVERIFY(writeZip(path, {{"stored.txt", content, false}, {"packed.txt", content, true}}));
        QByteArray bytes = readAll(path);
        // The checksum fault needs the stored member: its content stands in the archive as it is
        // and indexOf() can find it. Offset 100 holds '4' (100 mod 16 = 4), so writing 'X' is a
        // real change.
        QString member = fault == "crc" ? "stored.txt" : "packed.txt";
        if (fault == "missing")
            member = "other.txt";
        else if (fault == "crc")
            bytes[bytes.indexOf(content) + 100] = 'X';
        else if (fault == "short")
            QVERIFY(forgeMemberSize(bytes, member, quint32(content.size() + 10)));
        else
            QVERIFY(forgeMemberSize(bytes, member, 0xfffffff0u));
        QVERIFY(writeAll(path, bytes));

        // Opening must succeed despite the altered member; the fault shows when that member is
        // read.
        const ZipArchive archive(path);
        try {
            archive.read(member);
            QFAIL("the read should fail");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString(error.what()), message);
        }
    }

    void openFaults()
    {
        QTemporaryDir dir;
        QVERIFY(writeAll(dir.filePath("plain.txt"), "not an archive"));
        // Three kinds of bad path: a file that is no zip, a file that does not exist and a
        // directory. They share one message.
        for (const QString &path : {dir.filePath("plain.txt"), dir.filePath("absent.zip"), dir.path()}) {
            try {
                ZipArchive archive(path);
                QFAIL(qPrintable("opened " + path));
            } catch (const std::runtime_error &error) {
                QCOMPARE(QString(error.what()), QString("Could not open zip file for reading."));
            }
        }
    }
};

MIRELO_TEST(TestZipArchive)
#include "tst_ziparchive.moc"
