#pragma once

#include <QDialog>
#include <QPainterPath>

class QBoxLayout;

// A frameless pop-up balloon with an arrow that points at a screen position, holding one widget.
// Arrangement 1 puts the arrow above or below the content, any other value beside it.
class PopupWidget : public QDialog
{
    Q_OBJECT

public:
    explicit PopupWidget(QWidget *parent = nullptr, int width = 300, int height = 200, int arrangement = 1);
    ~PopupWidget() override;

    void setDeleteOnClose(bool on);
    void resize(int width, int height);
    void resize(const QSize &size);

    QWidget *widget() const { return m_widget; }
    QWidget *spacer() const { return m_spacer; }
    QPainterPath shape() const { return m_shape; }

public Q_SLOTS:
    void setWidget(QWidget *widget);
    // Shows the pop-up with its arrow's tip at pos (global coordinates).
    void pointTo(const QPoint &pos);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void arrangeVertically(const QPoint &pos, int screenHeight);
    void arrangeSideways(const QPoint &pos, int screenWidth);
    void addInOrder(QWidget *first, QWidget *second);

    QPainterPath m_shape;
    QWidget *m_spacer;
    QWidget *m_widget = nullptr;
    int m_width;
    int m_height;
    int m_arrangement;
    int m_arrowWidth = 20;
    int m_arrowHeight = 30;
    bool m_deleteOnClose = false;
    QBoxLayout *m_layout;
    QMetaObject::Connection m_acceptedDeletes;
    QMetaObject::Connection m_rejectedDeletes;
};
