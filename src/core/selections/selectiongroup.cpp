/*
 * Keeps a time-sorted list of shared selections, tells listeners about changes to it and to its
 * members, and converts the whole group to and from JSON. The list and the dynamic properties that
 * hold the name, type and spline type are guarded by m_mutex, which is not recursive, so the
 * methods that change them release it before they emit or call another locking method. Changes
 * reach the cached hash through the group's own signals, which mark it stale. Members point back
 * to the group through a shared pointer that is looked up by name in the data manager, so a group
 * must be in the store before selections are added in bulk or read.
 */
#include "selectiongroup.h"

#include "enumkeys.h"
#include "helpers/detachedcopy.h"
#include "log/log.h"
#include "selection.h"
#include "selectioncycles.h"
#include "selectionfilter.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QSettings>
#include <QThread>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

// 1 | 2 | 4 = 7. A new group type has to be added here too, or it will not count among all types.
const SelectionGroup::SelectionGroupTypes SelectionGroup::AllSelectionGroupTypes =
    SelectionGroup::sgBaseline | SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample;

SelectionGroup::SelectionGroup(DataManager *dataManager)
    : QObject(nullptr), m_dataManager(dataManager), m_uuid(QUuid::createUuid())
{
    // Connected at construction, so the mark is set before slots that listeners connect later are
    // run; such a slot can ask for the hash and get a new one.
    connectHashMarking();
}

SelectionGroup::SelectionGroup(DataManager *dataManager, const QString &name, SelectionGroupType type)
    : QObject(nullptr), m_dataManager(dataManager), m_uuid(QUuid::createUuid())
{
    // These setters emit before the hash marking is connected, which loses nothing: the hash
    // starts out marked dirty.
    setType(type);
    setName(name);
    QObject::setProperty("Internal element", QStringLiteral("--"));
    QObject::setProperty("Internal units", QStringLiteral("--"));
    QObject::setProperty("Internal value", std::numeric_limits<double>::quiet_NaN());

    const char *key = nullptr;
    if (type == sgBaseline)
        key = "Splines/BaselineDefault";
    else if (type == sgReferenceMaterial)
        key = "Splines/ReferenceMaterialDefault";
    // Baselines and reference materials start with the user's stored spline choice, or with
    // Spline_AutoSmooth if none is stored. Samples have no key and get no spline type here.
    if (key) {
        const QVariant stored = QSettings().value(QLatin1String(key), int(Interpolator::Spline_AutoSmooth));
        setSplineType(Interpolator::InterpolatorType(stored.toInt()));
    }
    connectHashMarking();
}

SelectionGroup::~SelectionGroup() = default;

void SelectionGroup::connectHashMarking()
{
    // Direct, so the mark is set before anyone can ask for the hash again, whatever thread emits.
    const auto mark = [this] { m_hashDirty = true; };
    // selectionsCreated and selectionsDeleted need no connection of their own, because this class
    // emits changed just before each of them.
    connect(this, &SelectionGroup::changed, this, mark, Qt::DirectConnection);
    connect(this, &SelectionGroup::selectionChanged, this, mark, Qt::DirectConnection);
    connect(this, &SelectionGroup::selectionsChanged, this, mark, Qt::DirectConnection);
    connect(this, &SelectionGroup::splineChanged, this, mark, Qt::DirectConnection);
}

void SelectionGroup::connectMember(const QSharedPointer<Selection> &selection)
{
    if (!selection)
        return;
    // A weak reference: a strong one in the selection's own connection would keep it alive forever.
    const QWeakPointer<Selection> member = selection;
    // With the group as receiver, one disconnect between the selection and the group drops both
    // connections made here. The strong pointer is taken at delivery and is null if the selection
    // has died by then.
    connect(selection.data(), &Selection::changed, this, [this, member] {
        Q_EMIT selectionsChanged();
        Q_EMIT selectionChanged(member.toStrongRef());
    });
    connect(selection.data(), &Selection::propertyChanged, this, &SelectionGroup::selectionPropertiesChanged);
}

// Gives the shared pointer that owns this group, which cannot be made from "this" without starting
// a second reference count. The lookup goes by the current name, and name() takes m_mutex, so call
// this without holding the lock.
QSharedPointer<SelectionGroup> SelectionGroup::storePointer() const
{
    if (!m_dataManager)
        throw std::runtime_error(QStringLiteral("[DataManager::selectionGroup] requested group '%1' doesn't exist")
                                     .arg(name())
                                     .toStdString());
    return m_dataManager->selectionGroup(name());
}

QString SelectionGroup::name() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return QObject::property("Name").toString();
}

// The value lives in the dynamic property "Name". Qt property names are case-sensitive, so this is
// not the declared property "name", whose setter is this very method; using that spelling here
// would call back in with the mutex held and block forever.
void SelectionGroup::setName(const QString &name)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        QObject::setProperty("Name", name);
    }
    // Sent after the lock is released, since a directly connected slot may call name() or another
    // getter that locks.
    Q_EMIT changed();
}

SelectionGroup::SelectionGroupType SelectionGroup::type() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return enumValueOf<SelectionGroupType>(QObject::property("Type"));
}

void SelectionGroup::setType(SelectionGroupType type)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        QObject::setProperty("Type", QVariant::fromValue(type));
    }
    Q_EMIT changed();
}

Interpolator::InterpolatorType SelectionGroup::splineType() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return enumValueOf<Interpolator::InterpolatorType>(QObject::property("SplineType"));
}

void SelectionGroup::setSplineType(Interpolator::InterpolatorType st)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        QObject::setProperty("SplineType", QVariant::fromValue(st));
    }
    Q_EMIT splineChanged();
}

QUuid SelectionGroup::uuid() const
{
    return m_uuid;
}

int SelectionGroup::count() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_selections.size();
}

// A component is a member that has links but is not itself linked. A linked selection with two
// components plus one plain selection makes count() 4 and this 2. The members are asked on a copy,
// without the lock.
int SelectionGroup::countWithoutComponents() const
{
    const QList<QSharedPointer<Selection>> list = selections();
    return int(std::count_if(list.cbegin(), list.cend(), [](const QSharedPointer<Selection> &s) {
        return s && !(s->hasLinks() && !s->isLinked());
    }));
}

// Takes m_mutex itself, so callers must have released it. The timestamps are read under the lock,
// so their getters must not call back into a locking method of this group.
void SelectionGroup::sortBy(bool byEnd)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Each key is read once; a throwing getter leaves the list as it was.
    std::vector<std::pair<double, QSharedPointer<Selection>>> keyed;
    keyed.reserve(size_t(m_selections.size()));
    for (const QSharedPointer<Selection> &s : qAsConst(m_selections)) {
        // A null entry sorts as time 0.
        const double key = s ? (byEnd ? s->endTimestamp() : s->startTimestamp()) : 0.0;
        keyed.emplace_back(key, s);
    }
    // Merge sort: stays in bounds even when NaN keys make the order inconsistent.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QSharedPointer<Selection>> sorted;
    sorted.reserve(int(keyed.size()));
    for (auto &entry : keyed)
        sorted.append(std::move(entry.second));
    // The old list ends up in the local and is dropped while the lock is still held. The new list
    // holds the same pointers, so no selection dies at that point.
    m_selections.swap(sorted);
}

// Adds one selection and sorts by start time. It does not set the selection's group, which
// addSelections() does.
void SelectionGroup::addSelection(QSharedPointer<Selection> selection)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_selections.append(selection);
    }
    try {
        sortBy(false);
    } catch (...) {
        // Still listed, so nothing is lost; the caller hears of the error.
        connectMember(selection);
        // On this path neither changed nor selectionsCreated is sent, though the selection is in
        // the list.
        throw;
    }
    connectMember(selection);
    Q_EMIT changed();
    Q_EMIT selectionsCreated({selection});
}

// Adds many selections with one sort, by end time, and one pair of signals, instead of a sort and
// signals for each. An empty list still sends both signals.
void SelectionGroup::addSelections(QList<QSharedPointer<Selection>> selections)
{
    // A null entry never joins the group: its readers take every member as a selection.
    selections.removeAll(QSharedPointer<Selection>());
    for (const QSharedPointer<Selection> &s : qAsConst(selections)) {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_selections.append(s);
        }
        // Done outside the lock because storePointer() reads the name under it. It throws when
        // there is no data manager, and by then this selection is already in the list.
        s->setGroup(storePointer());
        connectMember(s);
    }
    sortBy(true);
    Q_EMIT changed();
    Q_EMIT selectionsCreated(selections);
}

// Returns false, without signals, if the selection is not a member; its connections to this group
// are dropped even then.
bool SelectionGroup::removeSelection(QSharedPointer<Selection> selection)
{
    QSharedPointer<Selection> removed;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (selection)
            disconnect(selection.data(), nullptr, this, nullptr);
        const int index = m_selections.indexOf(selection);
        if (index < 0)
            return false;
        // Held until the method returns, so the selection outlives the lock and the signals.
        removed = m_selections.takeAt(index);
    }
    Q_EMIT changed();
    Q_EMIT selectionsDeleted({selection});
    return true;
}

// Drops every occurrence of the given selections; ones that are not members are passed over, and
// the signals are sent regardless.
void SelectionGroup::removeSelections(QList<QSharedPointer<Selection>> selections)
{
    QList<QSharedPointer<Selection>> old;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // The copy keeps a reference to each member, so that none can be destroyed inside the
        // lock, where a destructor calling into this group would block.
        old = m_selections;
        for (const QSharedPointer<Selection> &s : qAsConst(selections))
            m_selections.removeAll(s);
    }
    old.clear();
    Q_EMIT changed();
    Q_EMIT selectionsDeleted(selections);
}

void SelectionGroup::clearSelections()
{
    QList<QSharedPointer<Selection>> old;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // The swap empties the group in one step and keeps the former members alive until the
        // listeners have received them.
        old.swap(m_selections);
    }
    Q_EMIT changed();
    Q_EMIT selectionsDeleted(old);
}

QSharedPointer<Selection> SelectionGroup::selection(int index)
{
    // qAsConst picks the const overload; without it this method would call itself without end.
    return qAsConst(*this).selection(index);
}

QSharedPointer<Selection> SelectionGroup::selection(int index) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Valid indexes run from 0 to count() - 1, so an empty group throws for any index.
    if (index < 0 || index >= m_selections.size())
        throw std::runtime_error("The specified selection index is out of bounds.");
    return m_selections.at(index);
}

// Searches from the front, so the first match wins. The "UUID" property is read under the lock and
// must be answered without asking this group. A failed search throws instead of returning null,
// and read() relies on that when it resolves links.
QSharedPointer<Selection> SelectionGroup::selection(QUuid uuid) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    for (const QSharedPointer<Selection> &s : m_selections)
        if (s && s->property(QStringLiteral("UUID")).toUuid() == uuid)
            return s;
    throw std::runtime_error(
        QStringLiteral("A selection with UUID = %1 does not exist.").arg(uuid.toString()).toStdString());
}

QList<QSharedPointer<Selection>> SelectionGroup::selections()
{
    return qAsConst(*this).selections();
}

QList<QSharedPointer<Selection>> SelectionGroup::selections() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Callers walk their own copy without the lock, so the group may change meanwhile.
    return detachedCopy(m_selections);
}

QSharedPointer<Selection> SelectionGroup::firstFromMiddle(double time) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_selections.isEmpty())
        return {};
    // Binary search, which needs the middles to rise along the list. With middles 2, 5 and 9, time
    // 5 finds 5, time 6 finds 9, and time 10 runs off the end and gives the last selection, 9. No
    // entry may be null here.
    const auto found =
        std::lower_bound(m_selections.cbegin(), m_selections.cend(), time,
                         [](const QSharedPointer<Selection> &s, double t) { return s->midTimestamp() < t; });
    return found == m_selections.cend() ? m_selections.last() : *found;
}

QList<QSharedPointer<Selection>> SelectionGroup::selections(QString filterExpression) const
{
    // The terms call back into this group (a channel mean reads its type), so they run on a copy.
    return SelectionFilter::apply(filterExpression, selections(), m_dataManager, QString::fromLatin1(Q_FUNC_INFO));
}

quint32 SelectionGroup::hash(quint32 seed) const
{
    // One caller works the hash out at a time: another one meanwhile would find the mark cleared and
    // take the old value for current.
    std::lock_guard<std::mutex> locker(m_hashMutex);
    // Clearing first: a change while we walk marks it dirty again and is not lost.
    if (!m_hashDirty.exchange(false))
        return m_hash;
    try {
        // The lock order is m_hashMutex first, then m_mutex inside selections(), name() and
        // splineType(). Asking for the hash while holding m_mutex would break that order and
        // block.
        const QList<QSharedPointer<Selection>> list = selections();
        quint32 sum = 0;
        for (const QSharedPointer<Selection> &s : list) {
            if (!s)
                continue;
            // Unsigned sums wrap around and do not depend on order, so sorting the same members
            // differently keeps the hash. A null member adds nothing here but still counts in the
            // size below.
            sum += quint32(qHash(s->startTimestamp(), 0)) + quint32(qHash(s->endTimestamp(), 0));
        }
        const quint32 h =
            (seed ^ quint32(list.size())) + quint32(qHash(name(), seed)) + (seed ^ quint32(splineType())) + sum;
        m_hash = h;
        return h;
    } catch (...) {
        // The mark was cleared above, so without this the next call would return the old value as
        // if it were current.
        m_hashDirty = true;
        throw;
    }
}

// ---- JSON form ----

void SelectionGroup::write(QJsonObject &json) const
{
    QList<QSharedPointer<Selection>> list;
    QVariantMap props;
    {
        // List and properties are copied under one lock, so both come from the same moment. The
        // name, type and spline type are among the dynamic properties and need no separate
        // handling here.
        std::lock_guard<std::mutex> locker(m_mutex);
        list = m_selections;
        const QList<QByteArray> names = dynamicPropertyNames();
        for (const QByteArray &n : names)
            props.insert(QString::fromUtf8(n), QObject::property(n.constData()));
    }
    // Written without the lock: a selection's pseudo-properties may ask this group for its name.
    QJsonArray array;
    for (const QSharedPointer<Selection> &s : qAsConst(list)) {
        QJsonObject o;
        if (s)
            s->write(o);
        // A null member is written as an empty object.
        array.append(o);
    }
    json.insert(QStringLiteral("Selections"), array);

    // type() locks, so it is asked after the block above. The text goes in beside the raw "Type"
    // property, and read() goes by the text when it knows it.
    switch (type()) {
    case sgBaseline:
        props.insert(QStringLiteral("Group Type"), QStringLiteral("Baseline"));
        break;
    case sgReferenceMaterial:
        props.insert(QStringLiteral("Group Type"), QStringLiteral("Reference Material"));
        break;
    case sgSample:
        props.insert(QStringLiteral("Group Type"), QStringLiteral("Sample"));
        break;
    }
    // A second entry for the same spline type: read() looks this one up as an enum key text and
    // restores "SplineType" as a plain property.
    props.insert(QStringLiteral("Spline Type"), props.value(QStringLiteral("SplineType")));
    json.insert(QStringLiteral("Properties"), QJsonObject::fromVariantMap(withEnumKeys(props)));
    json.insert(QStringLiteral("Uuid"), m_uuid.toString());
}

// Replaces the members and loads the properties, in an order that matters: old members out, new
// ones in, then the properties, then the links. The group must already be in the store under its
// present name, or the lookup of its shared pointer fails.
void SelectionGroup::read(const QJsonObject &json)
{
    QList<QSharedPointer<Selection>> old;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        old.swap(m_selections);
    }
    // Released outside the lock: a dying selection may ask this group to drop its linked selection. Linked
    // selections among them hold each other and this group, so their links are cut first.
    cutSelectionCycles(this, old);
    old.clear();
    // Looked up before the properties are loaded, because a loaded "Name" may differ from the one
    // the store lookup needs. The same holds for addSelections(), which repeats the lookup for
    // each member.
    const QSharedPointer<SelectionGroup> self = storePointer();

    QList<QSharedPointer<Selection>> made;
    const QJsonArray array = json.value(QStringLiteral("Selections")).toArray();
    QThread *mainThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    for (const QJsonValue &value : array) {
        auto s = QSharedPointer<Selection>::create(self, false);
        // A new QObject belongs to the thread that creates it, and only that thread may move it
        // away. If this runs on a worker, the move lets the selection's queued events be handled
        // by the main thread.
        if (mainThread)
            s->moveToThread(mainThread);
        s->read(value.toObject());
        made.append(s);
    }
    addSelections(made);

    const QVariantMap props = json.value(QStringLiteral("Properties")).toObject().toVariantMap();
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        if (it.key() == QLatin1String("Group Type"))
            continue;
        std::lock_guard<std::mutex> locker(m_mutex);
        // Stored directly, without the setters or their signals. The type and spline type are set
        // again below when their texts are recognised.
        QObject::setProperty(it.key().toUtf8().constData(), it.value());
    }

    // An unknown or missing text leaves the type as loaded from "Type".
    const QString groupType = props.value(QStringLiteral("Group Type")).toString();
    if (groupType == QLatin1String("Baseline"))
        setType(sgBaseline);
    else if (groupType == QLatin1String("Reference Material"))
        setType(sgReferenceMaterial);
    else if (groupType == QLatin1String("Sample"))
        setType(sgSample);

    // Texts the reader maps; the others reach the spline type through the stored "SplineType".
    static const QHash<QString, Interpolator::InterpolatorType> splineTexts = [] {
        // Built once, from the names in the enum itself. "Spline_AutoSmooth" is in the map and
        // goes through setSplineType(); "Akima" is left out, so it stays as the property loop
        // stored it.
        QHash<QString, Interpolator::InterpolatorType> map;
        const QMetaEnum e = QMetaEnum::fromType<Interpolator::InterpolatorType>();
        for (int i = 0; i < e.keyCount(); ++i) {
            const int v = e.value(i);
            if (v == Interpolator::WeightedLinearFit || v == Interpolator::Akima || v == Interpolator::Spline_Smooth10)
                continue;
            map.insert(QString::fromLatin1(e.key(i)), Interpolator::InterpolatorType(v));
        }
        return map;
    }();
    const QVariant splineText = props.value(QStringLiteral("Spline Type"));
    // A spline type stored as a number does not pass the text check and also stays as loaded.
    if (splineText.userType() == QMetaType::QString && splineTexts.contains(splineText.toString()))
        setSplineType(splineTexts.value(splineText.toString()));

    // Links are resolved in a second pass because they name members by UUID, and a selection may
    // refer to one that comes later in the array.
    const QList<QSharedPointer<Selection>> list = selections();
    for (const QSharedPointer<Selection> &s : list) {
        const QVariantMap info = s->property(QStringLiteral("LinkInfo")).toMap();
        // A linked selection lists its components under "Links"; a component names its one owner
        // under "LinkedSelection".
        if (info.value(QStringLiteral("IsLinked")).toBool()) {
            QList<QSharedPointer<Selection>> found;
            const QVariantList links = info.value(QStringLiteral("Links")).toList();
            for (const QVariant &link : links) {
                try {
                    // A UUID that matches no member is left out, and the remaining components are
                    // still linked.
                    found.append(selection(QUuid(link.toString())));
                } catch (const std::runtime_error &) {
                    // Links name only members of this group.
                }
            }
            s->setLinked(true);
            s->setLinkedSelections(found);
        } else {
            const QString owner = info.value(QStringLiteral("LinkedSelection")).toString();
            if (!owner.isEmpty()) {
                try {
                    s->setLinkedSelection(selection(QUuid(owner)));
                } catch (const std::runtime_error &) {
                    MiLog().warningWithOrigin(QStringLiteral("Could not find linked selection %1 for %2")
                                                  .arg(owner, s->property(QStringLiteral("UUID")).toString()),
                                              QString::fromLatin1(Q_FUNC_INFO), QDateTime::currentDateTime());
                    // Skips the clearing below, so a selection whose owner was not found keeps its
                    // "LinkInfo".
                    continue;
                }
            }
        }
        // The information has been turned into real links, so the stored form is emptied.
        s->setProperty(QStringLiteral("LinkInfo"), QVariant());
    }

    // Without a stored UUID the group keeps the one made at construction.
    if (json.contains(QStringLiteral("Uuid")))
        m_uuid = QUuid(json.value(QStringLiteral("Uuid")).toString());
}
