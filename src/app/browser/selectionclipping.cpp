/*
 * Takes a copy of the data files' spans at construction and trims selections against it; files
 * imported later are unknown to an existing object.
 */
#include "browser/selectionclipping.h"

#include "records/importedmassspecfile.h"
#include "store/datamanager.h"

#include <algorithm>

SelectionClipping::SelectionClipping(const DataManager &data)
{
    for (const auto &file : data.importedMassSpecFiles())
        if (file && file->startTimestamp() < file->endTimestamp())
            m_files << qMakePair(file->startTimestamp(), file->endTimestamp());
}

bool SelectionClipping::clip(double sampleStart, double sampleEnd, double *start, double *end) const
{
    const QPair<double, double> *best = nullptr;
    double widest = 0.0;
    for (const auto &file : m_files) {
        // Negative when the spans lie apart. As widest starts at 0 and the test is strict, files
        // that merely touch the sample are passed over and the first of equals wins. Sample 10 to
        // 20 overlaps file 0 to 12 by 2 and file 12 to 30 by 8, so the second is taken.
        const double overlap = std::min(sampleEnd, file.second) - std::max(sampleStart, file.first);
        if (overlap > widest) {
            widest = overlap;
            best = &file;
        }
    }
    if (!best)
        return false;
    const double clippedStart = std::max(*start, best->first);
    const double clippedEnd = std::min(*end, best->second);
    const bool changed = clippedStart != *start || clippedEnd != *end;
    *start = clippedStart;
    *end = clippedEnd;
    return changed;
}
