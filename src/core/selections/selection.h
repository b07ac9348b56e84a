#pragma once

#include "mirelocore.h"

#include <QObject>

// One time interval of a session.
class MIRELO_CORE_EXPORT Selection : public QObject
{
    Q_OBJECT

public:
    enum SelectionErrorStatus : int { sesOK = 1, sesWARNING = 2, sesERROR = 4 };
    Q_ENUM(SelectionErrorStatus)
};
