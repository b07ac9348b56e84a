/*
 * Tests the report, the settings and the messages of QAQCModule through a subclass that only
 * counts its report updates. Pushed text and figures gather without a signal; reportChanged comes
 * with invalidateReport() and clearReport(). Setting a value asks for a report update, whereas
 * giving a default or loading stored settings does not, and the counter is how the tests tell
 * these apart.
 */
#include "plugins/qaqcmodule.h"
#include "testregistry.h"

#include <QBuffer>
#include <QJsonArray>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts its report updates.
class CountingModule : public QAQCModule
{
    Q_OBJECT
public:
    QWidget *settingsWidget() override { return nullptr; }
    QString name() override { return QStringLiteral("Counting"); }
    int updates = 0;

public Q_SLOTS:
    void updateReport() override { ++updates; }
    void run() override {}
};

// The image is not square and has a single coloured pixel off its centre on a transparent ground,
// so swapped axes, a flip or lost transparency would show in a comparison.
QPixmap picture()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(1, 2, QColor(200, 10, 30));
    return QPixmap::fromImage(image);
}

} // namespace

class TestQAQCModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshModule()
    {
        CountingModule module;
        QCOMPARE(module.status(), QAQCModule::NotRun);
        QVERIFY(!module.isEnabled());
        QVERIFY(!module.isPTAction());
        QVERIFY(module.html().isEmpty());
        QVERIFY(module.figures().isEmpty());
        QVERIFY(module.messages().isEmpty());
        QVERIFY(module.settings().isEmpty());
        QVERIFY(!module.parent());
        module.setEnabled(true);
        module.setPTAction(true);
        QVERIFY(module.isEnabled() && module.isPTAction());
    }

    void reportTexts()
    {
        CountingModule module;
        QSignalSpy changed(&module, &QAQCModule::reportChanged);
        module.pushHtml(QStringLiteral("<p>one</p>"));
        module.pushFigure(picture());
        // Pushing stays silent, so a report can be put together from many pieces without a signal
        // for each.
        QCOMPARE(changed.count(), 0);

        // Replaces the text with the notice but keeps the figure; clearReport() below drops both.
        module.invalidateReport();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toString(),
                 QStringLiteral("This report is blank because a DRS started to run, but failed."));
        QCOMPARE(module.html(), changed.last().at(0).toString());
        QCOMPARE(module.figures().size(), 1);

        module.clearReport();
        QCOMPARE(changed.count(), 2);
        // The signal is sent for the empty report as well, so that a view can clear itself.
        QCOMPARE(changed.last().at(0).toString(), QString());
        QVERIFY(module.html().isEmpty());
        QVERIFY(module.figures().isEmpty());
    }

    void inlineFigures()
    {
        CountingModule module;
        QSignalSpy changed(&module, &QAQCModule::reportChanged);
        const QPixmap figure = picture();
        module.pushFigure(figure);
        // The same picture again: it must appear a second time and not be merged with the first.
        module.pushFigure(figure);
        QImage image = figure.toImage();
        module.pushImage(image);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(module.figures().size(), 3);

        const QRegularExpression element(QStringLiteral("<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\"/>"));
        auto matches = element.globalMatch(module.html());
        int count = 0;
        int covered = 0;
        while (matches.hasNext()) {
            const auto match = matches.next();
            // Adds up the length of the matches. If the sum equals the size of the whole text,
            // nothing stands between or around the elements.
            covered += match.capturedLength();
            QImage decoded;
            QVERIFY(decoded.loadFromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG"));
            // QImage's comparison also looks at the pixel format, which may change on the way
            // through PNG or a pixmap, so both sides are converted first.
            QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
            ++count;
        }
        QCOMPARE(count, 3);
        QCOMPARE(covered, module.html().size());

        // The element holds the file QPixmap::save writes; the list holds the pictures themselves.
        QByteArray saved;
        QBuffer buffer(&saved);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && figure.save(&buffer, "PNG"));
        QVERIFY(module.html().startsWith(QStringLiteral("<img src=\"data:image/png;base64,") +
                                         QString::fromLatin1(saved.toBase64()) + QStringLiteral("\"/>")));
        for (const QVariant &stored : module.figures())
            QCOMPARE(stored.value<QPixmap>().toImage().convertToFormat(QImage::Format_ARGB32),
                     image.convertToFormat(QImage::Format_ARGB32));

        // A null picture gives an empty element, as it did when saved directly.
        CountingModule blank;
        blank.pushImage(QImage());
        QCOMPARE(blank.html(), QStringLiteral("<img src=\"data:image/png;base64,\"/>"));
        // The null picture still takes its place in the list, so the figures match the elements in
        // the text one to one.
        QCOMPARE(blank.figures().size(), 1);
        QVERIFY(blank.figures().first().value<QPixmap>().isNull());
    }

    void settingsAndUpdates()
    {
        CountingModule module;
        module.setSetting(QStringLiteral("a"), 1);
        QCOMPARE(module.updates, 1);
        // Setting the same value again still updates the report: the count goes from 1 to 2.
        module.setSetting(QStringLiteral("a"), 1);
        QCOMPARE(module.updates, 2);
        // A whole map counts as one update, and handing the module its own settings back is no
        // exception.
        module.setSettings(module.settings());
        QCOMPARE(module.updates, 3);
        // A default does not replace a value that is there, so "a" stays 1, while the missing "b"
        // becomes 7.
        module.setDefaultSetting(QStringLiteral("a"), 5);
        module.setDefaultSetting(QStringLiteral("b"), 7);
        QCOMPARE(module.updates, 3);
        QCOMPARE(module.settings().value(QStringLiteral("a")).toInt(), 1);
        QCOMPARE(module.settings().value(QStringLiteral("b")).toInt(), 7);
        // Called by name, as a script would; the argument types given here have to match the
        // declared signature.
        QVERIFY(QMetaObject::invokeMethod(&module, "setSetting", Q_ARG(QString, "c"), Q_ARG(QVariant, true)));
        QCOMPARE(module.updates, 4);
    }

    void jsonForm()
    {
        CountingModule module;
        module.setSettings({{"count", 3}, {"label", "x"}, {"list", QVariantList{1, "two"}}});
        // The key "stale" is there to show that settingsToJson() replaces the object's content and
        // does not add to it.
        QJsonObject json{{"stale", true}};
        module.settingsToJson(json);
        QCOMPARE(json.keys(), (QStringList{"count", "label", "list"}));
        QCOMPARE(json.value(QStringLiteral("list")).toArray().size(), 2);

        const int updates = module.updates;
        // Loading must not touch the report, so the count stays the same.
        module.loadSettings(json);
        QCOMPARE(module.updates, updates);
        // JSON has a single number type, so the integer 3 comes back as the double 3.0; code that
        // reads settings cannot rely on the stored type.
        QCOMPARE(module.settings().value(QStringLiteral("count")).userType(), int(QMetaType::Double));
        QCOMPARE(module.settings().value(QStringLiteral("count")).toDouble(), 3.0);
        // Loading replaces all settings and does not merge, so an empty object leaves none.
        module.loadSettings(QJsonObject());
        QVERIFY(module.settings().isEmpty());
    }

    void messagesTravelQueued()
    {
        // The registered name includes the enclosing class, just as the signal's signature spells
        // it.
        QCOMPARE(QMetaType::typeName(qMetaTypeId<QAQCModule::QAQCMessage>()), "QAQCModule::QAQCMessage");
        CountingModule module;
        QObject receiver;
        QString text;
        // Queued although both objects live in this thread: the message is copied into an event,
        // and text changes only when the event loop runs.
        connect(
            &module, &QAQCModule::message, &receiver, [&](QAQCModule::QAQCMessage m) { text = m.text; },
            Qt::QueuedConnection);
        QAQCModule::QAQCMessage message;
        message.text = QStringLiteral("outside");
        message.level = QAQCModule::AlertMessage;
        emit module.message(message);
        QTRY_COMPARE(text, QStringLiteral("outside"));
        module.clearMessages();
        QVERIFY(module.messages().isEmpty());
    }
};

MIRELO_TEST(TestQAQCModule)
#include "tst_qaqcmodule.moc"
