/*
 * Turns glyph names and code points into icons of an embedded font. initFontAwesome has to succeed
 * first, as it sets the family name that glyphIcon needs. Both icon overloads settle on a code
 * point, falling back to the neutral glyph, and glyphIcon wraps it in a GlyphIconEngine. The
 * lookups by name and code point read only the glyph table and work without the font.
 */
#include "base/iconfont.h"

#include "base/glyphiconengine.h"
#include "base/iconfontglyphs.h"

#include <QColor>
#include <QFontDatabase>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <cstring>

// Resources of a static library are registered by name, outside any namespace.
static void initIconFontResource()
{
    Q_INIT_RESOURCE(iconfont);
}

namespace fa {

namespace {

const char *const s_fontResource = ":/fonts/fontawesome-webfont.ttf";
// "square-o": an empty square.
constexpr char32_t s_fallback = 0xF096;

} // namespace

IconFont::IconFont(QObject *parent) : QObject(parent) {}

bool IconFont::initFontAwesome()
{
    // An id below 0 means not loaded; a failure puts it back to -1, so the next call tries again.
    if (m_fontId < 0) {
        initIconFontResource();
        m_fontId = QFontDatabase::addApplicationFont(QLatin1String(s_fontResource));
        const QStringList families = m_fontId < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(m_fontId);
        if (families.isEmpty()) {
            qWarning() << "Could not load the icon font" << s_fontResource;
            m_fontId = -1;
            return false;
        }
        m_family = families.first();
    }
    setProperty("Initialized", true);
    return true;
}

char32_t IconFont::codePoint(const QString &name)
{
    std::size_t count = 0;
    const GlyphName *names = glyphNames(&count);
    const QByteArray key = name.toLatin1();
    const GlyphName *end = names + count;
    // The binary search needs the table sorted in strcmp order. It yields the first name not less
    // than the key, which may be a different name, hence the equality test below.
    const GlyphName *found = std::lower_bound(names, end, key, [](const GlyphName &g, const QByteArray &k) {
        return std::strcmp(g.name, k.constData()) < 0;
    });
    return found != end && key == found->name ? found->codePoint : 0;
}

bool IconFont::hasGlyph(char32_t codePoint)
{
    static const QSet<char32_t> codePoints = [] {
        std::size_t count = 0;
        const GlyphName *names = glyphNames(&count);
        QSet<char32_t> set;
        for (std::size_t i = 0; i < count; ++i) {
            set.insert(names[i].codePoint);
        }
        return set;
    }();
    return codePoints.contains(codePoint);
}

char32_t IconFont::fallbackCodePoint()
{
    return s_fallback;
}

QIcon IconFont::icon(const QString &name, const QVariantMap &options) const
{
    const char32_t glyph = codePoint(name);
    return glyphIcon(glyph == 0 ? s_fallback : glyph, options);
}

QIcon IconFont::icon(int, int character, const QVariantMap &options) const
{
    // Zero and negative values are turned away before the cast to an unsigned type.
    const char32_t glyph = character > 0 && hasGlyph(char32_t(character)) ? char32_t(character) : s_fallback;
    return glyphIcon(glyph, options);
}

QIcon IconFont::glyphIcon(char32_t codePoint, const QVariantMap &options) const
{
    if (m_family.isEmpty()) {
        return QIcon();
    }
    // A missing option gives an invalid colour, which the engine replaces with the palette's.
    // QIcon takes ownership of the engine.
    const QColor color = options.value(QStringLiteral("color")).value<QColor>();
    return QIcon(new GlyphIconEngine(m_family, codePoint, color));
}

} // namespace fa
