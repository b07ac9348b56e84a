/*
 * Follows small generated Agilent files through a whole import: from the rows of the file table,
 * through names, signal selections and groups, to what ends up in the session. Before each test,
 * and each data row, init() stores a date format that does not fit the files; tests that are not
 * about dates replace it with a fitting one or rely on the guess. Files are still being read after
 * a scan returns, so waitIdle() has to succeed before rows() means anything. Expected counts and
 * times follow from the ablation spans each test writes.
 */
#include "import/groupsmodel.h"
#include "import/importcustomplot.h"
#include "import/signalselections.h"
#include "records/mirelosamplemetadata.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "store/datamanager.h"
#include "testregistry.h"
#include "windowfixture.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// A well-formed format that the generated files do not follow, so the import has to guess.
const QString s_wrongFormat = QStringLiteral("dd MM yyyy hh mm ss");

// Reads the saved preference, which differs from the format in use as long as a guess has not been
// kept.
QString storedFormat()
{
    return Settings::instance()->value(QStringLiteral("agilentDateFormat")).toString();
}

// The scan is over before the files are read. Returns false if the model is still busy after 20 s,
// so callers put it inside QVERIFY.
bool waitIdle(ImportWidget *w)
{
    return QTest::qWaitFor([w]() { return !wfx::dataModel(w)->busy(); }, 20000);
}

// Returns a copy of the list as it is now; call it again after a reprocess to see the new state.
QList<DataFilesModel::DataFile> rows(ImportWidget *w)
{
    return wfx::dataModel(w)->dataFiles();
}

// Column 0 carries the notes on the date or the error, column 1 those on the sample name.
QString tip(ImportWidget *w, int row, int column = 0)
{
    return wfx::dataModel(w)->index(row, column).data(Qt::ToolTipRole).toString();
}

// A file with ablations from..to (s after its start) at 1e5 counts against a gas blank of 100.
QByteArray ablations(const QString &inside, double start, const QList<QPair<double, double>> &on)
{
    return wfx::agilentCsv(inside, start, 320, 0.25, {"Ca43", "Sr88"}, [on](int channel, double t) {
        bool lit = false;
        // A span includes its start and excludes its end, so 10 to 30 is lit at 10 and dark at 30.
        // An empty list is never lit, which makes a file of gas blank only.
        for (const auto &span : on)
            lit = lit || (t >= span.first && t < span.second);
        // The second channel gets half of the first: Sr88 reads 50000 over a blank of 50. Both
        // channels rise by the same factor of 1000.
        return (lit ? 1e5 : 100.0) / (channel + 1);
    });
}

} // namespace

// A first import as a new user meets it: stored date formats that do not fit, names shared by
// several files, and selections found in the signal where there is no laser log.
class TestFirstImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Clearing comes first; done later, it would wipe the wrong format stored in the next
        // step.
        wfx::clearWindowSettings();
        Settings::instance()->setValue(QStringLiteral("agilentDateFormat"), s_wrongFormat);
        Session().newSession();
        wfx::setMaterials({});
    }
    // Qt Test runs this after a failed test too, so the wrong format does not stay in the
    // settings.
    void cleanup() { wfx::useAgilentDates(); }

    void guessedDateFormat_data()
    {
        QTest::addColumn<bool>("laserLog");
        QTest::newRow("without a laser log") << false;
        QTest::newRow("with a laser log") << true;
    }

    void guessedDateFormat()
    {
        QFETCH(bool, laserLog);
        QTemporaryDir dir;
        wfx::writeRun(dir.path(), 3, 0.0);
        // The generated run includes a laser log; deleting it gives the case where samples must
        // come from the signal.
        if (!laserLog)
            QVERIFY(QFile::remove(dir.filePath(QStringLiteral("laser.csv"))));
        // The first pass ignores the offer and the second accepts it. The second pass begins by
        // finding the wrong format still stored, which proves that a guess alone does not change
        // the preference.
        for (const bool keep : {false, true}) {
            ImportWidget w;
            QVERIFY(wfx::scanAndWait(&w, dir.path()));
            QVERIFY(waitIdle(&w));
            QCOMPARE(rows(&w).size(), 3);
            // Used for this import and offered; the preference stays until the user keeps the guess.
            QCOMPARE(storedFormat(), s_wrongFormat);
            const QString guessed = wfx::dataModel(&w)->guessedFormats().value(QStringLiteral("agilentDateFormat"));
            // A missing key gives an empty string, which also differs from the wrong format, so
            // both halves of the check are needed.
            QVERIFY(guessed != s_wrongFormat && !guessed.isEmpty());
            auto *offer = w.findChild<QWidget *>(QStringLiteral("dateFormatOffer"));
            QVERIFY(offer && !offer->isHidden());
            QVERIFY(w.findChild<QLabel *>(QStringLiteral("dateFormatOfferText"))
                        ->text()
                        .contains(QStringLiteral("\"%1\"; the preference, \"%2\"").arg(guessed, s_wrongFormat)));
            for (int r = 0; r < 3; ++r) {
                const DataFilesModel::DataFile file = rows(&w).at(r);
                QVERIFY2(file.status.isEmpty(), qPrintable(file.status));
                QVERIFY(!file.excluded);
                // The sample number is taken from the file name, so the test does not rely on the
                // order of the rows.
                const int i = file.fileName.mid(4, 1).toInt();
                // Shows that the guess is right and does not merely parse. The files start at
                // uneven distances: number 2 starts 200 + 52 = 252 s after the base.
                QCOMPARE(file.startTime, wfx::base().addSecs(100 * i + 13 * i * i));
                // Normal rows: no warning icon; the tooltip tells the format.
                QVERIFY(wfx::dataModel(&w)->index(r, 0).data(Qt::DecorationRole).isNull());
                QVERIFY2(tip(&w, r).contains(QStringLiteral("read with the date format \"%1\", guessed").arg(guessed)),
                         qPrintable(tip(&w, r)));
            }
            // With a laser log its samples are there as before; without, none come from a log.
            QCOMPARE(wfx::logModel(&w)->logFiles().size(), 1);
            QCOMPARE(SignalSelections::isSignalRecord(wfx::logModel(&w)->logFiles().first()), !laserLog);
            // Not kept, the next import guesses again; kept, it is the preference.
            if (keep) {
                w.findChild<QPushButton *>(QStringLiteral("keepDateFormatButton"))->click();
                QCOMPARE(storedFormat(), guessed);
                QVERIFY(offer->isHidden());
            }
        }
        // After keeping, the next import reads with the kept format at once.
        ImportWidget again;
        QVERIFY(wfx::scanAndWait(&again, dir.path()));
        QVERIFY(waitIdle(&again));
        for (int r = 0; r < 3; ++r) {
            QVERIFY(rows(&again).at(r).status.isEmpty());
            // An empty note means that no guess was needed this time.
            QVERIFY(rows(&again).at(r).dateNote.isEmpty());
        }
    }

    void severalRowsReprocessedAtOnce()
    {
        QTemporaryDir dir;
        wfx::writeRun(dir.path(), 3, 0.0);
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("laser.csv"))));
        wfx::useAgilentDates();
        ImportWidget w;
        w.show();
        QVERIFY(wfx::scanAndWait(&w, dir.path()));
        QVERIFY(waitIdle(&w));
        // All rows red: each read again with a format that does not fit.
        DataFilesModel *model = wfx::dataModel(&w);
        // The three reprocesses are started back to back and only then waited for, so one may
        // begin while another is still running.
        for (int r = 0; r < 3; ++r)
            model->reprocess(model->index(r, 0), QStringLiteral("yyyy-MM-dd HH:mm:ss"), QDateTime());
        QVERIFY(waitIdle(&w));
        for (const DataFilesModel::DataFile &file : rows(&w))
            QVERIFY(!file.status.isEmpty());

        auto *table = wfx::child<QTableView>(&w, "dataFilesTable");
        table->selectAll();
        bool chosen = false;
        // The timer is set before the menu is opened because the menu blocks in its own event loop
        // until it is closed. The lambda runs inside that loop, while chosen is still in scope.
        QTimer::singleShot(50, [&chosen]() {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                if (action->text() == QLatin1String("Reprocess with automatic format")) {
                    chosen = true;
                    // Making the action active and pressing Return triggers it as a user would and
                    // also closes the menu.
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            // Without the wanted action the menu has to be closed here, or the blocked call would
            // never return and the test would hang.
            menu->close();
        });
        emit table->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(chosen);
        QVERIFY(waitIdle(&w));
        for (int r = 0; r < 3; ++r) {
            const DataFilesModel::DataFile file = rows(&w).at(r);
            QVERIFY2(file.status.isEmpty(), qPrintable(file.status));
            QVERIFY(file.startTime.isValid());
            QVERIFY(tip(&w, r).contains(QStringLiteral("guessed from it")));
        }
    }

    void unreadableDateStaysRed()
    {
        QTemporaryDir dir;
        QByteArray text = ablations("odd", 0.0, {{10.0, 30.0}});
        // Replaces everything from "Acquired" up to " using" with a date that fits no format: day
        // 45, month 13, hour 27, minute 99.
        text.replace(text.indexOf("Acquired"), text.indexOf(" using") - text.indexOf("Acquired"),
                     "Acquired      : 45 13 2015  27:99:01 pm");
        wfx::writeFile(dir.filePath(QStringLiteral("odd.csv")), text);
        // A readable file in the same folder shows that one bad date does not hold back the
        // others.
        wfx::writeFile(dir.filePath(QStringLiteral("fine.csv")), ablations("fine", 0.0, {{10.0, 30.0}}));
        ImportWidget w;
        QVERIFY(wfx::scanAndWait(&w, dir.path()));
        QVERIFY(waitIdle(&w));
        QCOMPARE(rows(&w).size(), 2);
        for (int r = 0; r < 2; ++r) {
            const DataFilesModel::DataFile file = rows(&w).at(r);
            if (file.fileName == QLatin1String("fine.csv")) {
                QVERIFY2(file.status.isEmpty(), qPrintable(file.status));
                continue;
            }
            QVERIFY(file.excluded);
            // The message quotes the date as the reader sees it: colons have become spaces and the
            // double space is reduced to one.
            QVERIFY2(file.status.contains(QStringLiteral("\"45 13 2015 27 99 01 pm\"")), qPrintable(file.status));
            QVERIFY(file.status.contains(QStringLiteral("Reprocess with date format")));
            QCOMPARE(tip(&w, r), file.status);
            // Unlike a row read with a guessed format, this one shows a warning icon and is
            // excluded.
            QVERIFY(!wfx::dataModel(&w)->index(r, 0).data(Qt::DecorationRole).isNull());
        }
    }

    void fileNamesWhereInternalNamesRepeat()
    {
        QTemporaryDir dir;
        wfx::useAgilentDates();
        // Both STD files carry STD-3 inside, so that name cannot tell them apart and the file
        // names take over. "Zircon" occurs once and is kept.
        wfx::writeFile(dir.filePath(QStringLiteral("STD-1.csv")), ablations("STD-3", 0.0, {{10.0, 30.0}}));
        wfx::writeFile(dir.filePath(QStringLiteral("STD-2.csv")), ablations("STD-3", 100.0, {{10.0, 30.0}}));
        wfx::writeFile(dir.filePath(QStringLiteral("other.csv")), ablations("Zircon", 200.0, {{10.0, 30.0}}));
        // Finishing the import closes the window, which then deletes itself; it has to be on the
        // heap, since a stack object would be destroyed twice.
        auto *w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(wfx::scanAndWait(w, dir.path()));
        QVERIFY(waitIdle(w));
        QHash<QString, QStringList> names;
        for (int r = 0; r < 3; ++r) {
            const DataFilesModel::DataFile file = rows(w).at(r);
            names.insert(file.fileName, file.sampleNames);
            if (file.fileName.startsWith(QLatin1String("STD"))) {
                QVERIFY(file.internalName.startsWith(QLatin1String("STD-3")));
                QVERIFY2(tip(w, r, 1).contains(QStringLiteral("Name in the file: STD-3")), qPrintable(tip(w, r, 1)));
            } else {
                // internalName is filled only where the file name has replaced the name inside, so
                // an empty one means that nothing was replaced.
                QVERIFY(file.internalName.isEmpty());
            }
        }
        QCOMPARE(names.value("STD-1.csv"), QStringList{"STD-1"});
        QCOMPARE(names.value("STD-2.csv"), QStringList{"STD-2"});
        QVERIFY(names.value("other.csv").first().startsWith(QLatin1String("Zircon")));
        QVERIFY(wfx::importFromWindow(w));
        QStringList samples;
        // The replaced names must also reach the session, not just the table.
        for (const auto &sample : Session().data()->samplesMetaDataList())
            samples << sample->sampleName();
        QVERIFY2(samples.contains("STD-1") && samples.contains("STD-2"), qPrintable(samples.join(',')));
    }

    void selectionsFromTheSignal()
    {
        QTemporaryDir dir;
        // The four files hold 2 + 2 + 1 + 0 = 5 ablations, the number found again in the log
        // samples and the findings text.
        wfx::writeFile(dir.filePath(QStringLiteral("STD-1.csv")), ablations("STD", 0.0, {{10.0, 25.0}, {40.0, 60.0}}));
        wfx::writeFile(dir.filePath(QStringLiteral("STD-2.csv")),
                       ablations("STD", 100.0, {{10.0, 25.0}, {40.0, 60.0}}));
        wfx::writeFile(dir.filePath(QStringLiteral("Sample-1.csv")), ablations("S", 200.0, {{20.0, 50.0}}));
        wfx::writeFile(dir.filePath(QStringLiteral("blank.csv")), ablations("B", 300.0, {}));
        auto *w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QVERIFY(wfx::scanAndWait(w, dir.path()));
        QVERIFY(waitIdle(w));
        auto *panel = wfx::child<QGroupBox>(w, "signalSelectionsPanel");
        auto *next = wfx::child<QPushButton>(w, "continueButton");
        next->click();
        QVERIFY(panel->isVisible());
        LogSamplesModel *logs = wfx::logModel(w);
        QCOMPARE(logs->logFiles().size(), 1);
        QStringList names;
        for (const LogSample &sample : logs->samples())
            names << sample.name + QLatin1Char('>') + sample.destination;
        // Names come from the files: "S" inside Sample-1.csv does not appear. A file with several
        // ablations numbers them, one with a single ablation does not, and the group is the file
        // name without its number.
        QCOMPARE(names,
                 (QStringList{"STD-1 #1>STD", "STD-1 #2>STD", "STD-2 #1>STD", "STD-2 #2>STD", "Sample-1>Sample"}));
        // The file without an ablation is named, with the reason.
        auto *findings = wfx::child<QLabel>(w, "signalFindingsLabel");
        QVERIFY2(findings->text().contains(QStringLiteral("5 ablation(s)")) &&
                     findings->text().contains(QStringLiteral("blank: No ablation found")),
                 qPrintable(findings->text()));
        QHash<QString, int> types;
        for (const GroupsModel::Group &group : wfx::child<GroupsModel>(w, "groupsModel")->groups())
            types.insert(group.name, group.type);
        // No materials are loaded, so STD is proposed for quality control and not as a primary.
        QCOMPARE(types, (QHash<QString, int>{{"STD", GroupsModel::QAQC}, {"Sample", GroupsModel::Sample}}));
        // The threshold is drawn on the signal.
        auto *plot = wfx::child<QCustomPlot>(w, "destinationsPlot");
        QCPAbstractItem *line = nullptr;
        for (int i = 0; i < plot->itemCount(); ++i)
            if (plot->item(i)->objectName() == QLatin1String("signalThresholdLine"))
                line = plot->item(i);
        QVERIFY(line);

        // A threshold above everything: nothing proposed, and said so; the default brings them back.
        auto *threshold = wfx::child<QDoubleSpinBox>(w, "signalThresholdSpinBox");
        const double defaultThreshold = threshold->value();
        // The two channels add up to a blank of 100 + 50 = 150, which is the factor 1.5 here, and
        // the default threshold is ten times that, 1500.
        QVERIFY(std::abs(defaultThreshold - 10.0 * 100.0 * 1.5) < 1.0);
        threshold->setValue(1e9);
        // setValue() does not emit editingFinished, the signal on which the window takes over a
        // new threshold, so the test emits it.
        emit threshold->editingFinished();
        QCOMPARE(logs->samples().size(), 0);
        QVERIFY2(findings->text().contains(QStringLiteral("never rises above the threshold 1e+09")),
                 qPrintable(findings->text()));
        wfx::child<QToolButton>(w, "signalDefaultThresholdButton")->click();
        QCOMPARE(threshold->value(), defaultThreshold);
        // The proposal is rebuilt within the click, without a wait, and all five ablations are
        // back.
        QCOMPARE(logs->samples().size(), 5);

        QVERIFY(wfx::importFromWindow(w));
        DataManager *data = Session().data();
        const auto standard = data->selectionGroup(QStringLiteral("STD"));
        QVERIFY(standard);
        // The group proposed as QAQC is stored in the session as a reference material, with two
        // selections from each of its two files.
        QCOMPARE(standard->type(), SelectionGroup::sgReferenceMaterial);
        QCOMPARE(standard->selections().size(), 4);
        QStringList made;
        for (const auto &selection : standard->selections())
            made << selection->name();
        QVERIFY(made.contains(QStringLiteral("STD-2 #2")));
        const auto samples = data->selectionGroup(QStringLiteral("Sample"));
        QVERIFY(samples);
        QCOMPARE(samples->type(), SelectionGroup::sgSample);
        QCOMPARE(samples->selections().size(), 1);
        // Trimmed by the default 2 s at each end.
        const auto only = samples->selections().first();
        const double zero = wfx::baseSeconds() + 200.0;
        // The file starts 200 s after the base and is lit from 20 to 50, so the selection should
        // run from 22 to 48. The tolerance of 0.3 is just over the 0.25 passed to agilentCsv.
        QVERIFY2(std::abs(only->startTimestamp() - (zero + 20.0 + 2.0)) < 0.3,
                 qPrintable(QString::number(only->startTimestamp() - zero)));
        QVERIFY2(std::abs(only->endTimestamp() - (zero + 50.0 - 2.0)) < 0.3,
                 qPrintable(QString::number(only->endTimestamp() - zero)));
        QVERIFY(data->haveBaselineGroup());
        // Only a lower bound: an ablation that begins 10 s into the run, as the first one does,
        // can leave no room for a baseline before it.
        QVERIFY(data->firstBaselineGroup()->selections().size() >= 3);
    }
};

MIRELO_TEST(TestFirstImport)
#include "tst_firstimport.moc"
