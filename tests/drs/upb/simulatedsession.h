#pragma once

#include "dataprocessor.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "refmat/referencematerial.h"
#include "testpaths.h"
#include "upbfixture.h"
#include "upbrealsession.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <ctime>
#include <memory>
#include <tuple>
#include <vector>

// The simulated zircon sessions of the shared data (and others the simulator writes): every export
// through the Agilent importer, the built-in zircon reference materials, and selections from the
// truth file's blank and ablation windows.
namespace upbsim {

inline QString sharedFolder()
{
    return QStringLiteral(MIRELO_SHARED_DATA_DIR "/simulated/zircon-upb");
}

inline QString simulator()
{
    return QStringLiteral(MIRELO_SHARED_DATA_DIR "/../tools/simulate-zircon-session");
}

// The truth of one export.
struct Spot
{
    QString file;
    QString material; // "91500", "Temora2", ..., "U" for an unknown, "NIST610"
    double start = 0.0;
    QJsonObject truth;
    QSharedPointer<Selection> selection;

    bool unknown() const { return material == QLatin1String("U"); }
    double commonFraction() const { return truth.value(QStringLiteral("common_fraction_206")).toDouble(); }
    double leadLoss() const { return truth.value(QStringLiteral("lead_loss")).toDouble(); }
    // The true 206Pb/238U and 207Pb/206Pb ages in Ma.
    double age68() const
    {
        return std::log1p(truth.value(QStringLiteral("206Pb/238U")).toDouble()) / upbt::kL238 / 1e6;
    }
    double age76() const
    {
        return unknown() ? truth.value(QStringLiteral("age_true")).toDouble()
                         : truth.value(QStringLiteral("age76_true")).toDouble();
    }
};

// Runs the simulator with a config into folder/session; empty, or what went wrong.
inline QString simulateWith(const QString &folder, int seed, const QJsonObject &config)
{
    const QString configPath = QDir(folder).filePath(QStringLiteral("config.json"));
    QFile f(configPath);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("no config file");
    f.write(QJsonDocument(config).toJson());
    f.close();
    QProcess process;
    process.start(QStringLiteral("python3"),
                  {simulator(), QDir(folder).filePath(QStringLiteral("session")), QStringLiteral("--seed"),
                   QString::number(seed), QStringLiteral("--config"), configPath});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QStringLiteral("the simulator failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString();
}

// A small session of old zircons, 3300-3500 Ma, two of six with common lead, between eight 91500 spots
// (enough for the propagation) and a Temora 2.
inline QString simulateOld(const QString &folder)
{
    const QStringList order{"91500", "91500", "U", "U", "91500", "U",     "Temora2", "91500",
                            "U",     "91500", "U", "U", "91500", "91500", "91500"};
    QJsonArray unknowns;
    for (const auto &u : std::vector<std::tuple<double, double, double>>{{3300.0, 0.0, 150.0},
                                                                         {3420.0, 0.02, 120.0},
                                                                         {3500.0, 0.0, 100.0},
                                                                         {3380.0, 0.01, 140.0},
                                                                         {3450.0, 0.0, 110.0},
                                                                         {3350.0, 0.0, 130.0}}) {
        QJsonObject unknown{{QStringLiteral("age"), std::get<0>(u)},
                            {QStringLiteral("U"), std::get<2>(u)},
                            {QStringLiteral("Th"), std::get<2>(u) * 0.4}};
        if (std::get<1>(u) > 0)
            unknown.insert(QStringLiteral("common"), std::get<1>(u));
        unknowns << unknown;
    }
    return simulateWith(folder, 3300,
                        QJsonObject{{QStringLiteral("order"), QJsonArray::fromStringList(order)},
                                    {QStringLiteral("unknowns"), unknowns}});
}

// Writes a session with another seed into the folder; the order of spots holds all sixteen unknowns
// of the simulator, so that three of them carry common lead.
inline QString simulate(const QString &folder, int seed)
{
    QStringList order{"NIST610", "91500", "91500", "Temora2", "Plesovice", "GJ1"};
    for (int block = 0; block < 4; ++block) {
        order << "U"
              << "U"
              << "U"
              << "U";
        order << "91500" << (block % 2 ? "Plesovice" : "Temora2");
    }
    order << "91500"
          << "GJ1"
          << "91500"
          << "NIST610";
    return simulateWith(folder, seed, QJsonObject{{QStringLiteral("order"), QJsonArray::fromStringList(order)}});
}

inline QList<Spot> readTruth(const QString &folder)
{
    QList<Spot> spots;
    QFile f(QDir(folder).filePath(QStringLiteral("truth.json")));
    if (!f.open(QIODevice::ReadOnly))
        return spots;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("files")).toArray()) {
        Spot s;
        s.truth = v.toObject();
        s.file = s.truth.value(QStringLiteral("file")).toString();
        s.material = s.truth.value(QStringLiteral("material")).toString();
        QDateTime start = QDateTime::fromString(s.truth.value(QStringLiteral("acquired")).toString(), Qt::ISODate);
        start.setTimeSpec(Qt::UTC);
        s.start = start.toMSecsSinceEpoch() / 1000.0;
        spots << s;
    }
    return spots;
}

// The built-in zircon reference materials into the session's manager.
inline void loadZircons()
{
    ReferenceMaterialManager *rms = Session().RMs();
    for (const char *name : {"Z_91500", "Z_GJ1", "Z_Plesovice", "Z_Temora2"}) {
        QFile f(testPath(MIRELO_SOURCE_DIR "/resources/reference_materials/%1.json").arg(QLatin1String(name)));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        auto *rm = new ReferenceMaterial();
        rm->read(QJsonDocument::fromJson(f.readAll()).object());
        if (rms->referenceMaterialNames().contains(rm->name()))
            rms->removeReferenceMaterial(rm->name());
        rms->addReferenceMaterial(rm);
    }
}

// The group of a material of the truth file.
inline QString groupOf(const QString &material)
{
    if (material == QLatin1String("U"))
        return QStringLiteral("Unknowns");
    if (material == QLatin1String("NIST610"))
        return QString();
    return QStringLiteral("Z_") + material;
}

// Imports the folder's exports and makes the groups; the spots with their selections, or a problem.
inline QString importSession(const QString &folder, QList<Spot> &spots)
{
    spots = readTruth(folder);
    if (spots.isEmpty())
        return QStringLiteral("no truth in ") + folder;
    upbt::clearSession();
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
    Plugins().findPlugins();
    const unsigned long mark = MiLog().messageCount();
    for (const Spot &s : qAsConst(spots)) {
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
        if (!importer)
            return QStringLiteral("no Agilent importer");
        importer->setFileName(QDir(folder).filePath(s.file));
        if (!importer->correctFormat())
            return s.file + QStringLiteral(" refused");
        importer->importData(true);
    }
    DataManager *data = Session().data();
    if (data->importedMassSpecFiles().size() != spots.size()) {
        QStringList said;
        for (unsigned long i = mark; i < MiLog().messageCount() && said.size() < 3; ++i)
            said << MiLog().entryAt(i)->message();
        return QStringLiteral("%1 files imported: %2")
            .arg(data->importedMassSpecFiles().size())
            .arg(said.join(QStringLiteral(" | ")));
    }
    data->calculateTotalBeam();
    // Means without outlier rejection: a rejection on a few Poisson counts (204Pb) biases the mean.
    data->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    data->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    loadZircons();
    auto baseline = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    for (Spot &s : spots) {
        const QJsonArray blank = s.truth.value(QStringLiteral("blank_s")).toArray();
        const QJsonArray ablation = s.truth.value(QStringLiteral("ablation_s")).toArray();
        baseline->addSelection(QSharedPointer<Selection>::create(baseline, s.start + blank.at(0).toDouble() + 2,
                                                                 s.start + blank.at(1).toDouble() - 1, false));
        const QString name = groupOf(s.material);
        if (name.isEmpty())
            continue;
        const bool reference = name.startsWith(QLatin1String("Z_"));
        auto group = data->selectionGroupNames().contains(name)
                         ? data->selectionGroup(name)
                         : data->createSelectionGroup(name, reference ? SelectionGroup::sgReferenceMaterial
                                                                      : SelectionGroup::sgSample);
        s.selection = QSharedPointer<Selection>::create(group, s.start + ablation.at(0).toDouble() + 1,
                                                        s.start + ablation.at(1).toDouble() - 1, false);
        s.selection->setName(QFileInfo(s.file).baseName());
        group->addSelection(s.selection);
    }
    return QString();
}

// 91500 as primary, the defaults otherwise (no laser log: cutoff beam seconds and mask), as a PT action.
inline void configure(UPbGeochronology &scheme, const QString &commonLead = QStringLiteral("None"))
{
    scheme.setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Z_91500"));
    scheme.setSetting(QStringLiteral("CommonLeadCorrection"), commonLead);
    scheme.setPTAction(true);
}

inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline Result resultOf(const Spot &s, const QString &channel)
{
    return Session().results()->result(s.selection,
                                       Session().data()->timeSeries(channel, TimeSeriesData::AllTimeSeriesTypes));
}

// The propagated two standard errors where there are some, else the internal ones.
inline double twoSE(const Result &r)
{
    return r.hasPropagatedUncertainty() && std::isfinite(r.propagatedUncertainty()) ? r.propagatedUncertainty()
                                                                                    : r.uncertaintyAs2SE();
}

} // namespace upbsim
