/*
 * Turns the filter record into nested QVariant maps and back, the form in which a preset is kept
 * in the settings. Both directions share the same key strings, so a key renamed in one must be
 * renamed in the other. Reading overwrites every field, so nothing of the former record survives a
 * load.
 */
#include "browser/filtersstate.h"

#include <QVariantList>

QVariantMap FiltersState::toMap() const
{
    // Enumerations and flags are written as plain integers, so renumbering an enumerator changes
    // what presets already saved mean.
    QVariantList entries;
    for (const FilterExpression &entry : filters)
        entries << QVariantMap{{QStringLiteral("enabled"), entry.enabled},
                               {QStringLiteral("type"), int(entry.type)},
                               {QStringLiteral("expression"), entry.expression}};
    return QVariantMap{{QStringLiteral("groupTypes"), int(groupTypes)},
                       {QStringLiteral("channelTypes"), int(channelTypes)},
                       {QStringLiteral("channelString"), channelString},
                       {QStringLiteral("selectionsString"), selectionsString},
                       {QStringLiteral("orFilters"), orFilters},
                       {QStringLiteral("showMetadata"), showMetadata},
                       {QStringLiteral("filters"), entries}};
}

void FiltersState::fromMap(const QVariantMap &map)
{
    // A missing key gives 0 from toInt(), which for both type fields means no filter.
    groupTypes = SelectionGroup::SelectionGroupTypes(map.value(QStringLiteral("groupTypes")).toInt());
    channelTypes = TimeSeriesData::TimeSeriesTypes(map.value(QStringLiteral("channelTypes")).toInt());
    channelString = map.value(QStringLiteral("channelString")).toString();
    selectionsString = map.value(QStringLiteral("selectionsString")).toString();
    // Missing flags read as false, unlike the record's defaults.
    orFilters = map.value(QStringLiteral("orFilters")).toBool();
    showMetadata = map.value(QStringLiteral("showMetadata")).toBool();
    // The entries below are appended, so without this a second preset would be added to the first.
    filters.clear();
    // An element that is no map reads as an empty one: a disabled ChannelName entry without text.
    for (const QVariant &element : map.value(QStringLiteral("filters")).toList()) {
        const QVariantMap entry = element.toMap();
        filters.append(FilterExpression{entry.value(QStringLiteral("enabled")).toBool(),
                                        MireloPlenar::FilterType(entry.value(QStringLiteral("type")).toInt()),
                                        entry.value(QStringLiteral("expression")).toString()});
    }
}
