/*
 * Loads the JSON materials of a configured folder into a list, reloads them when the watcher
 * reports a change, and serves lookups, additions, imports and removals. A reload builds and sorts
 * a new list without the lock, then swaps it in through replaceList(), which moves the old
 * pointers to the retired list. Readers take a copy through referenceMaterials() and search it
 * unlocked. Pointers that leave the list are retired rather than deleted, so such a copy stays
 * usable until the manager is destroyed.
 */
#include "refmat/referencematerialmanager.h"

#include "async/handover.h"
#include "log/log.h"
#include "refmat/referencematerial.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// Holds the list's lock. The thread build cannot see Qt's mutex, so it is told here that taking and
// releasing it order the list's readers and writers.
class ListLock
{
public:
    // The member initializer takes the mutex first, so takeOver() runs with the lock held.
    explicit ListLock(QMutex &mutex) : m_locker(&mutex) { async::takeOver(&mutex); }
    // The destructor body runs before m_locker is destroyed, so handOver() comes while the mutex
    // is still locked. After the unlock, another thread could already be in.
    ~ListLock() { async::handOver(m_locker.mutex()); }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;

private:
    QMutexLocker m_locker;
};

const char *const s_pathKey = "Paths/ReferenceMaterialPath";

QString problemLoading(const QString &path, const QString &reason)
{
    return QStringLiteral("Problem loading reference material file: %1\n%2\nYou may want to check your reference "
                          "material path.")
        .arg(path, reason);
}

} // namespace

ReferenceMaterialManager::ReferenceMaterialManager(QObject *parent) : QObject(parent)
{
    loadReferenceMaterials();
    // Created after the first load, which does not use it; changeRMFolder() does and needs it to
    // exist.
    m_watcher = new QFileSystemWatcher(this);
    const QString path = folder();
    MiLog().debug(QStringLiteral("Loading reference materials from %1").arg(path), QDateTime::currentDateTime());
    // The watcher reports changes to the entries of this directory itself, not of its subfolders,
    // although loading walks those too.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        m_watcher->addPath(path);
    }
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ReferenceMaterialManager::updateRMs);
    emit referenceMaterialsChanged();
}

ReferenceMaterialManager::~ReferenceMaterialManager()
{
    // A pointer must be in one of the two lists only, and once, or it would be deleted twice here.
    // That is why a pointer is moved between them and not copied.
    qDeleteAll(m_referenceMaterials);
    qDeleteAll(m_retired);
}

QString ReferenceMaterialManager::folder()
{
    // Without a stored setting the folder is "ReferenceMaterials" beside the executable. A stored
    // empty text does not fall back to it and comes back empty.
    QSettings settings;
    return settings
        .value(QLatin1String(s_pathKey), QCoreApplication::applicationDirPath() + QStringLiteral("/ReferenceMaterials"))
        .toString();
}

void ReferenceMaterialManager::replaceList(const QList<ReferenceMaterial *> &materials)
{
    // Both assignments happen under one lock, so a reader gets the old list or the new one, never
    // a mixture, and no pointer is missing from both.
    const ListLock locker(m_listMutex);
    m_retired.append(m_referenceMaterials);
    m_referenceMaterials = materials;
}

void ReferenceMaterialManager::loadReferenceMaterials()
{
    const QString path = folder();
    // With no folder set the present list stays. A folder that does not exist is different: the
    // walk finds nothing and the list becomes empty.
    if (path.isEmpty()) {
        return;
    }

    QList<ReferenceMaterial *> loaded;
    QDirIterator walk(path, QStringList{QStringLiteral("*.json")}, QDir::Files | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString filePath = walk.next();
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        qDebug() << "Loading reference material from:" << filePath;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError) {
            MiLog().warning(problemLoading(filePath, error.errorString()), QDateTime::currentDateTime());
            continue;
        }
        auto *rm = new ReferenceMaterial();
        try {
            // A JSON document that is an array gives an empty object here; read() then throws for
            // the missing "Properties" and the file is logged and skipped.
            rm->read(document.object());
            // Has to follow read(), which replaces the whole property map; a "File Path" saved
            // inside the file is overwritten with the real one.
            rm->setProperty(QStringLiteral("File Path"), filePath);
            // The last step of the block, so when read() throws the material is in no list and the
            // handler can delete it.
            loaded.append(rm);
        } catch (const std::exception &e) {
            MiLog().warning(problemLoading(filePath, QString::fromUtf8(e.what())), QDateTime::currentDateTime());
            delete rm;
        }
    }
    // Sorted before it is published, so plain referenceMaterials() is in order right after a
    // reload.
    std::sort(loaded.begin(), loaded.end(), compareRefMats);

    replaceList(loaded);
    emit referenceMaterialsChanged();
}

void ReferenceMaterialManager::updateRMs()
{
    // Changes reported while watching is off are dropped, not queued; setWatching(true) makes up
    // for them with one reload.
    if (!m_watching) {
        return;
    }
    MiLog().debugWithOrigin(QStringLiteral("Updating RMs..."), MI_ORIGIN, QDateTime::currentDateTime());
    loadReferenceMaterials();
    emit referenceMaterialsChanged();
}

void ReferenceMaterialManager::setWatching(bool watching)
{
    m_watching = watching;
    if (watching) {
        updateRMs();
    }
}

void ReferenceMaterialManager::changeRMFolder(const QString &rmPath)
{
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    // QFileSystemWatcher prints a warning when asked to remove an empty list.
    if (!watched.isEmpty()) {
        m_watcher->removePaths(watched);
    }
    if (!rmPath.isEmpty() && QFileInfo::exists(rmPath)) {
        m_watcher->addPath(rmPath);
    }

    MiLog().debugWithOrigin(QStringLiteral("Changed RM folder to %1").arg(rmPath), MI_ORIGIN,
                            QDateTime::currentDateTime());
    // For the log only. It lists the top level, whereas loading also takes files from subfolders.
    const QStringList files = rmPath.isEmpty() ? QStringList()
                                               : QDir(rmPath).entryList(QStringList{QStringLiteral("*.json")},
                                                                        QDir::AllEntries | QDir::NoDotAndDotDot,
                                                                        QDir::Name | QDir::IgnoreCase);
    MiLog().debugWithOrigin(QStringLiteral("Found files: %1").arg(files.join(QStringLiteral(", "))), MI_ORIGIN,
                            QDateTime::currentDateTime());

    {
        QSettings settings;
        // Stored before the reload below, because loadReferenceMaterials() takes the folder from
        // the setting and not from rmPath.
        settings.setValue(QLatin1String(s_pathKey), rmPath);
    }
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ReferenceMaterialManager::updateRMs);
    loadReferenceMaterials();
}

QList<ReferenceMaterial *> ReferenceMaterialManager::referenceMaterials() const
{
    const ListLock locker(m_listMutex);
    // The copy is made before the locker is destroyed, so it is taken under the lock.
    return m_referenceMaterials;
}

QList<ReferenceMaterial *> ReferenceMaterialManager::referenceMaterials_sorted() const
{
    // Sorting again is needed because added and imported materials go to the end of the list.
    QList<ReferenceMaterial *> sorted = referenceMaterials();
    std::sort(sorted.begin(), sorted.end(), compareRefMats);
    return sorted;
}

QList<ReferenceMaterial *> ReferenceMaterialManager::referenceMaterials(QVariantMap criteria) const
{
    QList<ReferenceMaterial *> matches;
    for (ReferenceMaterial *rm : referenceMaterials()) {
        bool match = true;
        for (auto it = criteria.cbegin(); it != criteria.cend() && match; ++it) {
            // A property the material lacks compares as an invalid QVariant. Empty criteria match
            // every material.
            match = rm->property(it.key()) == it.value();
        }
        if (match) {
            matches.append(rm);
        }
    }
    return matches;
}

ReferenceMaterial *ReferenceMaterialManager::referenceMaterial(const QString &name) const
{
    const QList<ReferenceMaterial *> matches = referenceMaterials(QVariantMap{{QStringLiteral("Name"), name}});
    if (matches.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("[ReferenceMaterialManager::referenceMaterial] %1 does not exist as a reference material")
                .arg(name)
                .toStdString());
    }
    if (matches.size() > 1) {
        throw std::runtime_error(
            QStringLiteral(
                "[ReferenceMaterialManager::referenceMaterial] found more than one reference material named %1")
                .arg(name)
                .toStdString());
    }
    return matches.first();
}

QStringList ReferenceMaterialManager::referenceMaterialNames() const
{
    QStringList names;
    for (const ReferenceMaterial *rm : referenceMaterials()) {
        names.append(rm->name());
    }
    return names;
}

void ReferenceMaterialManager::addReferenceMaterial(ReferenceMaterial *rm)
{
    {
        // The inner scope releases the lock before the signal. The mutex is not recursive, so a
        // directly connected slot calling referenceMaterials() would otherwise deadlock.
        const ListLock locker(m_listMutex);
        m_referenceMaterials.append(rm);
    }
    emit referenceMaterialsChanged();
}

void ReferenceMaterialManager::importReferenceMaterial(const QString &fileName, const QString &saveFileName)
{
    auto *rm = new ReferenceMaterial(fileName);
    {
        const ListLock locker(m_listMutex);
        // Listed before it is saved, so it stays in the list until the next reload even when the
        // save below fails.
        m_referenceMaterials.append(rm);
    }

    QJsonObject json;
    rm->write(json);
    QSaveFile file(saveFileName);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure at any
    // of these steps leaves an existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit()) {
        qWarning() << "Couldn't open save file.";
        return;
    }
    emit referenceMaterialsChanged();
}

void ReferenceMaterialManager::removeReferenceMaterial(const QString &name)
{
    // Tested first because referenceMaterial() throws for an unknown name, which here is merely
    // logged.
    if (referenceMaterials(QVariantMap{{QStringLiteral("Name"), name}}).isEmpty()) {
        qDebug() << "Did not remove reference material" << name << "because it doesn't seem to be loaded...";
        return;
    }
    ReferenceMaterial *rm = referenceMaterial(name); // throws when several have the name
    const ListLock locker(m_listMutex);
    // The lookup ran without the lock, so a reload may have retired the material meanwhile; it is
    // retired here only if it was still listed. Its file stays, and a reload lists it again.
    if (m_referenceMaterials.removeOne(rm)) {
        m_retired.append(rm);
    }
}

void ReferenceMaterialManager::removeReferenceMaterialFromDisk(ReferenceMaterial *rm)
{
    // contains() compares pointers only. The material is dereferenced just when it is listed, so
    // an outdated pointer is never followed.
    const bool listed = referenceMaterials().contains(rm);
    const QString filePath = listed ? rm->property(QStringLiteral("File Path")).toString() : QString();
    const QString canonical = materialFileInFolder(filePath, folder());
    const bool inFolder = !canonical.isEmpty();
    if (inFolder) {
        QFile::remove(canonical);
    } else {
        // A material that was only added in memory has no file path, so the log shows its name
        // instead.
        const QString shown = filePath.isEmpty() && listed ? rm->name() : filePath;
        MiLog().warning(
            QStringLiteral("Did not delete %1: it is not a file of the reference-material folder.").arg(shown),
            QDateTime::currentDateTime());
    }
    loadReferenceMaterials();
    emit referenceMaterialsChanged();
}

QString ReferenceMaterialManager::materialFileInFolder(const QString &filePath, const QString &folder)
{
    if (filePath.isEmpty() || folder.isEmpty()) {
        return QString();
    }
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo info(filePath);
    const QString canonical = info.canonicalFilePath();
    // Canonical paths have links and ".." resolved and are empty for missing files. The slash
    // after the root matters: with the folder /data/rm, /data/rm-old/a.json is refused, and so is
    // /data/rm/../a.json, which resolves to /data/a.json. The ending is case-sensitive.
    const bool inFolder = !root.isEmpty() && !canonical.isEmpty() && info.isFile() &&
                          canonical.endsWith(QLatin1String(".json")) && canonical.startsWith(root + QLatin1Char('/'));
    return inFolder ? canonical : QString();
}

bool ReferenceMaterialManager::compareRefMats(ReferenceMaterial *a, ReferenceMaterial *b)
{
    const QString matrixA = a->property(QStringLiteral("Matrix")).toString();
    const QString matrixB = b->property(QStringLiteral("Matrix")).toString();
    // Names decide only within one matrix. Two materials equal in both compare false either way,
    // as std::sort requires, and their mutual order is unspecified.
    if (matrixA == matrixB) {
        return a->name() < b->name();
    }
    return matrixA < matrixB;
}
