/*
 * Names selections and matches them with laser-log spots by comparing timestamps. The constructor
 * takes the data's sample and spot lists once and sorts the spots by start time, and both queries
 * rely on that order. label() looks for a data file and then an ablation number within it, while
 * spots() returns the records that overlap a selection. Linked selections are placed by their
 * linked times in both.
 */
#include "selectiondescription.h"

#include "records/laserlogsample.h"
#include "records/mirelosamplemetadata.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "store/datamanager.h"

#include <QFileInfo>

#include <algorithm>

SelectionDescription::SelectionDescription(const DataManager &data)
    : m_samples(data.samplesMetaDataList()), m_spots(data.laserLogSamples())
{
    // label() turns a spot's position in this list into its ablation number, so an unsorted list
    // would give wrong numbers.
    std::sort(m_spots.begin(), m_spots.end(),
              [](const QSharedPointer<LaserLogSample> &a, const QSharedPointer<LaserLogSample> &b) {
                  return a->startTimestamp() < b->startTimestamp();
              });
}

QString SelectionDescription::label(const QSharedPointer<Selection> &selection) const
{
    if (!selection)
        return QString();
    // The name is trimmed only for the test; a name that is not blank is returned with its blanks
    // intact.
    const QString name = selection->name();
    if (!name.trimmed().isEmpty())
        return name;
    const double mid = selection->isLinked() ? selection->linkedMidTimestamp() : selection->midTimestamp();

    // The data file that holds the selection's middle.
    QString file;
    double fileStart = 0.0, fileEnd = 0.0;
    for (const QSharedPointer<MireloSampleMetaData> &sample : m_samples) {
        if (sample && sample->startTimestamp() <= mid && mid <= sample->endTimestamp()) {
            file = sample->sampleName();
            if (file.isEmpty())
                file = QFileInfo(sample->sourceFilePath().path()).fileName();
            fileStart = sample->startTimestamp();
            fileEnd = sample->endTimestamp();
            break;
        }
    }

    // The ablation: the laser-log spot at the middle, counted within the file; else the selection's
    // place among its group's selections in the file.
    int number = 0;
    // Spots outside the file are passed over without counting. With a file from 100 to 200 s,
    // spots at 50-60, 110-120 and 130-140 and a middle of 135, the first is skipped and the label
    // ends in #2.
    int counted = 0;
    for (const QSharedPointer<LaserLogSample> &spot : m_spots) {
        if (!file.isEmpty() && (spot->endTimestamp() < fileStart || spot->startTimestamp() > fileEnd))
            continue;
        ++counted;
        if (spot->startTimestamp() <= mid && mid <= spot->endTimestamp()) {
            number = counted;
            break;
        }
    }
    // No spot covers the middle, so the number comes from the group's own order; a selection
    // without a group is counted in a list of just itself.
    if (number == 0) {
        const QSharedPointer<SelectionGroup> group = selection->group();
        const QList<QSharedPointer<Selection>> others =
            group ? group->selections() : QList<QSharedPointer<Selection>>{selection};
        for (const QSharedPointer<Selection> &other : others) {
            const double at = other->midTimestamp();
            if (file.isEmpty() || (fileStart <= at && at <= fileEnd))
                ++number;
            if (other == selection)
                break;
        }
    }
    // This comes after the counting because an empty file name is what tells both loops above not
    // to limit themselves to one file.
    if (file.isEmpty())
        file = selection->startDateTime().toString(Qt::ISODate);
    return QStringLiteral("%1 #%2").arg(file).arg(number);
}

QList<QSharedPointer<LaserLogSample>> SelectionDescription::spots(const QSharedPointer<Selection> &selection) const
{
    QList<QSharedPointer<LaserLogSample>> out;
    if (!selection)
        return out;
    const double start = selection->isLinked() ? selection->linkedStartTimestamp() : selection->startTimestamp();
    const double end = selection->isLinked() ? selection->linkedEndTimestamp() : selection->endTimestamp();
    // The strict comparisons leave out spots that merely touch the selection: for a selection from
    // 10 to 20 s, a spot from 20 to 30 s is not returned.
    for (const QSharedPointer<LaserLogSample> &spot : m_spots)
        if (spot->startTimestamp() < end && spot->endTimestamp() > start)
            out << spot;
    return out;
}
