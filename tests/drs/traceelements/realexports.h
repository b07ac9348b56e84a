#pragma once

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <armadillo>

#include <map>
#include <vector>

// The five instrument exports of the real-data session as the tests read them, apart from the
// program: the header's start time, the rows, and windows of file seconds over them.
namespace terealdata {

const QStringList kChannels{"Mg24", "Mg25", "Al27", "Ca43", "Ca44", "Mn55", "Sr88", "Ba137", "Ba138"};

// One export as the test reads it: the header's start and the rows.
struct Export
{
    QString file;
    double start = 0.0;
    arma::vec seconds;
    std::map<QString, arma::vec> counts;
};

inline Export readExport(const QString &path)
{
    Export e;
    e.file = QFileInfo(path).completeBaseName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return e;
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    const QString acquired =
        lines.at(2).section(QLatin1Char(':'), 1).section(QStringLiteral(" using"), 0, 0).simplified();
    QLocale c(QLocale::C);
    QDateTime start = c.toDateTime(acquired, QStringLiteral("MMM d yyyy hh:mm:ss ap"));
    start.setTimeSpec(Qt::UTC);
    e.start = start.toMSecsSinceEpoch() / 1000.0;
    const QStringList header = lines.at(3).trimmed().split(QLatin1Char(','));
    std::vector<std::vector<double>> columns(header.size());
    for (int i = 4; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).trimmed().split(QLatin1Char(','));
        bool ok = false;
        fields.first().toDouble(&ok);
        if (!ok || fields.size() != header.size())
            continue;
        for (int k = 0; k < fields.size(); ++k)
            columns[k].push_back(fields.at(k).toDouble());
    }
    e.seconds = arma::vec(columns[0]);
    for (int k = 1; k < header.size(); ++k)
        e.counts[header.at(k)] = arma::vec(columns[k]);
    return e;
}

struct Window
{
    QString group;
    QString file;
    double from;
    double to;
};

// Points of an export within a window of file seconds, both ends included.
inline arma::uvec pointsOf(const Export &e, double from, double to)
{
    const arma::vec t = e.start + e.seconds;
    return arma::find(t >= e.start + from && t <= e.start + to);
}

inline const Export &exportIn(const std::vector<Export> &exports, const QString &file)
{
    for (const Export &e : exports)
        if (e.file == file)
            return e;
    static const Export none;
    return none;
}

} // namespace terealdata
