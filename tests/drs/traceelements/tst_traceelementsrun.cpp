/*
 * Runs the trace-element scheme from start to end on small synthetic sessions and checks the
 * concentrations, properties, log entries and signals that each run leaves. A test first lets
 * te::build() lay out the global session, then constructs the scheme, writes its settings through
 * configure() and calls runDRS(); te::ppm() reads the result back. By index, point 5 stands for
 * the baseline, points from 20 for the reference material and points from 50 for the sample.
 * Session and log are shared by the tests, so a test that reads the log notes the message count
 * before its run and looks at later entries.
 */
#include "async/handover.h"
#include "messagecapture.h"
#include "schemefixture.h"
#include "testregistry.h"
#include "traceelementsnext.h"

#include <QSemaphore>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Searched for among the information entries after a failed run, to prove that the run did not
// also report success.
const QString kDone = QStringLiteral("Trace Elements DRS finished.");

// Signals of one run, recorded as they come (direct connections).
struct RunRecord
{
    QList<double> progress;
    QStringList messages;
    QStringList order;        // the closing signals
    QList<double> beforeEach; // the progress value last sent before each message
    int finished = 0;
    std::mutex lock; // the run reports from its workers

    // Index i of beforeEach belongs to index i of messages, so a message that equals a channel
    // name yields the progress value at which that channel began. The read takes no lock, so call
    // it after runDRS() has returned and no worker reports any more.
    QList<double> stepsOf(const QList<te::ChannelSpec> &channels) const
    {
        QList<double> out;
        for (int i = 0; i < messages.size(); ++i)
            for (const auto &c : channels)
                if (c.name == messages[i])
                    out << beforeEach[i];
        return out;
    }
};

// The lambdas keep a reference to the record, so it must outlive the connections or be
// disconnected before it goes. Direct connections run them in the emitting thread at the moment of
// emission; queued ones would arrive later and lose the order between progress and messages.
void watch(TraceElementsNext &scheme, RunRecord &r)
{
    QObject::connect(
        &scheme, &DataReductionScheme::progress, &scheme,
        [&r](double p) {
            std::lock_guard<std::mutex> held(r.lock);
            r.progress << p;
        },
        Qt::DirectConnection);
    QObject::connect(
        &scheme, &DataReductionScheme::message, &scheme,
        [&r](const QString &m) {
            // One lock spans both appends, so messages and beforeEach stay the same length and a
            // progress value from another worker cannot slip in between. A message that comes
            // before any progress is stored with -1.
            std::lock_guard<std::mutex> held(r.lock);
            r.messages << m;
            r.beforeEach << (r.progress.isEmpty() ? -1.0 : r.progress.last());
        },
        Qt::DirectConnection);
    QObject::connect(
        &scheme, &DataReductionScheme::finished, &scheme,
        [&r] {
            ++r.finished;
            r.order << QStringLiteral("finished");
        },
        Qt::DirectConnection);
    // The senders here and below are the session's managers, which outlive the scheme. Using the
    // scheme as context ties the connections to its lifetime and lets a test drop them by naming
    // it as the receiver.
    QObject::connect(
        Session().data(), &DataManager::drsFinishedSuccessfully, &scheme,
        [&r] { r.order << QStringLiteral("drsFinishedSuccessfully"); }, Qt::DirectConnection);
    QObject::connect(
        Session().data(), &DataManager::dataChanged, &scheme, [&r] { r.order << QStringLiteral("dataChanged"); },
        Qt::DirectConnection);
    QObject::connect(
        Session().results(), &ResultsManager::updateFinished, &scheme, [&r] { r.order << QStringLiteral("results"); },
        Qt::DirectConnection);
}

// Writes these four settings and leaves the others alone, such as the mask settings or
// "exceptions". A test that needs another index channel or default material must set it after this
// call, or the value is overwritten.
void configure(TraceElementsNext &scheme, bool fullQuant, bool ratios)
{
    scheme.setSetting(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));
    scheme.setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("RM_A"));
    scheme.setSetting(QStringLiteral("Full-Quant"), fullQuant);
    scheme.setSetting(QStringLiteral("UseRatios"), ratios);
}

// Gives the material and the sample the same internal standard. With the default 100000 ppm of Ca
// the material keeps its values, as its own Ca is 100000, while the sample, whose
// semi-quantitative Ca is 50000, is scaled by 2.
void internalOnBoth(const te::Session3 &s, const QVariant &element = QStringLiteral("Ca43"),
                    const QVariant &value = 100000.0, const QVariant &units = QStringLiteral("ppm"))
{
    te::setInternal(s.rmSelection, element, value, units);
    te::setInternal(s.sampleSelection, element, value, units);
}

// The tolerance is relative for expected values above 1 and absolute below: 250 allows a
// difference of 2.5e-7, and 0.04 allows 1e-9. Without the floor of 1, an expected 0 would demand
// an exact match.
bool same(double a, double b, double rel = 1e-9)
{
    // NaN compares unequal even to itself, so an expected NaN needs its own branch; a NaN on one
    // side alone is a mismatch.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Infinities must match in sign. The subtraction below would give inf - inf = NaN and reject
    // two equal infinities.
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= rel * std::max(1.0, std::fabs(b));
}

// The semi-quantitative Sr88 of the fixture at sample point j (counts over the response, times 500).
double srSQ(int j)
{
    // The sample counts rise by 10 per point, 2000 is the material's response and 500 its Sr
    // value. Point j = 0 gives 1000 × 500 / 2000 = 250, and j = 19 gives 297.5.
    return (1000.0 + 10.0 * j) * 500.0 / 2000.0;
}

// Builds one expected value for each of 20 consecutive points. The tests compare entry j with
// point 50 + j for the sample, or 20 + j for the material.
QList<double> sampleValues(const std::function<double(int)> &f)
{
    QList<double> out;
    for (int j = 0; j < 20; ++j)
        out << f(j);
    return out;
}

} // namespace

class TestTraceElementsRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every data row, so application settings stored by one row cannot
    // change the next.
    void init() { QSettings().clear(); }

    void semiQuantitative_data()
    {
        QTest::addColumn<Result::Units>("srUnits");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<double>("extraRm");
        QTest::addColumn<bool>("mask");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QList<double>>("rmValues");     // at the 20 reference-material points
        QTest::addColumn<QList<double>>("sampleValues"); // at the 20 sample points
        QTest::addColumn<double>("baselineValue");
        QTest::addColumn<QString>("warning");
        // The material is calibrated against itself: 2000 counts × 500 / 2000 gives back its own
        // 500 at each point.
        const QList<double> srRm = sampleValues([](int) { return 500.0; });
        QTest::newRow("ppm") << Result::ppm << QString() << 0.0 << false << "Sr88" << srRm << sampleValues(srSQ) << 0.0
                             << QString();
        // The same material value written as 0.05 wt%, which is 500 ppm, so the expected numbers
        // equal those of the ppm row.
        QTest::newRow("wt%") << Result::wtpc << QString() << 0.0 << false << "Sr88" << srRm << sampleValues(srSQ) << 0.0
                             << QString();
        // A channel name without letters yields no element to look up in the material. The run
        // still succeeds, but the channel is 0 throughout and one warning is logged, whose element
        // name is blank.
        const QList<double> zeros = sampleValues([](int) { return 0.0; });
        QTest::newRow("no letters") << Result::ppm << "88" << 100.0 << false << "88" << zeros << zeros << 0.0
                                    << "Reference material (RM_A) does not contain information for .";
        // The channel has 0 counts in the material, so the division is by a zero response: 0 / 0
        // is NaN at the material and baseline points, while the sample's 100 counts / 0 give
        // infinity. No warning is expected for this.
        QTest::newRow("zero spline") << Result::ppm << "Zr90" << 0.0 << false << "Zr90"
                                     << sampleValues([](int) { return qQNaN(); })
                                     << sampleValues([](int) { return qInf(); }) << qQNaN() << QString();
        // Masking replaces the 0 at the baseline point with NaN and must leave the material and
        // sample values as they are.
        QTest::newRow("NaN mask") << Result::ppm << QString() << 0.0 << true << "Sr88" << srRm << sampleValues(srSQ)
                                  << qQNaN() << QString();
    }

    void semiQuantitative()
    {
        QFETCH(Result::Units, srUnits);
        QFETCH(QString, extra);
        QFETCH(double, extraRm);
        QFETCH(bool, mask);
        QFETCH(QString, channel);
        QFETCH(QList<double>, rmValues);
        // From here on this local list hides the helper function of the same name, so the helper
        // cannot be called in the rest of this body.
        QFETCH(QList<double>, sampleValues);
        QFETCH(double, baselineValue);
        QFETCH(QString, warning);
        QList<te::ChannelSpec> specs = te::standardChannels();
        // The extra channel has extraRm counts in the material and a flat 100 in the sample. The
        // channel "88" gets an empty element, which is what the "no letters" row is about.
        if (!extra.isEmpty())
            specs << te::ChannelSpec{extra, extra == QLatin1String("88") ? QString() : QStringLiteral("Zr"), extraRm,
                                     100.0, 0.0};
        te::build(specs);
        te::setMaterial(QStringLiteral("RM_A"),
                        {{QStringLiteral("Ca"), 100000.0, Result::ppm},
                         {QStringLiteral("Sr"), srUnits == Result::wtpc ? 0.05 : 500.0, srUnits},
                         {QStringLiteral("Ba"), 250.0, Result::ppm},
                         {QStringLiteral("Zr"), 10.0, Result::ppm}});
        TraceElementsNext scheme;
        configure(scheme, false, false);
        // With a cut-off of 1000 on the total beam, the baseline point is masked, while the
        // material and sample points pass.
        if (mask) {
            scheme.setSetting(QStringLiteral("MaskResults"), true);
            scheme.setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
            scheme.setSetting(QStringLiteral("MaskChannel"), QStringLiteral("TotalBeam"));
            scheme.setSetting(QStringLiteral("MaskCutoff"), 1000.0);
        }
        const unsigned long mark = MiLog().messageCount();
        scheme.runDRS();
        QVERIFY(scheme.finishedSuccessfully());
        const arma::vec got = te::ppm(channel);
        for (int j = 0; j < 20; ++j) {
            QVERIFY2(same(got[20 + j], rmValues[j]), qPrintable(QStringLiteral("rm %1: %2").arg(j).arg(got[20 + j])));
            QVERIFY2(same(got[50 + j], sampleValues[j]),
                     qPrintable(QStringLiteral("sample %1: %2").arg(j).arg(got[50 + j])));
        }
        QVERIFY2(same(got[5], baselineValue), qPrintable(QString::number(got[5])));

        QStringList warnings;
        for (unsigned long i = mark; i < MiLog().messageCount(); ++i) {
            const auto entry = MiLog().entryAt(i);
            if (entry->type() != LogEntry::leWarning)
                continue;
            warnings << entry->message();
            // The pattern accepts any directory and any line number before the function name, so
            // moving code within the scheme's source does not break the test, but logging from
            // another function does.
            QVERIFY2(
                QRegularExpression(QStringLiteral("^.+traceelementsnext\\.cpp:\\d+ TraceElementsNext::calculateSQ$"))
                    .match(entry->origin())
                    .hasMatch(),
                qPrintable(entry->origin()));
        }
        // The whole list is compared, so a second copy of the expected warning fails as well as an
        // unexpected one.
        QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    void internalStandard_data()
    {
        QTest::addColumn<bool>("ratios");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QList<double>>("expected"); // at the sample points
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QString>("error");
        // Ca comes out at 50000 semi-quantitatively and the internal standard states 100000, so
        // each Sr value is multiplied by 100000 / 50000 = 2; point j = 0 goes from 250 to 500.
        const auto doubled = sampleValues([](int j) { return 2.0 * srSQ(j); });
        const auto zeros = sampleValues([](int) { return 0.0; });
        // Both ways of calculating must agree on these rows, so each row is made once per path
        // with the same expectation.
        for (bool ratios : {false, true}) {
            const QString path = ratios ? QStringLiteral("ratios, ") : QStringLiteral("no ratios, ");
            QTest::newRow(qPrintable(path + "ppm")) << ratios << "Ca43" << QVariant(100000.0) << "ppm"
                                                    << "Sr88" << doubled << 0 << QString();
            // 10 wt% is 100000 ppm, hence the same doubled values as the row before.
            QTest::newRow(qPrintable(path + "wt%")) << ratios << "Ca43" << QVariant(10.0) << "wtpc"
                                                    << "Sr88" << doubled << 0 << QString();
            // The internal element quantified against itself must return exactly the value that
            // was entered, whatever its counts are.
            QTest::newRow(qPrintable(path + "itself"))
                << ratios << "Ca43" << QVariant(100000.0) << "ppm"
                << "Ca43" << sampleValues([](int) { return 100000.0; }) << 0 << QString();
            // A value of 0 counts as missing, just like the text "n/a" in the next row: the result
            // is 0 and the selection is reported as incomplete.
            QTest::newRow(qPrintable(path + "value 0")) << ratios << "Ca43" << QVariant(0.0) << "ppm"
                                                        << "Sr88" << zeros << 1 << QString();
            QTest::newRow(qPrintable(path + "value n/a"))
                << ratios << "Ca43" << QVariant(QStringLiteral("n/a")) << "ppm"
                << "Sr88" << zeros << 1 << QString();
            // Unknown units also lead to 0, but without a warning, because the element and value
            // are filled in.
            QTest::newRow(qPrintable(path + "units percent")) << ratios << "Ca43" << QVariant(100000.0) << "percent"
                                                              << "Sr88" << zeros << 0 << QString();
        }
        // Two internal elements: the denominator adds both, each in the internal unit.
        QTest::newRow("no ratios, two elements")
            << false << "Ca43,Ba137" << QVariant(100000.0) << "ppm"
            << "Sr88" << sampleValues([](int j) { return srSQ(j) * 100000.0 / (50000.0 + 125.0); }) << 0 << QString();
        // The piece after the comma is empty. Without ratios it is looked up as a channel, which
        // ends the run with an error; the ratio path in the next row passes over it. The expected
        // list may stay empty because the error branch of the test returns before indexing it.
        QTest::newRow("no ratios, trailing comma")
            << false << "Ca43," << QVariant(100000.0) << "ppm"
            << "Sr88" << QList<double>() << 0 << "[DataManager::timeSeries] no matches for ";
        QTest::newRow("ratios, trailing comma") << true << "Ca43," << QVariant(100000.0) << "ppm"
                                                << "Sr88" << doubled << 0 << QString();
        // No counts channel for the element: no ratio is made, and the element adds nothing.
        QTest::newRow("ratios, unknown element")
            << true << "Ca44" << QVariant(100000.0) << "ppm"
            << "Sr88" << sampleValues([](int) { return qInf(); }) << 0 << QString();
    }

    void internalStandard()
    {
        QFETCH(bool, ratios);
        QFETCH(QString, element);
        QFETCH(QVariant, value);
        QFETCH(QString, units);
        QFETCH(QString, channel);
        QFETCH(QList<double>, expected);
        QFETCH(int, warnings);
        QFETCH(QString, error);
        const te::Session3 s = te::build();
        internalOnBoth(s, element, value, units);
        TraceElementsNext scheme;
        configure(scheme, true, ratios);
        const unsigned long mark = MiLog().messageCount();
        MessageCapture debug;
        scheme.runDRS();
        // Failing rows are checked by their log entry alone and leave here, since there is no
        // result to read.
        if (!error.isEmpty()) {
            QVERIFY(!scheme.finishedSuccessfully());
            QVERIFY(
                te::entriesSince(mark, LogEntry::leError)
                    .contains(QStringLiteral("The Trace Elements Next DRS ended with the following error message: ") +
                              error));
            return;
        }
        QVERIFY(scheme.finishedSuccessfully());
        const arma::vec got = te::ppm(channel);
        for (int j = 0; j < 20; ++j)
            QVERIFY2(same(got[50 + j], expected[j], 1e-9),
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(j).arg(got[50 + j]).arg(expected[j])));
        // One warning per incomplete selection and run, however many channels use it.
        const QStringList logged = te::entriesSince(mark, LogEntry::leWarning);
        // The warnings column counts per selection, and internalOnBoth() fills two of them, so a
        // row with 1 expects two entries: one for s1 and one for rm1.
        QCOMPARE(logged.size(), warnings * 2);
        if (warnings) {
            QCOMPARE(logged.count(QStringLiteral("Incomplete internal standard information for selection s1")), 1);
            QCOMPARE(logged.count(QStringLiteral("Incomplete internal standard information for selection rm1")), 1);
        }
        // The infinite result of this row comes from dividing by a denominator to which no element
        // contributed. The debug message is the one trace of the ratio that was not made.
        if (element == QLatin1String("Ca44"))
            QVERIFY(debug.contains(QStringLiteral("No counts for the ratio Sr88/Ca44")));
    }

    // The ratio path on counts that vary from point to point: the closed form of the method.
    void ratioPathClosedForm()
    {
        // The three numbers are the counts in the material, the counts at the first sample point
        // and the rise per point. Both channels get a slope, so an error that picks the wrong
        // point or averages over the selection changes the result.
        QList<te::ChannelSpec> specs{{QStringLiteral("Ca43"), QStringLiteral("Ca"), 50000.0, 20000.0, 500.0},
                                     {QStringLiteral("Sr88"), QStringLiteral("Sr"), 2000.0, 1000.0, 37.0}};
        const te::Session3 s = te::build(specs);
        internalOnBoth(s, QStringLiteral("Ca43"), 40.0, QStringLiteral("wtpc"));
        TraceElementsNext scheme;
        configure(scheme, true, true);
        scheme.runDRS();
        QVERIFY(scheme.finishedSuccessfully());
        const arma::vec got = te::ppm(QStringLiteral("Sr88"));
        // R = 2000 / 50000 in the material; C = v × (I_Sr / I_Ca) × C_Sr / (C_Ca × R), in µg/g.
        for (int j = 0; j < 20; ++j) {
            // At j = 0 the ratio is 1000 / 20000 = 0.05. The next line then gives 40 × 0.05 × 0.05
            // / (10 × 0.04) = 0.25 wt%, and the final factor 10000 turns that into 2500 µg/g.
            // Dividing 500 by 10000 puts the Sr value in wt%, like the 10 for Ca.
            const double ratio = (1000.0 + 37.0 * j) / (20000.0 + 500.0 * j);
            const double expected = 40.0 * ratio * (500.0 / 10000.0) / (10.0 * 0.04) * 10000.0;
            QVERIFY2(same(got[50 + j], expected), qPrintable(QString::number(got[50 + j])));
        }
    }

    void output()
    {
        te::Session3 s = te::build();
        internalOnBoth(s);
        // An output channel that exists before the run and carries no uncertainty property. It
        // shows that the run also reaches concentration channels it did not create.
        auto old =
            QSharedPointer<TimeSeriesData>::create(QStringLiteral("Old_ppm"), TimeSeriesData::tsOutput, te::timeAxis(),
                                                   QSharedPointer<arma::vec>::create(te::kPoints));
        old->setProperty("DRSType", QStringLiteral("Concentration"));
        Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, old, false);
        TraceElementsNext scheme;
        configure(scheme, true, true);
        scheme.runDRS();
        QVERIFY(scheme.finishedSuccessfully());

        const QStringList names{QStringLiteral("DRSType"),
                                QStringLiteral("DRS"),
                                QStringLiteral("Calculated from"),
                                QStringLiteral("Element"),
                                QStringLiteral("Mass"),
                                QStringLiteral("Reference Material"),
                                QStringLiteral("Units"),
                                QStringLiteral("Reference Material uncertainty")};
        const auto out = Session().data()->timeSeries(QStringLiteral("Sr88_ppm"), TimeSeriesData::tsOutput);
        QStringList order;
        // Dynamic property names come back in the order in which they were first set, so this pins
        // the order as well as the presence of the eight. Other properties are filtered out and
        // may be added freely.
        for (const QByteArray &n : out->dynamicPropertyNames())
            if (names.contains(QString::fromLatin1(n)))
                order << QString::fromLatin1(n);
        QCOMPARE(order, names);
        QCOMPARE(out->property("DRSType").toString(), QStringLiteral("Concentration"));
        QCOMPARE(out->property("DRS").toString(), QStringLiteral("Trace Elements Next"));
        QCOMPARE(out->property("Calculated from").toString(), QStringLiteral("Sr88"));
        QCOMPARE(out->property("Element").toString(), QStringLiteral("Sr"));
        QCOMPARE(out->property("Mass").toDouble(), 88.0);
        QCOMPARE(out->property("Reference Material").toString(), QStringLiteral("RM_A"));
        QCOMPARE(out->property("Units").toString(), QString::fromUtf8("\xc2\xb5g.g-1"));
        QCOMPARE(out->property("Reference Material uncertainty").userType(), int(QMetaType::Double));
        // The older channel had no such property; the run gives it 0.0.
        QCOMPARE(old->property("Reference Material uncertainty"), QVariant(0.0));
        QVERIFY(
            !Session().data()->timeSeriesExists(QStringLiteral("TotalBeam_ppm"), TimeSeriesData::AllTimeSeriesTypes));
        // Ratio channels are gone without "Preserve" and stay with it, one per channel and element.
        const auto ratioChannels = [] {
            return Session().data()->timeSeriesList(TimeSeriesData::tsIntermediate,
                                                    {{QStringLiteral("DRSType"), QStringLiteral("Ratio to internal")}});
        };
        QVERIFY(ratioChannels().isEmpty());
        scheme.setSetting(QStringLiteral("Preserve"), true);
        scheme.runDRS();
        QStringList kept;
        for (const auto &c : ratioChannels())
            kept << c->name();
        // Sorted because the check is about which channels exist, not the order in which the
        // session lists them. The internal element also gets a ratio to itself.
        kept.sort();
        QCOMPARE(kept,
                 (QStringList{QStringLiteral("Ba137/Ca43"), QStringLiteral("Ca43/Ca43"), QStringLiteral("Sr88/Ca43")}));
        const auto ratio = Session().data()->timeSeries(QStringLiteral("Sr88/Ca43"), TimeSeriesData::tsIntermediate);
        QCOMPARE(ratio->property("Calculated from").toString(), QStringLiteral("Sr88 and Ca43"));
        QCOMPARE(ratio->property("Units").toString(), QStringLiteral("None"));
        QCOMPARE(ratio->property("DRS").toString(), QStringLiteral("Trace Elements Next"));
        // Point 25 lies in the material: 2000 Sr counts / 50000 Ca counts = 0.04. The sensitivity
        // checked below is 2000 counts / 500 µg/g = 4.
        QCOMPARE(ratio->data()->at(25), 0.04);
        // External sensitivities: counts per µg/g of the material.
        QCOMPARE(s.sampleSelection->property(QStringLiteral("External Sensitivity Sr88")).toDouble(), 4.0);
    }

    void coverage_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("no selections") << "none";
        QTest::newRow("linked") << "linked";
        QTest::newRow("later wins") << "overlap";
    }

    void coverage()
    {
        QFETCH(QString, layout);
        te::Session3 s = te::build();
        internalOnBoth(s);
        // Without any selection there is no internal standard to apply, so even the material's
        // points, normally 500, stay 0.
        if (layout == QLatin1String("none")) {
            s.material->removeSelection(s.rmSelection);
            s.sample->removeSelection(s.sampleSelection);
        } else if (layout == QLatin1String("linked")) {
            // The plain sample selection is replaced by one that is linked to the material's
            // selection. It carries a complete internal standard, yet its points are expected to
            // stay 0, while the material's own selection still gives 500.
            s.sample->removeSelection(s.sampleSelection);
            auto linked = QSharedPointer<Selection>::create(s.sample, te::kStart + 49.75, te::kStart + 69.25, true);
            linked->setName(QStringLiteral("L"));
            linked->setLinkedSelections({s.rmSelection});
            te::setInternal(linked, QStringLiteral("Ca43"), 100000.0, QStringLiteral("ppm"));
            s.sample->addSelection(linked);
        } else {
            // A second sample selection over points 60-75 says the internal standard is half as much.
            auto later = te::addSelection(s.sample, 60, 75, QStringLiteral("s2"));
            // Stating 50000, equal to the semi-quantitative Ca, makes the factor 1. Point 65 lies
            // in both selections and must follow this one: 1150 × 500 / 2000 = 287.5 instead of
            // the doubled 575.
            te::setInternal(later, QStringLiteral("Ca43"), 50000.0, QStringLiteral("ppm"));
        }
        TraceElementsNext scheme;
        configure(scheme, true, false);
        scheme.runDRS();
        QVERIFY(scheme.finishedSuccessfully());
        const arma::vec got = te::ppm(QStringLiteral("Sr88"));
        // Points outside every internal-standard selection, here in the baseline and in the gap
        // before the sample, are 0 and not NaN.
        QCOMPARE(got[5], 0.0);
        QCOMPARE(got[45], 0.0);
        if (layout == QLatin1String("overlap")) {
            QCOMPARE(got[55], 2.0 * srSQ(5));
            QCOMPARE(got[65], srSQ(15));
            QVERIFY(std::isnan(got[72])); // no counts of either channel at point 72: 0 / 0
        } else {
            QCOMPARE(got[55], 0.0);
            QCOMPARE(got[25], layout == QLatin1String("none") ? 0.0 : 500.0);
        }
        // The yield step ran.
        QVERIFY(Session().data()->timeSeriesExists(QStringLiteral("RelativeYield"), TimeSeriesData::tsIntermediate));
    }

    // Through the ratios the selections' arithmetic runs side by side; overlapping selections keep the
    // order (the later one wins): each point is what a run with only its winning selection gives it.
    void ratiosLaterSelectionWins()
    {
        // Each call builds a fresh session, so the three results differ only in which sample
        // selections exist. A failed run returns an empty vector, which the size check after the
        // calls catches, as a test macro that returns without a value cannot be used in here.
        const auto run = [](bool first, bool later) {
            te::Session3 s = te::build();
            internalOnBoth(s);
            if (!first)
                s.sample->removeSelection(s.sampleSelection);
            if (later)
                te::setInternal(te::addSelection(s.sample, 60, 75, QStringLiteral("s2")), QStringLiteral("Ca43"),
                                50000.0, QStringLiteral("ppm"));
            TraceElementsNext scheme;
            configure(scheme, true, true);
            scheme.runDRS();
            return scheme.finishedSuccessfully() ? te::ppm(QStringLiteral("Sr88")) : arma::vec();
        };
        const arma::vec both = run(true, true);
        const arma::vec firstOnly = run(true, false);
        const arma::vec laterOnly = run(false, true);
        QVERIFY(!both.is_empty() && both.n_elem == firstOnly.n_elem && both.n_elem == laterOnly.n_elem);
        // Compares the bits, not the values, and hides the tolerant same() above. This demands
        // exactly the same arithmetic result, and lets a NaN match a NaN with identical bits,
        // which matters at points without counts.
        const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        for (arma::uword i = 0; i < both.n_elem; ++i) {
            // The later selection covers points 60 to 75 inclusive and wins there, also past the
            // end of the first one at 69. Elsewhere the run with the first selection alone is the
            // reference.
            const double expected = i >= 60 && i <= 75 ? laterOnly[i] : firstOnly[i];
            QVERIFY2(same(both[i], expected), qPrintable(QString::number(i)));
        }
        // Guards against a hollow pass: three runs that were all zero or all NaN would also agree
        // bit for bit. Points 55 and 65 must differ because their selections state different Ca
        // values.
        QVERIFY(both[55] != 0.0 && std::isfinite(both[55]) && both[65] != both[55]);
        QCOMPARE(both[25] != 0.0, true); // the material's selection, apart from the others
    }

    void progressAndClosingSignals_data()
    {
        QTest::addColumn<bool>("fullQuant");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<double>>("steps");
        // The steps start at 25 and share out the rest evenly: 75 / 3 = 25 per channel here, and
        // 50 / 4 = 12.5 in the full-quant row, which leaves the range from 75 for the work after
        // the channels.
        QTest::newRow("semi-quant x3") << false << 3 << QList<double>{25, 50, 75};
        QTest::newRow("full-quant x4") << true << 4 << QList<double>{25, 37.5, 50, 62.5};
    }

    void progressAndClosingSignals()
    {
        QFETCH(bool, fullQuant);
        QFETCH(int, channels);
        QFETCH(QList<double>, steps);
        QList<te::ChannelSpec> specs = te::standardChannels();
        // The fourth channel makes the step width depend on the channel count, so a fixed step
        // would be noticed.
        if (channels == 4)
            specs << te::ChannelSpec{QStringLiteral("Mn55"), QStringLiteral("Mn"), 800.0, 400.0, 0.0};
        te::Session3 s = te::build(specs);
        te::setMaterial(QStringLiteral("RM_A"), {{QStringLiteral("Ca"), 100000.0, Result::ppm},
                                                 {QStringLiteral("Sr"), 500.0, Result::ppm},
                                                 {QStringLiteral("Ba"), 250.0, Result::ppm},
                                                 {QStringLiteral("Mn"), 400.0, Result::ppm}});
        internalOnBoth(s);
        TraceElementsNext scheme;
        configure(scheme, fullQuant, true);
        const QString citation = SessionManager::references.value(SessionManager::Reference(1));
        // The second pass reuses the scheme and the session, to show that a finished run leaves
        // nothing behind that changes the signals of the next.
        for (int run = 0; run < 2; ++run) {
            RunRecord r;
            watch(scheme, r);
            scheme.runDRS();
            QCOMPARE(r.messages.first(), QStringLiteral("Starting..."));
            QCOMPARE(r.progress.first(), 0.0);
            QCOMPARE(r.messages.last(), QStringLiteral("Done"));
            QCOMPARE(r.progress.last(), 100.0);
            QCOMPARE(r.finished, 1);
            // Results, then finished (whose first receiver, the base's connection, passes it on to the
            // data manager before this recorder sees it), then the data manager's two signals.
            QCOMPARE(r.order, (QStringList{QStringLiteral("results"), QStringLiteral("drsFinishedSuccessfully"),
                                           QStringLiteral("finished"), QStringLiteral("drsFinishedSuccessfully"),
                                           QStringLiteral("dataChanged")}));
            QCOMPARE(r.stepsOf(specs), steps);
            // The record dies at the end of this pass while the scheme and the managers live on.
            // Without these three calls the next run would write into a destroyed record and into
            // the new one.
            QObject::disconnect(&scheme, nullptr, &scheme, nullptr);
            QObject::disconnect(Session().data(), nullptr, &scheme, nullptr);
            QObject::disconnect(Session().results(), nullptr, &scheme, nullptr);
        }
        QVERIFY(Session().thingsToCite().contains(citation));
        // A run without exceptions must store an empty map under this key, which is not the same
        // as leaving the key out.
        QCOMPARE(Session().drsSettings(scheme.drsName()).value(QStringLiteral("exceptions")), QVariant(QVariantMap()));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("no material for a channel")
            << "nodefault"
            << "At least 1 channel does not have an external reference material set.";
        // Each row names one fault and the exact text that must reach both the message signal and
        // the error log, so a change to the wording in the scheme has to be repeated here.
        QTest::newRow("no TotalBeam") << "nototal"
                                      << "[DataManager::timeSeries] no matches for TotalBeam";
        QTest::newRow("no baseline group")
            << "nobaseline"
            << "Could not find a baseline selection group to use for baseline subtraction.";
        QTest::newRow("empty baseline group") << "emptybaseline"
                                              << "The baseline selection group Baseline contains no selections.";
        QTest::newRow("unknown material")
            << "unknown"
            << "[ReferenceMaterialManager::referenceMaterial] Nope does not exist as a reference material";
        QTest::newRow("material without group") << "nogroup"
                                                << "[DataManager::selectionGroup] requested group 'RM_B' doesn't exist";
        QTest::newRow("empty IndexChannel") << "noindex"
                                            << "No index channel specified.";
        // The spline manager keeps no spline of a name with "InternalStandard".
        QTest::newRow("no spline, semi-quant") << "nospline"
                                               << "Could not get the spline of Sr88InternalStandard_CPS for RM_A.";
        QTest::newRow("no spline, ratios") << "nosplineratios"
                                           << "Could not get the spline of Sr88InternalStandard/Ca43 for RM_A.";
    }

    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QList<te::ChannelSpec> channels = te::standardChannels();
        // Index 1 is the Sr channel. Renaming it leaves Ca43 ahead of it in the list, so the
        // failure comes after one channel has already been worked on.
        if (fault.startsWith(QLatin1String("nospline")))
            channels[1].name = QStringLiteral("Sr88InternalStandard");
        te::Session3 s = te::build(channels, fault != QLatin1String("nototal"));
        if (fault.startsWith(QLatin1String("nospline"))) // past the baseline step, which has its own check
            Session()
                .data()
                ->timeSeries(channels[1].name, TimeSeriesData::tsInput)
                ->setProperty("BackgroundSubtracted", true);
        TraceElementsNext scheme;
        configure(scheme, false, false);
        // The second configure() call replaces the semi-quantitative settings, because the ratio
        // path needs full quantification and an internal standard to get as far as the missing
        // spline.
        if (fault == QLatin1String("nosplineratios")) {
            configure(scheme, true, true);
            internalOnBoth(s);
        }
        // With another index channel that does exist, the missing total beam is met where the
        // scheme asks for it by name and not through this setting.
        if (fault == QLatin1String("nototal"))
            scheme.setSetting(QStringLiteral("IndexChannel"), QStringLiteral("Ca43"));
        if (fault == QLatin1String("nodefault"))
            scheme.setSetting(QStringLiteral("DefaultRefMat"), QString());
        if (fault == QLatin1String("nobaseline"))
            Session().data()->removeSelectionGroup(s.baseline);
        if (fault == QLatin1String("emptybaseline"))
            s.baseline->removeSelection(s.baseline->selections().first());
        if (fault == QLatin1String("unknown"))
            scheme.setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("Nope"));
        // The material is made known but gets no selection group, so the error comes from the
        // group lookup and not from the material lookup of the "unknown" row.
        if (fault == QLatin1String("nogroup")) {
            te::setMaterial(QStringLiteral("RM_B"), {{QStringLiteral("Sr"), 1.0, Result::ppm}});
            scheme.setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("RM_B"));
        }
        if (fault == QLatin1String("noindex"))
            scheme.setSetting(QStringLiteral("IndexChannel"), QString());

        RunRecord r;
        watch(scheme, r);
        const unsigned long mark = MiLog().messageCount();
        scheme.runDRS();
        // A failed run must still close properly: the error is the last message, progress reaches
        // 100 and finished is sent once, so that whoever waits for the run is released.
        QCOMPARE(r.messages.last(), QStringLiteral("Error: ") + error);
        QCOMPARE(r.progress.last(), 100.0);
        QCOMPARE(r.finished, 1);
        QCOMPARE(te::entriesSince(mark, LogEntry::leError),
                 QStringList{QStringLiteral("The Trace Elements Next DRS ended with the following error message: ") +
                             error});
        QVERIFY(!te::entriesSince(mark, LogEntry::leInformation).contains(kDone));
        // Ca43 may already have its output when the spline of the second channel is missing, so
        // only the failing channel is checked. The other faults occur before any output is made.
        if (fault.startsWith(QLatin1String("nospline"))) // Ca43 came before
            QVERIFY(!Session().data()->timeSeriesExists(channels[1].name + QStringLiteral("_ppm"),
                                                        TimeSeriesData::tsOutput));
        else
            QVERIFY(Session().data()->timeSeriesList(TimeSeriesData::tsOutput, {}).isEmpty());
        QVERIFY(!scheme.finishedSuccessfully());

        // The scheme stays usable: a sound session afterwards runs to the end.
        te::build();
        // This restores everything the faults changed in the scheme, as they touch only the index
        // channel, the default material and the two calculation switches. The record is still
        // connected and alive here.
        configure(scheme, false, false);
        scheme.runDRS();
        QVERIFY(scheme.finishedSuccessfully());
        QVERIFY(Session().data()->timeSeriesExists(QStringLiteral("Sr88_ppm"), TimeSeriesData::tsOutput));
    }

    // The settings lock is held through the run, which calls toolkit steps that read settings
    // themselves: full-quant runs with the cut-off mask and no "MasterExternal" must finish.
    void runsFinishUnderAWatchdog()
    {
        for (bool ratios : {false, true}) {
            te::Session3 s = te::build();
            internalOnBoth(s);
            TraceElementsNext scheme;
            configure(scheme, true, ratios);
            scheme.setSetting(QStringLiteral("MaskResults"), true);
            scheme.setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
            scheme.setSetting(QStringLiteral("MaskChannel"), QStringLiteral("TotalBeam"));
            scheme.setSetting(QStringLiteral("MaskCutoff"), 1000.0);
            // The settings and the session written here reach the worker before its run starts.
            async::handOver(&scheme);
            // The run goes to a worker so that a lock taken twice shows up as a failed wait and
            // not as a test that hangs. The worker takes over before its first access and hands
            // back after its last, in mirror image to this thread.
            QFuture<void> run = QtConcurrent::run([&scheme] {
                async::takeOver(&scheme);
                scheme.runDRS();
                async::handOver(&scheme);
            });
            // qWaitFor keeps processing events, so anything the run posts to this thread is still
            // served while it waits, for up to 30 seconds.
            QVERIFY2(QTest::qWaitFor([&] { return run.isFinished(); }, 30000), "the run did not finish");
            async::takeOver(&scheme);
            QVERIFY(scheme.finishedSuccessfully());
            const arma::vec got = te::ppm(QStringLiteral("Sr88"));
            // The mask must have been applied and the quantification must still be right: the
            // baseline point is NaN, and point 55 is 2 × 1050 × 500 / 2000 = 525.
            QVERIFY(std::isnan(got[5]));
            QVERIFY(same(got[55], 2.0 * srSQ(5)));
        }
    }

    // A channel calibrated against another material than the default uses that material's group
    // and value throughout, and its counts channel names it.
    void exceptionMaterialIsUsedThroughout()
    {
        te::Session3 s = te::build();
        te::setMaterial(QStringLiteral("NIST612"), {{QStringLiteral("Sr"), 80.0, Result::ppm}});
        // Both materials list Sr with different values, 500 and 80, so using the wrong one for the
        // channel shows in the result.
        te::setMaterial(QStringLiteral("NIST610"), {{QStringLiteral("Ca"), 100000.0, Result::ppm},
                                                    {QStringLiteral("Sr"), 500.0, Result::ppm},
                                                    {QStringLiteral("Ba"), 250.0, Result::ppm}});
        // Groups are matched to materials by name, so the fixture's group has to be renamed to
        // serve the new default material.
        s.material->setName(QStringLiteral("NIST610"));
        // The NIST612 group sits on the sample points, where Sr88 responds half as much.
        auto other =
            Session().data()->createSelectionGroup(QStringLiteral("NIST612"), SelectionGroup::sgReferenceMaterial);
        // A mean over the whole group gives one constant response, which keeps the expected value
        // simple although the counts rise from point to point.
        other->setSplineType(Interpolator::MeanMean);
        // Points 50 to 69 now belong to the second material's group alone.
        s.sample->removeSelection(s.sampleSelection);
        te::addSelection(other, 50, 69, QStringLiteral("g612"));
        TraceElementsNext scheme;
        configure(scheme, false, false);
        // Set after configure(), which has just written RM_A as the default.
        scheme.setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("NIST610"));
        scheme.setSetting(QStringLiteral("exceptions"),
                          QVariantMap{{QStringLiteral("Sr88"), QStringLiteral("NIST612")}});
        scheme.runDRS();
        QVERIFY(scheme.finishedSuccessfully());
        const DataManager *data = Session().data();
        QCOMPARE(
            data->timeSeries(QStringLiteral("Sr88"), TimeSeriesData::tsInput)->property("External standard").toString(),
            QStringLiteral("NIST612"));
        QCOMPARE(data->timeSeries(QStringLiteral("Sr88_CPS"), TimeSeriesData::tsIntermediate)
                     ->property("External standard")
                     .toString(),
                 QStringLiteral("NIST612"));
        QCOMPARE(data->timeSeries(QStringLiteral("Ba137"), TimeSeriesData::tsInput)
                     ->property("External standard")
                     .toString(),
                 QStringLiteral("NIST610"));
        // Response: the mean of 1000 + 10 j over the NIST612 points, 1095; value 80 µg/g.
        const arma::vec got = te::ppm(QStringLiteral("Sr88"));
        // The mean over j = 0 to 19 is 1000 + 10 × 9.5 = 1095. Point 25 has 2000 counts, giving
        // about 146.1, and point 50 has 1000, giving about 73.1. Using the default material for
        // either the response or the value would give other numbers.
        QVERIFY(same(got[25], 2000.0 * 80.0 / 1095.0));
        QVERIFY(same(got[50], 1000.0 * 80.0 / 1095.0));
        // A channel that is not in the exceptions still goes by the default material.
        QVERIFY(same(te::ppm(QStringLiteral("Ba137"))[25], 250.0));
    }

    void settingsWaitForTheRun()
    {
        te::build();
        TraceElementsNext scheme;
        configure(scheme, false, false);
        QSemaphore started;
        QSemaphore release;
        std::atomic<bool> done{false};
        QObject::connect(
            &scheme, &DataReductionScheme::message, &scheme,
            [&](const QString &m) {
                // Blocks the run inside its own first message, while it holds the settings lock.
                // The direct connection is essential: the handler has to run in the worker, since
                // a queued one would not stop the run.
                if (m == QLatin1String("Starting...")) {
                    started.release();
                    release.acquire();
                }
                if (m == QLatin1String("Done"))
                    done = true;
            },
            Qt::DirectConnection);
        // The settings and the session written here reach the worker before its run starts.
        async::handOver(&scheme);
        QFuture<void> run = QtConcurrent::run([&scheme] {
            async::takeOver(&scheme);
            scheme.runDRS();
            async::handOver(&scheme);
        });
        // Waits until the run is known to be inside the handler. A reader started earlier could
        // get the settings before the run had taken its lock.
        started.acquire();
        std::atomic<bool> returned{false};
        bool doneWhenReturned = false;
        // The order inside matters: done is read right after settings() returns and returned is
        // set last. The plain bool may be read after join(), which makes the write visible to this
        // thread.
        std::thread reader([&] {
            scheme.settings();
            doneWhenReturned = done;
            returned = true;
        });
        // Gives the reader time to reach the lock. The run is still held, so settings() must not
        // have come back.
        QTest::qWait(200);
        QVERIFY(!returned);
        // Must come before join(): the reader waits for the run and the run waits for this permit,
        // so joining first would never end.
        release.release();
        reader.join();
        QVERIFY(returned);
        // The stronger check: the reader got its settings after the run had sent "Done", so it
        // waited for the whole run and not just for a pause in it.
        QVERIFY(doneWhenReturned);
        QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, 30000));
        async::takeOver(&scheme);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source and
// not in a header; without it the class's meta-object code would be missing at link time.
MIRELO_TEST(TestTraceElementsRun)
#include "tst_traceelementsrun.moc"
