/*
 * Marks one group as primary for a scheme and hands the group's name to that scheme as a setting.
 * The mark is a group property, from which restoreFromGroups() sets the schemes again.
 */
#include "browser/primarymaterial.h"

#include "browser/selectiontools.h"
#include "schemes/dataprocessor.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"

const char *PrimaryMaterial::propertyName(Scheme scheme)
{
    // The keys are saved with the session, so changing one loses the marks in existing sessions.
    return scheme == TraceElements ? "Trace elements primary" : "U-Pb primary";
}

void PrimaryMaterial::choose(Scheme scheme, const QSharedPointer<SelectionGroup> &group)
{
    if (!group)
        return;
    // Clears the scheme's mark on other groups first, as restoreFromGroups() would let the last
    // marked group win.
    for (const QSharedPointer<SelectionGroup> &other : Session().data()->selectionGroups())
        if (other && other != group && other->property(propertyName(scheme)).toBool())
            other->setProperty(propertyName(scheme), QVariant());
    group->setProperty(propertyName(scheme), true);
    if (scheme == TraceElements) {
        useAsTraceElementsPrimary(group);
        return;
    }
    // Without the scheme the mark still stays on the group, ready for a later restore.
    if (UPbGeochronology *uPb = DataProcessor::instance()->uPbGeochronology())
        uPb->setSetting(QStringLiteral("ReferenceMaterial"), group->name());
    emit Session().calibrationModified();
}

void PrimaryMaterial::restoreFromGroups()
{
    DataProcessor *schemes = DataProcessor::instance();
    for (const QSharedPointer<SelectionGroup> &group : Session().data()->selectionGroups()) {
        if (!group)
            continue;
        if (group->property(propertyName(TraceElements)).toBool() && schemes->traceElements())
            schemes->traceElements()->setSetting(QStringLiteral("DefaultRefMat"), group->name());
        if (group->property(propertyName(UPb)).toBool() && schemes->uPbGeochronology())
            schemes->uPbGeochronology()->setSetting(QStringLiteral("ReferenceMaterial"), group->name());
    }
}
