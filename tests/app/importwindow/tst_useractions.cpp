#include "import/groupsmodel.h"
#include "import/importcustomplot.h"
#include "import/importsettings.h"
#include "testregistry.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

QStringList items(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

// The plots' routines and the small user actions on a loaded window.
class TestUserActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { wfx::useAgilentDates(); }
    void init()
    {
        wfx::clearWindowSettings();
        m_dir.reset(new QTemporaryDir);
        wfx::writeRun(m_dir->path(), 2, 0.0);
        // A third file with other channels.
        wfx::writeFile(
            QDir(m_dir->path()).filePath("other.csv"),
            wfx::agilentCsv("X", 600, 40, 0.25, {"U238", "Pb208", "Ca43"}, [](int, double) { return 10.0; }));
        m_window.reset(new ImportWidget);
        QVERIFY(wfx::scanAndWait(m_window.get(), m_dir->path()));
    }
    void cleanup() { m_window.reset(); }

    // Both plot selectors list TotalBeam first, then the channels by mass; only the baselines one ends with "All
    // channels".
    void channelSelectors()
    {
        ImportWidget *w = m_window.get();
        QCOMPARE(items(wfx::child<QComboBox>(w, "destinationsChannelComboBox")),
                 QStringList({"TotalBeam", "Ca43", "Sr88", "Pb208", "U238"}));
        QCOMPARE(items(wfx::child<QComboBox>(w, "baselinesChannelComboBox")),
                 QStringList({"TotalBeam", "Ca43", "Sr88", "Pb208", "U238", "All channels"}));
    }

    // The synchronisation channel survives a change of the current file only when the new file has it.
    void syncChannelFollowsTheCurrentFile()
    {
        ImportWidget *w = m_window.get();
        auto *files = wfx::child<QTableView>(w, "dataFilesTable");
        auto *channel = wfx::child<QComboBox>(w, "syncChannelComboBox");
        int other = -1, plain = -1;
        for (int r = 0; r < files->model()->rowCount(); ++r) {
            const QStringList names = files->model()->index(r, 0).data(DataFilesModel::ChannelNamesRole).toStringList();
            (names.contains("U238") ? other : plain) = r;
        }
        files->setCurrentIndex(files->model()->index(plain, 0));
        channel->setCurrentText("Sr88");
        files->setCurrentIndex(files->model()->index(other, 0));
        QCOMPARE(channel->currentIndex(), -1);
        QCOMPARE(items(channel).first(), QStringLiteral("TotalBeam"));
        channel->setCurrentText("Ca43");
        files->setCurrentIndex(files->model()->index(plain, 0));
        QCOMPARE(channel->currentText(), QStringLiteral("Ca43"));
    }

    // Drawn files, the sample on/off graphs, labels only where they fit, and the intensity rescale rule.
    void syncPlot()
    {
        ImportWidget *w = m_window.get();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *plot = wfx::child<ImportCustomPlot>(w, "syncPlot");
        auto *channel = wfx::child<QComboBox>(w, "syncChannelComboBox");
        channel->setCurrentText("TotalBeam");
        wfx::selectRows(wfx::child<QTableView>(w, "dataFilesTable"), {0, 1, 2});
        wfx::selectRows(wfx::child<QTableView>(w, "logSamplesTable"), {0, 1});
        w->updateSyncPlot();
        // Three files, the log file's samples, the two selected samples.
        QCOMPARE(plot->graphCount(), 5);
        QCOMPARE(plot->property("FileCount").toInt(), 3);
        QCOMPARE(plot->property("SampleCount").toInt(), 2);
        QCOMPARE(plot->graph(0)->pen().color(), QColor(0, 0, 255));
        QCOMPARE(plot->graph(4)->lineStyle(), QCPGraph::lsStepLeft);
        QCOMPARE(plot->yAxis2->range().upper, 1.33);
        // Zoomed to the files and widened by 1.2: a 40 s file is far wider than its label.
        int shown = 0;
        for (int i = 0; i < plot->itemCount(); ++i)
            shown += plot->item(i)->visible() ? 1 : 0;
        QCOMPARE(plot->itemCount(), 5);
        QVERIFY(shown >= 1);
        // Far outside the visible range, every label is hidden.
        plot->xAxis->setRange(0, 1);
        for (int i = 0; i < plot->itemCount(); ++i)
            QVERIFY(!plot->item(i)->visible());
        // The update zooms back to the files: its new labels follow the rule at the new range, in one replot.
        QSignalSpy replots(plot, &QCustomPlot::afterReplot);
        w->updateSyncPlot();
        QCOMPARE(replots.count(), 1);
        int shownAgain = 0;
        for (int i = 0; i < plot->itemCount(); ++i)
            shownAgain += plot->item(i)->visible() ? 1 : 0;
        QCOMPARE(shownAgain, shown);
        // Panning alone does not rescale the intensity axis; the channel does.
        plot->rescaleTime();
        plot->yAxis->setRange(-5, -4);
        w->updateSyncPlot();
        Settings::setZoomToNothing(Settings::instance(), true);
        plot->yAxis->setRange(-5, -4);
        w->updateSyncPlot();
        QCOMPARE(plot->yAxis->range().upper, -4.0);
        auto *files = wfx::child<QTableView>(w, "dataFilesTable");
        files->setCurrentIndex(files->model()->index(0, 0));
        wfx::selectRows(files, {0, 1, 2});
        channel->setCurrentText("Ca43");
        QCOMPARE(channel->currentText(), QStringLiteral("Ca43"));
        w->updateSyncPlot();
        QVERIFY(plot->yAxis->range().upper > 0);
        // Labels off: none drawn.
        Settings::setImportShowLabels(Settings::instance(), false);
        w->updateSyncPlot();
        QCOMPARE(plot->itemCount(), 0);
    }

    void destinationsPlot()
    {
        ImportWidget *w = m_window.get();
        w->matchDestinations();
        wfx::child<QStackedWidget>(w, "stackedWidget")->setCurrentIndex(2);
        auto *plot = wfx::child<ImportCustomPlot>(w, "destinationsPlot");
        // Two destinations, one range each; TotalBeam of all three files.
        QCOMPARE(plot->itemCount(), 2);
        QCOMPARE(plot->graphCount(), 3);
        auto *rect = qobject_cast<QCPItemRect *>(plot->item(0));
        QVERIFY(rect);
        // Nothing selected: every group faded.
        QCOMPARE(rect->brush().color().alpha(), 100);
        QCOMPARE(plot->yAxis2->range().upper, 1.0);
    }

    void offsetActions()
    {
        ImportWidget *w = m_window.get();
        LogSamplesModel *model = wfx::logModel(w);
        // The table sorts by start, as the model holds the samples: row 0 is sample 0.
        model->setData(model->index(0, 0), 3.0, LogSamplesModel::SampleOffsetRole);
        wfx::selectRows(wfx::child<QTableView>(w, "logSamplesTable"), {0});
        auto *left = wfx::child<QToolButton>(w, "adjustLeftButton");
        left->click();
        left->click();
        QCOMPARE(model->samples().at(0).offset, 1.0);

        // A fixed offset for the selected rows, not added.
        wfx::selectRows(wfx::child<QTableView>(w, "logSamplesTable"), {0, 1});
        wfx::answerNextModal(w, [](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            dialog->setDoubleValue(12.5);
            dialog->accept();
        });
        wfx::child<QToolButton>(w, "offsetButton")->click();
        QCOMPARE(wfx::offsets(w), QList<double>({12.5, 12.5}));
    }

    // A crop whose two parts exceed the sample is not written; equal to it, it is.
    void crops()
    {
        ImportWidget *w = m_window.get();
        const double t0 = wfx::baseSeconds();
        wfx::logModel(w)->appendLogFile(
            wfx::logFile({wfx::sample("nine", t0 + 1000, t0 + 1009), wfx::sample("ten", t0 + 1100, t0 + 1110)}));
        auto *table = wfx::child<QTableView>(w, "selectionsTable");
        QList<int> rows;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            const QString name =
                table->model()->index(r, 0).data(LogSamplesModel::LogSampleRole).value<LogSample>().name;
            if (name == "nine" || name == "ten")
                rows << r;
        }
        wfx::selectRows(table, rows);
        wfx::answerNextModal(w, [](QWidget *modal) {
            modal->findChild<QDoubleSpinBox *>("startCropSpinBox")->setValue(5.0);
            modal->findChild<QDoubleSpinBox *>("endCropSpinBox")->setValue(5.0);
            qobject_cast<QDialog *>(modal)->accept();
        });
        wfx::child<QToolButton>(w, "cropsButton")->click();
        for (const LogSample &s : wfx::logModel(w)->samples()) {
            if (s.name == "nine")
                QCOMPARE(s.startCrop + s.endCrop, 0.0);
            if (s.name == "ten")
                QCOMPARE(s.startCrop + s.endCrop, 10.0);
        }
    }

    void setAndClearDestinations()
    {
        ImportWidget *w = m_window.get();
        auto *table = wfx::child<QTableView>(w, "selectionsTable");
        wfx::selectRows(table, {0, 1});
        wfx::answerNextModal(w, [](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Destination"));
            QCOMPARE(dialog->labelText(), QStringLiteral("Destination group name"));
            dialog->setTextValue("Zircons");
            dialog->accept();
        });
        wfx::child<QToolButton>(w, "destSetButton")->click();
        auto *groups = wfx::child<GroupsModel>(w, "groupsModel");
        QCOMPARE(groups->rowCount(), 1);
        QCOMPARE(groups->groups().first().name, QStringLiteral("Zircons"));
        QCOMPARE(int(groups->groups().first().count), 2);
        wfx::selectRows(table, {0});
        wfx::child<QToolButton>(w, "destClearButton")->click();
        QCOMPARE(int(groups->groups().first().count), 1);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ImportWidget> m_window;
};

MIRELO_TEST(TestUserActions)
#include "tst_useractions.moc"
