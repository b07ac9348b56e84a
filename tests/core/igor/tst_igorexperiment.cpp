/*
 * Tests IgorExperiment by writing small files with PxpWriter and reading them back, since the
 * constructor does the whole reading. One group checks the resulting tree of folders, variables,
 * strings and waves, along with records that are skipped without an error. Another checks the
 * message raised for files that cannot be read, for broken record framing and for records whose
 * contents do not fit their sizes. Each file gets its own name in a temporary directory that lives
 * as long as the test object.
 */
#include "igor/igorexperiment.h"
#include "igor/igorfloatwave.h"
#include "igor/igornumericwave.h"
#include "igor/igortextwave.h"
#include "pxpwriter.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

WaveSpec floatWave(const std::string &name, const std::vector<float> &values)
{
    WaveSpec desc;
    desc.name = name;
    desc.type = 2;
    desc.points = int32_t(values.size());
    desc.dimensions = {{int32_t(values.size()), 0, 0, 0}};
    desc.values = floatValues(values);
    return desc;
}

// The number of points is the number of end offsets, so a test that wants them to disagree must
// change endOffsets afterwards.
WaveSpec textWave(const std::string &name, const Bytes &block, const std::vector<int32_t> &ends)
{
    WaveSpec desc;
    desc.name = name;
    desc.type = 0;
    desc.points = int32_t(ends.size());
    desc.dimensions = {{int32_t(ends.size()), 0, 0, 0}};
    desc.values = block;
    desc.endOffsets = ends;
    return desc;
}

} // namespace

// Lets Qt Test carry std::string in a data column, which keeps bytes such as NUL intact.
Q_DECLARE_METATYPE(std::string)

class TestIgorExperiment : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;

    std::string save(const PxpWriter &writer)
    {
        // The counter gives each file a new name, so one test can hold several experiments without
        // overwriting a file.
        const std::string path = m_dir.filePath(QStringLiteral("e%1.pxp").arg(++m_count)).toStdString();
        // A failed write yields an empty path, which then makes the reading test fail instead of
        // reusing older data.
        return writer.save(path) ? path : std::string();
    }

    std::string readFailure(const PxpWriter &writer)
    {
        const std::string path = save(writer);
        // The result is "no exception" when reading succeeds and starts with "other: " for a
        // different exception type, so neither can pass for an expected message.
        return failureOf<std::runtime_error>([&] { IgorExperiment experiment(path); });
    }

private Q_SLOTS:
    void emptyFileGivesLoneRoot()
    {
        // A file of zero bytes is valid and yields the root alone.
        IgorExperiment experiment(save(PxpWriter()));
        const IgorFolder &root = experiment.root;
        QCOMPARE(q(root.name), QString("root"));
        QCOMPARE(q(root.path), QString("root"));
        QVERIFY(!root.parent);
        QVERIFY(root.subfolders.empty() && root.variables.empty() && root.strings.empty() && root.waves.empty());
    }

    void readFailures_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("message");
        const QString header = "Invalid record header; bad pxp file?";
        const QString tooLong = "File record too long; bad pxp file?";
        // Five bytes are too few for the 8-byte record header; in the next row three bytes are
        // left over after a complete record.
        QTest::newRow("5 bytes") << Bytes("\x01\x00\x00\x00\x00", 5) << header;
        QTest::newRow("bytes after the last record") << PxpWriter().endFolder().raw("abc").bytes() << header;
        QTest::newRow("record past the end")
            << PxpWriter().raw(le<uint16_t>(1) + le<int16_t>(0) + le<int32_t>(100) + Bytes(10, '\0')).bytes()
            << tooLong;
        // Adding -8 to the position behind the header would lead back to the start of the same
        // record, so a negative length has to be refused as well.
        QTest::newRow("negative length")
            << PxpWriter().raw(le<uint16_t>(2) + le<int16_t>(0) + le<int32_t>(-8) + Bytes(16, '\0')).bytes() << tooLong;
    }

    void readFailures()
    {
        QFETCH(std::string, bytes);
        QFETCH(QString, message);
        QCOMPARE(q(readFailure(PxpWriter().raw(bytes))), message);
    }

    void unreadableFiles()
    {
        const std::string missing = m_dir.filePath("absent.pxp").toStdString();
        QCOMPARE(q(failureOf<std::runtime_error>([&] { IgorExperiment experiment(missing); })),
                 q("Unable to open file " + missing));
        // A directory is expected to fail at the reading stage, not at opening, hence the
        // different message.
        const std::string folder = m_dir.path().toStdString();
        QCOMPARE(q(failureOf<std::runtime_error>([&] { IgorExperiment experiment(folder); })),
                 QString("Problem reading entire file..."));
    }

    void folders()
    {
        PxpWriter writer;
        writer.startFolder("A").wave(floatWave("w", {1, 2})).startFolder("B");
        // B is opened while A is still open, so v belongs to B alone and A must stay without
        // variables.
        writer.variables(variablesData(1, 0, {{"v", 1}}, {}));
        writer.endFolder().endFolder();
        IgorExperiment experiment(save(writer));
        IgorFolder &root = experiment.root;
        QCOMPARE(int(root.subfolders.size()), 1);
        IgorFolder &a = root["A"];
        QCOMPARE(&a, root.subfolders.front());
        QCOMPARE(q(a.path), QString("root:A"));
        QCOMPARE(a.parent, &root);
        QCOMPARE(int(a.waves.size()), 1);
        QVERIFY(a.waves.count("w"));
        QVERIFY(a.variables.empty());
        IgorFolder &b = a["B"];
        QCOMPARE(q(b.path), QString("root:A:B"));
        QCOMPARE(b.parent, &a);
        QCOMPARE(b.variables.at("v"), 1.0);
        QVERIFY(b.waves.empty());
        // Lookup covers direct subfolders only: B exists, but below A.
        QCOMPARE(q(failureOf<std::runtime_error>([&] { root["B"]; })),
                 QString("IgorFolder named \"B\" does not exist."));
    }

    void extraEndAtRootIsIgnored()
    {
        PxpWriter writer;
        // One end comes before any folder and another after A is closed. Both must leave the root
        // as the current folder, so x and C land there.
        writer.endFolder().startFolder("A").endFolder().endFolder();
        // C is never closed; a file may end with a folder still open.
        writer.variables(variablesData(1, 0, {{"x", 1}}, {})).startFolder("C");
        IgorExperiment experiment(save(writer));
        QCOMPARE(experiment.root.variables.at("x"), 1.0);
        QCOMPARE(int(experiment.root.subfolders.size()), 2);
        QCOMPARE(q(experiment.root["C"].path), QString("root:C"));
    }

    void variables_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
    }

    void variables()
    {
        QFETCH(int, version);
        // The two system values are 8 bytes between the header and the first entry. If they were
        // not skipped, x would be read from the wrong place.
        const Bytes first = variablesData(version, 2, {{"x", 2.5}}, {{"s", "abc"}});
        IgorExperiment one(save(PxpWriter().variables(first)));
        QCOMPARE(one.root.variables, (std::map<std::string, double>{{"x", 2.5}}));
        QCOMPARE(one.root.strings, (std::map<std::string, std::string>{{"s", "abc"}}));

        // A later variable of the same name replaces the first; a text ends at its first NUL.
        const Bytes second = variablesData(version, 0, {{"x", -7}, {"y", 1e300}}, {{"s", "de\0f"}, {"t", ""}});
        // The second record adds to the first instead of clearing it: x is replaced and y is new,
        // while t is kept although its text is empty.
        IgorExperiment two(save(PxpWriter().variables(first).variables(second)));
        QCOMPARE(two.root.variables, (std::map<std::string, double>{{"x", -7}, {"y", 1e300}}));
        QCOMPARE(two.root.strings, (std::map<std::string, std::string>{{"s", "de"}, {"t", ""}}));
    }

    void recordsPassedOver_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<std::string>("data");
        WaveSpec version2 = floatWave("w", {1});
        version2.version = 2;
        QTest::newRow("binary-wave version 2") << 3 << waveData(version2);
        // WaveSpec knows the types 0, 2 and 4; waves with one of these other types must be skipped
        // without an error.
        for (int16_t type : {1, 3, 5, 8, 0x10, 0x20, 0x48, 0x60}) {
            WaveSpec other = floatWave("w", {1});
            other.type = type;
            QTest::newRow(qPrintable(QString("element type %1").arg(type))) << 3 << waveData(other);
        }
        // 0x8003 is the wave type 3 with the top bit set. The contents are a good wave, so the
        // record type alone must cause the skip; 0x8001 below does the same for variables.
        QTest::newRow("superseded wave") << 0x8003 << waveData(floatWave("w", {1}));
        Bytes version3 = variablesData(1, 0, {{"x", 1}}, {});
        // The version is a little-endian 16-bit number at the start, so changing its low byte
        // turns 1 into 3.
        version3[0] = 3;
        QTest::newRow("variables version 3") << 1 << version3;
        QTest::newRow("superseded variables") << 0x8001 << variablesData(1, 0, {{"x", 1}}, {});
        QTest::newRow("other record type") << 2 << Bytes("history text");
    }

    void recordsPassedOver()
    {
        QFETCH(int, type);
        QFETCH(std::string, data);
        IgorExperiment experiment(save(PxpWriter().record(uint16_t(type), data)));
        QVERIFY(experiment.root.waves.empty());
        QVERIFY(experiment.root.variables.empty());
    }

    void numericWaves_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("float") << 2;
        QTest::newRow("double") << 4;
    }

    void numericWaves()
    {
        QFETCH(int, type);
        WaveSpec desc;
        desc.name = "grid";
        desc.type = int16_t(type);
        desc.points = 6;
        desc.dimensions = {{2, 3, 0, 0}};
        desc.values = type == 2 ? floatValues({0, 1, 2, 3, 4, 5}) : doubleValues({0, 1, 2, 3, 4, 5});
        // Same name as the real wave but a single point, so finding six points shows that the
        // later wave replaced it. In the double row the two also differ in class.
        WaveSpec replaced = floatWave("grid", {9});
        IgorExperiment experiment(save(PxpWriter().wave(replaced).wave(desc).wave(floatWave("f", {1.5, 2.5, 3.5}))));
        const auto *grid = dynamic_cast<const IgorNumericWave *>(experiment.root.waves.at("grid"));
        QVERIFY(grid);
        QCOMPARE(int(grid->type()), type == 2 ? int(IgorNumericWave::Float) : int(IgorNumericWave::Double));
        QCOMPARE(grid->numPoints, int64_t(6));
        QCOMPARE(grid->dimensions, (std::array<int32_t, 4>{{2, 3, 0, 0}}));
        // The first index runs fastest: with two rows, element (1, 2) is 1 + 2 * 2 = 5 and (0, 1)
        // is 2.
        QCOMPARE(grid->at(1, 2), 5.0);
        QCOMPARE(grid->at(1, 2, 0), 5.0);
        QCOMPARE(grid->at(0, 1), 2.0);
        const auto *f = dynamic_cast<const IgorFloatWave *>(experiment.root.waves.at("f"));
        QVERIFY(f);
        QCOMPARE(f->at(1), 2.5);
    }

    void textWaves()
    {
        // The explicit length keeps the NUL inside the block. The first string spans bytes 0 to 5
        // and is cut at the NUL, and the second starts and ends at 5, so it is empty.
        WaveSpec nul = textWave("n", Bytes("ab\0cd", 5), {5, 5});
        // An end offset is also the start of the next string: 1, 3, 5 split "abcde" into "a", "bc"
        // and "de".
        IgorExperiment experiment(save(PxpWriter().wave(textWave("t", "abcde", {1, 3, 5})).wave(nul)));
        const auto *t = dynamic_cast<const IgorTextWave *>(experiment.root.waves.at("t"));
        QVERIFY(t);
        QCOMPARE(t->strings, (std::vector<std::string>{"a", "bc", "de"}));
        QCOMPARE(t->textSize, 5);
        const auto *n = dynamic_cast<const IgorTextWave *>(experiment.root.waves.at("n"));
        QVERIFY(n);
        QCOMPARE(n->strings, (std::vector<std::string>{"ab", ""}));
    }

    void labelsFromBehindTheNote()
    {
        WaveSpec desc = floatWave("w", {1, 2});
        // Formula, note and units put 9 + 26 + 1 + 7 = 43 bytes between the values and the labels.
        // Leaving one of them out of the offset would give shifted labels.
        desc.formula = "w = x + 1";
        desc.note = "a note that is not a label";
        desc.dataUnits = "m";
        desc.dimensionUnits[0] = "s";
        desc.dimensionUnits[1] = "counts";
        // The second label has 32 characters and fills its field, so there is no NUL to end it and
        // the reader must stop at the field width.
        desc.labels[0] = {"first", "a label of thirty-one characters"};
        // Dimension 1 has no labels, which checks that an empty group in between does not shift
        // the third one.
        desc.labels[2] = {"third"};
        IgorExperiment experiment(save(PxpWriter().wave(desc)));
        const IgorWave *wave = experiment.root.waves.at("w");
        QCOMPARE(wave->labels[0], (std::vector<std::string>{"first", "a label of thirty-one characters"}));
        QVERIFY(wave->labels[1].empty());
        QCOMPARE(wave->labels[2], (std::vector<std::string>{"third"}));
        QVERIFY(wave->labels[3].empty());
    }

    void printing()
    {
        {
            // The block ends the first capture before the second begins, so the two outputs do not
            // mix.
            IgorExperiment experiment(save(PxpWriter().variables(variablesData(1, 0, {{"x", 2.5}}, {}))));
            CoutCapture console;
            experiment.printStructure();
            QCOMPARE(q(console.text()), QString("\n*** root ***\n@vars:\nx = 2.5\n"));
        }
        PxpWriter writer;
        writer.variables(variablesData(2, 0, {}, {{"s", "abc"}})).startFolder("A");
        writer.wave(floatWave("w", {1.5, 2.5, 3.5})).wave(textWave("t", "abc", {1, 3})).startFolder("B");
        IgorExperiment experiment(save(writer));
        CoutCapture console;
        experiment.printStructure();
        // Starts at an indent of 4 and, with false, prints the root without its subfolders.
        experiment.printFolderStructure(experiment.root, 4, false);
        // Empty sections are left out, each level adds two blanks, and waves appear in name order:
        // t comes before w although w was written first.
        QCOMPARE(q(console.text()), QString("\n*** root ***\n@strings:\ns = abc\n"
                                            "\n  *** A ***\n  @waves:\n  t(2) = [ \"a\" \"bc\"  ]\n"
                                            "  w(3) = [ 1.5 2.5 3.5  ]\n"
                                            "\n    *** B ***\n"
                                            "\n    *** root ***\n    @strings:\n    s = abc\n"));
    }

    void badContents_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<std::string>("data");
        const Bytes numeric = variablesData(1, 0, {{"x", 1}}, {});
        // The record is 8 + 56 = 64 bytes; dropping 10 cuts into the only entry.
        QTest::newRow("numeric variable beyond") << 1 << numeric.substr(0, numeric.size() - 10);
        // Five system values need 20 bytes, but only 4 remain behind the 8-byte header.
        QTest::newRow("system variables beyond") << 1 << variablesData(1, 5, {}, {}).substr(0, 12);
        Bytes longText = variablesData(2, 0, {}, {{"s", "abc"}});
        // The length field follows the 12-byte version-2 header and the 32-byte name; it now
        // claims 100 bytes where 3 exist.
        longText.replace(12 + 32, 4, le<int32_t>(100));
        QTest::newRow("string text beyond") << 1 << longText;
        Bytes negativeText = variablesData(1, 0, {}, {{"s", "abc"}});
        // In version 1 the same field is at 8 + 32 and is 2 bytes wide.
        negativeText.replace(8 + 32, 2, le<int16_t>(-1));
        QTest::newRow("negative string length") << 1 << negativeText;
        Bytes negativeCount = variablesData(1, 0, {}, {});
        // Offset 4 holds the count of numeric variables.
        negativeCount.replace(4, 2, le<int16_t>(-1));
        QTest::newRow("negative count") << 1 << negativeCount;
        QTest::newRow("version-2 header cut") << 1 << variablesData(2, 0, {}, {}).substr(0, 10);
        QTest::newRow("empty variables record") << 1 << Bytes();

        const WaveSpec good = floatWave("w", {1, 2, 3});
        // 200 bytes end inside the wave header, which takes up 64 to 384.
        QTest::newRow("wave header cut") << 3 << waveData(good).substr(0, 200);
        WaveSpec desc = good;
        // 100 floats need 400 bytes, while the data holds 12.
        desc.points = 100;
        QTest::newRow("values beyond") << 3 << waveData(desc);
        desc = good;
        desc.formulaSize = 1000;
        QTest::newRow("formula beyond") << 3 << waveData(desc);
        desc = good;
        desc.noteSize = 1000;
        QTest::newRow("note beyond") << 3 << waveData(desc);
        desc = good;
        // Claims two labels of 32 bytes although none are written.
        desc.labelSize0 = 64;
        QTest::newRow("labels beyond") << 3 << waveData(desc);
        desc = good;
        desc.points = -1;
        QTest::newRow("negative points") << 3 << waveData(desc);
        desc = good;
        desc.dimensions[1] = -2;
        QTest::newRow("negative dimension") << 3 << waveData(desc);
        desc = good;
        desc.noteSize = -4;
        QTest::newRow("negative note size") << 3 << waveData(desc);
        desc = good;
        // The wave size includes the 320-byte header, so 100 is impossible for any number of
        // values.
        desc.waveSize = 100;
        QTest::newRow("wave size below its header") << 3 << waveData(desc);
        desc = good;
        desc.waveSize = 100000;
        QTest::newRow("wave size beyond") << 3 << waveData(desc);

        const WaveSpec text = textWave("t", "abcde", {1, 3, 5});
        desc = text;
        desc.indexSize = 1000;
        QTest::newRow("index table beyond") << 3 << waveData(desc);
        desc = text;
        // The points stay at 3, so the table has 8 bytes where 12 are needed.
        desc.endOffsets = {1, 3};
        QTest::newRow("index table short of the points") << 3 << waveData(desc);
        desc = text;
        desc.endOffsets = {1, 3, 9};
        QTest::newRow("end offset outside the text") << 3 << waveData(desc);
        desc = text;
        // The second string would start at 3 and end at 1, giving a negative length.
        desc.endOffsets = {3, 1, 5};
        QTest::newRow("decreasing end offsets") << 3 << waveData(desc);
        desc = text;
        desc.endOffsets = {-1, 3, 5};
        QTest::newRow("negative end offset") << 3 << waveData(desc);
    }

    void badContents()
    {
        QFETCH(int, type);
        QFETCH(std::string, data);
        PxpWriter writer;
        // The broken record sits inside a folder and after a good one, so reading has begun
        // properly and must still fail as a whole. record() writes the true length, which leaves
        // the framing intact and the fault within the contents.
        writer.variables(variablesData(1, 0, {{"kept", 1}}, {})).startFolder("A").record(uint16_t(type), data);
        QCOMPARE(q(readFailure(writer)), QString("Invalid record contents; bad pxp file?"));
    }
};

MIRELO_TEST(TestIgorExperiment)
#include "tst_igorexperiment.moc"
