/*
 * Checks two CSV importer plug-ins through the plug-in registry and Qt's meta-object system, and
 * the field and line helpers directly. Tests write their fixtures into one temporary folder shared
 * by the class, so each picks its own file names. Format probes are judged by their answer and by
 * the log entries they add, full imports by the recorded signals, the log and the importer left
 * behind. Stored settings are cleared before each test, because the machine name test changes
 * them.
 */
#include "csvfields.h"
#include "importerframe.h"
#include "importerkit.h"
#include "mireloplugin.h"
#include "sessionmanager.h"
#include "testregistry.h"
#include "textbuffer.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Four header lines, then three rows of data. From the Time line on, the first field is a label or
// a time and one field per channel follows, so a channel added to one line has to be added to all
// of them.
const QByteArray s_icap = "Sample 1:03/15/2019 10:22:33 AM\nConfiguration:Machine=iCAP Q\nTime,7Li|7Li,206Pb\n"
                          "Info,dwell time=0.0100;xcal factor=1.2345,dwell time=0.0200;xcal factor=1.0000\n"
                          "0.0,10,20\n0.5,11,21\n1.0,12,22\n";
// The date is day first here, 15/03, and month first in the other fixture, 03/15. As 15 can't be a
// month, each text has only one reading. Times step by 1000 per row here and by 0.5 there.
const QByteArray s_xseries = "Time,7Li,206Pb\n,Blank    (Run: 1)    15/03/2009 10:22:33 AM\n0,10,20\n1000,11,21\n";

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with init before each row.
class TestImporterFrame : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Wipes what machineNameSetting stores, such as "LabX", so the order of the tests doesn't
    // matter.
    void init() { QSettings().clear(); }

    // Both plug-ins load through the registry with their table values and the frame's shape.
    void pluginTable_data()
    {
        // QFETCH in pluginTable looks columns up by these names and types, so a change to one has
        // to be made in both places.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("title");
        // The registered name, the class and the title are three separate values. Here the name
        // equals the title and the class differs; in the next row the name equals the class and
        // the title differs. Mixing up two of them therefore fails in at least one row.
        QTest::newRow("iCAP") << "iCAP Importer"
                              << "ICAPImporter"
                              << "Thermo iCAP importer"
                              << "iCAP"
                              << "iCAP Importer";
        QTest::newRow("X Series") << "XSeriesImporter"
                                  << "XSeriesImporter"
                                  << "Thermo X Series II importer"
                                  << "X Series II"
                                  << "X Series Importer";
    }

    void pluginTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, description);
        QFETCH(QString, machine);
        QFETCH(QString, title);
        kit::loadPlugins();
        // Tested before the lookup, so an absent plug-in fails here and not in a compare of some
        // field further down.
        QVERIFY(Plugins().importerMetaData().contains(name));
        const MireloPlugin::PluginMetaData meta = Plugins().metaData(name);
        QCOMPARE(meta.type, MireloPlugin::Importer);
        QCOMPARE(meta.name, name);
        QCOMPARE(meta.description, description);
        QCOMPARE(meta.version, QStringLiteral("1.0"));
        QCOMPARE(meta.authors, ImporterFrame::authors());
        QCOMPARE(meta.contact, ImporterFrame::contact());
        // The two compares above would also hold if both sides were empty, so this asks for real
        // content.
        QVERIFY(!meta.authors.isEmpty() && meta.contact.contains(QLatin1Char('@')));
        QCOMPARE(meta.references, QStringLiteral("None"));
        QCOMPARE(meta.pythonPath, QString());
        QVERIFY(meta.libraryPath.contains(name == "iCAP Importer" ? "importer_csv_icap" : "importer_csv_xseries"));
        QCOMPARE(meta.valid, true);
        QCOMPARE(meta.disabled, false);
        QCOMPARE(meta.spareFlag, true);

        auto importer = kit::importer(name);
        QVERIFY(importer);
        // QCOMPARE compares C strings by their text, not by their addresses.
        QCOMPARE(importer->metaObject()->className(), qPrintable(className));
        QCOMPARE(importer->machineName(), machine);
        // Read by name through the property system. An unknown name gives an invalid variant and
        // so an empty text, which fails the compare.
        QCOMPARE(importer->property("task_title").toString(), title);
        QCOMPARE(importer->fileExtensions(), QStringLiteral(".csv"));
        QVERIFY(!importer->parent());
        auto *interface = dynamic_cast<MireloPlugin::PluginInterface *>(importer.get());
        QVERIFY(interface);
        // The interface is a second base beside the QObject one, so its address can differ from
        // the object's. qt_metacast must return the interface's own address for both of its names
        // and the object's address for the class names, otherwise qobject_cast would hand out a
        // wrong pointer.
        QCOMPARE(importer->qt_metacast("PluginInterface"), static_cast<void *>(interface));
        QCOMPARE(importer->qt_metacast(MireloPluginInterface_iid), static_cast<void *>(interface));
        QCOMPARE(importer->qt_metacast(qPrintable(className)), static_cast<void *>(importer.get()));
        QCOMPARE(importer->qt_metacast("AbstractImporter"), static_cast<void *>(importer.get()));
        QCOMPARE(interface->metaData().name, name);
        // indexOfSlot returns -1 for an unknown signature, so this keeps importData(bool)
        // reachable by name.
        QCOMPARE(importer->metaObject()->indexOfSlot("importData(bool)") >= 0, true);

        // The new object has no parent, so the caller owns it; the smart pointer deletes it at the
        // end of the test.
        std::unique_ptr<QObject> other(interface->newInstance());
        QVERIFY(other && other.get() != importer.get());
        QCOMPARE(other->metaObject()->className(), qPrintable(className));
        QVERIFY(!other->parent());
    }

    void icapProbeByName()
    {
        auto importer = kit::importer("iCAP Importer", kit::writeFile(m_dir.filePath("byname.csv"), s_icap));
        bool accepted = false;
        // The returned flag only says that a correctFormat could be called by name; the probe's
        // own answer lands in accepted. A direct connection runs the call at once on this thread,
        // so accepted is set before it is tested.
        QVERIFY(QMetaObject::invokeMethod(importer.get(), "correctFormat", Qt::DirectConnection,
                                          Q_RETURN_ARG(bool, accepted)));
        QVERIFY(accepted);
    }

    // Each fixture is accepted by its own importer and refused by the other.
    void otherImporterRefuses()
    {
        // Both plug-ins declare .csv, as pluginTable checks, so the extension can't tell the two
        // files apart.
        const QString icap = kit::writeFile(m_dir.filePath("own.icap.csv"), s_icap);
        const QString xseries = kit::writeFile(m_dir.filePath("own.xseries.csv"), s_xseries);
        QVERIFY(kit::importer("iCAP Importer", icap)->correctFormat());
        QVERIFY(!kit::importer("XSeriesImporter", icap)->correctFormat());
        QVERIFY(kit::importer("XSeriesImporter", xseries)->correctFormat());
        QVERIFY(!kit::importer("iCAP Importer", xseries)->correctFormat());
    }

    // No name: false without a log entry. A missing path or a folder: false and one entry.
    void probeFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("function");
        QTest::newRow("iCAP") << "iCAP Importer"
                              << "ICAPImporter::correctFormat";
        QTest::newRow("X Series") << "XSeriesImporter"
                                  << "XSeriesImporter::correctFormat";
    }

    void probeFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, function);
        {
            // Each case takes a new mark, so what one case logs isn't counted in the next: the
            // loop expects 1 entry for each path, not 1 and then 2.
            kit::LogMark mark;
            QVERIFY(!kit::importer(name, QString())->correctFormat());
            QVERIFY(mark.entries().empty());
        }
        // The folder does exist, so a probe that only tested for existence would let it through.
        for (const QString &path : {m_dir.filePath("missing.csv"), m_dir.path()}) {
            kit::LogMark mark;
            QVERIFY(!kit::importer(name, path)->correctFormat());
            const auto entries = mark.entries();
            QCOMPARE(int(entries.size()), 1);
            QCOMPARE(entries[0]->message(), QStringLiteral("Couldn't open file %1").arg(path));
            QCOMPARE(entries[0]->type(), LogEntry::leDebug);
            QVERIFY2(entries[0]->origin().endsWith(function), qPrintable(entries[0]->origin()));
            // Together with the line above, this accepts an origin such as "x.cpp:12
            // ICAPImporter::correctFormat": a place, a colon, digits, a blank, then the function
            // without its arguments.
            QVERIFY(entries[0]->origin().contains(QRegularExpression(QStringLiteral("^.+:\\d+ "))));
        }
    }

    // A file that cannot be opened: the table's entries and the ends of the signals, no timing.
    void openFailures()
    {
        const QString missing = m_dir.filePath("gone.csv");
        auto icap = kit::runImport("iCAP Importer", missing, true);
        QCOMPARE(icap->recorder->names(), (QStringList{"task", "progress", "message", "finished"}));
        // The last three signals with their values after a colon. A failed run still goes to 100
        // and closes with finished. The path is left out of the message and appears only in the
        // log.
        QCOMPARE(icap->recorder->tail(3), (QStringList{"progress:100", "message:Couldn't open file", "finished"}));
        QCOMPARE(icap->mark.count(QStringLiteral("Couldn't open file %1").arg(missing)), 1);
        QVERIFY(icap->mark.find(QStringLiteral("Couldn't open file"))->origin().endsWith("ICAPImporter::importData"));

        // This importer gets a folder in place of a missing file. Its texts differ from the other
        // importer's, and its warning has an empty origin where the other's entry names the
        // function.
        auto xseries = kit::runImport("XSeriesImporter", m_dir.path(), false);
        QCOMPARE(xseries->recorder->tail(3),
                 (QStringList{"progress:100", "message:Couldn't load data. Check messages.", "finished"}));
        const auto warning = xseries->mark.find(
            QStringLiteral("Could not load the file %1 for the following reason: ").arg(m_dir.path()));
        QVERIFY(warning);
        QCOMPARE(warning->type(), LogEntry::leWarning);
        QCOMPARE(warning->origin(), QString());
        QVERIFY(!xseries->mark.any(QStringLiteral("void XSeriesImporter::importData(bool) ended after")));
    }

    // "importMachineName": "default" keeps the table's name, anything else replaces it.
    void machineNameSetting()
    {
        const QString icap = kit::writeFile(m_dir.filePath("machine.icap.csv"), s_icap);
        const QString xseries = kit::writeFile(m_dir.filePath("machine.xseries.csv"), s_xseries);
        // runImport creates the importer and runs it in one call, so the setting must be stored
        // before it; the name is read from the importer it returns.
        QSettings().setValue(QStringLiteral("importMachineName"), QStringLiteral("default"));
        QCOMPARE(kit::runImport("iCAP Importer", icap, false)->importer->machineName(), QStringLiteral("iCAP"));
        QCOMPARE(kit::runImport("XSeriesImporter", xseries, false)->importer->machineName(),
                 QStringLiteral("X Series II"));
        QSettings().setValue(QStringLiteral("importMachineName"), QStringLiteral("LabX"));
        QCOMPARE(kit::runImport("iCAP Importer", icap, false)->importer->machineName(), QStringLiteral("LabX"));
        QCOMPARE(kit::runImport("XSeriesImporter", xseries, false)->importer->machineName(), QStringLiteral("LabX"));
    }

    // The leading "virtual" is dropped while the return type and the arguments stay.
    // endedAfterText adds the milliseconds, giving the form of line that openFailures makes sure
    // is absent.
    void signatureText()
    {
        QCOMPARE(ImporterFrame::signatureText("virtual void XSeriesImporter::importData(bool)"),
                 QStringLiteral("void XSeriesImporter::importData(bool)"));
        QCOMPARE(ImporterFrame::endedAfterText("void A::f(int)", 12),
                 QStringLiteral("void A::f(int) ended after 12 ms"));
    }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << QByteArray("12.5") << 12.5;
        // Blanks, tabs and a carriage return around the number are ignored, which leaves -3e2,
        // that is -300.
        QTest::newRow("blanks and CR") << QByteArray(" \t-3e2 \r") << -300.0;
        QTest::newRow("leading plus") << QByteArray("+7") << 7.0;
        // From here on, whatever isn't wholly one finite number reads as 0.0, so a caller can't
        // tell a bad field from a real zero.
        QTest::newRow("empty") << QByteArray("") << 0.0;
        QTest::newRow("trailing text") << QByteArray("12abc") << 0.0;
        QTest::newRow("text") << QByteArray("n/a") << 0.0;
        QTest::newRow("not finite") << QByteArray("inf") << 0.0;
        QTest::newRow("nan") << QByteArray("nan") << 0.0;
        QTest::newRow("out of range") << QByteArray("1e999") << 0.0;
        // A plus is accepted before digits, as in "+7", but not before a second sign: the result
        // is 0, not -1.
        QTest::newRow("double sign") << QByteArray("+-1") << 0.0;
    }

    void numbers()
    {
        QFETCH(QByteArray, field);
        QFETCH(double, value);
        // QCOMPARE allows doubles a relative tolerance. Against an expected 0.0 that leaves no
        // slack, so the rejected fields must give exactly zero.
        QCOMPARE(CsvFields::number(std::string_view(field.constData(), size_t(field.size()))), value);
    }

    void fieldsAndLines()
    {
        std::vector<std::string_view> fields;
        // The number of fields is the number of commas plus one: four commas give five fields,
        // with empty ones at both ends and in the middle.
        CsvFields::split(",a,,b,", fields);
        QCOMPARE(fields, (std::vector<std::string_view>{"", "a", "", "b", ""}));
        // The list still holds five fields from the call above, so a size of 1 also shows that
        // split replaces the content and doesn't append.
        CsvFields::split("", fields);
        QCOMPARE(fields.size(), size_t(1));

        // Only "\n" ends a line. The "\r" between c and d stays inside its line, or vanishes to
        // give "cd", and the final "\n" leaves an empty fourth line. The lines are views that own
        // no bytes, so they are read while their buffer is alive.
        const QByteArray bytes("a\r\r\nb\r\nc\rd\n");
        TextBuffer keep;
        keep.setBytes(bytes);
        keep.splitLines(TextBuffer::KeepCarriageReturns);
        QCOMPARE(keep.lines(), (std::vector<std::string_view>{"a\r\r", "b\r", "c\rd", ""}));
        TextBuffer collapse;
        collapse.setBytes(bytes);
        collapse.splitLines(TextBuffer::CollapseDoubleReturns);
        QCOMPARE(collapse.lines(), (std::vector<std::string_view>{"a\r", "b\r", "c\rd", ""}));
        TextBuffer remove;
        remove.setBytes(bytes);
        remove.splitLines(TextBuffer::RemoveCarriageReturns);
        QCOMPARE(remove.lines(), (std::vector<std::string_view>{"a", "b", "cd", ""}));
        QVERIFY(TextBuffer::isBlank(" \t\r"));
        QVERIFY(!TextBuffer::isBlank(" ,"));
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is declared in a .cpp file;
// without it the meta-object code would be missing at link time.
MIRELO_TEST(TestImporterFrame)
#include "tst_frame.moc"
