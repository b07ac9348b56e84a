#pragma once

#include "mirelocore.h"
#include "splines/interpolator.h"

#include <QFlags>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUuid>

#include <atomic>
#include <mutex>

class DataManager;
class Selection;

// A named group of selections: baseline, reference material or sample.
class MIRELO_CORE_EXPORT SelectionGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(SelectionGroup::SelectionGroupType type READ type WRITE setType NOTIFY changed)
    Q_PROPERTY(Interpolator::InterpolatorType splineType READ splineType WRITE setSplineType NOTIFY splineChanged)
    Q_PROPERTY(int count READ count)

public:
    enum SelectionGroupType : int { sgBaseline = 1, sgReferenceMaterial = 2, sgSample = 4 };
    Q_ENUM(SelectionGroupType)
    Q_DECLARE_FLAGS(SelectionGroupTypes, SelectionGroupType)
    Q_FLAG(SelectionGroupTypes)

    static const SelectionGroupTypes AllSelectionGroupTypes;

    explicit SelectionGroup(DataManager *dataManager);
    SelectionGroup(DataManager *dataManager, const QString &name, SelectionGroupType type);
    ~SelectionGroup() override;

    Q_INVOKABLE int count() const;
    Q_INVOKABLE int countWithoutComponents() const;
    Q_INVOKABLE SelectionGroupType type() const;
    Q_INVOKABLE void setType(SelectionGroupType type);
    Q_INVOKABLE Interpolator::InterpolatorType splineType() const;
    Q_INVOKABLE void setSplineType(Interpolator::InterpolatorType st);
    Q_INVOKABLE void addSelection(QSharedPointer<Selection> selection);
    Q_INVOKABLE bool removeSelection(QSharedPointer<Selection> selection);
    Q_INVOKABLE void clearSelections();
    Q_INVOKABLE QSharedPointer<Selection> selection(int index);
    Q_INVOKABLE QSharedPointer<Selection> selection(int index) const;
    Q_INVOKABLE QSharedPointer<Selection> selection(QUuid uuid) const;
    Q_INVOKABLE QList<QSharedPointer<Selection>> selections();
    Q_INVOKABLE QList<QSharedPointer<Selection>> selections() const;
    Q_INVOKABLE QList<QSharedPointer<Selection>> selections(QString filterExpression) const;
    // The first selection, in the group's time order, whose middle is not before time; else the last
    // one; null for an empty group. Found without a copy of the list.
    QSharedPointer<Selection> firstFromMiddle(double time) const;
    Q_INVOKABLE QString name() const;
    Q_INVOKABLE void setName(const QString &name);
    Q_INVOKABLE void read(const QJsonObject &json);
    Q_INVOKABLE void write(QJsonObject &json) const;

    void addSelections(QList<QSharedPointer<Selection>> selections);
    void removeSelections(QList<QSharedPointer<Selection>> selections);
    QUuid uuid() const;
    quint32 hash(quint32 seed) const;

Q_SIGNALS:
    void changed();
    void selectionsChanged();
    void selectionChanged(QSharedPointer<Selection>);
    void selectionPropertiesChanged();
    void splineChanged();
    void selectionsCreated(QList<QSharedPointer<Selection>>);
    void selectionsDeleted(QList<QSharedPointer<Selection>>);

private:
    void connectHashMarking();
    void connectMember(const QSharedPointer<Selection> &selection);
    QSharedPointer<SelectionGroup> storePointer() const;
    // Sorts a copy of the list with keys read once; the list changes only when every key was read.
    void sortBy(bool byEnd);

    QList<QSharedPointer<Selection>> m_selections;
    DataManager *m_dataManager;
    mutable std::mutex m_mutex;
    // Held while the hash is worked out; nothing else is locked under it but the group and its selections.
    mutable std::mutex m_hashMutex;
    mutable std::atomic<quint32> m_hash{0};
    mutable std::atomic<bool> m_hashDirty{true};
    QUuid m_uuid;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SelectionGroup::SelectionGroupTypes)
