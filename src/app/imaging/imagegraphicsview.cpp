/*
 * Builds a plain graphics view; scalePixmap is left to subclasses.
 */
#include "imagegraphicsview.h"

ImageGraphicsView::ImageGraphicsView(QWidget *parent) : QGraphicsView(parent) {}

ImageGraphicsView::~ImageGraphicsView() = default;
