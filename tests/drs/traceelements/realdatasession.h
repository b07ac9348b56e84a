#pragma once

#include "dataprocessor.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "realexports.h"
#include "records/importedmassspecfile.h"
#include "records/mirelosamplemetadata.h"
#include "schemefixture.h"
#include "testpaths.h"
#include "traceelementsnext.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#ifndef MIRELO_SHARED_DATA_DIR
#error "the real-data session needs MIRELO_SHARED_DATA_DIR"
#endif
#ifndef MIRELO_SOURCE_DIR
#error "the real-data session needs MIRELO_SOURCE_DIR"
#endif

// The real-data session of the trace-elements scheme: five instrument exports (two standards of the
// glasses G_NIST610 and G_NIST612, three calcite samples), their windows as selections in groups, the
// internal standard Ca43 and a run of the scheme against G_NIST610.
namespace terealdata {

// Runs the scheme on a worker thread, as the session window does; true when it finished well in time.
inline bool runOnWorker(TraceElementsNext *scheme)
{
    QThread worker;
    worker.start();
    auto *context = new QObject;
    context->moveToThread(&worker);
    std::atomic<bool> done{false};
    // The call reaches the worker through its event queue, whose lock the thread build cannot see. This
    // lock is held while the call is made and posted, and the worker takes it before it reads the call's
    // captures; a static, as a capture would be read before it.
    static std::mutex posting;
    {
        const std::lock_guard<std::mutex> posted(posting);
        QMetaObject::invokeMethod(context, [&] {
            {
                const std::lock_guard<std::mutex> takenOver(posting);
            }
            scheme->runDRS();
            done = true;
        });
    }
    const bool finished = QTest::qWaitFor([&] { return bool(done); }, 300000);
    worker.quit();
    worker.wait();
    delete context;
    return finished && scheme->finishedSuccessfully();
}

class RealSession
{
public:
    QString folder = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test");
    std::vector<Export> exports; // in time order
    QList<Window> windows;
    QHash<QString, QSharedPointer<SelectionGroup>> groups;
    QList<QPair<QSharedPointer<Selection>, Window>> made;

    bool available() const { return QDir(folder).exists(); }
    QString missing() const
    {
        return folder + QStringLiteral(" is missing: the real exports are not beside this checkout");
    }

    const Export &exportOf(const QString &file) const { return exportIn(exports, file); }

    // Reads the exports, lays out the windows and copies the two glasses' definitions.
    bool load()
    {
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files))
            exports.push_back(readExport(QDir(folder).filePath(name)));
        std::sort(exports.begin(), exports.end(), [](const Export &a, const Export &b) { return a.start < b.start; });
        for (const Export &e : exports)
            windows << Window{QStringLiteral("Baseline"), e.file, 2, 15};
        for (const char *std : {"STD-1", "STD-2"}) {
            windows << Window{QStringLiteral("G_NIST610"), std, 30, 78};
            windows << Window{QStringLiteral("G_NIST612"), std, 108, 155};
        }
        const QList<QPair<double, double>> s1{{24, 86}, {118, 137}, {164, 181}, {207, 234}};
        const QList<QPair<double, double>> s2{{24, 50}, {74, 96}, {124, 135}, {164, 175}, {202, 214}};
        const QList<QPair<double, double>> s3{{24, 60}, {95, 128}, {168, 202}};
        for (const auto &w : s1)
            windows << Window{QStringLiteral("Sample-1"), QStringLiteral("Sample-1"), w.first, w.second};
        for (const auto &w : s2)
            windows << Window{QStringLiteral("Sample-2"), QStringLiteral("Sample-2"), w.first, w.second};
        for (const auto &w : s3)
            windows << Window{QStringLiteral("Sample-3"), QStringLiteral("Sample-3"), w.first, w.second};
        bool copied = true;
        for (const char *name : {"G_NIST610.json", "G_NIST612.json"})
            copied = copied && QFile::copy(testPath(MIRELO_SOURCE_DIR "/resources/reference_materials/") +
                                               QString::fromLatin1(name),
                                           m_materials.filePath(QString::fromLatin1(name)));
        return exports.size() == 5 && copied;
    }

    // The two glasses as the session's reference materials; an empty store.
    void useMaterials()
    {
        QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), m_materials.path());
        ::Session().RMs()->changeRMFolder(m_materials.path());
        ::Session().data()->reset();
        ::Session().splines()->clear();
        ::Session().results()->clear();
    }

    // Imports every export through the plug-in, in time order, then the total beam; the text of the
    // first refusal (the file and the log since its import), or empty.
    QString importAll()
    {
        DataManager *data = ::Session().data();
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        Plugins().findPlugins();
        for (const Export &e : exports) {
            const unsigned long mark = MiLog().messageCount();
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
            if (!importer)
                return QStringLiteral("no AgilentImporter");
            importer->setFileName(QDir(folder).filePath(e.file + QStringLiteral(".csv")));
            if (!importer->correctFormat())
                return e.file + QStringLiteral(" is not in the importer's format");
            const int before = data->importedMassSpecFiles().size();
            importer->importData(true);
            if (data->importedMassSpecFiles().size() != before + 1) {
                QStringList log;
                for (unsigned long i = mark; i < MiLog().messageCount(); ++i)
                    log << MiLog().entryAt(i)->message();
                return e.file + QStringLiteral(" refused: ") + log.join(QStringLiteral(" | "));
            }
        }
        data->calculateTotalBeam();
        return QString();
    }

    // The groups and selections of the windows, with Ca43 as internal standard (the glasses' Ca,
    // calcite's 40.04 wt%), and G_NIST610 as every channel's external standard.
    void makeSelections()
    {
        DataManager *data = ::Session().data();
        data->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        data->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        ReferenceMaterialManager *rms = ::Session().RMs();
        for (const Window &w : windows) {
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
    }

    // Runs the holder's trace-elements scheme on a worker, as the session window does; true when it
    // finished within five minutes and reports success.
    bool runScheme(bool fullQuant, bool ratios)
    {
        TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
        scheme->setSetting(QStringLiteral("MaskResults"), false);
        scheme->setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Laser log"));
        scheme->setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("G_NIST610"));
        scheme->setSetting(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));
        scheme->setSetting(QStringLiteral("Full-Quant"), fullQuant);
        scheme->setSetting(QStringLiteral("UseRatios"), ratios);
        return runOnWorker(scheme);
    }

private:
    QSharedPointer<SelectionGroup> groupOf(const QString &name)
    {
        if (!groups.contains(name)) {
            const auto type = name == QLatin1String("Baseline")      ? SelectionGroup::sgBaseline
                              : name.startsWith(QLatin1String("G_")) ? SelectionGroup::sgReferenceMaterial
                                                                     : SelectionGroup::sgSample;
            groups[name] = ::Session().data()->createSelectionGroup(name, type);
            groups[name]->setSplineType(type == SelectionGroup::sgBaseline ? Interpolator::MeanMean
                                                                           : Interpolator::Spline_AutoSmooth);
        }
        return groups[name];
    }

    QTemporaryDir m_materials;
};

} // namespace terealdata
