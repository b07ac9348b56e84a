/*
 * Calls body and turns whatever it throws into two log entries and a false result; anything not
 * derived from std::exception carries no text and becomes "unknown error".
 */
#include "kr2/kr2uncaught.h"

#include "base/logger.h"
#include "log/log.h"

#include <exception>

bool runReportingUncaught(const QString &origin, const std::function<void()> &body)
{
    QString text;
    try {
        body();
        return true;
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    Logger()->critical("Uncaught exception: {}", text.toStdString());
    MiLog().errorWithOrigin(text, origin);
    return false;
}
