#pragma once

#include <QString>

class QWidget;

// Whether a file can be opened as a session, asked before anything of the open session is touched, so
// that a file that is none is refused with the open session left as it was.
class SessionFileCheck
{
public:
    // Empty when the session reader takes the file (or it is missing, or there is no reader to ask); else
    // why it is refused.
    static QString refusal(const QString &path);
    // For a file that is no session: says so in a box over parent, without waiting ("notASessionBox"),
    // and returns true.
    static bool refuse(QWidget *parent, const QString &path);
};
