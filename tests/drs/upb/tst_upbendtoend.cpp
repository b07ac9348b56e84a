/*
 * Runs the whole path from written instrument files to final ages: exports are generated,
 * imported, checked against the generated times, grouped into selections and processed, and the
 * results are read back from the session. Settings and session are shared by the process, so
 * importAndRun clears the session first and then sets up everything the run reads. It returns an
 * empty string on success and otherwise says which step failed. One test uses noise-free data and
 * tight tolerances, the other counting noise and the reported uncertainties.
 */
#include "dataprocessor.h"
#include "helpers/concordia.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "testregistry.h"
#include "upbfixture.h"

#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <cmath>
#include <memory>

// Generated exports of a 600 Ma reference and a 1000 Ma zircon through the Agilent importer and a PT run.
class TestUPbEndToEnd : public QObject
{
    Q_OBJECT

    static QString importAndRun(const upbt::Generated &g, UPbGeochronology &scheme)
    {
        QTemporaryDir folder;
        if (!folder.isValid())
            return QStringLiteral("no folder");
        const QStringList paths = upbt::writeExports(g, folder.path());
        // Data left by an earlier test would spoil the file count and the channel times checked
        // below.
        upbt::clearSession();
        // Has to be set before the import so that the importer reads the date layout of the
        // generated exports.
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("dd MM yyyy h mm ss"));
        QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
        Plugins().findPlugins();
        DataManager *data = Session().data();
        for (const QString &path : paths) {
            // A fresh importer for each file keeps state from one file out of the next. The name
            // comes first, then the format check, then the import.
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
            if (!importer)
                return QStringLiteral("no Agilent importer");
            importer->setFileName(path);
            if (!importer->correctFormat())
                return path + QStringLiteral(" refused");
            importer->importData(true);
        }
        // Catches a file that passed the format check but did not reach the session.
        if (data->importedMassSpecFiles().size() != paths.size())
            return QStringLiteral("%1 files imported").arg(data->importedMassSpecFiles().size());
        for (const QString &name : g.names) {
            const auto channel = data->timeSeries(name, TimeSeriesData::tsInput);
            // The importer closes every file with one point of its own just after its last row.
            const arma::vec &t = *channel->time();
            // The spots are equally long, so the generated times divide evenly among them.
            const arma::uword perSpot = g.time.n_elem / arma::uword(g.spots.size());
            bool same = t.n_elem == g.time.n_elem + arma::uword(g.spots.size());
            // Imported spots are one point longer, so their starts drift apart from the generated
            // ones. With 100 points per spot, spot 2 is 202..301 in the import and 200..299 in the
            // generated times. Testing same first keeps subvec from reading past the end when the
            // lengths differ.
            for (arma::uword s = 0; same && s < arma::uword(g.spots.size()); ++s)
                same = arma::approx_equal(t.subvec(s * (perSpot + 1), s * (perSpot + 1) + perSpot - 1),
                                          g.time.subvec(s * perSpot, (s + 1) * perSpot - 1), "absdiff", 1e-6);
            if (!same)
                return name + QStringLiteral(" on other times");
        }
        // Plain means keep the expected values simple: no point of a spot is dropped before
        // averaging.
        data->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        data->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        // Reference age, selection groups and scheme settings must be in place before the run
        // starts, and the groups refer to the data just imported.
        upbt::setReferenceMaterial(g.plan.referenceAge);
        upbt::addGroups(g);
        upbt::configure(scheme);
        scheme.setPTAction(true);
        UPbGeochronology *s = &scheme;
        // The run takes place on a worker thread, with the hold kept until it returns. Waiting
        // here keeps the captured pointer to the caller's scheme valid and the results complete
        // before they are read.
        QtConcurrent::run([s] {
            DataProcessor::RunHold hold(s);
            s->runDRSAsync();
        }).waitForFinished();
        return scheme.finishedSuccessfully() ? QString() : QStringLiteral("run failed");
    }

    static Result resultOf(const QSharedPointer<Selection> &selection, const QString &channel)
    {
        // Looking among all series types lets one helper serve both input and computed channels.
        return Session().results()->result(selection,
                                           Session().data()->timeSeries(channel, TimeSeriesData::AllTimeSeriesTypes));
    }

private Q_SLOTS:
    void noiseFree()
    {
        const upbt::Generated g = upbt::generate();
        UPbGeochronology scheme;
        const QString problem = importAndRun(g, scheme);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        DataManager *data = Session().data();
        const auto unknowns = data->selectionGroup(upbt::kUnknown)->selections();
        // Without this count an empty group would pass the loop unchecked, and at(4) further down
        // needs five spots.
        QCOMPARE(unknowns.size(), 10);
        for (const auto &s : unknowns) {
            const double a68 = resultOf(s, QStringLiteral("Final Pb206/U238 age")).value();
            const double a75 = resultOf(s, QStringLiteral("Final Pb207/U235 age")).value();
            const double a76 = resultOf(s, QStringLiteral("Final Pb207/Pb206 age")).value();
            QVERIFY2(std::fabs(a68 / 1000.0 - 1.0) < 1e-5, qPrintable(QString::number(a68, 'g', 12)));
            QVERIFY2(std::fabs(a75 / 1000.0 - 1.0) < 1e-5, qPrintable(QString::number(a75, 'g', 12)));
            // An absolute 0.01 Ma at 1000 Ma is the same 1e-5 as the relative checks above.
            QVERIFY2(std::fabs(a76 - 1000.0) < 0.01, qPrintable(QString::number(a76, 'g', 12)));
        }
        // The reference must return its own 600 Ma ratios, as it is what the unknowns are
        // normalised to.
        for (const auto &s : data->selectionGroup(upbt::kReference)->selections()) {
            QVERIFY(std::fabs(resultOf(s, QStringLiteral("Final Pb206/U238")).value() / upbt::r68(600) - 1) < 1e-5);
            QVERIFY(std::fabs(resultOf(s, QStringLiteral("Final Pb207/U235")).value() / upbt::r75(600) - 1) < 1e-5);
            QVERIFY(std::fabs(resultOf(s, QStringLiteral("Final Pb207/Pb206")).value() / upbt::r76(600) - 1) < 1e-5);
        }
        // The down-hole term is gone from the corrected ratio of a spot.
        const auto spot = unknowns.at(4);
        const arma::vec raw =
            *data->timeSeries(QStringLiteral("Pb206/U238"), TimeSeriesData::AllTimeSeriesTypes)->extractData(spot);
        const arma::vec dc =
            *data->timeSeries(QStringLiteral("DC Pb206/U238"), TimeSeriesData::AllTimeSeriesTypes)->extractData(spot);
        // The raw ratio has to vary by more than 10 % within the spot, or the flatness of the
        // corrected one would show nothing.
        QVERIFY((raw.max() - raw.min()) / arma::mean(raw) > 0.1);
        QVERIFY2((dc.max() - dc.min()) / arma::mean(dc) < 0.005,
                 qPrintable(QString::number((dc.max() - dc.min()) / arma::mean(dc))));
    }

    void withCountingNoise()
    {
        upbt::Plan plan;
        plan.noise = true;
        const upbt::Generated g = upbt::generate(plan);
        UPbGeochronology scheme;
        const QString problem = importAndRun(g, scheme);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const auto unknowns = Session().data()->selectionGroup(upbt::kUnknown)->selections();
        arma::vec x(unknowns.size()), y(unknowns.size()), sx(unknowns.size()), sy(unknowns.size()),
            rho(unknowns.size());
        for (int i = 0; i < unknowns.size(); ++i) {
            const auto &s = unknowns.at(i);
            for (const char *name : {"Final Pb206/U238 age", "Final Pb207/U235 age"}) {
                const Result age = resultOf(s, QString::fromLatin1(name));
                QVERIFY2(std::isfinite(age.propagatedUncertainty()) && age.propagatedUncertainty() > 0, name);
                // The propagated uncertainty is at the 2-sigma level, as the halving below shows,
                // so this allows about four sigma and a chance failure is rare.
                QVERIFY2(std::fabs(age.value() - 1000.0) <= 2.0 * age.propagatedUncertainty(),
                         qPrintable(QStringLiteral("%1 %2 ± %3")
                                        .arg(QString::fromLatin1(name))
                                        .arg(age.value())
                                        .arg(age.propagatedUncertainty())));
            }
            const Result r75 = resultOf(s, QStringLiteral("Final Pb207/U235"));
            const Result r68 = resultOf(s, QStringLiteral("Final Pb206/U238"));
            // Conventional concordia axes: 207Pb/235U on x and 206Pb/238U on y, with one-sigma
            // errors and the correlation of the same pair.
            x[i] = r75.value();
            y[i] = r68.value();
            sx[i] = r75.propagatedUncertainty() / 2.0;
            sy[i] = r68.propagatedUncertainty() / 2.0;
            rho[i] = Session().results()->associatedResult(s, QStringLiteral("rho 206Pb/238U v 207Pb/235U")).value();
            QVERIFY(std::isfinite(rho[i]));
        }
        const MireloHelpers::ConcordiaAgeData concordia =
            MireloHelpers::calculateConcAge(x, y, sx, sy, rho, false, 0.95);
        QVERIFY2(std::fabs(concordia.age - 1000.0) <= 2.0 * concordia.ageUncertainty,
                 qPrintable(QStringLiteral("%1 ± %2").arg(concordia.age).arg(concordia.ageUncertainty)));
        // Bounds the uncertainty to under 10 Ma, since a very large one would let any age pass the
        // check above.
        QVERIFY2(concordia.ageUncertainty > 0 && concordia.ageUncertainty < 10.0,
                 qPrintable(QString::number(concordia.ageUncertainty)));
    }
};

MIRELO_TEST(TestUPbEndToEnd)
#include "tst_upbendtoend.moc"
