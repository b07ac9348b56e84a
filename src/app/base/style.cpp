/*
 * Turns one style file into the program's palette and style sheet. The text is first reduced to
 * the chosen variant, then its colour definitions are collected and put into the remaining lines,
 * and last the palette lines are separated from the sheet. Building the result changes no
 * application state; the loading functions read the file, apply the result and then set the font.
 */
#include "base/style.h"

#include "base/appresources.h"
#include "base/shellsettings.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QList>
#include <QMap>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QtDebug>

namespace {

const QByteArray s_colorPrefix("color:");
const QByteArray s_palettePrefix("palette:");

const QRegularExpression &colorDefinition()
{
    // Capture 1 is the name and capture 2 the value with what follows it, up to the last white
    // space. "color:base: rgb(1, 2, 3) # dark" gives "base" and "rgb(1, 2, 3) #"; buildStyle cuts
    // the second at "#".
    static const QRegularExpression expression(QStringLiteral("color:(.*):\\s+?(.*)\\s+?"));
    return expression;
}

const QRegularExpression &paletteLine()
{
    // "palette:Active/Text: rgb(1, 2, 3)" gives "Active/Text" and "1, 2, 3". The group and its
    // slash may be left out.
    static const QRegularExpression expression(QStringLiteral("palette:([a-zA-Z\\/]+):\\s?rgb\\((.*)\\)"));
    return expression;
}

// The value of a palette enumeration key, -1 for an unknown name or one that is no real group or role.
template <typename Enum> int enumValue(const QString &name, int count)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<Enum>().keyToValue(name.toLatin1().constData(), &ok);
    // The upper bound also rejects the groups Current and All, whose values lie past the count.
    return ok && value >= 0 && value < count ? value : -1;
}

// A line that does not parse in full leaves the palette as it was, because the brush is set only
// after every part has been checked.
void applyPaletteLine(const QString &line, QPalette &palette)
{
    const QRegularExpressionMatch match = paletteLine().match(line);
    if (!match.hasMatch())
        return;
    const QStringList parts = match.captured(2).split(QLatin1Char(','));
    if (parts.size() != 3)
        return;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts.at(i).trimmed().toInt(&ok, 10);
        if (!ok)
            return;
    }
    const QBrush brush{QColor(rgb[0], rgb[1], rgb[2])};
    const QString key = match.captured(1);
    const int slash = key.indexOf(QLatin1Char('/'));
    // Without a group, the brush is set for the role in all colour groups.
    if (slash < 0) {
        const int role = enumValue<QPalette::ColorRole>(key, QPalette::NColorRoles);
        if (role >= 0)
            palette.setBrush(QPalette::ColorRole(role), brush);
        return;
    }
    const int group = enumValue<QPalette::ColorGroup>(key.left(slash), QPalette::NColorGroups);
    const int role =
        enumValue<QPalette::ColorRole>(key.mid(key.lastIndexOf(QLatin1Char('/')) + 1), QPalette::NColorRoles);
    if (group >= 0 && role >= 0)
        palette.setBrush(QPalette::ColorGroup(group), QPalette::ColorRole(role), brush);
}

void loadApplicationFont()
{
    // The static id makes the font load once per process, however often the style is loaded; a
    // failed attempt is not repeated either.
    static const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NotoSans-Regular.ttf"));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qDebug("Could not load application font.");
        return;
    }
    QFont font(families.first());
    font.setPointSizeF(8);
    QApplication::setFont(font);
}

} // namespace

StyleResult buildStyle(const QByteArray &text, bool dark, const QPalette &start)
{
    QByteArray clean = text;
    // With a carriage return left at the end, the variant tags would not be found by endsWith.
    clean.replace('\r', QByteArray());
    // Only lines that end in the other variant's tag are dropped, so untagged lines count for both
    // variants.
    const QByteArray otherTag = dark ? QByteArrayLiteral("# light") : QByteArrayLiteral("# dark");
    QList<QByteArray> lines;
    QMap<QByteArray, QByteArray> colors;
    for (const QByteArray &line : clean.split('\n')) {
        if (line.endsWith(otherTag))
            continue;
        // Definitions are taken out here and applied after the loop, so a colour may be used above
        // the line that defines it.
        if (!line.startsWith(s_colorPrefix)) {
            lines << line;
            continue;
        }
        const QRegularExpressionMatch match = colorDefinition().match(QString::fromUtf8(line));
        if (match.hasMatch()) {
            const QString value = match.captured(2);
            colors.insert(match.captured(1).toUtf8(), value.left(value.indexOf(QLatin1Char('#'))).toUtf8());
        }
    }
    // This runs before the palette lines are parsed, so they can use defined colours too.
    for (QByteArray &line : lines)
        for (auto it = colors.cbegin(); it != colors.cend(); ++it)
            line.replace(s_colorPrefix + it.key(), it.value());

    StyleResult result{start, QString()};
    QList<QByteArray> sheet;
    for (const QByteArray &line : qAsConst(lines)) {
        if (line.startsWith(s_palettePrefix))
            applyPaletteLine(QString::fromUtf8(line), result.palette);
        else
            sheet << line;
    }
    QByteArray joined;
    for (int i = 0; i < sheet.size(); ++i)
        joined += (i ? QByteArrayLiteral("\n") : QByteArray()) + sheet.at(i);
    result.sheet = QString::fromUtf8(joined);
    return result;
}

void loadStyle()
{
    loadStyleFrom(QStringLiteral(":/styles/style.qss"));
}

void loadStyleFrom(const QString &path)
{
    initAppResources();
    QApplication::setStyle(QStringLiteral("Fusion"));
    QFile file(path);
    // On failure the Fusion style stays set, while palette, sheet and font are left alone.
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("Could not open style resource.");
        return;
    }
    const bool dark = Settings::Style(Settings::instance()) == QLatin1String("dark");
    const StyleResult style = buildStyle(file.readAll(), dark, QApplication::palette());
    QApplication::setPalette(style.palette);
    qApp->setStyleSheet(style.sheet);
    loadApplicationFont();
}
