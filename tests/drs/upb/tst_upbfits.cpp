#include "doubleexponentialfitfunction.h"
#include "exponentialfitfunction.h"
#include "exponentialwithlinearfitfunction.h"
#include "linearfitfunction.h"
#include "testregistry.h"
#include "upbfixture.h"

#include <QtTest>

#include <cmath>
#include <memory>

// The four down-hole models and the automatic fit of a record.
class TestUPbFits : public QObject
{
    Q_OBJECT

    // A record whose mean profile is the noise-free 0.17 (1 + 0.15 e^(-0.08 x)) on 1..40 s.
    static UPbGeochronology::DownholeStruct profileRecord(int fitFunction)
    {
        UPbGeochronology::DownholeStruct record;
        record.fitFunction = fitFunction;
        record.meanTime = arma::regspace(1.0, 1.0, 40.0);
        record.meanData = 0.17 * (1.0 + 0.15 * arma::exp(-0.08 * record.meanTime));
        record.param1 = 7;
        record.param2 = 8;
        record.param3 = 9;
        record.param4 = 10;
        record.param5 = 11;
        return record;
    }

private Q_SLOTS:
    void models_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("at2");
        QTest::newRow("linear") << 0 << QStringList{"m", "b"} << "NLFitFunction - LinearFitFunction"
                                << "f(x) = 2 * x + 0.5" << 4.5;
        QTest::newRow("exponential") << 1 << QStringList{"c0", "c1", "c2"} << "NLFitFunction - ExponentialFitFunction"
                                     << "f(x) = 1 + -1 * exp( -1 * x )" << 1.0 - std::exp(-2.0);
        QTest::newRow("exponential with linear")
            << 2 << QStringList{"c0", "c1", "c2", "c3"} << "NLFitFunction - ExponentialWithLinearFitFunction"
            << "f(x) = 1 + 0.5 * x +  -1 * exp( -0.25 * x )" << 1.0 + 1.0 - std::exp(-0.5);
        QTest::newRow("double exponential")
            << 3 << QStringList{"c0", "c1", "c2", "c3", "c4"} << "NLFitFunction - DoubleExponentialFitFunction"
            << "f(x) = 0.17 + 0.0255 * exp( -0.08 * x ) +  0.001 * exp( -1.23457 * x )"
            << 0.17 + 0.0255 * std::exp(-0.16) + 0.001 * std::exp(-1.234567 * 2);
    }

    void models()
    {
        QFETCH(int, which);
        QFETCH(QStringList, names);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(double, at2);
        std::unique_ptr<NLFitFunction> f;
        std::vector<double> initial;
        switch (which) {
        case 0:
            initial = {2, 0.5};
            f = std::make_unique<LinearFitFunction>(2, 0.5);
            break;
        case 1:
            initial = {1, -1, 1};
            f = std::make_unique<ExponentialFitFunction>(1, -1, 1);
            break;
        case 2:
            initial = {1, 0.5, -1, 0.25};
            f = std::make_unique<ExponentialWithLinearFitFunction>(1, 0.5, -1, 0.25);
            break;
        default:
            initial = {0.17, 0.0255, 0.08, 0.001, 1.234567};
            f = std::make_unique<DoubleExponentialFitFunction>(0.17, 0.0255, 0.08, 0.001, 1.234567);
        }
        QCOMPARE(f->paramCount(), names.size());
        QCOMPARE(f->paramVector(), initial);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(f->param(names.at(i)), initial[size_t(i)]);
        QCOMPARE(f->typeAsString(), name);
        QCOMPARE(f->toString(), text);
        QVERIFY(std::fabs(f->evaluateAt(2.0) - at2) < 1e-15);
        const arma::vec v = f->evaluate(arma::vec{0.0, 2.0, 7.5});
        QVERIFY(std::fabs(v[1] - at2) < 1e-15);
        QCOMPARE(v[2], f->evaluateAt(7.5));
        // Through the name table into the parameter array.
        f->setParam(names.last(), 0.5);
        QCOMPARE(f->paramPointer()[names.size() - 1], 0.5);
    }

    void exponentialEdges()
    {
        ExponentialFitFunction f(1, -1, 1);
        QCOMPARE(f.evaluateAt(0.0), 0.0);
        QVERIFY(std::fabs(f.evaluateAt(50.0) - 1.0) < 1e-15);
        QCOMPARE(f.param(QStringLiteral("c1")), -1.0);
        f.setParam(QStringLiteral("c2"), 0.5);
        QCOMPARE(f.paramVector()[2], 0.5);
    }

    void exponentialFitOfANoiseFreeProfile()
    {
        UPbGeochronology scheme;
        scheme.setDownholeRecord(UPbGeochronology::Pb206_U238, profileRecord(UPbGeochronology::Exponential));
        scheme.autoDownholeFit(UPbGeochronology::Pb206_U238);
        const auto r = scheme.downholeMap()[UPbGeochronology::Pb206_U238];
        const QString params = QStringLiteral("%1 %2 %3").arg(r.param1).arg(r.param2).arg(r.param3);
        QVERIFY2(std::fabs(r.param1 / 0.17 - 1.0) < 0.01, qPrintable(params));
        QVERIFY2(std::fabs(r.param2 / r.param1 / 0.15 - 1.0) < 0.01, qPrintable(QString::number(r.param2)));
        QVERIFY2(std::fabs(r.param3 / 0.08 - 1.0) < 0.01, qPrintable(QString::number(r.param3)));
        QCOMPARE(r.param4, 10.0);
        QVERIFY(arma::approx_equal(r.fitTime, r.meanTime, "absdiff", 0.0));
        QVERIFY(arma::approx_equal(r.fitData, r.meanData, "reldiff", 1e-3));
    }

    void curveModels_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<double>("param1");
        QTest::newRow("None leaves the parameters") << int(UPbGeochronology::None) << 7.0;
        QTest::newRow("RunningMedian: its window") << int(UPbGeochronology::RunningMedian) << 3.0;
    }

    void curveModels()
    {
        QFETCH(int, model);
        QFETCH(double, param1);
        UPbGeochronology scheme;
        UPbGeochronology::DownholeStruct record = profileRecord(model);
        record.meanData[5] = arma::datum::nan;
        scheme.setDownholeRecord(UPbGeochronology::Pb206_U238, record);
        scheme.autoDownholeFit(UPbGeochronology::Pb206_U238);
        const auto r = scheme.downholeMap()[UPbGeochronology::Pb206_U238];
        QCOMPARE(r.param1, param1);
        QCOMPARE(r.param2, 8.0);
        QCOMPARE(r.fitData.n_elem, record.meanTime.n_elem);
        if (model == UPbGeochronology::None) {
            const arma::vec finite = record.meanData.elem(arma::find_finite(record.meanData));
            QVERIFY(arma::approx_equal(r.fitData, arma::vec(r.fitData.n_elem, arma::fill::value(arma::mean(finite))),
                                       "reldiff", 1e-12));
        }
    }

    // Trims of 1 s on a profile 0..25 with bins 2..20: the window is 1..24 and the bins 2..20 are fitted.
    void trimsSelectTheFittedBins()
    {
        UPbGeochronology scheme;
        UPbGeochronology::DownholeStruct record;
        record.fitFunction = UPbGeochronology::None;
        record.startTrim = 1;
        record.endTrim = 1;
        record.meanTime = arma::regspace(0.0, 1.0, 25.0);
        record.meanData = arma::vec(26, arma::fill::value(arma::datum::nan));
        record.meanData.subvec(2, 20) = arma::regspace(2.0, 1.0, 20.0);
        record.meanData[0] = 1000; // outside the window
        scheme.setDownholeRecord(UPbGeochronology::Pb207_U235, record);
        scheme.autoDownholeFit(UPbGeochronology::Pb207_U235);
        QCOMPARE(scheme.downholeMap()[UPbGeochronology::Pb207_U235].fitData[0], 11.0);
    }

    // A fit that throws leaves the record as it was.
    void failedFitKeepsTheRecord()
    {
        UPbGeochronology scheme;
        UPbGeochronology::DownholeStruct record;
        record.param1 = 4;
        scheme.setDownholeRecord(UPbGeochronology::Pb206_U238, record);
        scheme.autoDownholeFit(UPbGeochronology::Pb206_U238);
        const auto r = scheme.downholeMap()[UPbGeochronology::Pb206_U238];
        QCOMPARE(r.param1, 4.0);
        QVERIFY(r.fitData.is_empty() && r.fitTime.is_empty());
    }
};

MIRELO_TEST(TestUPbFits)
#include "tst_upbfits.moc"
