/*
 * Runs DataFilesModel over real Agilent exports to check what scripted files cannot: date formats,
 * real channel lists and a large batch. Reading a start time depends on the stored preference
 * agilentDateFormat, so tests set it to a fitting or a useless value and remove it when they
 * finish. The last test follows a guessed format from the importer through the model to the
 * preference.
 */
#include "import/datafilesmodel.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QDirIterator>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString s_agilent = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent");

} // namespace

// The data files model over real Agilent exports.
class TestDataFilesReal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A skip in initTestCase() skips all tests of the class, so none of them has to look for the
    // folder again.
    void initTestCase()
    {
        Plugins().findPlugins();
        if (!QFileInfo::exists(s_agilent))
            QSKIP("The folder of real exports is not there.");
    }

    void previewOfOneFile()
    {
        // Starts from an empty store, so the two emptiness checks at the end prove that a preview
        // imports nothing into the session.
        Session().data()->reset();
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        const DataFilesModel::DataFile file =
            DataFilesModel::loadDataFile(s_agilent + QStringLiteral("/latools-test/STD-1.csv"), false);
        std::unique_ptr<AbstractImporter> owner(file.importer);
        QVERIFY(owner);
        QCOMPARE(owner->metaObject()->className(), "AgilentImporter");
        QCOMPARE(file.channelNames,
                 (QStringList{"Mg24", "Mg25", "Al27", "Ca43", "Ca44", "Mn55", "Sr88", "Ba137", "Ba138"}));
        QCOMPARE(file.startTime, QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1)));
        arma::vec sum(file.data.value(QStringLiteral("Mg24"))->n_elem, arma::fill::zeros);
        for (const QString &name : file.channelNames)
            sum += *file.data.value(name);
        const arma::vec beam = *file.data.value(QStringLiteral("TotalBeam"));
        // Nine channels plus TotalBeam.
        QCOMPARE(file.data.size(), 10);
        QCOMPARE(beam.n_elem, sum.n_elem);
        // The tolerance scales with the largest sum, since adding the channels in another order
        // can change the last digits.
        QVERIFY2(arma::abs(beam - sum).max() <= 1e-9 * arma::abs(sum).max(),
                 qPrintable(QString::number(arma::abs(beam - sum).max())));
        QVERIFY(Session().data()->importedMassSpecFiles().isEmpty());
        QVERIFY(Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()).isEmpty());
        QSettings().remove(QStringLiteral("agilentDateFormat"));
    }

    void everyExport()
    {
        QStringList paths;
        QDirIterator it(s_agilent, {QStringLiteral("*.csv")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        // QDirIterator promises no order, and the rows are later compared with this list one by
        // one.
        std::sort(paths.begin(), paths.end());
        // The number of CSV files in the shared folder; it has to change whenever exports are
        // added or removed there.
        QCOMPARE(paths.size(), 66);
        DataFilesModel model;
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        model.loadFiles(paths);
        QVERIFY(QTest::qWaitFor([&] { return done.count() >= 1; }, 60000));
        // Rows whose stored date format does not fit are read again with a guessed one.
        QVERIFY(QTest::qWaitFor([&] { return !model.busy(); }, 60000));
        QStringList rows;
        for (const auto &file : model.dataFiles())
            rows << file.path;
        QCOMPARE(rows, paths);
    }

    void reprocess()
    {
        const QString path = s_agilent + QStringLiteral("/latools-test/STD-1.csv");
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        DataFilesModel model;
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        model.loadFiles({path, s_agilent + QStringLiteral("/latools-test/STD-2.csv")});
        QVERIFY(QTest::qWaitFor([&] { return done.count() >= 1; }, 20000));
        // Both edits are there to be lost: a reprocessed row has to come back included and with an
        // offset of 0.
        QVERIFY(model.setData(model.index(0, 0), true, DataFilesModel::ExcludedRole));
        QVERIFY(model.setData(model.index(0, 0), 4.0, DataFilesModel::OffsetRole));
        // Kept only to compare addresses. The model may release this importer during the
        // reprocess, so it must not be used afterwards.
        AbstractImporter *before = model.dataFiles().first().importer;

        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("old"));
        // Created after the two edits, so their signals do not count towards the single change
        // expected from the reprocess.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // With an empty format, the reference time guides the guess. It lies 30 seconds after the
        // file's real start of 15:06:01, so it need not match exactly.
        const QDateTime reference = QDateTime(QDate(2015, 10, 29), QTime(15, 6, 31));
        QSignalSpy offered(&model, &DataFilesModel::guessedFormatsChanged);
        model.reprocess(model.index(0, 0), QString(), reference);
        // The guess goes to the importer alone: the preference is never written, not even for the read.
        QCOMPARE(QSettings().value(QStringLiteral("agilentDateFormat")).toString(), QStringLiteral("old"));
        QVERIFY(QTest::qWaitFor([&] { return done.count() >= 2; }, 20000));
        QCOMPARE(QSettings().value(QStringLiteral("agilentDateFormat")).toString(), QStringLiteral("old"));
        const QString detected = model.guessedFormats().value(QStringLiteral("agilentDateFormat"));
        QVERIFY(detected != QStringLiteral("old") && !detected.isEmpty());
        QCOMPARE(offered.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex(), model.index(0, 0));
        const DataFilesModel::DataFile row = model.dataFiles().first();
        QVERIFY(!row.excluded);
        QCOMPARE(row.offset, 0.0);
        QVERIFY(row.importer != before);
        QCOMPARE(row.startTime, QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1)));

        // Two rows in one loop: each its own record.
        model.reprocess(model.index(0, 0), QStringLiteral("MMM dd yyyy hh mm ss"), QDateTime());
        model.reprocess(model.index(1, 0), QStringLiteral("MMM dd yyyy hh mm ss"), QDateTime());
        // Each reprocess emits its own dataProcessed, so two more make 4. The checks below make
        // sure that neither result ended up in the other's row.
        QVERIFY(QTest::qWaitFor([&] { return done.count() >= 4; }, 20000));
        QCOMPARE(model.dataFiles().at(0).path, path);
        QCOMPARE(model.dataFiles().at(1).startTime, QDateTime(QDate(2015, 10, 29), QTime(15, 25, 12)));
        QCOMPARE(QSettings().value(QStringLiteral("agilentDateFormat")).toString(), QStringLiteral("old"));
        // Kept when the user says so.
        model.keepGuessedFormats();
        // Only keepGuessedFormats() replaces the stored "old" with the guess, and it empties the
        // list of guesses afterwards.
        QCOMPARE(QSettings().value(QStringLiteral("agilentDateFormat")).toString(),
                 QStringLiteral("MMM dd yyyy hh mm ss"));
        QVERIFY(model.guessedFormats().isEmpty());
        QSettings().remove(QStringLiteral("agilentDateFormat"));
    }
};

MIRELO_TEST(TestDataFilesReal)
#include "tst_datafilesreal.moc"
