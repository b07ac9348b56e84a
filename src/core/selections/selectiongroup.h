#pragma once

#include "mirelocore.h"

#include <QFlags>
#include <QObject>

// A named group of selections: baseline, reference material or sample.
class MIRELO_CORE_EXPORT SelectionGroup : public QObject
{
    Q_OBJECT

public:
    enum SelectionGroupType : int { sgBaseline = 1, sgReferenceMaterial = 2, sgSample = 4 };
    Q_ENUM(SelectionGroupType)
    Q_DECLARE_FLAGS(SelectionGroupTypes, SelectionGroupType)
    Q_FLAG(SelectionGroupTypes)
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SelectionGroup::SelectionGroupTypes)
