#pragma once

#include <QSettings>
#include <QStringList>
#include <QVariantMap>

// The preferences file: every setting but those of the skipped prefixes, as one JSON object by full key.
namespace PreferencesFile {

// Keys that begin with one of these (letter case counts) never leave or enter the store through the file.
const QStringList &skippedPrefixes();
bool isSkipped(const QString &key);

// Every stored key that is not skipped, with its value.
QVariantMap exportedSettings(const QSettings &settings);

// What the import offers: each key's text before its first "/" (or the whole key), once each, sorted
// without regard to letter case.
QStringList entries(const QVariantMap &values);

// The modal check list of the import, every row checked at first; false when it was closed.
bool chooseEntries(const QStringList &entries, QStringList *checked);

// Writes each key whose own entry is checked; skipped keys are passed over with a debug line.
void writeChosen(QSettings &settings, const QVariantMap &values, const QStringList &checked);

} // namespace PreferencesFile
