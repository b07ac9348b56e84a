#pragma once

#include <QPixmap>
#include <QWidget>

// Dims a widget (or its whole window) by covering it with a darkened picture of itself, so that what
// is shown on top stands out. Starts hidden; the owner shows and hides it.
class QLightBoxWidget : public QWidget
{
    Q_OBJECT

public:
    explicit QLightBoxWidget(QWidget *parent, bool followTopLevel = false);
    ~QLightBoxWidget() override;

    // Takes a new picture of the covered widget at its current size.
    void refreshBackground();

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_refreshing = false;
    QPixmap m_background;
};
