#pragma once

#include <QGraphicsScene>

// The scene of the thumbnail overview.
class ImagingThumbnailsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit ImagingThumbnailsScene(QObject *parent = nullptr);
    ~ImagingThumbnailsScene() override;
};
