#pragma once

#include "base/mireloplenar.h"
#include "channels/timeseriesdata.h"
#include "selections/selectiongroup.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One entry of the expression filters of the data browser; a disabled entry is skipped.
struct FilterExpression
{
    bool enabled = true;
    MireloPlenar::FilterType type = MireloPlenar::ChannelName;
    QString expression;
};

// The filter record of the data browser: what the proxy shows of groups, selections and channels.
struct FiltersState
{
    SelectionGroup::SelectionGroupTypes groupTypes; // 0: no group-type filter
    TimeSeriesData::TimeSeriesTypes channelTypes;   // 0: no channel-type filter
    QString channelString;                          // a pattern a channel's name must contain
    QString selectionsString;                       // a pattern a selection's name must contain
    bool orFilters = true;                          // entries of filters combined by OR, else AND
    bool showMetadata = true;                       // columns that are neither the first nor a channel
    QList<FilterExpression> filters;

    // The stored form of a filter preset: all seven fields, the entries as a list of maps.
    QVariantMap toMap() const;
    // Every field from a stored preset; missing keys give empty values (false for both flags).
    void fromMap(const QVariantMap &map);
};

Q_DECLARE_METATYPE(FilterExpression)
Q_DECLARE_METATYPE(FiltersState)
