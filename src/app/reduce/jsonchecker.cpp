/*
 * Validates JSON values and records the first fault in a string owned by the caller, which must
 * outlive the checker. That string is also the state: while it is non-empty the checks return
 * false and leave it alone, so a chain of checks can run on and still report the earliest fault.
 */
#include "reduce/jsonchecker.h"

#include <QObject>

QString JsonChecker::typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // Covers both Null and Undefined, the type QJsonObject gives for a missing key.
    default:
        return QStringLiteral("null");
    }
}

bool JsonChecker::expect(const QJsonValue &value, QJsonValue::Type type, const QString &where)
{
    if (failed())
        return false;
    if (value.type() == type)
        return true;
    m_error = QObject::tr("%1 must be %2, not %3").arg(where, typeName(type), typeName(value.type()));
    return false;
}

bool JsonChecker::known(const QJsonObject &object, const QStringList &keys, const QString &where)
{
    if (failed())
        return false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Stops at the first unknown key and lists the accepted ones, so a misspelling can be
        // corrected from the message.
        if (!keys.contains(it.key())) {
            m_error = QObject::tr("unknown key \"%1\" in %2 (known: %3)")
                          .arg(it.key(), where, keys.join(QStringLiteral(", ")));
            return false;
        }
    }
    return true;
}

bool JsonChecker::oneOf(const QJsonValue &value, const QStringList &choices, const QString &where)
{
    // Also returns false after an earlier fault, so the choices are compared only for a text.
    if (!expect(value, QJsonValue::String, where))
        return false;
    if (choices.contains(value.toString()))
        return true;
    m_error = QObject::tr("%1 must be one of %2, not \"%3\"")
                  .arg(where, choices.join(QStringLiteral(", ")), value.toString());
    return false;
}

void JsonChecker::fail(const QString &text)
{
    if (!failed())
        m_error = text;
}
