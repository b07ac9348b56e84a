// The column type as a meta-type, declared once here for every user of it in QVariant or QtTest data.
#pragma once

#include "mireloarray.h"

#include <QMetaType>

Q_DECLARE_METATYPE(MireloArray)
