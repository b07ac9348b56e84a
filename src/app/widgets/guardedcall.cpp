/*
 * Stops exceptions at the caller by logging them; a thrown object outside std::exception has no
 * known text, so a fixed one is logged.
 */
#include "widgets/guardedcall.h"

#include "log/log.h"

#include <exception>

bool guardedCall(const QString &origin, const std::function<void()> &body)
{
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), origin);
    } catch (...) {
        MiLog().errorWithOrigin(QStringLiteral("unknown error"), origin);
    }
    return false;
}
