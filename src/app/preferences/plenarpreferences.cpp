#include "preferences/plenarpreferences.h"

#include "shell/shellsettings.h"

#include <QCloseEvent>

PlenarPreferences::PlenarPreferences(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(tr("Preferences"));
    resize(800, 600);
}

PlenarPreferences::~PlenarPreferences() = default;

QString PlenarPreferences::referenceMaterialPath()
{
    return Settings::ReferenceMaterialPath(Settings::instance());
}

void PlenarPreferences::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    deleteLater();
}
