/*
 * Does the work that surrounds an importer's own parsing: it builds the plug-in description,
 * probes the first lines of a file, chooses the machine name and ends the import. The short
 * overloads forward to the full ones, and probeLines turns a yes/no test into the three-way test
 * of probeLinesUntil, which is the one place a file is opened. Nothing is kept between calls:
 * settings are read afresh and results leave as return values or as signals of the importer.
 */
#include "importerframe.h"

#include "importwarnings.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"

#include <QFile>
#include <QSettings>

#include <cmath>

namespace ImporterFrame {

QString authors()
{
    return QStringLiteral("mirelo-software developers");
}

QString contact()
{
    return QStringLiteral("support@mirelo-software.invalid");
}

MireloPlugin::PluginMetaData metaData(const QString &name, const QString &description)
{
    return MireloPlugin::PluginMetaData(MireloPlugin::Importer, name, description, QStringLiteral("1.0"), authors(),
                                        contact(), QStringLiteral("None"), QString(), QString(), true, false, true);
}

QString signatureText(const char *prettyFunction)
{
    QString text = QString::fromUtf8(prettyFunction);
    // Each prefix is tried once, in this order, and a signature with neither passes unchanged.
    for (const QLatin1String prefix : {QLatin1String("virtual "), QLatin1String("static ")}) {
        if (text.startsWith(prefix))
            text.remove(0, prefix.size());
    }
    return text;
}

QDateTime dateTimeFromSeconds(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    // Checked before the cast, because converting NaN, an infinity or a double beyond qint64 to an
    // integer is undefined. In range, 1.2345 s gives 1234 ms.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > 8.0e15)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds));
}

QString endedAfterText(const QString &signature, qint64 milliseconds)
{
    return QStringLiteral("%1 ended after %2 ms").arg(signature).arg(milliseconds);
}

QString storedMachineName(const QSettings &settings)
{
    return settings.value(QStringLiteral("importMachineName"), QStringLiteral("default")).toString();
}

QString importMachineName(const QString &defaultName, const QString &stored)
{
    // A stored text "default" counts as unset; an empty stored text is returned as it is.
    return stored == QLatin1String("default") ? defaultName : stored;
}

QString importMachineName(const QString &defaultName)
{
    return importMachineName(defaultName, storedMachineName(QSettings()));
}

bool probeLinesUntil(const QString &fileName, int maxLines, const QString &origin,
                     const std::function<ProbeStep(const QByteArray &line)> &test)
{
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MiLog().debugWithOrigin(QStringLiteral("Couldn't open file %1").arg(fileName), origin);
        return false;
    }
    // An empty file never reaches the test, and a file that ends before maxLines without a
    // decision gives false.
    for (int i = 0; i < maxLines && !file.atEnd(); ++i) {
        QByteArray line = file.readLine();
        // Only the line feed goes; a carriage return before it is still part of the line the test
        // sees.
        if (line.endsWith('\n'))
            line.chop(1);
        const ProbeStep step = test(line);
        if (step != ProbeStep::ReadOn)
            return step == ProbeStep::Accept;
    }
    return false;
}

bool probeLines(const QString &fileName, int maxLines, const QString &origin,
                const std::function<bool(const QByteArray &line)> &accepts)
{
    return probeLinesUntil(fileName, maxLines, origin, [&accepts](const QByteArray &line) {
        return accepts(line) ? ProbeStep::Accept : ProbeStep::ReadOn;
    });
}

QString warnedText(const QString &successMessage)
{
    return successMessage + QStringLiteral(" with warnings. Check messages.");
}

void complete(AbstractImporter *importer, bool delivered, const QString &successMessage, bool emitFinished)
{
    complete(importer, delivered, successMessage, emitFinished, ImportWarnings(QString()));
}

void complete(AbstractImporter *importer, bool delivered, const QString &successMessage, bool emitFinished,
              const ImportWarnings &warnings)
{
    // The warnings go out before the closing message that refers to them, and finished comes last,
    // after every other signal.
    const bool warned = warnings.any();
    warnings.announce(importer);
    emit importer->progress(100);
    // A failed delivery outranks warnings: the success text, plain or warned, needs delivered to
    // be true.
    emit importer->message(!delivered ? QStringLiteral("Couldn't load data. Check messages.")
                           : warned   ? warnedText(successMessage)
                                      : successMessage);
    if (emitFinished)
        emit importer->finished();
}

} // namespace ImporterFrame
