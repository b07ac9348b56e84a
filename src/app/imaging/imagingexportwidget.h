#pragma once

#include "mireloarray.h"
#include "mireloimaging.h"

#include <QColor>
#include <QFuture>
#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

class DataWriter;
class ImageManager;
class MireloImage;
class QCheckBox;
class QComboBox;
class QGraphicsView;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// The dialogs of the export form, real ones by default; the tests answer them.
struct ImagingExportDialogs
{
    // A folder, or empty when cancelled.
    std::function<QString(QWidget *parent, const QString &caption, const QString &start)> chooseFolder;
    std::function<void(QWidget *parent, const QString &title, const QString &text)> warn;
    // True for Ok; *dontShowAgain tells the box's check box.
    std::function<bool(bool *dontShowAgain)> confirmExcel;
    // An invalid colour when cancelled.
    std::function<QColor(const QColor &current, QWidget *parent)> chooseColor;
    std::function<void(const QString &folder)> openFolder;

    static ImagingExportDialogs real();
};

// Chooses what the imaging export writes and where, keeps a default choice, and runs the export:
// overview, metadata and citations at once, then each map's picture and matrix, the matrices on
// the global pool and the plots on this thread, one per pass of the event loop.
class ImagingExportWidget : public QWidget
{
    Q_OBJECT

public:
    // What one run's per-map steps take with them.
    struct Options
    {
        MireloImaging::DataExportFormat dataFormat = MireloImaging::DataExportFormat::Excel;
        QString exportPath;
        bool matrices = false;
        bool transparency = false;
        MireloImaging::ImageExportFormat imageFormat = MireloImaging::ImageExportFormat::PDF;
        QString rootName;
        QString extension;
        QColor backgroundColor;
        bool useBackground = false;
    };

    ImagingExportWidget(ImageManager *manager, QGraphicsView *overview, QWidget *parent = nullptr);
    // Cancels the remaining maps, waits for the workers, drops the queued plots and clears the task.
    ~ImagingExportWidget() override;

    void setDialogs(ImagingExportDialogs dialogs) { m_dialogs = std::move(dialogs); }
    // The configuration record shown by the controls.
    QVariantMap configuration() const;
    static QVariantMap defaultConfiguration();
    // True while maps of a run are still being written.
    bool isRunning() const;

    // The table of a map: its transpose turned upside down, cell (r, c) = M(c, C - 1 - r).
    static arma::fmat matrixTable(const arma::fmat &matrix);
    // "<folder>/<root> <table>" with the data format's extension.
    static QString dataFileName(const Options &options, const QString &tableName);
    static std::unique_ptr<DataWriter> createDataWriter(const Options &options, const QString &tableName,
                                                        const QString &sheetName);

Q_SIGNALS:
    // Every map of the run that started last has been written or has failed.
    void runFinished();

private:
    struct Run;
    struct PlotJob
    {
        QSharedPointer<Run> run;
        QSharedPointer<MireloImage> image;
        QSharedPointer<arma::fmat> matrix;
        QString name;
    };

    void buildForm();
    void applyConfiguration(const QVariant &stored);
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const;
    void saveAsDefault();
    void chooseBackgroundColor();
    void startExport();
    void runExport();
    void exportOverview(const Options &options, QStringList &failures);
    void exportMetadata(const Options &options, QStringList &failures);
    void writeCitations(const Options &options, QStringList &failures);
    void startMaps(const Options &options, QStringList failures);
    // Worker side: matrix, turn and table of one map; the plot goes to this thread.
    void exportImage(const QSharedPointer<Run> &run, const QSharedPointer<MireloImage> &image);
    void enqueue(PlotJob job);
    void plotNextJob();
    void plotJob(const PlotJob &job);
    void finishJob(const QSharedPointer<Run> &run);
    void reportFailures(const QStringList &failures);

    ImageManager *m_manager;
    QGraphicsView *m_overview;
    ImagingExportDialogs m_dialogs;
    QString m_startFolder;

    QLineEdit *m_rootName = nullptr;
    QLineEdit *m_exportPath = nullptr;
    QToolButton *m_exportPathButton = nullptr;
    QComboBox *m_format = nullptr;
    QComboBox *m_dataFormat = nullptr;
    QCheckBox *m_overviewBox = nullptr;
    QCheckBox *m_individualsBox = nullptr;
    QCheckBox *m_metadataBox = nullptr;
    QWidget *m_regionsAndProfiles = nullptr;
    QCheckBox *m_regionsBox = nullptr;
    QComboBox *m_regionsCombo = nullptr;
    QCheckBox *m_profilesBox = nullptr;
    QComboBox *m_profilesCombo = nullptr;
    QCheckBox *m_dataBox = nullptr;
    QCheckBox *m_matricesBox = nullptr;
    QCheckBox *m_regionDataBox = nullptr;
    QCheckBox *m_transparencyBox = nullptr;
    QCheckBox *m_bgColorBox = nullptr;
    QToolButton *m_bgColorButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_defaultButton = nullptr;
    QPushButton *m_openButton = nullptr;

    // Every file write of every run goes through this lock, on workers and here.
    std::mutex m_lock;
    QFuture<void> m_future;
    QList<QFuture<void>> m_futures;
    QSharedPointer<Run> m_currentRun;
    QList<PlotJob> m_jobs;
    bool m_plotScheduled = false;
};
