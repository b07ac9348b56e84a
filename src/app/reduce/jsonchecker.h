#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// Checks the keys and value types of a JSON file's objects and keeps the first fault, worded for
// the user ("groups[0].pattern must be a text, not a number").
class JsonChecker
{
public:
    explicit JsonChecker(QString &error) : m_error(error) {}

    bool failed() const { return !m_error.isEmpty(); }
    // value has type; where names the value in the message.
    bool expect(const QJsonValue &value, QJsonValue::Type type, const QString &where);
    // Every key of object is one of keys; where names the object in the message.
    bool known(const QJsonObject &object, const QStringList &keys, const QString &where);
    // A text that must be one of choices.
    bool oneOf(const QJsonValue &value, const QStringList &choices, const QString &where);
    void fail(const QString &text);

    static QString typeName(QJsonValue::Type type);

private:
    QString &m_error;
};
