/*
 * Presents a map from channel name to four level texts as an editable table, with one row per
 * entry in key order and a last row that holds no entry. A row number is only a position among the
 * sorted keys, so it can mean another entry after an add, a removal or a rename. Edits read the
 * row back through data() and then write to the map, while adding and removing reset the whole
 * model.
 */
#include "qaqc/qaqcsecondaryexceptionstablemodel.h"

#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QFont>

QAQCSecondaryExceptionsTableModel::QAQCSecondaryExceptionsTableModel(QObject *parent) : QAbstractTableModel(parent) {}

QAQCSecondaryExceptionsTableModel::~QAQCSecondaryExceptionsTableModel() = default;

void QAQCSecondaryExceptionsTableModel::setExceptions(const QVariantMap &exceptions)
{
    m_exceptions = exceptions;
}

int QAQCSecondaryExceptionsTableModel::rowCount(const QModelIndex &) const
{
    // With two entries this gives 3: rows 0 and 1 are entries, and row 2, equal to
    // m_exceptions.size(), is the extra one.
    return m_exceptions.size() + 1;
}

int QAQCSecondaryExceptionsTableModel::columnCount(const QModelIndex &) const
{
    return 6;
}

QVariant QAQCSecondaryExceptionsTableModel::data(const QModelIndex &index, int role) const
{
    if (m_exceptions.isEmpty() || !index.isValid())
        return QVariant();
    const bool lastRow = index.row() == m_exceptions.size();
    if (role == Qt::FontRole && index.column() == 0) {
        QFont font;
        font.setWeight(75);
        return font;
    }
    if (role == Qt::ToolTipRole && index.column() == 0 && lastRow)
        return tr("Add specific alarm and warning values for a particular channel");
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && !lastRow && index.column() <= 4) {
        // The map has no access by position, so the iterator steps from the smallest key; the
        // lastRow test keeps it short of the end. The name takes column 0, so column 3 reads list
        // item 2.
        const auto it = std::next(m_exceptions.constBegin(), index.row());
        if (index.column() == 0)
            return it.key();
        // A short list from a settings file shows empty cells.
        return it.value().toStringList().value(index.column() - 1);
    }
    return QVariant();
}

bool QAQCSecondaryExceptionsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_exceptions.size() || index.column() == 5) {
        qDebug() << "Last row clicked, so setData is returning false";
        return false;
    }
    if (role != Qt::EditRole)
        return false;
    // Reading through data() gives four texts even when the stored list is shorter, which keeps
    // the index used for columns 1 to 4 below in range.
    QStringList levels;
    for (int c = 1; c <= 4; ++c)
        levels << this->index(index.row(), c).data(Qt::EditRole).toString();
    const QString name = this->index(index.row(), 0).data(Qt::EditRole).toString();
    if (index.column() == 0) {
        // A map key can't be changed in place, so a rename takes the entry out and puts its levels
        // back under the new name. Both must have been read before this point.
        m_exceptions.remove(name);
        m_exceptions.insert(value.toString(), levels);
    } else {
        levels[index.column() - 1] = value.toString();
        m_exceptions.insert(name, levels);
    }
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 5));
    return true;
}

QVariant QAQCSecondaryExceptionsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Channel");
    case 1:
        return tr("Accuracy Warning Level (%)");
    case 2:
        return tr("Accuracy Alarm Level(%)");
    case 3:
        return tr("Variation Warning Level(%)");
    case 4:
        return tr("Variation Alarm Level(%)");
    default:
        return QVariant();
    }
}

Qt::ItemFlags QAQCSecondaryExceptionsTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemIsEnabled;
    if (index.row() != rowCount() - 1 && index.column() != 5)
        f |= Qt::ItemIsEditable;
    return f;
}

bool QAQCSecondaryExceptionsTableModel::addException(int, const QModelIndex &)
{
    // Without output channels the entry gets a placeholder name, which can be edited in column 0.
    const QStringList outputs = Session().data()->channelList(TimeSeriesData::tsOutput, QString());
    const QString name = outputs.isEmpty() ? QStringLiteral("[Output Channel Name]") : outputs.first();
    // A reset fits here because sorting decides where the new key lands, and a name already
    // present gets the default levels without adding a row.
    beginResetModel();
    m_exceptions.insert(
        name, QStringList{QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("25"), QStringLiteral("30")});
    endResetModel();
    return true;
}

bool QAQCSecondaryExceptionsTableModel::removeException(int row, const QModelIndex &)
{
    // The name must be read before the removal, while the row still leads to this entry.
    const QString name = index(row, 0).data(Qt::EditRole).toString();
    beginResetModel();
    m_exceptions.remove(name);
    endResetModel();
    return true;
}
