/*
 * Damages a small valid archive in many ways and reads everything from each result. The damage
 * comes in two stages: first to the raw zip bytes, then to the XML inside a newly written zip,
 * which gets past the checksums. A read may succeed or throw a std::exception; a crash, a hang or
 * an exception of another type ends the test.
 */
#include "lax/laxfile.h"
#include "laxfixture.h"
#include "testregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>
#include <random>

namespace {

// Opens the archive and runs every read; true when all of it succeeds, false on a std::exception.
bool readEverything(const QString &path)
{
    // The order goes from raw members to stitched maps to a pattern picture; the first exception
    // skips the remaining reads.
    try {
        LAXFile file(path);
        for (const QString &member : file.allNames())
            file.readFile(member, true);
        for (const QString &map : file.imageNames())
            file.getImage(map);
        file.imageForPatternName("P", "pic");
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

class TestLaxFuzz : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Damaged archives either read or fail with an exception: no crash, no hang.
    void damagedArchives()
    {
        QTemporaryDir dir;
        const QString map =
            sampleMap("m", 2, 1,
                      {tile(0, 0, {thumb(8, "Experiment\\ScanData\\m\\a.png"), thumb(4, "ScanData/m/b.png")}),
                       tile(0, 1, {thumb(8, "ScanData/m/b.png")})});
        const QString source = dir.filePath("valid.lax");
        const QByteArray xml = experimentXml({map}, {drawing("P", "7")});
        // The XML must stay at index 0, where runXml replaces it. Stored and deflated members are
        // mixed so that damage meets both forms.
        const QVector<ZipMember> members = {{"Experiment.xml", xml},
                                            {"ScanData/", {}},
                                            {"ScanData/m/a.png", pngTile(8, 4, Qt::red), false},
                                            {"ScanData/m/b.png", pngTile(4, 4, Qt::blue)},
                                            {"ScanData/7/Images/pic.png", pngTile(2, 2, Qt::green), false},
                                            {"ScanData/m/data.csv", "a,b\n1,2\n"}};
        QVERIFY(writeZip(source, members));
        QFile sourceFile(source);
        QVERIFY(sourceFile.open(QIODevice::ReadOnly));
        const QByteArray valid = sourceFile.readAll();
        // The undamaged archive has to read completely, or the zero successes demanded below would
        // prove nothing.
        QVERIFY(readEverything(source));

        const QString path = dir.filePath("damaged.lax");
        const auto run = [&](const QByteArray &bytes) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                return false;
            // Closing flushes the bytes before the archive is opened again by its path.
            file.close();
            return readEverything(path);
        };

        int succeeded = 0;
        for (int length = 0; length < valid.size(); ++length)
            succeeded += run(valid.left(length));
        QCOMPARE(succeeded, 0); // the central directory sits at the end

        // A fixed seed gives the same damage on every run, so a failure can be repeated.
        std::mt19937 random(20261215);
        for (int i = 0; i < 300; ++i) {
            QByteArray bytes = valid;
            const int flips = 1 + int(random() % 4);
            for (int f = 0; f < flips; ++f) {
                const int at = int(random() % uint(bytes.size()));
                // The mask lies between 1 and 255 and is never 0, so each step really changes the
                // byte it picks.
                bytes[at] = char(bytes.at(at) ^ char(1 + random() % 255));
            }
            // The result is ignored, since a flipped byte may be one that no read depends on.
            run(bytes);
        }

        // The archive's checksums turn most damage into read errors; damage to "Experiment.xml"
        // inside a sound archive reaches the document and the stitching.
        const QString damagedXml = dir.filePath("damagedxml.lax");
        const auto runXml = [&](const QByteArray &text) {
            // Works on a copy, so every round starts from the sound members, and writeZip stores
            // checksums that fit the damaged text.
            QVector<ZipMember> changed = members;
            changed[0].data = text;
            return writeZip(damagedXml, changed) && readEverything(damagedXml);
        };
        for (int length = 0; length < xml.size(); ++length)
            runXml(xml.left(length));
        for (int i = 0; i < 300; ++i) {
            QByteArray text = xml;
            const int at = int(random() % uint(text.size()));
            text[at] = char(text.at(at) ^ char(1 + random() % 255));
            runXml(text);
        }
    }
};

MIRELO_TEST(TestLaxFuzz)
#include "tst_laxfuzz.moc"
