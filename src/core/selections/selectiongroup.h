#pragma once

#include "mirelocore.h"
#include "splines/interpolator.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUuid>

#include <mutex>

class DataManager;
class Selection;

// A named group of selections: baseline, reference material or sample.
class MIRELO_CORE_EXPORT SelectionGroup : public QObject
{
    Q_OBJECT

public:
    enum SelectionGroupType : int { sgBaseline = 1, sgReferenceMaterial = 2, sgSample = 4 };
    Q_ENUM(SelectionGroupType)
    Q_DECLARE_FLAGS(SelectionGroupTypes, SelectionGroupType)
    Q_FLAG(SelectionGroupTypes)

    explicit SelectionGroup(DataManager *dataManager);
    SelectionGroup(DataManager *dataManager, const QString &name, SelectionGroupType type);
    ~SelectionGroup() override;

    QString name() const;
    void setName(const QString &name);
    SelectionGroupType type() const;
    void setType(SelectionGroupType type);
    Interpolator::InterpolatorType splineType() const;
    void setSplineType(Interpolator::InterpolatorType st);
    QUuid uuid() const;

    int count() const;
    QList<QSharedPointer<Selection>> selections() const;
    void addSelection(QSharedPointer<Selection> selection);

Q_SIGNALS:
    void changed();
    void selectionsChanged();
    void selectionChanged(QSharedPointer<Selection> s);
    void selectionPropertiesChanged();
    void splineChanged();
    void selectionsCreated(QList<QSharedPointer<Selection>> sels);
    void selectionsDeleted(QList<QSharedPointer<Selection>> sels);

private:
    QList<QSharedPointer<Selection>> m_selections;
    DataManager *m_dataManager;
    mutable std::mutex m_mutex;
    quint32 m_hash = 0;
    bool m_hashDirty = true;
    QUuid m_uuid;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SelectionGroup::SelectionGroupTypes)
