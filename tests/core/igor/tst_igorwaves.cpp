/*
 * Checks the float, double and text waves: indexing, bounds, copying, printing and conversion to
 * an array. The helpers at the top build waves from plain values the way a reader would, by
 * setting the point count and dimensions and then handing over a block of memory. Most numeric
 * tests store at each position the position itself, so a value read back shows which offset was
 * computed. Dimensions and point counts are also set to disagree with the stored values, to show
 * that access is bounded by what is really held.
 */
#include "igor/igordoublewave.h"
#include "igor/igorfloatwave.h"
#include "igor/igortextwave.h"
#include "pxpwriter.h"
#include "testregistry.h"

#include <QtTest>

#include <memory>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// The vector is a local that dies on return, so the wave has to keep its own copy of the values.
// Dimensions are stored as given and not compared with the number of values, which lets tests
// build waves that contradict themselves.
template <typename Wave, typename T>
std::unique_ptr<Wave> numericWave(std::vector<T> values, std::array<int32_t, 4> dimensions = {})
{
    auto wave = std::make_unique<Wave>();
    wave->numPoints = int64_t(values.size());
    wave->dimensions = dimensions;
    wave->setDataFromMemory(values.data(), int64_t(values.size()));
    return wave;
}

// Gives 0, 1, ... count - 1, so each value equals its own index; a count of 0 gives an empty
// vector.
std::vector<double> range(int count)
{
    std::vector<double> values(size_t(count), 0.0);
    std::iota(values.begin(), values.end(), 0.0);
    return values;
}

// A text wave from a text block and its end offsets, laid out as in a record: text, then index table.
IgorTextWave textWave(const Bytes &block, const std::vector<int32_t> &ends)
{
    // For "abcde" with ends 1, 3, 5 the text takes the first 5 bytes and the index table starts at
    // offset 5, which is why the block size goes to the constructor.
    Bytes memory = block;
    for (int32_t end : ends)
        memory += le(end);
    IgorTextWave wave(int(block.size()), int(block.size()));
    wave.numPoints = int64_t(ends.size());
    wave.dimensions = {{int32_t(ends.size()), 0, 0, 0}};
    wave.setDataFromMemory(&memory[0], int64_t(ends.size()));
    return wave;
}

std::string printed(const IgorWave &wave)
{
    std::ostringstream stream;
    stream << wave;
    return stream.str();
}

} // namespace

class TestIgorWaves : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void floatValuesWidened()
    {
        const auto wave = numericWave<IgorFloatWave>(std::vector<float>{1.5f, 2.5f, 3.5f});
        QCOMPARE(wave->type(), IgorNumericWave::Float);
        QCOMPARE(wave->at(1), 2.5);
        QCOMPARE(fromStd(printed(*wave)), QString("1.5 2.5 3.5 "));
        // 0.1f is not the double 0.1: widening keeps the float's rounding error of about 1.5e-9.
        // The expected value is therefore the widened float.
        const auto tenth = numericWave<IgorFloatWave>(std::vector<float>{0.1f});
        QCOMPARE(tenth->at(0), double(0.1f));
    }

    void indices_data()
    {
        QTest::addColumn<bool>("single");
        QTest::newRow("float") << true;
        QTest::newRow("double") << false;
    }

    void indices()
    {
        QFETCH(bool, single);
        // The return type is spelled out because the two branches return pointers to different
        // classes, from which a lambda cannot deduce one type.
        const auto make = [single](int count, std::array<int32_t, 4> dimensions) -> std::unique_ptr<IgorNumericWave> {
            const std::vector<double> values = range(count);
            if (single)
                return numericWave<IgorFloatWave>(std::vector<float>(values.begin(), values.end()), dimensions);
            return numericWave<IgorDoubleWave>(values, dimensions);
        };
        // The first index runs fastest. In a 2 x 3 grid, at(1, 2) is offset 1 + 2 * 2 = 5.
        const auto grid = make(6, {{2, 3, 0, 0}});
        QCOMPARE(grid->at(1, 2), 5.0);
        QCOMPARE(grid->at(1, 2, 0), 5.0);
        QCOMPARE(grid->at(1, 0), 1.0);
        QCOMPARE(grid->at(0, 2), 4.0);
        // A third index steps over whole 2 x 3 layers of 6: at(1, 2, 3) is 1 + 2 * 2 + 3 * 6 = 23,
        // and at(0, 1, 2) is 0 + 2 + 12 = 14.
        const auto cube = make(24, {{2, 3, 4, 0}});
        QCOMPARE(cube->at(1, 2, 3), 23.0);
        QCOMPARE(cube->at(0, 1, 2), 14.0);
    }

    // The dimensions in a file need not match the values held: every index is checked.
    void outOfRange_data()
    {
        QTest::addColumn<int>("form"); // number of indices
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("j");
        QTest::addColumn<int>("k");
        QTest::newRow("one index at the end") << 1 << 3 << 0 << 0;
        QTest::newRow("negative index") << 1 << -1 << 0 << 0;
        // Inside the claimed 2 x 3 grid, but offset 1 + 2 * 2 = 5 lies past the three values held.
        QTest::newRow("two indices beyond the values") << 2 << 1 << 2 << 0;
        QTest::newRow("negative second index") << 2 << 0 << -1 << 0;
        // The claimed layer size is 6, so this is offset 6; the next row gives 1 + 2 - 6 = -3.
        QTest::newRow("three indices beyond the values") << 3 << 0 << 0 << 1;
        QTest::newRow("negative third index") << 3 << 1 << 1 << -1;
    }

    void outOfRange()
    {
        QFETCH(int, form);
        QFETCH(int, i);
        QFETCH(int, j);
        QFETCH(int, k);
        // Three points although the dimensions claim 2 x 3.
        const auto single = numericWave<IgorFloatWave>(std::vector<float>{1, 2, 3}, {{2, 3, 0, 0}});
        const auto twice = numericWave<IgorDoubleWave>(std::vector<double>{1, 2, 3}, {{2, 3, 0, 0}});
        IgorTextWave text = textWave("abc", {1, 2, 3});
        text.dimensions = {{2, 3, 0, 0}};
        // Returns a callable that holds the wave by reference, so that failureOf can run the
        // access itself and catch what it throws. The generic parameter lets one helper serve the
        // numeric waves and the text wave.
        const auto call = [&](auto &wave) {
            return [&] {
                if (form == 1)
                    wave.at(i);
                else if (form == 2)
                    wave.at(i, j);
                else
                    wave.at(i, j, k);
            };
        };
        // rfind with position 0 can match only at the start, so a result of 0 means that the
        // message begins with the class name.
        QCOMPARE(failureOf<std::out_of_range>(call(*single)).rfind("IgorFloatWave", 0), size_t(0));
        QCOMPARE(failureOf<std::out_of_range>(call(*twice)).rfind("IgorDoubleWave", 0), size_t(0));
        QCOMPARE(failureOf<std::out_of_range>(call(text)).rfind("IgorTextWave", 0), size_t(0));
        // No values at all before setDataFromMemory.
        IgorDoubleWave empty;
        // Index 0 is below the claimed count of 2, so a check against numPoints alone would let it
        // through to missing data.
        empty.numPoints = 2;
        QVERIFY(failureOf<std::out_of_range>([&] { empty.at(0); }) != "no exception");
    }

    void textElements()
    {
        // Each offset is the end of its element, exclusive, and the start of the next: 1, 3, 5 cut
        // "abcde" into [0, 1), [1, 3) and [3, 5).
        const IgorTextWave wave = textWave("abcde", {1, 3, 5});
        QCOMPARE(wave.strings, (std::vector<std::string>{"a", "bc", "de"}));
        QCOMPARE(fromStd(wave.at(1)), QString("bc"));
        QCOMPARE(fromStd(printed(wave)), QString("\"a\" \"bc\" \"de\" "));
        // The explicit length 4 keeps the bytes after the NUL in the block. The first element
        // spans all four bytes but stops at the NUL, giving "x"; the second runs from 4 to 4 and
        // is empty.
        const IgorTextWave nul = textWave(Bytes("x\0yz", 4), {4, 4});
        QCOMPARE(nul.strings, (std::vector<std::string>{"x", ""}));

        // In turn: an end past the 5 bytes of text, an end before the previous one, and a negative
        // end. The exception must come while the wave is being built, not at a later access.
        for (const std::vector<int32_t> &ends : {std::vector<int32_t>{1, 6}, {2, 1}, {-1}}) {
            QVERIFY(failureOf<std::out_of_range>([&] { textWave("abcde", ends); }) != "no exception");
        }
    }

    void copiesOwnTheirValues()
    {
        auto original = numericWave<IgorFloatWave>(std::vector<float>{1.5f, 2.5f, 3.5f}, {{3, 0, 0, 0}});
        IgorFloatWave copy(*original);
        // Created empty and assigned afterwards, so that the assignment operator runs rather than
        // the copy constructor.
        IgorFloatWave assigned;
        assigned = *original;
        QVERIFY(copy.data() != original->data());
        // The source is destroyed before the copies are read, so a copy that merely shared its
        // buffer would be left with a dangling pointer.
        original.reset();
        QCOMPARE(copy.at(2), 3.5);
        QCOMPARE(assigned.at(0), 1.5);
        QCOMPARE(copy.numPoints, int64_t(3));

        auto doubles = numericWave<IgorDoubleWave>(range(4));
        IgorDoubleWave doubleCopy = *doubles;
        doubles.reset();
        QCOMPARE(doubleCopy.at(3), 3.0);

        auto text = std::make_unique<IgorTextWave>(textWave("abcde", {1, 3, 5}));
        const IgorTextWave textCopy = *text;
        text.reset();
        QCOMPARE(fromStd(textCopy.at(2)), QString("de"));
    }

    void printing_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("expected");
        // Up to four points are printed in full. From five to eight only the first four appear,
        // followed by dots, and from nine the last four are added: with nine points just the 4 is
        // left out.
        QTest::newRow("none") << 0 << "";
        QTest::newRow("four") << 4 << "0 1 2 3 ";
        QTest::newRow("five") << 5 << "0 1 2 3 ...";
        QTest::newRow("eight") << 8 << "0 1 2 3 ...";
        QTest::newRow("nine") << 9 << "0 1 2 3 ...5 6 7 8 ";
        QTest::newRow("ten") << 10 << "0 1 2 3 ...6 7 8 9 ";
    }

    void printing()
    {
        QFETCH(int, points);
        QFETCH(QString, expected);
        QCOMPARE(fromStd(printed(*numericWave<IgorDoubleWave>(range(points)))), expected);
        std::vector<int32_t> ends;
        Bytes block;
        // Element i is the text of i, and its end is the block length so far. The quoting below
        // wraps single digits, so it holds only while elements have one digit, which means up to
        // ten points.
        for (int i = 0; i < points; ++i) {
            block += std::to_string(i);
            ends.push_back(int32_t(block.size()));
        }
        QString quoted = expected;
        quoted.replace(QRegularExpression("(\\d)"), "\"\\1\"");
        QCOMPARE(fromStd(printed(textWave(block, ends))), quoted);
    }

    void toArray()
    {
        const MireloArray singles = numericWaveToArray(*numericWave<IgorFloatWave>(std::vector<float>{1.5f, 0.1f}));
        QCOMPARE(singles.n_elem, arma::uword(2));
        QCOMPARE(singles(0), 1.5);
        QCOMPARE(singles(1), double(0.1f));
        const MireloArray doubles = numericWaveToArray(*numericWave<IgorDoubleWave>(std::vector<double>{0.1, -2}));
        QCOMPARE(doubles(0), 0.1);
        QCOMPARE(doubles(1), -2.0);

        const auto none = numericWave<IgorFloatWave>(std::vector<float>{});
        QCOMPARE(fromStd(printed(*none)), QString());
        // A wave without points converts to an empty array instead of failing.
        QVERIFY(numericWaveToArray(*none).is_empty());

        // More points claimed than values held.
        auto claimed = numericWave<IgorDoubleWave>(std::vector<double>{1, 2});
        claimed->numPoints = 5;
        QCOMPARE(fromStd(failureOf<std::runtime_error>([&] { numericWaveToArray(*claimed); })),
                 QString("Unable to convert IgorNumericWave to MireloArray"));
    }
};

MIRELO_TEST(TestIgorWaves)
#include "tst_igorwaves.moc"
