/*
 * Paints an icon as a single character of a font, scaled to the rectangle it is given. Both ways
 * of drawing end in paint: pixmap only prepares a transparent surface and passes it on. The colour
 * is chosen at each paint, so palette changes show at the next one.
 */
#include "base/glyphiconengine.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace fa {

namespace {

// The glyph's share of the icon's height, leaving a small margin.
constexpr double s_glyphScale = 0.9;

} // namespace

GlyphIconEngine::GlyphIconEngine(const QString &family, char32_t codePoint, const QColor &color)
    : m_family(family), m_codePoint(codePoint), m_color(color)
{
}

QColor GlyphIconEngine::colorFor(QIcon::Mode mode) const
{
    const QPalette palette = QGuiApplication::palette();
    if (mode == QIcon::Disabled) {
        // Disabled wins even over an explicit colour.
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    }
    return m_color.isValid() ? m_color : palette.color(QPalette::Normal, QPalette::WindowText);
}

void GlyphIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    QFont font(m_family);
    // Without this Qt could take a missing glyph from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    // A height of 20 gives 18 pixels; the minimum of 1 is there because setPixelSize needs a
    // positive size.
    font.setPixelSize(qMax(1, qRound(rect.height() * s_glyphScale)));
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(font);
    painter->setPen(colorFor(mode));
    const uint codePoint = m_codePoint;
    painter->drawText(rect, Qt::AlignCenter, QString::fromUcs4(&codePoint, 1));
    painter->restore();
}

QPixmap GlyphIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    if (size.isEmpty()) {
        return QPixmap();
    }
    QPixmap pixmap(size);
    // A new QPixmap holds undefined pixels until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QIconEngine *GlyphIconEngine::clone() const
{
    return new GlyphIconEngine(*this);
}

} // namespace fa
