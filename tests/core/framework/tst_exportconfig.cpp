/*
 * Checks that ExportConfig behaves as a plain value: its defaults, copies that do not affect each
 * other, and the way through a QVariant and a queued signal. The last two need the type to be
 * known to Qt's meta-type system, because a queued call stores copies of its arguments until the
 * receiver's thread handles it.
 */
#include "plugins/exportconfig.h"
#include "testregistry.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

// Exists to have a signal that carries an ExportConfig; Q_OBJECT in a source file is why the moc
// output is included at the end.
class ConfigSender : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void configured(ExportConfig config);
};

} // namespace

class TestExportConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        const ExportConfig config;
        QVERIFY(config.name.isEmpty());
        QVERIFY(!config.created.isValid());
        QVERIFY(!config.modified.isValid());
        QCOMPARE(config.version, 0);
        QVERIFY(config.options.isEmpty());
        // A missing option reads as false and as an empty text.
        QCOMPARE(config.options.value(QStringLiteral("stats")).toBool(), false);
        QCOMPARE(config.options.value(QStringLiteral("channels")).toString(), QString());
    }

    void copiesAreIndependent()
    {
        const QDateTime now = QDateTime::currentDateTime();
        ExportConfig original(QStringLiteral("Results"), now, now, 1, {{"stats", true}, {"channels", "Inputs;"}});
        ExportConfig copy = original;
        // The insert must change the copy's map alone: the original still reads true afterwards.
        copy.options.insert(QStringLiteral("stats"), false);
        copy.name = QStringLiteral("Other");
        QCOMPARE(original.options.value(QStringLiteral("stats")).toBool(), true);
        QCOMPARE(original.name, QStringLiteral("Results"));
        QCOMPARE(copy.created, now);
        QCOMPARE(copy.version, 1);
    }

    void travelsInVariantAndQueuedSignal()
    {
        // Qt finds the argument types of connections and calls made by name through this text, so
        // it has to match the spelling in the signatures.
        QCOMPARE(QMetaType::typeName(qMetaTypeId<ExportConfig>()), "ExportConfig");
        const ExportConfig config(QStringLiteral("Queued"), QDateTime(), QDateTime(), 1, {{"excel", true}});
        const QVariant variant = QVariant::fromValue(config);
        QCOMPARE(variant.value<ExportConfig>().name, QStringLiteral("Queued"));

        ConfigSender sender;
        ExportConfig received;
        QObject receiver;
        connect(
            &sender, &ConfigSender::configured, &receiver, [&](ExportConfig c) { received = c; }, Qt::QueuedConnection);
        QThread *worker = QThread::create([&] { emit sender.configured(config); });
        // The signal is emitted on the worker while this thread blocks in wait(), so received is
        // filled only when QTRY_COMPARE runs the event loop. By then the worker is deleted; the
        // queued call carries its own copy.
        worker->start();
        worker->wait();
        delete worker;
        QTRY_COMPARE(received.name, QStringLiteral("Queued"));
        QCOMPARE(received.options.value(QStringLiteral("excel")).toBool(), true);
    }
};

MIRELO_TEST(TestExportConfig)
#include "tst_exportconfig.moc"
