#pragma once

#include "fakekr2hub.h"
#include "testpaths.h"

#include "kr2/kr2client.h"
#include "kr2/kr2clientthread.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <iostream>
#include <sstream>

namespace kr2test {

// Links the one client to the hub and waits until the link is up (connected flag set).
inline bool connectClient(const QString &url, int timeoutMs = 10000)
{
    KR2Client::instance()->connectToHub(url);
    QElapsedTimer clock;
    clock.start();
    while (!KR2Client::instance()->isConnected() && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    QTest::qWait(20); // the connected signal, emitted before the flag was set, arrives
    return KR2Client::instance()->isConnected();
}

// Ends the client's current link and waits until its thread has finished and its signals arrived.
inline void disconnectClient()
{
    KR2ClientThread *thread = KR2Client::instance()->clientThread();
    if (!thread)
        return;
    thread->requestInterruption();
    QVERIFY(thread->wait(15000));
    QCoreApplication::sendPostedEvents();
    QTest::qWait(20);
}

// What reaches the standard wide output while the object lives.
class WideOutputCapture
{
public:
    WideOutputCapture() : m_previous(std::wcout.rdbuf(m_stream.rdbuf())) {}
    ~WideOutputCapture() { std::wcout.rdbuf(m_previous); }
    QString text() const { return QString::fromStdWString(m_stream.str()); }

private:
    std::wstringstream m_stream;
    std::wstreambuf *m_previous;
};

inline QString testData(const QString &name)
{
    return testPath(MIRELO_TEST_DATA_DIR "/kr2/") + name;
}

inline nlohmann::json readJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json();
    return nlohmann::json::parse(file.readAll().toStdString());
}

// The recorded arguments of the last call of a method, as JSON text.
inline QString lastArguments(const FakeKr2Hub &hub, const QString &method)
{
    const auto calls = hub.invocationsOf(method);
    return calls.isEmpty() ? QString() : QString::fromStdString(calls.last().value("A", nlohmann::json()).dump());
}

} // namespace kr2test

#include "import/importhelper.h"
#include "plugins/pluginmanager.h"
#include "records/importedlaserlogfile.h"
#include "records/importedmassspecfile.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QSettings>
#include <QTemporaryDir>

namespace kr2test {

// 2015-10-29 15:06:01 UTC, the acquisition time of the made-up runs.
inline double runStart()
{
    return double(QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1), Qt::UTC).toMSecsSinceEpoch()) / 1000.0;
}

// An instrument export of 60 s in steps of 0.1 s whose signal is high from highFrom to highTo seconds.
inline QByteArray agilentRun(double highFrom, double highTo)
{
    QByteArray text = "C:\\ICPMH\\1\\DATA\\15J29m00.B\\RUN.D\nIntensity Vs Time,CPS\n"
                      "Acquired      : Oct 29 2015  03:06:01 pm using AcqMethod OB102915.m\n"
                      "Time [Sec],Ca43,Sr88\n";
    for (int i = 0; i <= 600; ++i) {
        const double t = i * 0.1;
        const bool high = t >= highFrom && t < highTo;
        text += QByteArray::number(t, 'f', 3) + ',' + (high ? "10000.00" : "100.00") + ',' +
                (high ? "5000.00" : "50.00") + '\n';
    }
    return text;
}

inline QString writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// An empty session with the instrument importers found.
inline void resetSession()
{
    static const bool found = (Plugins().findPlugins(), true);
    Q_UNUSED(found)
    Session().data()->reset();
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
}

// A data-file record without channels, from start to end.
inline QSharedPointer<ImportedMassSpecFile> addDataFileRecord(double start, double end)
{
    auto file = QSharedPointer<ImportedMassSpecFile>::create();
    file->setStartTimestamp(start);
    file->setEndTimestamp(end);
    Session().data()->appendFileToFileList(file);
    return file;
}

inline QString realStd1()
{
    return QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/STD-1.csv");
}

// How many selections of all groups bear the name.
inline int selectionsNamed(const QString &name)
{
    int count = 0;
    for (const auto &group : Session().data()->selectionGroups())
        for (const auto &selection : group->selections())
            count += selection->name() == name;
    return count;
}

} // namespace kr2test

#include <QApplication>
#include <QTimer>

#include <functional>

namespace kr2test {

// Acts on the next modal window as soon as it is up (message boxes, input dialogs).
inline void whenModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

} // namespace kr2test
