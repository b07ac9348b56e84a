/*
 * Builds all an export test needs on top of the raster scan: the image manager, the thumbnails
 * view drawn from it, and the export form that works on both. The constructor returns after the
 * overview has finished rendering and the form has its folder. Tests then set the form's controls
 * by object name, start an export and look at the files in the temporary folder, while the
 * replaced dialogs record each question and answer it from the fields.
 */
#pragma once

#include "base/settings.h"
#include "imagingfixture.h"

#include "graphicsflowlayout.h"
#include "imagemanager.h"
#include "imagingexportwidget.h"
#include "imagingthumbnailsview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The scan's maps with one named "Pb206/U238", their overview rendered, and a form whose dialogs
// answer from the test.
struct ExportFixture
{
    imgfix::Scan scan;
    // Members are destroyed in reverse order, so the form goes before the overview and the
    // overview before the manager, whose raw pointers they were given.
    std::unique_ptr<ImageManager> manager;
    std::unique_ptr<ImagingThumbnailsView> overview;
    std::unique_ptr<ImagingExportWidget> form;
    QTemporaryDir folder;
    QStringList warnings;
    QString folderAnswer;
    int folderAsked = 0;
    bool excelAnswer = true;
    bool excelDontShow = false;
    int excelAsked = 0;

    explicit ExportFixture(const QJsonObject &managerState = QJsonObject())
    {
        scan = imgfix::buildScan();
        scan.group->setName(QStringLiteral("G"));
        // Takes the place of "B" in the scan's list only; "B" stays registered in the session. The
        // slash in the name cannot be part of a plain file name.
        scan.channels[1] = imgfix::addChannel(QStringLiteral("Pb206/U238"), 0.5 * imgfix::ramp());
        manager = imgfix::managerOf(scan, false);
        // The state is read before the channels are set, so it is in place when their images are
        // made.
        if (!managerState.isEmpty())
            manager->read(managerState);
        overview = std::make_unique<ImagingThumbnailsView>();
        overview->resize(1000, 600);
        overview->setImageManager(manager.get());
        manager->setChannels(scan.channels, true);
        overview->show();
        // One item for each of the three channels; rendering is waited for separately.
        QTRY_COMPARE(overview->flowLayout()->count(), 3);
        QTest::qWait(50);
        QTRY_VERIFY_WITH_TIMEOUT(!overview->isProcessing(), 20000);
        makeForm();
    }

    void makeForm()
    {
        // May be called again for a fresh form on the same manager and overview; the warnings and
        // counters carry on.
        form = std::make_unique<ImagingExportWidget>(manager.get(), overview.get());
        ImagingExportDialogs d = ImagingExportDialogs::real();
        d.warn = [this](QWidget *, const QString &title, const QString &text) { warnings << title + ": " + text; };
        d.chooseFolder = [this](QWidget *, const QString &, const QString &) {
            ++folderAsked;
            return folderAnswer;
        };
        d.confirmExcel = [this](bool *dontShow) {
            ++excelAsked;
            *dontShow = excelDontShow;
            return excelAnswer;
        };
        // An invalid colour is also what Qt's colour dialog returns when cancelled.
        d.chooseColor = [](const QColor &, QWidget *) { return QColor(); };
        d.openFolder = [](const QString &) {};
        form->setDialogs(d);
        setPath(folder.path());
    }

    template <typename T> T *child(const char *name) const { return form->findChild<T *>(QString::fromLatin1(name)); }
    void setPath(const QString &path) { child<QLineEdit>("exportPathLineEdit")->setText(path); }
    void check(const char *name, bool on) { child<QCheckBox>(name)->setChecked(on); }
    void formats(int image, int data)
    {
        child<QComboBox>("formatComboBox")->setCurrentIndex(image);
        child<QComboBox>("dataComboBox")->setCurrentIndex(data);
    }
    void press() { child<QPushButton>("exportButton")->click(); }
    // Presses "Export!" and waits for the maps.
    void run()
    {
        // The spy must exist before the click, because the run may finish during it; the count is
        // checked first, as wait() would only notice a further signal.
        QSignalSpy finished(form.get(), &ImagingExportWidget::runFinished);
        child<QPushButton>("exportButton")->click();
        if (child<QCheckBox>("exportIndividualsCheckBox")->isChecked())
            QVERIFY(finished.count() == 1 || finished.wait(30000));
    }
    QString file(const QString &name) const { return folder.filePath(name); }
    QStringList files() const
    {
        QStringList list = QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        list.sort();
        return list;
    }
};
