/*
 * Draws a turning arc, repainted by a timer about 30 times a second.
 */
#include "import/spinner.h"

#include <QPainter>
#include <QPen>
#include <QTimer>

Spinner::Spinner(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this)), m_color(Qt::darkGray)
{
    connect(m_timer, &QTimer::timeout, this, &Spinner::rotateSpinner);
    m_timer->start(33);
}

Spinner::~Spinner() = default;

void Spinner::rotateSpinner()
{
    update();
}

void Spinner::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_color, 2.0));
    // Angles are in sixteenths of a degree, so this is a three-quarter circle starting at m_angle
    // degrees.
    painter.drawArc(rect().adjusted(3, 3, -3, -3), m_angle * 16, 270 * 16);
    m_angle += 6;
}
