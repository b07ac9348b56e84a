/*
 * Checks the Result value type on its own: its text forms, unit conversion, JSON round trip,
 * copying and the list of methods it offers to the meta-object system. Tables drive the formatting
 * and JSON-reading tests, with each row passing through the slot that shares its name without the
 * _data suffix. Much of it concerns figures that are missing or not finite, which must stay
 * distinguishable from 0 in text, in JSON and after reading back. The unit test also reads the
 * shared log, so it clears that first.
 */
#include "log/log.h"
#include "helpers/notanumber.h"
#include "log/logentry.h"
#include "periodictable/periodictabledb.h"
#include "results/result.h"
#include "resultsfixture.h"
#include "testregistry.h"

#include <QJsonDocument>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// The uncertainty is at 2SD level and n is the finite count whose root turns it into a 2SE.
// Leaving points at -1 makes the total count equal n; passing 0 separately gives a result with no
// points at all.
Result counted(double value, double uncertainty, int n, int points = -1)
{
    return Result(value, uncertainty, points < 0 ? n : points, 0, n, kNaN);
}
} // namespace

class TestResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tidyResultString_data()
    {
        QTest::addColumn<Result>("result");
        // The enum travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("text");
        const auto add = [](const char *tag, const Result &r, Result::UncertaintyCombination source,
                            const QString &text) { QTest::newRow(tag) << r << int(source) << text; };
        // 0.5 / sqrt(10) = 0.158, shown with two significant digits as 0.16; the value is then
        // rounded to the same last place.
        add("fixed, two decimals", counted(12.3456, 0.5, 10), Result::Basic, QStringLiteral("12.35 ± 0.16"));
        add("fixed, no decimals", counted(1234.56, 40, 4), Result::Basic, QStringLiteral("1235 ± 20"));
        // 469 / 2 = 234.5 becomes 2.3E+02, whose last digit stands for tens, so the value keeps
        // three decimals in its mantissa: 1.235E+04 also ends at tens.
        add("exponent form", counted(12345.6, 469, 4), Result::Basic, QStringLiteral("1.235E+04 ± 2.3E+02"));
        add("small value forces exponent", counted(0.0001234, 0.0000112, 4), Result::Basic,
            QStringLiteral("1.234E-04 ± 5.6E-06"));
        // The 2SE of 5.0 ends at tenths, and 0.00035 rounds to nothing at that place, so a bare 0
        // is shown without an exponent.
        add("exponent value below the uncertainty's digits", counted(3.526816e-4, 10, 4), Result::Basic,
            QStringLiteral("0 ± 5.0E+00"));
        // 0.1 / 2 = 5.0E-02 ends at thousandths; 0.0009 rounds up to one of them and keeps a
        // single digit.
        add("exponent value rounded up to the uncertainty's digit", counted(9e-4, 0.1, 4), Result::Basic,
            QStringLiteral("1E-03 ± 5.0E-02"));
        // 80000 / 2 = 4.0E+04 ends at thousands, where 150 rounds to 0.
        add("large value far below its uncertainty", counted(150, 80000, 4), Result::Basic,
            QStringLiteral("0 ± 4.0E+04"));
        // The 2SE of 250 ends at tens, and the value of 5, exactly halfway, goes up to 10.
        add("both rounded to tens", counted(5, 500, 4), Result::Basic, QStringLiteral("10 ± 250"));
        // A missing uncertainty is shown as a dash, but the value is still printed.
        add("no propagated uncertainty", counted(3.14159, 0.1, 4), Result::Propagated, QStringLiteral("3.14 ± -"));
        add("value near zero", counted(5e-10, 0.2, 4), Result::Basic, QStringLiteral("0 ± 1.0E-01"));
        // A zero uncertainty has no leading digit to align with, so the value falls back to three
        // significant digits.
        add("zero uncertainty", counted(42, 0, 4), Result::Basic, QStringLiteral("4.20E+01 ± 0"));
        // Either count at zero is enough to suppress the whole text, even though a value and an
        // uncertainty are set.
        add("no points", counted(42, 1, 4, 0), Result::Basic, QStringLiteral("-"));
        add("no finite points", counted(42, 1, 0, 4), Result::Basic, QStringLiteral("-"));
        Result propagated = counted(12.3456, 0.5, 10);
        // Stored at 2SE level already: dividing by the root of 10 again would show 0.16 instead of
        // 0.50.
        propagated.setPropagatedUncertainty(0.5);
        add("propagated is already 2SE", propagated, Result::Propagated, QStringLiteral("12.35 ± 0.50"));
        Result total = counted(12.3456, 0.5, 4);
        // The total is held at the same level as the plain uncertainty, so 2.0 over the root of 4
        // gives 1.0, and the value is cut to one decimal to match.
        total.setTotalUncertainty(2.0);
        add("total divided by root n", total, Result::RMinclusive, QStringLiteral("12.3 ± 1.0"));
    }

    void tidyResultString()
    {
        QFETCH(Result, result);
        QFETCH(int, source);
        QFETCH(QString, text);
        QCOMPARE(result.tidyResultString(Result::UncertaintyCombination(source)), text);
    }

    // Covers the plain string methods, which do not align the value with its uncertainty as
    // tidyResultString does.
    void textForms()
    {
        Result r = counted(12.3456789, 0.5, 4);
        // Six significant digits by default; the argument in the next call sets that number.
        QCOMPARE(r.valueAsString(), QStringLiteral("12.3457"));
        QCOMPARE(r.valueAsString(3), QStringLiteral("12.3"));
        // Without a source this is the 2SE, 0.5 / sqrt(4).
        QCOMPARE(r.uncertaintyAsString(), QStringLiteral("0.25"));
        // The two methods differ on a missing figure: this one prints nan, while the _2SE form
        // prints a dash.
        QCOMPARE(r.uncertaintyAsString(Result::Propagated), QStringLiteral("nan"));
        QCOMPARE(r.uncertaintyAsString_2SE(Result::Propagated), QStringLiteral("-"));
        r.setPropagatedUncertainty(0.123456789);
        QCOMPARE(r.uncertaintyAsString_2SE(Result::Propagated, 2), QStringLiteral("0.12"));

        // A limit that has not been set shows as a dash.
        QCOMPARE(r.LOD_LongerichAsString(), QStringLiteral("-"));
        QCOMPARE(r.LOD_PettkeAsString(), QStringLiteral("-"));
        r.setLOD_Longerich(0.012345);
        r.setLOD_Howell(kInf);
        r.setLOD_Pettke(kInf);
        QCOMPARE(r.LOD_LongerichAsString(), QStringLiteral("0.01"));
        // An infinite Howell limit is spelled out, whereas an infinite Pettke limit is shown as a
        // dash like a missing one.
        QCOMPARE(r.LOD_HowellAsString(), QStringLiteral("inf"));
        QCOMPARE(r.LOD_PettkeAsString(), QStringLiteral("-"));
        r.setLOD_Pettke(3.14159);
        QCOMPARE(r.LOD_PettkeAsString(), QStringLiteral("3.14"));
    }

    void unitConversion()
    {
        const QString si = QStringLiteral("Si29");
        // One weight percent is 10000 ppm, hence 1e-4.
        QCOMPARE(Result::unitConversionFactor(Result::ppm, Result::wtpc, si), 1e-4);
        // An age and a concentration have no common scale, so the factor is NaN and spoils any
        // product it enters.
        QVERIFY(std::isnan(Result::unitConversionFactor(Result::Ma, Result::ppm, si)));
        QCOMPARE(Result::unitConversionFactor(Result::ratio, Result::wtpc_oxide, si), 100.0);
        QCOMPARE(Result::unitConversionFactor(Result::Ma, Result::ka, si), 1000.0);

        // The log is shared, and the comparison below expects its debug list to hold exactly one
        // message.
        MiLog().clear();
        // This constructor leaves the units unknown, which is what makes the conversion fail.
        Result r(2.0, 1.0);
        r.setName(si);
        QVERIFY(std::isnan(r.valueInUnits(Result::ppm)));
        QCOMPARE(logMessages(LogEntry::leDebug),
                 QStringList{QStringLiteral("Tried to return the result for Si29, but the results units are set as "
                                            "\"unknown\", so couldn't return a valid value.")});
        QCOMPARE(r.unitsAsString(), QStringLiteral("unknown"));
    }

    // NaN in the propagated column means the result must report no propagated uncertainty; any
    // other number must be present and equal.
    void jsonReading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("units");
        QTest::addColumn<double>("propagated");
        // Unrecognised units become unknown without stopping the read. The propagated member is
        // absent here, and the expected outcome is a present figure of 0, unlike an explicit null.
        QTest::newRow("foreign units") << QByteArray(R"({"Units":"mg/kg","Value":1})") << int(Result::unknown) << 0.0;
        QTest::newRow("empty units") << QByteArray(R"({"Units":"","Prop Uncertainty":0.5})") << int(Result::unknown)
                                     << 0.5;
        // The text NULL and a JSON null both have to read as a missing figure.
        QTest::newRow("known units, NULL")
            << QByteArray(R"({"Units":"wtpc_oxide","Prop Uncertainty":"NULL"})") << int(Result::wtpc_oxide) << kNaN;
        QTest::newRow("null member") << QByteArray(R"({"Units":"ppm","Prop Uncertainty":null})") << int(Result::ppm)
                                     << kNaN;
    }

    void jsonReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, units);
        QFETCH(double, propagated);
        // Starts from a default object, so whatever the JSON does not mention shows the default.
        Result r;
        r.read(QJsonDocument::fromJson(text).object());
        QCOMPARE(int(r.units()), units);
        if (std::isnan(propagated)) {
            QVERIFY(!r.hasPropagatedUncertainty());
        } else {
            QVERIFY(r.hasPropagatedUncertainty());
            QCOMPARE(r.propagatedUncertainty(), propagated);
        }
        // Absent members keep their defaults.
        QVERIFY(std::isnan(r.LOD_Pettke()));
        QCOMPARE(r.noOfPoints(), 0);
    }

    // NaN and infinity become null in JSON text and must come back as "not a number", not as 0.
    void nonFiniteFiguresSurviveJsonText()
    {
        // Five points, one outlier and four finite points: three different counts, so a mix-up
        // between them would show after reading.
        Result r(kNaN, 0.3, 5, 1, 4, 10.0);
        r.setName(QStringLiteral("Pb206"));
        r.setUnits(Result::ppm);
        r.setLOD_Longerich(kInf);
        r.setLOD_Howell(kNaN);
        r.setLOD_Pettke(0.25);
        r.setTotalUncertainty(kInf);
        QJsonObject json;
        r.write(json);
        // The round trip goes through text because that is where non-finite numbers turn into
        // null. Compact form also has no spaces, which the search for the Value member relies on.
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
        QVERIFY2(text.contains("\"Value\":null"), text.constData());

        Result back;
        // Preset so that a reader which skips null members would leave 1.0 behind and be noticed.
        back.setLOD_Howell(1.0);
        back.read(QJsonDocument::fromJson(text).object());
        QVERIFY(std::isnan(back.value()));
        QCOMPARE(back.uncertainty(), 0.3);
        // Infinity does not come back as infinity: null cannot tell it from NaN, so both read as
        // NaN.
        QVERIFY(std::isnan(back.LOD_Longerich()));
        QVERIFY(std::isnan(back.LOD_Howell()));
        QCOMPARE(back.LOD_Pettke(), 0.25);
        QVERIFY(std::isnan(back.totalUncertainty()));
        QVERIFY(!back.hasPropagatedUncertainty());
        QCOMPARE(back.name(), QStringLiteral("Pb206"));
        // The element is taken from the name by dropping the mass number.
        QCOMPARE(back.element(), QStringLiteral("Pb"));
        QCOMPARE(int(back.units()), int(Result::ppm));
        QCOMPARE(back.noOfPoints(), 5);
        QCOMPARE(back.noOfOutliers(), 1);
        QCOMPARE(back.numFinitePoints(), 4);
    }

    // Assignment copies the figures but leaves name and element alone, so writing a new Result
    // into an existing, named one does not relabel it. Copy construction does take the name.
    void assignmentKeepsTargetName()
    {
        Result pb(1.5, 0.1);
        pb.setName(QStringLiteral("Pb206"));
        Result u(7.0, 0.2);
        u.setName(QStringLiteral("U238"));
        u = pb;
        QCOMPARE(u.name(), QStringLiteral("U238"));
        QCOMPARE(u.element(), QStringLiteral("U"));
        QCOMPARE(u.value(), 1.5);
        const Result copy(pb);
        QCOMPARE(copy.name(), QStringLiteral("Pb206"));
    }

    // Pins the names and order of the methods visible through the meta-object; adding, renaming or
    // moving one has to be matched in the list below.
    void invokableOrder()
    {
        const QMetaObject &mo = Result::staticMetaObject;
        QStringList names;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
            names << QString::fromLatin1(mo.method(i).name());
        // Default arguments and overloads give several entries with one name, so repeats are
        // folded before comparing.
        names.removeDuplicates();
        const QStringList expected = {"value",
                                      "uncertainty",
                                      "uncertaintyAs2SE",
                                      "propagatedUncertainty",
                                      "totalUncertainty",
                                      "rsd",
                                      "numFinitePoints",
                                      "noOfPoints",
                                      "noOfOutliers",
                                      "sum",
                                      "LOD_Longerich",
                                      "LOD_LongerichAsString",
                                      "LOD_Howell",
                                      "LOD_HowellAsString",
                                      "LOD_Pettke",
                                      "LOD_PettkeAsString",
                                      "name",
                                      "valueAsString",
                                      "uncertaintyAsString",
                                      "uncertaintyAsString_2SE",
                                      "unitsAsString",
                                      "valueInUnits",
                                      "setValue",
                                      "setUncertainty",
                                      "setPropagatedUncertainty",
                                      "setTotalUncertainty",
                                      "set",
                                      "setLOD_Longerich",
                                      "setLOD_Howell",
                                      "setLOD_Pettke",
                                      "setMeasurementCounts",
                                      "setSum",
                                      "setName",
                                      "setUnits",
                                      "hasPropagatedUncertainty",
                                      "hasTotalUncertainty",
                                      "tidyResultString"};
        QCOMPARE(names, expected);
    }
};

MIRELO_TEST(TestResult)
#include "tst_result.moc"
