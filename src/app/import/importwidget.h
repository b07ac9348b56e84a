#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>
#include <memory>

class DataFilesModel;
class QCPAbstractLegendItem;
class QCPRange;
class QCPLegend;
class GroupsModel;
class LogSamplesModel;
class QCheckBox;
class QLabel;
class QTimer;
class QComboBox;
class QMenu;
class QMouseEvent;
class QProgressDialog;
class QSlider;
class QSortFilterProxyModel;
class QTableView;
class QToolButton;
class SignalSelectionsPanel;
struct BaselinePreviewResult;

namespace Ui {
class ImportWidget;
}

// The import wizard: a folder of data files and laser logs, the laser log's clock aligned with
// the data's, destinations for the laser-log samples, a baseline preview, and the hand-over to
// the session.
class ImportWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImportWidget(QWidget *parent = nullptr);
    ~ImportWidget() override;

    void reset();
    void scanFolder(const QString &path);
    void matchDestinations();
    void alignToFirstDataFile();
    // Computes the offsets on a worker; they are written when it ends (not when cancelled).
    void synchronise();
    void importSelectedData();
    // Computes the preview on a worker; the newest result is drawn.
    void updateBaselinesPlot();
    void updateSyncChannels();
    void updateSyncPlot();
    void updateSyncPlotLabels();
    void updateDestinationsPlot();
    // Without laser logs: the ablations found in the data's signal become the samples to place.
    void proposeSignalSelections();
    // Whether laser-log files (not selections from the signal) give the samples.
    bool hasLaserLogs() const;
    // The note above the tables: no laser log, or a laser log that does not fit the data.
    void updateLaserLogNote();
    // Once the scanned folder's files are read: with no data file read, "No data files found" and what the
    // folder holds, and Continue disabled.
    void updateNoDataNote();

    // Whether a synchronisation or a baseline preview is being computed.
    bool synchronising() const;
    bool previewing() const;

Q_SIGNALS:
    void importAboutToFinish();
    void aborted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct SyncRun;

    void initWidgets();
    void setupConnections();
    void setupShortcuts();
    void onSyncPlotMousePress(QMouseEvent *event);
    void onSyncPlotMouseMove(QMouseEvent *event);
    void onSyncPlotMouseRelease(QMouseEvent *event);
    void continueClicked();
    void backClicked();
    void placeChannelBoxes();
    // The labels' fit rule at the sync plot's current range, and the time axis's format for range.
    void applySyncPlotLabelRules();
    void setSyncTimeFormat(const QCPRange &range);

    // The reactions: body runs in a guard that logs what it throws and keeps the window usable.
    void guarded(const QString &origin, const std::function<void()> &body);

    QList<int> selectedSourceRows(QTableView *table, QSortFilterProxyModel *proxy) const;
    void drawBaselinePreview(const BaselinePreviewResult &result);
    void showDataFileMenu(const QPoint &at);
    void showLogSampleMenu(const QPoint &at);
    void showColumnMenu(QTableView *table, const QPoint &at);
    void showZoomMenu(const QPoint &at);
    void chooseColor(int which);
    void refillChannelSelectors();
    void setDestinationDialog();
    void clearDestinations();
    void cropDialog();
    void highlightLegendItem(QCPLegend *legend, QCPAbstractLegendItem *item);

    Ui::ImportWidget *ui;
    DataFilesModel *m_dataFilesModel = nullptr;
    QSortFilterProxyModel *m_dataFilesProxy = nullptr;
    LogSamplesModel *m_logSamplesModel = nullptr;
    QSortFilterProxyModel *m_logSamplesProxy = nullptr;
    GroupsModel *m_groupsModel = nullptr;
    QSortFilterProxyModel *m_selectionsProxy = nullptr;
    double m_dragStartTime = 0.0;
    QMenu *m_syncMenu = nullptr;
    QComboBox *m_syncChannelComboBox = nullptr;
    QComboBox *m_syncMethodComboBox = nullptr;
    QComboBox *m_syncDataModeComboBox = nullptr;
    QCheckBox *m_showAllSamplesCheckBox = nullptr;
    QCheckBox *m_showLabelsCheckBox = nullptr;
    QToolButton *m_sampleColorButton = nullptr;
    QToolButton *m_dataColorButton = nullptr;
    QToolButton *m_logColorButton = nullptr;
    QSlider *m_matchRatioSlider = nullptr;
    QCheckBox *m_removeSuffixesCheckBox = nullptr;
    QComboBox *m_destinationsChannelComboBox = nullptr;
    QComboBox *m_baselinesChannelComboBox = nullptr;
    SignalSelectionsPanel *m_signalPanel = nullptr;
    QLabel *m_logNote = nullptr;
    QLabel *m_noDataNote = nullptr;
    // The folder of the last scan and the laser logs it found.
    QString m_scannedFolder;
    QStringList m_scannedLaserLogs;
    // Coalesces the note's updates after loads and edits.
    QTimer *m_noteTimer = nullptr;
    double m_signalThreshold = 0.0;
    bool m_importStarted = false;

    // Work on the global pool.
    std::shared_ptr<SyncRun> m_syncRun;
    QProgressDialog *m_syncProgress = nullptr;
    int m_previewGeneration = 0;
    int m_previewsRunning = 0;
    bool m_legendConnected = false;
    // Set while updateSyncPlot moves the sync plot's ranges; the range reaction then runs once at its end.
    bool m_syncPlotUpdating = false;
    bool m_syncRangeMoved = false;
};
