/*
 * Gives preference tests a clean settings store, a temporary folder of reference materials and
 * scripted answers to modal windows. A test first runs startClean, then builds a MaterialFolder,
 * and creates a Modals before the click that opens a dialog, because that click does not return
 * until the dialog is closed. The action makers below it build the answers that Modals hands out
 * in order. The remaining helpers read back log lines and files for the checks.
 */
#pragma once

#include "appkit.h"
#include "messagecapture.h"

#include "base/appresources.h"
#include "base/logger.h"
#include "base/settings.h"
#include "refmat/referencematerialmanager.h"
#include "session/sessionmanager.h"
#include "widgets/widgetkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace prefskit {

// The nine built-in materials, by file name.
inline QStringList builtInFiles()
{
    return {QStringLiteral("G_BCR2G.json"),   QStringLiteral("G_BHVO2G.json"),    QStringLiteral("G_GSD1G.json"),
            QStringLiteral("G_NIST610.json"), QStringLiteral("G_NIST612.json"),   QStringLiteral("Z_91500.json"),
            QStringLiteral("Z_GJ1.json"),     QStringLiteral("Z_Plesovice.json"), QStringLiteral("Z_Temora2.json")};
}

// Every test starts from an empty store and a log of its own.
inline void startClean()
{
    appkit::enterTemporaryWorkingFolder();
    // Qt's own dialogs are widgets, so Modals can find and drive a file dialog; a native one would
    // be out of its reach.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    initAppResources();
    Settings::instance()->clear();
    Settings::instance()->sync();
}

// A temporary reference-material folder that the session's manager reads, holding the given built-in files
// (all nine by default).
class MaterialFolder
{
public:
    explicit MaterialFolder(const QStringList &files = builtInFiles())
    {
        for (const QString &name : files) {
            QFile::copy(QStringLiteral(":/reference_materials/") + name, m_dir.filePath(name));
            // Files copied out of Qt resources are read-only. Without the owner's write permission
            // a later writeFile on them would fail.
            QFile::setPermissions(m_dir.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        Session().RMs()->changeRMFolder(m_dir.path());
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
};

// What a modal window showed.
struct Seen
{
    // One of "box", "input", "file" or "dialog". Only a box fills informative and only a file
    // dialog fills directory.
    QString kind;
    QString title;
    QString text;
    QString informative;
    QString directory;
};

// Answers the next modal windows in turn with the given actions and notes what each showed.
class Modals
{
public:
    using Action = std::function<void(QWidget *)>;

    explicit Modals(QList<Action> actions)
        : m_answer([this, actions](QWidget *modal) mutable {
              // The lambda is mutable because it uses up its own copy of the actions, one for each
              // window. It captures this, so a Modals must stay where it was built.
              Seen s;
              s.title = modal->windowTitle();
              if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                  s.kind = QStringLiteral("box");
                  s.text = box->text();
                  s.informative = box->informativeText();
              } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
                  s.kind = QStringLiteral("input");
                  s.text = input->labelText();
              } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                  s.kind = QStringLiteral("file");
                  s.directory = dialog->directory().absolutePath();
              } else {
                  s.kind = QStringLiteral("dialog");
              }
              // Noted before the action runs, since the action usually closes the window. A dialog
              // beyond the last action is rejected, so an unexpected one shows up in seen and does
              // not block the test.
              seen << s;
              if (!actions.isEmpty())
                  actions.takeFirst()(modal);
              else if (auto *dialog = qobject_cast<QDialog *>(modal))
                  dialog->reject();
          })
    {
    }
    // Declared before m_answer, so it exists before the first window is answered and outlives the
    // answering object.
    QList<Seen> seen;

private:
    widgetkit::ModalAnswer m_answer;
};

inline Modals::Action press(QMessageBox::StandardButton which)
{
    // The box must offer this button, as button() returns null for one it lacks.
    return [which](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(which)->click(); };
}

inline Modals::Action typeName(const QString &name)
{
    return [name](QWidget *modal) {
        auto *input = qobject_cast<QInputDialog *>(modal);
        input->setTextValue(name);
        input->accept();
    };
}

inline Modals::Action chooseFile(const QString &path)
{
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    };
}

inline Modals::Action cancel()
{
    return [](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); };
}

// The log lines of the program logger at that level.
inline QStringList logged(const appkit::LoggerCapture &capture, spdlog::level::level_enum level)
{
    QStringList lines;
    for (const appkit::LoggedLine &line : capture.lines())
        if (line.level == level)
            lines << QString::fromStdString(line.message);
    return lines;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace prefskit
