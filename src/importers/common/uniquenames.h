#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The names taken so far, and for a taken name the first of its suffixed forms ("_a", "_b", ...,
// "_z", "_z1", "_z2", ...: separator, then a letter) that is not. Each lookup is a hash look-up,
// and the suffixes a name has already used up are not tried again.
class UniqueNames
{
public:
    explicit UniqueNames(QString separator = QStringLiteral("_"));

    bool contains(const QString &name) const { return m_taken.contains(name); }
    void insert(const QString &name) { m_taken.insert(name); }
    // The first suffixed form of the name that is not taken; it is not inserted.
    QString firstFree(const QString &name);

private:
    QString candidate(const QString &name, int index) const;

    QString m_separator;
    QSet<QString> m_taken;
    // Per name, the suffix index at which the last search ended; every index before it is taken,
    // and stays taken, as names are only ever added.
    QHash<QString, int> m_next;
};
