#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <charconv>
#include <vector>

// The least work an importer of a comma-separated export must do, for the baselines: read the whole
// file, then one std::from_chars per field into one flat vector.
namespace bareparse {

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline std::vector<double> parseFields(const QByteArray &bytes)
{
    std::vector<double> values;
    values.reserve(size_t(bytes.size() / 6));
    const char *at = bytes.constData();
    const char *end = at + bytes.size();
    while (at < end) {
        const char *stop = at;
        while (stop < end && *stop != ',' && *stop != '\n' && *stop != '\r')
            ++stop;
        double value = 0.0;
        std::from_chars(at, stop, value);
        values.push_back(value);
        at = stop + 1;
    }
    return values;
}

} // namespace bareparse
