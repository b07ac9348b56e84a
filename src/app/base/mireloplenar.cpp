/*
 * Registers the two shared-pointer aliases and the filter kind under their qualified names, so
 * that queued signals can carry them.
 */
#include "base/mireloplenar.h"

#include "selections/selection.h"
#include "selections/selectiongroup.h"

#include <QMetaType>

void MireloPlenar::registerTypes()
{
    qRegisterMetaType<GroupPtr>("MireloPlenar::GroupPtr");
    qRegisterMetaType<SelectionPtr>("MireloPlenar::SelectionPtr");
    qRegisterMetaType<FilterType>("MireloPlenar::FilterType");
}
