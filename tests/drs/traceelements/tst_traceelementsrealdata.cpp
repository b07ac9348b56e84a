/*
 * Checks the trace element reduction on measured exports against a second calculation done by the
 * test itself. One RealSession is shared by the test functions: initTestCase() loads it, one test
 * looks at the raw counts alone, and endToEnd() takes it through import, selections and three
 * reduction modes. Within endToEnd() the order matters, since the materials and selections must
 * exist before the independent reduction is built and the scheme is run. Each mode is then
 * compared point by point, by selection result and by sensitivity.
 */
#include "independentreduction.h"
#include "realdatasession.h"
#include "testregistry.h"

#include <QtTest>

#include <cmath>
#include <map>

using namespace terealdata;

namespace {

// The tolerance is relative to the larger magnitude, so the order of a and b does not matter. With
// rel 0.10 and b = 11.5, a may lie between about 10.35 and 12.78. Two zeros pass, while a NaN
// fails.
bool close(double a, double b, double rel)
{
    return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b));
}

} // namespace

class TestTraceElementsRealData : public QObject
{
    Q_OBJECT

    RealSession m_session;
    // These references must stay below m_session, as members are initialised in declaration order.
    // They refer to its containers without copying, so they show what is in them after loading.
    const std::vector<Export> &m_exports = m_session.exports;
    const QList<Window> &m_windows = m_session.windows;

    const Export &exportOf(const QString &file) const { return m_session.exportOf(file); }

private Q_SLOTS:
    // Qt Test runs this first; a skip or failure here keeps the other test functions from running.
    void initTestCase()
    {
        if (!m_session.available())
            QSKIP(qPrintable(m_session.missing()));
        QVERIFY(m_session.load());
    }

    // The glasses of the standards: Mn/Ca of the second and third glass against the first follow
    // the preferred values (11.5 and 313 times less).
    void standardsFollowTheGlasses()
    {
        for (const char *std : {"STD-1", "STD-2"}) {
            const Export &e = exportOf(QString::fromLatin1(std));
            const arma::uvec gas = pointsOf(e, 2, 15);
            // Ratio of the background-corrected means, not the mean of pointwise ratios, which
            // would be unstable where Ca counts are low.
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
        // With identical counts, only the start time separates the two on the session's time axis.
        QVERIFY(exportOf("STD-2").start > exportOf("STD-1").start);
    }

    void endToEnd()
    {
        m_session.useMaterials();
        QVERIFY(Session().RMs()->referenceMaterialNames().contains(QStringLiteral("G_NIST610")));
        QVERIFY(Session().RMs()->referenceMaterialNames().contains(QStringLiteral("G_NIST612")));
        DataManager *data = Session().data();

        // Import through the plug-in, in time order.
        const QString refused = m_session.importAll();
        // importAll() reports a problem as text, so an empty string means success.
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QCOMPARE(data->importedMassSpecFiles().size(), 5);
        QStringList samples;
        for (const auto &s : data->samplesMetaDataList())
            samples << s->sampleName();
        // "STD-3.D" occurs both first and last, so a sample name does not identify a file; the
        // windows refer to exports by file instead.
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
        // Each file takes 700 points in the joined channel, of which the first 699 are compared
        // with the export's rows: file 1 covers indices 700 to 1398. This needs m_exports in
        // import order, and approx_equal() also fails if the lengths differ.
        for (size_t f = 0; f < m_exports.size(); ++f) {
            const arma::vec t = m_exports[f].start + m_exports[f].seconds;
            QVERIFY(arma::approx_equal(t, index.subvec(f * 700, f * 700 + 698), "absdiff", 1e-6));
        }

        // Selections, groups and internal standards.
        m_session.makeSelections();
        const auto &groups = m_session.groups;
        const auto &made = m_session.made;
        ReferenceMaterialManager *rms = Session().RMs();

        // The test's reduction: baselines, responses, material values.
        const IndependentReduction hand(m_exports, m_windows, rms);
        ReferenceMaterial *nist612 = rms->referenceMaterial(QStringLiteral("G_NIST612"));
        using Mode = IndependentReduction::Mode;
        // The independent reduction is built once and receives the mode only in expected(),
        // whereas the scheme is run anew for each mode.
        for (const Mode &mode : {Mode{"semi-quant", false, false}, Mode{"full-quant", true, false},
                                 Mode{"full-quant with ratios", true, true}}) {
            QVERIFY2(m_session.runScheme(mode.fullQuant, mode.ratios), mode.name);

            for (const QString &ch : kChannels) {
                const auto out = data->timeSeries(ch + QStringLiteral("_ppm"), TimeSeriesData::tsOutput);
                for (const auto &pair : made) {
                    const Window &w = pair.second;
                    if (w.group == QLatin1String("Baseline"))
                        continue;
                    const arma::uvec p = pointsOf(exportOf(w.file), w.from, w.to);
                    // f is the file's position in the import; it turns row numbers of one export
                    // into indices of the joined channel. Row 35 of the third file (f = 2) is
                    // point 1435.
                    size_t f = 0;
                    while (m_exports[f].file != w.file)
                        ++f;
                    const arma::vec got = out->data()->elem(p + f * 700);
                    const arma::vec expected = hand.expected(w, ch, mode);
                    // The expected vector is indexed by the export's own rows, so no file offset
                    // is added here, unlike for the scheme's output.
                    const arma::vec want = expected.elem(p);
                    const QString where = QStringLiteral("%1 %2 %3").arg(mode.name, ch, pair.first->name());
                    QVERIFY2(got.is_finite(), qPrintable(where));
                    QVERIFY2(arma::approx_equal(got, want, "reldiff", 1e-9), qPrintable(where));
                    // The selection must hold exactly the window's points, or the mean and error
                    // below would be taken over different data.
                    QCOMPARE(out->numberOfPoints(pair.first), int(p.n_elem));

                    // The selection's result: mean and 2 s / sqrt(n).
                    const double mean = arma::mean(want);
                    // stddev() divides by n - 1, so this is the sample standard deviation.
                    const double twoSE = 2.0 * arma::stddev(want) / std::sqrt(double(want.n_elem));
                    const double value = Session().results()->value(pair.first, out);
                    const double uncertainty = Session().results()->result(pair.first, out).uncertaintyAs2SE();
                    QVERIFY2(close(value, mean, 1e-9), qPrintable(where));
                    // In the full-quant modes the expected Ca43 values are constant within a
                    // selection, leaving only rounding in their spread. A relative comparison of
                    // two such remainders would say nothing, so only the size of the expected one
                    // is checked.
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
                    // The scheme stores the sensitivity on each selection as a property per
                    // channel. The expected value, response over the primary material's value,
                    // does not depend on the selection.
                    const double sensitivity =
                        pair.first->property(QStringLiteral("External Sensitivity ") + ch).toDouble();
                    QVERIFY2(close(sensitivity, hand.response(ch) / hand.primaryValue(ch), 1e-9), qPrintable(where));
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
                // The first two characters give the element, "Mn55" becoming "Mn". This holds for
                // the channels listed above; a one-letter symbol would need another rule.
                const double preferred = nist612->result(limit.first.left(2))->valueInUnits(Result::ppm);
                // The limit is a fraction of the preferred value: 0.03 accepts ratios between 0.97
                // and 1.03, and the Mg isotopes get 0.85 to 1.15.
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
