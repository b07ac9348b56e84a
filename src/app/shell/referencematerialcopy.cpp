/*
 * Fills the user's reference-material folder from the files built into the program. It makes the
 * folder if needed, then compares each built-in file with its namesake by hash and tries to copy
 * those that are not identical.
 */
#include "shell/referencematerialcopy.h"

#include "base/appresources.h"
#include "base/shellsettings.h"
#include "preferences/plenarpreferences.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    // Carriage returns are dropped so that line endings do not count: "a\r\nb" and "a\nb" give the
    // same hash.
    bytes.replace('\r', QByteArray());
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

void copyReferenceMaterials()
{
    // The built-in files are Qt resources, which have to be registered before the ":/" folder can
    // be listed.
    initAppResources();
    Settings::setReferenceMaterialPath(Settings::instance(), PlenarPreferences::referenceMaterialPath());
    const QString folderPath = PlenarPreferences::referenceMaterialPath();
    QDir folder(folderPath);
    if (!folder.exists())
        folder.mkpath(QStringLiteral("."));

    const QStringList filter{QStringLiteral("*.json")};
    const QStringList existing = folder.entryList(filter, QDir::Files, QDir::NoSort);
    const QDir builtIn(QStringLiteral(":/reference_materials"));
    for (const QString &name : builtIn.entryList(filter, QDir::Files, QDir::NoSort)) {
        const QString source = builtIn.filePath(name);
        const QString target = folder.filePath(name);
        if (existing.contains(name) && fileHash(target) == fileHash(source)) {
            qDebug() << "Skipping copy of" << name << "because it already exists and has the same hash";
            continue;
        }
        qDebug() << "Copying file" << name;
        // QFile::copy() never overwrites: if the name is taken by a file with other contents, the
        // copy fails and that file keeps them.
        QFile::copy(source, target);
        // A file copied out of the resources is read-only, so the owner is given write access.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
}
