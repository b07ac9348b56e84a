#include "dataprocessor.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "testregistry.h"
#include "upbfixture.h"

#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const double kTemoraAge = 416.78;
const double kPb207PerPb206 = 0.0551370; // radiogenic 207/206 at 416.78 Ma

// One zircon export as the test reads it: start (the header's, day/month/year, 12-hour clock) and columns.
struct Export
{
    double start = 0.0;
    arma::vec seconds;
    std::map<QString, arma::vec> counts;
};

Export readExport(const QString &path)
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
bool writeWithPb207(const QString &from, const QString &to)
{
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
            if (ok)
                fields.insert(column + 1, QString::number(pb206 * kPb207PerPb206, 'g', 17));
        }
        written << fields.join(QLatin1Char(','));
    }
    out.write(written.join(QLatin1Char('\n')).toLatin1());
    return column > 0;
}

} // namespace

// The zircon exports of the shared data (Pb206, Th232 and U238, no Pb207 or U235) through the importer.
class TestUPbRealData : public QObject
{
    Q_OBJECT

    QString m_folder;
    QTemporaryDir m_copies;

    static QString import(const QStringList &paths)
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
    static void selections(const Export &t5, const Export &t6)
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

    static void configure(UPbGeochronology &scheme)
    {
        scheme.setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Temora-5"));
        scheme.setSetting(QStringLiteral("BeamSecondsMethod"), QStringLiteral("Cutoff threshold"));
        scheme.setSetting(QStringLiteral("BeamSecondsSensitivity"), 1000);
        scheme.setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
        scheme.setSetting(QStringLiteral("MaskCutoff"), 1000);
        scheme.setPTAction(true);
    }

    static void run(UPbGeochronology &scheme)
    {
        UPbGeochronology *s = &scheme;
        QtConcurrent::run([s] {
            DataProcessor::RunHold hold(s);
            s->runDRSAsync();
        }).waitForFinished();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/zircon");
        if (!QDir(m_folder).exists())
            QSKIP(qPrintable(m_folder + QStringLiteral(" is missing: the real exports are not beside this checkout")));
        for (const char *name : {"Temora-5.csv", "Temora-6.csv"})
            QVERIFY(writeWithPb207(QDir(m_folder).filePath(QString::fromLatin1(name)),
                                   m_copies.filePath(QString::fromLatin1(name))));
    }

    void asTheyAreLackPb207()
    {
        const QString problem = import({QDir(m_folder).filePath(QStringLiteral("Temora-5.csv")),
                                        QDir(m_folder).filePath(QStringLiteral("Temora-6.csv"))});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        selections(readExport(QDir(m_folder).filePath(QStringLiteral("Temora-5.csv"))),
                   readExport(QDir(m_folder).filePath(QStringLiteral("Temora-6.csv"))));
        UPbGeochronology scheme;
        configure(scheme);
        QStringList messages;
        connect(
            &scheme, &DataReductionScheme::message, &scheme, [&](const QString &m) { messages << m; },
            Qt::DirectConnection);
        const unsigned long mark = MiLog().messageCount();
        run(scheme);
        QVERIFY(!scheme.finishedSuccessfully());
        QCOMPARE(messages.last(),
                 QStringLiteral("Error: A required channel (one or more of 206, 207, 238) is missing."));
        QStringList entries;
        for (unsigned long i = mark; i < MiLog().messageCount(); ++i)
            entries << MiLog().entryAt(i)->message();
        const int info = entries.indexOf(
            QStringLiteral("U-Pb Geochronology DRS could not find Pb208. 208Pb/232Th channels will not be calculated"));
        const int error = entries.indexOf(QStringLiteral("The U-Pb Geochronology DRS ended with the following error "
                                                         "message: A required channel (one or more of 206, 207, 238) "
                                                         "is missing."));
        QVERIFY(info >= 0 && error > info);
        QVERIFY(Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes, QStringLiteral("_CPS")).isEmpty());
    }

    void withAGeneratedPb207()
    {
        const Export t5 = readExport(m_copies.filePath(QStringLiteral("Temora-5.csv")));
        const Export t6 = readExport(m_copies.filePath(QStringLiteral("Temora-6.csv")));
        QVERIFY(t5.counts.count(QStringLiteral("Pb207")) && t6.start > t5.start);
        const QString problem = import(
            {m_copies.filePath(QStringLiteral("Temora-5.csv")), m_copies.filePath(QStringLiteral("Temora-6.csv"))});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        selections(t5, t6);
        UPbGeochronology scheme;
        configure(scheme);
        QStringList messages;
        connect(
            &scheme, &DataReductionScheme::message, &scheme, [&](const QString &m) { messages << m; },
            Qt::DirectConnection);
        const unsigned long mark = MiLog().messageCount();
        run(scheme);
        QVERIFY2(scheme.finishedSuccessfully(), qPrintable(messages.join(QStringLiteral(" | "))));
        QCOMPARE(messages.last(), QStringLiteral("Finished!"));

        // The raw plateaus of the two zircons differ by about 1.8 %; the corrected age lands within 3 %.
        DataManager *data = Session().data();
        const auto sample = data->selectionGroup(QStringLiteral("Temora-6"))->selections().first();
        const auto age = data->timeSeries(QStringLiteral("Final Pb206/U238 age"), TimeSeriesData::tsOutput);
        const double a = Session().results()->value(sample, age);
        QVERIFY2(std::fabs(a / kTemoraAge - 1.0) < 0.03, qPrintable(QString::number(a)));

        // "_CPS": the data less the mean of the two baseline means, where U238 passes the cutoff.
        // Each row of the exports is one point of the index time (the importer adds one after each file).
        const arma::vec index = *data->indexTime();
        arma::uvec rows;
        for (const Export *e : {&t5, &t6}) {
            const arma::vec times = e->start + e->seconds;
            arma::uvec at(times.n_elem);
            for (arma::uword i = 0; i < times.n_elem; ++i) {
                const arma::uvec hit = arma::find(arma::abs(index - times[i]) < 1e-3, 1);
                QVERIFY(hit.n_elem == 1);
                at[i] = hit[0];
            }
            rows = arma::join_cols(rows, at);
        }
        for (const char *name : {"U238", "Pb206", "Th232"}) {
            const QString channel = QString::fromLatin1(name);
            double baseline = 0.0;
            for (const Export *e : {&t5, &t6}) {
                const arma::uvec gas = arma::find(e->seconds >= 3 - 1e-9 && e->seconds <= 20 + 1e-9);
                baseline += arma::mean(arma::vec(e->counts.at(channel).elem(gas))) / 2.0;
            }
            const arma::vec raw = arma::join_cols(t5.counts.at(channel), t6.counts.at(channel));
            const arma::vec u238 = arma::join_cols(t5.counts.at("U238"), t6.counts.at("U238"));
            arma::vec expected = raw - baseline;
            expected.elem(arma::find(u238 <= 1000)).fill(arma::datum::nan);
            const arma::vec cps = arma::vec(upbt::dataOf(channel + QStringLiteral("_CPS"))).elem(rows);
            // The last row of a file takes the NaN of the importer's closing point (interpolation at a knot).
            const arma::uvec finite = arma::find_finite(expected % cps);
            QVERIFY(finite.n_elem + 2 >= arma::uvec(arma::find_finite(expected)).n_elem);
            QVERIFY(finite.n_elem > 50 && finite.n_elem <= arma::uvec(arma::find_finite(cps)).n_elem);
            QCOMPARE(arma::uvec(arma::find_finite(cps)).n_elem, arma::uvec(arma::find_finite(expected % cps)).n_elem);
            QVERIFY2(arma::approx_equal(arma::vec(cps.elem(finite)), arma::vec(expected.elem(finite)), "absdiff",
                                        1e-6 * arma::abs(raw).max()),
                     name);
        }
        QStringList warnings = upbt::entriesSince(mark, LogEntry::leWarning);
        bool pbWarning = false;
        for (const QString &w : warnings)
            pbWarning = pbWarning || w.startsWith(QStringLiteral("Couldn't calculate Pb concentration: "));
        QVERIFY2(pbWarning, qPrintable(warnings.join(QStringLiteral(" | "))));
    }
};

MIRELO_TEST(TestUPbRealData)
#include "tst_upbrealdata.moc"
