#pragma once

#include "async/handover.h"
#include "dataprocessor.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "upbfixture.h"

#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>

// The real zircon exports of the U-Pb scheme's tests: Temora-5 as reference material and Temora-6 as
// sample, read, imported (with a Pb207 column made from Pb206 where the exports lack one) and run.
namespace upbrealdata {

const double kTemoraAge = 416.78;
const double kPb207PerPb206 = 0.0551370; // radiogenic 207/206 at 416.78 Ma

// One zircon export as the test reads it: start (the header's, day/month/year, 12-hour clock) and columns.
struct Export
{
    double start = 0.0;
    arma::vec seconds;
    std::map<QString, arma::vec> counts;
};

inline Export readExport(const QString &path)
{
    Export e;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return e;
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    const QString acquired =
        lines.at(2).section(QLatin1Char(':'), 1).section(QStringLiteral(" using"), 0, 0).simplified();
    QDateTime start = QLocale::c().toDateTime(acquired, QStringLiteral("dd/MM/yyyy h:mm:ss AP"));
    start.setTimeSpec(Qt::UTC);
    e.start = start.toMSecsSinceEpoch() / 1000.0;
    int headerLine = 0;
    while (headerLine < lines.size() && !lines.at(headerLine).startsWith(QLatin1String("Time [Sec]")))
        ++headerLine;
    const QStringList header = lines.value(headerLine).trimmed().split(QLatin1Char(','));
    std::vector<std::vector<double>> columns(header.size());
    for (int i = headerLine + 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).trimmed().split(QLatin1Char(','));
        bool ok = false;
        fields.first().toDouble(&ok);
        if (!ok || fields.size() < header.size())
            continue;
        for (int k = 0; k < header.size(); ++k)
            columns[size_t(k)].push_back(fields.at(k).toDouble());
    }
    e.seconds = arma::vec(columns[0]);
    for (int k = 1; k < header.size(); ++k)
        e.counts[header.at(k)] = arma::vec(columns[size_t(k)]);
    return e;
}

// The export with a column "Pb207" = Pb206 × 207/206 after Pb206.
inline bool writeWithPb207(const QString &from, const QString &to, unsigned noiseSeed = 0)
{
    // With a seed, each Pb207 value carries counting noise (a normal deviate of the square root of the value).
    std::mt19937 random(noiseSeed);
    std::normal_distribution<double> deviate;
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text) || !out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QStringList lines = QString::fromLatin1(in.readAll()).split(QLatin1Char('\n'));
    int column = -1;
    int width = 0;
    QStringList written;
    for (const QString &line : lines) {
        QStringList fields = line.split(QLatin1Char(','));
        if (line.startsWith(QLatin1String("Time [Sec]"))) {
            column = fields.indexOf(QStringLiteral("Pb206"));
            width = fields.size();
            fields.insert(column + 1, QStringLiteral("Pb207"));
        } else if (column > 0 && fields.size() >= width) {
            bool ok = false;
            const double pb206 = fields.at(column).toDouble(&ok);
            if (ok) {
                double pb207 = pb206 * kPb207PerPb206;
                if (noiseSeed != 0)
                    pb207 += std::sqrt(std::max(pb207, 1.0)) * deviate(random);
                fields.insert(column + 1, QString::number(pb207, 'g', 17));
            }
        }
        written << fields.join(QLatin1Char(','));
    }
    out.write(written.join(QLatin1Char('\n')).toLatin1());
    return column > 0;
}

// Imports the exports into an emptied session through the plug-in; empty, or what went wrong.
inline QString import(const QStringList &paths)
{
    upbt::clearSession();
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("dd MM yyyy h mm ss"));
    QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
    Plugins().findPlugins();
    for (const QString &path : paths) {
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
        if (!importer)
            return QStringLiteral("no Agilent importer");
        importer->setFileName(path);
        if (!importer->correctFormat())
            return path + QStringLiteral(" refused");
        importer->importData(true);
    }
    Session().data()->calculateTotalBeam();
    return Session().data()->importedMassSpecFiles().size() == paths.size() ? QString()
                                                                            : QStringLiteral("not imported");
}

// Baselines 3-20 s of both files, Temora-5 as reference material at 28-60 s, Temora-6 as sample.
inline void selections(const Export &t5, const Export &t6)
{
    DataManager *data = Session().data();
    data->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    data->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    auto baseline = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    auto reference = data->createSelectionGroup(QStringLiteral("Temora-5"), SelectionGroup::sgReferenceMaterial);
    auto sample = data->createSelectionGroup(QStringLiteral("Temora-6"), SelectionGroup::sgSample);
    for (const auto &g : {baseline, reference, sample})
        g->setSplineType(Interpolator::MeanMean);
    for (const Export *e : {&t5, &t6})
        baseline->addSelection(QSharedPointer<Selection>::create(baseline, e->start + 3, e->start + 20, false));
    reference->addSelection(QSharedPointer<Selection>::create(reference, t5.start + 28, t5.start + 60, false));
    sample->addSelection(QSharedPointer<Selection>::create(sample, t6.start + 28, t6.start + 60, false));
    upbt::setMaterial(QStringLiteral("Temora-5"), {{"206Pb/238U", upbt::r68(kTemoraAge), Result::ratio},
                                                   {"207Pb/235U", upbt::r75(kTemoraAge), Result::ratio},
                                                   {"207Pb/206Pb", upbt::r76(kTemoraAge), Result::ratio},
                                                   {"U", 200.0, Result::ppm},
                                                   {"Th", 80.0, Result::ppm}});
}

// Temora-5 as reference, beam seconds and mask by a cutoff on U238, as a PT action.
inline void configure(UPbGeochronology &scheme)
{
    scheme.setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Temora-5"));
    scheme.setSetting(QStringLiteral("BeamSecondsMethod"), QStringLiteral("Cutoff threshold"));
    scheme.setSetting(QStringLiteral("BeamSecondsSensitivity"), 1000);
    scheme.setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
    scheme.setSetting(QStringLiteral("MaskCutoff"), 1000);
    scheme.setPTAction(true);
}

// Runs the scheme on a worker, as the session window does, and waits for it.
inline void run(UPbGeochronology &scheme)
{
    UPbGeochronology *s = &scheme;
    async::handOver(s);
    QtConcurrent::run([s] {
        async::takeOver(s);
        DataProcessor::RunHold hold(s);
        s->runDRSAsync();
        async::handOver(s);
    }).waitForFinished();
    async::takeOver(s);
}

} // namespace upbrealdata
