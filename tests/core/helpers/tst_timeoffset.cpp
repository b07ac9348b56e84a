#include "helpers/timeoffset.h"
#include "testregistry.h"

#include <QtTest>

#include <cmath>

using namespace MireloHelpers;

namespace {

// 100 samples 0.1 s apart: background 1 / 1.1 alternating, 1000 on samples 20..69.
struct Pulse
{
    arma::vec t = arma::regspace(0, 99) * 0.1;
    arma::vec y;
    Pulse() : y(100)
    {
        for (arma::uword i = 0; i < 100; ++i)
            y[i] = (i >= 20 && i <= 69) ? 1000.0 : 1.0 + 0.1 * (i % 2);
    }
};

} // namespace

class TimeOffsetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crossCorrelation();
    void unevenPulseOnItsEdges();
    void edges();
    void unusableInputGivesNotANumber();
};

void TimeOffsetTest::crossCorrelation()
{
    const Pulse p;
    QCOMPARE(timeOffset(p.t, p.y, p.t, p.y), 0.0);
    QCOMPARE(timeOffset(p.t, p.y, p.t + 2, p.y), -2.0);

    // Same start, the laser's pulse 2 s earlier on its clock: the signal clock is 2 s ahead.
    arma::vec laser(100, arma::fill::zeros);
    laser.subvec(0, 49).ones();
    const double offset = timeOffset(p.t, p.y, p.t, laser);
    const double gridStep = 3 * 9.9 / (300 - 1);
    QVERIFY2(std::abs(offset - 2.0) <= gridStep, qPrintable(QString::number(offset)));
}

// A pulse far richer at its end than at its start pulls a correlation towards its end; its edges
// do not move, and the offset is found to a fraction of a sample. A missing value does no harm.
void TimeOffsetTest::unevenPulseOnItsEdges()
{
    const arma::vec t = arma::regspace(0, 399) * 0.1;
    arma::vec y(400, arma::fill::value(10.0));
    // Laser on from 10 s to 30 s on the signal's clock: 100 rising to 20000.
    for (arma::uword i = 100; i < 300; ++i)
        y[i] = 100.0 * std::pow(200.0, (double(i) - 100.0) / 199.0);
    y[250] = arma::datum::nan;
    // The log's clock 3.05 s behind: on from 6.95 s to 26.95 s.
    const arma::vec laserTime{6.95 - 1e-6, 6.95, 26.95, 26.95 + 1e-6};
    const arma::vec onOff{0, 1, 1, 0};
    const double offset = timeOffset(t, y, laserTime, onOff);
    QVERIFY2(std::abs(offset - 3.05) < 0.06, qPrintable(QString::number(offset, 'f', 4)));
}

void TimeOffsetTest::edges()
{
    const Pulse p;
    const arma::vec state = arma::conv_to<arma::vec>::from(p.y > 500);
    // Worked out for a 5-sample window: the rise is found at the last background sample (19),
    // the fall at the end of the window after the first one that holds the pulse (68 + 5).
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^offsetForOnOffToMatchRisingEdge")));
    QVERIFY(std::abs(offsetForOnOffToMatchRisingEdge(p.t, p.y, arma::vec{0.0}, arma::vec{1.0}) - 1.9) < 1e-12);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^offsetForOnOffToMatchFallingEdge")));
    QVERIFY(std::abs(offsetForOnOffToMatchFallingEdge(p.t, p.y, arma::vec{0.0}, arma::vec{1.0}) - 7.3) < 1e-12);

    // Laser times 2 s later give offsets 2 s smaller.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^offsetForOnOffToMatchRisingEdge")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^offsetForOnOffToMatchRisingEdge")));
    const double rising = offsetForOnOffToMatchRisingEdge(p.t, p.y, p.t, state);
    QVERIFY(std::abs(offsetForOnOffToMatchRisingEdge(p.t, p.y, p.t + 2, state) - (rising - 2)) < 1e-12);
    QVERIFY(std::abs(rising - (1.9 - 2.0)) < 1e-12);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^offsetForOnOffToMatchFallingEdge")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^offsetForOnOffToMatchFallingEdge")));
    const double falling = offsetForOnOffToMatchFallingEdge(p.t, p.y, p.t, state);
    QVERIFY(std::abs(offsetForOnOffToMatchFallingEdge(p.t, p.y, p.t + 2, state) - (falling - 2)) < 1e-12);
    QVERIFY(std::abs(falling - (7.3 - 6.9)) < 1e-12);

    // A laser that never fires: the edge functions throw, the correlation still gives a number.
    const arma::vec off(100, arma::fill::zeros);
    QVERIFY_EXCEPTION_THROWN(offsetForOnOffToMatchRisingEdge(p.t, p.y, p.t, off), std::logic_error);
    QVERIFY_EXCEPTION_THROWN(offsetForOnOffToMatchFallingEdge(p.t, p.y, p.t, off), std::logic_error);
    QVERIFY(std::isfinite(timeOffset(p.t, p.y, p.t, off)));

    // Below a negative background every sample passes the backward test: the search runs off the start.
    QVERIFY_EXCEPTION_THROWN(offsetForOnOffToMatchRisingEdge(p.t, p.y - 2, p.t, state), std::logic_error);
}

void TimeOffsetTest::unusableInputGivesNotANumber()
{
    const arma::vec t = arma::regspace(0, 9);
    const arma::vec y(10, arma::fill::ones);
    const arma::vec shorter(9, arma::fill::ones);
    const arma::vec empty;
    using Offset = double (*)(const arma::vec &, const arma::vec &, const arma::vec &, const arma::vec &);
    for (Offset f :
         {Offset(&timeOffset), Offset(&offsetForOnOffToMatchRisingEdge), Offset(&offsetForOnOffToMatchFallingEdge)}) {
        QVERIFY(std::isnan(f(empty, empty, t, y)));
        QVERIFY(std::isnan(f(t, y, empty, empty)));
        QVERIFY(std::isnan(f(t, shorter, t, y)));
        QVERIFY(std::isnan(f(t, y, t, shorter)));
    }
}

MIRELO_TEST(TimeOffsetTest)
#include "tst_timeoffset.moc"
