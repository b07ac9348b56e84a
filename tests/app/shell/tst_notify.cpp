#include "appkit.h"
#include "testapplication.h"
#include "testregistry.h"

#include "base/logger.h"
#include "base/mpapplication.h"

#include <QPushButton>
#include <QtTest>

#include <stdexcept>

MIRELO_TEST_APPLICATION(MPApplication)

namespace {

// Throws "boom" from its first user event and counts the ones it handled.
class Thrower : public QObject
{
public:
    int handled = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (m_throw) {
            m_throw = false;
            throw std::runtime_error("boom");
        }
        ++handled;
        return true;
    }

private:
    bool m_throw = true;
};

} // namespace

// The application object's last net for exceptions that escape an event handler.
class TestNotify : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        appkit::enterTemporaryWorkingFolder();
        QVERIFY(qobject_cast<MPApplication *>(qApp));
    }

    void exceptionCostsOnlyItsEvent_data()
    {
        QTest::addColumn<bool>("click");
        QTest::addColumn<QString>("logged");
        QTest::newRow("slot throws on a click")
            << true << "Uncaught exception: boom (receiver QObject, event MetaCall)";
        QTest::newRow("event handler throws") << false << "Uncaught exception: boom (receiver QObject, event User)";
    }

    void exceptionCostsOnlyItsEvent()
    {
        QFETCH(bool, click);
        QFETCH(QString, logged);
        appkit::LoggerCapture capture(Logger());
        int handled = 0;
        if (click) {
            // Qt's widget libraries are built without exception support: a throw through the click's
            // own frames skips their clean-ups (a guard's reference to the button is never released).
            // The slot runs queued, from an event of its own, so the click is over when it throws.
            QPushButton button(QStringLiteral("Boom"));
            QObject receiver;
            connect(
                &button, &QPushButton::clicked, &receiver,
                [&handled] {
                    if (++handled == 1)
                        throw std::runtime_error("boom");
                },
                Qt::QueuedConnection);
            QTest::mouseClick(&button, Qt::LeftButton);
            QTest::mouseClick(&button, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(&receiver);
        } else {
            Thrower thrower;
            QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
            QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
            QCoreApplication::sendPostedEvents(&thrower);
            handled = 1 + thrower.handled;
        }
        QCOMPARE(handled, 2);
        const std::vector<appkit::LoggedLine> lines = capture.lines();
        QCOMPARE(int(lines.size()), 1);
        QCOMPARE(lines.front().level, spdlog::level::critical);
        QCOMPARE(QString::fromStdString(lines.front().message), logged);
    }

    void notifyReturnsFalseAfterAnException()
    {
        appkit::LoggerCapture capture(Logger());
        Thrower thrower;
        QEvent first(QEvent::User);
        QCOMPARE(qApp->notify(&thrower, &first), false);
        QEvent second(QEvent::User);
        QCOMPARE(qApp->notify(&thrower, &second), true);
        QCOMPARE(thrower.handled, 1);
        QCOMPARE(int(capture.lines().size()), 1);
    }
};

MIRELO_TEST(TestNotify)
#include "tst_notify.moc"
