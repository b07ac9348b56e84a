/*
 * Checks the helpers that sort channel names, build combinations of lists and make a series of
 * colours. The tests are table-driven: a slot ending in _data fills the rows, and QtTest runs the
 * slot of the same name once for each row. No state passes between tests. Several slots share the
 * name of the free function they call, so the leading :: there is required; without it the name
 * would resolve to the slot itself.
 */
#include "testregistry.h"

#include "base/distinctcolors.h"
#include "base/listhelpers.h"

#include <QtTest>

// Channel-name order, combinations and the colour series.
class TestListHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortChannelNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        // Mass decides first. Hg204 and Pb204 tie at 204, so the element text puts Hg before Pb.
        // Ar and TotalBeam carry no mass and follow every isotope.
        QTest::newRow("isotopes by mass, then plain names")
            << QStringList{"U238", "Pb206", "TotalBeam", "Pb208", "Hg204", "Pb204", "Ar"}
            << QStringList{"Hg204", "Pb204", "Pb206", "Pb208", "U238", "Ar", "TotalBeam"};
        QTest::newRow("isobars by element") << QStringList{"K40", "Ar40", "Ca40"} << QStringList{"Ar40", "Ca40", "K40"};
        // Only Ca44 has the isotope form here, so it leads. The rest sort by character code: a
        // space comes before the digit 2, which comes before b, and capitals come before the small
        // p.
        QTest::newRow("names of other forms are plain")
            << QStringList{"pb206", "Pbb206", "Pb206_CPS", "U238/Pb206", "Ca44", "Pb 206"}
            << QStringList{"Ca44", "Pb 206", "Pb206_CPS", "Pbb206", "U238/Pb206", "pb206"};
        // 99999999999 is above 4294967295, the largest 32-bit value. The name still counts as an
        // isotope, but with mass 0, so it goes ahead of mass 7.
        QTest::newRow("a mass beyond 32 bits counts as 0")
            << QStringList{"Li7", "H99999999999"} << QStringList{"H99999999999", "Li7"};
        QTest::newRow("empty") << QStringList() << QStringList();
    }

    void sortChannelNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        sortChannelNamesByMass(names);
        QCOMPARE(names, sorted);
    }

    void channelNameLessThan_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        QTest::newRow("smaller mass first") << "U238"
                                            << "Pb206" << false;
        QTest::newRow("isotope before plain") << "U238"
                                              << "Ar" << true;
        QTest::newRow("plain after isotope") << "Ar"
                                             << "U238" << false;
        // Both names read as Pb with mass 206. The comparison has to be false in both directions,
        // which makes them equivalent for a sort; a tie-break on the text would fail one of the
        // two rows.
        QTest::newRow("leading zero: equal, one way") << "Pb206"
                                                      << "Pb0206" << false;
        QTest::newRow("leading zero: equal, other way") << "Pb0206"
                                                        << "Pb206" << false;
        QTest::newRow("plain names in text order") << "TotalBeam"
                                                   << "Ar" << false;
        QTest::newRow("upper case before lower in text order") << "Zz"
                                                               << "aa" << true;
        QTest::newRow("equal") << "Ca44"
                               << "Ca44" << false;
    }

    void channelNameLessThan()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QCOMPARE(::channelNameLessThan(a, b), less);
    }

    void cartesianProduct_data()
    {
        QTest::addColumn<QList<QStringList>>("lists");
        QTest::addColumn<bool>("keepOrder");
        QTest::addColumn<QList<QStringList>>("result");
        using L = QList<QStringList>;
        // The last list supplies the first entry of each combination, so M stands before d and dd.
        QTest::newRow("kept order: last list first") << L{{"d", "dd"}, {"M"}} << true << L{{"M", "d"}, {"M", "dd"}};
        QTest::newRow("kept order: first list fastest")
            << L{{"a", "b"}, {"x", "y"}} << true << L{{"x", "a"}, {"x", "b"}, {"y", "a"}, {"y", "b"}};
        // Without keepOrder each combination is replaced by all its orders, starting from the
        // sorted one: a with x gives two rows, then b with x gives two more.
        QTest::newRow("every order") << L{{"a", "b"}, {"x"}} << false
                                     << L{{"a", "x"}, {"x", "a"}, {"b", "x"}, {"x", "b"}};
        // The single combination yields 3 * 2 * 1 = 6 orders in text order, although the lists
        // come as b, a, c.
        QTest::newRow("three entries, all six orders")
            << L{{"b"}, {"a"}, {"c"}} << false
            << L{{"a", "b", "c"}, {"a", "c", "b"}, {"b", "a", "c"}, {"b", "c", "a"}, {"c", "a", "b"}, {"c", "b", "a"}};
        QTest::newRow("equal entries: one order each") << L{{"a", "a"}} << false << L{{"a"}, {"a"}};
        // Orders are distinct within one combination but not across them. The combinations aa, ab,
        // ba and bb give 1 + 2 + 2 + 1 = 6 rows, so ab and ba turn up twice.
        QTest::newRow("same entries twice: orders repeated")
            << L{{"a", "b"}, {"a", "b"}} << false
            << L{{"a", "a"}, {"a", "b"}, {"b", "a"}, {"a", "b"}, {"b", "a"}, {"b", "b"}};
        QTest::newRow("an empty inner list") << L{{"a"}, {}} << true << L();
        QTest::newRow("an empty inner list, every order") << L{{}, {"a"}} << false << L();
        // No lists means no combinations, not one empty combination.
        QTest::newRow("no lists") << L() << true << L();
    }

    void cartesianProduct()
    {
        QFETCH(QList<QStringList>, lists);
        QFETCH(bool, keepOrder);
        QFETCH(QList<QStringList>, result);
        QCOMPARE(::cartesianProduct(lists, keepOrder), result);
    }

    void distinctColors_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QList<double>>("hues");
        const double golden = 0.618033988749895;
        // Hues run from 0 to 1, so blue at 240 of 360 degrees is 2/3.
        const double blue = 2.0 / 3.0;
        // A count of 0 still gives one colour, the first.
        QTest::newRow("none asked") << 0 << QColor(Qt::blue) << QList<double>{blue};
        QTest::newRow("one") << 1 << QColor(Qt::blue) << QList<double>{blue};
        // Each step adds golden and keeps the fraction: 0.667 + 0.618 - 1 = 0.285, then 0.667 +
        // 1.236 - 1 = 0.903.
        QTest::newRow("three from blue") << 3 << QColor(Qt::blue)
                                         << QList<double>{blue, blue + golden - 1, blue + 2 * golden - 1};
    }

    void distinctColors()
    {
        QFETCH(int, count);
        QFETCH(QColor, first);
        QFETCH(QList<double>, hues);
        const QList<QColor> colors = ::distinctColors(count, first);
        // A mismatch leaves the slot here, so the loop below cannot index past the end of hues.
        QCOMPARE(colors.size(), hues.size());
        for (int i = 0; i < colors.size(); ++i) {
            // Colours keep 16 bits a channel: a hue to within 1e-4.
            QVERIFY2(qAbs(colors.at(i).hsvHueF() - hues.at(i)) < 1e-4, qPrintable(QString::number(i)));
            QCOMPARE(colors.at(i).hsvSaturationF(), 1.0);
            QCOMPARE(colors.at(i).valueF(), 1.0);
        }
    }

    void firstColourKeepsItsAlpha()
    {
        // A partly transparent, half saturated colour shows what is handed on: later colours take
        // its saturation and value but are opaque.
        const QColor first = QColor::fromHsvF(0.1, 0.5, 0.8, 0.25);
        const QList<QColor> colors = ::distinctColors(2, first);
        QCOMPARE(colors.at(0), first);
        QCOMPARE(colors.at(1).alphaF(), 1.0);
        QVERIFY(qAbs(colors.at(1).hsvSaturationF() - 0.5) < 1e-4);
        QVERIFY(qAbs(colors.at(1).valueF() - 0.8) < 1e-4);
    }

    // An achromatic first colour (hue -1) still gives valid colours.
    void greyGivesValidColours()
    {
        // QColor accepts -1 as the hue of a grey but no other hue outside 0 to 1. A plain step
        // from it, -1 + 0.618 = -0.382, would give an invalid colour.
        for (const QColor &color : ::distinctColors(3, QColor(Qt::gray)))
            QVERIFY(color.isValid());
    }
};

MIRELO_TEST(TestListHelpers)
#include "tst_listhelpers.moc"
