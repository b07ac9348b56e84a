#pragma once

#include <QObject>

class ImageManager;

// Keeps an image manager's state (cell space, per-group map settings, colour scales, filters) with
// the session: stored before a save, read back after an open.
class ImagingSessionState : public QObject
{
    Q_OBJECT

public:
    // A child of the manager.
    explicit ImagingSessionState(ImageManager *manager);

    static QString stateName();

    void store();
    void restore();

private:
    ImageManager *m_manager;
    bool m_openFailed = false;
};
