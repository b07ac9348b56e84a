/*
 * A plain graphics scene that adds no behaviour of its own.
 */
#include "imagingthumbnailsscene.h"

ImagingThumbnailsScene::ImagingThumbnailsScene(QObject *parent) : QGraphicsScene(parent) {}

ImagingThumbnailsScene::~ImagingThumbnailsScene() = default;
