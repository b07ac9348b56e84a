#pragma once

#include <QString>

// Selections made by matching sample names to reference materials, without a laser log.

// One selection from the first sample record the data store holds for the data file.
void createSelectionsFromSampleMetaData(const QString &fileName);
// Imports the data file on a worker, then, on the GUI thread, makes a selection for every sample
// of the session's first laser log whose "LiveFile" names it. Returns at once.
void importLiveFile(const QString &path);
// Puts a selection named name from start to end into the group of the reference material that
// name (without its numbering) resembles, or into "Ungrouped".
void placeSampleByName(const QString &name, double start, double end);
