#pragma once

#include <QLabel>

class ImageManager;

// The Imaging tab's note of what it needs when it cannot draw: a laser log for the maps, then a
// group and channels. Hidden while there are maps.
class ImagingHint : public QLabel
{
    Q_OBJECT

public:
    ImagingHint(ImageManager *manager, QWidget *parent);

    // The note follows the session's laser logs and the manager's images.
    void refresh();

private:
    ImageManager *m_manager;
};
