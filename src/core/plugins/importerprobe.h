#pragma once

#include "mirelocore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What an importer plug-in may declare in its metadata of the files it reads:
//   "probe": {"suffixes": [".h5", ...], "lines": N, "contains": ["text", ...], "hdf5": true}
// The file's name ends with one of the suffixes (as given, case and all), and one of the texts appears
// within its first N lines, as bytes (each character one byte, as in Latin-1, so "\u0091" is the
// byte 0x91), or, with "hdf5", the file has HDF5's signature where HDF5 looks for it. Each part is
// optional; a probe declares at least one. A necessary condition only: the importer's own format
// check still decides. A program that knows its input files can leave unloaded the importers that
// none of them could be for.
class MIRELO_CORE_EXPORT ImporterProbe
{
public:
    // The first lines of a file: fewer when it has fewer; complete false when they could not all be read.
    using Head = std::function<QByteArray(int lines, bool *complete)>;

    // The probe in a plug-in's metadata as QPluginLoader gives it ("MetaData" inside); none declared
    // (or a malformed one): not valid, and it may read everything.
    static ImporterProbe fromMetaData(const QJsonObject &metaData);

    bool valid() const { return !m_suffixes.isEmpty() || m_lines > 0 || m_hdf5; }
    int lines() const { return m_lines; }

    // Whether a file that begins with text may be of the importer's format by its first lines; text
    // holds at least the probe's lines, or the whole file. True when the probe declares no texts.
    bool mayRead(const QByteArray &text) const;
    // Whether the file may be of the importer's format; true as well when the file cannot be read
    // (its importer says why), is no regular file (a pipe would lose what is read) or its first lines
    // are too long to look through. head, when given, serves its first lines (read once for many
    // probes).
    bool mayReadFile(const QString &path, const Head &head = Head()) const;

    // The first lines of a file.
    static QByteArray head(const QString &path, int lines, bool *complete);
    // HDF5's signature at the start of the file, or at 512 bytes, 1024, 2048 and so on.
    static bool hasHdf5Signature(const QString &path);

private:
    QStringList m_suffixes;
    int m_lines = 0;
    QList<QByteArray> m_texts;
    bool m_hdf5 = false;
};
