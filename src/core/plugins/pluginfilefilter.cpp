#include "plugins/pluginfilefilter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

#include <mutex>

namespace pluginfilefilter {

std::mutex s_mutex;
QVector<QRegularExpression> s_patterns;

} // namespace pluginfilefilter

void PluginFileFilter::set(const QStringList &wildcards)
{
    QVector<QRegularExpression> patterns;
    for (const QString &wildcard : wildcards)
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(wildcard),
                                       QRegularExpression::CaseInsensitiveOption);
    std::lock_guard<std::mutex> lock(pluginfilefilter::s_mutex);
    pluginfilefilter::s_patterns = patterns;
}

bool PluginFileFilter::accepts(const QString &fileName)
{
    const QString name = QFileInfo(fileName).completeBaseName();
    std::lock_guard<std::mutex> lock(pluginfilefilter::s_mutex);
    if (pluginfilefilter::s_patterns.isEmpty())
        return true;
    for (const QRegularExpression &pattern : qAsConst(pluginfilefilter::s_patterns))
        if (pattern.match(name).hasMatch())
            return true;
    return false;
}
