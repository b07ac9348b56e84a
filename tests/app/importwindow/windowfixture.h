#pragma once

#include "base/settings.h"
#include "import/datafilesmodel.h"
#include "import/importsettings.h"
#include "import/importwidget.h"
#include "import/logsamplesmodel.h"
#include "log/log.h"
#include "log/logentry.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "session/sessionmanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QPair>
#include <QString>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

// Small data files, laser logs and window helpers for the import window's tests.
namespace wfx {

// 2015-10-29 15:00:00 UTC.
inline QDateTime base()
{
    return QDateTime(QDate(2015, 10, 29), QTime(15, 0), Qt::UTC);
}

inline double baseSeconds()
{
    return double(base().toMSecsSinceEpoch()) / 1000.0;
}

inline QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// An instrument export of the kind the Agilent reader takes: acquired at base() + startSeconds,
// sampleName in its first line, points every step seconds, each channel's value from value(t).
inline QByteArray agilentCsv(const QString &sampleName, double startSeconds, int points, double step,
                             const QStringList &channels, const std::function<double(int, double)> &value)
{
    const QDateTime acquired = base().addMSecs(qint64(std::llround(startSeconds * 1000.0)));
    QByteArray text = "C:\\ICPMH\\1\\DATA\\run.B\\" + sampleName.toUtf8() + ".D\n";
    text += "Intensity Vs Time,CPS\n";
    text += "Acquired      : " + acquired.toString(QStringLiteral("MMM dd yyyy  hh:mm:ss ap")).toUtf8() +
            " using AcqMethod test.m\n";
    text += "Time [Sec]";
    for (const QString &c : channels)
        text += "," + c.toUtf8();
    text += "\n";
    for (int i = 0; i < points; ++i) {
        const double t = 0.25 + i * step;
        text += QByteArray::number(t, 'f', 3);
        for (int c = 0; c < channels.size(); ++c)
            text += "," + QByteArray::number(value(c, t), 'f', 2);
        text += "\n";
    }
    return text;
}

// One laser-on span of a log, in seconds after base() on the log clock.
struct Shot
{
    QByteArray name;
    double start;
    double end;
};

// The laser controller's header: names after ", ".
const QByteArray kLogHeader =
    "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), Intended X(um), "
    "Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), Spot Type, Spot Size (um)";

inline QByteArray logText(const QList<Shot> &shots)
{
    auto row = [](double at, int sequence, const QByteArray &name, const char *state) {
        const QDateTime when = base().addMSecs(qint64(std::llround(at * 1000.0)));
        return when.toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz")).toUtf8() + ',' + QByteArray::number(sequence) +
               ",1,3," + name + ",10,20,0,0,5," + state + ",10,Spot,35\n";
    };
    QByteArray text = kLogHeader + "\n";
    int sequence = 1;
    for (const Shot &shot : shots) {
        text += row(shot.start - 0.001, sequence, shot.name, "Off");
        text += row(shot.start, sequence, shot.name, "On");
        text += row(shot.end - 0.001, sequence, shot.name, "On");
        text += row(shot.end, sequence, shot.name, "Off");
        ++sequence;
    }
    return text;
}

inline void useAgilentDates()
{
    Settings::instance()->setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
}

// Every key the window stores, removed.
inline void clearWindowSettings()
{
    QSettings *settings = Settings::instance();
    const QString format = settings->value(QStringLiteral("agilentDateFormat")).toString();
    settings->clear();
    if (!format.isEmpty())
        settings->setValue(QStringLiteral("agilentDateFormat"), format);
}

template <typename T> T *child(QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

inline DataFilesModel *dataModel(ImportWidget *w)
{
    return child<DataFilesModel>(w, "dataFilesModel");
}

inline LogSamplesModel *logModel(ImportWidget *w)
{
    return child<LogSamplesModel>(w, "logSamplesModel");
}

// Scans folder and waits until both models have loaded.
inline bool scanAndWait(ImportWidget *w, const QString &folder, int timeout = 20000)
{
    QSignalSpy data(dataModel(w), &DataFilesModel::dataProcessed);
    QSignalSpy logs(logModel(w), &LogSamplesModel::logsProcessed);
    w->scanFolder(folder);
    QElapsedTimer clock;
    clock.start();
    while ((data.isEmpty() || logs.isEmpty()) && clock.elapsed() < timeout)
        QTest::qWait(10);
    return !data.isEmpty() && !logs.isEmpty();
}

// Moves the window to the baselines page and presses Import; waits until it is gone.
inline bool importFromWindow(ImportWidget *window)
{
    QPointer<ImportWidget> w = window;
    auto *next = child<QPushButton>(w, "continueButton");
    while (child<QStackedWidget>(w, "stackedWidget")->currentIndex() < 3)
        next->click();
    if (!QTest::qWaitFor([&w]() { return !w->previewing(); }, 10000))
        return false;
    next->click();
    return QTest::qWaitFor([&w]() { return w.isNull(); }, 10000);
}

// Answers the next modal window with answer (on a timer); text receives what it showed.
inline void answerNextModal(QObject *owner, const std::function<void(QWidget *)> &answer)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(5);
    // Gives up after a while, so that a test that failed early leaves no answer behind.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, ticks]() {
        if (++*ticks > 3000) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        // Progress dialogs are watched, not answered.
        if (!modal || modal->property("answeredByTest").toBool() || modal->inherits("QProgressDialog"))
            return;
        modal->setProperty("answeredByTest", true);
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

// Presses the message box's button of that kind and keeps its text.
inline std::function<void(QWidget *)> pressButton(QMessageBox::StandardButton button, QString *text = nullptr,
                                                  QString *title = nullptr)
{
    return [button, text, title](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            modal->close();
            return;
        }
        if (text)
            *text = box->text();
        if (title)
            *title = box->windowTitle();
        if (QAbstractButton *pressed = box->button(button))
            pressed->click();
        else
            box->close();
    };
}

// The last lines of the application log, for failure messages.
inline QString logTail(int lines = 3)
{
    QStringList tail;
    const auto entries = MiLog().entries();
    for (auto it = entries.rbegin(); it != entries.rend() && tail.size() < lines; ++it)
        if (*it)
            tail.prepend((*it)->message());
    return tail.join(QLatin1String(" | "));
}

// Whether an entry of the application log holds the text.
inline bool logHolds(const QString &text)
{
    for (const auto &entry : MiLog().entries())
        if (entry && entry->message().contains(text))
            return true;
    return false;
}

// The session's reference materials replaced: each name with that many results (U-Pb ones too
// when uPb), added in the order given (names may repeat).
struct Material
{
    QString name;
    int results = 0;
    bool uPb = false;
};

inline void setMaterials(const QList<Material> &materials)
{
    ReferenceMaterialManager *rms = Session().RMs();
    // Renamed first, so that materials sharing a name can be removed one by one.
    int gone = 0;
    for (ReferenceMaterial *rm : rms->referenceMaterials()) {
        const QString name = QStringLiteral("removed-by-test-%1").arg(gone++);
        rm->setProperty(QStringLiteral("Name"), name);
        rms->removeReferenceMaterial(name);
    }
    for (const Material &m : materials) {
        auto *rm = new ReferenceMaterial();
        rm->setProperty(QStringLiteral("Name"), m.name);
        for (int i = 0; i < m.results; ++i)
            rm->addResult(QStringLiteral("E%1").arg(i), 1.0, 0.1);
        if (m.uPb) {
            rm->addResult(QStringLiteral("206Pb/238U"), 0.1, 0.01, Result::ratio);
            rm->addResult(QStringLiteral("207Pb/235U"), 1.0, 0.01, Result::ratio);
        }
        rms->addReferenceMaterial(rm);
    }
}

// A laser log of the samples, for the models that take records.
inline LogSamplesModel::LogFile logFile(const QList<LogSample> &samples, const QString &path = "/data/log.csv")
{
    LogSamplesModel::LogFile file;
    file.path = path;
    file.name = QFileInfo(path).fileName();
    file.samples = samples;
    for (const LogSample &s : samples)
        file.texts << s.name;
    if (!samples.isEmpty()) {
        file.start = QDateTime::fromMSecsSinceEpoch(qint64(samples.first().start * 1000.0), Qt::UTC);
        file.end = QDateTime::fromMSecsSinceEpoch(qint64(samples.last().end * 1000.0), Qt::UTC);
    }
    return file;
}

inline LogSample sample(const QString &name, double start, double end, const QString &destination = QString(),
                        double offset = 0.0, bool excluded = false)
{
    LogSample s;
    s.name = name;
    s.start = start;
    s.end = end;
    s.destination = destination;
    s.offset = offset;
    s.excluded = excluded;
    return s;
}

// A run: files data files of 40 s, file i acquired 100 i + 13 i^2 s after the first, with one ablation
// from 10 s to 25 s after its start (counts 1e5 against 100), and a laser log of the shots whose
// clock reads lag seconds behind the data's. Sample names "S0", "S1", ...
inline void writeRun(const QString &folder, int files, double lag, const QStringList &names = QStringList())
{
    QList<Shot> shots;
    for (int i = 0; i < files; ++i) {
        // Irregular spacing: no shift other than the lag lines two ablations up at once.
        const double start = 100.0 * i + 13.0 * i * i;
        const auto value = [](int channel, double t) {
            const bool on = t >= 10.0 && t <= 25.0;
            return (on ? 1e5 : 100.0) / (channel + 1);
        };
        writeFile(QDir(folder).filePath(QStringLiteral("file%1.csv").arg(i)),
                  agilentCsv(QStringLiteral("F%1").arg(i), start, 160, 0.25, {"Ca43", "Sr88"}, value));
        const QString name = i < names.size() ? names.at(i) : QStringLiteral("S%1").arg(i);
        shots << Shot{name.toUtf8(), start + 10.0 - lag, start + 25.0 - lag};
    }
    writeFile(QDir(folder).filePath(QStringLiteral("laser.csv")), logText(shots));
}

// Exactly these rows of the table selected.
inline void selectRows(QTableView *view, const QList<int> &rows)
{
    view->selectionModel()->clearSelection();
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The offsets of the log model's samples, in model order.
inline QList<double> offsets(ImportWidget *w)
{
    QList<double> out;
    for (const LogSample &s : logModel(w)->samples())
        out << s.offset;
    return out;
}

} // namespace wfx
