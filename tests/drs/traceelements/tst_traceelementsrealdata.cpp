#include "dataprocessor.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "records/importedmassspecfile.h"
#include "records/mirelosamplemetadata.h"
#include "schemefixture.h"
#include "testregistry.h"
#include "traceelementsnext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

namespace {

const QStringList kChannels{"Mg24", "Mg25", "Al27", "Ca43", "Ca44", "Mn55", "Sr88", "Ba137", "Ba138"};

// One export as the test reads it: the header's start and the rows.
struct Export
{
    QString file;
    double start = 0.0;
    arma::vec seconds;
    std::map<QString, arma::vec> counts;
};

Export readExport(const QString &path)
{
    Export e;
    e.file = QFileInfo(path).completeBaseName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return e;
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    const QString acquired =
        lines.at(2).section(QLatin1Char(':'), 1).section(QStringLiteral(" using"), 0, 0).simplified();
    QLocale c(QLocale::C);
    QDateTime start = c.toDateTime(acquired, QStringLiteral("MMM d yyyy hh:mm:ss ap"));
    start.setTimeSpec(Qt::UTC);
    e.start = start.toMSecsSinceEpoch() / 1000.0;
    const QStringList header = lines.at(3).trimmed().split(QLatin1Char(','));
    std::vector<std::vector<double>> columns(header.size());
    for (int i = 4; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).trimmed().split(QLatin1Char(','));
        bool ok = false;
        fields.first().toDouble(&ok);
        if (!ok || fields.size() != header.size())
            continue;
        for (int k = 0; k < fields.size(); ++k)
            columns[k].push_back(fields.at(k).toDouble());
    }
    e.seconds = arma::vec(columns[0]);
    for (int k = 1; k < header.size(); ++k)
        e.counts[header.at(k)] = arma::vec(columns[k]);
    return e;
}

struct Window
{
    QString group;
    QString file;
    double from;
    double to;
};

// Points of an export within a window of file seconds, both ends included.
arma::uvec pointsOf(const Export &e, double from, double to)
{
    const arma::vec t = e.start + e.seconds;
    return arma::find(t >= e.start + from && t <= e.start + to);
}

bool close(double a, double b, double rel)
{
    return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b));
}

} // namespace

class TestTraceElementsRealData : public QObject
{
    Q_OBJECT

    QString m_folder;
    std::vector<Export> m_exports; // in time order
    QList<Window> m_windows;
    QTemporaryDir m_materials;

    const Export &exportOf(const QString &file) const
    {
        for (const Export &e : m_exports)
            if (e.file == file)
                return e;
        static Export none;
        return none;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test");
        if (!QDir(m_folder).exists())
            QSKIP(qPrintable(m_folder + QStringLiteral(" is missing: the real exports are not beside this checkout")));
        for (const QString &name : QDir(m_folder).entryList({QStringLiteral("*.csv")}, QDir::Files))
            m_exports.push_back(readExport(QDir(m_folder).filePath(name)));
        QCOMPARE(int(m_exports.size()), 5);
        std::sort(m_exports.begin(), m_exports.end(),
                  [](const Export &a, const Export &b) { return a.start < b.start; });

        for (const Export &e : m_exports)
            m_windows << Window{QStringLiteral("Baseline"), e.file, 2, 15};
        for (const char *std : {"STD-1", "STD-2"}) {
            m_windows << Window{QStringLiteral("G_NIST610"), std, 30, 78};
            m_windows << Window{QStringLiteral("G_NIST612"), std, 108, 155};
        }
        const QList<QPair<double, double>> s1{{24, 86}, {118, 137}, {164, 181}, {207, 234}};
        const QList<QPair<double, double>> s2{{24, 50}, {74, 96}, {124, 135}, {164, 175}, {202, 214}};
        const QList<QPair<double, double>> s3{{24, 60}, {95, 128}, {168, 202}};
        for (const auto &w : s1)
            m_windows << Window{QStringLiteral("Sample-1"), QStringLiteral("Sample-1"), w.first, w.second};
        for (const auto &w : s2)
            m_windows << Window{QStringLiteral("Sample-2"), QStringLiteral("Sample-2"), w.first, w.second};
        for (const auto &w : s3)
            m_windows << Window{QStringLiteral("Sample-3"), QStringLiteral("Sample-3"), w.first, w.second};

        for (const char *name : {"G_NIST610.json", "G_NIST612.json"})
            QVERIFY(QFile::copy(QStringLiteral(MIRELO_SOURCE_DIR "/resources/reference_materials/") +
                                    QString::fromLatin1(name),
                                m_materials.filePath(QString::fromLatin1(name))));
    }

    // The glasses of the standards: Mn/Ca of the second and third glass against the first follow
    // the preferred values (11.5 and 313 times less).
    void standardsFollowTheGlasses()
    {
        for (const char *std : {"STD-1", "STD-2"}) {
            const Export &e = exportOf(QString::fromLatin1(std));
            const arma::uvec gas = pointsOf(e, 2, 15);
            auto mnCa = [&](double from, double to) {
                const arma::uvec p = pointsOf(e, from, to);
                const arma::vec mn = e.counts.at("Mn55");
                const arma::vec ca = e.counts.at("Ca43");
                return (arma::mean(mn.elem(p)) - arma::mean(mn.elem(gas))) /
                       (arma::mean(ca.elem(p)) - arma::mean(ca.elem(gas)));
            };
            const double first = mnCa(30, 78);
            QVERIFY2(close(first / mnCa(108, 155), 11.5, 0.10), qPrintable(QString::number(first / mnCa(108, 155))));
            QVERIFY2(close(first / mnCa(185, 218), 313.0, 0.10), qPrintable(QString::number(first / mnCa(185, 218))));
        }
        // Both standards are one measurement with two header times.
        for (const QString &ch : kChannels)
            QVERIFY(
                arma::approx_equal(exportOf("STD-1").counts.at(ch), exportOf("STD-2").counts.at(ch), "absdiff", 0.0));
        QVERIFY(exportOf("STD-2").start > exportOf("STD-1").start);
    }

    void endToEnd()
    {
        QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), m_materials.path());
        Session().RMs()->changeRMFolder(m_materials.path());
        QVERIFY(Session().RMs()->referenceMaterialNames().contains(QStringLiteral("G_NIST610")));
        QVERIFY(Session().RMs()->referenceMaterialNames().contains(QStringLiteral("G_NIST612")));
        DataManager *data = Session().data();
        data->reset();
        Session().splines()->clear();
        Session().results()->clear();

        // Import through the plug-in, in time order.
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        Plugins().findPlugins();
        for (const Export &e : m_exports) {
            const unsigned long mark = MiLog().messageCount();
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
            QVERIFY(importer);
            importer->setFileName(QDir(m_folder).filePath(e.file + QStringLiteral(".csv")));
            QVERIFY(importer->correctFormat());
            const int before = data->importedMassSpecFiles().size();
            importer->importData(true);
            QStringList log;
            for (unsigned long i = mark; i < MiLog().messageCount(); ++i)
                log << MiLog().entryAt(i)->message();
            QVERIFY2(data->importedMassSpecFiles().size() == before + 1,
                     qPrintable(e.file + QStringLiteral(" refused: ") + log.join(QStringLiteral(" | "))));
        }
        data->calculateTotalBeam();
        QCOMPARE(data->importedMassSpecFiles().size(), 5);
        QStringList samples;
        for (const auto &s : data->samplesMetaDataList())
            samples << s->sampleName();
        QCOMPARE(samples, (QStringList{"STD-3.D", "A1-1.D", "A1-5.D", "A1-10.D", "STD-3.D"}));
        const QStringList inputs = QStringList(kChannels) << QStringLiteral("TotalBeam");
        QCOMPARE(data->channelList(TimeSeriesData::tsInput, QString()), inputs);
        for (const QString &name : inputs) {
            const auto channel = data->timeSeries(name, TimeSeriesData::tsInput);
            QCOMPARE(channel->length(), 5 * 700);
            QVERIFY(data->indexTime());
            QVERIFY(arma::approx_equal(*channel->time(), *data->indexTime(), "absdiff", 0.0));
        }
        // The test's own reading places every row where the import did.
        const arma::vec index = *data->indexTime();
        for (size_t f = 0; f < m_exports.size(); ++f) {
            const arma::vec t = m_exports[f].start + m_exports[f].seconds;
            QVERIFY(arma::approx_equal(t, index.subvec(f * 700, f * 700 + 698), "absdiff", 1e-6));
        }

        // Selections, groups and internal standards.
        data->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        data->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        QHash<QString, QSharedPointer<SelectionGroup>> groups;
        auto groupOf = [&](const QString &name) {
            if (!groups.contains(name)) {
                const auto type = name == QLatin1String("Baseline")      ? SelectionGroup::sgBaseline
                                  : name.startsWith(QLatin1String("G_")) ? SelectionGroup::sgReferenceMaterial
                                                                         : SelectionGroup::sgSample;
                groups[name] = data->createSelectionGroup(name, type);
                groups[name]->setSplineType(type == SelectionGroup::sgBaseline ? Interpolator::MeanMean
                                                                               : Interpolator::Spline_AutoSmooth);
            }
            return groups[name];
        };
        ReferenceMaterialManager *rms = Session().RMs();
        QList<QPair<QSharedPointer<Selection>, Window>> made;
        for (const Window &w : m_windows) {
            const Export &e = exportOf(w.file);
            auto s = QSharedPointer<Selection>::create(groupOf(w.group), e.start + w.from, e.start + w.to, false);
            s->setName(QStringLiteral("%1 %2 %3").arg(w.file).arg(w.from).arg(w.to));
            if (w.group.startsWith(QLatin1String("G_")))
                te::setInternal(
                    s, QStringLiteral("Ca43"),
                    rms->referenceMaterial(w.group)->result(QStringLiteral("Ca"))->valueInUnits(Result::ppm),
                    QStringLiteral("ppm"));
            else if (w.group != QLatin1String("Baseline"))
                te::setInternal(s, QStringLiteral("Ca43"), 40.04, QStringLiteral("wtpc")); // calcite
            groupOf(w.group)->addSelection(s);
            made << qMakePair(s, w);
        }
        for (const QString &name : kChannels)
            data->timeSeries(name, TimeSeriesData::tsInput)
                ->setProperty("External standard", QStringLiteral("G_NIST610"));

        // The test's reduction: baselines, responses, material values.
        ReferenceMaterial *nist610 = rms->referenceMaterial(QStringLiteral("G_NIST610"));
        ReferenceMaterial *nist612 = rms->referenceMaterial(QStringLiteral("G_NIST612"));
        std::map<QString, double> baseline, response, value610;
        auto windowMean = [&](const Window &w, const arma::vec &perPoint) {
            return arma::mean(perPoint.elem(pointsOf(exportOf(w.file), w.from, w.to)));
        };
        for (const QString &ch : kChannels) {
            double sum = 0;
            for (const Window &w : m_windows)
                if (w.group == QLatin1String("Baseline"))
                    sum += windowMean(w, exportOf(w.file).counts.at(ch));
            baseline[ch] = sum / 5.0;
            double s = 0;
            for (const Window &w : m_windows)
                if (w.group == QLatin1String("G_NIST610"))
                    s += windowMean(w, exportOf(w.file).counts.at(ch) - baseline[ch]);
            response[ch] = s / 2.0;
            value610[ch] = nist610->result(ch.left(2))->valueInUnits(Result::ppm);
        }
        auto cps = [&](const Window &w, const QString &ch) {
            return arma::vec(exportOf(w.file).counts.at(ch) - baseline[ch]);
        };
        auto sq = [&](const Window &w, const QString &ch) {
            return arma::vec(cps(w, ch) * value610[ch] / response[ch]);
        };
        auto internal = [&](const Window &w) {
            return w.group.startsWith(QLatin1String("G_"))
                       ? qMakePair(
                             rms->referenceMaterial(w.group)->result(QStringLiteral("Ca"))->valueInUnits(Result::ppm),
                             Result::ppm)
                       : qMakePair(40.04, Result::wtpc);
        };
        std::map<QString, double> ratioResponse; // G_NIST610 mean of the point ratios X/Ca43
        for (const QString &ch : kChannels) {
            double s = 0;
            for (const Window &w : m_windows)
                if (w.group == QLatin1String("G_NIST610"))
                    s += windowMean(w, cps(w, ch) / cps(w, QStringLiteral("Ca43")));
            ratioResponse[ch] = s / 2.0;
        }

        TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
        scheme->setSetting(QStringLiteral("MaskResults"), false);
        scheme->setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Laser log"));
        scheme->setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("G_NIST610"));
        scheme->setSetting(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));

        struct Mode
        {
            const char *name;
            bool fullQuant;
            bool ratios;
        };
        for (const Mode &mode : {Mode{"semi-quant", false, false}, Mode{"full-quant", true, false},
                                 Mode{"full-quant with ratios", true, true}}) {
            scheme->setSetting(QStringLiteral("Full-Quant"), mode.fullQuant);
            scheme->setSetting(QStringLiteral("UseRatios"), mode.ratios);
            QThread worker;
            worker.start();
            auto *context = new QObject;
            context->moveToThread(&worker);
            std::atomic<bool> done{false};
            QMetaObject::invokeMethod(context, [&] {
                scheme->runDRS();
                done = true;
            });
            QVERIFY2(QTest::qWaitFor([&] { return bool(done); }, 300000), mode.name);
            worker.quit();
            worker.wait();
            delete context;
            QVERIFY2(scheme->finishedSuccessfully(), mode.name);

            auto expectedOf = [&](const Window &w, const QString &ch) -> arma::vec {
                if (!mode.fullQuant)
                    return sq(w, ch);
                const auto iv = internal(w);
                if (!mode.ratios) {
                    const double f = Result::unitConversionFactor(Result::ppm, iv.second, QStringLiteral("Ca43"));
                    return sq(w, ch) * iv.first / (sq(w, QStringLiteral("Ca43")) * f);
                }
                const double cX = nist610->result(ch.left(2))->valueInUnits(iv.second);
                const double he = nist610->result(QStringLiteral("Ca"))->valueInUnits(iv.second);
                const double f = Result::unitConversionFactor(iv.second, Result::ppm, ch.left(2));
                return cps(w, ch) * (f * iv.first) * cX / (he * cps(w, QStringLiteral("Ca43")) * ratioResponse[ch]);
            };
            for (const QString &ch : kChannels) {
                const auto out = data->timeSeries(ch + QStringLiteral("_ppm"), TimeSeriesData::tsOutput);
                for (const auto &pair : made) {
                    const Window &w = pair.second;
                    if (w.group == QLatin1String("Baseline"))
                        continue;
                    const arma::uvec p = pointsOf(exportOf(w.file), w.from, w.to);
                    size_t f = 0;
                    while (m_exports[f].file != w.file)
                        ++f;
                    const arma::vec got = out->data()->elem(p + f * 700);
                    const arma::vec expected = expectedOf(w, ch);
                    const arma::vec want = expected.elem(p);
                    const QString where = QStringLiteral("%1 %2 %3").arg(mode.name, ch, pair.first->name());
                    QVERIFY2(got.is_finite(), qPrintable(where));
                    QVERIFY2(arma::approx_equal(got, want, "reldiff", 1e-9), qPrintable(where));
                    QCOMPARE(out->numberOfPoints(pair.first), int(p.n_elem));

                    // The selection's result: mean and 2 s / sqrt(n).
                    const double mean = arma::mean(want);
                    const double twoSE = 2.0 * arma::stddev(want) / std::sqrt(double(want.n_elem));
                    const double value = Session().results()->value(pair.first, out);
                    const double uncertainty = Session().results()->result(pair.first, out).uncertaintyAs2SE();
                    QVERIFY2(close(value, mean, 1e-9), qPrintable(where));
                    if (mode.fullQuant && ch == QLatin1String("Ca43")) {
                        QVERIFY2(twoSE < 1e-9 * mean, qPrintable(where));
                    } else {
                        QVERIFY2(uncertainty > 0, qPrintable(where));
                        QVERIFY2(close(uncertainty, twoSE, 1e-6), qPrintable(where + QStringLiteral(" %1 %2 %3 n=%4")
                                                                                         .arg(uncertainty)
                                                                                         .arg(twoSE)
                                                                                         .arg(mean)
                                                                                         .arg(want.n_elem)));
                    }
                    const double sensitivity =
                        pair.first->property(QStringLiteral("External Sensitivity ") + ch).toDouble();
                    QVERIFY2(close(sensitivity, response[ch] / value610[ch], 1e-9), qPrintable(where));
                }
            }
            if (!mode.fullQuant)
                continue;
            // The second glass reduced against the first: within a few percent of its preferred values.
            const QList<QPair<QString, double>> limits{{"Al27", 0.03},  {"Mn55", 0.03}, {"Sr88", 0.03}, {"Ba137", 0.03},
                                                       {"Ba138", 0.03}, {"Mg24", 0.15}, {"Mg25", 0.15}};
            for (const auto &limit : limits) {
                const auto out = data->timeSeries(limit.first + QStringLiteral("_ppm"), TimeSeriesData::tsOutput);
                const double measured = Session().results()->groupMean(groups.value(QStringLiteral("G_NIST612")), out);
                const double preferred = nist612->result(limit.first.left(2))->valueInUnits(Result::ppm);
                QVERIFY2(std::fabs(measured / preferred - 1.0) < limit.second,
                         qPrintable(QStringLiteral("%1 %2: %3 against %4")
                                        .arg(mode.name, limit.first)
                                        .arg(measured)
                                        .arg(preferred)));
            }
        }
    }
};

MIRELO_TEST(TestTraceElementsRealData)
#include "tst_traceelementsrealdata.moc"
