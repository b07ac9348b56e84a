#pragma once

#include <QSharedPointer>
#include <QString>

class Result;
class Selection;
class TimeSeriesData;

// What a reference-material selection's concentration cell says: the value the run measured, the
// material's accepted value and the recovery, or the accepted value with its uncertainty when the run
// measured nothing there. Empty when the cell is not a concentration of an element the material holds.
class ReferenceValueText
{
public:
    static QString cell(const QSharedPointer<Selection> &selection, const QSharedPointer<TimeSeriesData> &channel,
                        const Result &measured);
    static QString toolTip(const QSharedPointer<Selection> &selection, const QSharedPointer<TimeSeriesData> &channel,
                           const Result &measured);
};
