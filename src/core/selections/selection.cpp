/*
 * Keeps one time interval with its free-form properties and joins intervals into linked
 * selections. Plain and linked selections share one type: a linked one lists its components, each
 * component points back at it, and its times are computed from that list. link() and unlink() keep
 * both directions in step and add the linked selection to the group or remove it, finding this
 * object there by its UUID. The JSON form stores links as UUID texts, and read() keeps them as a
 * property without turning them into pointers.
 */
#include "selection.h"

#include "enumkeys.h"
#include "selectiongroup.h"

#include <QDebug>
#include <QJsonArray>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Names of dynamic properties. QObject tells upper from lower case, so "Name" is the stored text,
// while the declared property "name" leads to name() and setName(), which use it.
const QString kUuid = QStringLiteral("UUID");
const QString kName = QStringLiteral("Name");
const QString kComment = QStringLiteral("Comment");
const QString kCoords = QStringLiteral("Coords");
const QString kLinkInfo = QStringLiteral("LinkInfo");

// Keeps the first occurrence of every pointer, in order, and drops null entries.
QList<QSharedPointer<Selection>> withoutDuplicates(const QList<QSharedPointer<Selection>> &list)
{
    QList<QSharedPointer<Selection>> out;
    QSet<Selection *> seen;
    for (const QSharedPointer<Selection> &s : list) {
        if (!s || seen.contains(s.data()))
            continue;
        seen.insert(s.data());
        out.append(s);
    }
    return out;
}

QString uuidText(const QSharedPointer<Selection> &s)
{
    return s ? s->property(kUuid).toString() : QString();
}

} // namespace

// Both forms of each bound are derived from the same seconds, so they agree from the start.
Selection::Selection(QSharedPointer<SelectionGroup> group, double startTimestamp, double endTimestamp, bool linked)
    : QObject(nullptr), m_startTimestamp(startTimestamp), m_endTimestamp(endTimestamp),
      m_startDateTime(dateTimeOf(startTimestamp)), m_endDateTime(dateTimeOf(endTimestamp)), m_group(std::move(group)),
      m_linked(linked)
{
    // ownPointer() looks the object up in its group by this text, so it has to exist before the
    // first link().
    setProperty(kUuid, QUuid::createUuid().toString());
}

// The times start at 0.0 while the date-times stay invalid until a setter or read() runs. link()
// builds new linked selections this way, as their times come from the components.
Selection::Selection(QSharedPointer<SelectionGroup> group, bool linked)
    : QObject(nullptr), m_startTimestamp(0.0), m_endTimestamp(0.0), m_group(std::move(group)), m_linked(linked)
{
    setProperty(kUuid, QUuid::createUuid().toString());
}

// An exception leaving a destructor would end the program, so whatever the group or a signal
// receiver throws is logged here.
Selection::~Selection()
{
    // Only a component that its linked selection no longer lists can die here (a listed one is held by it).
    try {
        QSharedPointer<Selection> linked;
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            linked.swap(m_linkedSelection);
        }
        if (linked)
            dissolveIfSmall(linked);
    } catch (const std::exception &e) {
        qDebug() << "Error while releasing a linked selection:" << e.what();
    } catch (...) {
        qDebug() << "Unknown error while releasing a linked selection";
    }
}

// Cuts toward zero to whole milliseconds: 1.2345 s becomes 1234 ms, -1.2345 s becomes -1234 ms.
// NaN and infinity give an invalid date-time.
QDateTime Selection::dateTimeOf(double seconds)
{
    const double ms = std::trunc(seconds * 1000.0);
    // Beyond this a date-time cannot hold the instant (and the cast would overflow).
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e18)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms));
}

// An invalid date-time maps to NaN, which dateTimeOf() maps back to an invalid date-time.
double Selection::secondsOf(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return double(dateTime.toMSecsSinceEpoch()) / 1000.0;
}

// Seconds and date-time change together under one lock. changed() follows after unlocking, because
// a direct receiver calling startTimestamp() would lock the same non-recursive mutex again.
void Selection::setStartTimestamp(double startTimestamp)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_startTimestamp = startTimestamp;
        m_startDateTime = dateTimeOf(startTimestamp);
    }
    Q_EMIT changed();
}

void Selection::setStartDateTime(const QDateTime &startDateTime)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_startTimestamp = secondsOf(startDateTime);
        // Local time is also what dateTimeOf() produces, so the stored form does not depend on the
        // setter used.
        m_startDateTime = startDateTime.isValid() ? startDateTime.toLocalTime() : QDateTime();
    }
    Q_EMIT changed();
}

void Selection::setEndTimestamp(double endTimestamp)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_endTimestamp = endTimestamp;
        m_endDateTime = dateTimeOf(endTimestamp);
    }
    Q_EMIT changed();
}

void Selection::setEndDateTime(const QDateTime &endDateTime)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_endTimestamp = secondsOf(endDateTime);
        m_endDateTime = endDateTime.isValid() ? endDateTime.toLocalTime() : QDateTime();
    }
    Q_EMIT changed();
}

double Selection::startTimestamp() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // A linked selection answers from its components and ignores m_startTimestamp; with no
    // components this throws. The mutex stays held during the call, so the linked helpers must not
    // lock it.
    return m_linked ? linkedStartTimestamp() : m_startTimestamp;
}

QDateTime Selection::startDateTime() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_linked ? linkedStartDateTime() : m_startDateTime;
}

double Selection::endTimestamp() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_linked ? linkedEndTimestamp() : m_endTimestamp;
}

QDateTime Selection::endDateTime() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_linked ? linkedEndDateTime() : m_endDateTime;
}

double Selection::midTimestamp() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_linked ? linkedMidTimestamp() : (m_endTimestamp + m_startTimestamp) * 0.5;
}

QDateTime Selection::midDateTime() const
{
    return dateTimeOf(midTimestamp());
}

double Selection::duration() const
{
    // Each getter locks for itself, so the mutex must not be held here.
    const double start = startTimestamp();
    return endTimestamp() - start;
}

// Computed names are matched first, ignoring case and some by prefix only, so "Duration (s)" gives
// duration(). They hide a stored property of the same name. Other names go to QObject, where an
// unknown one gives an invalid QVariant.
QVariant Selection::property(const QString &name) const
{
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("duration")))
        return duration();
    if (lower == QLatin1String("start time"))
        return startDateTime().toString(Qt::TextDate);
    if (lower == QLatin1String("end time"))
        return endDateTime().toString(Qt::TextDate);
    if (lower.startsWith(QLatin1String("mid time")))
        return isLinked() ? linkedMidTimestamp() : midTimestamp();
    if (lower.startsWith(QLatin1String("group name"))) {
        const QSharedPointer<SelectionGroup> owner = group();
        return owner ? owner->name() : QString();
    }
    return QObject::property(name.toLocal8Bit().constData());
}

void Selection::setProperty(const QString &name, const QVariant &value)
{
    // QObject drops a dynamic property when it is set to an invalid QVariant; setProperties() and
    // removeProperty() rely on that.
    QObject::setProperty(name.toLocal8Bit().constData(), value);
    Q_EMIT propertyChanged();
}

void Selection::setProperties(const QVariantMap &p)
{
    // The old set is cleared first, including the UUID from the constructor, so the map replaces
    // everything and read() can take over a stored identity.
    const QList<QByteArray> names = dynamicPropertyNames();
    for (const QByteArray &name : names)
        setProperty(QString::fromLocal8Bit(name), QVariant());
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        setProperty(it.key(), it.value());
}

void Selection::removeProperty(const QString &propertyName)
{
    setProperty(propertyName, QVariant());
    Q_EMIT propertyChanged();
}

QVariantMap Selection::properties() const
{
    QVariantMap map;
    const QList<QByteArray> names = dynamicPropertyNames();
    for (const QByteArray &bytes : names) {
        const QString name = QString::fromLocal8Bit(bytes);
        // Values come through property(), so a stored name such as "Duration" returns the computed
        // value.
        map.insert(name, property(name));
    }
    return map;
}

QString Selection::name() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return QObject::property("Name").toString();
}

void Selection::setName(const QString &name)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // Calls QObject directly, since the class's own setProperty() emits a signal and would do
        // so with the lock held.
        QObject::setProperty("Name", name);
    }
    // Both after unlocking: a direct receiver may read the name.
    Q_EMIT propertyChanged();
    Q_EMIT propertyChanged();
}

QString Selection::comment() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return QObject::property("Comment").toString();
}

void Selection::setComment(const QString &comment)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        QObject::setProperty("Comment", comment);
    }
    Q_EMIT propertyChanged();
    Q_EMIT propertyChanged();
}

QSharedPointer<SelectionGroup> Selection::group() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_group;
}

void Selection::setGroup(QSharedPointer<SelectionGroup> group)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // The swap leaves the old group in the parameter, so it is released after the lock.
        m_group.swap(group);
    }
    Q_EMIT propertyChanged();
}

Selection::SelectionErrorStatus Selection::errorStatus() const
{
    return m_errorStatus;
}

void Selection::setErrorStatus(SelectionErrorStatus status)
{
    m_errorStatus = status;
}

QString Selection::errorMessage() const
{
    return m_errorMessage;
}

void Selection::setErrorMessage(QString message)
{
    m_errorMessage = std::move(message);
}

// ---- links ----

bool Selection::isLinked() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_linked;
}

void Selection::setLinked(bool b)
{
    m_linked = b;
}

bool Selection::hasLinks() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return !m_linkedSelection.isNull();
}

QSharedPointer<Selection> Selection::linkedSelection()
{
    return m_linkedSelection;
}

void Selection::setLinkedSelection(QSharedPointer<Selection> s)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_linkedSelection.swap(s);
    }
    // The old pointer is released here, outside the lock.
    s.reset();
    Q_EMIT changed();
}

void Selection::storeLinkedSelection(QSharedPointer<Selection> s)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Parameters outlive local variables, so the old pointer now in s is released after the
    // unlock.
    m_linkedSelection.swap(s);
}

QList<QSharedPointer<Selection>> Selection::linkedSelections() const
{
    // A linked selection returns its own list, a component the list of its linked selection,
    // itself included. The check against this prevents endless recursion on a selection that
    // points at itself.
    if (m_linked)
        return m_linkedSelections;
    const QSharedPointer<Selection> owner = m_linkedSelection;
    if (owner && owner.data() != this)
        return owner->linkedSelections();
    return {};
}

void Selection::setLinkedSelections(QList<QSharedPointer<Selection>> linkedSelections)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // Ignored on a plain selection. The old list leaves through the parameter and is cleared
        // after unlocking: a component that dies with it can reach this object's group() through
        // dissolveIfSmall(), which locks the same mutex.
        if (m_linked)
            m_linkedSelections.swap(linkedSelections);
    }
    linkedSelections.clear();
    Q_EMIT changed();
}

// Writes one direction only and skips pointers already listed; the back-pointer of each component
// is left to the caller.
void Selection::addLinkedSelections(QList<QSharedPointer<Selection>> linkedSelections)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (const QSharedPointer<Selection> &s : linkedSelections)
            if (!m_linkedSelections.contains(s))
                m_linkedSelections.append(s);
    }
    Q_EMIT changed();
}

void Selection::addLinkedSelection(QSharedPointer<Selection> s)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (!m_linkedSelections.contains(s))
            m_linkedSelections.append(s);
    }
    Q_EMIT changed();
}

void Selection::removeLinkedSelection(QSharedPointer<Selection> s)
{
    QList<QSharedPointer<Selection>> old;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // The copy keeps removed components alive until the lock is gone, for the reason given in
        // setLinkedSelections().
        old = m_linkedSelections;
        m_linkedSelections.removeAll(s);
    }
    old.clear();
    Q_EMIT changed();
}

void Selection::clearLinkedSelections()
{
    QList<QSharedPointer<Selection>> old;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // Back-pointers of the components stay as they are; link() redirects them itself when it
        // merges.
        old.swap(m_linkedSelections);
    }
    old.clear();
    Q_EMIT changed();
}

// Takes no lock, because the time getters call it with m_mutex already held. Components are
// compared through their own getters, which lock their own mutexes. Null entries are dropped
// first, as the comparator answers false for them in both directions.
QSharedPointer<Selection> Selection::extremeLink(bool first) const
{
    QList<QSharedPointer<Selection>> links = m_linkedSelections;
    links.removeAll(QSharedPointer<Selection>());
    if (links.isEmpty()) {
        throw std::runtime_error(first ? "Tried getting the first link of a selection that has no links."
                                       : "Tried getting the last link of a selection that has no links.");
    }
    // A scan instead of a sort: a NaN start must not break the ordering's preconditions.
    const auto it = first ? std::min_element(links.cbegin(), links.cend(), &Selection::lessThanForSortByStart)
                          : std::max_element(links.cbegin(), links.cend(), &Selection::lessThanForSortByStart);
    return *it;
}

QSharedPointer<Selection> Selection::firstLink() const
{
    return extremeLink(true);
}

QSharedPointer<Selection> Selection::lastLink() const
{
    return extremeLink(false);
}

double Selection::linkedStartTimestamp() const
{
    return firstLink()->startTimestamp();
}

QDateTime Selection::linkedStartDateTime() const
{
    return firstLink()->startDateTime();
}

// The last link is the component that starts latest, and its end counts: components 0-10 and 2-5
// give an end of 5.
double Selection::linkedEndTimestamp() const
{
    return lastLink()->endTimestamp();
}

QDateTime Selection::linkedEndDateTime() const
{
    return lastLink()->endDateTime();
}

double Selection::linkedMidTimestamp() const
{
    const double end = linkedEndTimestamp();
    return (end + linkedStartTimestamp()) * 0.5;
}

QDateTime Selection::linkedMidDateTime() const
{
    const QDateTime start = linkedStartDateTime();
    const QDateTime end = linkedEndDateTime();
    if (!start.isValid() || !end.isValid())
        return QDateTime();
    // Half the span in whole milliseconds: a span of 5 ms adds 2 ms to the start.
    return start.addMSecs(start.msecsTo(end) / 2);
}

// The links need a shared pointer that shares ownership with the existing ones, and building one
// from this would create a second owner. The group's pointer is used instead, so a selection
// without a group throws here.
QSharedPointer<Selection> Selection::ownPointer() const
{
    const QSharedPointer<SelectionGroup> owner = group();
    const QUuid uuid(property(kUuid).toString());
    if (!owner)
        throw std::runtime_error(
            QStringLiteral("A selection with UUID = %1 does not exist.").arg(uuid.toString()).toStdString());
    return owner->selection(uuid);
}

// A linked selection needs at least two components. Below that it leaves the group and the
// remaining component loses its back-pointer, which also breaks the ownership cycle between the
// two.
void Selection::dissolveIfSmall(const QSharedPointer<Selection> &linked)
{
    if (linked->m_linkedSelections.size() > 1)
        return;
    if (const QSharedPointer<SelectionGroup> owner = linked->group())
        owner->removeSelection(linked);
    // What it still lists is plain again.
    const QList<QSharedPointer<Selection>> rest = linked->m_linkedSelections;
    // The loop runs over a copy, since setLinkedSelection() emits changed() and a receiver may
    // alter the list. Components that already point elsewhere are left alone.
    for (const QSharedPointer<Selection> &s : rest)
        if (s && s->m_linkedSelection == linked)
            s->setLinkedSelection({});
}

void Selection::leaveLinkedSelection(const QSharedPointer<Selection> &s)
{
    // This local pointer keeps the linked selection alive once s lets go of it.
    const QSharedPointer<Selection> old = s->m_linkedSelection;
    if (!old)
        return;
    // s must be off the list before the size is tested: with [a, b], a leaving makes it [b], so
    // the linked selection dissolves and b becomes plain.
    old->removeLinkedSelection(s);
    s->setLinkedSelection({});
    dissolveIfSmall(old);
}

// Four cases follow, by which side is itself linked. In each, a component ends up in one linked
// selection, listed there and pointing back at it. Null, this object, a selection of another group
// and one already sharing the linked selection are ignored. Two selections without a group pass
// the group test, but ownPointer() then throws.
void Selection::link(QSharedPointer<Selection> otherSelection)
{
    if (!otherSelection || otherSelection.data() == this)
        return;
    const QSharedPointer<SelectionGroup> owner = group();
    if (otherSelection->group() != owner)
        return;
    const QSharedPointer<Selection> mine = m_linkedSelection;
    if (mine && mine->linkedSelections().contains(otherSelection))
        return;

    const bool thisLinked = m_linked;
    const bool otherLinked = otherSelection->isLinked();

    if (thisLinked && otherLinked) {
        // Merge the other linked selection into this one; it leaves the group empty.
        const QSharedPointer<Selection> self = ownPointer();
        // Copied before the other list is cleared. With [a, b] here and [b, c] there, this
        // selection ends up with [a, b, c].
        const QList<QSharedPointer<Selection>> moved = otherSelection->linkedSelections();
        setLinkedSelections(withoutDuplicates(m_linkedSelections + moved));
        for (const QSharedPointer<Selection> &s : moved)
            s->setLinkedSelection(self);
        otherSelection->clearLinkedSelections();
        if (owner)
            owner->removeSelection(otherSelection);
    } else if (thisLinked) {
        const QSharedPointer<Selection> self = ownPointer();
        // A component of another linked selection leaves that one first, which may dissolve it.
        // One already listed here stays, and the duplicate is filtered out below.
        if (otherSelection->m_linkedSelection != self)
            leaveLinkedSelection(otherSelection);
        setLinkedSelections(withoutDuplicates(m_linkedSelections + QList<QSharedPointer<Selection>>{otherSelection}));
        otherSelection->setLinkedSelection(self);
    } else if (otherLinked) {
        // Mirror of the case above: this plain selection joins the other. Its back-pointer is
        // stored silently because changed() is emitted at the end.
        const QSharedPointer<Selection> self = ownPointer();
        if (m_linkedSelection != otherSelection)
            leaveLinkedSelection(self);
        otherSelection->addLinkedSelection(self);
        storeLinkedSelection(otherSelection);
    } else {
        const QSharedPointer<Selection> self = ownPointer();
        const QSharedPointer<Selection> theirs = otherSelection->m_linkedSelection;
        // linkedSelections() of a component returns the whole list of its linked selection. With
        // [this, a] and [other, b] the result is this, other, a, b. It must be collected before
        // the other list is cleared below.
        const QList<QSharedPointer<Selection>> collected =
            withoutDuplicates(QList<QSharedPointer<Selection>>{self, otherSelection} + linkedSelections() +
                              otherSelection->linkedSelections());

        // An existing linked selection is reused, this object's first; a new one is created only
        // when neither side has one. It is created as linked because setLinkedSelections() ignores
        // plain selections.
        QSharedPointer<Selection> target = mine ? mine : theirs;
        if (!target)
            target = QSharedPointer<Selection>::create(owner, true);
        if (mine && theirs && mine != theirs) {
            // The other's linked selection is merged away: it leaves the group with an empty list.
            theirs->clearLinkedSelections();
            if (owner)
                owner->removeSelection(theirs);
        }
        target->setLinkedSelections(collected);
        for (const QSharedPointer<Selection> &s : collected) {
            // This object's pointer is stored without a signal, as its changed() follows at the
            // end; the other components announce their new pointer themselves.
            if (s == self)
                storeLinkedSelection(target);
            else if (s->m_linkedSelection != target)
                s->setLinkedSelection(target);
        }
        // A reused target is renamed too: "Peak" gives "Peak with links".
        const QString ownName = name();
        target->setName(ownName.isEmpty() ? QStringLiteral("Linked selection")
                                          : ownName + QStringLiteral(" with links"));
        // A reused target is normally in the group already, so the test avoids adding it twice.
        if (owner && !owner->selections().contains(target))
            owner->addSelection(target);
    }

    Q_EMIT changed();
    // The interval of the linked selection depends on its components, so its observers are told as
    // well.
    if (const QSharedPointer<Selection> now = m_linkedSelection)
        Q_EMIT now->changed();
}

// Works from one component on another. A selection without a back-pointer, such as a linked
// selection itself, has nothing to undo and returns early.
void Selection::unlink(QSharedPointer<Selection> otherSelection)
{
    if (otherSelection.data() == this) {
        qDebug() << "Tried unlinking a selection from itself...";
        return;
    }
    // Holds the linked selection alive while the group and the components let go of it.
    const QSharedPointer<Selection> linked = m_linkedSelection;
    if (!linked || !otherSelection)
        return;
    linked->removeLinkedSelection(otherSelection);
    if (otherSelection->m_linkedSelection == linked)
        otherSelection->setLinkedSelection({});
    // With [this, other] only this remains, so the linked selection leaves the group and this
    // becomes plain. With a third component two remain and it stays. Unlike dissolveIfSmall(),
    // this object's pointer is cleared silently, as changed() follows below.
    if (linked->m_linkedSelections.size() <= 1) {
        if (const QSharedPointer<SelectionGroup> owner = group())
            owner->removeSelection(linked);
        const QList<QSharedPointer<Selection>> rest = linked->m_linkedSelections;
        for (const QSharedPointer<Selection> &s : rest) {
            if (s.data() == this)
                storeLinkedSelection({});
            else if (s && s->m_linkedSelection == linked)
                s->setLinkedSelection({});
        }
        // Covers the case where the remaining list does not contain this object.
        if (m_linkedSelection == linked)
            storeLinkedSelection({});
    }
    Q_EMIT changed();
}

// ---- comparators ----

bool Selection::lessThanForSortByName(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    return a && b && a->property(kName).toString() < b->property(kName).toString();
}

bool Selection::lessThanForSortByComment(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    return a && b && a->property(kComment).toString() < b->property(kComment).toString();
}

// With a null on either side the answer is false both ways, so nulls have to be removed before
// sorting, as extremeLink() does.
bool Selection::lessThanForSortByStart(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    return a && b && a->startTimestamp() < b->startTimestamp();
}

bool Selection::lessThanForSortByEnd(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    return a && b && a->endTimestamp() < b->endTimestamp();
}

bool Selection::lessThanForSortByDuration(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    return a && b && a->duration() < b->duration();
}

// Equal names fall back to the start time, so repeated names come out in time order.
bool Selection::lessThanForSortByNameThenByTime(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    if (!a || !b)
        return false;
    const QString an = a->property(kName).toString();
    const QString bn = b->property(kName).toString();
    if (an == bn)
        return a->startTimestamp() < b->startTimestamp();
    return an < bn;
}

// ---- JSON form ----

void Selection::write(QJsonObject &json) const
{
    // The raw fields are copied instead of calling the getters: those lock the mutex again and,
    // for a linked selection, would give computed times or throw when it has no components.
    double start = 0.0;
    double end = 0.0;
    bool linked = false;
    QSharedPointer<Selection> owner;
    QList<QSharedPointer<Selection>> components;
    {
        // Setters write these under the lock, possibly on another thread: one short hold, then copies.
        std::lock_guard<std::mutex> locker(m_mutex);
        start = m_startTimestamp;
        end = m_endTimestamp;
        linked = m_linked;
        owner = m_linkedSelection;
        components = m_linkedSelections;
    }
    json.insert(QStringLiteral("StartTime"), start);
    json.insert(QStringLiteral("EndTime"), end);

    // Called after unlocking, since property() may lock the mutex for computed names.
    QVariantMap props = properties();
    if (props.contains(kCoords)) {
        QVariantList points;
        const QVariant stored = props.value(kCoords);
        // JSON has no point type, so each point becomes a pair: (1, 2) is written as [1, 2]. A
        // value that cannot be converted gives an empty list.
        const QList<QPointF> coords =
            stored.canConvert<QList<QPointF>>() ? stored.value<QList<QPointF>>() : QList<QPointF>();
        for (const QPointF &p : coords)
            points.append(QVariant(QVariantList{p.x(), p.y()}));
        props.insert(kCoords, points);
    }
    json.insert(QStringLiteral("Properties"), QJsonObject::fromVariantMap(withEnumKeys(props)));

    QVariantMap link;
    link.insert(QStringLiteral("IsLinked"), linked);
    link.insert(QStringLiteral("LinkedSelection"), uuidText(owner));
    QStringList links;
    // A null component gives an empty text, so the list keeps its length and order.
    for (const QSharedPointer<Selection> &s : qAsConst(components))
        links.append(uuidText(s));
    link.insert(QStringLiteral("Links"), links);
    json.insert(kLinkInfo, QJsonObject::fromVariantMap(link));
}

void Selection::read(const QJsonObject &json)
{
    const auto seconds = [](const QJsonValue &value) {
        const double v = value.isDouble() ? value.toDouble() : 0.0;
        // Larger values are taken as milliseconds: 1.7e12 becomes 1.7e9 s, while 1.7e9 stays as it
        // is. Anything but a number reads as 0.
        return v > 5e11 ? v / 1000.0 : v;
    };
    setStartTimestamp(seconds(json.value(QStringLiteral("StartTime"))));
    setEndTimestamp(seconds(json.value(QStringLiteral("EndTime"))));

    QVariantMap props = json.value(QStringLiteral("Properties")).toObject().toVariantMap();
    if (props.contains(kCoords)) {
        QList<QPointF> coords;
        const QVariantList entries = props.value(kCoords).toList();
        for (const QVariant &entry : entries) {
            const QVariantList xy = entry.toList();
            // Entries that are not a pair are skipped, so the list may get shorter.
            if (xy.size() != 2)
                continue;
            // Stored in single precision.
            coords.append(QPointF(double(float(xy.at(0).toDouble())), double(float(xy.at(1).toDouble()))));
        }
        // Put back as a list of points, the type that write() converts from.
        props.insert(kCoords, QVariant::fromValue(coords));
    }
    setProperties(props);
    // Has to follow setProperties(), which clears the whole set. It also replaces a "LinkInfo"
    // entry that an earlier read left among the stored properties.
    setProperty(kLinkInfo, json.value(kLinkInfo).toObject().toVariantMap());
}
