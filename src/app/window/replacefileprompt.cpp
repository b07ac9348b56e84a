/*
 * Lets a caller write at once while the path is free; otherwise only Yes counts, so Enter on the
 * preselected No, or Escape, refuses.
 */
#include "window/replacefileprompt.h"

#include <QFileInfo>
#include <QMessageBox>

bool mayReplaceFile(QWidget *parent, const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        parent, QObject::tr("Replace file?"),
        QObject::tr("%1 already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}
