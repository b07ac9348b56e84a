/*
 * Builds small laser archives in a temporary directory, opens them with LAXFile and compares what
 * comes back: names, member bytes, stitched pixmaps, corner points or the exception raised. The
 * data functions describe a sample map as XML text, and the matching test function packs it with
 * the tile pictures that the XML refers to by member name. Rows and test bodies therefore have to
 * agree on those names. Failures are compared by exception type and message text, so rewording a
 * message in the reader has to be repeated here.
 */
#include "lax/laxfile.h"
#include "laxfixture.h"
#include "testregistry.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// One text serves an archive without its XML, a missing member and a missing tile picture alike.
const QString s_locate = QStringLiteral("Could not locate the specified file.");

// Converting to one fixed format makes the result comparable with qRgba() values, whatever format
// the platform gives the pixmap.
QRgb pixelAt(const QPixmap &pixmap, int x, int y)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

// Tile pictures shared by the archives of these tests.
const QByteArray &red10()
{
    // Encoded on the first call and kept until the program ends, so the returned reference stays
    // valid across tests.
    static const QByteArray bytes = pngTile(10, 10, Qt::red);
    return bytes;
}

} // namespace

// Tests of LAXFile's reading, stitching and meta-object interface. The test functions share one
// temporary directory, which is removed together with this object, and a counter that keeps their
// archives apart.
class TestLaxFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the first archive is "archive1.lax". A test may keep several archives
    // at once without one overwriting another.
    int m_count = 0;

    // Writes an archive of "Experiment.xml" and the members; returns its path.
    QString archive(const QByteArray &xml, QVector<ZipMember> members = {})
    {
        // The XML goes in front, and the tests that compare allNames() expect it first. The list
        // is taken by value, so the caller's members stay as they were.
        members.prepend({"Experiment.xml", xml});
        const QString path = m_dir.filePath(QStringLiteral("archive%1.lax").arg(++m_count));
        // QVERIFY returns without a value and cannot be used here, so a failed write is handed on
        // as an empty path.
        return writeZip(path, members) ? path : QString();
    }

    // An archive of one sample map "m"; getImage of it.
    LAXImage stitch(const QString &map, const QVector<ZipMember> &members, int quality = -1)
    {
        // The LAXFile is destroyed on return, so the image that callers examine has to stand on
        // its own, without the reader behind it.
        LAXFile file(archive(experimentXml({map}), members));
        return file.getImage("m", quality);
    }

private Q_SLOTS:
    void constructorFailures_data()
    {
        // The message column holds the start of the expected text. The two parse rows give just
        // the fixed front part, because the parser's own words follow it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a zip") << "text"
                                   << "Could not open zip file for reading.";
        QTest::newRow("no file") << "absent"
                                 << "Could not open zip file for reading.";
        QTest::newRow("no Experiment.xml") << "noxml" << s_locate;
        QTest::newRow("truncated xml") << "truncated"
                                       << "Could not parse Experiment.xml: ";
        QTest::newRow("empty xml") << "empty"
                                   << "Could not parse Experiment.xml: ";
    }

    void constructorFailures()
    {
        // Turns the row's kind into a path: plain text, no file, an archive lacking the XML, cut
        // XML, and in the last branch an empty document.
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString path = m_dir.filePath("bad.lax");
        if (kind == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Well-formed XML outside a zip: the error has to come from opening the archive,
            // before any parsing.
            file.write("<Experiment/>");
        } else if (kind == "absent") {
            path = m_dir.filePath("absent.lax");
        } else if (kind == "noxml") {
            // The member differs from "Experiment.xml" by the case of one letter, so this row also
            // demands a case-sensitive lookup.
            QVERIFY(writeZip(path, {{"experiment.xml", experimentXml({})}}));
        } else if (kind == "truncated") {
            // Keeping the first 90 bytes leaves the zip itself sound and breaks off the document
            // inside it.
            path = archive(experimentXml({sampleMap("m", 1, 1, {})}).left(90));
        } else {
            path = archive(QByteArray());
        }
        std::unique_ptr<LAXFile> made;
        // If the constructor throws, reset() is not reached and the pointer stays null, which the
        // check further down relies on.
        const QString error = failureOf<std::runtime_error>([&] { made.reset(new LAXFile(path)); });
        QVERIFY2(error.startsWith(message), qPrintable(error));
        QVERIFY(!made);
        // A parse error must also end with the position of the fault, as in "... at offset 90".
        if (message.startsWith("Could not parse"))
            QVERIFY2(error.contains(QRegularExpression(" at offset \\d+$")), qPrintable(error));
    }

    void withoutImportedImages()
    {
        // Without the ImportedImages element the archive still opens and lists no names; the error
        // comes when a map is asked for.
        LAXFile file(archive(experimentXml({}, {}, false)));
        QVERIFY(file.imageNames().isEmpty());
        QCOMPARE(failureOf<std::runtime_error>([&] { file.getImage("m"); }),
                 QString("A sample map of the specified name cannot be found."));
    }

    void imageNamesInDocumentOrder()
    {
        // An image without a name keeps its place in the list as an empty string, so positions
        // still match the document.
        const QString noName = "<ImportedImage><NoOfXsegment>1</NoOfXsegment></ImportedImage>";
        const QByteArray utf8 = experimentXml({sampleMap("Zeta", 1, 1, {}), noName, sampleMap("Alpha µ", 1, 1, {})});
        LAXFile file(archive(utf8));
        QCOMPARE(file.imageNames(), QStringList({"Zeta", "", "Alpha µ"}));

        // The parser finds the encoding itself; names come out the same from UTF-16.
        const QString text = QString::fromUtf8(utf8).replace("utf-8", "utf-16");
        // FF FE marks little-endian UTF-16. The units below are copied in the host's byte order,
        // which agrees with this mark on a little-endian machine. Each unit takes two bytes, hence
        // the doubled size.
        QByteArray utf16("\xff\xfe");
        utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        LAXFile wide(archive(utf16));
        QCOMPARE(wide.imageNames(), file.imageNames());
    }

    void members()
    {
        // The explicit length of 12 keeps the zero byte and what follows it. Without it the array
        // would end at that zero, after 8 bytes.
        const QByteArray binary("\x89PNG\r\n\x1a\n\0\xff\r\n", 12);
        const QString path = archive(
            experimentXml({}),
            {{"ScanData/", {}}, {"ScanData/b.csv", "a,b\r\n1,2\r\n", false}, {"TavrelData/LaserLog.csv", binary}});
        LAXFile file(path);
        QCOMPARE(file.allNames(),
                 QStringList({"Experiment.xml", "ScanData/", "ScanData/b.csv", "TavrelData/LaserLog.csv"}));
        // The second argument must make no difference to the bytes. One member is stored and holds
        // CRLF line ends, the other is deflated and holds a zero byte, so any text translation
        // would show.
        for (const QString &member : QStringList{"ScanData/b.csv", "TavrelData/LaserLog.csv"}) {
            QCOMPARE(file.readFile(member, true), file.readFile(member));
            QVERIFY(!file.readFile(member).isEmpty());
        }
        QCOMPARE(file.readFile("TavrelData/LaserLog.csv"), binary);
        // Member lookup is case-sensitive: "scandata" does not find "ScanData".
        QCOMPARE(failureOf<std::runtime_error>([&] { file.readFile("scandata/b.csv"); }), s_locate);
        QCOMPARE(failureOf<std::runtime_error>([&] { file.imageByPath("missing.png"); }), s_locate);
        // A member that exists but is no picture gives a null pixmap, whereas the missing one
        // above throws.
        QVERIFY(file.imageByPath("ScanData/b.csv").isNull());

        // Reads see the archive as it is now: a removed file fails, a rewritten one is read anew.
        QVERIFY(QFile::remove(path));
        // The names were listed once already, so an answer kept from that call would show up here
        // as a missing exception.
        QCOMPARE(failureOf<std::runtime_error>([&] { file.allNames(); }),
                 QString("Could not open zip file for reading."));
        QVERIFY(writeZip(path, {{"Experiment.xml", "<Experiment/>"}}));
        QCOMPARE(file.allNames(), QStringList({"Experiment.xml"}));
    }

    void qualityAndPaths_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("width"); // the tile pictures differ by width
        // Quality ranks the resolutions from the widest down: 4096, 1024, 256 stand for 0, 1, 2
        // and lead to pictures 8, 4 and 2 pixels wide. The map lists 1024 first, so document order
        // would give another answer. Both -1 and a rank past the end (7) fall back to the widest.
        QTest::newRow("default") << "widths" << -1 << 8;
        QTest::newRow("quality 0") << "widths" << 0 << 8;
        QTest::newRow("quality 1") << "widths" << 1 << 4;
        QTest::newRow("quality 2") << "widths" << 2 << 2;
        QTest::newRow("quality beyond") << "widths" << 7 << 8;
        // Two resolutions claim width 512, with w2.png first and w5.png last. The later one
        // counts, hence 5.
        QTest::newRow("repeated width") << "repeated" << -1 << 5;
        // "Experiment\ScanData\a\Images\t_0_0.png" has to find the member
        // "ScanData/a/Images/t_0_0.png": the leading folder is dropped and backslashes become
        // slashes. The next row's path already has the member's form.
        QTest::newRow("backslash path") << "backslash" << -1 << 6;
        QTest::newRow("slash path") << "slash" << -1 << 3;
    }

    void qualityAndPaths()
    {
        QFETCH(QString, map);
        QFETCH(int, quality);
        QFETCH(int, width);
        const QStringList maps = {
            sampleMap("widths", 1, 1,
                      {tile(0, 0, {thumb(1024, "w4.png"), thumb(4096, "w8.png"), thumb(256, "w2.png")})}),
            sampleMap("repeated", 1, 1,
                      {tile(0, 0, {thumb(512, "w2.png"), thumb(100, "w4.png"), thumb(512, "w5.png")})}),
            sampleMap("backslash", 1, 1, {tile(0, 0, {thumb(64, "Experiment\\ScanData\\a\\Images\\t_0_0.png")})}),
            sampleMap("slash", 1, 1, {tile(0, 0, {thumb(64, "ScanData/b/t.png")})}),
        };
        // Every picture has its own width, so the width of the stitched pixmap tells which member
        // was read.
        LAXFile file(archive(experimentXml(maps), {{"w2.png", pngTile(2, 1, Qt::red)},
                                                   {"w4.png", pngTile(4, 1, Qt::red)},
                                                   {"w5.png", pngTile(5, 1, Qt::red)},
                                                   {"w8.png", pngTile(8, 1, Qt::red)},
                                                   {"ScanData/a/Images/t_0_0.png", pngTile(6, 1, Qt::red)},
                                                   {"ScanData/b/t.png", pngTile(3, 1, Qt::red)}}));
        const LAXImage image = file.getImage(map, quality);
        QCOMPARE(image.name, map);
        QCOMPARE(image.pixmap.size(), QSize(width, 1));
    }

    void stitchTwoTiles()
    {
        // The tile of column 1 is listed before that of column 0, so placement has to follow the
        // column number and not the document order.
        const QString map = sampleMap("m", 2, 1, {tile(0, 1, {thumb(80, "b.png")}), tile(0, 0, {thumb(100, "a.png")})});
        const LAXImage image =
            stitch(map, {{"a.png", pngTile(100, 50, Qt::red)}, {"b.png", pngTile(80, 50, Qt::blue)}});
        QCOMPARE(image.pixmap.size(), QSize(180, 50));
        // Probes both sides of the seam: the 100 pixel red tile ends at x = 99 and the blue one
        // covers 100 to 179.
        QCOMPARE(pixelAt(image.pixmap, 99, 49), qRgba(255, 0, 0, 255));
        QCOMPARE(pixelAt(image.pixmap, 100, 0), qRgba(0, 0, 255, 255));
        QCOMPARE(pixelAt(image.pixmap, 179, 49), qRgba(0, 0, 255, 255));
    }

    void stitchEdgeCases_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<uint>("colour");
        const uint red = qRgba(255, 0, 0, 255), green = qRgba(0, 255, 0, 255), clear = qRgba(0, 0, 0, 0);
        // A count of 0 is treated as 1, so cell (0, 0) is still inside the grid. The refusal tests
        // show that column 1 is then outside.
        QTest::newRow("zero segments give one tile")
            << sampleMap("m", 0, 0, {tile(0, 0, {thumb(1, "red.png")})}) << QSize(10, 10) << QPoint(9, 9) << red;
        // Row 0: red, nothing, green; row 1: red. The green tile moves left; the rest of row 1 stays clear.
        const QStringList gap = {tile(0, 0, {thumb(1, "red.png")}), tile(0, 2, {thumb(1, "green.png")}),
                                 tile(1, 0, {thumb(1, "red.png")})};
        // The pictures of row 0 are 10 + 10 wide and those of column 0 are 10 + 10 high, giving 20
        // x 20 although the map declares three columns. Green lands at x = 10 instead of 20.
        QTest::newRow("missing cell shifts left")
            << sampleMap("m", 3, 2, gap) << QSize(20, 20) << QPoint(10, 0) << green;
        QTest::newRow("uncovered area is clear")
            << sampleMap("m", 3, 2, gap) << QSize(20, 20) << QPoint(15, 15) << clear;
        // Bytes that do not decode add no width and raise no error, so the canvas stays 10 wide.
        QTest::newRow("undecodable tile is empty")
            << sampleMap("m", 2, 1, {tile(0, 0, {thumb(1, "red.png")}), tile(0, 1, {thumb(1, "junk.png")})})
            << QSize(10, 10) << QPoint(5, 5) << red;
        // Both tiles name cell (0, 0); the one later in the document is kept.
        QTest::newRow("later tile replaces earlier")
            << sampleMap("m", 1, 1, {tile(0, 0, {thumb(1, "red.png")}), tile(0, 0, {thumb(1, "green.png")})})
            << QSize(10, 10) << QPoint(0, 0) << green;
        // A palette picture at (0, 0) still gives a canvas that can be painted on.
        QTest::newRow("palette tile") << sampleMap("m", 2, 1,
                                                   {tile(0, 0, {thumb(1, "palette.png")}),
                                                    tile(0, 1, {thumb(1, "green.png")})})
                                      << QSize(20, 10) << QPoint(2, 2) << red;
        // The leading blank is accepted and the text read as row 3. Rows 1 and 2 hold no tile and
        // take no height, so the red tile starts at y = 10 and the probe at y = 15 hits it.
        QTest::newRow("row read from ' 3'")
            << sampleMap("m", 1, 4, {tile(0, 0, {thumb(1, "green.png")}), tile(" 3", "0", {thumb(1, "red.png")})})
            << QSize(10, 20) << QPoint(0, 15) << red;
    }

    void stitchEdgeCases()
    {
        QFETCH(QString, map);
        QFETCH(QSize, size);
        QFETCH(QPoint, probe);
        QFETCH(uint, colour);
        // An 8-bit picture whose pixels all have index 0, which is red in its colour table.
        // QPainter cannot paint on this format.
        QImage palette(10, 10, QImage::Format_Indexed8);
        palette.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 0)});
        palette.fill(0);
        QByteArray paletteBytes;
        QBuffer buffer(&paletteBytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(palette.save(&buffer, "PNG"));
        // Makes sure that the PNG comes back as a palette picture; otherwise the palette row would
        // pass without testing its case.
        QCOMPARE(QImage::fromData(paletteBytes).format(), QImage::Format_Indexed8);

        const LAXImage image = stitch(map, {{"red.png", red10()},
                                            {"green.png", pngTile(10, 10, Qt::green)},
                                            {"junk.png", "not a picture"},
                                            {"palette.png", paletteBytes}});
        QCOMPARE(image.pixmap.size(), size);
        QCOMPARE(pixelAt(image.pixmap, probe.x(), probe.y()), QRgb(colour));
    }

    // A picture header claiming 40000 x 40000 pixels is refused before its pixels are allocated.
    void oversizedPictureHeader()
    {
        // At 32 bits a pixel the claimed size would take 6,400,000,000 bytes.
        const QByteArray claim = pngClaimingSize(40000, 40000);
        QBuffer buffer;
        buffer.setData(claim);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // Shows that the header is readable and reports the claimed size, so the null pixmap below
        // is due to that size and not to a malformed header.
        QCOMPARE(QImageReader(&buffer).size(), QSize(40000, 40000));

        const QString map =
            sampleMap("m", 2, 1, {tile(0, 0, {thumb(1, "red.png")}), tile(0, 1, {thumb(1, "huge.png")})});
        LAXFile file(archive(experimentXml({map}), {{"red.png", red10()}, {"huge.png", claim}}));
        QVERIFY(file.imageByPath("huge.png").isNull());
        // Within a map the refused picture counts as an empty tile: only the 10 pixels of the red
        // one remain.
        QCOMPARE(file.getImage("m").pixmap.size(), QSize(10, 10));
    }

    void missingFirstTileGivesNullPixmap()
    {
        // Cell (0, 0) has no tile, so there is no pixmap even though column 1 has a picture. The
        // name and the corner points are filled in all the same, with Point1Y at its default of 1.
        Corners corners;
        corners.p1x = "12.5um";
        const LAXImage image =
            stitch(sampleMap("m", 2, 1, {tile(0, 1, {thumb(1, "red.png")})}, corners), {{"red.png", red10()}});
        QVERIFY(image.pixmap.isNull());
        QCOMPARE(image.name, QString("m"));
        QCOMPARE(image.point1, QPointF(12.5, 1));
    }

    void corners()
    {
        // The texts cover what the number reader accepts: a trailing unit ("12.5um" gives 12.5), a
        // leading blank, an exponent and a sign.
        Corners corners;
        corners.p1x = "12.5um";
        corners.p1y = " 2";
        corners.p2x = "5";
        corners.p2y = "1e0";
        corners.p3x = "6";
        corners.p3y = "7";
        corners.p4x = "-0.1";
        corners.p4y = "4";
        const LAXImage image =
            stitch(sampleMap("m", 1, 1, {tile(0, 0, {thumb(1, "red.png")})}, corners), {{"red.png", red10()}});
        QCOMPARE(image.point1, QPointF(12.5, 2));
        QCOMPARE(image.point2, QPointF(5, 1));
        // QCOMPARE lets doubles differ by about 1 part in 10^12. -0.1f is off by about 1.5 parts
        // in 10^8, so a value read in double precision would fail here.
        QCOMPARE(image.point3, QPointF(6, 7));
        // Single precision, widened: -0.1f is not -0.1.
        QCOMPARE(image.point4.x(), double(-0.1f));
        QCOMPARE(image.point4.y(), 4.0);
        // The rectangle spans the extremes of the four points in whatever order they come: x from
        // -0.1 (point 4) to 12.5 (point 1), y from 1 (point 2) to 7 (point 3).
        QCOMPARE(image.boundingRect, QRectF(QPointF(double(-0.1f), 1), QPointF(12.5, 7)));

        const LAXImage empty;
        QVERIFY(empty.name.isEmpty() && empty.pixmap.isNull() && empty.boundingRect.isNull());
        QCOMPARE(empty.point4, QPointF(0, 0));
    }

    void numberErrors_data()
    {
        // The kind selects the exception type: "invalid" for std::invalid_argument, "range" for
        // std::out_of_range.
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QStringList oneTile = {tile(0, 0, {thumb(1, "red.png")})};
        // With all eight corners bad, the message names the one read first. The next rows repair
        // one value at a time and so reveal the order Point1Y, Point1X, Point2Y.
        Corners allBad;
        allBad.p1x = allBad.p1y = allBad.p2x = allBad.p2y = allBad.p3x = allBad.p3y = allBad.p4x = allBad.p4y = "?";
        QTest::newRow("corners read Point1Y first") << sampleMap("m", 1, 1, oneTile, allBad) << "invalid"
                                                    << "Invalid decimal number in Point1Y: '?'";
        Corners fromX = allBad;
        fromX.p1y = "0";
        QTest::newRow("then Point1X") << sampleMap("m", 1, 1, oneTile, fromX) << "invalid"
                                      << "Invalid decimal number in Point1X: '?'";
        Corners fromP2 = fromX;
        fromP2.p1x = "0";
        QTest::newRow("then Point2Y") << sampleMap("m", 1, 1, oneTile, fromP2) << "invalid"
                                      << "Invalid decimal number in Point2Y: '?'";
        // The other corners are good here. Text after a number is tolerated, but "x1" does not
        // begin with one.
        Corners lastX;
        lastX.p4x = "x1";
        QTest::newRow("Point4X") << sampleMap("m", 1, 1, oneTile, lastX) << "invalid"
                                 << "Invalid decimal number in Point4X: 'x1'";
        // 1e39 fits a double but exceeds the largest float, about 3.4e38.
        Corners huge;
        huge.p3y = "1e39";
        QTest::newRow("beyond single precision") << sampleMap("m", 1, 1, oneTile, huge) << "range"
                                                 << "Decimal number out of range in Point3Y: '1e39'";
        QTest::newRow("Row x") << sampleMap("m", 1, 1, {tile("x", "0", {thumb(1, "red.png")})}) << "invalid"
                               << "Invalid whole number in Row: 'x'";
        // 4294967296 is 2^32. Cut to 32 bits it would become 0, a valid column, so the overflow
        // has to be noticed while reading.
        QTest::newRow("Column beyond 32 bits")
            << sampleMap("m", 1, 1, {tile("0", "4294967296", {thumb(1, "red.png")})}) << "range"
            << "Whole number out of range in Column: '4294967296'";
        QTest::newRow("missing segment count") << sampleMap("m", "", "1", oneTile) << "invalid"
                                               << "Invalid whole number in NoOfXsegment: ''";
        // Written by hand because the element has to lack DecodeWidth, and thumb() takes a number
        // for it. The missing element reads as empty text.
        QTest::newRow("DecodeWidth") << sampleMap("m", 1, 1, {tile(0, 0, {"<T><SavedPath>red.png</SavedPath></T>"})})
                                     << "invalid"
                                     << "Invalid whole number in DecodeWidth: ''";
    }

    void numberErrors()
    {
        QFETCH(QString, map);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // Opening happens outside failureOf: bad numbers must not stop the constructor, since they
        // are read when the image is requested.
        LAXFile file(archive(experimentXml({map}), {{"red.png", red10()}}));
        const auto call = [&] { file.getImage("m"); };
        // An exception of another type comes back with the prefix "other: ", so the comparison
        // checks the type together with the text.
        QCOMPARE(kind == "invalid" ? failureOf<std::invalid_argument>(call) : failureOf<std::out_of_range>(call),
                 message);
    }

    void patterns()
    {
        // "P" occurs twice, with IDs 7 and 9, and the two pictures differ in size. patternID()
        // answers with the last ID, while imageForPatternName() returns the 4 x 4 picture of the
        // first.
        const QStringList drawings = {drawing("P", "7"), drawing("Q", "8"), drawing("P", "9"), drawing("E", "")};
        LAXFile file(archive(experimentXml({}, drawings), {{"ScanData/7/Images/pic.png", pngTile(4, 4, Qt::red)},
                                                           {"ScanData/9/Images/pic.png", pngTile(8, 8, Qt::red)}}));
        QCOMPARE(file.patternID("P"), QString("9"));
        QCOMPARE(file.patternID("Q"), QString("8"));
        QCOMPARE(file.imageForPatternName("P", "pic").size(), QSize(4, 4));
        // An unknown pattern gives a null pixmap here, a known pattern without the picture throws,
        // and patternID() throws for an unknown name as well as for an empty ID.
        QVERIFY(file.imageForPatternName("unknown", "pic").isNull());
        QCOMPARE(failureOf<std::runtime_error>([&] { file.imageForPatternName("P", "other"); }), s_locate);
        for (const QString &name : QStringList{"unknown", "E"}) {
            QCOMPARE(failureOf<std::runtime_error>([&] { file.patternID(name); }),
                     QString("Could not find pattern matching the specified name"));
        }
        QCOMPARE(file.imageByPath("ScanData/9/Images/pic.png").size(), QSize(8, 8));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("message");
        // Rows and columns run from 0 to their count less one, so with two rows the row number 2
        // is already refused.
        const QString outside = "A tile of the sample map lies outside its grid.";
        QTest::newRow("row below 0") << sampleMap("m", 1, 1, {tile(-1, 0, {thumb(1, "red.png")})}) << outside;
        QTest::newRow("row at its count") << sampleMap("m", 2, 2, {tile(2, 0, {thumb(1, "red.png")})}) << outside;
        QTest::newRow("column below 0") << sampleMap("m", 1, 1, {tile(0, -1, {thumb(1, "red.png")})}) << outside;
        QTest::newRow("column at its count") << sampleMap("m", 3, 1, {tile(0, 3, {thumb(1, "red.png")})}) << outside;
        QTest::newRow("column beyond a zero count")
            << sampleMap("m", 0, 0, {tile(0, 1, {thumb(1, "red.png")})}) << outside;
        const QString segments = "The sample map has an invalid number of segments.";
        // A negative count is refused even when the map has no tiles.
        QTest::newRow("negative columns") << sampleMap("m", -1, 1, {}) << segments;
        QTest::newRow("negative rows") << sampleMap("m", 1, -3, {}) << segments;
        // The first tile of the cell is complete; the second, without any resolution, still makes
        // the whole map fail.
        QTest::newRow("no stored picture") << sampleMap("m", 1, 1, {tile(0, 0, {thumb(1, "red.png")}), tile(0, 0, {})})
                                           << "A tile of the sample map has no stored picture.";
        // 30001 x 30001 pixels of 32 bits need more than 2^31 bytes.
        QTest::newRow("canvas too large")
            << sampleMap("m", 2, 2,
                         {tile(0, 0, {thumb(1, "dot.png")}), tile(0, 1, {thumb(1, "wide.png")}),
                          tile(1, 0, {thumb(1, "tall.png")})})
            << "The sample map is too large to stitch.";
        // The map itself is ordinary. The test function recognises this row by its name and alters
        // the archive, so the name must be changed in both places.
        QTest::newRow("member too large")
            << sampleMap("m", 1, 1, {tile(0, 0, {thumb(1, "red.png")})}) << "The specified file is too large to read.";
        QTest::newRow("missing tile member")
            << sampleMap("m", 1, 1, {tile(0, 0, {thumb(1, "absent.png")})}) << s_locate;
    }

    void refusals()
    {
        QFETCH(QString, map);
        QFETCH(QString, message);
        const QString path = archive(experimentXml({map}), {{"red.png", red10()},
                                                            {"dot.png", pngTile(1, 1, Qt::red)},
                                                            {"wide.png", pngTile(30000, 1, Qt::red)},
                                                            {"tall.png", pngTile(1, 30000, Qt::red)}});
        if (QString(QTest::currentDataTag()) == "member too large") {
            // readAll() leaves the position at the end, so without seek(0) the altered bytes would
            // be appended. The inner scope closes the file, and with that flushes it, before
            // LAXFile opens the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // 0x80000000 is 2147483648, one more than a signed 32-bit size can hold.
            QVERIFY(forgeMemberSize(bytes, "red.png", 0x80000000u));
            file.seek(0);
            file.write(bytes);
        }
        LAXFile file(path);
        QCOMPARE(failureOf<std::runtime_error>([&] { file.getImage("m"); }), message);
        // The object stays usable.
        QCOMPARE(file.imageNames(), QStringList({"m"}));
    }

    void metaObjectInterface()
    {
        const QString path =
            archive(experimentXml({sampleMap("m", 1, 1, {tile(0, 0, {thumb(1, "red.png")})})}), {{"red.png", red10()}});
        // Pins down what callers can reach by name through the meta-object system: the signatures,
        // their order and the constructor. Changing a method's parameters or defaults in LAXFile
        // shows up here.
        const QMetaObject &meta = LAXFile::staticMetaObject;
        QCOMPARE(meta.constructorCount(), 1);
        QStringList methods;
        // Starting at methodOffset() leaves out the methods inherited from QObject. A default
        // argument makes moc list a second, shorter signature, hence getImage and readFile appear
        // twice.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods << QString::fromLatin1(meta.method(i).methodSignature());
        QCOMPARE(methods, QStringList({"allNames()", "imageNames()", "getImage(QString,int)", "getImage(QString)",
                                       "imageForPatternName(QString,QString)", "imageByPath(QString)",
                                       "patternID(QString)", "readFile(QString,bool)", "readFile(QString)"}));

        // newInstance() hands the object to the caller, and without a parent nothing else would
        // delete it.
        std::unique_ptr<QObject> object(meta.newInstance(Q_ARG(QString, path)));
        QVERIFY(object);
        QVERIFY(!object->parent());
        QVERIFY(qobject_cast<LAXFile *>(object.get()));

        QStringList names;
        QVERIFY(QMetaObject::invokeMethod(object.get(), "allNames", Q_RETURN_ARG(QStringList, names)));
        QCOMPARE(names, QStringList({"Experiment.xml", "red.png"}));
        LAXImage byName, withQuality;
        QVERIFY(
            QMetaObject::invokeMethod(object.get(), "getImage", Q_RETURN_ARG(LAXImage, byName), Q_ARG(QString, "m")));
        // The tile has one resolution, so quality 1 falls back to it and gives the same size.
        QVERIFY(QMetaObject::invokeMethod(object.get(), "getImage", Q_RETURN_ARG(LAXImage, withQuality),
                                          Q_ARG(QString, "m"), Q_ARG(int, 1)));
        QCOMPARE(byName.pixmap.size(), QSize(10, 10));
        QCOMPARE(withQuality.pixmap.size(), QSize(10, 10));
        QByteArray text, binary;
        QVERIFY(QMetaObject::invokeMethod(object.get(), "readFile", Q_RETURN_ARG(QByteArray, text),
                                          Q_ARG(QString, "red.png")));
        QVERIFY(QMetaObject::invokeMethod(object.get(), "readFile", Q_RETURN_ARG(QByteArray, binary),
                                          Q_ARG(QString, "red.png"), Q_ARG(bool, true)));
        QCOMPARE(text, red10());
        QCOMPARE(binary, red10());
    }
};

// The moc output has to be included after the class, because Q_OBJECT stands in a source file and
// not in a header.
MIRELO_TEST(TestLaxFile)
#include "tst_laxfile.moc"
