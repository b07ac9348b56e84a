#pragma once

#include "mirelocore.h"

#include <QObject>

// Common record of a sample: the base of data-file samples, laser-log samples and file records.
class MIRELO_CORE_EXPORT SampleMetaData : public QObject
{
    Q_OBJECT
};
