/*
 * Reads a JSON time by trying text first, then milliseconds, then plain seconds.
 */
#include "services/secondsfromjson.h"

#include <QDateTime>

#include <cmath>

double secondsFromJson(const QJsonValue &value)
{
    const QDateTime text = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (text.isValid())
        return text.toMSecsSinceEpoch() / 1000.0;
    const double number = value.toDouble();
    const double wholeMs = std::trunc(number);
    // Keeps the cast to qint64 in range and rejects NaN; 1.7e12 becomes 1.7e9, while 1.7e9 falls
    // in 1970 and stays.
    if (std::abs(wholeMs) < 9.0e15) {
        const QDateTime asMs = QDateTime::fromMSecsSinceEpoch(qint64(wholeMs));
        const QDateTime from(QDate(1990, 1, 1), QTime(0, 0));
        const QDateTime to(QDate(2050, 1, 1), QTime(0, 0));
        if (asMs > from && asMs < to)
            return wholeMs / 1000.0;
    }
    return number;
}
