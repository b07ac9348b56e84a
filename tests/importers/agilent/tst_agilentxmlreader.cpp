/*
 * Writes small XML files into a temporary folder, reads them back through AgilentXmlReader and
 * compares the resulting table with the expected keys and fields. The helpers build the input from
 * the inside out: child tags go into an element, elements into a method file, and the bytes onto
 * disk, whose path goes to the reader. The table is a hash of hashes, so the checks look at its
 * key set first and then at the fields of single entries. Each test makes its own folder and
 * reader, so no state passes from one to the next.
 */
#include "agilentxmlreader.h"
#include "log/log.h"
#include "testregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the path of the new file, or an empty string if it cannot be opened. The QFile closes on
// return, which flushes the bytes before a reader opens the path. The folder is deleted with its
// QTemporaryDir, so dir must outlive the reading.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return path;
}

QByteArray element(const QByteArray &children)
{
    // The children go in as given, unescaped and in order. Order matters to the callers, since one
    // case depends on which child comes first.
    return "  <IcpmsElement>" + children + "</IcpmsElement>\n";
}

QByteArray methodFile(const QByteArray &elements)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<AcquisitionDataSet>\n  <Version>3</Version>\n" + elements +
           "</AcquisitionDataSet>\n";
}

// A key that is absent gives an empty hash rather than a failure, so a wrong key shows up only in
// the comparisons that follow.
QHash<QString, QVariant> entry(const QHash<QString, QVariant> &table, const QString &key)
{
    return table.value(key).toHash();
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data supplies the rows for the slot of
// the same name without that ending.
class TestAgilentXmlReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainElementsAreKeyedBySymbolAndMass()
    {
        QTemporaryDir dir;
        const QString path =
            writeFile(dir, QStringLiteral("AcqMethod.xml"),
                      methodFile(element("<ElementID>1</ElementID><MZ>7</MZ><DetectorMode>Pulse</DetectorMode>"
                                         "<IntegrationTime>0.01</IntegrationTime><ElementName>Li</ElementName>"
                                         "<Unknown><MZ>99</MZ></Unknown>") +
                                 element("<ElementID>2</ElementID><MZ>6</MZ><DetectorMode>Analog</DetectorMode>"
                                         "<IntegrationTime>0.02</IntegrationTime><ElementName>Li</ElementName>")));
        QObject parent;
        // Allocated without a delete because the parent on the stack destroys its child at the end
        // of the test.
        auto *reader = new AgilentXmlReader(&parent, path);
        QCOMPARE(reader->parent(), &parent);
        // Kept as a pointer so that the second read can be compared by address, not by content.
        const QHash<QString, QVariant> *table = reader->read();
        QCOMPARE(table->keys().size(), 2);
        const QHash<QString, QVariant> li7 = entry(*table, QStringLiteral("Li7"));
        QCOMPARE(li7.value(QStringLiteral("Element ID")), QVariant(QStringLiteral("1")));
        QCOMPARE(li7.value(QStringLiteral("Element m/z")), QVariant(QStringLiteral("7")));
        QCOMPARE(li7.value(QStringLiteral("Element detector mode")), QVariant(QStringLiteral("Pulse")));
        QCOMPARE(li7.value(QStringLiteral("Element dwell time (s)")), QVariant(QStringLiteral("0.01")));
        QCOMPARE(li7.value(QStringLiteral("Element symbol")), QVariant(QStringLiteral("Li")));
        // Five recognised children give five fields. The mass 99 nested in the unknown tag neither
        // adds a field nor replaces the 7 checked above.
        QCOMPARE(li7.size(), 5);
        const QHash<QString, QVariant> li6 = entry(*table, QStringLiteral("Li6"));
        QCOMPARE(li6.value(QStringLiteral("Element detector mode")), QVariant(QStringLiteral("Analog")));
        QCOMPARE(li6.size(), 5);
        // The same table comes back on a second call.
        QCOMPARE(reader->read(), table);
    }

    // The expected keys follow from which labels are still free. The first element takes symbol
    // plus selected mass, As75. The second, 75 to 75, finds that taken and gets both masses,
    // As75_75. The third, 91 from 75, also finds As75 taken but can use its own mass, As91.
    void shiftedElementsTakeTheirLabelsInTurn()
    {
        QTemporaryDir dir;
        const QString path =
            writeFile(dir, QStringLiteral("AcqMethod.xml"),
                      methodFile(element("<MZ>91</MZ><SelectedMZ>75</SelectedMZ><ElementName>As</ElementName>"
                                         "<IntegrationTime>0.1</IntegrationTime>") +
                                 element("<MZ>75</MZ><SelectedMZ>75</SelectedMZ><ElementName>As</ElementName>") +
                                 element("<MZ>91</MZ><SelectedMZ>75</SelectedMZ><ElementName>As</ElementName>") +
                                 element("<ElementName>Ti</ElementName><SelectedMZ>48</SelectedMZ>")));
        AgilentXmlReader reader(nullptr, path);
        const QHash<QString, QVariant> &table = *reader.read();
        // Compared as sets because QHash has no defined iteration order.
        QCOMPARE(QSet<QString>(table.keyBegin(), table.keyEnd()),
                 (QSet<QString>{QStringLiteral("As75"), QStringLiteral("As75_75"), QStringLiteral("As91"),
                                QStringLiteral("Ti48")}));
        const QHash<QString, QVariant> first = entry(table, QStringLiteral("As75"));
        QCOMPARE(first.value(QStringLiteral("Pre-shift mass")), QVariant(QStringLiteral("75")));
        QCOMPARE(first.value(QStringLiteral("Post-shift mass")), QVariant(QStringLiteral("91")));
        QCOMPARE(first.value(QStringLiteral("Element dwell time (s)")), QVariant(QStringLiteral("0.1")));
        QCOMPARE(entry(table, QStringLiteral("As75_75")).value(QStringLiteral("Post-shift mass")),
                 QVariant(QStringLiteral("75")));
        QCOMPARE(entry(table, QStringLiteral("As91")).value(QStringLiteral("Element m/z")),
                 QVariant(QStringLiteral("91")));
        // "SelectedMZ" before any "MZ": both masses after the shift are present and empty.
        const QHash<QString, QVariant> ti = entry(table, QStringLiteral("Ti48"));
        // Checked separately because value() on an absent key also returns a variant without
        // content; contains proves that the field was stored.
        QVERIFY(ti.contains(QStringLiteral("Element m/z")));
        QCOMPARE(ti.value(QStringLiteral("Post-shift mass")), QVariant(QString()));
    }

    // Without a selected mass there is no second mass to tell two equal elements apart. The first
    // takes Li7, the second falls back to Li, and only that fallback entry carries a post-shift
    // mass, stored empty.
    void unshiftedTwinGoesUnderTheBareSymbol()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("AcqMethod.xml"),
                                       methodFile(element("<MZ>7</MZ><ElementName>Li</ElementName>") +
                                                  element("<MZ>7</MZ><ElementName>Li</ElementName>"
                                                          "<DetectorMode>Analog</DetectorMode>")));
        AgilentXmlReader reader(nullptr, path);
        const QHash<QString, QVariant> &table = *reader.read();
        QCOMPARE(table.size(), 2);
        QVERIFY(!entry(table, QStringLiteral("Li7")).contains(QStringLiteral("Post-shift mass")));
        const QHash<QString, QVariant> twin = entry(table, QStringLiteral("Li"));
        QCOMPARE(twin.value(QStringLiteral("Element detector mode")), QVariant(QStringLiteral("Analog")));
        QVERIFY(twin.contains(QStringLiteral("Post-shift mass")));
        QCOMPARE(twin.value(QStringLiteral("Post-shift mass")), QVariant(QString()));
    }

    // A SampleInfo root selects a different layout: each Field becomes an entry named by its Name
    // child, while the Other block is left out although it has a Name too.
    void sampleFieldsAreKeyedByName()
    {
        QTemporaryDir dir;
        const QString path =
            writeFile(dir, QStringLiteral("sample_info.xml"),
                      "<?xml version=\"1.0\"?>\n<SampleInfo>\n <Version>1.0</Version>\n"
                      " <Field><Name>Sample Name</Name><Value>Zircon A</Value><DataType>String</DataType></Field>\n"
                      " <Field><Name>Data File</Name><Value>D:\\DATA\\run.b\\001SMPL.d</Value></Field>\n"
                      " <Other><Name>Ignored</Name></Other>\n</SampleInfo>\n");
        AgilentXmlReader reader(nullptr, path);
        const QHash<QString, QVariant> &table = *reader.read();
        QCOMPARE(QSet<QString>(table.keyBegin(), table.keyEnd()),
                 (QSet<QString>{QStringLiteral("Sample Info XML Version"), QStringLiteral("Sample Name"),
                                QStringLiteral("Data File")}));
        // The version is stored as a plain string, not as a nested hash, so it is read directly
        // instead of through entry().
        QCOMPARE(table.value(QStringLiteral("Sample Info XML Version")), QVariant(QStringLiteral("1.0")));
        const QHash<QString, QVariant> name = entry(table, QStringLiteral("Sample Name"));
        QCOMPARE(name.value(QStringLiteral("Value")), QVariant(QStringLiteral("Zircon A")));
        QCOMPARE(name.value(QStringLiteral("DataType")), QVariant(QStringLiteral("String")));
        QCOMPARE(entry(table, QStringLiteral("Data File")).value(QStringLiteral("Value")),
                 QVariant(QStringLiteral("D:\\DATA\\run.b\\001SMPL.d")));
    }

    // Despite the name, one row expects an entry: elements closed before the XML breaks are kept,
    // and the one being read at the break is dropped.
    void unreadableInputGivesAnEmptyTable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entries");
        QTest::newRow("other root") << QByteArray("<Method><IcpmsElement><MZ>7</MZ></IcpmsElement></Method>") << 0;
        // The closing root tag becomes an unfinished start tag, so the error comes only after Li7
        // is complete.
        QTest::newRow("malformed after one element")
            << methodFile(element("<MZ>7</MZ><ElementName>Li</ElementName>")).replace("</AcquisitionDataSet>", "<Icp")
            << 1;
        // The mass is already complete here, but the element never closes, so nothing is stored.
        QTest::newRow("malformed inside an element")
            << QByteArray("<AcquisitionDataSet><IcpmsElement><MZ>7</MZ><ElementName>Li</Elem") << 0;
        QTest::newRow("not XML") << QByteArray("Time [Sec],Li7\n0.1,2\n") << 0;
    }

    void unreadableInputGivesAnEmptyTable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entries);
        QTemporaryDir dir;
        AgilentXmlReader reader(nullptr, writeFile(dir, QStringLiteral("file.xml"), bytes));
        QCOMPARE(reader.read()->size(), entries);
    }

    void missingOrUnopenableFileWritesOnlyADebugLine()
    {
        QTemporaryDir dir;
        // Taken before either reader exists, so the comparison at the end covers both failures and
        // shows that neither reached the program's log.
        const unsigned long logged = MiLog().messageCount();
        const QString missing = dir.filePath(QStringLiteral("none.xml"));
        // Must be set before the reader runs. The text has to match exactly, line break included,
        // and QtTest fails the test if the message never arrives.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("File %1 does not exist.\n").arg(missing)));
        AgilentXmlReader reader(nullptr, missing);
        QVERIFY(reader.read()->isEmpty());

        // A folder exists but cannot be opened as a file (also as root).
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.xml")));
        const QString folder = dir.filePath(QStringLiteral("folder.xml"));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Failed to open file %1.\n").arg(folder)));
        AgilentXmlReader folderReader(nullptr, folder);
        QVERIFY(folderReader.read()->isEmpty());
        QCOMPARE(MiLog().messageCount(), logged);
    }
};

MIRELO_TEST(TestAgilentXmlReader)
#include "tst_agilentxmlreader.moc"
