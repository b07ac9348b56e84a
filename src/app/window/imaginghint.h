#pragma once

#include <QLabel>

class ImageManager;

// The Imaging tab's note of what it needs when it cannot draw: a laser log for the maps, then a
// group and channels; and, above the maps too, a laser log that does not fit the data. Hidden
// while there are maps and nothing to say.
class ImagingHint : public QLabel
{
    Q_OBJECT

public:
    ImagingHint(ImageManager *manager, QWidget *parent);

    // The note follows the session's laser logs and the manager's images.
    void refresh();

private:
    // What does not fit between the session's laser log and its data; empty when it fits.
    QString logMismatch();

    ImageManager *m_manager;
    // The data the last check looked at, so that a refresh with nothing new does not look again.
    QString m_checkedKey;
    QString m_mismatch;
};
