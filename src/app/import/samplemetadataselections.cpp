/*
 * Makes selections from sample names and times, choosing a group by the likeness of the name to a
 * reference material. The samples come either from the metadata stored for a data file or from the
 * session's first laser log after a live file has been read on a worker. Both routes end in the
 * same placement step, which creates a missing group before adding to it.
 */
#include "import/samplemetadataselections.h"

#include "async/guardedrun.h"
#include "helpers/textmatching.h"
#include "import/channelrefresh.h"
#include "import/importerchoice.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "records/importedlaserlogfile.h"
#include "records/laserlogsample.h"
#include "records/mirelosamplemetadata.h"
#include "refmat/referencematerialmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>

void placeSampleByName(const QString &name, double start, double end)
{
    // Removes a dash, underscore or slash together with the digits after it, anywhere in the name:
    // "GLASS-7_3" becomes "GLASS", while "GLASS7" stays whole.
    static const QRegularExpression numbering(QStringLiteral("[-_\\/]\\d+"));
    QString stripped = name;
    stripped.remove(numbering);
    qDebug().noquote() << QStringLiteral("Creating selection for sample: ") + stripped;

    const QStringList materials = Session().RMs()->referenceMaterialNames();
    QString groupName = MireloHelpers::bestMatch(stripped, materials, 0.5);
    if (groupName.isEmpty())
        groupName = QStringLiteral("Ungrouped");
    DataManager *data = Session().data();
    // The group is created on first use and shared by later samples. "Ungrouped" becomes a sample
    // group unless a reference material has that very name.
    if (!data->selectionGroupNames().contains(groupName))
        data->createSelectionGroup(groupName, materials.contains(groupName) ? SelectionGroup::sgReferenceMaterial
                                                                            : SelectionGroup::sgSample);
    const QSharedPointer<SelectionGroup> group = data->selectionGroup(groupName);
    QSharedPointer<Selection> selection(new Selection(group, start, end, false));
    // Moved to the session's thread before the group gets it, as this function may have been
    // called on another thread. The selection keeps the full name; the stripped one serves only
    // for matching.
    selection->moveToThread(Session().thread());
    selection->setName(name);
    group->addSelection(selection);
}

// Stops at the first record with exactly this file name, so further samples of the same file get
// no selection. Without a match only a debug line is written.
void createSelectionsFromSampleMetaData(const QString &fileName)
{
    qDebug().noquote() << QStringLiteral("Trying to do auto selections for file: ") + fileName;
    for (const auto &sample : Session().data()->samplesMetaDataList()) {
        if (sample && sample->sourceFileName() == fileName) {
            placeSampleByName(sample->sampleName(), sample->startTimestamp(), sample->endTimestamp());
            return;
        }
    }
    qDebug().noquote() << QStringLiteral("Couldn't find metadata for file: ") + fileName;
}

void importLiveFile(const QString &path)
{
    // The raw pointer is owned by this function and passes through both lambdas, so each way out
    // of the second one must call deleteLater.
    AbstractImporter *importer = chooseImporter(path);
    if (!importer)
        return;
    async::runThen(
        [importer] {
            importer->importData(true);
            refreshInputChannelsAndTotalBeam();
            qDebug() << "Done importing data!";
        },
        QCoreApplication::instance(),
        [importer, path](std::exception_ptr error) {
            // A failed read is logged but does not end the step: dataChanged is still emitted and
            // the samples are still matched.
            if (error)
                MiLog().errorWithOrigin(async::describe(error), MI_ORIGIN);
            DataManager *data = Session().data();
            emit data->dataChanged();
            const auto logs = data->importedLaserLogFiles();
            if (logs.isEmpty()) {
                qDebug() << "No log file yet...";
                importer->deleteLater();
                return;
            }
            try {
                for (const auto &sample : logs.first()->samples()) {
                    QString live = sample->property("LiveFile").toString();
                    // Log paths may use Windows separators: "D:\run\a.csv" becomes "D:/run/a.csv".
                    // path is compared as given, so it must use forward slashes and the same
                    // letter case.
                    live.replace(QLatin1Char('\\'), QLatin1Char('/'));
                    if (live == path)
                        placeSampleByName(sample->sampleName(), sample->startTimestamp(), sample->endTimestamp());
                }
            } catch (const std::exception &caught) {
                // Caught here so that a failing placement still reaches deleteLater below.
                MiLog().errorWithOrigin(QString::fromUtf8(caught.what()), MI_ORIGIN);
            }
            qDebug() << "DONE!";
            importer->deleteLater();
        });
}
