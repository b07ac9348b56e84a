#include "selectiongroup.h"

#include "selection.h"

#include <QSettings>

#include <algorithm>
#include <limits>

SelectionGroup::SelectionGroup(DataManager *dataManager)
    : QObject(nullptr), m_dataManager(dataManager), m_uuid(QUuid::createUuid())
{
}

SelectionGroup::SelectionGroup(DataManager *dataManager, const QString &name, SelectionGroupType type)
    : SelectionGroup(dataManager)
{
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
    if (key) {
        const QVariant stored = QSettings().value(QLatin1String(key), int(Interpolator::Spline_AutoSmooth));
        setSplineType(Interpolator::InterpolatorType(stored.toInt()));
    }
}

SelectionGroup::~SelectionGroup() = default;

QString SelectionGroup::name() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return QObject::property("Name").toString();
}

void SelectionGroup::setName(const QString &name)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        QObject::setProperty("Name", name);
    }
    Q_EMIT changed();
}

SelectionGroup::SelectionGroupType SelectionGroup::type() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const QVariant value = QObject::property("Type");
    return value.canConvert<SelectionGroupType>() ? value.value<SelectionGroupType>() : SelectionGroupType(0);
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
    const QVariant value = QObject::property("SplineType");
    return value.canConvert<Interpolator::InterpolatorType>() ? value.value<Interpolator::InterpolatorType>()
                                                              : Interpolator::InterpolatorType(0);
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

QList<QSharedPointer<Selection>> SelectionGroup::selections() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_selections;
}

void SelectionGroup::addSelection(QSharedPointer<Selection> selection)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_selections.append(selection);
        std::sort(m_selections.begin(), m_selections.end(),
                  [](const QSharedPointer<Selection> &a, const QSharedPointer<Selection> &b) {
                      return a && b && a->startTimestamp() < b->startTimestamp();
                  });
    }
    // A weak reference: a strong one in the selection's own connection would keep it alive forever.
    const QWeakPointer<Selection> member = selection;
    connect(selection.data(), &Selection::changed, this, [this, member] {
        Q_EMIT selectionsChanged();
        Q_EMIT selectionChanged(member.toStrongRef());
    });
    connect(selection.data(), &Selection::propertyChanged, this, &SelectionGroup::selectionPropertiesChanged);
    Q_EMIT changed();
    Q_EMIT selectionsCreated({selection});
}
