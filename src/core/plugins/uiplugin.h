#pragma once

#include "mirelocore.h"

#include <QList>
#include <QObject>

namespace h5 {
class Group;
}

// Base of the interface plug-ins that add their own objects to the program's windows. It records
// what a plug-in added, so that all of it can be taken out again in one call.
class MIRELO_CORE_EXPORT UIPlugin : public QObject
{
    Q_OBJECT

public:
    UIPlugin();
    ~UIPlugin() override;

    // Records an object; it leaves the record when it is destroyed, by whomever.
    void appendObject(QObject *object);
    QList<QObject *> objects() const;

    // Deletes the recorded objects, newest first, then empties the record.
    virtual void uninstallUIHooks();
    virtual bool storeState(h5::Group &group) const;
    virtual bool restoreState(const h5::Group &group);

private:
    QList<QObject *> m_objects;
};
