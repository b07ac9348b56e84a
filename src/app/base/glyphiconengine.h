#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

namespace fa {

// Draws one glyph of an icon font at whatever size is asked for.
class GlyphIconEngine : public QIconEngine
{
public:
    // An invalid colour draws in the palette's window-text colour.
    GlyphIconEngine(const QString &family, char32_t codePoint, const QColor &color);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;

private:
    QColor colorFor(QIcon::Mode mode) const;

    QString m_family;
    char32_t m_codePoint;
    QColor m_color;
};

} // namespace fa
