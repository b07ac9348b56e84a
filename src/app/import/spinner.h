#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A small busy indicator: an arc that turns while the spinner is shown.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(QWidget *parent = nullptr);
    ~Spinner() override;

    int angle() const { return m_angle; }

public Q_SLOTS:
    void rotateSpinner();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    QColor m_color;
    int m_angle = 0;
};
