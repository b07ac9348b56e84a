// A new user's session, driven through the widgets of the program as main starts it: the start
// window, New session, the import window on the five real exports, a group by Create › Group,
// selections by Create › Selections, G_NIST610 as the trace-elements primary from the tree, Process
// (its "_ppm" channels against the reduction done by hand), Export to xlsx and csv (the csv against
// the tree), Save As "run1" and Quit. With --reopen the second step opens run1.mi4 from the start
// window's recent list and finds the same groups, selections and values. Both steps share one home
// folder.
#include "screenshots.h"
#include "testpaths.h"

#include "exportkit.h"
#include "independentreduction.h"

#include "base/mpapplication.h"
#include "browser/createselectionsdialog.h"
#include "browser/datatreeview.h"
#include "channels/timeseriesdata.h"
#include "import/datafilesmodel.h"
#include "import/importcustomplot.h"
#include "import/importwidget.h"
#include "import/logsamplesmodel.h"
#include "modalanswer.h"
#include "schemes/dataprocessor.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "shell/startup.h"
#include "shell/welcomewidget.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "window/plenarwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <armadillo>

namespace {

const QString s_home = testPath(MIRELO_ACCEPTANCE_HOME);
const QString s_exports = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test");

QString sessionPath()
{
    return s_home + QStringLiteral("/run1.mi4");
}

QString summaryPath()
{
    return s_home + QStringLiteral("/run1-summary.json");
}

template <typename T> QList<T *> visible()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *w = qobject_cast<T *>(widget))
            if (w->isVisible())
                found << w;
    return found;
}

template <typename T> T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

bool waitIo()
{
    return QTest::qWaitFor([] { return !Session().ioInProgress(); }, 60000);
}

// Groups with their selections' times, and each input channel's sum: what a reopened session must hold.
QJsonObject summary()
{
    QJsonObject groups;
    for (const QSharedPointer<SelectionGroup> &group : Session().data()->selectionGroups()) {
        QJsonArray times;
        for (const QSharedPointer<Selection> &s : group->selections())
            times.append(QJsonArray{s->startTimestamp(), s->endTimestamp()});
        groups.insert(group->name(), times);
    }
    QJsonObject channels;
    for (const auto &channel : Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap())) {
        // The gaps between the files hold NaN: the finite values' count and sum.
        const arma::vec &values = *channel->data();
        const arma::vec finite = values.elem(arma::find_finite(values));
        channels.insert(channel->name() + QStringLiteral(" (%1)").arg(int(channel->type())),
                        QJsonArray{double(finite.n_elem), arma::accu(finite)});
    }
    return {{QStringLiteral("groups"), groups}, {QStringLiteral("channels"), channels}};
}

// Fills the open Create › Selections dialog and creates one selection per listed sample.
void createSelections(QWidget *modal, const QString &filter, const QString &group, double crop, double duration,
                      bool baseline)
{
    child<QLineEdit>(modal, "filterLineEdit")->setText(filter);
    child<QComboBox>(modal, "groupComboBox")->setCurrentText(group);
    child<QDoubleSpinBox>(modal, "startCropSpinBox")->setValue(crop);
    child<QDoubleSpinBox>(modal, "durationSpinBox")->setValue(duration);
    child<QCheckBox>(modal, "baselineCheckBox")->setChecked(baseline);
    child<QTableView>(modal, "tableView")->selectAll();
    appkit::ModalAnswer done([](QWidget *box) {
        if (auto *message = qobject_cast<QMessageBox *>(box))
            message->button(QMessageBox::Ok)->click();
    });
    child<QDialogButtonBox>(modal, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

// The entry of the session window's Create menu with the text.
QAction *createEntry(QWidget *window, const QString &text)
{
    for (QAction *action : child<QToolButton>(window, "createButton")->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Triggers the entry at the path of texts in the tree's context menu of the group's row.
bool triggerOnGroup(DataTreeView *view, const QString &group, const QStringList &path)
{
    QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const auto found = index.data(DataModel::GroupRole).value<QSharedPointer<SelectionGroup>>();
        if (!found || found->name() != group)
            continue;
        QMenu menu;
        view->buildContextMenu(&menu, index);
        QMenu *level = &menu;
        for (int i = 0; i < path.size(); ++i) {
            QAction *entry = nullptr;
            for (QAction *action : level->actions())
                if (action->text() == path.at(i) && action->isVisible())
                    entry = action;
            if (!entry)
                return false;
            if (i + 1 == path.size()) {
                entry->trigger();
                return true;
            }
            level = entry->menu();
            if (!level)
                return false;
        }
    }
    return false;
}

// The session's selections as windows of file seconds over the exports they lie in.
QList<terealdata::Window> windowsOfSelections(const std::vector<terealdata::Export> &exports)
{
    QList<terealdata::Window> windows;
    for (const QSharedPointer<SelectionGroup> &group : Session().data()->selectionGroups())
        for (const QSharedPointer<Selection> &s : group->selections())
            for (const terealdata::Export &e : exports)
                if (s->startTimestamp() >= e.start && s->startTimestamp() <= e.start + e.seconds.max())
                    windows << terealdata::Window{group->name(), e.file, s->startTimestamp() - e.start,
                                                  s->endTimestamp() - e.start};
    return windows;
}

// The channels under the export's column titles: a name shared by several channels carries the
// channel's type.
QHash<QString, QSharedPointer<TimeSeriesData>> channelsByTitle()
{
    const auto channels = Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());
    QHash<QString, QSharedPointer<TimeSeriesData>> titled;
    for (const QSharedPointer<TimeSeriesData> &channel : channels) {
        const auto same = std::count_if(channels.begin(), channels.end(),
                                        [&](const auto &other) { return other->name() == channel->name(); });
        titled.insert(
            same > 1 ? QStringLiteral("%1 (%2)").arg(channel->name(), TimeSeriesData::typeAsString(channel->type()))
                     : channel->name(),
            channel);
    }
    return titled;
}

// Whether a tree cell, "value ± 2SE" rounded as the tree rounds it, shows the exported value.
bool shownAs(const QString &text, const QString &exported)
{
    const QString pm = QStringLiteral(" \u00b1 ");
    const QString shown = text.section(pm, 0, 0).trimmed();
    if (exported.isEmpty())
        return shown == QLatin1String("-") || shown.isEmpty() || shown == QLatin1String("nan");
    bool ok = false;
    const double value = exported.toDouble(&ok);
    const double v = shown.toDouble(&ok);
    if (!ok)
        return false;
    const QString mantissa = shown.section(QLatin1Char('E'), 0, 0);
    const int dot = mantissa.indexOf(QLatin1Char('.'));
    const int decimals = dot < 0 ? 0 : mantissa.size() - dot - 1;
    const int exponent = shown.contains(QLatin1Char('E')) ? shown.section(QLatin1Char('E'), 1).toInt() : 0;
    double unit = std::pow(10.0, exponent - decimals);
    // Above 100 the tree rounds both to the second digit of the uncertainty.
    const double spread = text.section(pm, 1).trimmed().toDouble(&ok);
    if (ok && exponent == 0 && spread >= 100.0)
        unit = std::max(unit, std::pow(10.0, std::floor(std::log10(spread)) - 1.0));
    return std::fabs(value - v) <= 0.5 * unit * (1.0 + 1e-9) + 1e-12 * std::fabs(v);
}

QList<QStringList> readCsv(const QString &path)
{
    QList<QStringList> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << line.split(QLatin1Char(','));
    return rows;
}

} // namespace

class Acceptance : public QObject
{
    Q_OBJECT

public:
    explicit Acceptance(bool reopen) : m_reopen(reopen) {}

private Q_SLOTS:
    void firstStep()
    {
        if (m_reopen)
            QSKIP("the second step");
        if (!QFileInfo::exists(s_exports))
            QSKIP("The folder of real exports is not there.");
        QCOMPARE(visible<WelcomeWidget>().size(), 1);
        WelcomeWidget *start = visible<WelcomeWidget>().at(0);
        MIRELO_SCREENSHOT(start, QStringLiteral("1-start.png"));

        // New session: the import window.
        QTest::mouseClick(child<QToolButton>(start, "newButton"), Qt::LeftButton);
        QTRY_COMPARE(visible<ImportWidget>().size(), 1);
        ImportWidget *import = visible<ImportWidget>().at(0);
        import->resize(1150, 750);

        // The five exports, dropped as a folder.
        QTemporaryDir folder;
        for (const QString &name : QDir(s_exports).entryList({QStringLiteral("*.csv")}, QDir::Files))
            QVERIFY(QFile::copy(QDir(s_exports).filePath(name), folder.filePath(name)));
        QSignalSpy loaded(child<DataFilesModel>(import, "dataFilesModel"), &DataFilesModel::dataProcessed);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(folder.path())});
        QWidget *target = child<QWidget>(import, "label_9");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 60000);
        QCOMPARE(child<DataFilesModel>(import, "dataFilesModel")->rowCount(), 5);
        // The plot follows the current file: click the first one, then select them all again.
        QTableView *files = child<QTableView>(import, "dataFilesTable");
        QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::NoModifier,
                          files->visualRect(files->model()->index(0, 0)).center());
        QTest::mouseClick(child<QToolButton>(import, "allDataButton"), Qt::LeftButton);
        QCOMPARE(files->selectionModel()->selectedRows().size(), 5);
        // One graph per file (beside the on/off signal of the ablations found in it).
        const auto fileGraphs = [plot = child<ImportCustomPlot>(import, "syncPlot")] {
            int n = 0;
            for (int g = 0; g < plot->graphCount(); ++g)
                n += plot->graph(g)->valueAxis() == plot->yAxis ? 1 : 0;
            return n;
        };
        QTRY_COMPARE(fileGraphs(), 5);
        MIRELO_SCREENSHOT(import, QStringLiteral("2-import-files.png"));
        // This analyst makes the selections by hand: every ablation found in the signal left out, as
        // "Toggle inclusion" on all of them does.
        QTableView *samples = child<QTableView>(import, "logSamplesTable");
        QTRY_VERIFY(samples->model()->rowCount() > 0);
        for (int r = 0; r < samples->model()->rowCount(); ++r)
            samples->model()->setData(samples->model()->index(r, 0), true, LogSamplesModel::SampleExcludedRole);
        for (int page = 0; page < 3; ++page)
            child<QPushButton>(import, "continueButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(visible<PlenarWindow>().size(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(visible<ImportWidget>().isEmpty(), 60000);
        PlenarWindow *window = visible<PlenarWindow>().at(0);
        QTRY_VERIFY_WITH_TIMEOUT(Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()).size() > 5,
                                 60000);

        // Create › Group: the calcite samples' group.
        QAction *newGroup = createEntry(window, QStringLiteral("Group"));
        QVERIFY(newGroup);
        {
            appkit::ModalAnswer dialog([](QWidget *modal) {
                if (modal->windowTitle() != QStringLiteral("Create selection group"))
                    return;
                modal->findChild<QLineEdit *>()->setText(QStringLiteral("Calcite"));
                auto *kind = modal->findChild<QComboBox *>();
                kind->setCurrentIndex(kind->findText(QStringLiteral("Sample")));
                modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
            newGroup->trigger();
        }
        QVERIFY(Session().data()->selectionGroupNames().contains(QStringLiteral("Calcite")));

        // Create › Selections: the gas before each ablation, the two glasses in both standards, the
        // first calcite window of each sample.
        QAction *selections = createEntry(window, QStringLiteral("Selections"));
        QVERIFY(selections);
        {
            appkit::ModalAnswer dialog([](QWidget *modal) {
                if (!qobject_cast<CreateSelectionsDialog *>(modal))
                    return;
                createSelections(modal, QString(), QStringLiteral("Baseline"), 2, 13, true);
                createSelections(modal, QStringLiteral("STD"), QStringLiteral("G_NIST610"), 30, 48, false);
                createSelections(modal, QStringLiteral("STD"), QStringLiteral("G_NIST612"), 108, 47, false);
                createSelections(modal, QStringLiteral("A1"), QStringLiteral("Calcite"), 24, 26, false);
                child<QDialogButtonBox>(modal, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
            });
            selections->trigger();
        }
        const QJsonObject groups = summary().value(QStringLiteral("groups")).toObject();
        QCOMPARE(groups.value(QStringLiteral("Baseline")).toArray().size(), 5);
        QCOMPARE(groups.value(QStringLiteral("G_NIST610")).toArray().size(), 2);
        QCOMPARE(groups.value(QStringLiteral("G_NIST612")).toArray().size(), 2);
        QCOMPARE(groups.value(QStringLiteral("Calcite")).toArray().size(), 3);

        // From the tree: the gas as the mean of its windows, G_NIST610 as the trace-elements primary.
        auto *view = window->findChild<DataTreeView *>();
        QVERIFY(view);
        QVERIFY(triggerOnGroup(view, QStringLiteral("Baseline"), {"Setup", "Spline type", "MeanMean"}));
        QVERIFY(triggerOnGroup(view, QStringLiteral("G_NIST610"), {"Setup", "Use as trace elements primary"}));
        QCOMPARE(Session().data()->selectionGroup(QStringLiteral("Baseline"))->splineType(), Interpolator::MeanMean);
        TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
        QCOMPARE(scheme->setting(QStringLiteral("DefaultRefMat")).toString(), QStringLiteral("G_NIST610"));
        MIRELO_SCREENSHOT(window, QStringLiteral("3-session.png"));

        // Process: one "_ppm" channel per input, equal point by point to the reduction by hand.
        child<QToolButton>(window, "processButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->runInProgress(), 300000);
        QVERIFY(scheme->finishedSuccessfully());
        std::vector<terealdata::Export> exports;
        for (const QString &name : QDir(s_exports).entryList({QStringLiteral("*.csv")}, QDir::Files))
            exports.push_back(terealdata::readExport(QDir(s_exports).filePath(name)));
        const QList<terealdata::Window> windows = windowsOfSelections(exports);
        QCOMPARE(windows.size(), 12);
        const terealdata::IndependentReduction hand(exports, windows, Session().RMs());
        const terealdata::IndependentReduction::Mode mode{"as set", scheme->setting("Full-Quant").toBool(),
                                                          scheme->setting("UseRatios").toBool()};
        qInfo() << "full-quant:" << mode.fullQuant << "ratios:" << mode.ratios;
        int compared = 0;
        for (const QString &ch : terealdata::kChannels) {
            const auto out = Session().data()->timeSeries(ch + QStringLiteral("_ppm"), TimeSeriesData::tsOutput);
            QVERIFY2(out, qPrintable(ch));
            const arma::vec &time = *out->time();
            for (const terealdata::Window &w : windows) {
                if (w.group == QLatin1String("Baseline"))
                    continue;
                const terealdata::Export &e = terealdata::exportIn(exports, w.file);
                const arma::uvec rows = hand.points(w);
                const arma::uvec at = arma::find(time >= e.start + w.from && time <= e.start + w.to);
                const QString where = QStringLiteral("%1 %2 %3").arg(ch, w.group, w.file);
                QCOMPARE(at.n_elem, rows.n_elem);
                QVERIFY2(arma::approx_equal(arma::vec(time.elem(at)), arma::vec(e.start + e.seconds.elem(rows)),
                                            "absdiff", 1e-6),
                         qPrintable(where));
                const arma::vec got = out->data()->elem(at);
                const arma::vec want = hand.expected(w, ch, mode).elem(rows);
                QVERIFY2(got.is_finite(), qPrintable(where));
                QVERIFY2(arma::approx_equal(got, want, "reldiff", 1e-9), qPrintable(where));
                ++compared;
            }
        }
        QCOMPARE(compared, 9 * 7);
        // The tree follows the store through queued signals.
        const auto treeColumns = [view] {
            QStringList names;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                names << view->model()->headerData(c, Qt::Horizontal).toString();
            return names;
        };
        const auto allShown = [&treeColumns] {
            const QStringList names = treeColumns();
            return std::all_of(terealdata::kChannels.begin(), terealdata::kChannels.end(),
                               [&names](const QString &ch) { return names.contains(ch + QStringLiteral("_ppm")); });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(allShown(), qPrintable(treeColumns().join(QLatin1Char(','))), 30000);
        const QStringList columns = treeColumns();
        // As a user looks at them: the groups open, the first calcite selection's "_ppm" figures in view.
        view->expandAll();
        const int ppm = int(columns.indexOf(QStringLiteral("Mg24_ppm")));
        for (int g = 0; g < view->model()->rowCount(); ++g) {
            const QModelIndex group = view->model()->index(g, 0);
            if (group.data(DataModel::GroupRole).value<QSharedPointer<SelectionGroup>>()->name() ==
                QLatin1String("Calcite"))
                view->scrollTo(view->model()->index(0, ppm, group), QAbstractItemView::PositionAtCenter);
        }
        MIRELO_SCREENSHOT(window, QStringLiteral("4-processed.png"));
        // What the tree shows of the calcite selections, for the user guide (checked against the csv below).
        {
            const QStringList shown{QStringLiteral("Mg24_ppm"), QStringLiteral("Mn55_ppm"), QStringLiteral("Sr88_ppm"),
                                    QStringLiteral("Ba138_ppm")};
            QList<QStringList> figures{QStringList{QStringLiteral("Start")} + shown};
            const int start = int(columns.indexOf(QStringLiteral("Start")));
            QVERIFY(start >= 0);
            for (int g = 0; g < view->model()->rowCount(); ++g) {
                const QModelIndex group = view->model()->index(g, 0);
                if (group.data(DataModel::GroupRole).value<QSharedPointer<SelectionGroup>>()->name() !=
                    QLatin1String("Calcite"))
                    continue;
                for (int k = 0; k < view->model()->rowCount(group); ++k) {
                    QStringList row{view->model()->index(k, start, group).data().toString()};
                    for (const QString &name : shown)
                        row << view->model()->index(k, int(columns.indexOf(name)), group).data().toString();
                    figures << row;
                }
            }
            QCOMPARE(figures.size(), 4);
            QVERIFY(writeFigures(QStringLiteral("calcite-ppm.md"), figures));
        }

        // Export to xlsx and csv: the csv holds the tree's figures.
        {
            ExportFileWidget *form = exportkit::openForm(*window);
            QVERIFY(form);
            exportkit::choose(form, true, true);
            child<QCheckBox>(form, "startTimeCheckBox")->setChecked(true);
            auto *sorting = child<QComboBox>(form, "sortByComboBox");
            sorting->setCurrentIndex(sorting->findText(QStringLiteral("by group then time")));
            MIRELO_SCREENSHOT(form, QStringLiteral("5-export.png"));
            exportkit::Modals modals({exportkit::chooseFile(s_home + QStringLiteral("/results"))});
            child<QPushButton>(form, "exportButton")->click();
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(s_home + QStringLiteral("/results.xlsx")).size() > 0 &&
                                         QFileInfo(s_home + QStringLiteral("/results_results.csv")).size() > 0,
                                     60000);
        }
        const QList<QStringList> table = readCsv(s_home + QStringLiteral("/results_results.csv"));
        QVERIFY(!table.isEmpty());
        const QStringList header = table.first();
        QCOMPARE(header.mid(0, 3), (QStringList{"Group", "Selection", "Start Time"}));
        const auto titled = channelsByTitle();
        int cells = 0, rows = 0;
        for (int r = 1; r < table.size(); ++r) {
            const QStringList &row = table.at(r);
            QCOMPARE(row.size(), header.size());
            // The tree's row of the selection that starts when the exported one does.
            QModelIndex found;
            QAbstractItemModel *model = view->model();
            for (int g = 0; g < model->rowCount(); ++g) {
                const QModelIndex group = model->index(g, 0);
                for (int k = 0; k < model->rowCount(group); ++k) {
                    const auto s =
                        model->index(k, 0, group).data(DataModel::SelectionRole).value<QSharedPointer<Selection>>();
                    if (s && s->group()->name() == row.at(0) &&
                        s->startDateTime().toString(Qt::ISODateWithMs) == row.at(2))
                        found = model->index(k, 0, group);
                }
            }
            QVERIFY2(found.isValid(), qPrintable(row.mid(0, 3).join(QLatin1Char(','))));
            QVERIFY(row.at(0) != QLatin1String("Baseline"));
            ++rows;
            for (int c = 3; c < header.size(); ++c) {
                if (!titled.contains(header.at(c)))
                    continue; // an uncertainty or count column
                int column = -1;
                for (int t = 0; t < model->columnCount(found.parent()); ++t)
                    if (model->index(found.row(), t, found.parent())
                            .data(DataModel::ChannelRole)
                            .value<QSharedPointer<TimeSeriesData>>() == titled.value(header.at(c)))
                        column = t;
                QVERIFY2(column >= 0, qPrintable(header.at(c)));
                const QString shown = model->index(found.row(), column, found.parent()).data().toString();
                QVERIFY2(shownAs(shown, row.at(c)),
                         qPrintable(
                             QStringLiteral("%1 %2: tree %3, csv %4").arg(row.at(0), header.at(c), shown, row.at(c))));
                ++cells;
            }
        }
        // A first export holds the sample and reference groups: the seven windows without the gas.
        QCOMPARE(rows, 7);
        // ... and their output channels: nine "_ppm" figures in each row.
        QVERIFY2(cells >= 7 * 9, qPrintable(QString::number(cells)));

        // Save As "run1", then Quit: the event loop ends.
        {
            appkit::ModalAnswer save([](QWidget *modal) {
                if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                    files->selectFile(s_home + QStringLiteral("/run1"));
                    static_cast<QDialog *>(files)->accept();
                }
            });
            child<QAction>(window, "actionSave_Session_As")->trigger();
        }
        QVERIFY(waitIo());
        QVERIFY(QFileInfo::exists(sessionPath()));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("mirelo plenar - run1.mi4"));
        MIRELO_SCREENSHOT(window, QStringLiteral("6-saved.png"));
        QFile written(summaryPath());
        QVERIFY(written.open(QIODevice::WriteOnly));
        const QJsonObject saved = summary();
        written.write(QJsonDocument(saved).toJson());
        written.close();

        // Save and open both put the file first in the recent list: it is opened once, in a new window.
        {
            appkit::ModalAnswer open([](QWidget *modal) {
                if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                    files->selectFile(sessionPath());
                    static_cast<QDialog *>(files)->accept();
                }
            });
            child<QAction>(window, "actionOpen_Session")->trigger();
        }
        QVERIFY(waitIo());
        QTRY_VERIFY(window->isHidden());
        QCOMPARE(visible<PlenarWindow>().size(), 1);
        window = visible<PlenarWindow>().at(0);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("mirelo plenar - run1.mi4"));
        QTRY_COMPARE_WITH_TIMEOUT(summary(), saved, 60000);

        // The open's changes may start an automatic run, during which Quit is refused: let it end.
        QTRY_VERIFY_WITH_TIMEOUT(!window->runInProgress(), 300000);
        // Quit; a save question, if the open left the session marked, is answered Discard.
        qInfo() << "modified after the open:" << Session().sessionModified();
        appkit::ModalAnswer discard([](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            if (QAbstractButton *button = box->button(QMessageBox::Discard)) {
                button->click();
                return;
            }
            qWarning() << "unexpected box:" << box->text();
            box->reject();
        });
        QTimer::singleShot(0, window, [window] { child<QAction>(window, "actionQuit")->trigger(); });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        giveUp.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void secondStep()
    {
        if (!m_reopen)
            QSKIP("the first step");
        // The first step skips without the real exports, and then leaves no session to reopen.
        if (!QFileInfo::exists(s_exports))
            QSKIP("The folder of real exports is not there.");
        QFile stored(summaryPath());
        QVERIFY2(stored.open(QIODevice::ReadOnly), "the first step left no session");
        const QJsonObject expected = QJsonDocument::fromJson(stored.readAll()).object();

        QCOMPARE(visible<WelcomeWidget>().size(), 1);
        WelcomeWidget *start = visible<WelcomeWidget>().at(0);
        QLabel *entry = nullptr;
        for (QLabel *label : start->findChildren<QLabel *>())
            if (label->text().contains(sessionPath().toHtmlEscaped()))
                entry = label;
        QVERIFY(entry);
        MIRELO_SCREENSHOT(start, QStringLiteral("7-recent.png"));
        emit entry->linkActivated(sessionPath());
        QTRY_COMPARE(visible<PlenarWindow>().size(), 1);
        QVERIFY(waitIo());
        PlenarWindow *window = visible<PlenarWindow>().at(0);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("mirelo plenar - run1.mi4"));

        // The open reads the channels on a worker: every one of them is back, then the values.
        const QJsonObject before = expected.value(QStringLiteral("channels")).toObject();
        QTRY_COMPARE_WITH_TIMEOUT(summary().value(QStringLiteral("channels")).toObject().keys(), before.keys(), 60000);
        QVERIFY(waitIo());
        const QJsonObject found = summary();
        QCOMPARE(found.value(QStringLiteral("groups")), expected.value(QStringLiteral("groups")));
        const QJsonObject channels = found.value(QStringLiteral("channels")).toObject();
        for (const QString &name : before.keys()) {
            const QJsonArray a = channels.value(name).toArray(), b = before.value(name).toArray();
            QCOMPARE(a.at(0).toDouble(), b.at(0).toDouble());
            QVERIFY(b.at(0).toDouble() > 0);
            const double sum = a.at(1).toDouble(), expectedSum = b.at(1).toDouble();
            QVERIFY2(
                std::abs(sum - expectedSum) <= 1e-12 * std::abs(expectedSum),
                qPrintable(
                    QStringLiteral("%1: %2 against %3").arg(name).arg(sum, 0, 'g', 17).arg(expectedSum, 0, 'g', 17)));
        }
        // The open's task ended at 100 %: the corner progress bar is gone.
        QWidget *bar = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->cornerWidget(Qt::TopRightCorner);
        QVERIFY(qobject_cast<QProgressBar *>(bar));
        QTRY_VERIFY(!bar->isVisible());
        MIRELO_SCREENSHOT(window, QStringLiteral("8-reopened.png"));
    }

private:
    bool m_reopen;
};

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool reopen = args.removeAll(QStringLiteral("--reopen")) > 0;
    if (!reopen)
        QDir(s_home).removeRecursively();
    if (!QDir().mkpath(s_home))
        return 2;
    qputenv("HOME", QFile::encodeName(s_home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(s_home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(s_home + QStringLiteral("/.local/share")));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
    QCoreApplication::setApplicationName(QStringLiteral("mirelo-plenar"));
    // Test-mode settings: no news request, the exports' date format; selection means without
    // outlier rejection, as the reduction by hand takes them.
    QSettings().setValue(QStringLiteral("LastNewsFetch"), QDate::currentDate());
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    QSettings().setValue(QStringLiteral("Stats/NormalDefault"), int(TimeSeriesData::smMeanNoOutlierRejection));

    // Qt's own file dialogs, which the stages answer, not the desktop's.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    std::unique_ptr<MPApplication> app = startUp(argc, argv);
    Acceptance stages(reopen);
    const int failures = QTest::qExec(&stages, args);
    shutDown(std::move(app));
    return failures == 0 ? 0 : 1;
}

#include "acceptance.moc"
