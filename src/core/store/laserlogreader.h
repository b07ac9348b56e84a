#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <utility>
#include <vector>

// Turns the bytes of a laser log into per-row arrays and the spans in which the laser fired.
// It knows nothing of the data store: the caller checks overlaps between scan() and read().
class MIRELO_CORE_EXPORT LaserLogReader
{
public:
    using Column = arma::Col<double>;

    // NoSamples: rows were left out as damaged and what is left holds no laser-on span.
    enum Outcome { Ok, BadHeader, NoRows, BadTimestamp, NoSamples };

    // One interval with the laser on, with the readings of its first and last row.
    struct Span
    {
        QString name;
        double start = 0.0;
        double end = 0.0;
        double startX = 0.0, startY = 0.0, startZ = 0.0;
        double endX = 0.0, endY = 0.0, endZ = 0.0;
        QString shape;
        double spotHeight = 0.0, spotWidth = 0.0, repRate = 0.0, scanSpeed = 0.0, angle = 0.0;
    };

    // The array names in the order they are made.
    static const QStringList &arrayNames();

    // Header, time span, row count and the lines of old logs that continue the row before them.
    Outcome scan(const QByteArray &content);
    // Rows in time order, the edge rows around every switch of the laser and the laser-on spans.
    Outcome read();

    QByteArray firstLine() const { return m_firstLine; }
    // Invalid when the stamp does not read.
    QDateTime start() const { return m_start; }
    QDateTime end() const { return m_end; }
    bool oldFormat() const { return m_oldFormat; }
    int mergedLineCount() const { return m_mergedCount; }
    int rowCount() const { return m_rowCount; }
    bool angleFlag() const { return m_angleFlag; }
    bool zFlag() const { return m_zFlag; }
    // The first field of the row whose stamp could not be read.
    QString badTimestamp() const { return m_badTimestamp; }
    // "line number: text" of every blank line met by read().
    const QList<QPair<int, QString>> &blankLines() const { return m_blankLines; }
    // What read() left out as damaged, one warning text each, with line numbers from 1.
    QStringList damageWarnings(const QString &fileName) const;
    bool damaged() const { return !m_shortRows.empty() || !m_badValues.empty() || m_cutLine >= 0; }

    const QHash<QString, Column> &arrays() const { return m_arrays; }
    const QStringList &names() const { return m_names; }
    const QStringList &shapes() const { return m_shapes; }
    const QVector<Span> &spans() const { return m_spans; }

    // A time stamp in either dated form, local time; invalid when it is neither.
    static QDateTime parseTimestamp(const QByteArray &field);
    // The "*ImageLog*" folder beside the log whose name, with "ImageLog" as "log" and ".csv", is the log.
    static QString imagesFolder(const QString &fileName);
    // For each name in order, the image taken for it (path in the folder), or empty; no image goes twice.
    static QStringList matchImages(const QString &imagesPath, const QStringList &sampleNames);

private:
    struct Line
    {
        QByteArray text;
        bool merge = false;
        qint64 key = 0;
        int number = 0; // in the file, from 1
    };

    // The names of the numeric columns of the row that hold no finite number; empty when all do.
    QStringList badValues(const QList<QByteArray> &fields) const;

    void addEdgeRows();
    void findSpans();

    QList<QByteArray> m_lines;
    QByteArray m_firstLine;
    QDateTime m_start;
    QDateTime m_end;
    bool m_oldFormat = false;
    int m_mergedCount = 0;
    int m_rowCount = 0;
    bool m_angleFlag = false;
    bool m_zFlag = false;
    QVector<bool> m_merge;
    QString m_badTimestamp;
    QList<QPair<int, QString>> m_blankLines;
    bool m_endsWithLineFeed = true;
    std::vector<int> m_shortRows;
    std::vector<std::pair<int, QStringList>> m_badValues;
    int m_cutLine = -1;
    QHash<QString, Column> m_arrays;
    QStringList m_names;
    QStringList m_shapes;
    QVector<Span> m_spans;
};
