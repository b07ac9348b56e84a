#pragma once

#include <QSharedPointer>

class ImageCarousel;
class ImageManager;
class ImagingHint;
class ImagingThumbnailsView;
class SelectionGroup;

namespace Ui {
class PlenarWindow;
}

// The Imaging tab of a session window: the overview and viewer on the window's image manager, the
// values, icons and tooltips of its controls, and the list of groups made while the window lives.
class ImagingPanel
{
public:
    ImagingPanel(Ui::PlenarWindow *ui, ImageManager *manager);

    // The overview after the settings frame, bound to the manager, with the hidden viewer on it.
    ImageCarousel *setUpViews();
    ImagingThumbnailsView *thumbnailsView() const { return m_thumbnails; }
    // The note of what the tab needs to draw.
    ImagingHint *hint() const { return m_hint; }
    // Limit presets, icons and tooltips, the non-exclusive channel chooser and the default gradient.
    void setUpControls();
    void setExportIcons();

    void groupCreated(const QSharedPointer<SelectionGroup> &group);
    void groupDeleted(const QSharedPointer<SelectionGroup> &group);

private:
    Ui::PlenarWindow *m_ui;
    ImageManager *m_manager;
    ImagingThumbnailsView *m_thumbnails = nullptr;
    ImagingHint *m_hint = nullptr;
};
