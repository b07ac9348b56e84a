#pragma once

#include <QString>
#include <QStringList>

#include <utility>

class AbstractImporter;
class RowDamage;

// The warnings of one import: each is logged with the import's origin when it is found and kept,
// to be announced (AbstractImporter::importWarning) as the import ends.
class ImportWarnings
{
public:
    explicit ImportWarnings(QString origin) : m_origin(std::move(origin)) {}

    void add(const QString &text);
    // The damage's text, when it found any.
    void add(const RowDamage &damage, const QString &fileName);

    bool any() const { return !m_texts.isEmpty(); }
    const QStringList &texts() const { return m_texts; }
    void announce(AbstractImporter *importer) const;

private:
    QString m_origin;
    QStringList m_texts;
};
