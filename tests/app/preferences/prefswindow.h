/*
 * Finds controls of the preferences window by object name and reads or clicks them, and reads
 * stored settings, so a test can compare what is shown with what is kept.
 */
#pragma once

#include "prefsfixture.h"

#include "preferences/plenarpreferences.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

namespace prefskit {

template <typename T = QWidget> T *child(const QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QString::fromLatin1(name));
    // Callers that use the result directly rely on the name being right; the warning tells which
    // one was missing.
    if (!widget)
        qWarning("no widget %s", name);
    return widget;
}

// What a control shows, as text: a choice's text, a field's text, a number, or "checked"/"unchecked".
inline QString shown(const QWidget &window, const char *name)
{
    QWidget *widget = child(window, name);
    if (auto *box = qobject_cast<QComboBox *>(widget))
        return box->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    // QString::number keeps six significant digits here, so 12.5 gives "12.5" but 1234567 gives
    // "1.23457e+06".
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(widget))
        return QString::number(spin->value());
    if (auto *spin = qobject_cast<QSpinBox *>(widget))
        return QString::number(spin->value());
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    // Reached for an unhandled kind of control and also for a missing one, because qobject_cast
    // passes null through.
    return QStringLiteral("?");
}

inline void clickStandard(const QWidget &window, QDialogButtonBox::StandardButton which)
{
    child<QDialogButtonBox>(window, "buttonBox")->button(which)->click();
}

inline QVariant stored(const QString &key)
{
    // A key that is not stored gives an invalid QVariant.
    return QSettings().value(key);
}

} // namespace prefskit
