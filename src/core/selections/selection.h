/*
 * Declares a time interval that can also stand for several others. Times are held both as seconds
 * since the epoch and as date-times, and the setters update the two together. Names, comments and
 * free values live in QObject's dynamic properties, apart from the fields. Linking builds a
 * two-way structure of shared pointers, so changes should go through link() and unlink(), which
 * need both selections in the same group; the single setters change one direction only.
 */
#pragma once

#include "mirelocore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <mutex>

class SelectionGroup;

// One time interval of a session. A linked selection stands for the selections it lists (its components).
class MIRELO_CORE_EXPORT Selection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY changed)
    Q_PROPERTY(QDateTime startDateTime READ startDateTime WRITE setStartDateTime NOTIFY changed)
    Q_PROPERTY(QDateTime endDateTime READ endDateTime WRITE setEndDateTime NOTIFY changed)
    Q_PROPERTY(Selection::SelectionErrorStatus errorStatus READ errorStatus WRITE setErrorStatus NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY changed)

public:
    // Each status has its own bit, so values can be told apart in a mask.
    enum SelectionErrorStatus : int { sesOK = 1, sesWARNING = 2, sesERROR = 4 };
    Q_ENUM(SelectionErrorStatus)

    Selection(QSharedPointer<SelectionGroup> group, double startTimestamp, double endTimestamp, bool linked);
    Selection(QSharedPointer<SelectionGroup> group, bool linked);
    ~Selection() override;

    Q_INVOKABLE void setStartTimestamp(double startTimestamp);
    Q_INVOKABLE void setStartDateTime(const QDateTime &startDateTime);
    Q_INVOKABLE void setEndTimestamp(double endTimestamp);
    Q_INVOKABLE void setEndDateTime(const QDateTime &endDateTime);
    Q_INVOKABLE double startTimestamp() const;
    Q_INVOKABLE QDateTime startDateTime() const;
    Q_INVOKABLE double endTimestamp() const;
    Q_INVOKABLE QDateTime endDateTime() const;
    Q_INVOKABLE double midTimestamp() const;
    Q_INVOKABLE QDateTime midDateTime() const;
    Q_INVOKABLE double duration() const;

    // Hides QObject's version of the same name; this one also answers computed names such as
    // "duration" and "group name".
    Q_INVOKABLE QVariant property(const QString &name) const;
    Q_INVOKABLE void setProperty(const QString &name, const QVariant &value);
    // Replaces the whole dynamic set, the UUID included, rather than merging into it.
    Q_INVOKABLE void setProperties(const QVariantMap &p);
    Q_INVOKABLE void removeProperty(const QString &propertyName);
    Q_INVOKABLE QVariantMap properties() const;
    Q_INVOKABLE QString name() const;
    Q_INVOKABLE void setName(const QString &name);
    Q_INVOKABLE QString comment() const;
    Q_INVOKABLE void setComment(const QString &comment);
    Q_INVOKABLE QSharedPointer<SelectionGroup> group() const;
    Q_INVOKABLE void setGroup(QSharedPointer<SelectionGroup> group);

    Q_INVOKABLE void link(QSharedPointer<Selection> otherSelection);
    Q_INVOKABLE void unlink(QSharedPointer<Selection> otherSelection);
    // Sets the flag alone; the component list and the back-pointer stay untouched.
    Q_INVOKABLE void setLinked(bool b);
    // On a component this gives the list of its linked selection, on an unlinked plain selection
    // an empty list.
    Q_INVOKABLE QList<QSharedPointer<Selection>> linkedSelections() const;
    Q_INVOKABLE void setLinkedSelection(QSharedPointer<Selection> s);
    Q_INVOKABLE QSharedPointer<Selection> linkedSelection();
    Q_INVOKABLE void setLinkedSelections(QList<QSharedPointer<Selection>> linkedSelections);
    Q_INVOKABLE void addLinkedSelections(QList<QSharedPointer<Selection>> linkedSelections);
    Q_INVOKABLE void addLinkedSelection(QSharedPointer<Selection> s);
    Q_INVOKABLE void removeLinkedSelection(QSharedPointer<Selection> s);
    Q_INVOKABLE void clearLinkedSelections();
    Q_INVOKABLE bool isLinked() const;
    Q_INVOKABLE bool hasLinks() const;
    // The linked times and the first and last link throw std::runtime_error when there are no
    // components. They read the list without locking.
    Q_INVOKABLE QDateTime linkedStartDateTime() const;
    Q_INVOKABLE double linkedStartTimestamp() const;
    Q_INVOKABLE QDateTime linkedEndDateTime() const;
    Q_INVOKABLE double linkedEndTimestamp() const;
    Q_INVOKABLE QDateTime linkedMidDateTime() const;
    Q_INVOKABLE double linkedMidTimestamp() const;
    Q_INVOKABLE QSharedPointer<Selection> firstLink() const;
    Q_INVOKABLE QSharedPointer<Selection> lastLink() const;

    Q_INVOKABLE SelectionErrorStatus errorStatus() const;
    Q_INVOKABLE void setErrorStatus(SelectionErrorStatus status);
    Q_INVOKABLE QString errorMessage() const;
    Q_INVOKABLE void setErrorMessage(QString message);

    // Stores the links as UUID texts under "LinkInfo"; read() leaves them there as a property.
    void write(QJsonObject &json) const;
    void read(const QJsonObject &json);

    static bool lessThanForSortByName(QSharedPointer<Selection> a, QSharedPointer<Selection> b);
    static bool lessThanForSortByComment(QSharedPointer<Selection> a, QSharedPointer<Selection> b);
    static bool lessThanForSortByStart(QSharedPointer<Selection> a, QSharedPointer<Selection> b);
    static bool lessThanForSortByEnd(QSharedPointer<Selection> a, QSharedPointer<Selection> b);
    static bool lessThanForSortByDuration(QSharedPointer<Selection> a, QSharedPointer<Selection> b);
    static bool lessThanForSortByNameThenByTime(QSharedPointer<Selection> a, QSharedPointer<Selection> b);

Q_SIGNALS:
    // Emitted with the mutex released, so a direct receiver may call the getters.
    void changed();
    void propertyChanged();

private:
    static QDateTime dateTimeOf(double seconds);
    static double secondsOf(const QDateTime &dateTime);
    // Looks this object up in its group by UUID and throws when it has no group.
    QSharedPointer<Selection> ownPointer() const;
    // Stores the back-pointer without a signal; the compound operations emit once at the end.
    void storeLinkedSelection(QSharedPointer<Selection> s);
    // Takes s out of the linked selection it points at, dissolving that one when it keeps at most one component.
    static void leaveLinkedSelection(const QSharedPointer<Selection> &s);
    // Acts when at most one component is left; callers take the leaving component off the list
    // first.
    static void dissolveIfSmall(const QSharedPointer<Selection> &linked);
    QSharedPointer<Selection> extremeLink(bool first) const;

    // The bounds set on this object itself. A linked selection's getters use its components
    // instead, though write() still stores these.
    double m_startTimestamp;
    double m_endTimestamp;
    QDateTime m_startDateTime;
    QDateTime m_endDateTime;
    QSharedPointer<SelectionGroup> m_group;
    // Components are owned here and own the linked selection in return through m_linkedSelection.
    // Neither side is freed until one direction is cleared.
    QList<QSharedPointer<Selection>> m_linkedSelections;
    // Set on a component and null on a selection that belongs to no linked one.
    QSharedPointer<Selection> m_linkedSelection;
    bool m_linked;
    SelectionErrorStatus m_errorStatus = sesOK;
    QString m_errorMessage;
    // Not recursive: code holding it must not call a method that locks it, nor emit a signal.
    mutable std::mutex m_mutex;
};
