/*
 * Keeps an editable copy of each of the session's reference materials and lists the copies by
 * name. They are made on construction and made anew whenever the manager reports a change, so
 * edits, additions and removals here leave the session's own objects alone.
 */
#include "preferences/rmsmodel.h"

#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "session/sessionmanager.h"

#include <QDebug>
#include <QJsonObject>

namespace {

// Copies by writing the material to JSON and reading that into a new object, so the copy holds
// just what write() and read() carry.
QSharedPointer<ReferenceMaterial> deepCopy(const ReferenceMaterial &rm)
{
    QJsonObject json;
    rm.write(json);
    auto copy = QSharedPointer<ReferenceMaterial>::create();
    copy->read(json);
    return copy;
}

} // namespace

RMsModel::RMsModel(QObject *parent) : QAbstractListModel(parent)
{
    reload();
    qDebug() << "RMsModel::RMsModel" << m_rms.size() << "reference materials from" << m_paths;
    connect(Session().RMs(), &ReferenceMaterialManager::referenceMaterialsChanged, this, &RMsModel::reload);
}

RMsModel::~RMsModel() = default;

int RMsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rms.size();
}

QVariant RMsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rms.size())
        return QVariant();
    const QSharedPointer<ReferenceMaterial> &rm = m_rms.at(index.row());
    if (role == Qt::DisplayRole)
        return rm->name();
    // Hands out the row's own object, not another copy: an edit through this pointer changes the
    // row.
    if (role == Qt::UserRole)
        return QVariant::fromValue(rm);
    return QVariant();
}

void RMsModel::reload()
{
    beginResetModel();
    m_rms.clear();
    m_paths.clear();
    for (const ReferenceMaterial *rm : Session().RMs()->referenceMaterials()) {
        m_rms.append(deepCopy(*rm));
        // The path is read from the session's object. Only reload() fills this list, so after
        // loading three materials and removing one, m_rms has two entries and m_paths still three;
        // do not pair them by index.
        m_paths.append(rm->property(QStringLiteral("File Path")).toString());
    }
    endResetModel();
}

void RMsModel::addRM(const QString &name)
{
    auto rm = QSharedPointer<ReferenceMaterial>::create();
    rm->setProperty(QStringLiteral("Name"), name);
    beginInsertRows(QModelIndex(), m_rms.size(), m_rms.size());
    m_rms.append(rm);
    endInsertRows();
}

void RMsModel::copyRM(int row, const QString &name)
{
    if (row < 0 || row >= m_rms.size())
        return;
    QSharedPointer<ReferenceMaterial> copy = deepCopy(*m_rms.at(row));
    copy->setProperty(QStringLiteral("Name"), name);
    // The duplicate has no file of its own yet, so it must not carry the path of its source.
    copy->setProperty(QStringLiteral("File Path"), QVariant());
    beginInsertRows(QModelIndex(), m_rms.size(), m_rms.size());
    m_rms.append(copy);
    endInsertRows();
}

void RMsModel::removeRM(int row)
{
    if (row < 0 || row >= m_rms.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rms.removeAt(row);
    endRemoveRows();
}

bool RMsModel::hasName(const QString &name) const
{
    for (const QSharedPointer<ReferenceMaterial> &rm : m_rms) {
        if (rm->name().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
