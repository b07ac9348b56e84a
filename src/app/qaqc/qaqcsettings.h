#pragma once

#include "base/settings.h"

#include <QByteArray>

// Keys of the QA/QC window.
MIRELO_SETTING(QAQCGeometry, "QAQCGeometry", QByteArray, QByteArray())
