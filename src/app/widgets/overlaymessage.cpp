/*
 * Shows a banner that keeps itself centred near the bottom of its parent and deletes itself when
 * closed. It filters its parent's events and its own, so moves, resizes and shows of either lead
 * to updatePosition. The close button and the timeout share one path through closeMessage.
 */
#include "widgets/overlaymessage.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

OverlayMessage::OverlayMessage(QWidget *parent, MessageType type, const QString &text, int timeout, float widthFraction,
                               int height, int bottomMargin)
    : QFrame(parent), m_widthFraction(widthFraction), m_height(height), m_bottomMargin(bottomMargin), m_type(type),
      m_timeout(timeout)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (parent) {
        setFixedSize(int(parent->width() * m_widthFraction), m_height);
    } else {
        qDebug() << Q_FUNC_INFO << "An overlay message needs a parent widget; it is not placed.";
        setFixedHeight(m_height);
    }

    m_layout = new QHBoxLayout(this);
    m_label = new QLabel(text, this);
    m_layout->addWidget(m_label);
    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_layout->addWidget(spacer);
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; } QPushButton:focus { border: 1px; }"));
    m_closeButton->setIcon(Awesome()->icon(QStringLiteral("times")));
    m_closeButton->setToolTip(tr("Close"));
    m_layout->addWidget(m_closeButton);

    setProperty("mirelo_type", QStringLiteral("OverlayMessage"));
    installEventFilter(this);
    if (parent)
        parent->installEventFilter(this);
    connect(m_closeButton, &QPushButton::clicked, this, &OverlayMessage::closeMessage);
    // The timeout in seconds becomes milliseconds and clicks the button, which works even when the
    // button is hidden. With the button as context, the timer does nothing once the banner is
    // gone.
    if (m_timeout > 0)
        QTimer::singleShot(m_timeout * 1000, m_closeButton, &QPushButton::click);
}

OverlayMessage::~OverlayMessage() = default;

QString OverlayMessage::message() const
{
    return m_label->text();
}

void OverlayMessage::setMessage(const QString &text)
{
    m_label->setText(text);
}

void OverlayMessage::setCloseButtonVisible(bool visible)
{
    m_closeButton->setVisible(visible);
}

void OverlayMessage::addButton(QWidget *button)
{
    // The close button is the last item, so count() - 1 is the place just before it: with label,
    // spacer and close button that is index 2. The layout makes the banner the widget's parent, so
    // the widget is destroyed with it.
    m_layout->insertWidget(m_layout->count() - 1, button);
}

void OverlayMessage::updatePosition()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    const QRect r = parent->rect();
    // For a parent of 1000 by 600, the default sizes and a banner already 800 wide, x is 500 - 400
    // = 100 and y is 600 - 10 - 40 = 550.
    const int x = int(r.width() * 0.5 - width() * 0.5);
    const int y = r.height() - m_bottomMargin - height();
    const int w = int(r.width() * m_widthFraction);
    setFixedSize(w, m_height);
    // A changed geometry sends move and resize events that lead back here; the repetition ends
    // once the values stay the same.
    setGeometry(x, y, w, m_height);
    raise();
}

bool OverlayMessage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        if (watched == this || watched == parent())
            updatePosition();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void OverlayMessage::paintEvent(QPaintEvent *event)
{
    // Only the style sheet's background and border show.
    Q_UNUSED(event)
}

void OverlayMessage::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    updatePosition();
}

void OverlayMessage::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    updatePosition();
}

void OverlayMessage::closeMessage()
{
    hide();
    // The timer can still click after the user has closed the banner but before it is deleted. The
    // flag keeps the signal and the deletion to one time.
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT overlayClosed();
    // Deferred, because this runs inside the click of a button that the banner owns.
    deleteLater();
}
