/*
 * Lays the text out afresh on each paint, so a new width or font needs no cached lines, and tells
 * listeners when the cut state flips.
 */
#include "base/elidedlabel.h"

#include <QPainter>
#include <QTextLayout>

ElidedLabel::ElidedLabel(QWidget *parent) : QFrame(parent) {}

ElidedLabel::~ElidedLabel() = default;

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    update();
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);

    QPainter painter(this);
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineSpacing = metrics.lineSpacing();
    QTextLayout layout(m_text, painter.font());
    layout.beginLayout();
    bool elided = false;
    int y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        // A line is drawn whole only if another fits below it: at height 50 and spacing 20, y = 0
        // passes (50 >= 40), while y = 20 fails (50 < 60) and becomes the last line.
        if (height() >= y + 2 * lineSpacing) {
            line.draw(&painter, QPoint(0, y));
            y += lineSpacing;
            continue;
        }
        const QString rest = m_text.mid(line.textStart());
        painter.drawText(QPoint(0, y + metrics.ascent()), metrics.elidedText(rest, Qt::ElideRight, width()));
        // Asking for one more line shows whether text is left over.
        elided = layout.createLine().isValid();
        break;
    }
    layout.endLayout();

    if (elided != m_elided) {
        m_elided = elided;
        emit elisionChanged(elided);
    }
}
