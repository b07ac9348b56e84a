/*
 * Keeps one process-wide table of rules by channel name, with each access under the same mutex.
 */
#include "results/derivedresults.h"

DerivedResults &DerivedResults::instance()
{
    static DerivedResults rules;
    return rules;
}

void DerivedResults::set(const QString &name, const QStringList &sources, Function function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (function)
        m_rules.insert(name, Rule{sources, std::move(function)});
    else
        m_rules.remove(name);
}

void DerivedResults::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
}

bool DerivedResults::contains(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rules.contains(name);
}

bool DerivedResults::rule(const QString &name, Rule &out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_rules.constFind(name);
    if (it == m_rules.cend())
        return false;
    // Copied out under the lock, so the caller can run the function unlocked while another thread
    // replaces the rule. Without a rule, out is left unchanged.
    out = *it;
    return true;
}
