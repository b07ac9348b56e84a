/*
 * Exercises DataFilesModel, which previews data files in the background, adds a row as a file
 * finishes and emits dataProcessed at the end of a run. The input files hold directives for the
 * tree's text importer, so a test can script channels, delays, warnings and failures. Signal spies
 * are created before loadFiles() and count over the model's whole life, so a second run is awaited
 * as a count of 2. The importers have to be found once, in initTestCase(), before a file can be
 * loaded.
 */
#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "import/datafilesmodel.h"
#include "import/importerchoice.h"
#include "messagecapture.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "testregistry.h"
#include "waitfor.h"

#include <QFile>
#include <QFont>
#include <QIcon>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A file the test tree's text importer previews as the directives say.
QString treeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &directives, int padTo = 0)
{
    QByteArray text = "#tree preview\n" + directives;
    // Pads with spaces and a final newline to exactly padTo bytes, which the size checks rely on.
    // Directives that are already that long are left as they are. The file is opened without the
    // Text flag, so a newline stays one byte on every platform.
    if (padTo > text.size())
        text += QByteArray(padTo - text.size() - 1, ' ') + '\n';
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QStringList fileNames(const DataFilesModel &model)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r)
        names << model.index(r, 0).data().toString();
    return names;
}

} // namespace

// The data files model over the test tree's importers.
class TestDataFilesProbe : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        Plugins().findPlugins();
        // The icon checks need the icon font; without it a row's decoration could not be told from
        // a missing one.
        QVERIFY(Awesome()->initFontAwesome());
    }

    void cells()
    {
        DataFilesModel model;
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        const QString failed = treeFile(m_dir, "failed.csv", "error The detector overflowed.\n");
        const QString small = treeFile(m_dir, "small.csv", "start 2021-03-02T14:05:09.007\n", 1023);
        const QString larger = treeFile(m_dir, "larger.csv", "channels U238 Pb206\npoints 3\n", 2047);
        model.loadFiles({failed, small, larger});
        QVERIFY(waitFor(done));
        QCOMPARE(model.rowCount(), 3);
        // Row and column counts do not depend on the parent index: a cell reports the same 3 rows
        // and 7 columns as the table itself.
        QCOMPARE(model.rowCount(model.index(0, 0)), 3);
        QCOMPARE(model.columnCount(model.index(1, 1)), 7);

        // An importer error: the icon in column 0, the error as every cell's tool tip.
        QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        for (int c = 0; c < 7; ++c)
            QCOMPARE(model.index(0, c).data(Qt::ToolTipRole).toString(), QStringLiteral("The detector overflowed."));
        QVERIFY(!model.index(1, 0).data(Qt::DecorationRole).isValid());
        // Both readable files name the same sample inside: the row goes by the file's name and says so.
        QCOMPARE(model.index(1, 0).data(Qt::ToolTipRole).toString(),
                 small + QStringLiteral("\nName in the file: TreeSample (shared with another file, so the file's name "
                                        "is used)"));
        // The channels are listed alphabetically, although the file names U238 first.
        QCOMPARE(model.index(2, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("Pb206, U238"));

        // Sizes in column 6 are whole kilobytes, rounded down: 1023 / 1024 gives 0 and 2047 / 1024
        // gives 1. SizeRole keeps the exact bytes.
        QCOMPARE(model.index(1, 6).data().toULongLong(), 0ull);
        QCOMPARE(model.index(2, 6).data().toULongLong(), 1ull);
        QCOMPARE(model.index(2, 0).data(DataFilesModel::SizeRole).toULongLong(), 2047ull);
        QCOMPARE(model.index(1, 3).data().toString(), QStringLiteral("2021-03-02 14:05:09.007"));
        QCOMPARE(model.index(2, 3).data().toString(), QString());

        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("File"));
        QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Size (KB)"));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(7, Qt::Horizontal).isValid());
        QVERIFY(!model.index(1, 0).data(Qt::CheckStateRole).isValid());
        QVERIFY(model.flags(model.index(1, 0)).testFlag(Qt::ItemIsUserCheckable));
        QVERIFY(!model.flags(model.index(1, 1)).testFlag(Qt::ItemIsUserCheckable));

        // The three writable roles signal their one index; other roles change nothing.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The values are written through column 4 and read back through column 0 further down,
        // because offset, time and exclusion belong to the row and not to a cell.
        const QModelIndex cell = model.index(2, 4);
        QVERIFY(model.setData(cell, 2.5, DataFilesModel::OffsetRole));
        auto time = QSharedPointer<arma::vec>::create(arma::vec{1.0, 2.0, 3.0});
        QVERIFY(model.setData(cell, QVariant::fromValue(time), DataFilesModel::TimeRole));
        QVERIFY(model.setData(cell, true, DataFilesModel::ExcludedRole));
        QCOMPARE(changed.count(), 3);
        for (const auto &signal : changed) {
            QCOMPARE(signal.at(0).toModelIndex(), cell);
            QCOMPARE(signal.at(1).toModelIndex(), cell);
        }
        QVERIFY(!model.setData(cell, 1.0, DataFilesModel::DurationRole));
        QVERIFY(!model.setData(QModelIndex(), 1.0, DataFilesModel::OffsetRole));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(model.index(2, 0).data(DataFilesModel::OffsetRole).toDouble(), 2.5);
        // Shared pointers compare by address, so this proves that the model keeps the very vector
        // it was given and not a copy of its numbers.
        QCOMPARE(model.index(2, 0).data(DataFilesModel::TimeRole).value<QSharedPointer<arma::vec>>(), time);
        for (int c = 0; c < 7; ++c)
            QVERIFY(model.index(2, c).data(Qt::FontRole).value<QFont>().strikeOut());
        QVERIFY(!model.index(1, 0).data(Qt::FontRole).value<QFont>().strikeOut());
        QCOMPARE(model.rowCount(), 3);

        // The total beam is the element-wise sum.
        const auto data = model.index(2, 0).data(DataFilesModel::DataRole).value<DataHash>();
        // Two channels plus the TotalBeam entry that the preview adds to them.
        QCOMPARE(data.keys().size(), 3);
        QVERIFY(arma::approx_equal(*data.value(QStringLiteral("TotalBeam")), arma::vec(3, arma::fill::value(3.0)),
                                   "absdiff", 0.0));
    }

    // What a file lost that its importer read around is shown in its row: a warning icon, its text
    // in the tool tip; the file stays loaded and included.
    void importWarningsShowInTheRow()
    {
        DataFilesModel model;
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        const QString text = QStringLiteral("2 rows of lost.csv had fewer fields than the header and were left out "
                                            "(lines 5-6).");
        const QString lost = treeFile(m_dir, "lost.csv", "channels U238\npoints 3\nwarning " + text.toUtf8() + "\n");
        const QString whole = treeFile(m_dir, "whole.csv", "channels U238\npoints 3\n");
        model.loadFiles({lost, whole});
        QVERIFY(waitFor(done));
        QCOMPARE(model.rowCount(), 2);
        // Looks the row up by name and takes the other one as 1 - row, which works because there
        // are exactly two rows.
        const int row = fileNames(model).indexOf(QStringLiteral("lost.csv"));
        const int other = 1 - row;
        QVERIFY(row >= 0);
        const DataFilesModel::DataFile file =
            model.index(row, 0).data(DataFilesModel::DataFileRole).value<DataFilesModel::DataFile>();
        QCOMPARE(file.warnings, QStringList{text});
        // Warnings are kept apart from status. A filled status stands for a failed preview, and
        // that would also exclude the file.
        QVERIFY(file.status.isEmpty());
        QVERIFY(!file.excluded);
        QCOMPARE(file.data.value(QStringLiteral("U238"))->n_elem, arma::uword(3));
        QVERIFY(!model.index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!model.index(other, 0).data(Qt::DecorationRole).isValid());
        for (int c = 0; c < 7; ++c)
            QVERIFY(model.index(row, c).data(Qt::ToolTipRole).toString().endsWith(QLatin1Char('\n') + text));
        QVERIFY(model.index(row, 1).data(Qt::ForegroundRole).isValid());
        QVERIFY(!model.index(other, 1).data(Qt::ForegroundRole).isValid());
    }

    void laterNameWinsAndSessionNamesAreSkipped()
    {
        const QString csv = m_dir.filePath(QStringLiteral("plain.csv"));
        const DataFilesModel::DataFile file = DataFilesModel::loadDataFile(csv, false);
        // loadDataFile() hands its importer to the caller, unlike loadFiles(), where the model
        // releases it. The unique_ptr takes over that duty here, and again for the importer from
        // chooseImporter() below.
        std::unique_ptr<AbstractImporter> owner(file.importer);
        QVERIFY(owner);
        QCOMPARE(owner->metaObject()->className(), "TreeTextImporter");

        // The tree's session reader reads ".mi4": never asked under "Session", asked under "session".
        const QString session = m_dir.filePath(QStringLiteral("saved.mi4"));
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement.
        QFile(session).open(QIODevice::WriteOnly);
        MessageCapture capture;
        const DataFilesModel::DataFile none = DataFilesModel::loadDataFile(session, false);
        QVERIFY(!none.importer);
        QVERIFY(capture.containsText(QStringLiteral("No importer found for file: ") + session));
        std::unique_ptr<AbstractImporter> asked(chooseImporter(session, QStringLiteral("session")));
        QVERIFY(asked);
    }

    void rowsAppearAsFilesFinish()
    {
        DataFilesModel model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        const QString a = treeFile(m_dir, "a.csv", "sleep 300\nchannels Ca43\npoints 2\n");
        const QString b = m_dir.filePath(QStringLiteral("b.unread"));
        const QString c = treeFile(m_dir, "c.csv", "channels Ca43\npoints 2\n");
        MessageCapture capture;
        model.loadFiles({a, b, c});
        // The delay in a.csv keeps its preview running while c.csv is done, so exactly one row can
        // be seen at this point. Without the delay the order of the two would be open.
        QVERIFY(waitFor(inserted, 1));
        QCOMPARE(fileNames(model), QStringList{"c.csv"}); // c finishes first
        QVERIFY(waitFor(done));
        // Two insertions for three files, since b.unread has no importer and gets no row. The late
        // a.csv is inserted above c.csv: rows follow the order of the list passed in, not the
        // order of finishing.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(fileNames(model), (QStringList{"a.csv", "c.csv"}));
        QCOMPARE(done.count(), 1);
        const QStringList lines = capture.lines();
        const int worker = lines.indexOf(QStringLiteral("No importer found for file: ") + b);
        const QString notFound = QStringLiteral("Could not find importer for file: ") + b;
        QVERIFY(worker >= 0);
        QCOMPARE(lines.count(notFound), 2);
        // The worker's own message has to come before the model's first "Could not find importer"
        // line; the second such line has to follow the end of the run.
        QVERIFY(lines.indexOf(notFound) > worker);
        QVERIFY(lines.lastIndexOf(notFound) > lines.indexOf(QStringLiteral("Finished loading data files")));
    }

    void backToBackRunsKeepTheSecond()
    {
        DataFilesModel model;
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        model.loadFiles({treeFile(m_dir, "slow.csv", "sleep 300\n")});
        // Starting a new run abandons the one in progress: its rows must not appear and it must
        // not emit dataProcessed, so done stays at 1.
        model.loadFiles({treeFile(m_dir, "second.csv", "channels Ca43\npoints 1\n")});
        QVERIFY(waitFor(done));
        QCOMPARE(fileNames(model), QStringList{"second.csv"});
        // Gives the abandoned slow.csv time to finish, so that a late result would show up in the
        // two checks that follow.
        QTest::qWait(500);
        QCOMPARE(done.count(), 1);
        QCOMPARE(fileNames(model), QStringList{"second.csv"});

        // An empty list is still a full run: it clears the rows and emits dataProcessed.
        model.loadFiles({});
        QVERIFY(waitFor(done, 2));
        QCOMPARE(model.rowCount(), 0);
    }

    void setDataDuringARunIsLost()
    {
        DataFilesModel model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        model.loadFiles({treeFile(m_dir, "fast.csv", "points 1\n"), treeFile(m_dir, "late.csv", "sleep 300\n")});
        QVERIFY(waitFor(inserted));
        // late.csv is still being read here, so the edit lands on a row that the end of the run
        // writes again, and the offset of 7 falls back to 0. Edits last only when made after
        // dataProcessed.
        QVERIFY(model.setData(model.index(0, 0), 7.0, DataFilesModel::OffsetRole));
        QVERIFY(waitFor(done));
        QCOMPARE(model.index(0, 0).data(DataFilesModel::OffsetRole).toDouble(), 0.0);
    }

    void logSamplesAnnounced()
    {
        DataFilesModel model;
        QSignalSpy samples(&model, &DataFilesModel::logSamplesProcessed);
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        const QString tof = treeFile(m_dir, "tof.csv", "logsamples 3\n");
        model.loadFiles({tof, treeFile(m_dir, "plain2.csv", "points 1\n")});
        QVERIFY(waitFor(done));
        QCOMPARE(samples.count(), 1);
        // The signal carries the file's record first and its log samples second. plain2.csv has no
        // such samples and therefore causes no signal.
        QCOMPARE(samples.first().at(1).value<QList<LogSample>>().size(), 3);
        QCOMPARE(samples.first().at(0).value<DataFilesModel::DataFile>().path, tof);

        // The flag suppresses more than the signal: the samples are left out of the file's record
        // as well.
        model.m_ignoreLogSamples = true;
        model.loadFiles({tof});
        QVERIFY(waitFor(done, 2));
        QCOMPARE(samples.count(), 1);
        QVERIFY(model.dataFiles().first().logSamples.isEmpty());
    }

    // A preview that fails keeps its row, excluded and without data; the other files load.
    void previewFailureKeepsTheRow()
    {
        DataFilesModel model;
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        QSignalSpy resetBegun(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy resetEnded(&model, &QAbstractItemModel::modelReset);
        // Ca44 is shorter than Ca43, so summing the total beam fails inside Armadillo, whose
        // message names the operation; that is where the word "addition" checked below comes from.
        const QString unequal = treeFile(m_dir, "unequal.csv", "channels Ca43 Ca44\npoints 4\nshort Ca44\n");
        const QString throwing = treeFile(m_dir, "throwing.csv", "throw\n");
        const QString good = treeFile(m_dir, "good.csv", "channels Ca43\npoints 4\n");
        model.loadFiles({unequal, throwing, good});
        QVERIFY(waitFor(done));
        // Each begun reset has to be ended even when a preview throws, or attached views would be
        // left waiting in the middle of a reset.
        QCOMPARE(resetBegun.count(), resetEnded.count());
        const QList<DataFilesModel::DataFile> files = model.dataFiles();
        QCOMPARE(files.size(), 3);
        QVERIFY(files.at(0).status.startsWith(QStringLiteral("Could not preview the file: ")));
        QVERIFY(files.at(0).status.contains(QStringLiteral("addition")));
        QCOMPARE(files.at(1).status, QStringLiteral("Could not preview the file: tree importer failed"));
        for (int i : {0, 1}) {
            QVERIFY(files.at(i).excluded);
            QVERIFY(files.at(i).data.isEmpty());
        }
        QVERIFY(!files.at(2).excluded);
        QCOMPARE(files.at(2).data.size(), 2);

        // An empty channel table gives an empty total beam.
        const DataFilesModel::DataFile empty =
            DataFilesModel::loadDataFile(treeFile(m_dir, "empty.csv", "points 0\n"), false);
        std::unique_ptr<AbstractImporter> owner(empty.importer);
        // The entry has to exist even without channels, so that a reader finds a vector of length
        // 0 and not a null pointer.
        QCOMPARE(empty.data.value(QStringLiteral("TotalBeam"))->n_elem, arma::uword(0));
    }

    void onlyAgilentAndXSeriesReprocess()
    {
        DataFilesModel model;
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        model.loadFiles({treeFile(m_dir, "tree.csv", "points 1\n")});
        QVERIFY(waitFor(done));
        MessageCapture capture;
        model.reprocess(model.index(0, 0), QStringLiteral("yyyy"), QDateTime());
        QVERIFY(capture.containsText(QStringLiteral("Importer does not support reprocessing")));
        // Expects the wait to run out: a refused reprocess must not start a run, so done stays at
        // 1.
        QVERIFY(!waitFor(done, 2));
    }

    void combinedChannelAndOffsets()
    {
        auto file = [](const char *start, arma::vec time, arma::vec values, bool excluded = false) {
            DataFilesModel::DataFile f;
            f.startTime = QDateTime::fromString(QString::fromLatin1(start), Qt::ISODate);
            f.time = QSharedPointer<arma::vec>::create(time);
            f.data.insert(QStringLiteral("U238"), QSharedPointer<arma::vec>::create(values));
            f.excluded = excluded;
            return f;
        };
        // This file has a time vector but no U238. It has to be skipped as a whole, because adding
        // its time of 9 without a value would leave the two results unequal in length.
        DataFilesModel::DataFile other;
        other.startTime = QDateTime::fromString(QStringLiteral("2020-01-01T00:00:00"), Qt::ISODate);
        other.time = QSharedPointer<arma::vec>::create(arma::vec{9.0});
        const auto joined = DataFilesModel::combinedChannel({file("2020-01-03T00:00:00", {5, 6}, {50, 60}),
                                                             file("2020-01-02T00:00:00", {1, 2}, {10, 20}),
                                                             file("2020-01-01T12:00:00", {3}, {30}, true), other},
                                                            QStringLiteral("U238"));
        // The files are joined by start time, not by their place in the list: the one from January
        // 2 comes first with 1 and 2, then January 3 with 5 and 6. The excluded file's 3 is left
        // out, and times are not shifted by the start times.
        QVERIFY(arma::approx_equal(joined.first, arma::vec{1, 2, 5, 6}, "absdiff", 0.0));
        QVERIFY(arma::approx_equal(joined.second, arma::vec{10, 20, 50, 60}, "absdiff", 0.0));
        QCOMPARE(DataFilesModel::combinedChannel({}, QStringLiteral("U238")).first.n_elem, arma::uword(0));

        DataFilesModel model;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // An empty model still announces the reset, exactly once.
        model.resetOffsets();
        QCOMPARE(reset.count(), 1);
    }

    void importersAreReleased()
    {
        QLibrary tree(Plugins().importerMetaData().value(QStringLiteral("TreeTextImporter")).libraryPath);
        using Alive = int (*)();
        // The counter is looked up by name in the plugin's library, so the function type has to
        // match the exported one. A library without it gives null, and the test is skipped.
        const auto alive = reinterpret_cast<Alive>(tree.resolve("treeObjectsAlive"));
        if (!alive)
            QSKIP("The tree's text importer does not count its objects.");
        // Counts are compared with this starting value, since importers from elsewhere may still
        // be alive.
        const int before = alive();
        {
            DataFilesModel model;
            QSignalSpy done(&model, &DataFilesModel::dataProcessed);
            model.loadFiles({treeFile(m_dir, "r1.csv", "sleep 200\n")}); // abandoned
            model.loadFiles({treeFile(m_dir, "r2.csv", "points 1\n"), treeFile(m_dir, "r3.csv", "points 1\n")});
            QVERIFY(waitFor(done));
            // Two importers, for r2 and r3: the one for the abandoned r1 must be released too,
            // although no row ever owned it. That may happen only after r1 finishes its delay, so
            // the count is polled. The next run leaves one, and the model's destruction none.
            QTRY_COMPARE(alive(), before + 2);
            model.loadFiles({treeFile(m_dir, "r4.csv", "points 1\n")});
            QVERIFY(waitFor(done, 2));
            QTRY_COMPARE(alive(), before + 1);
        }
        QTRY_COMPARE(alive(), before);
    }
};

MIRELO_TEST(TestDataFilesProbe)
#include "tst_datafilesprobe.moc"
