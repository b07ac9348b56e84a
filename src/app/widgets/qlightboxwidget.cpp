/*
 * Covers its parent with a darkened picture of that parent. Being shown, or seeing the parent
 * resize while visible, leads to refreshBackground, which hides the cover, grabs the parent and
 * shows the cover again; paintEvent draws the stored picture under a dark layer.
 */
#include "widgets/qlightboxwidget.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

namespace {

QWidget *coveredWidget(QWidget *parent, bool followTopLevel)
{
    if (!followTopLevel || !parent)
        return parent;
    QWidget *top = parent;
    while (top->parentWidget())
        top = top->parentWidget();
    return top;
}

} // namespace

QLightBoxWidget::QLightBoxWidget(QWidget *parent, bool followTopLevel) : QWidget(coveredWidget(parent, followTopLevel))
{
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    hide();
}

QLightBoxWidget::~QLightBoxWidget() = default;

void QLightBoxWidget::refreshBackground()
{
    // The show() below triggers showEvent, which calls this method again; the flag ends that
    // second round at once.
    if (m_refreshing || !parentWidget())
        return;
    m_refreshing = true;
    // grab also renders child widgets, so a visible cover would end up in its own picture and
    // darken it further each time.
    hide();
    resize(parentWidget()->size());
    m_background = parentWidget()->grab(QRect(QPoint(0, 0), parentWidget()->size()));
    show();
    m_refreshing = false;
}

bool QLightBoxWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::ChildAdded) {
            // Raising keeps the light box above the new child without touching its visibility.
            if (static_cast<QChildEvent *>(event)->child() != this)
                raise();
        } else if (event->type() == QEvent::Resize && isVisible()) {
            refreshBackground();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QLightBoxWidget::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.drawPixmap(QRect(0, 0, width(), height()), m_background);
        painter.setBrush(QColor(0, 0, 0, 220));
        // One pixel larger on each side, so the rectangle's outline falls outside the widget and
        // only the fill is seen.
        painter.drawRect(-1, -1, width() + 2, height() + 2);
    }
    QWidget::paintEvent(event);
}

void QLightBoxWidget::showEvent(QShowEvent *event)
{
    refreshBackground();
    QWidget::showEvent(event);
}
