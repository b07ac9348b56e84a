#pragma once

#include <QDialog>

// A window around the current U-Pb scheme's settings panel; the panel edits the scheme the holder has
// when the window opens (a session reset makes a new scheme, and the next opening shows that one).
class SchemeSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SchemeSettingsDialog(QWidget *parent = nullptr);

    // Opens one window per parent, or raises the open one.
    static SchemeSettingsDialog *openUPb(QWidget *parent);
    QWidget *panel() const { return m_panel; }

private:
    QWidget *m_panel = nullptr;
};
