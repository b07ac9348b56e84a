#pragma once

#include "mirelocore.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <mutex>

class SelectionGroup;

// One time interval of a session.
class MIRELO_CORE_EXPORT Selection : public QObject
{
    Q_OBJECT

public:
    enum SelectionErrorStatus : int { sesOK = 1, sesWARNING = 2, sesERROR = 4 };
    Q_ENUM(SelectionErrorStatus)

    Selection(QSharedPointer<SelectionGroup> group, double startTimestamp, double endTimestamp, bool linked);
    ~Selection() override;

    double startTimestamp() const;
    double endTimestamp() const;
    double midTimestamp() const;
    QDateTime startDateTime() const;
    QDateTime endDateTime() const;
    double duration() const;

    QString name() const;
    bool isLinked() const;
    QList<QSharedPointer<Selection>> linkedSelections() const;
    QSharedPointer<SelectionGroup> group() const;

    QVariant property(const QString &name) const;
    void setProperty(const QString &name, const QVariant &value);

    SelectionErrorStatus errorStatus() const;
    void setErrorStatus(SelectionErrorStatus status);
    QString errorMessage() const;
    void setErrorMessage(QString message);

Q_SIGNALS:
    void changed();
    void propertyChanged();

private:
    static QDateTime dateTimeOf(double seconds);

    double m_startTimestamp;
    double m_endTimestamp;
    QDateTime m_startDateTime;
    QDateTime m_endDateTime;
    QSharedPointer<SelectionGroup> m_group;
    QList<QSharedPointer<Selection>> m_linkedSelections;
    QSharedPointer<Selection> m_linkedSelection;
    bool m_linked;
    SelectionErrorStatus m_errorStatus = sesOK;
    QString m_errorMessage;
    mutable std::mutex m_mutex;
};
