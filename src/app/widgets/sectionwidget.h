#pragma once

#include <QParallelAnimationGroup>
#include <QString>
#include <QWidget>

class QFrame;
class QGridLayout;
class QLayout;
class QScrollArea;
class QToolButton;

// A collapsible section: a header with an arrow button and a line, and a body that grows and
// shrinks with an animation.
class SectionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SectionWidget(QWidget *parent = nullptr, const QString &title = QString(), int animationDuration = 100);
    ~SectionWidget() override;

    // Gives the body its layout and sizes the animations to it; on an expanded section the new
    // height applies at once.
    void setBodyLayout(QLayout *layout);
    void setTitle(const QString &title);

    QToolButton *toggleButton() const { return m_toggleButton; }
    QScrollArea *body() const { return m_body; }
    QParallelAnimationGroup *animation() { return &m_animation; }

private:
    void toggle(bool checked);

    QGridLayout *m_layout;
    QToolButton *m_toggleButton;
    QFrame *m_headerLine;
    QScrollArea *m_body;
    int m_animationDuration;
    QParallelAnimationGroup m_animation;
};
