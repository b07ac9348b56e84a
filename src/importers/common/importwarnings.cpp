/*
 * Logs each warning at once and keeps its text, so that announce can emit them in the order found;
 * announcing does not clear them.
 */
#include "importwarnings.h"

#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "rowdamage.h"

void ImportWarnings::add(const QString &text)
{
    MiLog().warningWithOrigin(text, m_origin);
    m_texts << text;
}

void ImportWarnings::add(const RowDamage &damage, const QString &fileName)
{
    if (damage.any())
        add(damage.text(fileName));
}

void ImportWarnings::announce(AbstractImporter *importer) const
{
    for (const QString &text : m_texts)
        emit importer->importWarning(text);
}
