/*
 * Tests one image object from its defaults through JSON, display limits and plotting to the hash
 * of its display settings. Each test starts from a fresh scan and manager, and a filter that
 * overwrites the built matrix gives an image known values. Those values then pass through the
 * image's cache into its limits and its plot, where the test reads back ranges, cells and sizes.
 * Expected results are worked out by hand or by a plain, slower computation inside the test. The
 * cache has to be filled by a data() call before limits() is asked about a new matrix.
 */
#include "matrixkit.h"
#include "appkit.h"
#include "imagingfixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "colormapcells.h"
#include "createimagefilter.h"
#include "finitesample.h"
#include "gradientpresets.h"
#include "imagefilter.h"
#include "imagemanager.h"
#include "mireloimage.h"
#include "packedvalue.h"

#include <QtTest>

using namespace MireloImaging;
using Matrix = QSharedPointer<arma::fmat>;

namespace {

const float qinf = std::numeric_limits<float>::infinity();

// Replaces whatever was built by a fixed matrix, so the image caches exactly that.
class FixedMatrix : public ImageFilter
{
public:
    explicit FixedMatrix(const arma::fmat &m) : ImageFilter(nullptr), m_matrix(m) {}
    // The assignment takes over the size of m_matrix as well as its elements, so the result need
    // not match the scan's own rows and columns.
    void apply(MireloImage *, QSharedPointer<arma::Mat<float>> data) override { *data = m_matrix; }
    QWidget *settingsWidget() override { return nullptr; }
    void toJson(QJsonObject &) override {}
    void fromJson(const QJsonObject &) override {}

private:
    arma::fmat m_matrix;
};

QJsonObject geometry(QSizeF physical, float aspect, QSize pixels)
{
    // The aspect ratio is a value of its own and is not derived from the physical size, so a
    // caller has to pass two that agree, such as 1000 x 500 with 2.
    return {{"physicalSize", PackedValue::pack(physical)},
            {"physicalMin", PackedValue::pack(QPointF(0, 0))},
            {"aspectRatio", double(aspect)},
            {"pixelSize", PackedValue::pack(pixels)}};
}

QCPColorMap *colorMapOf(QCustomPlot *plot)
{
    // Gives null when the first plottable is no colour map. The tests use the result unchecked, so
    // the map must be the first plottable added to the plot.
    return qobject_cast<QCPColorMap *>(plot->plottable(0));
}

QCPColorScale *colorScaleOf(QCustomPlot *plot)
{
    // The scale's place in the layout is not assumed, so each element is tried in turn. A plot
    // made without a colour scale gives null.
    for (int i = 0; i < plot->plotLayout()->elementCount(); ++i)
        if (auto *scale = qobject_cast<QCPColorScale *>(plot->plotLayout()->elementAt(i)))
            return scale;
    return nullptr;
}

} // namespace

// One image: configuration, JSON form, display limits, plot and display hash.
class TestMireloImage : public QObject
{
    Q_OBJECT

    imgfix::Scan m_scan;
    // Owned here and rebuilt for each test, so settings read into the manager by one test cannot
    // reach the next.
    std::unique_ptr<ImageManager> m_manager;

    // An image of the manager whose matrix is m.
    QSharedPointer<MireloImage> imageOf(const arma::fmat &m)
    {
        // It is the image at index 0 on each call, so a second call within one test replaces the
        // first matrix instead of giving a second image.
        QSharedPointer<MireloImage> image = m_manager->imageAt(0);
        image->setFilters({QSharedPointer<FixedMatrix>::create(m)});
        // Runs the filter and fills the cache. The limits are taken from the cached matrix, so
        // without this call they would not yet describe m.
        image->data();
        return image;
    }

private Q_SLOTS:
    void initTestCase() { appkit::enterTemporaryWorkingFolder(); }
    void init()
    {
        // Qt Test calls init and cleanup around each test function, and around each data row of a
        // data-driven one. The scan comes first because the manager is built from it.
        m_scan = imgfix::buildScan();
        m_manager = imgfix::managerOf(m_scan, true);
    }
    void cleanup() { m_manager.reset(); }

    void newImageDefaults()
    {
        MireloImage image(nullptr, nullptr, nullptr);
        QCOMPARE(image.gradient(), QCPColorGradient(QCPColorGradient::gpIon));
        QCOMPARE(image.lowerLimitType(), LimitType::Auto);
        QCOMPARE(image.upperLimitType(), LimitType::Auto);
        // A NaN is unequal to itself, so comparing with a NaN range would fail even for the right
        // default. Both ends are therefore asked directly.
        QVERIFY(std::isnan(image.range().lower) && std::isnan(image.range().upper));
        QCOMPARE(image.scaleType(), ScaleType::Linear);
        QCOMPARE(image.scalebarPosition(), ScaleBarPosition::None);
        QCOMPARE(image.scalebarStyle(), ScaleBarStyle::Plain);
        QCOMPARE(image.scalebarLength(), 100.0f);
        QVERIFY(image.name().isEmpty());
        QVERIFY(image.externalPixmap().isNull());
        QCOMPARE(image.infoColor(), QColor(Qt::white));
        QVERIFY(image.filters().isEmpty());
        QCOMPARE(image.lastDataHash(), 0u);
    }

    void copyConfigAndComparison()
    {
        MireloImage a(nullptr, nullptr, nullptr), b(nullptr, nullptr, nullptr);
        a.setGradient(GradientPresets::gradientPreset(GradientPresets::gpBatlow));
        a.setLowerLimitType(LimitType::Percentile95);
        a.setRange(QCPRange(1, 2));
        a.setScaleType(ScaleType::ECDF);
        a.setScalebarPosition(ScaleBarPosition::TopRight);
        a.setScalebarStyle(ScaleBarStyle::Arrow);
        a.setScalebarLength(12.5f);
        a.setName(QStringLiteral("A"));
        a.setInfoColor(Qt::red);
        QPixmap picture(2, 2);
        picture.fill(Qt::blue);
        a.setExternalPixmap(picture);
        const QSharedPointer<ImageFilter> filter = createImageFilter(ImageFilterType::Median, nullptr);
        a.setFilters({filter});
        b.setName(QStringLiteral("B"));
        // Only the way of displaying is copied. The name, the info colour and the external picture
        // belong to the image itself, so b must still hold its own afterwards.
        b.copyConfig(a);
        QCOMPARE(b.gradient(), a.gradient());
        QCOMPARE(b.lowerLimitType(), LimitType::Percentile95);
        QCOMPARE(b.range(), QCPRange(1, 2));
        QCOMPARE(b.scaleType(), ScaleType::ECDF);
        QCOMPARE(b.scalebarPosition(), ScaleBarPosition::TopRight);
        QCOMPARE(b.scalebarStyle(), ScaleBarStyle::Arrow);
        QCOMPARE(b.scalebarLength(), 12.5f);
        // Shared pointers compare by address, so this shows that both images now hold the same
        // filter object and not two equal ones.
        QCOMPARE(b.filters().first(), filter);
        QCOMPARE(b.name(), QStringLiteral("B"));
        QCOMPARE(b.infoColor(), QColor(Qt::white));
        QVERIFY(b.externalPixmap().isNull());
        MessageCapture messages;
        // Copying from itself must leave the image alone, and the logged message is the sign that
        // this case was caught.
        b.copyConfig(b);
        QVERIFY(messages.contains(QStringLiteral("Tried to copy config of self to self...")));
        // c has a channel, the default gradient and no filter, while b has no channel, another
        // gradient and a filter. They still compare equal, so these differences do not count once
        // the names match.
        MireloImage c(nullptr, nullptr, m_scan.channels.at(1));
        c.setName(QStringLiteral("B"));
        QVERIFY(c == b);
    }

    void jsonRoundTripIsExact()
    {
        MireloImage image(nullptr, nullptr, nullptr);
        QCPColorGradient gradient;
        gradient.setColorStops({{0.0, Qt::black}, {0.25, QColor(10, 20, 30)}, {1.0, Qt::yellow}});
        gradient.setColorInterpolation(QCPColorGradient::ciHSV);
        image.setGradient(gradient);
        image.setLowerLimitType(LimitType::TwoSDOfMedian);
        image.setUpperLimitType(LimitType::Percentile99p9);
        image.setRange(QCPRange(-3.5, 7.25));
        image.setScaleType(ScaleType::Logarithmic);
        image.setScalebarPosition(ScaleBarPosition::BottomLeft);
        image.setScalebarStyle(ScaleBarStyle::HalfBar);
        // 0.1 has no exact float form. Widened to double it is no longer the literal 0.1, which is
        // why the check below expects double(0.1f) in the JSON.
        image.setScalebarLength(0.1f);
        image.setName(QStringLiteral("Sr88"));
        QPixmap picture(3, 2);
        picture.fill(Qt::green);
        image.setExternalPixmap(picture);
        image.setExternalTopLeft(QPointF(1.5, -2));
        image.setExternalSize(QSizeF(30, 40));
        image.setExternalPath(QStringLiteral("/data/photo.png"));
        image.setExternalUsesGrayscale(true);
        image.setExternalCropRect(QRectF(1, 2, 3, 4));
        // Nine different elements, so two that changed places while packing would show up after
        // the round trip.
        image.setExternalTransform(QTransform(1, 2, 3, 4, 5, 6, 7, 8, 9));
        image.setInfoColor(QColor(1, 2, 3, 4));
        QJsonObject written;
        image.write(written);
        // The same stops are written under two keys, and both have to stay in step because either
        // one can be read.
        QCOMPARE(written.value("gradient"), written.value("gradientStops"));
        QCOMPARE(written.value("gradientInterp").toString(), QStringLiteral("ciHSV"));
        QCOMPARE(written.value("upperLimitType").toString(), QStringLiteral("Percentile99p9"));
        QCOMPARE(written.value("scalebarLength").toDouble(), double(0.1f));
        // The hex form puts alpha first: red 1, green 2, blue 3 and alpha 4 become 04, 01, 02, 03.
        QCOMPARE(written.value("infoColor").toString(), QStringLiteral("#04010203"));
        MireloImage copy(nullptr, nullptr, nullptr);
        copy.read(written);
        QJsonObject again;
        copy.write(again);
        // Comparing the two JSON objects covers each written key at once. It would miss a value
        // lost in both writes, so the stops and the picture are also compared with the originals.
        QCOMPARE(again, written);
        QCOMPARE(copy.gradient().colorStops(), gradient.colorStops());
        QCOMPARE(copy.externalPixmap().toImage(), picture.toImage());
    }

    void packedValues()
    {
        MireloImage image(nullptr, nullptr, nullptr);
        image.setRange(QCPRange(0, 100));
        QJsonObject json;
        image.write(json);
        // The expected text is spelled out as bytes and not made with PackedValue. A changed
        // storage format therefore fails here even if packing and unpacking still agree with each
        // other.
        QCOMPARE(json.value("range").toString(),
                 QString::fromLatin1(QByteArray::fromHex("00000000000000004059000000000000").toBase64()));
        // A packed gradient of three stops alone; a preset name alone.
        QCPColorGradient three;
        three.setColorStops({{0.0, Qt::red}, {0.5, Qt::green}, {1.0, Qt::blue}});
        // There is no interpolation key beside the stops, and the gradient then comes out as RGB.
        image.read({{"gradient", PackedValue::pack(three.colorStops())}});
        QCOMPARE(image.gradient().colorStops(), three.colorStops());
        QCOMPARE(image.gradient().colorInterpolation(), QCPColorGradient::ciRGB);
        image.read({{"gradient", "gpHot"}});
        QCOMPARE(image.gradient(), QCPColorGradient(QCPColorGradient::gpHot));
        image.read({{"gradient", "gpDavos"}});
        QCOMPARE(image.gradient().colorStops().first(), QColor(0, 5, 74));
    }

    // Missing or undecodable keys leave the members as they were.
    void readKeepsWhatIsMissing()
    {
        MireloImage image(nullptr, nullptr, nullptr);
        image.read(QJsonObject());
        // Each value fails in its own way: the range text is far too short for two doubles, the
        // transform is a number where a string belongs, and the colour is no known name.
        image.read({{"range", "AAAA"},
                    {"lowerLimitType", "auto"},
                    {"externalTransform", 5},
                    {"infoColor", "no colour"},
                    {"gradientStops", "!!"},
                    {"gradientInterp", "ciRGB"}});
        // Gradient equality covers the interpolation as well as the stops, so the readable
        // gradientInterp must not have altered the gradient while its stops were undecodable.
        QCOMPARE(image.gradient(), QCPColorGradient(QCPColorGradient::gpIon));
        QCOMPARE(image.lowerLimitType(), LimitType::Auto);
        QVERIFY(std::isnan(image.range().lower));
        QCOMPARE(image.infoColor(), QColor(Qt::white));
        QCOMPARE(image.scalebarStyle(), ScaleBarStyle::Plain);
        QCOMPARE(image.scalebarLength(), 100.0f);
        QJsonObject json;
        image.write(json);
        // The transform has no direct check above, so it is read back from the written JSON, where
        // it must still be the identity.
        QCOMPARE(PackedValue::unpack<QTransform>(json.value("externalTransform").toString()), QTransform());
    }

    void limitRules()
    {
        // Armadillo stores by column and reshape keeps that order, so m[k] is k + 1 and an
        // expected limit can be read straight from its index.
        arma::fmat m = arma::regspace<arma::fvec>(1, 1000);
        m.reshape(25, 40);
        QSharedPointer<MireloImage> image = imageOf(m);
        image->setLowerLimitType(LimitType::Percentile99);
        // The index is 999 * 0.01 = 9.99, cut to 9, so the lower end is m[9] = 10. The upper rule
        // is still Auto and gives the largest value.
        QCOMPARE(image->limits(), QCPRange(m[9], 1000));
        image->setLowerLimitType(LimitType::Percentile95);
        image->setUpperLimitType(LimitType::Percentile95);
        // 999 * 0.05 = 49.95 is cut to index 49, value 50, and 999 * 0.95 = 949.05 to index 949,
        // value 950. Nothing is interpolated between neighbours.
        QCOMPARE(image->limits(), QCPRange(50, 950));
        image->setLowerLimitType(LimitType::TwoSDOfMean);
        const double sd = arma::stddev(arma::regspace<arma::vec>(1, 1000));
        // The SD is about 288.8, so the lower end is near -77, well below the smallest element.
        // The SD rules are not clamped to the data.
        QVERIFY(std::fabs(image->limits().lower - (500.5 - 2 * sd)) < 1e-2);
        // A fixed lower end above the data's largest value: the ends swap.
        image->setLowerLimitType(LimitType::Value);
        image->setUpperLimitType(LimitType::Auto);
        image->setRange(QCPRange(1500, 1600));
        // Lower is the fixed 1500 and upper the data's 1000, which swap to keep the range
        // ascending. The 1600 plays no part while the upper rule is Auto.
        QCOMPARE(image->limits(), QCPRange(1000, 1500));
        image->setUpperLimitType(LimitType::Value);
        image->setRange(QCPRange(qnan, qnan));
        // Fixed ends of NaN come back as NaN and are not replaced by the data's extremes.
        QVERIFY(std::isnan(image->limits().lower));
    }

    void limitsOfDegenerateMatrices()
    {
        // An infinity never becomes an end: the finite sample gives the extremes.
        QSharedPointer<MireloImage> image = imageOf(mat({{1, 2, qinf}, {qnan, 4, -qinf}}));
        QCOMPARE(image->limits(), QCPRange(1, 4));
        image->recalculateLimits(Matrix::create(mat({{1, 2}, {qinf, 4}})));
        QCOMPARE(image->limits(), QCPRange(1, 4));
        // One finite value: limits gives (v, v), recalculateLimits (0, 0).
        image = imageOf(mat({{qnan, 3, qnan}}));
        // A single value has no spread to take an SD from, since n - 1 is 0. The range must then
        // close on the value itself and not turn into NaN.
        image->setLowerLimitType(LimitType::TwoSDOfMean);
        image->setUpperLimitType(LimitType::TwoSDOfMean);
        QCOMPARE(image->limits(), QCPRange(3, 3));
        image->recalculateLimits(Matrix::create(mat({{qnan, 3, qnan}})));
        QCOMPARE(image->limits(), QCPRange(3, 3));
        // With no finite element there is no value to close on, and the range is (0, 0).
        image = imageOf(arma::fmat(2, 2, arma::fill::value(qnan)));
        QCOMPARE(image->limits(), QCPRange(0, 0));
    }

    // The finite count and extremes against a plain pass in order: every length up to a few times
    // the four values read at once (so every tail), a NaN or an infinity at each place, and zeros of
    // both signs, where the first one met gives the extreme's sign.
    void finiteSampleExtremes()
    {
        std::vector<arma::fvec> cases;
        for (arma::uword n = 0; n <= 13; ++n) {
            arma::fvec values(n);
            // 7 and 13 share no factor, so up to 13 elements these are different whole numbers
            // from -6 to 6 in mixed order: -6, 1, -5, 2 and so on. The extremes thus land at
            // changing places.
            for (arma::uword k = 0; k < n; ++k)
                values[k] = float((k * 7) % 13) - 6.0f;
            cases.push_back(values);
            for (arma::uword at = 0; at < n; ++at)
                for (const float odd : {qnan, qinf, -qinf}) {
                    // Starts from the unspoilt values each time, so a case holds exactly one odd
                    // element. A length n adds 1 + 3n cases this way, 40 for n = 13.
                    arma::fvec spoilt = values;
                    spoilt[at] = odd;
                    cases.push_back(spoilt);
                }
        }
        // Zero is the minimum here and occurs with both signs, at places 1 and 4, so the two fall
        // into different groups of four. This case meets +0 first, the next one -0.
        cases.push_back({5, 0.0f, 6, 7, -0.0f, 8, 9, 10});
        cases.push_back({5, -0.0f, 6, 7, 0.0f, 8, 9, 10});
        // The same for the maximum, with a NaN in the second group to spoil the plain path.
        cases.push_back({-5, 0.0f, -6, -7, -0.0f, -8, qnan, -9});
        // Nine elements, so a further zero sits in the tail after two full groups. It must not
        // replace the sign of the -0 met first.
        cases.push_back({-5, -0.0f, -6, -7, 0.0f, -8, qnan, -9, 0.0f});
        cases.push_back({qnan, qnan, qnan, qnan, qnan});
        for (const arma::fvec &values : cases) {
            // The comparisons are strict, so an equal value never replaces an earlier one. As -0 <
            // 0 is false, the first zero met keeps its sign, and with no finite value both ends
            // stay +0.
            arma::uword n = 0;
            float lo = 0, hi = 0;
            for (const float v : values)
                if (std::isfinite(v)) {
                    lo = n == 0 || v < lo ? v : lo;
                    hi = n == 0 || v > hi ? v : hi;
                    ++n;
                }
            const arma::fmat matrix(values);
            const FiniteSample sample(matrix);
            const QByteArray shown = QByteArray::number(qulonglong(values.n_elem));
            QVERIFY2(sample.size() == n, shown);
            // == takes +0 and -0 as equal, so the sign bit is compared separately. The message of
            // a failure is the length of the case.
            QVERIFY2(sample.min() == lo && std::signbit(sample.min()) == std::signbit(lo), shown);
            QVERIFY2(sample.max() == hi && std::signbit(sample.max()) == std::signbit(hi), shown);
        }
    }

    void limitsFollowTheDataHash()
    {
        QSharedPointer<MireloImage> image = imageOf(mat({{1, 5}}));
        QCOMPARE(image->limits(), QCPRange(1, 5));
        // A second matrix goes through the same image, with no call to recalculateLimits. The
        // limits found for the first one must not be served again.
        image->setFilters({QSharedPointer<FixedMatrix>::create(mat({{2, 8}}))});
        image->data();
        QCOMPARE(image->limits(), QCPRange(2, 8));
    }

    // The rules' order statistics against a full sort of the finite values: exact for the
    // percentiles, the extremes and the median, with ties, infinities, odd and even counts; limits
    // and recalculateLimits give the same ranges, the SD rules included.
    void limitRulesAgainstASortedSample_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("finite");
        QTest::addColumn<int>("levels"); // 0: continuous values, else that many distinct ones
        // Three elements with two finite ones leave room for a single +inf, while the rows below
        // have both infinities and NaNs too.
        QTest::newRow("two values") << 1 << 3 << 2 << 0;
        QTest::newRow("odd, ties") << 7 << 5 << 31 << 4;
        QTest::newRow("even, ties") << 8 << 8 << 50 << 3;
        QTest::newRow("continuous, odd") << 200 << 300 << 50001 << 0;
        QTest::newRow("continuous, even") << 300 << 200 << 40000 << 0;
    }
    void limitRulesAgainstASortedSample()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, finite);
        QFETCH(int, levels);
        // The seed comes from the shape, so a failing row shows the same numbers when run again.
        arma::arma_rng::set_seed(rows * 1000 + cols);
        arma::fvec values = arma::randu<arma::fvec>(arma::uword(rows * cols)) * 100;
        // Scales 0 to 100 down to 0 to levels and drops the fraction. Four levels leave only 0, 1,
        // 2 and 3, so 31 finite values must contain many ties.
        if (levels > 0)
            values = arma::floor(values * (levels / 100.0f));
        // The elements beyond the finite count: +inf, -inf, then NaN; all spread over the matrix.
        for (arma::uword k = arma::uword(finite); k < values.n_elem; ++k)
            values[k] = k == arma::uword(finite) ? qinf : k == arma::uword(finite) + 1 ? -qinf : qnan;
        // Shuffled while still one column. On a matrix, shuffle would move elements only within
        // their own columns, and the non-finite ones, all at the end so far, would stay in the
        // last columns.
        arma::fmat m = arma::shuffle(values);
        m.reshape(arma::uword(rows), arma::uword(cols));

        std::vector<float> s;
        double sum = 0;
        for (float v : m)
            if (std::isfinite(v)) {
                s.push_back(v);
                sum += v;
            }
        std::sort(s.begin(), s.end());
        const std::size_t n = s.size();
        // Checks the test's own input: if the generator had put in a wrong number of finite
        // values, the rows would not test the odd and even counts they name.
        QCOMPARE(n, std::size_t(finite));
        const double mean = sum / double(n);
        double squares = 0;
        for (float v : s)
            squares += (v - mean) * (v - mean);
        // The sample form with n - 1, summed in double. Each row has at least two finite values,
        // so the divisor is never 0.
        const double sd = std::sqrt(squares / double(n - 1));
        // For 31 values this is s[15], for 50 the midpoint of s[24] and s[25].
        const float median = n % 2 ? s[n / 2] : s[n / 2 - 1] + (s[n / 2] - s[n / 2 - 1]) / 2.0f;
        // The index is cut, not rounded: for 50 values d is 49, so 0.1 and 0.9 give 4.9 and 44.1,
        // that is s[4] and s[44]. With two values d is 1 and both indices are 0, so both ends are
        // the smaller value.
        auto percentile = [&](double lo, double hi) {
            const double d = double(n - 1);
            return QCPRange(s[std::size_t(d * lo)], s[std::size_t(d * hi)]);
        };
        // These rules pick elements of the matrix, so they are compared exactly. The two SD rules
        // depend on how sums are rounded and are checked with tolerances further down.
        const QMap<LimitType, QCPRange> exact{{LimitType::Auto, QCPRange(s.front(), s.back())},
                                              {LimitType::Percentile90, percentile(0.1, 0.9)},
                                              {LimitType::Percentile95, percentile(0.05, 0.95)},
                                              {LimitType::Percentile99, percentile(0.01, 0.99)},
                                              {LimitType::Percentile99p9, percentile(0.001, 0.999)}};
        const QList<LimitType> rules{LimitType::Auto,          LimitType::TwoSDOfMean,  LimitType::TwoSDOfMedian,
                                     LimitType::Percentile90,  LimitType::Percentile95, LimitType::Percentile99,
                                     LimitType::Percentile99p9};

        QSharedPointer<MireloImage> image = imageOf(m);
        auto rangeOf = [&](LimitType rule) {
            image->setLowerLimitType(rule);
            image->setUpperLimitType(rule);
            return image->limits();
        };
        QMap<LimitType, QCPRange> fromLimits;
        for (LimitType rule : rules)
            fromLimits[rule] = rangeOf(rule);
        for (auto it = exact.cbegin(); it != exact.cend(); ++it)
            QCOMPARE(fromLimits[it.key()], it.value());
        // An SD range runs from centre - 2 SD to centre + 2 SD. Its centre therefore gives back
        // the median or mean, and a quarter of its size the SD.
        const QCPRange aboutMedian = fromLimits[LimitType::TwoSDOfMedian];
        const QCPRange aboutMean = fromLimits[LimitType::TwoSDOfMean];
        QVERIFY(std::fabs(aboutMedian.center() - median) < 1e-4);
        QVERIFY(std::fabs(aboutMean.center() - mean) < 1e-2);
        QVERIFY(std::fabs(aboutMedian.size() / 4 - sd) < 1e-3 * sd);
        QVERIFY(std::fabs(aboutMean.size() / 4 - sd) < 1e-3 * sd);

        // Hands over a copy of the same matrix, so each rule asked for again must give exactly the
        // range that limits() found by itself.
        image->recalculateLimits(Matrix::create(m));
        for (LimitType rule : rules)
            QCOMPARE(rangeOf(rule), fromLimits[rule]);
    }

    // Every cell holds its element, and only the NaN cells are transparent.
    void plotCellsOfARandomMap()
    {
        // 370 by 230 over 37 by 23 pixels makes square cells of 10. The two counts differ, so
        // exchanged axes would show.
        m_manager->read(geometry(QSizeF(370, 230), 370.0f / 230.0f, QSize(37, 23)));
        QSharedPointer<MireloImage> image = m_manager->imageAt(0);
        arma::arma_rng::set_seed(7);
        arma::fmat m = arma::randu<arma::fmat>(37, 23) * 10 - 5;
        m.elem(arma::find(arma::randu<arma::fmat>(37, 23) < 0.2f)).fill(qnan);
        // About a fifth of the elements were just made NaN at random. This one is set afterwards
        // so that at least one finite value is certain, as min and max below need one.
        m(0, 0) = 1;
        std::unique_ptr<QCustomPlot> plot(image->createPlot(Matrix::create(m), false, false));
        QCPColorMap *map = colorMapOf(plot.get());
        QCPColorMapData *cells = map->data();
        QCOMPARE(cells->keySize(), 37);
        QCOMPARE(cells->valueSize(), 23);
        // A matrix row is a key (x) and a matrix column a value (y), with no flip in between:
        // element (i, j) is cell (i, j).
        for (int j = 0; j < 23; ++j)
            for (int i = 0; i < 37; ++i) {
                const float v = m(arma::uword(i), arma::uword(j));
                QCOMPARE(cells->alpha(i, j), quint8(std::isnan(v) ? 0 : 255));
                if (std::isnan(v))
                    QVERIFY(std::isnan(cells->cell(i, j)));
                else
                    QCOMPARE(cells->cell(i, j), double(v));
            }
        const arma::fvec present = m.elem(arma::find_finite(m));
        // Without a colour scale the map's range comes from its own cells, and the NaN ones must
        // not take part.
        QCOMPARE(map->dataRange(), QCPRange(present.min(), present.max()));

        // The cell counts follow the matrix and not the manager's pixel size, so 4 x 3 works here
        // too. With no NaN, no cell may be transparent.
        std::unique_ptr<QCustomPlot> opaque(
            image->createPlot(Matrix::create(arma::fmat(4, 3, arma::fill::value(2.0f))), false, false));
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i)
                QCOMPARE(colorMapOf(opaque.get())->data()->alpha(i, j), quint8(255));
    }

    void plotSizes_data()
    {
        QTest::addColumn<QSizeF>("physical");
        QTest::addColumn<float>("aspect");
        QTest::addColumn<QSize>("widget");
        // The longer side of the map is 1500 in both rows. Beyond the map's own width, 1500 or
        // 750, the widget has 255 more in the wide case and 180 in the tall one.
        QTest::newRow("wide") << QSizeF(1000, 500) << 2.0f << QSize(1755, 750);
        QTest::newRow("tall") << QSizeF(500, 1000) << 0.5f << QSize(930, 1500);
    }
    void plotSizes()
    {
        QFETCH(QSizeF, physical);
        QFETCH(float, aspect);
        QFETCH(QSize, widget);
        m_manager->read(geometry(physical, aspect, QSize(20, 10)));
        QSharedPointer<MireloImage> image = m_manager->imageAt(0);
        std::unique_ptr<QCustomPlot> plot(
            image->createPlot(Matrix::create(arma::fmat(20, 10, arma::fill::ones)), true, false));
        QCOMPARE(plot->size(), widget);
        QVERIFY(plot->layer(QStringLiteral("info")));
        // Layers are drawn in order, so the last one lies on top and the info items are not
        // covered by the map.
        QCOMPARE(plot->layer(plot->layerCount() - 1)->name(), QStringLiteral("info"));
    }

    void plotCellsAndAlpha()
    {
        m_manager->read(geometry(QSizeF(100, 50), 2.0f, QSize(4, 2)));
        QSharedPointer<MireloImage> image = m_manager->imageAt(0);
        std::unique_ptr<QCustomPlot> plot(
            image->createPlot(Matrix::create(mat({{1, qnan}, {2, 3}, {qinf, 4}, {5, 6}})), false, false));
        QCPColorMapData *cells = colorMapOf(plot.get())->data();
        QCOMPARE(cells->keySize(), 4);
        QCOMPARE(cells->valueSize(), 2);
        QCOMPARE(cells->alpha(0, 1), quint8(0));
        // Element (2, 0) is +inf, and its cell stays opaque: only NaN makes a hole.
        QCOMPARE(cells->alpha(2, 0), quint8(255));
        QCOMPARE(cells->cell(3, 1), 6.0);
        // Four cells of 25 µm across 100 µm: the range names their centres, the axis the whole extent.
        QCOMPARE(cells->keyRange().lower, 12.5);
        QCOMPARE(cells->keyRange().upper, 87.5);
        // The two cells in y are 25 high as well, so their centres are at 12.5 and 37.5.
        QCOMPARE(cells->valueRange().lower, 12.5);
        QCOMPARE(cells->valueRange().upper, 37.5);
        QCOMPARE(plot->xAxis->range(), QCPRange(0, 100));
        QCOMPARE(plot->yAxis->range(), QCPRange(0, 50));
    }

    // Cells filled again at the same size take the new values and lose an alpha map they no longer need.
    void cellsFilledAgainAtTheSameSize()
    {
        // Filled directly, without a plot, so the second fill finds the alpha map that the NaN of
        // the first one created.
        QCPColorMapData cells(2, 2, QCPRange(0, 1), QCPRange(0, 1));
        ColorMapCells::fill(cells, arma::fmat({{1, qnan}, {2, 3}}));
        QCOMPARE(cells.alpha(0, 1), quint8(0));
        ColorMapCells::fill(cells, arma::fmat({{7, 8}, {9, 10}}));
        QCOMPARE(cells.alpha(0, 1), quint8(255));
        QCOMPARE(cells.cell(0, 1), 8.0);
        QCOMPARE(cells.cell(1, 0), 9.0);
    }

    // The export's own matrix sets the colour range, whatever the cache holds.
    void plotOfAnotherMatrixTakesItsLimits()
    {
        QSharedPointer<MireloImage> image = imageOf(mat({{1, 2}, {3, 4}}));
        // Also makes the image work out the limits of its cached matrix, so a plot that wrongly
        // reused them would show (1, 4).
        QCOMPARE(image->limits(), QCPRange(1, 4));
        std::unique_ptr<QCustomPlot> plot(image->createPlot(Matrix::create(mat({{10, 20}, {30, 40}})), true, false));
        QCOMPARE(colorScaleOf(plot.get())->dataRange(), QCPRange(10, 40));
        // Under None, with nothing cached.
        m_manager->read({{"cacheType", "None"}});
        // Drops the matrix cached earlier, so the plot can take its range only from the matrix it
        // is given.
        image->clearCache();
        std::unique_ptr<QCustomPlot> other(image->createPlot(Matrix::create(mat({{-5, 5}})), true, false));
        QCOMPARE(colorScaleOf(other.get())->dataRange(), QCPRange(-5, 5));
    }

    // With a colour scale the map takes the scale's range, unless the library refuses that range as
    // not valid (equal ends): the map then colours by the extremes of its own cells.
    void plotRangeOfEqualLimits()
    {
        QSharedPointer<MireloImage> image = imageOf(mat({{1, 2}, {3, 4}}));
        image->setLowerLimitType(LimitType::Value);
        image->setUpperLimitType(LimitType::Value);
        for (const QCPRange &fixed : {QCPRange(7, 7), QCPRange(2, 3)}) {
            image->setRange(fixed);
            // The plotted matrix ends at 5 and the cached one at 4, so the fallback range (1, 5)
            // can only come from the plot's own cells.
            std::unique_ptr<QCustomPlot> plot(image->createPlot(Matrix::create(mat({{1, 2}, {3, 5}})), true, false));
            QCOMPARE(colorScaleOf(plot.get())->dataRange(), fixed);
            QCOMPARE(colorMapOf(plot.get())->dataRange(), fixed.size() > 0 ? fixed : QCPRange(1, 5));
        }
    }

    void scaleBar()
    {
        m_manager->read(geometry(QSizeF(1000, 500), 2.0f, QSize(20, 10)));
        QSharedPointer<MireloImage> image = m_manager->imageAt(0);
        image->setScalebarPosition(ScaleBarPosition::TopLeft);
        std::unique_ptr<QCustomPlot> plot(
            image->createPlot(Matrix::create(arma::fmat(20, 10, arma::fill::ones)), false, true));
        // The items are found by the order of their creation: line, label, backdrop. Adding one
        // before them would break these indices.
        auto *line = qobject_cast<QCPItemLine *>(plot->item(0));
        QVERIFY(line);
        // Positions are fractions of the map. The default bar of 100 on a width of 1000 spans 0.1,
        // from 0.025 to 0.125.
        QVERIFY(std::fabs(line->start->coords().x() - 0.025) < 1e-6);
        QVERIFY(std::fabs(line->end->coords().x() - 0.125) < 1e-6);
        QVERIFY(std::fabs(line->start->coords().y() - 0.05) < 1e-6);
        auto *label = qobject_cast<QCPItemText *>(plot->item(1));
        QCOMPARE(label->text(), QStringLiteral("100 µm"));
        auto *backdrop = qobject_cast<QCPItemRect *>(plot->item(2));
        QCOMPARE(backdrop->brush().color(), QColor(0, 0, 0, 150));
        // Mid grey gets no backdrop. The item is still created, which keeps its index valid, but
        // it has no brush.
        image->setInfoColor(QColor(128, 128, 128));
        std::unique_ptr<QCustomPlot> grey(
            image->createPlot(Matrix::create(arma::fmat(20, 10, arma::fill::ones)), false, true));
        QCOMPARE(qobject_cast<QCPItemRect *>(grey->item(2))->brush().style(), Qt::NoBrush);
    }

    void displayHash()
    {
        QSharedPointer<MireloImage> image = m_manager->imageAt(0);
        QCPColorGradient gradient;
        gradient.setColorStops({{0, Qt::black}, {0.3, Qt::red}, {0.6, Qt::green}, {1, Qt::white}});
        image->setGradient(gradient);
        const uint base = image->displayHash(0);
        // Compares the hash just before and just after one edit. The edits pile up from call to
        // call, so each is judged against the state left by the one before. The argument is 0
        // throughout, so a change comes from the edit.
        auto changes = [&](auto edit) {
            const uint before = image->displayHash(0);
            edit();
            return image->displayHash(0) != before;
        };
        // The scale bar is no part of the hash, so moving or resizing it does not call for a new
        // rendering of the map.
        QVERIFY(!changes([&] { image->setScalebarPosition(ScaleBarPosition::BottomRight); }));
        QVERIFY(!changes([&] { image->setScalebarLength(3); }));
        // Changes a stop's colour at an unchanged position. The next edit moves a stop and keeps
        // its colour, so both halves of a stop are shown to count.
        QVERIFY(changes([&] {
            gradient.setColorStopAt(1, Qt::blue);
            image->setGradient(gradient);
        }));
        QVERIFY(changes([&] {
            QMap<double, QColor> stops = gradient.colorStops();
            stops.remove(0.6);
            stops.insert(0.7, Qt::green);
            gradient.setColorStops(stops);
            image->setGradient(gradient);
        }));
        QVERIFY(changes([&] {
            gradient.setColorInterpolation(QCPColorGradient::ciHSV);
            image->setGradient(gradient);
        }));
        QVERIFY(changes([&] { image->setInfoColor(Qt::black); }));
        QVERIFY(changes([&] { image->setUpperLimitType(LimitType::Percentile90); }));
        QVERIFY(changes([&] { image->setRange(QCPRange(0, 1)); }));
        // 0.35 leaves the hash as it was and 0.25 moves it, so the hash does not follow each new
        // fraction.
        QVERIFY(!changes([&] { m_manager->setThumbnailFraction(0.35f); }));
        QVERIFY(changes([&] { m_manager->setThumbnailFraction(0.25f); }));
        // A changed filter list counts at once, without data() having run the new filter.
        QVERIFY(changes([&] { image->setFilters({createImageFilter(ImageFilterType::Box2D, nullptr)}); }));
        QVERIFY(image->displayHash(0) != base);
    }
};

// The class with Q_OBJECT is declared in a source file, so its moc code has to be included below
// it, or its meta-object would be missing when linking.
MIRELO_TEST(TestMireloImage)
#include "tst_image.moc"
