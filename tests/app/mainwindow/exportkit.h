/*
 * Opens the export form of a session window, sets its check boxes and answers the modal windows an
 * export brings up, noting what each one showed. A test calls openForm, then choose, and keeps a
 * Modals alive while the export runs; chooseFile and press build the actions it queues. Actions
 * are matched to windows by order alone, so each one must fit the kind of window that comes in its
 * turn.
 */
#pragma once

#include "windowkit.h"

#include "modalanswer.h"
#include "widgets/exportfilewidget.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

// The export form of a session window, and the modal windows an export shows.
namespace exportkit {

// text is filled for message boxes and directory for file dialogs; for another modal window kind
// stays empty and just the title is kept.
struct Seen
{
    QString kind;
    QString title;
    QString text;
    QString directory;
};

// Answers the modal windows in turn with the queued actions, noting what each showed; a window
// without an action is rejected.
class Modals
{
public:
    using Action = std::function<void(QWidget *)>;

    // The callback works on its own copy of actions, and is mutable because takeFirst() uses that
    // copy up.
    explicit Modals(QList<Action> actions)
        : m_answer([this, actions](QWidget *modal) mutable {
              Seen s;
              s.title = modal->windowTitle();
              if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                  s.kind = QStringLiteral("box");
                  s.text = box->text();
              } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                  s.kind = QStringLiteral("file");
                  s.directory = dialog->directory().absolutePath();
              }
              // Noted before the action runs, as the action may close the window.
              seen << s;
              if (!actions.isEmpty())
                  actions.takeFirst()(modal);
              else if (auto *dialog = qobject_cast<QDialog *>(modal))
                  dialog->reject();
          })
    {
    }

    QList<Seen> seen;

private:
    // Declared after seen, so it is destroyed first and the callback never outlives the list it
    // writes to.
    appkit::ModalAnswer m_answer;
};

inline Modals::Action chooseFile(const QString &path)
{
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        dialog->selectFile(path);
        // QFileDialog makes accept() protected; through QDialog it is public, and the virtual call
        // still reaches the file dialog's version.
        static_cast<QDialog *>(dialog)->accept();
    };
}

// The window must be a message box that has this button.
inline Modals::Action press(QMessageBox::StandardButton which)
{
    return [which](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(which)->click(); };
}

inline QList<ExportFileWidget *> openForms()
{
    QList<ExportFileWidget *> forms;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<ExportFileWidget *>(widget); form && form->isVisible())
            forms << form;
    return forms;
}

inline ExportFileWidget *openForm(PlenarWindow &window)
{
    // The new form is told from those already open by comparing with this list; null means the
    // click brought up no further visible form.
    const QList<ExportFileWidget *> before = openForms();
    windowkit::child<QToolButton>(&window, "exportDataButton")->click();
    for (ExportFileWidget *form : openForms())
        if (!before.contains(form))
            return form;
    return nullptr;
}

// Boxes not named here keep the state the form opened with.
inline void choose(ExportFileWidget *form, bool excel, bool csv)
{
    windowkit::child<QCheckBox>(form, "excelCheckBox")->setChecked(excel);
    windowkit::child<QCheckBox>(form, "csvCheckBox")->setChecked(csv);
    windowkit::child<QCheckBox>(form, "statsCheckBox")->setChecked(true);
    windowkit::child<QCheckBox>(form, "meanCheckBox")->setChecked(true);
    // One table per format: no group statistics, no list of reference values.
    windowkit::child<QCheckBox>(form, "groupStatsCheckBox")->setChecked(false);
    windowkit::child<QCheckBox>(form, "listRMValuesCheckBox")->setChecked(false);
}

} // namespace exportkit
