/*
 * Imports ten simulated files, lays one baseline and one ablation selection on each, runs the U-Pb
 * scheme and takes a snapshot of the results. After saving and reopening, the settings, tree marks
 * and results must match those taken before, first as read and then after a second run. spots()
 * supplies the paths, materials and time windows that the import and the selections share. A last
 * save with the derived-results state emptied must lead to a log message on opening. The steps
 * work on the global session and data processor, so their order matters.
 */
#include "log/log.h"
#include "log/logentry.h"
#include "reopenkit.h"
#include "testpaths.h"
#include "testregistry.h"
#include "upbrealsession.h"

#include <QJsonArray>
#include <QtTest>

// The simulated zircon session: 91500 as primary material, Temora 2 as secondary and four unknowns,
// reduced by the U-Pb scheme, saved, reopened in a new session and reduced again.
class TestUPbReopen : public QObject
{
    Q_OBJECT

    QString m_folder = QStringLiteral(MIRELO_SHARED_DATA_DIR "/simulated/zircon-upb");
    QTemporaryDir m_dir;
    QTemporaryDir m_materials;

    // One file of the session. start is in seconds since the epoch, while blank and ablation are
    // begin and end in seconds counted from start.
    struct Spot
    {
        QString file;
        QString material;
        double start = 0;
        double blank[2]{};
        double ablation[2]{};
    };

    // The spots used, with the start of each file as its header gives it.
    QList<Spot> spots()
    {
        // An unreadable list gives no spots, which the count check in the test turns into a
        // failure.
        QFile truth(QDir(m_folder).filePath(QStringLiteral("truth.json")));
        if (!truth.open(QIODevice::ReadOnly))
            return {};
        const QStringList wanted{"91500-01",   "91500-02", "91500-03", "91500-04", "Temora2-01",
                                 "Temora2-02", "Z-01",     "Z-02",     "Z-03",     "Z-04"};
        QList<Spot> list;
        for (const QJsonValue &value :
             QJsonDocument::fromJson(truth.readAll()).object().value(QStringLiteral("files")).toArray()) {
            const QJsonObject file = value.toObject();
            const QString name = file.value(QStringLiteral("file")).toString();
            // Only the last extension is dropped before the lookup, so a file Z-01.csv would match
            // Z-01. The result follows the order of truth.json, not that of the wanted names.
            if (!wanted.contains(QFileInfo(name).completeBaseName()))
                continue;
            Spot spot;
            spot.file = QDir(m_folder).filePath(name);
            spot.material = file.value(QStringLiteral("material")).toString();
            spot.start = terealStart(spot.file);
            for (int i = 0; i < 2; ++i) {
                spot.blank[i] = file.value(QStringLiteral("blank_s")).toArray().at(i).toDouble();
                spot.ablation[i] = file.value(QStringLiteral("ablation_s")).toArray().at(i).toDouble();
            }
            list << spot;
        }
        return list;
    }

    // The acquisition time of an export's header ("Dec 15 2014  07:01:30 pm"), as the importer reads it.
    static double terealStart(const QString &path)
    {
        // The time stands on the third line, so two lines are read and dropped. A file that cannot
        // be opened gives 0.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return 0;
        f.readLine();
        f.readLine();
        const QString line = QString::fromLatin1(f.readLine());
        // Everything after the first colon is kept, so the colons within the time survive. The
        // part from " using" on is cut, and simplified() reduces the double space to one: "Dec 15
        // 2014  07:01:30 pm" becomes "Dec 15 2014 07:01:30 pm", which the format below can read.
        const QString acquired = line.section(QLatin1Char(':'), 1).section(QStringLiteral(" using"), 0, 0).simplified();
        // The C locale reads the English month names and am/pm whatever the language of the
        // machine; the example gives 19:01:30.
        QDateTime start = QLocale::c().toDateTime(acquired, QStringLiteral("MMM d yyyy hh:mm:ss ap"));
        // This relabels the clock reading as UTC without shifting it, so the result does not
        // depend on the machine's time zone.
        start.setTimeSpec(Qt::UTC);
        return start.toMSecsSinceEpoch() / 1000.0;
    }

    // The two reference names equal the base names of the material files copied in initTestCase.
    // Every other material falls into the unknowns.
    static QString groupOf(const QString &material)
    {
        if (material == QLatin1String("91500"))
            return QStringLiteral("Z_91500");
        if (material == QLatin1String("Temora2"))
            return QStringLiteral("Z_Temora2");
        return QStringLiteral("Unknowns");
    }

    // No reduction settings are chosen here. The run after reopening therefore works with what the
    // file brought back, and a lost setting can show up in the results.
    static bool runAsHeld()
    {
        // Run without the downhole dialogue, as the real-data tests run it.
        UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology();
        scheme->setPTAction(true);
        upbrealdata::run(*scheme);
        // Queued signals from the run are delivered before a caller takes its snapshot.
        QCoreApplication::processEvents();
        return scheme->finishedSuccessfully();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDir(m_folder).exists())
            QSKIP(qPrintable(m_folder +
                             QStringLiteral(" is missing: the simulated exports are not beside this checkout")));
        for (const char *name : {"Z_91500.json", "Z_Temora2.json"})
            QVERIFY(QFile::copy(testPath(MIRELO_SOURCE_DIR "/resources/reference_materials/") +
                                    QString::fromLatin1(name),
                                m_materials.filePath(QString::fromLatin1(name))));
        QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), m_materials.path());
        Session().newSession();
        // Carries out pending deleteLater calls now, so that objects waiting for deletion do not
        // live on into the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Plugins().findPlugins();
    }

    void savedReopenedAndProcessedAgain()
    {
        const QList<Spot> list = spots();
        // Four primary, two secondary and four unknown spots. A name missing from truth.json shows
        // up here and not as a puzzling result later.
        QCOMPARE(list.size(), 10);
        QStringList paths;
        for (const Spot &spot : list)
            paths << spot.file;
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
        for (const QString &path : paths) {
            // Each file gets its own importer, deleted at the end of the pass. The plug-ins must
            // have been found in initTestCase for this to return one.
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
            QVERIFY(importer);
            importer->setFileName(path);
            QVERIFY2(importer->correctFormat(), qPrintable(path));
            importer->importData(true);
        }
        Session().data()->calculateTotalBeam();
        QCOMPARE(Session().data()->importedMassSpecFiles().size(), paths.size());

        DataManager *data = Session().data();
        data->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        data->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        QHash<QString, QSharedPointer<SelectionGroup>> groups;
        groups.insert(QStringLiteral("Baseline"),
                      data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline));
        for (const QString &name : {QStringLiteral("Z_91500"), QStringLiteral("Z_Temora2")})
            groups.insert(name, data->createSelectionGroup(name, SelectionGroup::sgReferenceMaterial));
        groups.insert(QStringLiteral("Unknowns"),
                      data->createSelectionGroup(QStringLiteral("Unknowns"), SelectionGroup::sgSample));
        for (const auto &group : groups)
            group->setSplineType(Interpolator::MeanMean);
        for (const Spot &spot : list) {
            const auto baseline = groups.value(QStringLiteral("Baseline"));
            // The margins keep the selections off the changes between blank and ablation. With
            // start 1000, a blank of 0 to 20 gives 1002 to 1018, and an ablation of 25 to 55 gives
            // 1028 to 1053. A blank must last over 4 s and an ablation over 5 s, or the ends would
            // cross.
            baseline->addSelection(QSharedPointer<Selection>::create(baseline, spot.start + spot.blank[0] + 2,
                                                                     spot.start + spot.blank[1] - 2, false));
            const auto group = groups.value(groupOf(spot.material));
            auto s = QSharedPointer<Selection>::create(group, spot.start + spot.ablation[0] + 3,
                                                       spot.start + spot.ablation[1] - 2, false);
            s->setName(QFileInfo(spot.file).completeBaseName());
            group->addSelection(s);
        }

        UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology();
        upbrealdata::configure(*scheme);
        // Set after configure(), so this value is the one that stands when the scheme runs.
        scheme->setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Z_91500"));
        DataProcessor::instance()->concordiaAge()->setSetting(QStringLiteral("Conf"), 0.68);
        DataProcessor::instance()->secondaryCheck()->setSetting(QStringLiteral("RefMat"), QStringLiteral("Z_Temora2"));
        QVERIFY(runAsHeld());
        const reopen::Snapshot before = reopen::snapshot();
        // The scheme's ratios are among what is compared.
        for (const char *ratio : {"Final Pb206/U238", "Final Pb207/U235", "Final Pb207/Pb206"})
            QVERIFY2(before.outputs.contains(QString::fromLatin1(ratio)), ratio);
        const QMap<QString, QString> settings = reopen::heldSettings();

        const QString file = m_dir.filePath(QStringLiteral("upb.mi4"));
        QVERIFY(reopen::save(file));
        // Made before the reopening, so the same tree has to follow the change of session before
        // its marks are checked.
        DataModel tree;
        QVERIFY(reopen::reopen(file));

        const QString changed = reopen::settingsDifference(settings);
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        const QString marks = reopen::primaryMarkProblem(
            tree, QStringLiteral("Z_91500"), QStringLiteral("U-Pb Primary RM"), QStringLiteral("Z_Temora2"));
        QVERIFY2(marks.isEmpty(), qPrintable(marks));

        // This comparison must come before the second run, which would replace the results read
        // from the file.
        QString diff = reopen::difference(before, reopen::snapshot());
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("as read: ") + diff));
        QVERIFY(runAsHeld());
        diff = reopen::difference(before, reopen::snapshot());
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("processed again: ") + diff));

        // A file without the rules of its results (an earlier version's) says so when it is opened.
        Session().setAppState(QStringLiteral("U-Pb derived results"), QVariantMap());
        const QString earlier = m_dir.filePath(QStringLiteral("upb-earlier.mi4"));
        QVERIFY(reopen::save(earlier));
        // A new session starts a new log: what it holds was said while the file was opened.
        QVERIFY(reopen::reopen(earlier));
        QStringList said;
        for (unsigned long i = 0; i < MiLog().messageCount(); ++i)
            said << MiLog().entryAt(i)->message();
        // The messages are joined so that one search covers them all and a failure prints the
        // whole log.
        QVERIFY2(said.join(QLatin1Char('\n'))
                     .contains(QStringLiteral("the session holds no rules for its ages and common-lead results")),
                 qPrintable(said.join(QLatin1Char('\n'))));
    }
};

MIRELO_TEST(TestUPbReopen)
#include "tst_upbreopen.moc"
