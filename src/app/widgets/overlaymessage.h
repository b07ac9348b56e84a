#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;

// A rounded banner along the bottom of its parent: a text, optional widgets and a close button;
// it can close itself after a timeout. Its look comes from the style sheet ("mirelo_type").
class OverlayMessage : public QFrame
{
    Q_OBJECT

public:
    enum MessageType : int { Info = 0, Question = 1, Warning = 2, Error = 3 };
    Q_ENUM(MessageType)

    // timeout in seconds (0 or less: none); widthFraction of the parent's width.
    OverlayMessage(QWidget *parent, MessageType type, const QString &text, int timeout = 0, float widthFraction = 0.8f,
                   int height = 40, int bottomMargin = 10);
    ~OverlayMessage() override;

    MessageType type() const { return m_type; }
    QString message() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void setMessage(const QString &text);
    void setCloseButtonVisible(bool visible);
    // Added widgets sit left to right in the order of adding, before the close button.
    void addButton(QWidget *button);
    void updatePosition();

Q_SIGNALS:
    void overlayClosed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void closeMessage();

    float m_widthFraction;
    int m_height;
    int m_bottomMargin;
    MessageType m_type;
    int m_timeout;
    QHBoxLayout *m_layout;
    QLabel *m_label;
    QPushButton *m_closeButton;
    bool m_closed = false;
};
