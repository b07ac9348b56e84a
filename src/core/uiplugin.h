#pragma once

#include "mirelocore.h"

#include <QObject>

// Base of the interface plug-ins that add their own objects to the program's windows.
class MIRELO_CORE_EXPORT UIPlugin : public QObject
{
    Q_OBJECT

public:
    UIPlugin();
    ~UIPlugin() override;
};
