/*
 * Checks how the scatter of reference-material selections beyond their own uncertainties is turned
 * into an excess, stored, and added to results. One test calls ErrorPropagation directly on plain
 * vectors; the others build a PropagationFixture, call makeChannels, run propagateErrors and then
 * read channel properties, results and the log. The stored properties carry the outcome: the
 * excess sits on the index and output channels, and the output also names its index channel, so a
 * later computation can repeat the widening. Runs that must stop early are recognised by their
 * messages and by the property that was not written.
 */
#include "helpers/notanumber.h"
#include "relativeclose.h"
#include "results/errorpropagation.h"
#include "results/groupstatistics.h"
#include "results/resultsmanager.h"
#include "resultsfixture.h"
#include "testregistry.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using SelectionList = QList<QSharedPointer<Selection>>;
using ChannelList = QList<QSharedPointer<TimeSeriesData>>;
using GroupList = QList<QSharedPointer<SelectionGroup>>;

// The values spread by a few hundredths while the fixture gives each a 2SE of 0.002, so their own
// uncertainties explain little of the scatter and a clear excess remains.
const std::vector<double> kIndexValues = {1.00, 1.02, 0.98, 1.01, 0.99, 1.03, 0.97, 1.00, 1.02, 0.98};
// Worked out independently: leave-one-out means, ends dropped, 20 steps of the iteration.
constexpr double kExcess = 0.02283484;

// Ten values with four blanked leave 6. The minimum is 8 because the first and last are set aside
// and the estimate needs six after that.
const QString kTooFewUsable = QStringLiteral(
    "Propagate errors failed because some selections for reference material RM were blank for the channel Index, "
    "leaving 6 usable selections where at least 8 are needed. Perhaps check the selections for RM");

// Reference-material selections of four points each, index 2SE 0.002 and output 2SE 0.01 (output = 5 x index),
// followed by room for further selections.
struct PropagationFixture : SessionFixture
{
    // The locals index and out hide the channel members of the same names here, which is why the
    // vectors end in indexData and outData. Ten values and three spare slots make 13 slots of four
    // points, 52 points in all; untouched spare points stay at 1 and 5, keeping the factor of
    // five.
    explicit PropagationFixture(const std::vector<double> &values = kIndexValues, int spare = 3)
    {
        const int n = int(values.size()) + spare;
        arma::vec index(4 * n, arma::fill::value(1.0)), out(4 * n, arma::fill::value(5.0));
        rm = group(QStringLiteral("RM"), SelectionGroup::sgReferenceMaterial);
        // With this type the figure predicted for a left-out selection is the mean of the others,
        // the basis on which kExcess was worked out.
        rm->setSplineType(Interpolator::MeanMean);
        for (size_t i = 0; i < values.size(); ++i) {
            // The second argument is a 2SD: 0.004 over the root of 4 points gives the 2SE of
            // 0.002, and 0.02 gives 0.01 on the output.
            index.subvec(4 * i, 4 * i + 3) = pointsWith(values[i], 0.004, 4);
            out.subvec(4 * i, 4 * i + 3) = pointsWith(5 * values[i], 0.02, 4);
            // Bounds lie half a step outside the points, so selection 2 runs from 7.5 to 11.5 and
            // takes points 8 to 11 with none of its neighbours'.
            selections << selection(rm, 4.0 * i - 0.5, 4.0 * i + 3.5, QStringLiteral("RM%1").arg(i));
        }
        indexData = index;
        outData = out;
    }

    // Made after any change of the spare points.
    void makeChannels()
    {
        index = channel(QStringLiteral("Index"), indexData, TimeSeriesData::tsIntermediate);
        out = channel(QStringLiteral("Out"), outData, TimeSeriesData::tsOutput);
    }

    // A missing property also converts to 0, so a test that expects an excess of 0 has to check
    // hasProperty as well.
    double excessOn(const ChannelPtr &channel) const { return channel->property("Excess error %1s").toDouble(); }

    GroupPtr rm;
    SelectionList selections;
    arma::vec indexData, outData;
    ChannelPtr index, out;
};

} // namespace

class TestPropagation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Works without a session, so a failure here points at the arithmetic and not at channels,
    // caches or logging.
    void estimateOnPlainVectors()
    {
        const arma::vec v(kIndexValues);
        const arma::vec t = arma::regspace<arma::vec>(0, double(v.n_elem) - 1);
        // Relative uncertainty at one standard error: the 2SE of 0.002 is halved and divided by
        // the value, giving 0.001 for a value of 1.00.
        const arma::vec r = 0.002 / arma::abs(2 * v);
        const ErrorPropagation::Estimate e = ErrorPropagation::estimate(t, v, r, Interpolator::MeanMean);
        // Ten entries less the first and the last.
        QCOMPARE(e.usable, 8);
        QVERIFY(close(e.excess, kExcess));

        // Leave-one-out residual of the first value about the mean of the other nine.
        const arma::vec d = ErrorPropagation::residuals(t, v, r, Interpolator::MeanMean);
        // The other nine sum to 9.00, so the expected residual is zero up to rounding.
        QVERIFY(close(d[0], (1.00 - arma::accu(v.tail(9)) / 9) / 1.00));

        // Residuals the uncertainties explain need no excess.
        QCOMPARE(
            ErrorPropagation::excess(arma::vec{0.001, -0.001, 0.0005, -0.0005}, arma::vec(4, arma::fill::value(0.01))),
            0.0);

        // Fewer than six usable residuals give no excess; an infinite uncertainty is not usable.
        arma::vec rInf = r;
        // Both entries lie away from the ends, so 10 - 2 infinite - 2 ends leaves exactly six, the
        // smallest count that still gives a figure.
        rInf[2] = rInf[3] = std::numeric_limits<double>::infinity();
        const ErrorPropagation::Estimate few = ErrorPropagation::estimate(t, v, rInf, Interpolator::MeanMean);
        QCOMPARE(few.usable, 6);
        QVERIFY(std::isfinite(few.excess));
        // One more infinite entry leaves five, and the excess becomes NaN while usable still
        // reports the count.
        rInf[4] = std::numeric_limits<double>::infinity();
        const ErrorPropagation::Estimate tooFew = ErrorPropagation::estimate(t, v, rInf, Interpolator::MeanMean);
        QCOMPARE(tooFew.usable, 5);
        QVERIFY(std::isnan(tooFew.excess));
    }

    void propagatesTheExcess()
    {
        PropagationFixture f;
        f.makeChannels();
        ResultsManager *results = f.results();
        results->propagateErrors(GroupList{f.rm}, ChannelList{f.out}, f.index, QStringLiteral("RM"));

        // Ten usable selections pass the minimum but stay below the suggested 15, so the run
        // succeeds and still leaves one warning.
        QCOMPARE(logOrigins(LogEntry::leWarning).size(), 1);
        QCOMPARE(logMessages(LogEntry::leWarning).first(),
                 QStringLiteral("Propagate error warning - although excess uncertainties have been calculated, only 10 "
                                "usable selections were available (8 once the first and the last are set aside). The "
                                "suggested minimum is 15."));
        QVERIFY(logOrigins(LogEntry::leWarning).first().contains(QStringLiteral("propagateErrors")));
        QVERIFY(close(f.excessOn(f.index), kExcess));
        QVERIFY(close(f.excessOn(f.out), kExcess));
        QCOMPARE(f.out->property("Excess error associated channel").toString(), QStringLiteral("Index"));

        const SelectionPtr first = f.selections.first();
        QVERIFY(close(results->result(first, f.index).uncertaintyAs2SE(), 0.002));
        // The excess is relative and combines in quadrature at one standard error: 2 * sqrt((1.00
        // * 0.02283484)^2 + (0.002 / 2)^2) = 0.04571345.
        QVERIFY(close(results->result(first, f.index).propagatedUncertainty(), 0.04571345));
        QVERIFY(close(results->result(first, f.out).uncertaintyAs2SE(), 0.01));
        // The output's 2SE grows by the same factor as the index channel's: 0.01 * 0.04571345 /
        // 0.002 = 0.2285673.
        QVERIFY(close(results->result(first, f.out).propagatedUncertainty(), 0.2285673));

        // A result computed later on the output channel gets the excess from the stored properties.
        results->update(SelectionList{first}, ChannelList{f.out});
        QVERIFY(close(results->result(first, f.out).propagatedUncertainty(), 0.2285673));
    }

    // The group statistics must not serve a record made before the propagated uncertainties were written.
    void groupStatisticsSeeNewPropagatedUncertainties()
    {
        PropagationFixture f;
        f.makeChannels();
        ResultsManager *results = f.results();
        const auto stats = [&] {
            return results->groupStats(f.rm, f.out, ResultsManager::None, ResultsManager::WeightedMean,
                                       ResultsManager::TwoSEabsolute, true);
        };
        // Asking before propagation puts a record of the narrow uncertainties in the cache;
        // without it the later request could not be served a stale one.
        const double before = stats().mswd;
        QCOMPARE(stats().mswd, before);
        results->propagateErrors(GroupList{f.rm}, ChannelList{f.out}, f.index, QStringLiteral("RM"));
        const double after = stats().mswd;
        // The 2SE grows from 0.01 to about 0.229, a factor near 22.9. Squared deviations are
        // weighed by the squared uncertainty, so the MSWD should fall roughly 520-fold, well past
        // the 100 asked for.
        QVERIFY(after < before / 100);

        // Rebuilds the statistics from the results as they now stand, bypassing the cache, to
        // check the exact figure and not just the drop.
        std::vector<GroupStatistics::Row> rows;
        for (const auto &s : f.selections) {
            const Result r = results->result(s, f.out);
            rows.push_back({r.value(), r.uncertaintyAs2SE(), double(r.numFinitePoints()), r.propagatedUncertainty()});
        }
        const auto expected = GroupStatistics::compute(rows, ResultsManager::None, ResultsManager::WeightedMean,
                                                       ResultsManager::TwoSEabsolute, true);
        QVERIFY(close(after, expected.stats.mswd));
    }

    void tooFewSelections()
    {
        // Seven is one short of the minimum, since setting aside both ends would leave five.
        PropagationFixture f(std::vector<double>(kIndexValues.begin(), kIndexValues.begin() + 7));
        f.makeChannels();
        f.results()->propagateErrors(GroupList{f.rm}, ChannelList{f.out}, f.index, QStringLiteral("RM"));
        QCOMPARE(logMessages(LogEntry::leWarning),
                 QStringList{QStringLiteral(
                     "Propagate errors failed because there are too few selections (7) in group RM; at least 8 "
                     "are needed")});
        // This message carries no origin, unlike the advice about the suggested minimum, whose
        // origin names propagateErrors.
        QCOMPARE(logOrigins(LogEntry::leWarning), QStringList{QString()});
        QVERIFY(!f.index->hasProperty(QStringLiteral("Excess error %1s")));
        // Reading the result computes it on demand, so this also shows that nothing left on the
        // output channel widens later results.
        QVERIFY(!f.results()->result(f.selections.first(), f.out).hasPropagatedUncertainty());
    }

    void noChannels()
    {
        PropagationFixture f;
        f.makeChannels();
        f.results()->propagateErrors(GroupList{f.rm}, ChannelList(), f.index, QStringLiteral("RM"));
        // A call without channels is logged as an error, whereas too few selections give a
        // warning.
        QCOMPARE(logMessages(LogEntry::leError),
                 QStringList{QStringLiteral("Propagate errors failed because no channels were specified.")});
        QVERIFY(!f.index->hasProperty(QStringLiteral("Excess error %1s")));
    }

    void explainedResidualsNeedNoExcess()
    {
        // Identical values make each leave-one-out residual zero.
        PropagationFixture f(std::vector<double>(10, 1.0));
        f.makeChannels();
        ResultsManager *results = f.results();
        results->propagateErrors(GroupList{f.rm}, ChannelList{f.out}, f.index, QStringLiteral("RM"));
        // An excess of zero is still stored, which sets a finished run apart from one that stopped
        // early.
        QVERIFY(f.index->hasProperty(QStringLiteral("Excess error %1s")));
        QCOMPARE(f.excessOn(f.index), 0.0);
        QCOMPARE(f.excessOn(f.out), 0.0);
        for (const auto &s : f.selections) {
            const Result idx = results->result(s, f.index);
            // With no excess the quadrature sum falls back to the plain 2SE, and the propagated
            // figure is present instead of missing.
            QVERIFY(close(idx.propagatedUncertainty(), idx.uncertaintyAs2SE()));
            const Result o = results->result(s, f.out);
            QVERIFY(close(o.propagatedUncertainty(), o.uncertaintyAs2SE()));
        }
    }

    // Without groups every reference-material and sample group is treated, never a baseline; linked selections
    // of the reference material are widened but stay out of the estimate.
    void groupsThatAreTreated()
    {
        PropagationFixture f;
        // Spare points: an extreme linked selection of RM, a sample and a baseline.
        const arma::uword n = kIndexValues.size();
        // The linked selection's points 40 to 43 have a mean of 3.0, three times the other values,
        // so the excess would move visibly if it entered the estimate. Its 2SE is 0.012 / 2 =
        // 0.006.
        f.indexData.subvec(4 * n, 4 * n + 3) = pointsWith(3.0, 0.012, 4);
        f.indexData.subvec(4 * (n + 1), 4 * (n + 1) + 3) = pointsWith(1.0, 0.004, 4);
        f.outData.subvec(4 * (n + 1), 4 * (n + 1) + 3) = pointsWith(5.0, 0.02, 4);
        f.indexData.subvec(4 * (n + 2), 4 * (n + 2) + 3) = pointsWith(1.0, 0.004, 4);
        f.makeChannels();
        // The component is only linked and not added to the group; the group receives the linked
        // selection alone.
        const auto component = SelectionPtr::create(f.rm, 4.0 * n - 0.5, 4.0 * n + 3.5, false);
        const auto linked = SelectionPtr::create(f.rm, 4.0 * n - 0.5, 4.0 * n + 3.5, true);
        linked->setLinkedSelections({component});
        f.rm->addSelection(linked);
        const SelectionPtr sample = f.selection(f.group(QStringLiteral("S"), SelectionGroup::sgSample),
                                                4.0 * (n + 1) - 0.5, 4.0 * (n + 1) + 3.5);
        const SelectionPtr baseline = f.selection(f.group(QStringLiteral("B"), SelectionGroup::sgBaseline),
                                                  4.0 * (n + 2) - 0.5, 4.0 * (n + 2) + 3.5);
        ResultsManager *results = f.results();
        results->propagateErrors(GroupList(), ChannelList{f.out}, f.index, QStringLiteral("RM"));

        // Equal to the figure from the ten plain selections, so the value of 3.0 had no part in
        // it.
        QVERIFY(close(f.excessOn(f.index), kExcess));
        const Result widened = results->result(linked, f.index);
        QVERIFY(close(widened.value(), 3.0));
        // The excess scales with the selection's own value: 3.0 * 0.02283484 = 0.0685, which with
        // 0.003 in quadrature and doubled gives about 0.137.
        QVERIFY(close(widened.propagatedUncertainty(),
                      2 * std::sqrt(std::pow(3.0 * kExcess, 2) + std::pow(0.006 / 2, 2)), 1e-5));
        QVERIFY(results->result(sample, f.index).hasPropagatedUncertainty());
        QVERIFY(results->result(sample, f.out).hasPropagatedUncertainty());
        QVERIFY(!results->result(baseline, f.index).hasPropagatedUncertainty());
    }

    // A zero value makes an infinite relative uncertainty: it is reported and left out, not carried into NaN.
    void zeroValuedSelectionIsLeftOut()
    {
        std::vector<double> values = kIndexValues;
        // Placed last on purpose: if the ends were set aside before blanks are removed, this entry
        // would take the place of a real end and change the excess.
        values.push_back(0.0);
        PropagationFixture f(values);
        // A sample whose index channel is constant: a 2SE of 0 cannot scale the output's figure.
        const arma::uword n = values.size();
        f.indexData.subvec(4 * n, 4 * n + 3).fill(2.0);
        f.makeChannels();
        f.selections.last()->setName(QStringLiteral("Zero"));
        const SelectionPtr flat =
            f.selection(f.group(QStringLiteral("S"), SelectionGroup::sgSample), 4.0 * n - 0.5, 4.0 * n + 3.5);
        ResultsManager *results = f.results();
        results->propagateErrors(GroupList(), ChannelList{f.out}, f.index, QStringLiteral("RM"));

        const QStringList warnings = logMessages(LogEntry::leWarning);
        // One warning for the blank selection and one because ten usable selections are below the
        // suggested 15.
        QCOMPARE(warnings.size(), 2);
        QVERIFY2(warnings.first().startsWith(QStringLiteral(
                     "While propagating errors, mirelo found a blank RM selection for channel Index starting at ")) &&
                     warnings.first().endsWith(
                         QStringLiteral("with name 'Zero'. You might want to check this selection...")),
                 qPrintable(warnings.first()));
        QVERIFY(logMessages(LogEntry::leError).isEmpty());
        QVERIFY(close(f.excessOn(f.index), kExcess));
        QVERIFY(std::isfinite(results->result(f.selections.first(), f.out).propagatedUncertainty()));
        // At a value of 0 the excess adds nothing, so the selection keeps a finite figure of about
        // 0.002 though it was left out of the estimate.
        QVERIFY(std::isfinite(results->result(f.selections.last(), f.index).propagatedUncertainty()));
        // The ratio of propagated to plain 2SE on the index channel has a zero divisor here, and
        // the output must show NaN instead of an invented figure.
        QVERIFY(std::isnan(results->result(flat, f.out).propagatedUncertainty()));
    }

    // Blank selections that leave fewer than six usable entries stop the operation before anything is written.
    void tooManyBlankSelections()
    {
        std::vector<double> values = kIndexValues;
        // Four blanks among ten leave six usable selections, or four once both ends are set aside.
        for (int i : {1, 3, 5, 7})
            values[i] = 0.0;
        PropagationFixture f(values);
        f.makeChannels();
        f.results()->propagateErrors(GroupList{f.rm}, ChannelList{f.out}, f.index, QStringLiteral("RM"));
        // One warning for each of the four blanks, then the message that ends the run.
        QCOMPARE(logMessages(LogEntry::leWarning).size(), 5);
        QCOMPARE(logMessages(LogEntry::leWarning).last(), kTooFewUsable);
        QVERIFY(!f.out->hasProperty(QStringLiteral("Excess error %1s")));
    }
};

// The class is declared in a source file, so the output of moc has to be included after it for
// Q_OBJECT to link.
MIRELO_TEST(TestPropagation)
#include "tst_propagation.moc"
