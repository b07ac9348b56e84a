#pragma once

#include "plugins/mireloplugin.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class AbstractImporter;
class ImportWarnings;
class QSettings;

// What every instrument importer shares: its plug-in description, the machine-name setting, the
// format probe, the signature origins and the end of an import.
namespace ImporterFrame {

QString authors();
QString contact();

// The description of an instrument importer plug-in.
MireloPlugin::PluginMetaData metaData(const QString &name, const QString &description);

// "virtual void X::importData(bool)" -> "void X::importData(bool)": return type, qualified name
// and parameter types of a compiler signature.
QString signatureText(const char *prettyFunction);

// The date-time of seconds since the epoch, milliseconds truncated toward zero; invalid outside the
// range a date-time can hold.
QDateTime dateTimeFromSeconds(double seconds);

// "%1 ended after %2 ms".
QString endedAfterText(const QString &signature, qint64 milliseconds);

// The machine name of one import: the setting "importMachineName" unless it holds "default".
QString importMachineName(const QString &defaultName);
// The same from the setting's stored value.
QString importMachineName(const QString &defaultName, const QString &stored);
// The setting "importMachineName", "default" when unset.
QString storedMachineName(const QSettings &settings);

// Reads at most maxLines lines of the file and gives true as soon as one satisfies the test.
// False for an empty name (without touching the disk) and for a file that cannot be opened (then
// the debug entry "Couldn't open file %1" with the given origin).
bool probeLines(const QString &fileName, int maxLines, const QString &origin,
                const std::function<bool(const QByteArray &line)> &accepts);

// What a format probe makes of one line.
enum class ProbeStep { ReadOn, Accept, Refuse };

// As probeLines, for a test that may also refuse the file at a line.
bool probeLinesUntil(const QString &fileName, int maxLines, const QString &origin,
                     const std::function<ProbeStep(const QByteArray &line)> &test);

// The success message of an import that kept data the file did not hold whole (a warning says what).
QString warnedText(const QString &successMessage);

// The end of an import that reached its reading: the warnings announced, progress 100 and the
// success message when a block went out (and, handing over, was taken), in its warning form when
// warned, else "Couldn't load data. Check messages."; then finished when asked for.
void complete(AbstractImporter *importer, bool delivered, const QString &successMessage, bool emitFinished);
void complete(AbstractImporter *importer, bool delivered, const QString &successMessage, bool emitFinished,
              const ImportWarnings &warnings);

} // namespace ImporterFrame
