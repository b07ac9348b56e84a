/*
 * Presents a copy of a pattern list as a flat table of seven columns. setPatterns swaps the whole
 * list inside a model reset, after which data reads one pattern per row and leaves the ablation
 * time to ablationTime. The column numbers in data, the header texts and the count in columnCount
 * depend on each other and have to change together.
 */
#include "kr2/kr2patternsmodel.h"

#include <limits>

KR2PatternsModel::KR2PatternsModel(QObject *parent) : QAbstractTableModel(parent) {}

KR2PatternsModel::~KR2PatternsModel() = default;

void KR2PatternsModel::setPatterns(const KR2PatternList &patterns)
{
    beginResetModel();
    m_patterns = patterns;
    endResetModel();
}

int KR2PatternsModel::rowCount(const QModelIndex &) const
{
    return m_patterns.size();
}

int KR2PatternsModel::columnCount(const QModelIndex &) const
{
    return 7;
}

double KR2PatternsModel::ablationTime(const KR2Pattern &pattern)
{
    const KR2PatternPass &pass = pattern.AblationPass;
    if (!pattern.isImaging())
        return double(pass.DwellTime);
    if (pass.ImagingModeInfo.ImagingShotInfo.empty())
        return std::numeric_limits<double>::quiet_NaN();
    // Only the first shot entry counts. The casts keep the fraction: 50 shots at a rate of 20 give
    // 2.5.
    return double(pass.ImagingModeInfo.ImagingShotInfo.front().NumShots) / double(pass.RepRate);
}

QVariant KR2PatternsModel::data(const QModelIndex &index, int role) const
{
    // The row is used before the role is looked at, so the index has to be a valid one of this
    // model.
    const KR2Pattern &pattern = m_patterns.at(index.row());
    const KR2PatternPass &pass = pattern.AblationPass;
    if (role == Qt::ToolTipRole) {
        // These two columns display just true or false; the tool tip gives the path behind it.
        if (index.column() == 5)
            return pattern.dataFilePath;
        if (index.column() == 6)
            return pattern.logFilePath;
        return QVariant();
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return pattern.Name;
    case 1:
        return pattern.EstimateTime;
    case 2: {
        const double time = ablationTime(pattern);
        // Leaves the cell empty where ablationTime would return NaN.
        return pattern.isImaging() && pass.ImagingModeInfo.ImagingShotInfo.empty() ? QVariant() : QVariant(time);
    }
    case 3:
        return pass.RepRate;
    case 4:
        return pass.UseXyr ? QStringLiteral("%1 x %2").arg(pass.Xyr.X).arg(pass.Xyr.Y)
                           : QStringLiteral("%1").arg(pass.SpotSize);
    case 5:
        return !pattern.dataFilePath.isEmpty();
    case 6:
        return !pattern.logFilePath.isEmpty();
    default:
        return QVariant();
    }
}

QVariant KR2PatternsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const headers[] = {"Name",      "Estimated Time", "Ablation Time", "Rep Rate",
                                          "Spot Size", "Data Available", "Log Available"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 7)
        return QVariant();
    return QString::fromLatin1(headers[section]);
}
