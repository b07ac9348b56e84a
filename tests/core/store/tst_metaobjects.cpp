/*
 * Pins down what Qt's meta-object system exposes for the log, time series, data manager and record
 * classes, and then uses that exposure through string-based calls. The table tests build lists of
 * expected rows with the small row builders and pass them to checkMethods and checkProperties,
 * which compare them by position with the static meta-object. The remaining tests read and write
 * properties by name, invoke methods by name, cast by class name and send signals to another
 * thread. Row order matters throughout: moving, adding or retyping a declaration in a checked
 * class usually means changing the matching table here.
 */
#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "records/importedlaserlogfile.h"
#include "records/importedmassspecfile.h"
#include "records/laserlogsample.h"
#include "records/mireloimportedfile.h"
#include "records/mirelosamplemetadata.h"
#include "records/samplemetadata.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <vector>

namespace {

// One row of a meta-object method table; shorter default-argument entries are rows of their own.
struct Method
{
    QMetaMethod::MethodType kind;
    // Names and types are held as bare pointers and are not owned, so whatever they point to must
    // outlive the row. The tables use string literals, which live for the whole run.
    const char *name;
    std::vector<const char *> types;
    // Must be as long as types, because checkMethods walks both lists with the same index.
    std::vector<const char *> names;
    // Return type as text; rows for functions returning nothing carry "void".
    const char *result;
    // True on the shorter rows moc adds for default arguments, which Qt flags with
    // QMetaMethod::Cloned.
    bool cloned;
};

// Expected row of a property table. Only the traits that differ between properties are fields; the
// flags expected to be the same everywhere are checked directly in checkProperties.
struct Property
{
    const char *name;
    const char *type;
    bool writable;
    const char *notify; // null: no notify signal
};

// Short names for the method kinds, to keep the tables readable.
const auto Signal = QMetaMethod::Signal;
const auto Slot = QMetaMethod::Slot;
// Qt reports Q_INVOKABLE functions with the enumerator Method. The alias gives it a different name
// here, since Method is already the row struct.
const auto Invokable = QMetaMethod::Method;

// Expected and actual type names both pass through here before they are compared, so spelling
// differences such as the space in "> >" or "unsigned long" against a shorter alias don't cause a
// mismatch.
QByteArray normal(const char *type)
{
    return QMetaObject::normalizedType(type);
}

// With prefixOnly, the class may list further methods after the expected ones.
void checkMethods(const QMetaObject &meta, const std::vector<Method> &expected, bool prefixOnly = false)
{
    // The count is checked first because a failing QVERIFY or QCOMPARE returns from this function,
    // which keeps the loop from asking for rows that don't exist. That return leaves only the
    // helper: the test is marked as failed, but the calling test function carries on with its next
    // statement.
    if (prefixOnly)
        QVERIFY(meta.methodCount() - meta.methodOffset() >= int(expected.size()));
    else
        QCOMPARE(meta.methodCount() - meta.methodOffset(), int(expected.size()));
    // Rows are matched by position, not looked up by name, so a reordered declaration fails even
    // when every method is still present.
    for (size_t i = 0; i < expected.size(); ++i) {
        const Method &want = expected[i];
        // QMetaObject::method takes an index that also counts inherited methods, so methodOffset
        // is added to reach the class's own rows.
        const QMetaMethod method = meta.method(meta.methodOffset() + int(i));
        // Failure label built from the row actually found, for instance "Log [5]
        // information(QString,QDateTime)". Comparing it with the table entry at that index shows
        // which declaration has moved.
        const QByteArray where =
            QByteArray(meta.className()) + " [" + QByteArray::number(int(i)) + "] " + method.methodSignature();
        QVERIFY2(method.methodType() == want.kind, where.constData());
        QVERIFY2(method.name() == want.name, where.constData());
        QVERIFY2(normal(method.typeName()) == normal(want.result), where.constData());
        // Guards the loop below, which indexes the actual type and name lists by the expected
        // length.
        QVERIFY2(method.parameterCount() == int(want.types.size()), where.constData());
        const QList<QByteArray> types = method.parameterTypes();
        const QList<QByteArray> names = method.parameterNames();
        for (size_t p = 0; p < want.types.size(); ++p) {
            QVERIFY2(normal(types.at(int(p))) == normal(want.types[p]),
                     (where + " type " + types.at(int(p))).constData());
            QVERIFY2(names.at(int(p)) == want.names[p], (where + " name " + names.at(int(p))).constData());
        }
        // Tells a default-argument row apart from a real overload with the same shorter parameter
        // list.
        QVERIFY2(bool(method.attributes() & QMetaMethod::Cloned) == want.cloned, where.constData());
    }
}

void checkProperties(const QMetaObject &meta, const std::vector<Property> &expected)
{
    // There is no prefix mode here: a class may not have any own property beyond the listed ones,
    // and an empty list asserts that it declares none.
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Property &want = expected[i];
        // As with methods, the offset skips inherited properties, so a subclass table lists only
        // what that subclass adds.
        const QMetaProperty property = meta.property(meta.propertyOffset() + int(i));
        const QByteArray where = QByteArray(meta.className()) + "::" + property.name();
        QVERIFY2(QByteArray(property.name()) == want.name, where.constData());
        QVERIFY2(normal(property.typeName()) == normal(want.type), (where + " " + property.typeName()).constData());
        // These four flags are expected on every property, so a declaration that switches one of
        // them off fails here without needing a column in the table.
        QVERIFY2(property.isReadable() && property.isDesignable() && property.isScriptable() && property.isStored(),
                 where.constData());
        QVERIFY2(!property.isConstant() && !property.isFinal() && !property.isResettable() && !property.isUser(),
                 where.constData());
        QVERIFY2(property.isWritable() == want.writable, where.constData());
        // Checked before the name, so that an unexpected or absent notify signal is reported even
        // when the row has nothing to compare by name.
        QVERIFY2(property.hasNotifySignal() == (want.notify != nullptr), where.constData());
        if (want.notify)
            QVERIFY2(property.notifySignal().name() == want.notify, where.constData());
    }
}

// Builds a row for a method without default arguments. With only a kind and a name it describes a
// function that takes nothing and returns void.
Method plain(QMetaMethod::MethodType kind, const char *name, std::vector<const char *> types = {},
             std::vector<const char *> names = {}, const char *result = "void")
{
    // The last value is cloned: a row built here is always the full declaration.
    return {kind, name, std::move(types), std::move(names), result, false};
}

// The entry with all arguments, then one entry less for each argument with a default.
std::vector<Method> withDefaults(QMetaMethod::MethodType kind, const char *name, std::vector<const char *> types,
                                 std::vector<const char *> names, int defaults, const char *result = "void")
{
    // With {"QString", "QDateTime"} and one default this gives two rows: the full pair, not
    // cloned, then "QString" alone, cloned. The order follows moc, which lists the full signature
    // first and then drops arguments from the end.
    std::vector<Method> rows;
    for (int dropped = 0; dropped <= defaults; ++dropped) {
        // Types and names are shortened together so that they stay the same length. The number of
        // defaults must not exceed the number of parameters, or the end iterator would fall before
        // the beginning.
        std::vector<const char *> t(types.begin(), types.end() - dropped);
        std::vector<const char *> n(names.begin(), names.end() - dropped);
        rows.push_back({kind, name, t, n, result, dropped > 0});
    }
    return rows;
}

// Joins groups of rows into one table. The comma fold runs left to right, so rows end up in the
// order of the arguments, which is the order checkMethods relies on.
template <typename... Groups> std::vector<Method> table(Groups... groups)
{
    std::vector<Method> rows;
    (rows.insert(rows.end(), groups.begin(), groups.end()), ...);
    return rows;
}

// Wraps a single row in a vector, because table calls begin() and end() on each argument and a
// bare Method has neither.
std::vector<Method> one(Method m)
{
    return {m};
}

} // namespace

// Qt Test runs the private slots as test functions. One whose name ends in _data is not a test
// itself but supplies the rows for the function with the same stem.
class TestMetaObjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logTable()
    {
        // Compares addresses: each class has one static meta-object, so an equal pointer proves
        // the direct base class.
        QCOMPARE(Log::staticMetaObject.superClass(), &QObject::staticMetaObject);
        // The message-only logging functions share one shape, a text and an optional time, so each
        // call yields two rows.
        const auto logging = [](const char *name) {
            return withDefaults(Invokable, name, {"QString", "QDateTime"}, {"message", "time"}, 1);
        };
        // Same idea with an origin in between; only the time may be left out, so origin appears in
        // both rows.
        const auto withOrigin = [](const char *name) {
            return withDefaults(Invokable, name, {"QString", "QString", "QDateTime"}, {"message", "origin", "time"}, 1);
        };
        // The const char* overload of information adds its own pair of rows right after the
        // QString pair, giving four consecutive rows with that name.
        checkMethods(
            Log::staticMetaObject,
            table(one(plain(Signal, "newLogCreated")), one(plain(Signal, "beginAddEntry", {"int"}, {"row_num"})),
                  one(plain(Signal, "endAddEntry")), one(plain(Signal, "newEntryAdded", {"LogEntry"}, {"e"})),
                  one(plain(Invokable, "saveLogToFile", {"QString"}, {"fileName"})), logging("information"),
                  withDefaults(Invokable, "information", {"const char*", "QDateTime"}, {"msg", "time"}, 1),
                  withOrigin("informationWithOrigin"), logging("debug"), withOrigin("debugWithOrigin"),
                  logging("warning"), withOrigin("warningWithOrigin"), logging("error"), withOrigin("errorWithOrigin"),
                  one(plain(Invokable, "clear")), one(plain(Invokable, "messageCount", {}, {}, "unsigned long"))));
        checkProperties(Log::staticMetaObject, {});
    }

    void channelTable()
    {
        const QMetaObject &meta = TimeSeriesData::staticMetaObject;
        QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
        checkMethods(meta,
                     {plain(Signal, "dataChanged"), plain(Signal, "timeChanged"), plain(Signal, "nameChanged"),
                      plain(Signal, "typeChanged"), plain(Signal, "unitsChanged"), plain(Signal, "machineNameChanged"),
                      plain(Signal, "dwellTimeChanged"), plain(Signal, "propertyChanged"),
                      plain(Slot, "calculateTimeBounds"), plain(Slot, "calculateDataBounds")});
        // The type and units rows expect no notify signal although typeChanged and unitsChanged
        // exist in the method table above; the properties are simply not tied to them.
        checkProperties(meta, {{"name", "QString", true, "nameChanged"},
                               {"machine", "QString", true, "machineNameChanged"},
                               {"points", "int", false, nullptr},
                               {"type", "TimeSeriesData::TimeSeriesType", true, nullptr},
                               {"units", "QString", true, nullptr},
                               {"dwellTime", "double", true, "dwellTimeChanged"}});
        // indexOfEnumerator returns -1 for an unknown name, so a non-negative index shows that the
        // enum is registered.
        QVERIFY(meta.indexOfEnumerator("StatsMethod") >= 0);
        QVERIFY(meta.indexOfEnumerator("TimeSeriesType") >= 0);
    }

    void channelProperties()
    {
        TimeSeriesData channel(QStringLiteral("Ca44"), TimeSeriesData::tsInput,
                               TimeSeriesData::ColumnPtr::create(arma::vec{1, 2, 3}),
                               TimeSeriesData::ColumnPtr::create(arma::vec{4, 5, 6}));
        QCOMPARE(channel.property("points").toInt(), 3);
        // The property has no write access, so setProperty must return false, and the point count
        // must still be the three samples passed to the constructor.
        QVERIFY(!channel.setProperty("points", 10));
        QCOMPARE(channel.property("points").toInt(), 3);
        QVERIFY(channel.setProperty("machine", QStringLiteral("Q")));
        QCOMPARE(channel.machineName(), QStringLiteral("Q"));
        // Wrapped with fromValue so that the variant carries the enum type itself and not a plain
        // int.
        QVERIFY(channel.setProperty("type", QVariant::fromValue(TimeSeriesData::tsSpline)));
        QCOMPARE(channel.type(), TimeSeriesData::tsSpline);
        QVERIFY(channel.setProperty("dwellTime", 2.5));
        // This label is not one of the names in the declared property table, so the check shows
        // that a write to dwellTime can also be read back under the display name.
        QCOMPARE(channel.property("Dwell Time (ms)").toDouble(), 2.5);
    }

    void dataManagerSignalTable()
    {
        const QMetaObject &meta = DataManager::staticMetaObject;
        QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
        const char *file = "QSharedPointer<MireloImportedFile>";
        const char *group = "QSharedPointer<SelectionGroup>";
        const char *sels = "QList<QSharedPointer<Selection> >";
        // These rows make up 24 entries: 23 signals, with requestTimeRange taking two because its
        // last argument has a default.
        const std::vector<Method> signalRows =
            table(one(plain(Signal, "dataChanged")), one(plain(Signal, "channelCreated", {"QString"}, {"channel"})),
                  one(plain(Signal, "channelChanged", {"QString"}, {"channel"})),
                  one(plain(Signal, "channelDeleted", {"QString"}, {"channel"})), one(plain(Signal, "logsChanged")),
                  one(plain(Signal, "logFileAdded", {file, "int"}, {"file", "index"})),
                  one(plain(Signal, "logFileRemoved", {file, "int"}, {"file", "index"})),
                  one(plain(Signal, "dataFileAdded", {file, "int"}, {"file", "index"})),
                  one(plain(Signal, "dataFileRemoved", {file, "int"}, {"file", "index"})),
                  one(plain(Signal, "selectionsChanged")),
                  one(plain(Signal, "selectionChanged", {"QSharedPointer<Selection>"}, {"s"})),
                  one(plain(Signal, "selectionPropertiesChanged")), one(plain(Signal, "activeSelectionChanged")),
                  one(plain(Signal, "selectionsCreated", {group, sels}, {"g", "sels"})),
                  one(plain(Signal, "selectionsDeleted", {group, sels}, {"g", "sels"})),
                  one(plain(Signal, "activeSelectionGroupChanged")), one(plain(Signal, "selectionGroupsChanged")),
                  one(plain(Signal, "selectionGroupChanged", {group}, {"g"})),
                  one(plain(Signal, "selectionGroupDeleted", {group}, {"g"})),
                  one(plain(Signal, "selectionGroupCreated", {group}, {"g"})),
                  withDefaults(Signal, "requestTimeRange", {"QDateTime", "QDateTime", "QSharedPointer<Selection>"},
                               {"start", "end", "sel"}, 1),
                  one(plain(Signal, "drsAboutToRun")), one(plain(Signal, "drsFinishedSuccessfully")));
        // Slots follow signals because moc writes all signals of a class before its slots,
        // whatever their order in the header.
        const std::vector<Method> slotRows =
            withDefaults(Slot, "registerTimeSeriesFromMireloArrays",
                         {"QString", "QString", "QVariantMap", "MireloArray", "MireloArray"},
                         {"typeString", "name", "properties", "data", "time"}, 1);
        // Laser-log and internal-standard slots join this table with their members.
        const std::vector<Method> intakeRows =
            table(withDefaults(Slot, "addRawDataToInputData",
                               {"QString", "QStringList", "QHash<QString,MireloArray*>", "MireloArray*", "QDateTime",
                                "QDateTime", "int", "QString", "QList<float>", "QList<QPair<QString,QString> >",
                                "QStringList"},
                               {"sampleName", "channels", "inputdata", "inputtime", "sampleStartTime", "sampleEndTime",
                                "nlines", "machineName", "dwellTimeList", "massesList", "collectorNames"},
                               3, "bool"),
                  one(plain(Slot, "unloadFileData", {"QString"}, {"filePath"})), one(plain(Slot, "calculateTotalBeam")),
                  one(plain(Slot, "calculateAvgMSsampInterval", {}, {}, "double")),
                  one(plain(Slot, "unloadLaserLogFile", {"QString"}, {"pathToLogFile"})));
        // Only the beginning of the method table is fixed, so slots can be appended after these
        // rows without breaking the test.
        checkMethods(meta, table(signalRows, slotRows, intakeRows), true);
        // The prefix check ignores extra rows, so this loop makes sure that none of them is a
        // signal. The 24 is the number of signal rows above and has to change with them; a newly
        // added signal also shifts every slot row and fails the prefix comparison.
        for (int i = meta.methodOffset() + 24; i < meta.methodCount(); ++i)
            QVERIFY(meta.method(i).methodType() != QMetaMethod::Signal);
        checkProperties(meta, {});
    }

    void recordTables()
    {
        QCOMPARE(SampleMetaData::staticMetaObject.superClass(), &QObject::staticMetaObject);
        checkMethods(SampleMetaData::staticMetaObject, {});
        checkProperties(SampleMetaData::staticMetaObject, {{"sampleName", "QString", true, nullptr},
                                                           {"startTimestamp", "double", true, nullptr},
                                                           {"endTimestamp", "double", true, nullptr}});

        // Inherited properties are not repeated in the subclass tables; checking the superclass
        // here is what ties them in.
        QCOMPARE(MireloSampleMetaData::staticMetaObject.superClass(), &SampleMetaData::staticMetaObject);
        checkMethods(MireloSampleMetaData::staticMetaObject, {});
        checkProperties(MireloSampleMetaData::staticMetaObject, {{"sourceFilePath", "QDir", true, nullptr}});

        QCOMPARE(LaserLogSample::staticMetaObject.superClass(), &SampleMetaData::staticMetaObject);
        checkMethods(LaserLogSample::staticMetaObject, {});
        std::vector<Property> laser{{"offset", "double", true, nullptr},
                                    {"sourceFileName", "QString", true, nullptr},
                                    {"sourceFileDir", "QDir", true, nullptr},
                                    {"spotShape", "QString", true, nullptr}};
        // Eleven properties of the same shape are appended in a loop. Their order must match the
        // declarations, and imageFileName has to be added after them because it comes last.
        for (const char *name : {"spotWidth", "spotHeight", "repRate", "scanSpeed", "angle", "startX", "startY",
                                 "startZ", "endX", "endY", "endZ"})
            laser.push_back({name, "double", true, nullptr});
        laser.push_back({"imageFileName", "QString", true, nullptr});
        checkProperties(LaserLogSample::staticMetaObject, laser);

        QCOMPARE(MireloImportedFile::staticMetaObject.superClass(), &SampleMetaData::staticMetaObject);
        checkMethods(MireloImportedFile::staticMetaObject,
                     {plain(Signal, "changed"), plain(Signal, "propertyChanged")});
        checkProperties(MireloImportedFile::staticMetaObject,
                        {{"fileType", "MireloImportedFile::FileType", true, nullptr},
                         {"filePath", "QDir", true, nullptr},
                         {"timeLoaded", "QDateTime", true, nullptr},
                         {"machineName", "QString", true, nullptr}});

        QCOMPARE(ImportedMassSpecFile::staticMetaObject.superClass(), &MireloImportedFile::staticMetaObject);
        checkMethods(ImportedMassSpecFile::staticMetaObject, {});
        checkProperties(ImportedMassSpecFile::staticMetaObject, {{"numberOfDataPoints", "int", true, nullptr},
                                                                 {"listOfIsotopes", "QList<QString>", true, nullptr},
                                                                 {"listOfSamples", "QList<QString>", true, nullptr}});

        QCOMPARE(ImportedLaserLogFile::staticMetaObject.superClass(), &MireloImportedFile::staticMetaObject);
        checkMethods(ImportedLaserLogFile::staticMetaObject, {});
        checkProperties(ImportedLaserLogFile::staticMetaObject,
                        {{"samples", "QList<QSharedPointer<LaserLogSample> >", true, nullptr}});
        QVERIFY(ImportedLaserLogFile::staticMetaObject.indexOfEnumerator("LaserArrayName") >= 0);
    }

    void recordDefaultsAndWrites()
    {
        // First the values of a default-constructed record, then the same object is written
        // through its properties and read back through its getters.
        ImportedMassSpecFile file;
        QCOMPARE(file.fileType(), MireloImportedFile::MassSpec);
        QCOMPARE(file.numberOfDataPoints(), 0);
        QVERIFY(file.machineName().isEmpty() && file.sampleName().isEmpty());
        QVERIFY(!file.timeLoaded().isValid());
        QCOMPARE(file.startTimestamp(), 0.0);
        QCOMPARE(ImportedLaserLogFile().fileType(), MireloImportedFile::LaserLog);

        // The spies are attached before the first write so that no emission can be missed.
        QSignalSpy changed(&file, &MireloImportedFile::changed);
        QSignalSpy propertyChanged(&file, &MireloImportedFile::propertyChanged);
        const QDateTime loaded = QDateTime::fromMSecsSinceEpoch(1234567);
        QVERIFY(file.setProperty("machineName", QStringLiteral("Agilent")));
        QVERIFY(file.setProperty("timeLoaded", loaded));
        // QVariant has no constructor for QDir, so the value is wrapped explicitly.
        QVERIFY(file.setProperty("filePath", QVariant::fromValue(QDir(QStringLiteral("/data/a.csv")))));
        // The file type is ordinary writable data and is not fixed by the class: a mass spec
        // record accepts LaserLog.
        QVERIFY(file.setProperty("fileType", QVariant::fromValue(MireloImportedFile::LaserLog)));
        QVERIFY(file.setProperty("numberOfDataPoints", 42));
        QVERIFY(file.setProperty("listOfIsotopes", QVariant::fromValue(QList<QString>{"Ca44", "U238"})));
        QVERIFY(file.setProperty("startTimestamp", 5.5));
        QVERIFY(file.setProperty("sampleName", QStringLiteral("S")));
        QCOMPARE(file.machineName(), QStringLiteral("Agilent"));
        QCOMPARE(file.timeLoaded(), loaded);
        // The directory-typed property is given a full file path, and fileName returns that whole
        // path, not just its last part.
        QCOMPARE(file.fileName(), QStringLiteral("/data/a.csv"));
        QCOMPARE(file.fileType(), MireloImportedFile::LaserLog);
        QCOMPARE(file.numberOfDataPoints(), 42);
        QCOMPARE(file.listOfIsotopes(), (QList<QString>{"Ca44", "U238"}));
        QCOMPARE(file.startTimestamp(), 5.5);
        QCOMPARE(file.sampleName(), QStringLiteral("S"));
        // Neither count can be negative, so a zero sum means that both signals stayed silent
        // during all eight property writes.
        QCOMPARE(changed.count() + propertyChanged.count(), 0);

        LaserLogSample sample;
        QCOMPARE(sample.offset(), 0.0);
        QVERIFY(sample.spotShape().isEmpty());
        QVERIFY(sample.setProperty("spotShape", QStringLiteral("circle")));
        QVERIFY(sample.setProperty("endZ", 3.25));
        QCOMPARE(sample.spotShape(), QStringLiteral("circle"));
        QCOMPARE(sample.endZ(), 3.25);

        MireloSampleMetaData block;
        QVERIFY(block.setProperty("sourceFilePath", QVariant::fromValue(QDir(QStringLiteral("/x/y.csv")))));
        QCOMPARE(block.sourceFileName(), QStringLiteral("/x/y.csv"));
    }

    void laserSampleOffset_data()
    {
        // Both rows run the same test body, so the direct setter and the property write must have
        // the same effect.
        QTest::addColumn<bool>("throughProperty");
        QTest::newRow("setter") << false;
        QTest::newRow("property") << true;
    }

    void laserSampleOffset()
    {
        QFETCH(bool, throughProperty);
        LaserLogSample sample(QStringLiteral("L1"), 100.0, 110.0, QDir(QStringLiteral("/logs/a.csv")));
        // Applying 2.0 twice shows that timestamps accumulate while the offset is replaced: the
        // start goes 100, 102, 104 and the end 110, 112, 114, yet offset reads 2.0 and not 4.0.
        for (int i = 0; i < 2; ++i) {
            if (throughProperty)
                QVERIFY(sample.setProperty("offset", 2.0));
            else
                sample.setOffset(2.0);
        }
        QCOMPARE(sample.startTimestamp(), 104.0);
        QCOMPARE(sample.endTimestamp(), 114.0);
        QCOMPARE(sample.offset(), 2.0);
        QCOMPARE(sample.property("offset").toDouble(), 2.0);
    }

    void invokeByName()
    {
        // Taken before the call as the lower bound for the entry's time.
        const QDateTime before = QDateTime::currentDateTime();
        // Only the message is passed, so the lookup by name finds the shorter cloned row, and the
        // time must come from the default argument.
        QVERIFY(QMetaObject::invokeMethod(&MiLog(), "warning", Q_ARG(QString, QStringLiteral("stamped by name"))));
        // Reads the newest entry. Subtracting one from the unsigned count is fine here because the
        // call above has just added a message.
        const auto entry = MiLog().entryAt(MiLog().messageCount() - 1);
        QCOMPARE(entry->message(), QStringLiteral("stamped by name"));
        QVERIFY(entry->time().isValid());
        // Allows one millisecond of slack on the lower bound.
        QVERIFY(entry->time() >= before.addMSecs(-1));
        QVERIFY(entry->time() <= QDateTime::currentDateTime());

        LaserLogSample sample;
        // The sample is cast to its base before going to void*, so the comparison uses the address
        // of the base part, which is what qt_metacast returns for that name.
        QCOMPARE(sample.qt_metacast("SampleMetaData"), static_cast<void *>(static_cast<SampleMetaData *>(&sample)));
        QCOMPARE(sample.qt_metacast("LaserLogSample"), static_cast<void *>(&sample));
        // A sibling class that shares the same base is not an ancestor, so the cast must give
        // null; so must a null name.
        QCOMPARE(sample.qt_metacast("MireloSampleMetaData"), nullptr);
        QCOMPARE(sample.qt_metacast(nullptr), nullptr);

        DataManager manager;
        // Starts out non-null on purpose. The final null check then proves that the slot really
        // received the default argument, and not that the variable was never touched.
        QSharedPointer<Selection> received =
            QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), 1.0, 2.0, false);
        int calls = 0;
        connect(&manager, &DataManager::requestTimeRange, this,
                [&](const QDateTime &, const QDateTime &, QSharedPointer<Selection> sel) {
                    received = sel;
                    ++calls;
                });
        // Two of the three arguments select the cloned signal row. Sender and receiver live in the
        // same thread, so the lambda has run by the time invokeMethod returns and the count can be
        // checked at once.
        QVERIFY(QMetaObject::invokeMethod(&manager, "requestTimeRange", Q_ARG(QDateTime, before),
                                          Q_ARG(QDateTime, before)));
        QCOMPARE(calls, 1);
        QVERIFY(received.isNull());
    }

    void signalsCrossThreads()
    {
        DataManager manager;
        QThread thread;
        QObject receiver;
        // Moved before any signal is emitted: the automatic connection compares threads at
        // emission, and this affinity is what makes delivery queued.
        receiver.moveToThread(&thread);
        thread.start();
        std::atomic<int> files{0}, groups{0};
        // Held as a pointer to the base class to match the signal's parameter type, although the
        // object is a mass spec file.
        QSharedPointer<MireloImportedFile> sentFile = QSharedPointer<ImportedMassSpecFile>::create();
        auto sentGroup =
            QSharedPointer<SelectionGroup>::create(&manager, QStringLiteral("G"), SelectionGroup::sgSample);
        Qt::HANDLE receiverThread = nullptr;
        connect(&manager, &DataManager::dataFileAdded, &receiver,
                [&](QSharedPointer<MireloImportedFile> file, int index) {
                    // Stored before the atomic counter is raised. The test reads this plain
                    // variable only after it has seen the counter at 1, which orders the two
                    // accesses across the threads.
                    receiverThread = QThread::currentThreadId();
                    // A wrong file or index adds 100 instead of 1, so the single emission can then
                    // never reach the expected total.
                    files += (file == sentFile && index == 3) ? 1 : 100;
                });
        connect(&manager, &DataManager::selectionGroupCreated, &receiver,
                [&](QSharedPointer<SelectionGroup> g) { groups += g == sentGroup ? 1 : 100; });
        // Queued delivery copies the arguments into an event, which requires their types to be
        // known to Qt's meta-type system. If one were not, the lambda would not run and the wait
        // below would time out.
        Q_EMIT manager.dataFileAdded(sentFile, 3);
        Q_EMIT manager.selectionGroupCreated(sentGroup);
        // Polls while processing events, since the lambdas run in the other thread at some later
        // moment.
        QTRY_COMPARE(files.load(), 1);
        QTRY_COMPARE(groups.load(), 1);
        QVERIFY(receiverThread != QThread::currentThreadId());
        // The thread must have finished before its QThread object goes out of scope, so the event
        // loop is told to stop and then waited for.
        thread.quit();
        thread.wait();
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included below,
// after the class definition, for its meta-object code to be compiled.
MIRELO_TEST(TestMetaObjects)
#include "tst_metaobjects.moc"
