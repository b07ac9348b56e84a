#pragma once

#include "shell/settings.h"

#include <QByteArray>

// Keys of the shared widgets.
MIRELO_SETTING(PresetsManagerGeometry, "PresetsManager/Geometry", QByteArray, QByteArray())
