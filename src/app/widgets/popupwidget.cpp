/*
 * Builds a translucent, frameless pop-up painted as a balloon with an arrow, and lays out one
 * content widget next to a spacer that keeps the arrow's strip clear. pointTo takes both out of
 * the layout, picks a side by the half of the screen the point lies in, moves the window, rebuilds
 * m_shape and puts both back in matching order; paintEvent fills that shape. The outline is
 * computed from m_width and m_height at that moment, so a later resize reaches it with the next
 * pointTo.
 */
#include "widgets/popupwidget.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

PopupWidget::PopupWidget(QWidget *parent, int width, int height, int arrangement)
    : QDialog(parent), m_width(width), m_height(height), m_arrangement(arrangement)
{
    QDialog::resize(width, height);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // Without this the area outside the balloon's outline would be filled, and the arrow would not
    // stand out from a rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    m_spacer = new QWidget(this);
    m_spacer->setProperty("spacer", true);
    if (m_arrangement == 1) {
        m_layout = new QVBoxLayout(this);
        m_spacer->setFixedHeight(m_arrowHeight);
        m_spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        m_layout = new QHBoxLayout(this);
        m_spacer->setFixedWidth(m_arrowWidth);
        m_spacer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_spacer);
    auto *accept = new QShortcut(QKeySequence(Qt::Key_Return), this);
    accept->setContext(Qt::WindowShortcut);
    connect(accept, &QShortcut::activated, this, &QDialog::accept);
}

PopupWidget::~PopupWidget() = default;

void PopupWidget::setDeleteOnClose(bool on)
{
    m_deleteOnClose = on;
    // The old connections go first, so a repeated call with true does not connect twice and a call
    // with false switches deletion off. On the first call both handles are still empty and
    // disconnecting them does nothing.
    disconnect(m_acceptedDeletes);
    disconnect(m_rejectedDeletes);
    if (on) {
        // Deletion is deferred because the signal is emitted while the dialog's own code is still
        // running.
        m_acceptedDeletes = connect(this, &QDialog::accepted, this, &QObject::deleteLater);
        m_rejectedDeletes = connect(this, &QDialog::rejected, this, &QObject::deleteLater);
    }
}

// Hides the non-virtual QWidget::resize to keep the two fields in step with the window, since
// pointTo sets the size back to them.
void PopupWidget::resize(int width, int height)
{
    m_width = width;
    m_height = height;
    QDialog::resize(width, height);
}

void PopupWidget::resize(const QSize &size)
{
    resize(size.width(), size.height());
}

void PopupWidget::setWidget(QWidget *widget)
{
    m_layout->addWidget(widget);
    m_widget = widget;
}

void PopupWidget::pointTo(const QPoint &pos)
{
    // With no primary screen both dimensions are 0, so a point with a positive coordinate counts
    // as being in the lower or right half.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    m_shape = QPainterPath();
    if (m_widget)
        m_layout->removeWidget(m_widget);
    m_layout->removeWidget(m_spacer);
    if (m_arrangement == 1)
        arrangeVertically(pos, screen.height());
    else
        arrangeSideways(pos, screen.width());
    show();
    resize(m_width, m_height);
}

void PopupWidget::arrangeVertically(const QPoint &pos, int screenHeight)
{
    const int w = m_width, h = m_height, aw = m_arrowWidth, ah = m_arrowHeight;
    const int left = 0, top = 0, right = w - 1, bottom = h - 1;
    QPolygon outline;
    // The point is in the lower half, so the balloon sits above it. With 300 x 200, an arrow of 20
    // x 30 and the point (500, 900) on a screen 1080 high, the window moves to (350, 700); the
    // arrow runs from its base at y 169, x 139 to 159, to the tip (149, 199).
    if (screenHeight / 2 < pos.y()) {
        move(pos.x() - w / 2, pos.y() - h);
        outline << QPoint(left, top) << QPoint(right, top) << QPoint(right, bottom - ah)
                << QPoint(right - w / 2 + aw / 2, bottom - ah) << QPoint(right - w / 2, bottom)
                << QPoint(right - w / 2 - aw / 2, bottom - ah) << QPoint(left, bottom - ah) << QPoint(left, top);
        addInOrder(m_widget, m_spacer);
    } else {
        // The balloon hangs below the point with the arrow on its top edge: for (500, 100) the
        // window moves to (350, 100) and the tip (150, 0) falls on the point.
        move(pos.x() - w / 2, pos.y());
        outline << QPoint(left, top + ah) << QPoint(left + w / 2 - aw / 2, top + ah) << QPoint(left + w / 2, top)
                << QPoint(left + w / 2 + aw / 2, top + ah) << QPoint(right, top + ah) << QPoint(right, bottom)
                << QPoint(left, bottom) << QPoint(left, top + ah);
        addInOrder(m_spacer, m_widget);
    }
    m_shape.addPolygon(outline);
}

// Arrangement 1 turned sideways: the arrow (aw deep, ah wide) on the edge that faces the point.
void PopupWidget::arrangeSideways(const QPoint &pos, int screenWidth)
{
    const int w = m_width, h = m_height, aw = m_arrowWidth, ah = m_arrowHeight;
    const int left = 0, top = 0, right = w - 1, bottom = h - 1;
    QPolygon outline;
    // For the point (1600, 500) on a screen 1920 wide, the window moves to (1300, 400) and the
    // arrow on its right edge runs from x 279, y 85 to 115, to the tip (299, 100).
    if (screenWidth / 2 < pos.x()) {
        move(pos.x() - w, pos.y() - h / 2);
        outline << QPoint(left, top) << QPoint(right - aw, top) << QPoint(right - aw, top + h / 2 - ah / 2)
                << QPoint(right, top + h / 2) << QPoint(right - aw, top + h / 2 + ah / 2) << QPoint(right - aw, bottom)
                << QPoint(left, bottom) << QPoint(left, top);
        addInOrder(m_widget, m_spacer);
    } else {
        move(pos.x(), pos.y() - h / 2);
        outline << QPoint(left + aw, top) << QPoint(right, top) << QPoint(right, bottom) << QPoint(left + aw, bottom)
                << QPoint(left + aw, top + h / 2 + ah / 2) << QPoint(left, top + h / 2)
                << QPoint(left + aw, top + h / 2 - ah / 2) << QPoint(left + aw, top);
        addInOrder(m_spacer, m_widget);
    }
    m_shape.addPolygon(outline);
}

// The order decides which edge the spacer takes, so it must match the arrow's side in the outline.
// The widget is null until setWidget is called, and then the spacer alone is laid out.
void PopupWidget::addInOrder(QWidget *first, QWidget *second)
{
    if (first)
        m_layout->addWidget(first);
    if (second)
        m_layout->addWidget(second);
}

void PopupWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape is empty before the first pointTo, so nothing is filled until then.
    painter.fillPath(m_shape, palette().brush(QPalette::Current, QPalette::Window));
}
