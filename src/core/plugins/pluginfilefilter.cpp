/*
 * Keeps a process-wide filter of name patterns and one metadata test, both guarded by the same
 * mutex. Until something is set, both checks accept everything.
 */
#include "plugins/pluginfilefilter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

#include <mutex>

namespace pluginfilefilter {

std::mutex s_mutex;
QVector<QRegularExpression> s_patterns;
std::function<bool(const QJsonObject &)> s_metaDataTest;

} // namespace pluginfilefilter

void PluginFileFilter::set(const QStringList &wildcards)
{
    // Built before the lock is taken, so other threads wait only for the assignment. The converted
    // pattern is anchored: it has to match the whole name, not a part of it.
    QVector<QRegularExpression> patterns;
    for (const QString &wildcard : wildcards)
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(wildcard),
                                       QRegularExpression::CaseInsensitiveOption);
    std::lock_guard<std::mutex> lock(pluginfilefilter::s_mutex);
    pluginfilefilter::s_patterns = patterns;
}

bool PluginFileFilter::accepts(const QString &fileName)
{
    // "importer_csv.1.dll" gives "importer_csv.1": only the last suffix goes.
    const QString name = QFileInfo(fileName).completeBaseName();
    std::lock_guard<std::mutex> lock(pluginfilefilter::s_mutex);
    if (pluginfilefilter::s_patterns.isEmpty())
        return true;
    for (const QRegularExpression &pattern : qAsConst(pluginfilefilter::s_patterns))
        if (pattern.match(name).hasMatch())
            return true;
    return false;
}

void PluginFileFilter::setMetaDataTest(std::function<bool(const QJsonObject &metaData)> test)
{
    std::lock_guard<std::mutex> lock(pluginfilefilter::s_mutex);
    pluginfilefilter::s_metaDataTest = std::move(test);
}

bool PluginFileFilter::acceptsMetaData(const QJsonObject &metaData)
{
    // The test is copied out and run without the lock, so it may itself call into this filter
    // without a deadlock.
    std::function<bool(const QJsonObject &)> test;
    {
        std::lock_guard<std::mutex> lock(pluginfilefilter::s_mutex);
        test = pluginfilefilter::s_metaDataTest;
    }
    return !test || test(metaData);
}
