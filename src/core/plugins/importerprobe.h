#pragma once

#include "mirelocore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What an importer plug-in may declare in its metadata of the files it reads:
//   "probe": {"lines": N, "contains": ["text", ...]}
// one of the texts appears within the first N lines, as bytes (each character one byte, as in
// Latin-1, so "\u0091" is the byte 0x91). A necessary condition only: the importer's own format check
// still decides. A program that knows its input files can leave unloaded the importers that none of
// them could be for.
class MIRELO_CORE_EXPORT ImporterProbe
{
public:
    // The probe in a plug-in's metadata as QPluginLoader gives it ("MetaData" inside); none declared
    // (or a malformed one): not valid, and it may read everything.
    static ImporterProbe fromMetaData(const QJsonObject &metaData);

    bool valid() const { return m_lines > 0; }
    int lines() const { return m_lines; }

    // Whether a file that begins with text may be of the importer's format; text holds at least the
    // probe's lines, or the whole file.
    bool mayRead(const QByteArray &text) const;
    // The same for a file on disk; true as well when the file cannot be read (its importer says why)
    // or is no regular file (a pipe would lose what is read), or its first lines are too long to
    // look through.
    bool mayReadFile(const QString &path) const;

    // The first lines of a file (fewer when it has fewer); complete is false when they could not all be
    // read.
    static QByteArray head(const QString &path, int lines, bool *complete);

private:
    int m_lines = 0;
    QList<QByteArray> m_texts;
};
