/*
 * Presents the results of one shared ReferenceMaterial as an editable table, one row per result
 * and four fixed columns. Reads and edits go straight to the Result objects the material holds, so
 * nothing is cached here and an edit reaches whoever shares the material. Without a material the
 * table has no rows, and edits, additions and removals do nothing.
 */
#include "preferences/rmmodel.h"

#include "refmat/referencematerial.h"
#include "results/result.h"

#include <QMessageBox>
#include <QMetaEnum>

namespace {

enum Column { NameColumn = 0, ValueColumn = 1, UncertaintyColumn = 2, UnitsColumn = 3, ColumnCount = 4 };

// Units cross the model as the enum's key names: data() turns a value into its key and setData()
// turns a key back, so Result::ppm is shown and accepted as "ppm".
QMetaEnum unitsEnum()
{
    return QMetaEnum::fromType<Result::Units>();
}

} // namespace

RMModel::RMModel(QObject *parent) : QAbstractTableModel(parent) {}

RMModel::~RMModel() = default;

int RMModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_rm ? 0 : m_rm->results()->size();
}

int RMModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RMModel::data(const QModelIndex &index, int role) const
{
    if (!m_rm || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const QList<Result *> &results = *m_rm->results();
    if (index.row() < 0 || index.row() >= results.size())
        return QVariant();
    const Result *result = results.at(index.row());
    switch (index.column()) {
    case NameColumn:
        return result->name();
    case ValueColumn:
        return result->value();
    case UncertaintyColumn:
        return result->uncertainty();
    case UnitsColumn:
        return QString::fromLatin1(unitsEnum().valueToKey(result->units()));
    default:
        return QVariant();
    }
}

bool RMModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_rm || role != Qt::EditRole || !index.isValid() || index.row() < 0 || index.row() >= m_rm->results()->size())
        return false;
    Result *result = m_rm->results()->at(index.row());
    switch (index.column()) {
    case NameColumn:
        result->setName(value.toString());
        break;
    case ValueColumn:
        result->setValue(value.toDouble());
        break;
    case UncertaintyColumn:
        result->setUncertainty(value.toDouble());
        break;
    case UnitsColumn:
        result->setUnits(Result::Units(unitsEnum().keyToValue(value.toString().toLatin1().constData())));
        break;
    default:
        return false;
    }
    // An unknown column has returned by now, so views are told to refresh only after a write.
    emit dataChanged(index, index);
    return true;
}

QVariant RMModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return tr("Name");
    case ValueColumn:
        return tr("Value");
    case UncertaintyColumn:
        return tr("Uncertainty");
    case UnitsColumn:
        return tr("Units");
    default:
        return QVariant();
    }
}

Qt::ItemFlags RMModel::flags(const QModelIndex &index) const
{
    Q_UNUSED(index)
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

void RMModel::setRM(QSharedPointer<ReferenceMaterial> rm)
{
    // A full reset, because the row count and the cells may all differ between two materials.
    beginResetModel();
    m_rm = std::move(rm);
    endResetModel();
}

void RMModel::addResult(const QString &name)
{
    if (!m_rm)
        return;
    // Checked before beginInsertRows(), which must be followed by a real insertion and
    // endInsertRows().
    if (m_rm->hasResult(name)) {
        QMessageBox::warning(nullptr, tr("Duplicate Result"), tr("A result with that name already exists."),
                             QMessageBox::Ok);
        return;
    }
    // The announced row is the one past the end: with three results it is row 3, which fits only
    // as long as the material appends exactly one result.
    const int row = m_rm->results()->size();
    beginInsertRows(QModelIndex(), row, row);
    m_rm->addResult(name, 1.0, 1.0, Result::ppm, true);
    endInsertRows();
}

void RMModel::removeResult(int row)
{
    if (!m_rm || row < 0 || row >= m_rm->results()->size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // The list holds plain pointers, so once one is taken out this call has to delete it.
    delete m_rm->results()->takeAt(row);
    endRemoveRows();
}
