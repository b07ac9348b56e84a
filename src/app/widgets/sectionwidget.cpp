/*
 * Builds a header row above a scroll area whose maximum height opens and closes the section. Three
 * animations run in parallel: two move the section's own minimum and maximum height together, the
 * third the body's maximum height. setBodyLayout gives them their durations and values, and toggle
 * plays them forward to open and backward to close, so the body layout has to be set before a
 * click can animate anything.
 */
#include "widgets/sectionwidget.h"

#include <QFrame>
#include <QGridLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>

namespace {

// Widgets moved into a visible body stay hidden until the event loop shows them, and a layout
// measures hidden widgets as empty: show those that nobody hid.
void showPendingWidgets(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget()) {
            if (widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                widget->show();
        } else if (QLayout *inner = item->layout()) {
            // Nested layouts are searched as well; spacer items are neither widget nor layout and
            // are passed over.
            showPendingWidgets(inner);
        }
    }
}

} // namespace

SectionWidget::SectionWidget(QWidget *parent, const QString &title, int animationDuration)
    : QWidget(parent), m_animationDuration(animationDuration)
{
    m_toggleButton = new QToolButton(this);
    m_toggleButton->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    m_toggleButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggleButton->setArrowType(Qt::RightArrow);
    m_toggleButton->setText(title);
    m_toggleButton->setCheckable(true);
    m_toggleButton->setChecked(false);

    m_headerLine = new QFrame(this);
    m_headerLine->setFrameShape(QFrame::HLine);
    m_headerLine->setFrameShadow(QFrame::Sunken);
    m_headerLine->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    m_body = new QScrollArea(this);
    m_body->setStyleSheet(QStringLiteral("QScrollArea { border: none; }"));
    m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_body->setMinimumHeight(0);
    // Height 0 is the collapsed state and matches the unchecked button.
    m_body->setMaximumHeight(0);

    // The order is fixed: setBodyLayout fetches the animations by index, 0 and 1 for the section
    // and 2 for the body.
    m_animation.addAnimation(new QPropertyAnimation(this, "minimumHeight"));
    m_animation.addAnimation(new QPropertyAnimation(this, "maximumHeight"));
    m_animation.addAnimation(new QPropertyAnimation(m_body, "maximumHeight"));

    m_layout = new QGridLayout(this);
    m_layout->setVerticalSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_toggleButton, 0, 0, 1, 1, Qt::AlignLeft);
    m_layout->addWidget(m_headerLine, 0, 2, 1, 1);
    m_layout->addWidget(m_body, 1, 0, 1, 3);

    // clicked comes from the user or from click(), not from setChecked, so checking the button in
    // code neither turns the arrow nor starts the animation.
    connect(m_toggleButton, &QToolButton::clicked, this, &SectionWidget::toggle);
}

SectionWidget::~SectionWidget()
{
    m_animation.stop();
}

void SectionWidget::setTitle(const QString &title)
{
    m_toggleButton->setText(title);
}

void SectionWidget::toggle(bool checked)
{
    m_toggleButton->setArrowType(checked ? Qt::DownArrow : Qt::RightArrow);
    m_animation.setDirection(checked ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // Starting a group that is already running has no effect, so a click in mid-run simply
    // reverses it from where it stands, through the direction set above.
    m_animation.start();
}

void SectionWidget::setBodyLayout(QLayout *layout)
{
    const bool expanded = m_toggleButton->isChecked();
    auto *sectionMin = static_cast<QPropertyAnimation *>(m_animation.animationAt(0));
    // An expanded body is part of the size hint, so the collapsed height of the last set-up holds.
    const int collapsedHeight = expanded && sectionMin->startValue().isValid()
                                    ? sectionMin->startValue().toInt()
                                    : sizeHint().height() - m_body->maximumHeight();
    // A widget accepts a new layout only when it has none, so the old one must go first.
    delete m_body->layout();
    m_body->setLayout(layout);
    // This has to happen before the size hint is read, or the new widgets would count as empty.
    if (m_body->isVisible())
        showPendingWidgets(layout);
    const int contentHeight = layout->sizeHint().height();

    // Stopped first, so that no running animation goes on with a mix of old and new values.
    m_animation.stop();
    for (int i = 0; i < 2; ++i) {
        auto *section = static_cast<QPropertyAnimation *>(m_animation.animationAt(i));
        section->setDuration(m_animationDuration);
        // With a collapsed height of 24 and content 100 high, the section runs from 24 to 124 and
        // the body from 0 to 100.
        section->setStartValue(collapsedHeight);
        section->setEndValue(collapsedHeight + contentHeight);
    }
    auto *body = static_cast<QPropertyAnimation *>(m_animation.animationAt(2));
    body->setDuration(m_animationDuration);
    body->setStartValue(0);
    body->setEndValue(contentHeight);

    // No animation runs for a section that is already open, so the end values of a forward run are
    // set by hand.
    if (expanded) {
        setMinimumHeight(collapsedHeight + contentHeight);
        setMaximumHeight(collapsedHeight + contentHeight);
        m_body->setMaximumHeight(contentHeight);
    }
}
