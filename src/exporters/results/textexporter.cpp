/*
 * Writes an export bundle as comma-separated files. write() derives a base name from the chosen
 * file name, writes one file per table and then, if there are time series, one file per series in
 * a folder of their own. Each table passes through writeTable(), which replaces non-finite numbers
 * by fixed words before the delimited writer sees them. The first failure ends the export with its
 * reason in `error`, and files already written stay in place.
 */
#include "textexporter.h"

#include "exportbundle.h"

#include "tabular/delimiteddatawriter.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// Only cells that hold a double or float are tested, so texts and integers pass through with their
// type unchanged.
QVariant textCell(const QVariant &cell)
{
    if (int(cell.type()) == QMetaType::Double || int(cell.type()) == QMetaType::Float) {
        const double value = cell.toDouble();
        if (std::isnan(value))
            return QStringLiteral("NaN");
        if (std::isinf(value))
            return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    }
    return cell;
}

bool writeTable(const ExportTable &table, const QString &path, QString &error)
{
    // The bundle is const and keeps its real numbers; the replacement words go into this copy
    // only.
    QVector<QVector<QVariant>> rows = table.rows;
    for (QVector<QVariant> &row : rows)
        for (QVariant &cell : row)
            cell = textCell(cell);
    DelimitedDataWriter writer(QLatin1Char(','), path);
    writer.setData(rows, 0, 0);
    if (writer.write())
        return true;
    error = QStringLiteral("could not write %1").arg(path);
    return false;
}

} // namespace

TextExporter::TextExporter()
    : ResultTableExporter(QStringLiteral("Text Exporter")),
      PluginInterface(pluginMetaData(QStringLiteral("TextExporter"),
                                     QStringLiteral("Exports the result tables as comma-separated text files")))
{
}

QObject *TextExporter::newInstance()
{
    return new TextExporter;
}

// "run1.CSV" gives "run1", so its results table becomes "run1_results.csv"; a name with another
// ending is kept whole.
QString TextExporter::baseName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? fileName.left(fileName.size() - 4)
                                                                         : fileName;
}

// "a/b:1" becomes "a_b_1". An empty result or one that starts with a dot gets a leading "_", so
// the name is never empty or a hidden file on Unix. Different labels can give the same name, which
// write() resolves.
QString TextExporter::safeFileName(const QString &label)
{
    static const QRegularExpression refused(QStringLiteral("[^A-Za-z0-9 ._#-]"));
    QString name = label;
    name.replace(refused, QStringLiteral("_"));
    name = name.trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name;
}

bool TextExporter::write(const ExportBundle &bundle, QString &error)
{
    const QString base = baseName(fileName());
    for (const ExportTable &table : bundle.tables())
        if (!writeTable(table, QStringLiteral("%1_%2.csv").arg(base, table.key), error))
            return false;
    if (bundle.timeSeries().isEmpty())
        return true;
    const QString folder = base + QStringLiteral("_timeseries");
    // mkpath() also succeeds when the folder already exists, so exporting again to the same name
    // is not an error.
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("could not make the folder %1").arg(folder);
        return false;
    }
    QStringList used;
    for (const ExportTable &series : bundle.timeSeries()) {
        const QString stem = safeFileName(series.key);
        QString name = stem;
        // Names are compared without case because some file systems treat "A" and "a" as one file.
        // Labels "a/b" and "a:b" both become "a_b", so the second series is written as "a_b (2)".
        for (int n = 2; used.contains(name, Qt::CaseInsensitive); ++n)
            name = QStringLiteral("%1 (%2)").arg(stem).arg(n);
        used << name;
        if (!writeTable(series, QDir(folder).filePath(name + QStringLiteral(".csv")), error))
            return false;
    }
    return true;
}
