#pragma once

#include "mireloimaging.h"

#include <QSharedPointer>

class ImageFilter;
class ImageManager;

// A new filter of that kind with its defaults; throws std::runtime_error "Unknown image filter type
// requested." for Mask, Python, Clip and numbers outside the enumeration.
QSharedPointer<ImageFilter> createImageFilter(MireloImaging::ImageFilterType type, ImageManager *im);
