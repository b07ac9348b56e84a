/*
 * Fills the program's one shared session with a small known content and later tells whether the
 * open session still has it. build() and check() pass nothing to each other: both go through
 * Session() and DataProcessor::instance(), so a save, a restart or a recovery can lie between
 * them. The file count, group names, primary and notes are written out in both and have to be
 * changed together.
 */
#pragma once

#include "channels/timeseriesdata.h"
#include "dataprocessor.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <memory>

#ifndef MIRELO_SHARED_DATA_DIR
#error "the small real session needs MIRELO_SHARED_DATA_DIR"
#endif

// Two real exports with a baseline, a standard and a sample selection each, and G_NIST610 as the
// trace-elements primary: what the recovery and save-failure tests write and expect back.
namespace smallreal {

inline QString folder()
{
    // The literals are joined at compile time, so the macro must be a quoted string; the closing
    // slash lets callers append a bare file name.
    return QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/");
}

inline bool available()
{
    // STD-1.csv stands for the whole folder; Sample-1.csv is first touched in build().
    return QFile::exists(folder() + QStringLiteral("STD-1.csv"));
}

// Empty, or what went wrong.
inline QString build()
{
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    Session().newSession();
    // Objects of the old session released with deleteLater() would otherwise live on until the
    // event loop runs, which may be after the import.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Plugins().findPlugins();
    DataManager *data = Session().data();
    for (const char *file : {"STD-1.csv", "Sample-1.csv"}) {
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
        if (!importer)
            return QStringLiteral("no Agilent importer");
        importer->setFileName(folder() + QLatin1String(file));
        if (!importer->correctFormat())
            return QStringLiteral("%1 refused").arg(QLatin1String(file));
        importer->importData(true);
    }
    data->calculateTotalBeam();
    // Nothing is read back from importData(), so this count is what shows a failed import.
    if (data->importedMassSpecFiles().size() != 2)
        return QStringLiteral("not imported");
    // The selections are offsets from the earliest time, so they hold wherever the time axis
    // begins: with first at 100, the standard spans 130 to 178 and the sample 430 to 480.
    const double first = data->timeSeries(QStringLiteral("Sr88"), TimeSeriesData::AllTimeSeriesTypes)->time()->min();
    const auto baseline = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    const auto standard = data->createSelectionGroup(QStringLiteral("G_NIST610"), SelectionGroup::sgReferenceMaterial);
    const auto samples = data->createSelectionGroup(QStringLiteral("Samples"), SelectionGroup::sgSample);
    baseline->addSelection(QSharedPointer<Selection>::create(baseline, first + 2, first + 15, false));
    standard->addSelection(QSharedPointer<Selection>::create(standard, first + 30, first + 78, false));
    samples->addSelection(QSharedPointer<Selection>::create(samples, first + 330, first + 380, false));
    DataProcessor::instance()->traceElements()->setSetting(QStringLiteral("DefaultRefMat"),
                                                           QStringLiteral("G_NIST610"));
    Session().setNotes(QStringLiteral("unsaved work"));
    Session().setSessionModified(true);
    return QString();
}

// Empty when the open session is the one build made, else the first difference.
inline QString check()
{
    DataManager *data = Session().data();
    if (data->importedMassSpecFiles().size() != 2)
        return QStringLiteral("%1 files").arg(data->importedMassSpecFiles().size());
    const auto sr = data->timeSeries(QStringLiteral("Sr88"), TimeSeriesData::tsInput);
    // A floor, not an exact size: 999 points fail and 1000 pass. The values themselves are not
    // compared.
    if (!sr || !sr->data() || sr->data()->n_elem < 1000)
        return QStringLiteral("no Sr88 data");
    for (const char *name : {"Baseline", "G_NIST610", "Samples"}) {
        const auto group = data->selectionGroup(QString::fromLatin1(name));
        if (!group || group->count() != 1)
            return QStringLiteral("group %1 missing or not of one selection").arg(QLatin1String(name));
    }
    if (DataProcessor::instance()->traceElements()->setting(QStringLiteral("DefaultRefMat")).toString() !=
        QLatin1String("G_NIST610"))
        return QStringLiteral("no trace-elements primary");
    if (Session().notes() != QLatin1String("unsaved work"))
        return QStringLiteral("notes: ") + Session().notes();
    return QString();
}

} // namespace smallreal
