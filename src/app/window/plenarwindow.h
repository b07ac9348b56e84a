#pragma once

#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QSharedPointer>

#include <memory>

class ChannelCreation;
class DataTab;
class GroupCreation;
class ImageCarousel;
class ImageFilter;
class ImageManager;
class ImagingOperations;
class ImagingPanel;
class SessionCommands;
class QAction;
class ReductionRun;
class TreePlotLinks;
class ResultExport;
class SessionAutosave;

namespace Ui {
class PlenarWindow;
}

// The window of one session: the data tree with its plots, the imaging tab, the session menus.
class PlenarWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit PlenarWindow(QWidget *parent = nullptr);
    ~PlenarWindow() override;

    // Watches exactly that folder from now on; a change in it starts a one-step import of it.
    void setFileWatcherPath(const QString &path);

    ImageManager *imageManager() const { return m_imageManager; }
    // True while this window's reduction run is in progress.
    bool runInProgress() const;
    QFileSystemWatcher *fileWatcher() { return &m_fileWatcher; }
    SessionAutosave *autosave() const { return m_autosave; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void onWatchedFolderChanged(const QString &path);
    // Follows the current session's data manager and trace-elements scheme (both replaced by a reset).
    void connectSessionObjects();

    Ui::PlenarWindow *m_ui;
    ImageManager *m_imageManager = nullptr;
    SessionAutosave *m_autosave = nullptr;
    ImageCarousel *m_carousel = nullptr;
    QSharedPointer<ImageFilter> m_gapFillFilter;
    QFileSystemWatcher m_fileWatcher;
    QFutureWatcher<void> m_runWatcher;
    bool m_sessionResetting = false;

    std::unique_ptr<DataTab> m_dataTab;
    std::unique_ptr<ImagingPanel> m_imagingPanel;
    std::unique_ptr<SessionCommands> m_commands;
    std::unique_ptr<GroupCreation> m_groupCreation;
    std::unique_ptr<ChannelCreation> m_channelCreation;
    std::unique_ptr<ReductionRun> m_reductionRun;
    std::unique_ptr<TreePlotLinks> m_treePlotLinks;
    std::unique_ptr<ImagingOperations> m_imagingOperations;
    std::unique_ptr<ResultExport> m_resultExport;
    QAction *m_useInternalStandards = nullptr;
    QList<QMetaObject::Connection> m_sessionConnections;
};
