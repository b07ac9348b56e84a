#include "selection.h"

#include "selectiongroup.h"

#include <QUuid>

#include <cmath>

Selection::Selection(QSharedPointer<SelectionGroup> group, double startTimestamp, double endTimestamp, bool linked)
    : QObject(nullptr), m_startTimestamp(startTimestamp), m_endTimestamp(endTimestamp),
      m_startDateTime(dateTimeOf(startTimestamp)), m_endDateTime(dateTimeOf(endTimestamp)), m_group(std::move(group)),
      m_linked(linked)
{
    setProperty(QStringLiteral("UUID"), QUuid::createUuid().toString());
}

Selection::~Selection() = default;

QDateTime Selection::dateTimeOf(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(seconds * 1000.0)));
}

double Selection::startTimestamp() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_linked && !m_linkedSelections.isEmpty())
        return m_linkedSelections.first()->startTimestamp();
    return m_startTimestamp;
}

double Selection::endTimestamp() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_linked && !m_linkedSelections.isEmpty())
        return m_linkedSelections.last()->endTimestamp();
    return m_endTimestamp;
}

double Selection::midTimestamp() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return (m_endTimestamp + m_startTimestamp) * 0.5;
}

QDateTime Selection::startDateTime() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_linked && !m_linkedSelections.isEmpty())
        return m_linkedSelections.first()->startDateTime();
    return m_startDateTime;
}

QDateTime Selection::endDateTime() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_linked && !m_linkedSelections.isEmpty())
        return m_linkedSelections.last()->endDateTime();
    return m_endDateTime;
}

double Selection::duration() const
{
    const double start = startTimestamp();
    return endTimestamp() - start;
}

QString Selection::name() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return property(QStringLiteral("Name")).toString();
}

bool Selection::isLinked() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_linked;
}

QList<QSharedPointer<Selection>> Selection::linkedSelections() const
{
    if (m_linked)
        return m_linkedSelections;
    if (m_linkedSelection)
        return m_linkedSelection->linkedSelections();
    return {};
}

QSharedPointer<SelectionGroup> Selection::group() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_group;
}

QVariant Selection::property(const QString &name) const
{
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("duration")))
        return duration();
    if (lower == QLatin1String("start time"))
        return startDateTime().toString(Qt::TextDate);
    if (lower == QLatin1String("end time"))
        return endDateTime().toString(Qt::TextDate);
    if (lower.startsWith(QLatin1String("mid time"))) {
        if (m_linked && !m_linkedSelections.isEmpty())
            return (startTimestamp() + endTimestamp()) * 0.5;
        return midTimestamp();
    }
    if (lower.startsWith(QLatin1String("group name"))) {
        const QSharedPointer<SelectionGroup> owner = group();
        return owner ? owner->name() : QString();
    }
    return QObject::property(name.toLocal8Bit().constData());
}

void Selection::setProperty(const QString &name, const QVariant &value)
{
    QObject::setProperty(name.toLocal8Bit().constData(), value);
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
