/*
 * Checks how a style text becomes a palette and a style sheet, and what the application looks like
 * after loading one. The loading tests change the application itself, so its look is recorded
 * before the first test, reset before each one and put back after the last. The parser tests leave
 * the application alone: they pass short texts to buildStyle() and compare the returned palette
 * and sheet with expected ones derived from the same Fusion palette.
 */
#include "appkit.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "base/shellsettings.h"
#include "base/style.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <functional>

// Lets a test data column carry the function. The macro has to stand outside any namespace, and it
// also covers the alias below, which is the same type.
Q_DECLARE_METATYPE(std::function<void(QPalette &)>)

namespace {

using PaletteChange = std::function<void(QPalette &)>;

// The palette both kinds of test start from. The style is created only to ask for it and is not
// installed; the palette is returned by value and outlives it.
QPalette fusionPalette()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// QCOMPARE returns from the function it stands in, so a mismatch ends this helper and the calling
// test goes on to its next colour.
void compareColor(const QPalette &palette, QPalette::ColorGroup group, QPalette::ColorRole role, const QColor &color)
{
    QCOMPARE(palette.color(group, role), color);
}

} // namespace

// The look: the style file's variants, its parser on lines of the test's own, and the application it sets.
class TestStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Kept by name, not by pointer: QApplication deletes the old style object when another is
        // set.
        m_style = QApplication::style()->objectName();
        m_palette = QApplication::palette();
        m_font = QApplication::font();
    }

    // With the store cleared, loadStyle() finds no chosen style and takes the default.
    void init()
    {
        Settings::instance()->clear();
        QApplication::setPalette(fusionPalette());
        qApp->setStyleSheet(QString());
        QApplication::setFont(m_font);
    }

    void cleanupTestCase()
    {
        qApp->setStyleSheet(QString());
        // The style goes back before the palette and the font, since setting a style can change
        // the palette.
        QApplication::setStyle(m_style);
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }

    void darkByDefault()
    {
        loadStyle();
        QCOMPARE(appkit::baseStyleName(), QStringLiteral("fusion"));
        const QPalette palette = QApplication::palette();
        // A palette entry without a group applies to all three groups.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            compareColor(palette, group, QPalette::Window, QColor(32, 32, 32));
        compareColor(palette, QPalette::Active, QPalette::WindowText, QColor(255, 255, 255));
        compareColor(palette, QPalette::Inactive, QPalette::WindowText, QColor(255, 255, 255));
        compareColor(palette, QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
        compareColor(palette, QPalette::Active, QPalette::Highlight, QColor(175, 43, 59));
        compareColor(palette, QPalette::Disabled, QPalette::Highlight, QColor(127, 127, 127));
        compareColor(palette, QPalette::Active, QPalette::Light, QColor(66, 66, 66));

        const QString sheet = qApp->styleSheet();
        QVERIFY2(sheet.contains(QLatin1String("QFrame[mirelo_type=\"OverlayMessage\"] {")), qPrintable(sheet));
        QVERIFY(sheet.contains(QLatin1String("QToolTip {")));
        QVERIFY(sheet.contains(QLatin1String("QToolButton::checked {")));
        // The blank before the semicolon comes from the replacement: a reference is exchanged for
        // its rgb text followed by a blank.
        QVERIFY(sheet.contains(QLatin1String("border: 1px solid rgb(175, 43, 59) ;")));
        QVERIFY(sheet.contains(QLatin1String("background: rgb(66, 66, 66) ;")));
        QVERIFY(sheet.contains(QLatin1String("color: rgb(240, 240, 240) ;")));
        // No colour reference, colour definition or palette line is left.
        QVERIFY2(!sheet.contains(QRegularExpression(QStringLiteral("color:\\w"))), qPrintable(sheet));
        QVERIFY(!sheet.contains(QLatin1String("palette:")));
        QVERIFY(!sheet.contains(QLatin1String("# dark")));

        QCOMPARE(QApplication::font().family(), QStringLiteral("Noto Sans"));
        QCOMPARE(QApplication::font().pointSizeF(), 8.0);
    }

    // The stored value is compared exactly, so even "Dark" with a capital gives the light variant.
    void otherValuesGiveTheLightVariant_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("Dark") << "Dark";
        QTest::newRow("light") << "light";
    }

    void otherValuesGiveTheLightVariant()
    {
        QFETCH(QString, value);
        Settings::setStyle(Settings::instance(), value);
        loadStyle();
        QVERIFY(QApplication::palette() == fusionPalette());
        // The colour's definition belongs to the dark variant only, so in the light one the
        // reference has nothing to stand for and stays in the sheet as written.
        QVERIFY(qApp->styleSheet().contains(QLatin1String("color:mireloaccent")));
        QVERIFY(!qApp->styleSheet().contains(QLatin1String("palette:")));
    }

    void missingStyleFileLeavesTheToolkitsLook()
    {
        const QPalette before = QApplication::palette();
        MessageCapture messages;
        // A file that cannot be opened is reported, and the base style is set all the same;
        // palette, sheet and font stay as init() left them.
        loadStyleFrom(QStringLiteral(":/styles/no-such.qss"));
        QVERIFY(messages.contains(QStringLiteral("Could not open style resource.")));
        QCOMPARE(appkit::baseStyleName(), QStringLiteral("fusion"));
        QVERIFY(QApplication::palette() == before);
        QCOMPARE(qApp->styleSheet(), QString());
        QCOMPARE(QApplication::font(), m_font);
    }

    void parser_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("dark");
        // Expected palettes are given as edits to the starting palette, so a row names only the
        // colours that must change.
        QTest::addColumn<PaletteChange>("change");
        QTest::addColumn<QString>("sheet");
        const PaletteChange none = [](QPalette &) {};
        // The later definition wins, so c is 4, 5, 6 in the palette and in the sheet. Definitions
        // and palette lines are taken out, and the CRLF line ends leave nothing behind.
        QTest::newRow("defined twice")
            << QByteArray("color:c: rgb(1, 2, 3) # dark\r\ncolor:c: rgb(4, 5, 6) # dark\r\npalette:Window: color:c\r\n"
                          "a { color: color:c; }")
            << true << PaletteChange([](QPalette &p) { p.setBrush(QPalette::Window, QColor(4, 5, 6)); })
            << "a { color: rgb(4, 5, 6) ; }";
        // The last line has no line end and must still be read.
        QTest::newRow("built-in background")
            << QByteArray("color:background: rgb(32, 32, 32) # dark\npalette:Window: color:background") << true
            << PaletteChange([](QPalette &p) { p.setBrush(QPalette::Window, QColor(32, 32, 32)); }) << "";
        // A palette line that cannot be used changes no colour and still does not reach the sheet.
        // The same holds for the four rows after it.
        QTest::newRow("two numbers") << QByteArray("palette:Window: rgb(1, 2)") << true << none << "";
        QTest::newRow("unknown role") << QByteArray("palette:Nothing: rgb(1, 2, 3)") << true << none << "";
        QTest::newRow("unknown group") << QByteArray("palette:Nowhere/Text: rgb(1, 2, 3)") << true << none << "";
        // NColorRoles is a name in Qt's enum but only counts the roles, so it must not be taken
        // for one.
        QTest::newRow("count of roles") << QByteArray("palette:NColorRoles: rgb(1, 2, 3)") << true << none << "";
        QTest::newRow("no number") << QByteArray("palette:Text: rgb(a, 2, 3)") << true << none << "";
        // Blanks inside the brackets are allowed, and a named group limits the change to that
        // group.
        QTest::newRow("disabled text") << QByteArray("palette:Disabled/Text:rgb( 9 , 8 ,7 )") << true
                                       << PaletteChange([](QPalette &p) {
                                              p.setBrush(QPalette::Disabled, QPalette::Text, QColor(9, 8, 7));
                                          })
                                       << "";
        // Dark keeps lines marked dark and lines without a mark, light keeps those marked light
        // and those without one. The mark stays in a line that is kept.
        QTest::newRow("dark lines") << QByteArray("a # dark\nb # light\nc") << true << none << "a # dark\nc";
        QTest::newRow("light lines") << QByteArray("a # dark\nb # light\nc") << false << none << "b # light\nc";
        // With the definition gone, color:c has no value: the palette line changes nothing, and
        // the sheet keeps the reference as text.
        QTest::newRow("light drops the dark definitions")
            << QByteArray("color:c: rgb(1, 2, 3) # dark\npalette:Window: color:c\nx: color:c;") << false << none
            << "x: color:c;";
    }

    void parser()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, dark);
        QFETCH(PaletteChange, change);
        QFETCH(QString, sheet);
        const QPalette start = fusionPalette();
        QPalette expected = start;
        change(expected);
        const StyleResult result = buildStyle(text, dark, start);
        // Compared colour by colour and not as whole palettes, so a failure names the group and
        // the role.
        for (int group = 0; group < QPalette::NColorGroups; ++group)
            for (int role = 0; role < QPalette::NColorRoles; ++role)
                QVERIFY2(result.palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)) ==
                             expected.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)),
                         qPrintable(QStringLiteral("group %1, role %2").arg(group).arg(role)));
        QCOMPARE(result.sheet, sheet);
    }

private:
    // The look found before the first test, put back after the last.
    QString m_style;
    QPalette m_palette;
    QFont m_font;
};

MIRELO_TEST(TestStyle)
#include "tst_style.moc"
