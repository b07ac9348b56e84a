// Text forms of meta-object tables, for comparing a class's declared surface with its listing.
#pragma once

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QStringList>

Q_DECLARE_METATYPE(const QMetaObject *)

// "[index] kind result name(type name, ...)" for every method the class declares itself; kind is
// signal, slot, "private slot" or method (invokable); unnamed parameters show their type alone.
inline QStringList methodTable(const QMetaObject &mo)
{
    QStringList out;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        QStringList args;
        for (int a = 0; a < m.parameterCount(); ++a) {
            const QByteArray name = m.parameterNames().at(a);
            args << QString::fromLatin1(m.parameterTypes().at(a) + (name.isEmpty() ? QByteArray() : ' ' + name));
        }
        QString kind;
        switch (m.methodType()) {
        case QMetaMethod::Signal:
            kind = QStringLiteral("signal");
            break;
        case QMetaMethod::Slot:
            kind = m.access() == QMetaMethod::Private ? QStringLiteral("private slot") : QStringLiteral("slot");
            break;
        default:
            kind = QStringLiteral("method");
        }
        out << QStringLiteral("[%1] %2 %3 %4(%5)")
                   .arg(i - mo.methodOffset())
                   .arg(kind, QLatin1String(m.typeName()), QString::fromLatin1(m.name()),
                        args.join(QStringLiteral(", ")));
    }
    return out;
}

// "type name read/write notify" for every property the class declares itself.
inline QStringList propertyTable(const QMetaObject &mo)
{
    QStringList out;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(QLatin1String(p.typeName()), QLatin1String(p.name()),
                        p.isWritable() ? QStringLiteral("rw") : QStringLiteral("r"),
                        p.hasNotifySignal() ? QString::fromLatin1(p.notifySignal().name()) : QStringLiteral("-"));
    }
    return out;
}

inline QStringList enumTable(const QMetaObject &mo)
{
    QStringList out;
    for (int i = mo.enumeratorOffset(); i < mo.enumeratorCount(); ++i)
        out << QString::fromLatin1(mo.enumerator(i).name());
    return out;
}
