/*
 * Evaluates formulas over a small map of variables and checks the numbers, or the empty vector and
 * the logged line when a formula fails. Two table-driven slots cover good and failing formulas;
 * the others check the reported position, mismatched sizes and bad names, and division by zero.
 * Slots that check a reason create a MessageCapture before evaluating, because the reason reaches
 * them only as a captured line. variables() builds a new map on each call, so a slot can change
 * its copy freely.
 */
#include "messagecapture.h"
#include "testregistry.h"

#include "browser/calculator.h"

#include <QtTest>

#include <cmath>

namespace {

// The vector is stored under its own type, which value<arma::vec>() needs to take it out again.
QVariant column(const arma::vec &v)
{
    return QVariant::fromValue(v);
}

// Pb206 = 1..5, U238 = 2, Th232 = 1, plus the names some cases need.
QMap<QString, QVariant> variables()
{
    QMap<QString, QVariant> map;
    map.insert("Pb206", column(arma::vec{1, 2, 3, 4, 5}));
    map.insert("U238", column(arma::vec{2, 2, 2, 2, 2}));
    map.insert("Th232", column(arma::vec{1, 1, 1, 1, 1}));
    // U2 is also the start of U238. A parser that took the shorter name first would read U238 as
    // U2 followed by 38; "U238 + U2" must give 2 + 9 = 11.
    map.insert("U2", column(arma::vec{9, 9, 9, 9, 9}));
    // An int rather than a column: "Pb206 * k" expects it to act as the scalar 2.
    map.insert("k", 2);
    // Text counts as 0 in a formula, so "Pb206 * word" gives five zeros instead of failing.
    map.insert("word", QStringLiteral("abc"));
    // A QSize is no number, text or column. It sits in the map for every table row, so its
    // presence must not make a good formula fail.
    map.insert("ignored", QVariant::fromValue(QSize(1, 2)));
    return map;
}

// failures() expects this text right after "Exception in ", so a change to the signature of
// evaluate() has to be repeated here.
const QString kSignature =
    QStringLiteral("static arma::Col<double> Calculator::evaluate(const QString&, const QMap<QString, QVariant>&)");

} // namespace

// The channel calculator: values of good formulas and the reasons of failing ones, by table.
class TestCalculator : public QObject
{
    Q_OBJECT

private slots:
    void values_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QList<double>>("expected");
        const arma::vec p = {1, 2, 3, 4, 5};
        const auto list = [](const arma::vec &v) { return QList<double>(v.begin(), v.end()); };
        QTest::newRow("times minus two") << "Pb206 * -2" << list(p * -2);
        QTest::newRow("minus two times") << "-2 * Pb206" << list(p * -2);
        // Written as a subtraction because a prefix minus on a column fails, as the "prefix on
        // vector" row shows.
        QTest::newRow("negated") << "0 - Pb206" << list(-p);
        // Armadillo's % multiplies element by element: 1, 4, 9, 16, 25.
        QTest::newRow("pow") << "pow(Pb206, 2)" << list(p % p);
        QTest::newRow("scalar part") << "2 * 3 + Pb206" << list(p + 6);
        QTest::newRow("parentheses") << "(Pb206 + U238)" << list(p + 2);
        QTest::newRow("prefix in parentheses") << "(-2 * Pb206)" << list(-2 * p);
        QTest::newRow("decimal") << "0.5 * Pb206" << list(0.5 * p);
        QTest::newRow("leading zeros") << "007 * Pb206" << list(7 * p);
        QTest::newRow("minus of minus") << "-(-2) * Pb206" << list(2 * p);
        QTest::newRow("minus minus") << "Pb206 - -2" << list(p + 2);
        QTest::newRow("precedence") << "2 + 3 * Pb206" << list(2 + 3 * p);
        // Grouping from the left gives 1 - 2 - 1 = -2 for the first element; from the right it
        // would be 1 - (2 - 1) = 0.
        QTest::newRow("left grouping") << "Pb206 - U238 - Th232" << list(p - 3);
        // From the left, 1 / 2 * 2 is 1 again; multiplying first would give 0.25.
        QTest::newRow("divide then times") << "Pb206 / U238 * 2" << list(p);
        QTest::newRow("longest name") << "U238 + U2" << list(arma::vec(5, arma::fill::value(11)));
        // x is not in the map. The value of the whole formula is the value assigned.
        QTest::newRow("assignment") << "x = Pb206 * 2" << list(2 * p);
        QTest::newRow("scalar variable") << "Pb206 * k" << list(2 * p);
        QTest::newRow("text is zero") << "Pb206 * word" << list(0 * p);
        // Space, tab, newline, vertical tab, form feed and carriage return all count as blanks, at
        // both ends and around an operator.
        QTest::newRow("blanks") << " \t\nPb206\v*\f2\r " << list(2 * p);
        QTest::newRow("exp") << "exp(Th232 * 0)" << list(arma::vec(5, arma::fill::ones));
        // log is the base-ten logarithm, so 100 gives 2; the natural one is ln.
        QTest::newRow("log base ten") << "log(Pb206 * 0 + 100)" << list(arma::vec(5, arma::fill::value(2)));
        // A blank may follow the opening parenthesis or the comma of a call, but not precede the
        // closing one; see "blank in call".
        QTest::newRow("call argument blank") << "pow( Pb206, 2)" << list(p % p);
    }
    void values()
    {
        QFETCH(QString, formula);
        QFETCH(QList<double>, expected);
        const arma::vec result = Calculator::evaluate(formula, variables());
        // The sizes are compared first because the loop indexes the result by the positions of the
        // expected list.
        QCOMPARE(int(result.n_elem), expected.size());
        // The tolerance is relative above 1 and absolute below it: an expected 25 allows 2.5e-11,
        // an expected 0 allows 1e-12.
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(std::fabs(result(i) - expected.at(i)) <= 1e-12 * std::max(1.0, std::fabs(expected.at(i))),
                     qPrintable(QString::number(result(i))));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("reason");
        // Only the start of the message is fixed, so these rows do not say which token is
        // reported.
        const QString parse = QStringLiteral("parse error matching ");
        QTest::newRow("prefix on vector") << "-Pb206"
                                          << "could not find a match for Unary Operator -";
        // The caret and < get through the parser and fail later, when no operation fits the
        // operand types; == below is already a parse error.
        QTest::newRow("caret") << "Pb206 ^ 2"
                               << "could not find a match for Binary Operator ^";
        QTest::newRow("comparison") << "Pb206 < U238"
                                    << "could not find a match for Binary Operator <";
        // pow takes the column first and the exponent second, as in the good row "pow(Pb206, 2)".
        QTest::newRow("pow scalar first") << "pow(2, Pb206)"
                                          << "could not find a match for Function pow";
        QTest::newRow("exp of scalar") << "exp(1)"
                                       << "could not find a match for Function exp";
        QTest::newRow("pow one argument") << "pow(Pb206)"
                                          << "could not find a match for Function pow";
        // The arithmetic works, but the result is a scalar where a column is required.
        QTest::newRow("scalar formula") << "2 * 3"
                                        << "this is not the correct type";
        QTest::newRow("scalar assignment") << "x = 2"
                                           << "this is not the correct type";
        // Pb206 already holds a column, so a number cannot replace it. In the row above x is new,
        // and only the scalar result is refused.
        QTest::newRow("assign other type") << "Pb206 = 2"
                                           << "cannot assign different types without available cast";
        QTest::newRow("blank before close") << "(Pb206 + U238 )" << parse;
        QTest::newRow("blank in call") << "pow(Pb206, 2 )" << parse;
        QTest::newRow("blank before call") << "exp (Pb206)" << parse;
        QTest::newRow("blank then prefix") << "( -2 * Pb206)" << parse;
        // A number needs digits on both sides of its point and has no exponent form: 0.5 and 007
        // pass, while 1e3, .5 and 5. do not.
        QTest::newRow("exponent") << "1e3 * Pb206" << parse;
        QTest::newRow("leading point") << ".5 * Pb206" << parse;
        QTest::newRow("trailing point") << "5. * Pb206" << parse;
        // Two signs in a row are refused, although -(-2) is accepted. In "Pb206 - -2" the first
        // minus is the operator, which leaves a single prefix.
        QTest::newRow("two prefixes") << "--2 * Pb206" << parse;
        QTest::newRow("unknown name") << "Pb2061" << parse;
        QTest::newRow("equality") << "Pb206 == U238" << parse;
        QTest::newRow("implicit product") << "2Pb206" << parse;
        QTest::newRow("missing operand") << "Pb206 +" << parse;
        QTest::newRow("empty") << "" << parse;
        QTest::newRow("blanks only") << "   " << parse;
        // 1 followed by 400 zeros is beyond the largest double, about 1.8e308. The digits form a
        // valid number, so the failure comes from the conversion and not from the parser.
        QTest::newRow("out of range") << QString("1" + QString(400, '0') + " * Pb206") << "stod";
    }
    void failures()
    {
        QFETCH(QString, formula);
        QFETCH(QString, reason);
        MessageCapture capture;
        QVERIFY(Calculator::evaluate(formula, variables()).is_empty());
        // One failing formula logs exactly one line, without follow-up messages.
        QCOMPARE(capture.lines().size(), 1);
        const QString line = capture.lines().first();
        QVERIFY2(line.startsWith(QStringLiteral("Exception in ") + kSignature + QStringLiteral(" : ")),
                 qPrintable(line));
        QVERIFY2(line.contains(reason), qPrintable(line));
    }

    void syntaxErrorsNameThePlace()
    {
        MessageCapture capture;
        QVERIFY(Calculator::evaluate("Pb206 +\nU238 )", variables()).is_empty());
        QVERIFY2(capture.lines().value(0).endsWith("line 2, column 6, offset 13: parse error matching end of formula"),
                 qPrintable(capture.lines().value(0)));
    }

    void sizesAndNamesOfTheMap()
    {
        QMap<QString, QVariant> map = variables();
        map.insert("Pb206", column(arma::vec(100, arma::fill::ones)));
        map.insert("U238", column(arma::vec(101, arma::fill::ones)));
        MessageCapture capture;
        QVERIFY(Calculator::evaluate("Pb206 + U238", map).is_empty());
        QVERIFY(capture.lines().value(0).endsWith("addition: incompatible matrix dimensions: 100x1 and 101x1"));
        QVERIFY(Calculator::evaluate("Pb206 * U238", map).is_empty());
        // The capture keeps the line of the first formula, so this one is at index 1. value()
        // gives an empty string if the line is absent, and the check fails instead of reading past
        // the end.
        QVERIFY(capture.lines().value(1).endsWith(
            "element-wise multiplication: incompatible matrix dimensions: 100x1 and 101x1"));

        // Names are checked even when the formula does not use them: "Th232 * 2" is valid by
        // itself, yet one bad key in the map makes the result empty.
        const QList<QPair<QString, QString>> names = {{"206Pb", "token must not start with a number!"},
                                                      {"", "token must not be empty!"},
                                                      {"Pb-206", "token must be alphanumeric!"}};
        for (const auto &name : names) {
            QMap<QString, QVariant> bad = variables();
            bad.insert(name.first, 1.0);
            QVERIFY(Calculator::evaluate("Th232 * 2", bad).is_empty());
            QVERIFY2(capture.lines().last().endsWith(name.second), qPrintable(capture.lines().last()));
        }
        // A column without elements gives an empty result; whether a line is logged is not checked
        // here.
        QMap<QString, QVariant> empty;
        empty.insert("x", column(arma::vec()));
        QVERIFY(Calculator::evaluate("x * 2", empty).is_empty());
    }

    void arithmeticWithoutChecks()
    {
        QMap<QString, QVariant> map;
        // Divided by 0 these give NaN, plus infinity and minus infinity. Under a logarithm, 0
        // gives minus infinity and -1 gives NaN.
        map.insert("Pb206", column(arma::vec{0, 1, -1}));
        const arma::vec divided = Calculator::evaluate("Pb206 / 0", map);
        QVERIFY(std::isnan(divided(0)));
        QVERIFY(std::isinf(divided(1)) && std::isinf(divided(2)));
        const arma::vec ln = Calculator::evaluate("ln(Pb206)", map);
        const arma::vec log = Calculator::evaluate("log(Pb206)", map);
        QVERIFY(std::isinf(ln(0)) && ln(0) < 0 && std::isnan(ln(2)));
        QVERIFY(std::isinf(log(0)) && std::isnan(log(2)));
        map.insert("Pb206", column(arma::vec{10, 1000}));
        // ln(x) / log(x) is ln 10, about 2.302585, whatever x is, except at 1 where both
        // logarithms are 0. This tells the two functions apart.
        const arma::vec lnTen = Calculator::evaluate("ln(Pb206) / log(Pb206)", map);
        QVERIFY(std::fabs(lnTen(0) - std::log(10.0)) < 1e-12 && std::fabs(lnTen(1) - std::log(10.0)) < 1e-12);
        // The caller's columns stay as they were.
        QCOMPARE(map.value("Pb206").value<arma::vec>()(0), 10.0);
    }
};

MIRELO_TEST(TestCalculator)
#include "tst_calculator.moc"
