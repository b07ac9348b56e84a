#pragma once

#include "childprocess.h"
#include "tabular/csvdocument.h"
#include "tabular/xlsxdocument.h"
#include "tabular/xlsxworksheet.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QVariant>
#include <QVector>

#include <cmath>
#include <memory>

#ifndef MIRELO_READBACK_SCRIPT
#error "the read-back helpers need MIRELO_READBACK_SCRIPT"
#endif

// Reading an export back: with our own readers, and with Python's openpyxl and csv module in a child
// process, as other programs read it.
namespace readback {

using Rows = QVector<QVector<QVariant>>;

// A worksheet (the first without a name) as our reader sees it; cells past a row's end are invalid variants.
inline Rows sheet(const QString &workbook, const QString &name = QString())
{
    Rows rows;
    const auto document =
        name.isEmpty() ? std::make_unique<XlsxDocument>(workbook) : std::make_unique<XlsxDocument>(workbook, name);
    const XlsxWorksheet *ws = document->currentWorksheet();
    if (!ws)
        return rows;
    const XlsxWorksheet::Range range = ws->dimension();
    for (int i = 1; i <= range.lastRow; ++i) {
        QVector<QVariant> row;
        for (int j = 1; j <= range.lastColumn; ++j)
            row << ws->read(i, j);
        rows << row;
    }
    return rows;
}

inline QStringList sheetNames(const QString &workbook)
{
    return XlsxDocument(workbook).sheetNames();
}

// A csv file as our reader sees it: every row, the header included, as texts.
inline Rows csv(const QString &path)
{
    Rows rows;
    CsvDocument::Options options;
    options.hasLabelRow = false;
    try {
        const CsvDocument document(path, options);
        for (int i = 0; i < document.rowCount(); ++i) {
            QVector<QVariant> row;
            for (const QString &cell : document.row(i))
                row << cell;
            rows << row;
        }
    } catch (const std::exception &) {
    }
    return rows;
}

inline QString python()
{
    // Debian's interpreter, which the package python3-openpyxl serves.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable("python3");
}

// What openpyxl and the csv module read: {"sheets": {name: rows}, "csv": {path: rows}}; empty on failure.
inline QJsonObject independent(const QString &workbook, const QString &csvFolder, QString *error = nullptr)
{
    const ChildProcess::Outcome outcome =
        ChildProcess::run(python(), {testPath(MIRELO_READBACK_SCRIPT), workbook, csvFolder}, 120000);
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(outcome.output, &parse);
    if (error)
        *error = QStringLiteral("started %1, exit %2, %3, output %4")
                     .arg(outcome.started)
                     .arg(outcome.exitCode)
                     .arg(parse.errorString(), QString::fromUtf8(outcome.output.left(300)));
    return document.object();
}

inline Rows rowsOf(const QJsonArray &array)
{
    Rows rows;
    for (const QJsonValue &line : array) {
        QVector<QVariant> row;
        for (const QJsonValue &cell : line.toArray())
            row << cell.toVariant();
        rows << row;
    }
    return rows;
}

inline bool isNumber(const QVariant &cell)
{
    return cell.type() == QVariant::Double || cell.type() == QVariant::Int || cell.type() == QVariant::LongLong;
}

// A csv text as a number: NaN, Inf and -Inf as written; false for any other text that is not a number.
inline bool csvNumber(const QString &text, double &value)
{
    if (text == QLatin1String("NaN"))
        value = std::nan("");
    else if (text == QLatin1String("Inf"))
        value = HUGE_VAL;
    else if (text == QLatin1String("-Inf"))
        value = -HUGE_VAL;
    else {
        bool ok = false;
        value = text.toDouble(&ok);
        return ok;
    }
    return true;
}

inline bool near(double a, double b, double relative)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= relative * std::fmax(std::fabs(a), std::fabs(b)) + 1e-300;
}

// The first difference between a worksheet and the csv of the same table: numbers equal to the last
// digit, texts equal, and a non-finite csv number (NaN, Inf) an empty cell of the workbook; empty when
// they agree.
inline QString difference(const Rows &workbook, const Rows &text)
{
    if (workbook.size() != text.size())
        return QStringLiteral("%1 rows in the workbook, %2 in the csv").arg(workbook.size()).arg(text.size());
    for (int i = 0; i < workbook.size(); ++i) {
        const int width = std::max(workbook.at(i).size(), text.at(i).size());
        for (int j = 0; j < width; ++j) {
            const QVariant w = workbook.at(i).value(j);
            const QString t = text.at(i).value(j).toString();
            double v = 0.0;
            const bool numeric = !t.isEmpty() && csvNumber(t, v);
            bool same;
            if (isNumber(w))
                same = numeric && near(w.toDouble(), v, 1e-15);
            else if (numeric && !std::isfinite(v))
                same = w.toString().isEmpty();
            else
                same = w.toString() == t;
            if (!same)
                return QStringLiteral("row %1 column %2: workbook '%3', csv '%4'").arg(i).arg(j).arg(w.toString(), t);
        }
    }
    return QString();
}

// The first difference between what our reader and the independent one read of the same table.
inline QString independentDifference(const Rows &ours, const Rows &theirs)
{
    if (ours.size() != theirs.size())
        return QStringLiteral("%1 rows by our reader, %2 by the other").arg(ours.size()).arg(theirs.size());
    for (int i = 0; i < ours.size(); ++i) {
        const int width = std::max(ours.at(i).size(), theirs.at(i).size());
        for (int j = 0; j < width; ++j) {
            const QVariant a = ours.at(i).value(j);
            const QVariant b = theirs.at(i).value(j);
            const bool same = isNumber(a) || isNumber(b)
                                  ? (isNumber(a) && isNumber(b) && near(a.toDouble(), b.toDouble(), 1e-15))
                                  : a.toString() == b.toString();
            if (!same)
                return QStringLiteral("row %1 column %2: ours '%3', other '%4'")
                    .arg(i)
                    .arg(j)
                    .arg(a.toString(), b.toString());
        }
    }
    return QString();
}

inline int column(const Rows &table, const QString &title)
{
    return table.isEmpty() ? -1 : int(table.first().indexOf(title));
}

} // namespace readback
