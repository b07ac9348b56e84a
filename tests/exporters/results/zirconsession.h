/*
 * Fills the program's global session with a complete simulated U-Pb measurement, from raw files to
 * final ratios, for tests that need realistic data. build() sets up the reference materials,
 * empties the session, imports the files listed in truth.json, places selections from the windows
 * given there and runs the scheme, stopping at the first problem with a text that describes it.
 * The order matters: selections need the imported start times, and the scheme needs the
 * selections. The object has to outlive the use of its materials, because it owns the folder they
 * lie in.
 */
#pragma once

#include "testpaths.h"
#include "upbrealsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#ifndef MIRELO_SHARED_DATA_DIR
#error "the zircon session needs MIRELO_SHARED_DATA_DIR"
#endif
#ifndef MIRELO_SOURCE_DIR
#error "the zircon session needs MIRELO_SOURCE_DIR"
#endif

// The simulated U-Pb zircon session: 26 exports, a blank and an ablation window each (from truth.json),
// 91500 as primary reference material, Temora 2, Plesovice and GJ-1 as secondary ones, twelve unknowns,
// and a run of the U-Pb scheme.
namespace zircon {

// The macro has to expand to a string literal, as it is joined with the rest of the path at
// compile time.
inline QString folder()
{
    return QStringLiteral(MIRELO_SHARED_DATA_DIR "/simulated/zircon-upb");
}

// Maps a material of truth.json to a group name: "Temora2" gives "Z_Temora2", an unknown gives
// "Zircons", and NIST610 gives an empty string, meaning no selection. The prefix counts: build()
// turns groups starting with "Z_" into reference materials.
inline QString groupOf(const QString &material)
{
    if (material == QLatin1String("91500"))
        return QStringLiteral("Z_91500");
    for (const char *name : {"Temora2", "Plesovice", "GJ1"})
        if (material == QLatin1String(name))
            return QStringLiteral("Z_") + material;
    if (material == QLatin1String("NIST610"))
        return QString();
    return QStringLiteral("Zircons");
}

// Inside this namespace the class hides the global function Session(), which therefore has to be
// called as ::Session().
class Session
{
public:
    // Base names of the JSON files to copy; those starting with "Z_" are also the group names
    // returned by groupOf().
    static QStringList materials() { return {"Z_91500", "Z_Temora2", "Z_Plesovice", "Z_GJ1", "G_NIST610"}; }

    bool available() const { return QFileInfo::exists(folder() + QStringLiteral("/truth.json")); }

    // Imports, selects and runs; empty, or what went wrong.
    QString build()
    {
        // Works on copies in a temporary folder, leaving the source tree alone. QFile::copy does
        // not overwrite, so a second build() on the same object ends here with an error.
        for (const QString &name : materials())
            if (!QFile::copy(testPath(MIRELO_SOURCE_DIR "/resources/reference_materials/") + name +
                                 QStringLiteral(".json"),
                             m_materials.filePath(name + QStringLiteral(".json"))))
                return QStringLiteral("could not copy ") + name;
        // Both the stored path and the running manager are pointed at the copies.
        QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), m_materials.path());
        ::Session().RMs()->changeRMFolder(m_materials.path());

        QFile file(folder() + QStringLiteral("/truth.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("no truth.json");
        const QJsonArray files =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("files")).toArray();
        QStringList paths;
        for (const QJsonValue &entry : files)
            paths << folder() + QLatin1Char('/') + entry.toObject().value(QStringLiteral("file")).toString();
        // Emptied before the import, so that the number of samples can be compared with the number
        // of files further down.
        upbt::clearSession();
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
        Plugins().findPlugins();
        for (const QString &path : qAsConst(paths)) {
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
            if (!importer)
                return QStringLiteral("no Agilent importer");
            importer->setFileName(path);
            if (!importer->correctFormat())
                return path + QStringLiteral(" refused");
            importer->importData(true);
        }
        ::Session().data()->calculateTotalBeam();

        DataManager *data = ::Session().data();
        data->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        data->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        const auto samples = data->samplesMetaDataList();
        // Samples and entries of truth.json are paired by index below, so the counts must agree,
        // and the samples must be in the order of the files.
        if (samples.size() != files.size())
            return QStringLiteral("%1 samples for %2 files").arg(samples.size()).arg(files.size());
        QHash<QString, QSharedPointer<SelectionGroup>> groups;
        // Creates a group when it is first asked for and hands out the same one afterwards. The
        // name decides the type: "Baseline" is the baseline, "Z_91500" a reference material,
        // "Zircons" a sample group.
        const auto group = [&](const QString &name) {
            if (!groups.contains(name)) {
                const auto type = name == QLatin1String("Baseline")      ? SelectionGroup::sgBaseline
                                  : name.startsWith(QLatin1String("Z_")) ? SelectionGroup::sgReferenceMaterial
                                                                         : SelectionGroup::sgSample;
                groups[name] = data->createSelectionGroup(name, type);
                groups[name]->setSplineType(Interpolator::MeanMean);
            }
            return groups[name];
        };
        for (int i = 0; i < files.size(); ++i) {
            const QJsonObject entry = files.at(i).toObject();
            // The windows in truth.json count seconds from the start of their file, so this
            // timestamp is added to them.
            const double start = samples.at(i)->startTimestamp();
            const QJsonArray blank = entry.value(QStringLiteral("blank_s")).toArray();
            const QJsonArray ablation = entry.value(QStringLiteral("ablation_s")).toArray();
            const auto baseline = group(QStringLiteral("Baseline"));
            // Leaves out 2 s at each end of the blank: a window from 5 to 25 s would be selected
            // from 7 to 23 s.
            baseline->addSelection(QSharedPointer<Selection>::create(baseline, start + blank.at(0).toDouble() + 2.0,
                                                                     start + blank.at(1).toDouble() - 2.0, false));
            const QString name = groupOf(entry.value(QStringLiteral("material")).toString());
            // The blank has already been added at this point, so a NIST610 file still contributes
            // to the baseline.
            if (name.isEmpty())
                continue;
            const auto g = group(name);
            // Trimmed by 3 s at the start and 2 s at the end: an ablation from 30 to 60 s would be
            // selected from 33 to 58 s.
            auto s = QSharedPointer<Selection>::create(g, start + ablation.at(0).toDouble() + 3.0,
                                                       start + ablation.at(1).toDouble() - 2.0, false);
            s->setName(QFileInfo(entry.value(QStringLiteral("file")).toString()).completeBaseName());
            g->addSelection(s);
        }

        UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology();
        upbrealdata::configure(*scheme);
        // Set after configure(), so that this choice is the one in force for the run. It has to
        // match the group name given by groupOf().
        scheme->setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Z_91500"));
        upbrealdata::run(*scheme);
        // The lookup is made only for its exception: a channel that is not there throws, which
        // shows that the run did not get to the end.
        try {
            data->timeSeries(QStringLiteral("Final Pb206/U238"), TimeSeriesData::AllTimeSeriesTypes);
        } catch (const std::exception &) {
            return QStringLiteral("the U-Pb run made no final ratios");
        }
        return QString();
    }

    QString materialFolder() const { return m_materials.path(); }

private:
    // Removed together with the copied materials when this object is destroyed, so
    // materialFolder() is valid only until then.
    QTemporaryDir m_materials;
};

} // namespace zircon
