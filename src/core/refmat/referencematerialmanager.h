#pragma once

#include "mirelocore.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QFileSystemWatcher;
class ReferenceMaterial;

// The library of reference materials: every "*.json" under the folder of the setting
// "Paths/ReferenceMaterialPath", reloaded when the folder changes.
//
// Materials dropped by a reload, a folder switch or a removal are kept until the manager is
// destroyed, so a pointer handed out stays valid (with the values it had) while a worker uses it.
class MIRELO_CORE_EXPORT ReferenceMaterialManager : public QObject
{
    Q_OBJECT

public:
    explicit ReferenceMaterialManager(QObject *parent = nullptr);
    ~ReferenceMaterialManager() override;

    Q_INVOKABLE QList<ReferenceMaterial *> referenceMaterials() const;
    Q_INVOKABLE QList<ReferenceMaterial *> referenceMaterials_sorted() const;
    // The materials whose properties equal every criterion.
    Q_INVOKABLE QList<ReferenceMaterial *> referenceMaterials(QVariantMap criteria) const;
    // The one material of that name; throws std::runtime_error when there is none or more than one.
    Q_INVOKABLE ReferenceMaterial *referenceMaterial(const QString &name) const;
    Q_INVOKABLE QStringList referenceMaterialNames() const;
    // Converts a legacy text description into a JSON file and lists the material.
    Q_INVOKABLE void importReferenceMaterial(const QString &fileName, const QString &saveFileName);
    Q_INVOKABLE void loadReferenceMaterials();

    // Takes ownership.
    void addReferenceMaterial(ReferenceMaterial *rm);
    void removeReferenceMaterial(const QString &name);
    // Deletes the material's file when it is a "*.json" of the reference-material folder, then reloads.
    void removeReferenceMaterialFromDisk(ReferenceMaterial *rm);
    void setWatching(bool watching);

    // The canonical path of filePath when it names an existing "*.json" file inside folder (at any depth);
    // empty otherwise. Only such files are deleted.
    static QString materialFileInFolder(const QString &filePath, const QString &folder);

    // Matrix first, then name, by 16-bit code units.
    static bool compareRefMats(ReferenceMaterial *a, ReferenceMaterial *b);

public Q_SLOTS:
    void updateRMs();
    void changeRMFolder(const QString &rmPath);

Q_SIGNALS:
    void referenceMaterialsChanged();

private:
    static QString folder();
    void replaceList(const QList<ReferenceMaterial *> &materials);

    QList<ReferenceMaterial *> m_referenceMaterials;
    QFileSystemWatcher *m_watcher = nullptr;
    bool m_watching = true;
    // Materials no longer listed; deleted with the manager.
    QList<ReferenceMaterial *> m_retired;
    // Guards copying and replacing the two lists; never held while emitting or reading files.
    mutable QMutex m_listMutex;
};
