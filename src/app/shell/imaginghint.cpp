/*
 * Shows one of two notes, or hides itself, according to the session's laser logs and the number of
 * images. The manager's image signals lead to refresh(), which reads both conditions anew each
 * time and keeps no state between calls.
 */
#include "shell/imaginghint.h"

#include "imaging/imagemanager.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "widgets/guardedcall.h"

ImagingHint::ImagingHint(ImageManager *manager, QWidget *parent) : QLabel(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("imagingHint"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setMargin(12);
    const auto follow = [this] { guardedCall(QStringLiteral("ImagingHint"), [this] { refresh(); }); };
    connect(manager, &ImageManager::imagesCleared, this, follow);
    connect(manager, &ImageManager::imagesCreated, this, follow);
    connect(manager, &ImageManager::imageDiscarded, this, follow);
    // The signals report only later changes, so the starting state is read here.
    refresh();
}

void ImagingHint::refresh()
{
    DataManager *data = Session().data();
    // The laser log is checked first: without one, choosing a group and channels would not yet
    // give a map.
    if (data->laserLogSamples().isEmpty()) {
        setText(tr("Maps need a laser log: import the laser's log file together with the data files (Session ▸ New "
                   "Session, or drop the log on the import window), then choose a group and channels above."));
        show();
        return;
    }
    if (m_manager->imageCount() == 0) {
        setText(tr("Choose a group and one or more channels above to draw maps."));
        show();
        return;
    }
    hide();
}
