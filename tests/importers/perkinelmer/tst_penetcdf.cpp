/*
 * Writes small netCDF files, runs the Perkin Elmer importer on them and checks its signals, its
 * log, the store and the lock the importers share. A Run describes one file: a test takes the
 * defaults, changes what it is about, and file() writes it and returns the path for
 * kit::runImport. Expected values are worked out by hand from the Run's numbers. Damage that the
 * library would not write is made by changing the bytes of a finished file. The lock must be free
 * after each way out of an import, or other threads would wait for it.
 */
#include "importerkit.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testpaths.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <netcdf>
#include <set>
#include <string>

namespace {

const QString s_plugin = QStringLiteral("Perkin Elmer Importer");

// The importers' shared lock, as another holder sees it.
struct LockPeek : AbstractImporter
{
    static std::recursive_mutex &lock() { return s_hdfMutex; }
};

// The mutex is recursive, so try_lock() on a thread that already holds it would succeed and prove
// nothing. std::launch::async forces another thread; without it the call might be deferred and run
// by get() on this one. A lock that is gained must be released on that same thread.
bool lockFreeElsewhere()
{
    return std::async(std::launch::async,
                      [] {
                          const bool got = LockPeek::lock().try_lock();
                          if (got)
                              LockPeek::lock().unlock();
                          return got;
                      })
        .get();
}

// The defaults describe a good run of 3 scans over 2 masses. A test changes single fields, so a
// refusal can be put down to that change.
struct Run
{
    // Names of attributes or variables that write() leaves out. A name that write() does not use
    // has no effect.
    std::set<std::string> omit;
    // Fourteen digits of date and time, then the zone. The tests expect the digits to be taken as
    // local time whatever the zone says, but a stamp without a zone is refused.
    std::string fileStamp = "20200101120000+0000";
    std::string experimentStamp = "20200101110000-0500";
    // In seconds. The start is the stamp less this length, so 12:00:00 and 60 give 11:59:00, and
    // the scan times are added to that.
    double length = 60;
    // Stored scan by scan with the masses side by side: value s * M + m belongs to scan s and mass
    // m. Here the first mass has 1, 2, 3 and the second 10, 20, 30.
    std::vector<double> intensities = {1, 10, 2, 20, 3, 30};
    std::vector<double> masses = {88.1, 204};
    std::vector<double> scans = {0.5, 1.0, 1.5};
    // Dwell times in seconds, one for each mass; the store has them in milliseconds.
    std::vector<double> sampling = {0.01, 0.02};
    bool threeDimensions = false;
    netCDF::NcFile::FileFormat format = netCDF::NcFile::classic;
    // The type of "actual_run_time_length": double, float, int, short or text.
    std::string lengthType = "double";
    // Intensities defined but never written, and a fill value of their own.
    bool intensitiesUnwritten = false;
    bool ownFillValue = false;

    void write(const QString &path) const
    {
        using namespace netCDF;
        // An existing file at the path is replaced. The data is sure to be on disk only once this
        // object is destroyed at the end of write(), so nobody may read the file earlier.
        NcFile file(path.toStdString(), NcFile::replace, format);
        const auto att = [&](const std::string &name, const std::string &text) {
            if (!omit.count(name))
                file.putAtt(name, text);
        };
        att("experiment_title", "Run A");
        att("netcdf_file_date_time_stamp", fileStamp);
        att("experiment_date_time_stamp", experimentStamp);
        // The value is converted to the chosen type first. The default 60 fits each of them
        // exactly, so the types differ in storage and not in the number.
        if (!omit.count("actual_run_time_length")) {
            if (lengthType == "text")
                file.putAtt("actual_run_time_length", std::to_string(int(length)));
            else if (lengthType == "int")
                file.putAtt("actual_run_time_length", ncInt, int(length));
            else if (lengthType == "short")
                file.putAtt("actual_run_time_length", ncShort, short(length));
            else if (lengthType == "float")
                file.putAtt("actual_run_time_length", ncFloat, float(length));
            else
                file.putAtt("actual_run_time_length", ncDouble, length);
        }
        // Each variable gets a dimension of its own, named after it with "_n" added.
        // damagedFiles() looks for "intensity_values_n" in the bytes, so this ending is more than
        // decoration.
        const auto var = [&](const std::string &name, const std::vector<double> &values) {
            if (omit.count(name))
                return;
            // A length of 0 is how netCDF asks for an unlimited dimension. An empty list therefore
            // gives a variable with no records, which is how the case "M = 0" comes about.
            const NcDim dim = file.addDim(name + "_n", values.size());
            NcVar v = file.addVar(name, ncDouble, dim);
            const bool intensity = name == "intensity_values";
            // The fill value has to be set before any data is written; netCDF-4 refuses it
            // afterwards.
            if (intensity && ownFillValue)
                v.putAtt("_FillValue", ncDouble, -1.0);
            if (!values.empty() && !(intensity && intensitiesUnwritten))
                v.putVar(values.data());
        };
        // The shape is 1 x 2 x 3 with the default six values. Their number is the same as in the
        // flat form, so the number of dimensions is the one thing that differs.
        if (threeDimensions && !omit.count("intensity_values")) {
            std::vector<NcDim> dims = {file.addDim("a", 1), file.addDim("b", 2),
                                       file.addDim("c", intensities.size() / 2)};
            file.addVar("intensity_values", ncDouble, dims).putVar(intensities.data());
        } else {
            var("intensity_values", intensities);
        }
        // No expected result depends on this value. The variable has to exist, though: errors()
        // leaves it out and expects a refusal.
        var("mass_values", {1.0});
        var("scan_acquisition_time", scans);
        var("group_sampling_times", sampling);
        var("group_masses", masses);
    }
};

// Local time, as in the importer's reading of the stamps, given in seconds since 1970.
double seconds(int h, int m, int s)
{
    return double(QDateTime(QDate(2020, 1, 1), QTime(h, m, s)).toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

class TestPENetCDF : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // Writes the run under a path not used before by this function. The suffix can be changed
    // because the importer must know a netCDF file by its content.
    QString file(const Run &run, const QString &suffix = QStringLiteral(".NC"))
    {
        const QString path = m_dir.filePath(QStringLiteral("pe%1").arg(++m_files) + suffix);
        run.write(path);
        return path;
    }

private Q_SLOTS:
    // Clearing the settings also takes back the time stamp option that stampOptions() sets, which
    // would otherwise move the start time in the tests that follow.
    void init()
    {
        QSettings().clear();
        Session().data()->reset();
    }

    // M = 2, intensities 1, 10, 2, 20, 3, 30: both channels, a closing point, no task.
    void layouts_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("classic") << int(netCDF::NcFile::classic);
        QTest::newRow("netCDF-4") << int(netCDF::NcFile::nc4);
    }

    void layouts()
    {
        QFETCH(int, format);
        Run run;
        run.format = netCDF::NcFile::FileFormat(format);
        const QString path = file(run);
        auto probe = kit::runImport(s_plugin, path, false);
        QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), 0);
        // Has to be set before the import. Qt Test fails the test if the message does not come, so
        // this also checks that an import into the store writes it.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Import took \\d+$")));
        auto load = kit::runImport(s_plugin, path, true);
        QCOMPARE(probe->recorder->announcements(), load->recorder->announcements());
        const kit::Recorder &r = *probe->recorder;
        QCOMPARE(r.count("task"), 0);
        QCOMPARE(r.names().mid(0, 8), (QStringList{"sampleNames", "channelNames", "sizeInBytes", "startTime", "endTime",
                                                   "duration", "data", "time"}));
        QCOMPARE(r.events.at(0).text, QStringLiteral("Run A"));
        // Names come from the mass rounded to a whole number, with the element in front: 88.1
        // gives Sr88.
        QCOMPARE(r.channels.value(0), (QStringList{"Sr88", "Pb204"}));
        QCOMPARE(r.events.at(2).text, QStringLiteral("80"));
        // The stamp 12:00:00 less the run length of 60 s.
        const double start = seconds(11, 59, 0);
        QVERIFY(arma::approx_equal(*r.times.value(0), arma::vec{start + 0.5, start + 1.0, start + 1.5, start + 1.501},
                                   "absdiff", 1e-6));
        const arma::vec &sr = *r.data.value(0).value("Sr88");
        QCOMPARE(sr(0), 1.0);
        QCOMPARE(sr(2), 3.0);
        // Index 3 is the closing point, 0.001 s after the last scan, which has a time but no
        // measured values.
        QVERIFY(std::isnan(sr(3)));
        QCOMPARE(r.data.value(0).value("Pb204")->at(1), 20.0);
        QCOMPARE(r.ends.value(0).toMSecsSinceEpoch(), qint64((start + 1.501) * 1000));
        // A probe that succeeds stops at the finish message. With the store, progress 100 and
        // finished come after it.
        QCOMPARE(r.tail(2), (QStringList{"progress:100", "message:Finished loading data"}));
        QCOMPARE(load->recorder->tail(3), (QStringList{"message:Finished loading data", "progress:100", "finished"}));
        QVERIFY(lockFreeElsewhere());
    }

    void massNames()
    {
        Run run;
        // 88.1 and 87.9 both round to 88, so the second gets a letter. For mass 5 there is no
        // element name, and "Mass" takes its place.
        run.masses = {88.1, 87.9, 204, 5};
        run.intensities = {1, 2, 3, 4, 5, 6, 7, 8};
        run.scans = {0.5, 1.0};
        run.sampling = {0.01, 0.01, 0.01, 0.01};
        auto r = kit::runImport(s_plugin, file(run), false);
        QCOMPARE(r->recorder->channels.value(0), (QStringList{"Sr88", "Sr88a", "Pb204", "Mass5"}));
        // With 4 masses, scan 1 of the fourth is at 1 * 4 + 3 = 7, which holds 8.
        QCOMPARE(r->recorder->data.value(0).value("Mass5")->at(1), 8.0);
    }

    void stampOptions()
    {
        Run run;
        const QString path = file(run, QStringLiteral(".cdf"));
        QVERIFY(kit::importer(s_plugin, path)->correctFormat());
        // The other stamp reads 11:00:00, so the start moves to 10:59:00 plus 0.5 s for the first
        // scan. Its zone of -0500 does not shift the time.
        QSettings().setValue(QStringLiteral("PETimeStampOption"), QStringLiteral("Experiment Start timestamp"));
        auto experiment = kit::runImport(s_plugin, path, false);
        QCOMPARE(experiment->recorder->starts.value(0).toMSecsSinceEpoch(), qint64((seconds(10, 59, 0) + 0.5) * 1000));
        QSettings().setValue(QStringLiteral("PETimeStampOption"), QStringLiteral("Other"));
        auto other = kit::runImport(s_plugin, path, false);
        QVERIFY(
            other->mark.any(QStringLiteral("The NetCDF importer could not interpret the timestamp option \"Other\"")));
        QVERIFY(other->mark.any(QStringLiteral("The NetCDF importer could not import the file \"%1\" due an error with "
                                               "the following timestamp: ")
                                    .arg(path)));
        // An option that is not known ends the import before any announcement, with nothing but
        // the error and finished. The importer does not fall back on one of the two stamps.
        QCOMPARE(other->recorder->names(), (QStringList{"importError", "finished"}));
        QVERIFY(lockFreeElsewhere());
    }

    // Every error ends inside the import: the entry, the failure message, finished, the lock free.
    void errors_data()
    {
        QTest::addColumn<QString>("omit");
        QTest::addColumn<QString>("change");
        for (const char *name :
             {"experiment_title", "netcdf_file_date_time_stamp", "actual_run_time_length", "intensity_values",
              "mass_values", "scan_acquisition_time", "group_sampling_times", "group_masses"})
            QTest::newRow(name) << QString::fromLatin1(name) << QString();
        QTest::newRow("M = 0") << QString() << "no masses";
        // P is the number of scans that the intensities give, 6 / 2 = 3. The change leaves two
        // scan times, so the last scan would have no time.
        QTest::newRow("scan count other than P") << QString() << "scans";
        QTest::newRow("3-D intensity_values") << QString() << "3d";
        QTest::newRow("stamp without zone") << QString() << "zone";
        QTest::newRow("stamp that does not read") << QString() << "stamp";
    }

    void errors()
    {
        QFETCH(QString, omit);
        QFETCH(QString, change);
        Run run;
        if (!omit.isEmpty())
            run.omit.insert(omit.toStdString());
        if (change == QLatin1String("no masses"))
            run.masses.clear();
        if (change == QLatin1String("scans"))
            run.scans = {0.5, 1.0};
        if (change == QLatin1String("3d"))
            run.threeDimensions = true;
        if (change == QLatin1String("zone"))
            run.fileStamp = "20200101120000";
        // The text keeps its length of 19 characters, and a letter in place of a digit is what
        // makes it unreadable.
        if (change == QLatin1String("stamp"))
            run.fileStamp = "2020x101120000+0000";
        const QString path = file(run);
        for (const bool add : {false, true}) {
            auto r = kit::runImport(s_plugin, path, add);
            QVERIFY(r->recorder->announcements().isEmpty());
            QCOMPARE(r->recorder->names().last(), QStringLiteral("finished"));
            // A stamp that is there but does not read takes another way out than a file that
            // cannot be read: other words in the log, and no failure message or progress among the
            // signals. A stamp that is left out altogether belongs to the second group.
            if (change == QLatin1String("zone") || change == QLatin1String("stamp")) {
                QVERIFY(r->mark.any(QStringLiteral("The NetCDF importer could not import the file \"%1\"").arg(path)));
                QCOMPARE(r->recorder->names(), (QStringList{"importError", "finished"}));
            } else {
                QVERIFY2(r->mark.any(QStringLiteral("Could not read the netCDF file \"%1\": ").arg(path)),
                         qPrintable(r->mark.messages().join('\n')));
                QCOMPARE(r->recorder->tail(3),
                         (QStringList{"message:Couldn't load data. Check messages.", "progress:100", "finished"}));
            }
            // The refusal goes out as an import error too, as the session reader's does.
            QCOMPARE(r->recorder->count("importError"), 1);
            // The signal must carry the very text of a log entry, so that both tell the user the
            // same.
            QVERIFY(
                r->mark.messages().contains(r->recorder->events.at(r->recorder->names().indexOf("importError")).text));
            QVERIFY(lockFreeElsewhere());
        }
        // The probe needs the title, so a file without it is not offered to this importer at all.
        if (omit == QLatin1String("experiment_title"))
            QVERIFY(!kit::importer(s_plugin, path)->correctFormat());
    }

    // A run length of any numeric type reads as a number; as text the file is refused.
    void runLengthTypes_data()
    {
        QTest::addColumn<QString>("type");
        for (const char *type : {"double", "float", "int", "short"})
            QTest::newRow(type) << QString::fromLatin1(type);
    }

    void runLengthTypes()
    {
        QFETCH(QString, type);
        Run run;
        run.lengthType = type.toStdString();
        auto r = kit::runImport(s_plugin, file(run), false);
        QCOMPARE(r->recorder->starts.value(0).toMSecsSinceEpoch(), qint64(seconds(11, 59, 0) * 1000) + 500);
    }

    void runLengthAsTextIsRefused()
    {
        Run run;
        run.lengthType = "text";
        const QString path = file(run);
        auto r = kit::runImport(s_plugin, path, false);
        QVERIFY(r->recorder->announcements().isEmpty());
        // The whole log is compared: a refused file gives this one entry and no other besides it.
        QCOMPARE(r->mark.messages(),
                 QStringList{QStringLiteral("Could not read the netCDF file \"%1\": actual_run_time_length is not a "
                                            "number")
                                 .arg(path)});
        QCOMPARE(r->recorder->tail(3),
                 (QStringList{"message:Couldn't load data. Check messages.", "progress:100", "finished"}));
    }

    // Intensities that hold the fill value were never written: NaN, one warning, the warning form
    // of the finish message. Scan times that are not finite refuse the file.
    void unwrittenValues_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("classic") << int(netCDF::NcFile::classic);
        QTest::newRow("netCDF-4") << int(netCDF::NcFile::nc4);
    }

    void unwrittenValues()
    {
        QFETCH(int, format);
        Run never;
        never.format = netCDF::NcFile::FileFormat(format);
        never.intensitiesUnwritten = true;
        const QString neverPath = file(never);
        auto r = kit::runImport(s_plugin, neverPath, false);
        QVERIFY(r->recorder->data.value(0).value("Sr88")->has_nan());
        // The closing point is NaN in good files too, so the three real values are looked at
        // separately.
        QVERIFY(!r->recorder->data.value(0).value("Sr88")->head(3).is_finite());
        QCOMPARE(r->mark.warnings(),
                 QStringList{QStringLiteral("File \"%1\": 6 of 6 intensities were never written (they hold the fill "
                                            "value) and were stored as NaN.")
                                 .arg(neverPath)});
        QCOMPARE(r->recorder->tail(1), QStringList{"message:Finished loading data with warnings. Check messages."});

        Run own;
        own.format = netCDF::NcFile::FileFormat(format);
        own.ownFillValue = true;
        // With -1 as the fill value, index 2 is scan 1 of Sr88 and index 5 is scan 2 of Pb204.
        // Those two must become NaN and their neighbours keep their values.
        own.intensities = {1, 10, -1, 20, 3, -1};
        const QString ownPath = file(own);
        auto o = kit::runImport(s_plugin, ownPath, false);
        const arma::vec sr = *o->recorder->data.value(0).value("Sr88");
        const arma::vec pb = *o->recorder->data.value(0).value("Pb204");
        QCOMPARE(sr(0), 1.0);
        QVERIFY(std::isnan(sr(1)));
        QVERIFY(std::isnan(pb(2)));
        QCOMPARE(pb(1), 20.0);
        QVERIFY(o->mark.any(QStringLiteral("File \"%1\": 2 of 6 intensities were never written").arg(ownPath)));

        // A value overwritten into NaN or infinity is damage: NaN, and said where.
        Run damaged;
        damaged.format = netCDF::NcFile::FileFormat(format);
        // Both bad values belong to Pb204, at scans 0 and 1 counted from 0. The warning counts
        // from 1 and so names the first as scan 1. HUGE_VAL is infinity here.
        damaged.intensities = {1, std::nan(""), 2, HUGE_VAL, 3, 30};
        const QString damagedPath = file(damaged);
        auto d = kit::runImport(s_plugin, damagedPath, false);
        const arma::vec pbDamaged = *d->recorder->data.value(0).value("Pb204");
        QVERIFY(std::isnan(pbDamaged(0)) && std::isnan(pbDamaged(1)));
        QCOMPARE(pbDamaged(2), 30.0);
        QCOMPARE(d->mark.warnings(),
                 QStringList{QStringLiteral("File \"%1\": 2 of 6 intensities are not finite numbers (the first is scan "
                                            "1 of channel Pb204) and were stored as NaN.")
                                 .arg(damagedPath)});
        QCOMPARE(d->recorder->tail(1), QStringList{"message:Finished loading data with warnings. Check messages."});

        // The default fill value, about 9.97e36, is a finite number, but it marks a scan time that
        // was never written and is refused like the other two. A point without a usable time
        // cannot be placed, so a warning would not do here as it does for intensities.
        for (const double bad : {std::nan(""), HUGE_VAL, NC_FILL_DOUBLE}) {
            Run scans;
            scans.format = netCDF::NcFile::FileFormat(format);
            scans.scans = {0.5, bad, 1.5};
            const QString path = file(scans);
            auto s = kit::runImport(s_plugin, path, true);
            QVERIFY(s->recorder->announcements().isEmpty());
            QVERIFY(s->mark.any(
                QStringLiteral("Could not read the netCDF file \"%1\": a scan time is not a finite number").arg(path)));
            QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), 0);
        }
    }

    // 6,000 equal masses are renamed in order, each with a hash look-up; a search that tried every
    // used suffix against the list of names would not finish here.
    void manyEqualMasses()
    {
        Run run;
        run.masses.assign(6000, 88.0);
        run.intensities.assign(6000 * 3, 1.0);
        run.sampling.assign(6000, 0.01);
        auto r = kit::runImport(s_plugin, file(run), false);
        const QStringList names = r->recorder->channels.value(0);
        QCOMPARE(names.size(), 6000);
        QCOMPARE(names.mid(0, 3), (QStringList{"Sr88", "Sr88a", "Sr88b"}));
        // The first name has no suffix, so "a" is at index 1 and "z" at index 26. After that the
        // count goes on with a number behind the "z".
        QCOMPARE(names.mid(26, 3), (QStringList{"Sr88z", "Sr88z1", "Sr88z2"}));
    }

    // A classic header whose counts or offsets do not fit the file is refused before the library
    // reads it: a copy of its first bytes inserted crashed nc_open, a huge count kept it looping.
    void damagedClassicHeaders()
    {
        QFile in(file(Run()));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray good = in.readAll();
        QByteArray inserted = good;
        // The first line feed is the byte 0x0A that ends the tag of the dimension list, at offset
        // 11. The first eleven bytes then stand in the file twice, and each later field is read
        // from the wrong place.
        inserted.insert(good.indexOf('\n'), good.left(good.indexOf('\n')));
        QByteArray counted = good;
        // Numbers in the header have their highest byte first, so this turns the 5 dimensions into
        // more than two billion.
        counted[12] = char(0x7f); // the number of dimensions, after the magic, the record count and the tag
        // The header is whole, but the last double is cut off, so the data it describes reaches
        // past the end of the file.
        const QByteArray cut = good.left(good.size() - 8);
        // Two copies from the damaged-file sweep: one crashed nc_open, the other never returned.
        QStringList paths = {testPath(MIRELO_TEST_DATA "/header-crash.NC"),
                             testPath(MIRELO_TEST_DATA "/header-hang.NC")};
        for (const QByteArray &bytes : {inserted, counted, cut})
            paths << kit::writeFile(m_dir.filePath(QStringLiteral("header%1.NC").arg(++m_files)), bytes);
        for (const QString &path : paths) {
            // The probe opens files too, so it must refuse these headers just as the import does.
            QVERIFY(!kit::importer(s_plugin, path)->correctFormat());
            auto r = kit::runImport(s_plugin, path, true);
            QVERIFY(r->recorder->announcements().isEmpty());
            QVERIFY2(
                r->mark.any(QStringLiteral("Could not read the netCDF file \"%1\": its header is damaged (").arg(path)),
                qPrintable(r->mark.messages().join('\n')));
            QCOMPARE(r->recorder->tail(3),
                     (QStringList{"message:Couldn't load data. Check messages.", "progress:100", "finished"}));
        }
    }

    void damagedFiles()
    {
        const QString good = file(Run());
        QFile in(good);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QByteArray patched = bytes;
        const int at = patched.indexOf("intensity_values_n");
        QVERIFY(at > 0);
        // The name has 18 characters and is padded with zeros to a multiple of four. Names of
        // dimensions come first in the header, so the first match is the dimension itself.
        const int lengthAt = at + 20; // the name is padded to 20 bytes, then its length
        // These four bytes make the length 0x7fffffff, or 2,147,483,647 values, where the file
        // holds six.
        patched[lengthAt] = char(0x7f);
        patched[lengthAt + 1] = char(0xff);
        patched[lengthAt + 2] = char(0xff);
        patched[lengthAt + 3] = char(0xff);
        QByteArray flipped = bytes;
        // Turns the "D" of the magic "CDF" into "d", so the file no longer counts as netCDF.
        flipped[1] = char(flipped.at(1) ^ 0x20);
        const QList<QByteArray> damaged = {bytes.left(bytes.size() / 2), flipped, patched};
        for (const QByteArray &copy : damaged) {
            const QString path = kit::writeFile(m_dir.filePath(QStringLiteral("damaged%1.NC").arg(++m_files)), copy);
            auto r = kit::runImport(s_plugin, path, false);
            QCOMPARE(r->recorder->names().last(), QStringLiteral("finished"));
            QVERIFY(r->recorder->announcements().isEmpty());
            QVERIFY(lockFreeElsewhere());
        }
        // A probe may be tried on any path, so a file that is not there, or an empty path, gives a
        // plain no and leaves the log alone. The import of such a path does report it.
        kit::LogMark quiet;
        QVERIFY(!kit::importer(s_plugin, m_dir.filePath("missing.NC"))->correctFormat());
        QVERIFY(!kit::importer(s_plugin, QString())->correctFormat());
        QVERIFY(quiet.entries().empty());
        auto missing = kit::runImport(s_plugin, m_dir.filePath("missing.NC"), true);
        QCOMPARE(missing->recorder->names(), (QStringList{"importError", "finished"}));
        QVERIFY(missing->mark.any(
            QStringLiteral("Could not read the netCDF file \"%1\": ").arg(m_dir.filePath("missing.NC"))));
    }

    // Every layout the reader accepts passes the probe it declares for mirelo-reduce.
    void declaredProbe_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("classic") << int(netCDF::NcFile::classic);
        QTest::newRow("64-bit offsets") << int(netCDF::NcFile::classic64);
        QTest::newRow("netCDF-4") << int(netCDF::NcFile::nc4);
        QTest::newRow("netCDF-4, classic model") << int(netCDF::NcFile::nc4classic);
    }

    void declaredProbe()
    {
        QFETCH(int, format);
        Run run;
        run.format = netCDF::NcFile::FileFormat(format);
        // The neutral suffix shows that neither probe goes by the file name.
        const QString path = file(run, QStringLiteral(".dat"));
        QVERIFY(kit::importer(s_plugin, path)->correctFormat());
        QVERIFY(kit::declaredProbePasses(s_plugin, path));
    }

    // A netCDF run is refused by every text importer, and text files by this one.
    void otherImportersRefuse()
    {
        const QString path = file(Run());
        // The plugins have to be loaded first, or the list of importers below would not hold all
        // of them.
        kit::loadPlugins();
        for (const QString &name : Plugins().importerMetaData().keys())
            QCOMPARE(kit::importer(name, path)->correctFormat(), name == s_plugin);
        const QString text = kit::writeFile(m_dir.filePath("text.csv"), "Time,7Li\n0,1\n");
        QVERIFY(!kit::importer(s_plugin, text)->correctFormat());
    }

    void lockHeldDuringTheImport()
    {
        auto importer = kit::importer(s_plugin, file(Run()));
        QList<bool> freeDuring;
        // The connection is direct, so the lambda runs inside the importer's signal, in the middle
        // of the import. A queued call would run after it and find the lock free.
        connect(
            importer.get(), &AbstractImporter::sampleNames, this, [&] { freeDuring << lockFreeElsewhere(); },
            Qt::DirectConnection);
        importer->importData(false);
        // Exactly one entry: the signal came once, and another thread could not get the lock at
        // that moment.
        QCOMPARE(freeDuring, QList<bool>{false});
        QVERIFY(lockFreeElsewhere());
    }

    void seededSweep()
    {
        const QString good = file(Run());
        QFile in(good);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QList<QByteArray> copies = kit::damagedCopies(in.readAll(), 200, 24u);
        for (int i = 0; i < copies.size(); ++i) {
            const QString path = kit::writeFile(m_dir.filePath(QStringLiteral("sweep%1.NC").arg(i)), copies.at(i));
            auto r = kit::runImport(s_plugin, path, false);
            const QString at = QString::number(i);
            const QStringList names = r->recorder->names();
            QVERIFY2(!names.isEmpty(), qPrintable(at));
            // A probe that succeeds ends with the finish message and one that fails with finished,
            // so both are accepted. A copy that still reads is no error, as long as times and
            // values have the same length.
            QVERIFY2(names.last() == QLatin1String("finished") ||
                         r->recorder->tail(2).value(1) == QLatin1String("message:Finished loading data"),
                     qPrintable(at));
            for (int n = 0; n < r->recorder->times.size(); ++n) {
                const arma::uword rows = r->recorder->times.value(n)->n_rows;
                for (const auto &v : r->recorder->data.value(n))
                    QVERIFY2(v->n_rows == rows, qPrintable(at));
            }
        }
        QVERIFY(lockFreeElsewhere());
    }

    void importIntoStore()
    {
        const QString path = file(Run());
        DataManager *store = Session().data();
        QSignalSpy changed(store, &DataManager::dataChanged);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Import took \\d+$")));
        kit::runImport(s_plugin, path, true);
        // One import gives one dataChanged, however many channels it adds, so listeners refresh
        // once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store->samplesMetaDataList().size(), 1);
        QCOMPARE(store->samplesMetaDataList().value(0)->sampleName(), QStringLiteral("Run A"));
        const auto files = store->importedMassSpecFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0]->listOfSamples(), QList<QString>{"Run A"});
        QCOMPARE(files[0]->numberOfDataPoints(), 4);
        QCOMPARE(files[0]->machineName(), QStringLiteral("Perkin Elmer (NetCDF)"));
        // 0.01 s and 0.02 s in the file become 10 and 20 ms, each with the channel at the same
        // position in the list of masses.
        QVERIFY(std::abs(store->timeSeries("Sr88", TimeSeriesData::AllTimeSeriesTypes)->dwellTimeInMSecs() - 10.0) <
                1e-4);
        QVERIFY(std::abs(store->timeSeries("Pb204", TimeSeriesData::AllTimeSeriesTypes)->dwellTimeInMSecs() - 20.0) <
                1e-4);

        // The same run again: refused, no records, no dataChanged, the failure message.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Import took \\d+$")));
        auto again = kit::runImport(s_plugin, path, true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store->importedMassSpecFiles().size(), 1);
        QCOMPARE(again->recorder->tail(3),
                 (QStringList{"message:Couldn't load data. Check messages.", "progress:100", "finished"}));

        // The store is emptied, so that the Sr88 looked up below can only come from the next file.
        Session().data()->reset();
        Run few;
        // One dwell time for two channels. It cannot be told which channel it belongs to, so
        // neither gets one: the log says so once and the dwell time stays 0.
        few.sampling = {0.01};
        const QString fewPath = file(few);
        auto r = kit::runImport(s_plugin, fewPath, true);
        QCOMPARE(
            r->mark.count(
                QStringLiteral("File \"%1\": not every channel has a dwell time; none were passed on.").arg(fewPath)),
            1);
        QCOMPARE(store->timeSeries("Sr88", TimeSeriesData::AllTimeSeriesTypes)->dwellTimeInMSecs(), 0.0);
    }
};

// As the class is defined in a .cpp file, its moc output is included below it.
MIRELO_TEST(TestPENetCDF)
#include "tst_penetcdf.moc"
