#pragma once

#include <QPair>
#include <QVector>

class DataManager;

// The spans of the session's data files, to which a new selection is clipped: a selection past the end
// (or before the start) of its file would hold no data there.
class SelectionClipping
{
public:
    explicit SelectionClipping(const DataManager &data);
    explicit SelectionClipping(QVector<QPair<double, double>> files) : m_files(std::move(files)) {}

    // Clips start and end (seconds since the epoch) to the file that the sample from sampleStart to
    // sampleEnd overlaps most; true when either changed (end may then lie before start: nothing of the
    // file is left). A sample that overlaps no file leaves them as they are.
    bool clip(double sampleStart, double sampleEnd, double *start, double *end) const;

private:
    QVector<QPair<double, double>> m_files;
};
