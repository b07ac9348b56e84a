/*
 * Turns the laser log's samples into one row per destination and gives each row a role, colour and
 * time ranges. updateGroups rebuilds all rows from the samples, the default materials in the
 * settings and the proposed types, so setProposedTypes has to come before it to have an effect.
 * Afterwards setData changes single rows, and demoteOtherPrimaries takes a primary role away from
 * other rows when one is assigned. Renames and colour changes made through ColorRole are also
 * announced by their own signals.
 */
#include "import/groupsmodel.h"

#include "base/defaultmaterials.h"
#include "base/distinctcolors.h"
#include "base/iconfont.h"
#include "base/listhelpers.h"
#include "base/mpapplication.h"
#include "base/settings.h"
#include "import/logsamplesmodel.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "session/sessionmanager.h"

#include <QDebug>
#include <QHash>
#include <QMessageBox>

#include <algorithm>
#include <exception>

namespace {

// Indexed by column number, so its length has to agree with columnCount and with the section limit
// in headerData.
const char *const s_groupColumns[] = {"Name", "Count", "Type", "Color"};

// What the type proposal needs to know of a reference material. A name that several materials
// share, or none, counts as having no results.
struct MaterialFacts
{
    // True as soon as the name is in the manager's list, even if the material itself cannot be
    // looked up.
    bool isMaterial = false;
    int results = 0;
    // Needs both the 206Pb/238U and the 207Pb/235U result; one of them is not enough.
    bool uPb = false;
};

MaterialFacts materialFacts(const QString &name, const QStringList &materials)
{
    MaterialFacts facts;
    // Unknown names return here with all defaults and never reach the lookup.
    if (!materials.contains(name))
        return facts;
    facts.isMaterial = true;
    // A failing lookup is not an error for the proposal: isMaterial is already set and stays true,
    // while the results stay at 0 and uPb at false.
    try {
        ReferenceMaterial *material = Session().RMs()->referenceMaterial(name);
        if (!material)
            return facts;
        facts.results = material->results()->size();
        facts.uPb =
            material->hasResult(QStringLiteral("206Pb/238U")) && material->hasResult(QStringLiteral("207Pb/235U"));
    } catch (const std::exception &) {
    }
    return facts;
}

} // namespace

GroupsModel::GroupsModel(LogSamplesModel *logSamplesModel, QObject *parent)
    : QAbstractTableModel(parent), m_logSamplesModel(logSamplesModel)
{
}

GroupsModel::~GroupsModel() = default;

int GroupsModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : m_groups.size();
}

int GroupsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QString GroupsModel::typeText(int type)
{
    switch (type) {
    case PrimaryTraceElements:
        return tr("Primary for trace elements");
    case PrimaryUPb:
        return tr("Primary for U-Pb");
    case QAQC:
        return tr("QA/QC");
    case Sample:
        return tr("Sample");
    case Baseline:
        return tr("Baseline");
    default:
        return QString();
    }
}

QVariant GroupsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return QVariant();
    const Group &group = m_groups.at(index.row());
    switch (role) {
    // The colour column falls to the default and returns no text; it shows only through the
    // background role.
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case 0:
            return group.name;
        case 1:
            return group.count;
        case 2:
            return typeText(group.type);
        default:
            return QVariant();
        }
    case Qt::DecorationRole:
        if (index.column() != 0)
            return QVariant();
        switch (group.type) {
        case PrimaryTraceElements:
        case PrimaryUPb:
            return Awesome()->icon(QStringLiteral("medal"));
        case QAQC:
            return Awesome()->icon(QStringLiteral("trophy"));
        case Baseline:
            return Awesome()->icon(QStringLiteral("arrow-down"));
        default:
            return QVariant();
        }
    case Qt::BackgroundRole:
        return index.column() == 3 ? QVariant(group.color) : QVariant();
    // The colour and type roles answer for whichever column is asked. The sort proxy relies on
    // this when it reads the type through column 0.
    case ColorRole:
        return group.color;
    case TypeRole:
        return group.type;
    default:
        return QVariant();
    }
}

bool GroupsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return false;
    Group &group = m_groups[index.row()];
    if (role == ColorRole) {
        group.color = value.value<QColor>();
        emit groupColorsChanged();
        return true;
    }
    // The role decides here, not the column, which lets the type delegate write without knowing
    // the column layout. The new type must be stored before the demotion, which reads it back from
    // the row.
    if (role == TypeRole) {
        group.type = value.toInt();
        emit dataChanged(index, index);
        demoteOtherPrimaries(index.row());
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    switch (index.column()) {
    case 0: {
        const QString newName = value.toString();
        // An empty, unchanged or comma-containing name is refused without a message; only a
        // duplicate brings up a dialog.
        if (newName.isEmpty() || newName == group.name || newName.contains(QLatin1Char(',')))
            return false;
        // Names have to stay unique because updateGroups builds one row per distinct destination
        // name. The comparison is case-sensitive.
        for (const Group &other : qAsConst(m_groups)) {
            if (other.name == newName) {
                QMessageBox::warning(nullptr, tr("Duplicate group name"),
                                     tr("A group with that name already exists. Please choose a different name."),
                                     QMessageBox::Ok);
                return false;
            }
        }
        // Kept before the overwrite, since listeners to groupRenamed get both the old and the new
        // name.
        const QString oldName = group.name;
        group.name = newName;
        emit dataChanged(index, index);
        emit groupRenamed(oldName, newName);
        return true;
    }
    case 2:
        group.type = value.toInt();
        break;
    case 3:
        group.color = value.value<QColor>();
        break;
    default:
        break;
    }
    emit dataChanged(index, index);
    // Only a type edit can create a second primary, so other columns skip the pass over the rows.
    if (index.column() == 2)
        demoteOtherPrimaries(index.row());
    return true;
}

void GroupsModel::demoteOtherPrimaries(int row)
{
    // Several groups may share the QA/QC, sample or baseline type, so those changes affect no
    // other row.
    const int type = m_groups.at(row).type;
    if (type != PrimaryTraceElements && type != PrimaryUPb)
        return;
    const QStringList materials = Session().RMs()->referenceMaterialNames();
    for (int i = 0; i < m_groups.size(); ++i) {
        // The two primary kinds are independent: making a row primary for U-Pb leaves the primary
        // for trace elements alone.
        if (i == row || m_groups.at(i).type != type)
            continue;
        // If A is primary for U-Pb and B is given that type, A becomes QA/QC when its name is a
        // known material and a sample otherwise.
        m_groups[i].type = materials.contains(m_groups.at(i).name) ? QAQC : Sample;
        // The whole row is reported because the type shows twice, as the icon in column 0 and the
        // text in column 2.
        emit dataChanged(index(i, 0), index(i, columnCount() - 1));
    }
}

QVariant GroupsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3)
        return QVariant();
    return tr(s_groupColumns[section]);
}

Qt::ItemFlags GroupsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // The count is derived from the samples, so column 1 alone stays read-only.
    if (index.isValid() && index.column() != 1)
        base |= Qt::ItemIsEditable;
    return base;
}

void GroupsModel::updateGroups()
{
    // Every change to m_groups below has to stay between the begin and end of the reset, so that
    // attached views drop their old indexes.
    beginResetModel();
    m_groups.clear();

    QList<LogSample> samples = m_logSamplesModel ? m_logSamplesModel->samples() : QList<LogSample>();
    // Ranges are built from neighbouring samples, which works only in time order. The order uses
    // the raw start times; offsets are added later, when the ranges are stored.
    std::sort(samples.begin(), samples.end(), [](const LogSample &a, const LogSample &b) { return a.start < b.start; });

    QHash<QString, unsigned int> counts;
    QHash<QString, QList<QPair<double, double>>> ranges;
    QString previous;
    for (const LogSample &sample : qAsConst(samples)) {
        // Skipped samples do not touch "previous", so an excluded sample between two of the same
        // destination does not split their range.
        if (sample.excluded || sample.destination.isEmpty())
            continue;
        const QString &d = sample.destination;
        counts[d] += 1;
        QList<QPair<double, double>> &own = ranges[d];
        // Consecutive samples of one destination merge into one range. With zero offsets, A 0-10,
        // A 12-20, B 25-30, A 35-40 gives A the ranges (0, 20) and (35, 40), and B (25, 30).
        if (own.isEmpty() || d != previous)
            own << qMakePair(sample.start + sample.offset, sample.end + sample.offset);
        else
            own.last().second = sample.end + sample.offset;
        previous = d;
    }

    QSettings *settings = Settings::instance();
    const QString traceDefault = settings->value(QStringLiteral("TraceElements/defaultRM")).toString();
    const QString uPbDefault = Settings::DefaultUPbRM(settings);
    const QStringList materials = Session().RMs()->referenceMaterialNames();

    // One colour per destination, handed out in the hash's iteration order, which is unspecified.
    // Rows are created in that same order.
    const QList<QColor> colors = distinctColors(counts.size(), QColor(Qt::blue));
    // Runs parallel to m_groups: facts[i] describes row i, so both lists must be appended to
    // together and not reordered before the end.
    QList<MaterialFacts> facts;
    int next = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        Group group;
        group.name = it.key();
        group.count = it.value();
        group.ranges = ranges.value(it.key());
        group.color = colors.value(next++);
        const MaterialFacts known = materialFacts(group.name, materials);
        // The order of the tests matters: a material that is the default for both roles becomes
        // the trace element primary. Proposed types are consulted only for names that are no
        // material, and without a proposal the group is a sample.
        if (known.isMaterial && group.name == traceDefault)
            group.type = PrimaryTraceElements;
        else if (known.isMaterial && group.name == uPbDefault)
            group.type = PrimaryUPb;
        else if (known.isMaterial)
            group.type = QAQC;
        else
            group.type = m_proposedTypes.value(group.name, Sample);
        m_groups << group;
        facts << known;
    }

    const auto hasType = [this](int type) {
        return std::any_of(m_groups.cbegin(), m_groups.cend(), [type](const Group &g) { return g.type == type; });
    };
    if (!hasType(PrimaryTraceElements) && !m_groups.isEmpty()) {
        // a < b: materials above other names, more results above fewer, names in reverse text order.
        const auto less = [&](int a, int b) {
            if (facts[a].isMaterial != facts[b].isMaterial)
                return facts[b].isMaterial;
            if (!facts[a].isMaterial)
                return m_groups[a].name < m_groups[b].name;
            return facts[a].results < facts[b].results;
        };
        // A linear search for the maximum; on a tie the earlier row stays, because only a strictly
        // greater one replaces it.
        int greatest = 0;
        for (int i = 1; i < m_groups.size(); ++i)
            if (less(greatest, i))
                greatest = i;
        // Without any material among the groups, the greatest is an ordinary name, and no trace
        // element primary is set.
        if (facts[greatest].isMaterial)
            m_groups[greatest].type = PrimaryTraceElements;
    }
    if (!hasType(PrimaryUPb)) {
        // Without the default among the groups, the U-Pb material first by name.
        int chosen = -1;
        // The smallest name in text order wins: with "91500" and "GJ-1" both qualifying, "91500"
        // is chosen. If none qualifies, chosen stays -1 and no row changes.
        for (int i = 0; i < m_groups.size(); ++i)
            if (facts[i].isMaterial && facts[i].uPb && (chosen < 0 || m_groups[i].name < m_groups[chosen].name))
                chosen = i;
        if (chosen >= 0)
            m_groups[chosen].type = PrimaryUPb;
    }

    qDebug() << "void GroupsModel::updateGroups()" << counts;
    endResetModel();
}
