/*
 * Checks the records for samples and imported files: their JSON forms, how they read times, and
 * the laser arrays derived from samples. Most form tests write a filled record, read it into a
 * fresh one and compare, which also shows what is changed or dropped on the way. The laser tests
 * set samples, call updateArraysFromSamples to build parallel arrays with four points for each
 * sample, and then shift them with adjustArrays. Those arrays are shared pointers changed in
 * place, so a test that needs the old values copies them first. Rebuilding them also signals
 * through the DataManager of the global session.
 */
#include "records/importedlaserlogfile.h"
#include "records/importedmassspecfile.h"
#include "records/laserlogsample.h"
#include "records/mirelosamplemetadata.h"
#include "services/secondsfromjson.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using Column = arma::Col<double>;

std::vector<double> values(const QSharedPointer<Column> &column)
{
    // Comparing Armadillo columns with == gives one result per element and not a single bool, so
    // the tests compare plain vectors.
    return std::vector<double>(column->begin(), column->end());
}

QSharedPointer<LaserLogSample> laserSample(const QString &name, double start, double end)
{
    // Only name, time window and path are given; a test sets the other fields it depends on.
    auto sample = QSharedPointer<LaserLogSample>::create(name, start, end, QDir(QStringLiteral("/logs/run.csv")));
    return sample;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timeReader_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("seconds");
        // The text carries no time zone and is read as local time. The expected value is built
        // from a local QDateTime too, so the row holds in every time zone.
        QTest::newRow("text") << QJsonValue(QStringLiteral("2020-05-06 07:08:09"))
                              << QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)).toMSecsSinceEpoch() / 1000.0;
        QTest::newRow("seconds") << QJsonValue(1588748889.5) << 1588748889.5;
        // Large numbers are milliseconds. The part after the point is cut before dividing:
        // 1588748889500.7 becomes 1588748889500 and then 1588748889.5 seconds.
        QTest::newRow("milliseconds, fraction dropped") << QJsonValue(1588748889500.7) << 1588748889.5;
        QTest::newRow("zero") << QJsonValue(0) << 0.0;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0.0;
        // Text in any other layout gives 0 and not an error, just as a missing value does.
        QTest::newRow("other text") << QJsonValue(QStringLiteral("06/05/2020 07:08")) << 0.0;
        // This and the next row fix the boundary between the two units. The limit itself is still
        // taken as seconds, and one more is divided by 1000, giving 631152000.001.
        QTest::newRow("1990 exactly is seconds") << QJsonValue(631152000000.0) << 631152000000.0;
        QTest::newRow("just after 1990 is milliseconds") << QJsonValue(631152000001.0) << 631152000.001;
    }

    void timeReader()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, seconds);
        QCOMPARE(secondsFromJson(value), seconds);
    }

    void sampleTimes()
    {
        QCOMPARE(SampleMetaData(QStringLiteral("a"), 10, 25).duration(), 15.0);
        // The duration is end minus start without a check of their order, so a reversed sample has
        // a negative one.
        QCOMPARE(SampleMetaData(QStringLiteral("a"), 25, 10).duration(), -15.0);
        QCOMPARE(SampleMetaData(QStringLiteral("a"), 1.0009, 2).startDateTime().toMSecsSinceEpoch(), qint64(1000));
        // Fractions of a millisecond are cut towards zero on both sides of the epoch: -1000.9 ms
        // becomes -1000, where rounding down would give -1001.
        QCOMPARE(SampleMetaData(QStringLiteral("a"), -1.0009, 2).startDateTime().toMSecsSinceEpoch(), qint64(-1000));
        // After the shape come spot height and then spot width, and the last argument is the
        // offset.
        LaserLogSample sample(QStringLiteral("L"), 100, 110, QDir(QStringLiteral("/x.csv")), QStringLiteral("circle"),
                              5, 6, 10, 20, 30, 5);
        // The offset of 5 is only stored. It is not added to the start time, which stays 100.
        QCOMPARE(sample.startTimestamp(), 100.0);
        QCOMPARE(sample.offset(), 5.0);
        QCOMPARE(sample.spotHeight(), 5.0);
        QCOMPARE(sample.spotWidth(), 6.0);
    }

    void massSpecSampleForm()
    {
        MireloSampleMetaData sample(QStringLiteral("Block 1"), 1588748889.25, 1588748899.5,
                                    QDir(QStringLiteral("rel/a.csv")));
        QJsonObject json;
        sample.write(json);
        // A relative path becomes absolute on writing, resolved against the current directory, so
        // the saved form no longer depends on where it is read.
        QCOMPARE(json.value(QStringLiteral("File Path")).toString(), QDir(QStringLiteral("rel/a.csv")).absolutePath());
        MireloSampleMetaData restored;
        restored.read(json);
        QCOMPARE(restored.sampleName(), QStringLiteral("Block 1"));
        // The quarter second has to survive the form, so times must not be rounded to whole
        // seconds.
        QCOMPARE(restored.startTimestamp(), 1588748889.25);
        QCOMPARE(restored.endTimestamp(), 1588748899.5);
        QCOMPARE(restored.sourceFileName(), QDir(QStringLiteral("rel/a.csv")).absolutePath());
    }

    void laserSampleForm()
    {
        LaserLogSample sample(QStringLiteral("Spot 3"), 1588748889.5, 1588748899.5,
                              QDir(QStringLiteral("logs/run.csv")), QStringLiteral("rect"), 40, 50, 10, 5, 45, 2);
        sample.setSourceFileName(QStringLiteral("logs/run.csv"));
        sample.setStartX(1);
        sample.setStartY(2);
        sample.setEndX(3);
        sample.setEndY(4);
        // The Z values are set to something other than 0 so that the checks below can tell a lost
        // value from a restored one. They are not part of the form and come back as 0.
        sample.setStartZ(9);
        sample.setEndZ(9);
        sample.setImageFileName(QStringLiteral("spot3.png"));
        QJsonObject json;
        sample.write(json);
        QVERIFY(!json.contains(QStringLiteral("StartZ")));
        LaserLogSample restored;
        restored.read(json);
        QCOMPARE(restored.sourceFileName(), QDir(QStringLiteral("logs/run.csv")).absolutePath());
        QCOMPARE(restored.sourceFileDir(), QDir(QStringLiteral("logs/run.csv")));
        QCOMPARE(restored.startZ(), 0.0);
        QCOMPARE(restored.endZ(), 0.0);
        QCOMPARE(restored.startTimestamp(), 1588748889.5);
        QCOMPARE(restored.endTimestamp(), 1588748899.5);
        QCOMPARE(restored.offset(), 2.0);
        QCOMPARE(restored.spotShape(), QStringLiteral("rect"));
        QCOMPARE(restored.spotHeight(), 40.0);
        QCOMPARE(restored.spotWidth(), 50.0);
        QCOMPARE(restored.angle(), 45.0);
        QCOMPARE(restored.endY(), 4.0);
        QCOMPARE(restored.imageFileName(), QStringLiteral("spot3.png"));

        // Reading changes only fields whose key is present. StartX keeps the 7 set before, while
        // StartY is replaced by the 2 from the form, so reading into a used record can mix old and
        // new values.
        json.remove(QStringLiteral("StartX"));
        LaserLogSample kept;
        kept.setStartX(7);
        kept.read(json);
        QCOMPARE(kept.startX(), 7.0);
        QCOMPARE(kept.startY(), 2.0);
    }

    void massSpecFileForm()
    {
        ImportedMassSpecFile file(1588748889.5, 1588748999.5, QDir(QStringLiteral("data/run1.csv")),
                                  QDateTime::fromMSecsSinceEpoch(1588749000123), 500, {"Ca44", "U238"});
        // The empty name in the middle has to survive, otherwise C would move from third to second
        // place.
        file.setListOfSamples({"A", "", "C"});
        file.setMachineName(QStringLiteral("Agilent 8900"));
        // The qualified call picks QObject's own setProperty instead of the class's overload for
        // QString names. Dynamic properties set in this way have to reach the form too.
        file.QObject::setProperty("Operator", QStringLiteral("J"));
        // The values cover a negative number and one that does not fit in 32 bits, so a narrower
        // or unsigned encoding would show.
        file.QObject::setProperty("LIBSDataPaths", QVariant::fromValue(QVector<qlonglong>{1, -2, 1LL << 40}));
        QJsonObject json;
        file.write(json);
        QCOMPARE(json.value(QStringLiteral("File Type")).toString(), QStringLiteral("MassSpec"));
        QCOMPARE(json.value(QStringLiteral("List of Isotopes")).toString(), QStringLiteral("Ca44;U238"));
        // The import time is written as milliseconds since the epoch, unlike the sample times,
        // whose unit is seconds.
        QCOMPARE(json.value(QStringLiteral("Import Time")).toDouble(), 1588749000123.0);
        // Going through JSON text and back proves that the form survives being saved, not merely
        // being passed on in memory.
        const QJsonObject text = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();

        ImportedMassSpecFile restored;
        restored.read(text);
        QCOMPARE(restored.fileName(), QDir(QStringLiteral("data/run1.csv")).absolutePath());
        QCOMPARE(restored.listOfSamples(), (QList<QString>{"A", "", "C"}));
        QCOMPARE(restored.listOfIsotopes(), (QList<QString>{"Ca44", "U238"}));
        QCOMPARE(restored.numberOfDataPoints(), 500);
        QCOMPARE(restored.startTimestamp(), 1588748889.5);
        QCOMPARE(restored.timeLoaded().toMSecsSinceEpoch(), qint64(1588749000123));
        QCOMPARE(restored.machineName(), QStringLiteral("Agilent 8900"));
        QCOMPARE(restored.property(QStringLiteral("Operator")).toString(), QStringLiteral("J"));
        const QVariant libs = restored.property(QStringLiteral("LIBSDataPaths"));
        // The type is checked besides the contents, because the property has to come back as a
        // vector and not as the text that carries it in the form.
        QCOMPARE(libs.userType(), qMetaTypeId<QVector<qlonglong>>());
        QCOMPARE(libs.value<QVector<qlonglong>>(), (QVector<qlonglong>{1, -2, 1LL << 40}));

        // Empty lists come back as one empty name; "File Name" alone gives the empty path.
        ImportedMassSpecFile bare;
        bare.setMachineName(QStringLiteral("kept"));
        bare.read(QJsonObject{{QStringLiteral("File Name"), QStringLiteral("/only/name.csv")},
                              {QStringLiteral("Samples List"), QString()}});
        QCOMPARE(bare.listOfSamples(), QList<QString>{QString()});
        QCOMPARE(bare.filePath(), QDir(QString()));
        // The form has no machine name, so the one set before reading stays.
        QCOMPARE(bare.machineName(), QStringLiteral("kept"));

        // A truncated stream gives an empty vector.
        QJsonObject truncated{{QStringLiteral("Properties"),
                               QJsonObject{{QStringLiteral("LIBSDataPaths"), QStringLiteral("AAAAAwAAAAAAAAAB")}}}};
        ImportedMassSpecFile cut;
        cut.read(truncated);
        QVERIFY(cut.property(QStringLiteral("LIBSDataPaths")).value<QVector<qlonglong>>().isEmpty());
        // An absent property would also convert to an empty vector. The type check shows that the
        // property exists and has the right type in spite of the failed read.
        QCOMPARE(cut.property(QStringLiteral("LIBSDataPaths")).userType(), qMetaTypeId<QVector<qlonglong>>());
    }

    void importTimeFormats()
    {
        // The two file kinds expect different text. The mass spectrometer file reads milliseconds,
        // while the laser file takes whole seconds only and falls back to the epoch for this
        // value.
        const QJsonObject json{{QStringLiteral("Import Time"), QStringLiteral("2020-05-06 07:08:09.123")}};
        ImportedMassSpecFile massSpec;
        massSpec.read(json);
        QCOMPARE(massSpec.timeLoaded(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9, 123)));
        ImportedLaserLogFile laser;
        laser.read(json);
        QCOMPARE(laser.timeLoaded().toMSecsSinceEpoch(), qint64(0));
        laser.read(QJsonObject{{QStringLiteral("Import Time"), QStringLiteral("2020-05-06 07:08:09")}});
        QCOMPARE(laser.timeLoaded(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    }

    void propertyOperations()
    {
        ImportedMassSpecFile file;
        QSignalSpy spy(&file, &MireloImportedFile::propertyChanged);
        file.setProperty(QStringLiteral("Gas"), QStringLiteral("He"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(file.properties().value(QStringLiteral("Gas")).toString(), QStringLiteral("He"));
        file.removeProperty(QStringLiteral("Gas"));
        // The count goes from 1 to 3, so one removal emits the signal twice. Removing a name that
        // was never set does the same and brings it to 5.
        QCOMPARE(spy.count(), 3);
        QVERIFY(!file.property(QStringLiteral("Gas")).isValid());
        file.removeProperty(QStringLiteral("never set"));
        QCOMPARE(spy.count(), 5);
        file.setProperty(QStringLiteral("a"), 1);
        file.setProperty(QStringLiteral("b"), 2);
        // Cleared so that the next count covers the setProperties call alone.
        spy.clear();
        file.setProperties({{QStringLiteral("machineName"), QStringLiteral("M")}, {QStringLiteral("c"), 3}});
        QCOMPARE(spy.count(), 4);
        QCOMPARE(file.machineName(), QStringLiteral("M"));
        // setProperties replaces the dynamic properties: a and b are gone. machineName is not
        // listed either, because its value went to the machineName field checked above.
        QCOMPARE(file.properties().keys(), QStringList{"c"});
    }

    void laserArraysFromSamples()
    {
        ImportedLaserLogFile empty;
        // The signal comes from the session's shared DataManager and not from the file, so the spy
        // counts updates of both files in this test. Each update gives one signal, even without
        // samples.
        QSignalSpy logs(Session().data(), &DataManager::logsChanged);
        empty.updateArraysFromSamples();
        QCOMPARE(logs.count(), 1);
        // The loop relies on the enum running without gaps from 0 to laserreprate. With no samples
        // each array must exist and be empty, since laserData throws for an invalid one.
        for (int name = 0; name <= ImportedLaserLogFile::laserreprate; ++name)
            QVERIFY(empty.laserData(ImportedLaserLogFile::LaserArrayName(name))->is_empty());

        ImportedLaserLogFile file;
        auto a = laserSample(QStringLiteral("a"), 100, 110);
        a->setSpotShape(QStringLiteral("circle 50 um"));
        a->setStartX(1);
        a->setEndX(2);
        a->setRepRate(10);
        a->setSpotWidth(30);
        auto b = laserSample(QStringLiteral("b"), 120, 130);
        b->setSpotShape(QStringLiteral("square"));
        b->setRepRate(10.0);
        auto c = laserSample(QStringLiteral("c"), 140, 150);
        c->setRepRate(20);
        c->setSpotShape(QStringLiteral("Circle"));
        file.setSamples({a, b, c});
        file.updateArraysFromSamples();
        QCOMPARE(logs.count(), 2);
        // Three samples with four points each. The outer two lie a microsecond outside the sample,
        // for the first at 99.999999 and 110.000001, and have state 0, while the inner two have
        // state 1. Plotted, this gives steep edges at start and end.
        QCOMPARE(file.laserLogTime()->n_elem, arma::uword(12));
        QCOMPARE((*file.laserLogTime())[0], 100 - 0.000001);
        QCOMPARE((*file.laserLogTime())[3], 110 + 0.000001);
        QCOMPARE(std::vector<double>(file.laserState()->begin(), file.laserState()->begin() + 4),
                 (std::vector<double>{0, 1, 1, 0}));
        // The first two points of a sample carry its start position and the last two its end
        // position.
        QCOMPARE(std::vector<double>(file.laserData(ImportedLaserLogFile::laserx)->begin(),
                                     file.laserData(ImportedLaserLogFile::laserx)->begin() + 4),
                 (std::vector<double>{1, 1, 2, 2}));
        const auto shape = file.laserData(ImportedLaserLogFile::laserspotshape);
        // Indices 0, 4 and 8 are the first points of the three samples. The shape is coded as 0
        // for both circle names, whatever their case or the size behind them, and as 1 for the
        // square.
        QCOMPARE((*shape)[0], 0.0);
        QCOMPARE((*shape)[4], 1.0);
        QCOMPARE((*shape)[8], 0.0);
        QCOMPARE((*file.laserData(ImportedLaserLogFile::laservertexnumber))[11], 1.0);
        QCOMPARE((*file.laserData(ImportedLaserLogFile::laserspotwidth))[2], 30.0);
        // Equal rates are listed once, so 10 appears once for two samples.
        QCOMPARE(file.repRates(), (QStringList{"10", "20"}));
        // This list keeps the names as written: Circle is an entry of its own, although its shape
        // code equals that of the first sample.
        QCOMPARE(file.spotTypes(), (QStringList{"circle 50 um", "square", "Circle"}));
        QCOMPARE(file.sampleNames(), (QStringList{"a", "b", "c"}));
        c->setRepRate(1234567);
        // The new rate shows without another array update, so repRates reads the samples
        // themselves. Its text has six significant digits, so 1234567 loses its last digit.
        QCOMPARE(file.repRates(), (QStringList{"10", "1.23457e+06"}));
    }

    void adjustArrays()
    {
        ImportedLaserLogFile file;
        auto first = laserSample(QStringLiteral("a"), 100, 110);
        auto second = laserSample(QStringLiteral("b"), 111, 120);
        file.setSamples({first, second});
        file.updateArraysFromSamples();
        // The pointers are taken before the adjustment on purpose: they have to show the new
        // values afterwards.
        const auto time = file.laserLogTime();
        const auto x = file.laserData(ImportedLaserLogFile::laserx);
        *x = arma::regspace<Column>(0, 7);
        // The two samples fill indices 0 to 3 and 4 to 7. The window reaches past the end of the
        // first sample, so the point at 110.999999 moves too and lands at 112.999999, behind the
        // moved end at 112.000001. This keeps the times in order.
        file.adjustArrays(first, 2.0);
        // The shared arrays are changed in place, and points move with their times.
        QCOMPARE(file.laserLogTime(), time);
        const std::vector<double> t = values(time);
        QCOMPARE(t[0], 100 - 0.000001 + 2);
        QCOMPARE(t[3], 110 + 0.000001 + 2);
        QCOMPARE(t[4], 111 - 0.000001 + 2); // inside the window as well
        QCOMPARE(t[7], 120 + 0.000001);
        QVERIFY(std::is_sorted(t.begin(), t.end()));
        // Each x value was the index of its point, so a 7 in the last place shows that this point
        // did not change position.
        QCOMPARE(values(x)[7], 7.0);
        // Only the arrays are shifted, the sample keeps its own times. Rebuilding the arrays from
        // the samples therefore starts from the unshifted values.
        QCOMPARE(first->startTimestamp(), 100.0);

        // Offset 0 sorts only.
        *time = Column{3, 1, 2, 0, 4, 5, 6, 7};
        file.adjustArrays(first, 0.0);
        QCOMPARE(values(time), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));
        // The x values show the permutation. Time 0 stood at index 3, so 3 comes first, and time 3
        // stood at index 0, so 0 comes fourth. The other arrays must follow the sorted times in
        // this way to stay parallel.
        QCOMPARE(values(x), (std::vector<double>{3, 1, 2, 0, 4, 5, 6, 7}));
    }

    void adjustArraysFailsWhole()
    {
        ImportedLaserLogFile file;
        file.setSamples({laserSample(QStringLiteral("a"), 100, 110)});
        file.updateArraysFromSamples();
        const auto time = file.laserLogTime();
        (*time)[1] = std::numeric_limits<double>::quiet_NaN();
        // These have to be copies. The shared pointers would show the changed arrays and the
        // comparison would prove nothing.
        const Column timeBefore = *time;
        const Column stateBefore = *file.laserState();
        bool raised = false;
        try {
            file.adjustArrays(file.samples().first(), 2.0);
        } catch (const std::exception &) {
            raised = true;
        }
        QVERIFY(raised);
        // An unchanged first time shows that the shift was not applied before the failure was
        // noticed. A caller that catches the exception still has the old arrays.
        QCOMPARE((*time)[0], timeBefore[0]);
        // A NaN is not equal to itself, so it is tested with isnan.
        QVERIFY(std::isnan((*time)[1]));
        QCOMPARE(values(file.laserState()), std::vector<double>(stateBefore.begin(), stateBefore.end()));

        // A short array: nothing is reordered either.
        (*time)[1] = 100;
        // One value against four times cannot be put in the same order. The mismatch has to be
        // noticed before the first array is touched, otherwise the arrays would no longer match
        // each other.
        file.setLaserData(ImportedLaserLogFile::laserz, QSharedPointer<Column>::create(Column{1}));
        raised = false;
        try {
            file.adjustArrays(file.samples().first(), 2.0);
        } catch (const std::exception &) {
            raised = true;
        }
        QVERIFY(raised);
        QCOMPARE((*time)[0], timeBefore[0]);
    }

    void laserFileFromTableAndForm()
    {
        // The keys are column names of the log table: X_um fills the laserx array, as the check
        // below shows.
        QHash<QString, Column> table{{"laserLogTime", Column{1, 2}}, {"X_um", Column{5, 6}}, {"Other", Column{0}}};
        ImportedLaserLogFile file(1, 2, QDir(QStringLiteral("logs/run.csv")), QDateTime::fromMSecsSinceEpoch(5000), {},
                                  1.5, table);
        QCOMPARE(file.fileType(), MireloImportedFile::LaserLog);
        // Arrays the table does not supply differ: the state is present but empty, whereas the
        // vertex number is invalid and makes laserData throw.
        QVERIFY(file.laserState()->is_empty());
        QCOMPARE(values(file.laserData(ImportedLaserLogFile::laserx)), (std::vector<double>{5, 6}));
        QString text;
        try {
            file.laserData(ImportedLaserLogFile::laservertexnumber);
        } catch (const std::runtime_error &e) {
            text = QString::fromLatin1(e.what());
        }
        QCOMPARE(text, QStringLiteral("The laser array laservertexnumber is invalid."));
        try {
            // 42 is no array name, so the message has nothing to insert and keeps two spaces in
            // the middle. If this call did not throw, text would still hold the previous message
            // and the comparison would fail.
            file.laserData(ImportedLaserLogFile::LaserArrayName(42));
        } catch (const std::runtime_error &e) {
            text = QString::fromLatin1(e.what());
        }
        QCOMPARE(text, QStringLiteral("The laser array  is invalid."));

        file.setMachineName(QStringLiteral("Laser"));
        file.setImagesPath(QStringLiteral("/img"));
        QJsonObject json;
        file.write(json);
        QCOMPARE(json.value(QStringLiteral("File Type")).toString(), QStringLiteral("Laser"));
        // An array without data gets no key in the form.
        QVERIFY(!json.contains(QStringLiteral("Laser Y")));
        ImportedLaserLogFile restored;
        restored.read(json);
        QCOMPARE(restored.timeOffset(), 1.5);
        QCOMPARE(restored.imagesPath(), QStringLiteral("/img"));
        QCOMPARE(restored.machineName(), QStringLiteral("Laser"));
        QCOMPARE(values(restored.laserLogTime()), (std::vector<double>{1, 2}));
        // After reading, arrays missing from the form are empty and no longer invalid, so
        // laserData returns them without throwing. The vertex number, which threw before writing,
        // can now be asked for.
        QVERIFY(restored.laserData(ImportedLaserLogFile::lasery)->is_empty());
        QVERIFY(restored.laserData(ImportedLaserLogFile::laservertexnumber)->is_empty());
    }
};

MIRELO_TEST(TestRecords)
#include "tst_records.moc"
