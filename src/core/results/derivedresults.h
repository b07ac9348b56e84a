#pragma once

#include "mirelocore.h"
#include "results/result.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <mutex>

// Rules by which the results manager makes a channel's result from the results of other channels over
// the same selection (for example a selection's age from its mean ratio) instead of from the channel's
// own points. Process-wide; the source results are computed afresh for each derived one.
class MIRELO_CORE_EXPORT DerivedResults
{
public:
    using Function = std::function<Result(const QVector<Result> &sources)>;
    struct Rule
    {
        QStringList sources;
        Function function;
    };

    static DerivedResults &instance();

    // Replaces an earlier rule of that name; an empty function removes it. The caller drops the results
    // of the channel already made (ResultsManager::pruneChannel).
    void set(const QString &name, const QStringList &sources, Function function);
    // Drops every rule: a new session has none.
    void clear();
    bool contains(const QString &name) const;
    // The rule of a channel name, when it has one.
    bool rule(const QString &name, Rule &out) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, Rule> m_rules;
};
