#pragma once

#include <QSharedPointer>

class SelectionGroup;

// A scheme's primary reference material: chosen as a group, noted in that group's stored properties
// (so a saved session keeps it) and given back to the scheme when a session is opened.
class PrimaryMaterial
{
public:
    enum Scheme { TraceElements, UPb };

    static void choose(Scheme scheme, const QSharedPointer<SelectionGroup> &group);
    // The schemes take the primaries the session's groups note.
    static void restoreFromGroups();

private:
    static const char *propertyName(Scheme scheme);
};
