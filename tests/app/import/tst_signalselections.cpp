/*
 * Checks the ablations that SignalSelections proposes from the signal against two independent
 * answers. Real exports are compared with edges worked out by referenceEdges, simulated ones with
 * the windows in their truth file. In both tests the folder is loaded through DataFilesModel,
 * which reads in the background, and the resulting files are passed to propose with the TotalBeam
 * channel. Proposed times are seconds since the epoch, so a file's start time is subtracted
 * wherever seconds within the file are wanted.
 */
#include "import/datafilesmodel.h"
#include "import/groupsmodel.h"
#include "import/signalselections.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <cmath>

namespace {

const QString s_dataRoot = QStringLiteral(MIRELO_SHARED_DATA_DIR);

// Loads every file of the folder as the import window does, with a stored date format that does
// not fit (the window guesses another), and waits until every row is read.
QList<DataFilesModel::DataFile> loadFolder(DataFilesModel &model, const QString &folder)
{
    QStringList paths;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
        paths << QDir(folder).filePath(name);
    model.loadFiles(paths);
    // If the rows are not there within 60 s the result is an empty list, which the callers catch
    // by checking the number of files.
    if (!QTest::qWaitFor([&] { return !model.busy() && model.rowCount() == paths.size(); }, 60000))
        return {};
    return model.dataFiles();
}

// The pointer leads into the caller's list, so it holds only while that list lives unchanged. It
// is null when no file has the name.
const DataFilesModel::DataFile *fileNamed(const QList<DataFilesModel::DataFile> &files, const QString &name)
{
    for (const DataFilesModel::DataFile &file : files)
        if (QFileInfo(file.path).fileName() == name)
            return &file;
    return nullptr;
}

// Milliseconds are divided as a double to keep the fraction: 1500 ms gives 1.5 s.
double fileZero(const DataFilesModel::DataFile &file)
{
    return double(file.startTime.toMSecsSinceEpoch()) / 1000.0;
}

// Edges by a second method: laser on halfway between the last point under 30 times the gas
// blank and the first above; laser off halfway between the last point at half the level of the
// seconds before the fall (2 to 8 s before the signal is back under 30 times the gas blank) and
// the next.
QList<QPair<double, double>> referenceEdges(const arma::vec &t, const arma::vec &y, double blank)
{
    QList<QPair<double, double>> edges;
    const arma::uword n = y.n_elem;
    // Starts at 1 because each point is compared with the one before. A signal already high at the
    // first point therefore gives no laser-on edge. With a blank of 10 the level is 300, and a
    // step from 250 to 900 starts a run.
    for (arma::uword i = 1; i < n; ++i) {
        if (!(y(i) > 30.0 * blank && y(i - 1) <= 30.0 * blank))
            continue;
        arma::uword j = i;
        while (j + 1 < n && y(j + 1) > 30.0 * blank)
            ++j;
        // The signal is still high when the data end, so there is no fall to measure. Leaving here
        // also guarantees that the point after j exists for the laser-off edge below.
        if (j + 1 >= n)
            break;
        const arma::vec run = y.subvec(i, j);
        const arma::vec times = t.subvec(i, j);
        // The last 2 s are left out so that the falling signal does not lower the median. A run
        // shorter than 2 s has no points in this window, and its last value is used instead.
        const arma::vec before = run.elem(arma::find(times >= t(j) - 8.0 && times <= t(j) - 2.0));
        const double plateau = before.is_empty() ? y(j) : arma::median(before);
        // Walks back over the washout tail. With a level of 300, a plateau of 1000 and the run
        // ending 1000, 900, 400, 350, it stops at 900, so laser off lies halfway between the times
        // of 900 and 400.
        arma::uword k = j;
        while (k > i && y(k) < 0.5 * plateau)
            --k;
        // Runs of 3 s or less give no edges, which keeps short spikes out of the reference.
        if (t(j) - t(i) > 3.0)
            edges << qMakePair(0.5 * (t(i - 1) + t(i)), 0.5 * (t(k) + t(k + 1)));
        // The loop's own increment then goes to the first point back under the level, so the same
        // run is not entered twice.
        i = j;
    }
    return edges;
}

} // namespace

// Selections found in the signal of real and simulated exports that come without a laser log.
class TestSignalSelections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Plugins().findPlugins();
        // A skip in initTestCase skips the whole class, the simulated set included.
        if (!QFileInfo::exists(s_dataRoot + QStringLiteral("/agilent/latools-test")))
            QSKIP("The folder of real exports is not there.");
    }

    // The setting is kept by QSettings beyond a single test, so it is written before each test and
    // removed after it.
    void init() { QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("dd MM yyyy hh mm ss")); }
    void cleanup() { QSettings().remove(QStringLiteral("agilentDateFormat")); }

    void latoolsTest()
    {
        DataFilesModel model;
        const QList<DataFilesModel::DataFile> files =
            loadFolder(model, s_dataRoot + QStringLiteral("/agilent/latools-test"));
        QCOMPARE(files.size(), 5);
        // The right date shows that the format was guessed from the file, since the stored one
        // does not fit.
        for (const DataFilesModel::DataFile &file : files)
            QVERIFY2(file.status.isEmpty() && file.startTime.date() == QDate(2015, 10, 29), qPrintable(file.status));

        const SignalSelections::Proposal proposal =
            SignalSelections::propose(files, QStringLiteral("TotalBeam"), SignalAblationFinder::Parameters(),
                                      {QStringLiteral("G_NIST610"), QStringLiteral("Z_91500")}, 0.6);
        QVERIFY2(proposal.messages.isEmpty(), qPrintable(proposal.messages.join('\n')));
        // Three ablations in each standard file; the three sample files hold 4, 5 and 3.
        QHash<QString, int> perGroup;
        QHash<QString, int> perFile;
        for (const LogSample &sample : proposal.log.samples) {
            // Sample names have the form "STD-1 #1", so the part before the first space is the
            // stem of the file the ablation was found in.
            perGroup[sample.destination] += 1;
            perFile[sample.name.section(QLatin1Char(' '), 0, 0)] += 1;
            QCOMPARE(sample.startCrop, 2.0);
            QCOMPARE(sample.endCrop, 2.0);
        }
        QCOMPARE(perGroup.value(QStringLiteral("STD")), 6);
        QCOMPARE(perGroup.value(QStringLiteral("Sample")), 12);
        QCOMPARE(perFile,
                 (QHash<QString, int>{{"STD-1", 3}, {"STD-2", 3}, {"Sample-1", 4}, {"Sample-2", 5}, {"Sample-3", 3}}));
        QCOMPARE(proposal.types.value(QStringLiteral("STD")), int(GroupsModel::QAQC));
        QCOMPARE(proposal.types.value(QStringLiteral("Sample")), int(GroupsModel::Sample));
        QCOMPARE(proposal.log.samples.first().name, QStringLiteral("STD-1 #1"));
        // A gas blank before each ablation.
        QCOMPARE(proposal.baselines.size(), 18);

        // Edges within a second of those a second method sees in the signal.
        int compared = 0;
        for (const DataFilesModel::DataFile &file : files) {
            const arma::vec &t = *file.time;
            const arma::vec &y = *file.data.value(QStringLiteral("TotalBeam"));
            const QString name = QFileInfo(file.path).completeBaseName();
            QList<LogSample> own;
            for (const LogSample &sample : proposal.log.samples)
                if (sample.name.section(QLatin1Char(' '), 0, 0) == name)
                    own << sample;
            // The blank level comes from the finder itself, so the two methods share that figure
            // and differ in how they place the edges.
            const auto expected = referenceEdges(t, y, SignalAblationFinder::blankLevel(y));
            // Must come before the loop, which pairs the two lists by position and would otherwise
            // read past the end of the shorter one. Pairing also needs both lists in order of
            // time.
            QCOMPARE(own.size(), expected.size());
            for (int k = 0; k < own.size(); ++k) {
                // The comparison is made on epoch seconds; the message takes the file's start off
                // both values so that they can be found in the export.
                QVERIFY2(std::abs(own.at(k).start - expected.at(k).first) <= 1.0,
                         qPrintable(QStringLiteral("%1 #%2 on %3 / %4")
                                        .arg(name)
                                        .arg(k + 1)
                                        .arg(own.at(k).start - fileZero(file))
                                        .arg(expected.at(k).first - fileZero(file))));
                QVERIFY2(std::abs(own.at(k).end - expected.at(k).second) <= 1.0,
                         qPrintable(QStringLiteral("%1 #%2 off %3 / %4")
                                        .arg(name)
                                        .arg(k + 1)
                                        .arg(own.at(k).end - fileZero(file))
                                        .arg(expected.at(k).second - fileZero(file))));
                ++compared;
            }
        }
        // Shows that the inner loop really ran for the 18 ablations, so the test cannot pass by
        // comparing nothing.
        QCOMPARE(compared, 18);
    }

    void simulatedZirconsAgainstTruth()
    {
        const QString folder = s_dataRoot + QStringLiteral("/simulated/zircon-upb");
        QFile truthFile(folder + QStringLiteral("/truth.json"));
        if (!truthFile.open(QIODevice::ReadOnly))
            QSKIP("The simulated U-Pb set is not there.");
        const QJsonArray truth = QJsonDocument::fromJson(truthFile.readAll()).object().value("files").toArray();
        QCOMPARE(truth.size(), 26);

        DataFilesModel model;
        const QList<DataFilesModel::DataFile> files = loadFolder(model, folder);
        QCOMPARE(files.size(), 26);
        const QStringList materials{QStringLiteral("Z_91500"), QStringLiteral("Z_GJ1"), QStringLiteral("Z_Plesovice"),
                                    QStringLiteral("Z_Temora2"), QStringLiteral("G_NIST610")};
        const SignalSelections::Proposal proposal = SignalSelections::propose(
            files, QStringLiteral("TotalBeam"), SignalAblationFinder::Parameters(), materials, 0.6);
        QVERIFY2(proposal.messages.isEmpty(), qPrintable(proposal.messages.join('\n')));
        QCOMPARE(proposal.log.samples.size(), 26);
        // The truth entries lead the loop, so each simulated file must be loaded and must have a
        // sample of its own name.
        for (const QJsonValue &value : truth) {
            const QJsonObject entry = value.toObject();
            const QString name = QFileInfo(entry.value("file").toString()).completeBaseName();
            const DataFilesModel::DataFile *file = fileNamed(files, entry.value("file").toString());
            QVERIFY(file);
            // The export's clock: its acquisition time as written (UTC in the tests) plus its seconds.
            const QDateTime acquired = QDateTime::fromString(entry.value("acquired").toString(), Qt::ISODate);
            QCOMPARE(file->startTime, acquired);
            const double zero = double(acquired.toMSecsSinceEpoch()) / 1000.0;
            // Holds the laser-on and laser-off times in seconds after the acquisition time. With a
            // zero of 1000000 and a window starting at 30, a sample found at 1000030.4 is 0.4 s
            // off and passes.
            const QJsonArray window = entry.value("ablation_s").toArray();
            // Looks for the bare stem, without the "#1" seen in the other test, because these
            // files hold one ablation each. With 26 samples for 26 names, that leaves no room for
            // extra finds.
            const auto found = std::find_if(proposal.log.samples.cbegin(), proposal.log.samples.cend(),
                                            [&](const LogSample &s) { return s.name == name; });
            // Has to precede the two checks below, which dereference the iterator.
            QVERIFY2(found != proposal.log.samples.cend(), qPrintable(name));
            QVERIFY2(std::abs(found->start - zero - window.at(0).toDouble()) <= 1.0,
                     qPrintable(QStringLiteral("%1 on %2").arg(name).arg(found->start - zero)));
            QVERIFY2(std::abs(found->end - zero - window.at(1).toDouble()) <= 1.0,
                     qPrintable(QStringLiteral("%1 off %2").arg(name).arg(found->end - zero)));
        }
        // File-name stems name the groups; those like a material go to it.
        QHash<QString, int> perGroup;
        // The three groups checked hold 6 + 2 + 12 = 20 of the 26 samples. Stems that match a
        // material go under the material's name, others under the stem, such as "Z".
        for (const LogSample &sample : proposal.log.samples)
            perGroup[sample.destination] += 1;
        QCOMPARE(perGroup.value(QStringLiteral("Z_91500")), 6);
        QCOMPARE(perGroup.value(QStringLiteral("Z_GJ1")), 2);
        QCOMPARE(perGroup.value(QStringLiteral("Z")), 12);
    }
};

MIRELO_TEST(TestSignalSelections)
#include "tst_signalselections.moc"
