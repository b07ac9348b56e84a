#pragma once

#include "base/settings.h"

#include <QByteArray>

// Keys of the shared widgets.
MIRELO_SETTING(PresetsManagerGeometry, "PresetsManager/Geometry", QByteArray, QByteArray())
