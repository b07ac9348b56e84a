/*
 * Draws icons from the icon font into images and compares their pixels, since a QIcon does not
 * tell which glyph it shows. The helpers render at a fixed size and format and pick out the colour
 * of the strongest pixel. The tests cover loading the font, finding glyphs by name or by code
 * point with the fallback for unknown ones, and the colours used. They need a running GUI
 * application for its fonts and palette.
 */
#include "base/iconfont.h"
#include "testregistry.h"

#include <QColor>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>

namespace {

// One size and one pixel format for all images, so that comparing two of them compares what was
// drawn.
QImage drawn(const QIcon &icon, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(32, 32), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The colour of the most opaque pixel, or an invalid colour for a blank image.
QColor strongest(const QImage &image)
{
    // Edge pixels are smoothed and partly transparent, and their stored colour is less exact; the
    // most opaque pixel comes closest to the pen's colour. Of equally opaque pixels the first one
    // found is kept.
    QColor best;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0 && (!best.isValid() || c.alpha() > best.alpha())) {
                best = c;
            }
        }
    }
    return best;
}

// How often a family was added to the application's fonts.
int registrations(const QString &family)
{
    int count = 0;
    // Font ids are small numbers counted from 0, and an id not in use gives an empty list, so
    // probing beyond the last one adds nothing. Ids from 256 on are not counted.
    for (int id = 0; id < 256; ++id) {
        count += QFontDatabase::applicationFontFamilies(id).count(family);
    }
    return count;
}

} // namespace

// m_font is shared by glyphs and colour, which each initialise it first, so either can run alone.
// Repeated initialising is harmless, as initialisedOnce checks on a font object of its own.
class TestIconFont : public QObject
{
    Q_OBJECT

    fa::IconFont m_font;

private slots:
    void initialisedOnce()
    {
        fa::IconFont font;
        QVERIFY(!font.property("Initialized").toBool());
        QVERIFY(font.icon("cog").isNull());

        QVERIFY(font.initFontAwesome());
        QVERIFY(font.property("Initialized").toBool());
        const QString family = font.fontFamily();
        QVERIFY(!family.isEmpty());
        // Another font object in the same process may have added the family already, so the count
        // need not be 1. What matters is that the second initialising leaves it unchanged.
        const int loaded = registrations(family);
        QVERIFY(loaded >= 1);
        QVERIFY(font.initFontAwesome());
        QCOMPARE(font.fontFamily(), family);
        QCOMPARE(registrations(family), loaded);
        QVERIFY(!font.icon("cog").isNull());
    }

    void glyphs_data()
    {
        QTest::addColumn<QString>("name");
        // -1 means that the icon is looked up by name; other values go with a code point.
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("codePoint");
        // Differs from codePoint where the fallback is drawn: an unknown name has code point 0 but
        // still gives a visible icon.
        QTest::addColumn<int>("drawnCodePoint");
        // By name: "gear" and "cog" are one glyph; newer names draw their older glyph.
        QTest::newRow("cog") << "cog" << -1 << 0xF013 << 0xF013;
        QTest::newRow("gear") << "gear" << -1 << 0xF013 << 0xF013;
        QTest::newRow("globe") << "globe" << -1 << 0xF0AC << 0xF0AC;
        QTest::newRow("book") << "book" << -1 << 0xF02D << 0xF02D;
        QTest::newRow("comments") << "comments" << -1 << 0xF086 << 0xF086;
        QTest::newRow("plus") << "plus" << -1 << 0xF067 << 0xF067;
        QTest::newRow("floppy-disk") << "floppy-disk" << -1 << 0xF0C7 << 0xF0C7;
        QTest::newRow("xmark") << "xmark" << -1 << 0xF00D << 0xF00D;
        QTest::newRow("link-slash") << "link-slash" << -1 << 0xF127 << 0xF127;
        // Unknown names, the fallback.
        QTest::newRow("unknown") << "no-such-glyph" << -1 << 0 << int(fa::IconFont::fallbackCodePoint());
        QTest::newRow("empty") << "" << -1 << 0 << int(fa::IconFont::fallbackCodePoint());
        // By style and code point; the style is ignored.
        QTest::newRow("brands F167") << "" << int(fa::Brands) << 0xF167 << 0xF167;
        QTest::newRow("solid F0C5") << "" << int(fa::Solid) << 0xF0C5 << 0xF0C5;
        QTest::newRow("not in the font") << "" << int(fa::Solid) << 0xF576 << int(fa::IconFont::fallbackCodePoint());
    }

    void glyphs()
    {
        QFETCH(QString, name);
        QFETCH(int, style);
        QFETCH(int, codePoint);
        QFETCH(int, drawnCodePoint);
        QVERIFY(m_font.initFontAwesome());

        QIcon icon;
        if (style < 0) {
            QCOMPARE(int(fa::IconFont::codePoint(name)), codePoint);
            icon = m_font.icon(name);
        } else {
            // A glyph that is in the font is drawn as itself. For 0xF576 the fallback is expected,
            // so the two numbers differ and hasGlyph must be false.
            QCOMPARE(fa::IconFont::hasGlyph(char32_t(codePoint)), codePoint == drawnCodePoint);
            icon = m_font.icon(style, codePoint);
        }
        QVERIFY(!icon.isNull());
        const QImage image = drawn(icon);
        QVERIFY(strongest(image).isValid());
        // The same drawing as the glyph it stands for, in every style, and not that of another glyph.
        QCOMPARE(image, drawn(m_font.icon(fa::Regular, drawnCodePoint)));
        // A glyph sure to differ from the drawn one: 0xF0AC when that is 0xF013, otherwise 0xF013.
        // Without this comparison, a font that drew one shape for everything would pass.
        const int other = drawnCodePoint == 0xF013 ? 0xF0AC : 0xF013;
        QVERIFY(image != drawn(m_font.icon(fa::Solid, other)));
        // Any size.
        QCOMPARE(icon.pixmap(QSize(128, 128)).size(), QSize(128, 128));
        QVERIFY(strongest(icon.pixmap(QSize(128, 128)).toImage()).isValid());
    }

    void colour()
    {
        QVERIFY(m_font.initFontAwesome());
        const QImage red = drawn(m_font.icon("cog", {{"color", QColor(Qt::red)}}));
        // The colour is given as a name here and as a QColor above; both forms must work.
        const QImage blue = drawn(m_font.icon("cog", {{"color", QStringLiteral("blue")}}));
        const QImage plain = drawn(m_font.icon("cog"));
        QVERIFY(red != blue && red != plain);
        const QColor r = strongest(red);
        const QColor b = strongest(blue);
        // Limits instead of exact values leave room for rounding in the smoothed pixels.
        QVERIFY2(r.red() > 200 && r.green() < 50 && r.blue() < 50, qPrintable(r.name()));
        QVERIFY2(b.blue() > 200 && b.red() < 50 && b.green() < 50, qPrintable(b.name()));
        // rgb() leaves out the alpha value, so a strongest pixel that is not fully opaque can
        // still match.
        QCOMPARE(strongest(plain).rgb(), QGuiApplication::palette().color(QPalette::WindowText).rgb());
        // A disabled icon is drawn in the palette's disabled colour.
        QCOMPARE(strongest(drawn(m_font.icon("cog", {{"color", QColor(Qt::red)}}), QIcon::Disabled)).rgb(),
                 QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText).rgb());
    }
};

MIRELO_TEST(TestIconFont)

#include "tst_iconfont.moc"
