#pragma once

#include "windowkit.h"

#include "channels/timeseriesdata.h"
#include "modalanswer.h"
#include "selections/selectiongroup.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <armadillo>

// What the session-command tests share: modal answers, waits for loads and saves, window lists.
namespace commandskit {

// Answers Qt's own file dialogs with path (empty: cancel) and message boxes with button; records each
// modal window it saw as "file:<title>|<filters>|<directory>" or "box:<title>|<text>".
class Answers
{
public:
    QString path;
    QMessageBox::StandardButton button = QMessageBox::Cancel;
    QStringList seen;

    Answers()
        : m_answer([this](QWidget *modal) {
              if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                  seen << QStringLiteral("file:%1|%2|%3")
                              .arg(dialog->windowTitle(), dialog->nameFilters().join(QLatin1Char(',')),
                                   dialog->directory().absolutePath());
                  if (path.isEmpty()) {
                      dialog->reject();
                      return;
                  }
                  dialog->selectFile(path);
                  static_cast<QDialog *>(dialog)->accept();
              } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                  seen << QStringLiteral("box:%1|%2").arg(box->windowTitle(), box->text());
                  if (QAbstractButton *pressed = box->button(button))
                      pressed->click();
                  else
                      box->close();
              }
          })
    {
    }

private:
    appkit::ModalAnswer m_answer;
};

inline const QString s_waitText = QStringLiteral("box:mirelo|Please wait for the current operation to finish.");

// Until no session load or save runs (at most 20 s); then what they queued.
inline bool settleIo()
{
    QElapsedTimer timer;
    timer.start();
    while (Session().ioInProgress() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    windowkit::settle();
    return !Session().ioInProgress();
}

// Runs the application's event loop until something ends it; ends it with 7 after giveUpMs. The
// timer goes with the call, so it never ends a later loop.
inline int execUntilQuit(int giveUpMs)
{
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
    giveUp.start(giveUpMs);
    return QCoreApplication::exec();
}

inline QList<PlenarWindow *> sessionWindows(bool visibleOnly)
{
    QList<PlenarWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<PlenarWindow *>(widget))
            if (!visibleOnly || window->isVisible())
                windows << window;
    return windows;
}

// Every session window, the ones the commands opened among them, goes without a question.
inline void dropSessionWindows()
{
    for (PlenarWindow *window : sessionWindows(false)) {
        window->setProperty("CloseWithoutSaving", true);
        delete window;
    }
    windowkit::settle();
}

inline bool hasGroup(const QString &name)
{
    for (const QSharedPointer<SelectionGroup> &group : Session().data()->selectionGroups())
        if (group->name() == name)
            return true;
    return false;
}

inline QAction *sessionAction(PlenarWindow *window, const char *name)
{
    return windowkit::child<QAction>(window, name);
}

// One input channel and the group "Zircons", saved as it is: enough for the session writer and reader.
inline void smallSession()
{
    DataManager &store = *Session().data();
    auto time = QSharedPointer<arma::vec>::create(arma::regspace<arma::vec>(0.0, 1.0, 19.0));
    auto data = QSharedPointer<arma::vec>::create(20, arma::fill::value(5.0));
    store.registerTimeSeries(
        TimeSeriesData::tsInput,
        QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ca43"), TimeSeriesData::tsInput, time, data), false);
    store.setIndexTime(time);
    store.createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
    windowkit::settle();
    Session().setSessionModified(false);
}

} // namespace commandskit
