#include "shell/welcomewidget.h"

#include "shell/buildinfo.h"

#include <QLabel>
#include <QVBoxLayout>

WelcomeWidget::WelcomeWidget(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("mirelo Plenar"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("mirelo Plenar"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto *version = new QLabel(versionText(), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(version);
    resize(480, 320);
}

QString WelcomeWidget::versionText()
{
    const QString override = QString::fromUtf8(BuildInfo::versionOverride);
    const QString version = override.isEmpty() ? QString::fromUtf8(BuildInfo::version) : override;
    return QStringLiteral("Version %1 - %2").arg(version, QString::fromUtf8(BuildInfo::date));
}
