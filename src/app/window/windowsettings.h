#pragma once

#include "base/autorunsettings.h"
#include "base/settings.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Keys of the session window: its layout, its plot choices and the Process menu's switches.
// "TraceElementsEnabled" and "UseIntStds" are the data browser's keys.
MIRELO_SETTING(CalculatorHistory, "CalculatorHistory", QVariantList, QVariantList())
MIRELO_SETTING(ConcordiaPlotVisible, "ConcordiaPlotVisible", bool, true)
MIRELO_SETTING(DefaultExportConfig, "DefaultExportConfig", QVariantMap, QVariantMap())
// The options of the last export started, which the next export form opens with.
MIRELO_SETTING(LastExportConfig, "LastExportConfig", QVariantMap, QVariantMap())
MIRELO_SETTING(PlotsVisible, "PlotsVisible", bool, false)
MIRELO_SETTING(SplitterState, "SplitterState", QByteArray, QByteArray())
MIRELO_SETTING(StatsPlotVisible, "StatsPlotVisible", bool, true)
MIRELO_SETTING(TimeSeriesPlotVisible, "TimeSeriesPlotVisible", bool, true)
MIRELO_SETTING(UPbEnabled, "UPbEnabled", bool, true)
MIRELO_SETTING(WindowGeometry, "WindowGeometry", QByteArray, QByteArray())
MIRELO_SETTING(WindowState, "WindowState", QByteArray, QByteArray())

// The folder of the last export, written by the export's file dialog.
MIRELO_SETTING(LastExportPath, "LastExportPath", QString, QString())
