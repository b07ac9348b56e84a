/*
 * Builds the band once, hidden, and afterwards changes only its label and its visibility.
 * showError replaces the earlier message and reveals the band. Dismiss hides it but leaves the
 * message in the label, so text() has to look at visibility before it answers.
 */
#include "window/runbanner.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

RunBanner::RunBanner(QWidget *parent) : QFrame(parent), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("runBanner"));
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(QStringLiteral("QFrame#runBanner { background: #7a2a2a; border-radius: 3px; }"
                                 "QFrame#runBanner QLabel { color: white; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    auto *icon = new QLabel(this);
    icon->setPixmap(Awesome()->icon(QStringLiteral("exclamation-triangle")).pixmap(18, 18));
    layout->addWidget(icon);
    m_text->setObjectName(QStringLiteral("runBannerText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text, 1);
    auto *log = new QPushButton(tr("Show log"), this);
    log->setObjectName(QStringLiteral("runBannerLog"));
    layout->addWidget(log);
    auto *dismiss = new QPushButton(tr("Dismiss"), this);
    dismiss->setObjectName(QStringLiteral("runBannerDismiss"));
    layout->addWidget(dismiss);
    connect(dismiss, &QPushButton::clicked, this, &QWidget::hide);
    connect(log, &QPushButton::clicked, this, [this] {
        if (auto *window =
                qobject_cast<QWidget *>(QCoreApplication::instance()->property("logWidget").value<QObject *>())) {
            window->show();
            window->raise();
        }
        emit logRequested();
    });
    // An explicit hide keeps the band hidden when its parent is shown; a child left alone would
    // appear together with it.
    hide();
}

void RunBanner::showError(const QString &text)
{
    m_text->setText(text);
    show();
}

QString RunBanner::text() const
{
    // isVisibleTo asks whether the band itself is hidden, so a message counts even while the
    // window is not on screen.
    return isVisibleTo(parentWidget()) ? m_text->text() : QString();
}
