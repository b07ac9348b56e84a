/*
 * Shows the U-Pb scheme's settings panel in a window with a Close button. The scheme is looked up
 * once, in the constructor; without one the window holds only the button and panel() stays null.
 */
#include "schemesettingsdialog.h"

#include "dataprocessor.h"
#include "upbgeochronology.h"
#include "widgets/focusedwheel.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

SchemeSettingsDialog::SchemeSettingsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UPbSettingsDialog"));
    setWindowTitle(tr("U-Pb Geochronology settings"));
    auto *layout = new QVBoxLayout(this);
    if (UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology()) {
        m_panel = scheme->settingsWidget();
        m_panel->setParent(this);
        layout->addWidget(m_panel, 1);
        FocusedWheel::guard(m_panel);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(1100, 720);
}

SchemeSettingsDialog *SchemeSettingsDialog::openUPb(QWidget *parent)
{
    // Only direct children count, so a window under a nested widget is not reused. Without a
    // parent there is nothing to search, and each call opens a new window.
    auto *open = parent ? parent->findChild<SchemeSettingsDialog *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!open) {
        open = new SchemeSettingsDialog(parent);
        // Deletion on close lets the next call find no old window and build one around the scheme
        // held by then.
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}
