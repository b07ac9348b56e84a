/*
 * Drives a QAQCModuleWidget through its buttons and export functions and compares what comes out:
 * banners, report text, written files and log entries. Most tests hand the panel a FakeModule,
 * whose publish() sets the report and whose run() ends with a chosen outcome; pdfExport() needs a
 * filled QAQCSecondaryCheck and moduleGone() takes the session's own module. Where log entries are
 * compared, messageCount() is taken as a mark before the export and logSince(mark) read after it,
 * so entries from earlier steps do not count. Exports that are meant to reach the disk go into a
 * QTemporaryDir, which removes itself at the end of the test.
 */
#include "logsince.h"
#include "messagecapture.h"
#include "qaqcfixture.h"
#include "testregistry.h"

#include "dataprocessor.h"
#include "log/log.h"
#include "log/logentry.h"
#include "qaqc/qaqcmodulewidget.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "widgets/overlaymessage.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace qaqctest;

namespace {

// A module whose report and outcome the test sets.
class FakeModule : public QAQCModule
{
public:
    // Returned without a parent, so whoever asks for it has to take ownership. The object name is
    // how settingsPopup() tells the panel's dialog from other top-level dialogs.
    QWidget *settingsWidget() override
    {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("fakeSettings"));
        return w;
    }
    QString name() override { return QStringLiteral("Fake"); }
    void updateReport() override {}
    // The count goes up before the signal, so a slot on finished already sees the new value. With
    // emitFinished off the run ends silently, which is the last case in bannerLifetime().
    void run() override
    {
        ++runs;
        if (emitFinished)
            emit finished(outcome);
    }
    // run() does not clear the messages, so a text added here before the click is still there when
    // the panel reacts to finished.
    void say(const QString &text)
    {
        QAQCMessage message;
        message.text = text;
        m_messages << message;
    }
    // Clearing first makes a second call replace the report instead of adding to it; form()
    // expects "second" alone. The signal comes last, when m_html is complete, because a connected
    // panel reads it at once.
    void publish(const QString &html)
    {
        clearReport();
        pushHtml(html);
        emit reportChanged(m_html);
    }

    int runs = 0;
    bool emitFinished = true;
    Status outcome = Success;
};

// isVisible() also needs the parents to be shown. A test must therefore show the panel before it
// counts banners, or the list is empty whatever the panel did.
QList<OverlayMessage *> bannersOf(QAQCModuleWidget &panel)
{
    QList<OverlayMessage *> banners;
    for (auto *b : panel.view()->findChildren<OverlayMessage *>())
        if (b->isVisible())
            banners << b;
    return banners;
}

// Keeps the order of the log, so comparing the result with a list checks the number and order of
// the entries as well as their texts.
QStringList messagesOf(const QList<QSharedPointer<LogEntry>> &entries, LogEntry::LogEntryType type)
{
    QStringList texts;
    for (const auto &e : entries)
        if (e->type() == type)
            texts << e->message();
    return texts;
}

// Gives the standard output, or an empty string when the program cannot be started or takes longer
// than 30 s. pdfExport() takes an empty result from pdfinfo as a sign that the tool is absent.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestQAQCModuleWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void form()
    {
        FakeModule module;
        // No panel exists yet, so this reportChanged has no receiver. The text can reach the view
        // only if the panel reads the module's report while it is being built.
        module.publish(QStringLiteral("<p>first</p>"));
        QAQCModuleWidget panel(&module);
        QCOMPARE(panel.objectName(), QStringLiteral("QAQCModuleWidget"));
        QCOMPARE(panel.settingsButton()->text(), QStringLiteral("Settings"));
        QCOMPARE(panel.settingsButton()->toolTip(), QStringLiteral("Adjust settings for this QAQC module"));
        QCOMPARE(panel.runButton()->toolTip(), QStringLiteral("Run this QAQC module"));
        QCOMPARE(panel.saveButton()->text(), QStringLiteral("Export"));
        QCOMPARE(panel.saveButton()->popupMode(), QToolButton::InstantPopup);
        QStringList entries;
        for (QAction *a : panel.saveButton()->menu()->actions())
            entries << a->text();
        QCOMPARE(entries, (QStringList{"HTML", "PDF"}));
        QCOMPARE(panel.view()->lineWrapMode(), QTextEdit::NoWrap);
        QCOMPARE(panel.view()->toPlainText(), QStringLiteral("first"));

        module.publish(QStringLiteral("<p>second</p>"));
        // Nothing spins the event loop between publish() and this comparison, so the view has to
        // be updated inside the emit. The same holds for the click below and the run count.
        QCOMPARE(panel.view()->toPlainText(), QStringLiteral("second"));
        panel.runButton()->click();
        QCOMPARE(module.runs, 1);
    }

    void banners_data()
    {
        // Status and type travel as int, so the two enums need no metatype declaration for QFETCH;
        // banners() casts them back or compares them as int.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        // Nothing checked: the module's reason, or that nothing was checked; never a pass.
        QTest::newRow("not run, no reason")
            << int(QAQCModule::NotRun) << int(OverlayMessage::Warning) << "Nothing was checked.";
        // The text serves twice in this row: banners() puts it into the module with say() and then
        // expects it on the banner.
        QTest::newRow("not run, with its reason") << int(QAQCModule::NotRun) << int(OverlayMessage::Warning)
                                                  << "No results to check: run the U-Pb scheme first";
        QTest::newRow("success") << int(QAQCModule::Success) << int(OverlayMessage::Info)
                                 << "This QA/QC module has passed.";
        QTest::newRow("warnings") << int(QAQCModule::SuccessWithWarnings) << int(OverlayMessage::Warning)
                                  << "This QA/QC module has passed with a warning.";
        QTest::newRow("alerts") << int(QAQCModule::SuccessWithAlerts) << int(OverlayMessage::Warning)
                                << "This QA/QC module has passed with an alert.";
        QTest::newRow("error") << int(QAQCModule::Error) << int(OverlayMessage::Error)
                               << "This QA/QC module has NOT passed.";
    }

    void banners()
    {
        QFETCH(int, status);
        QFETCH(int, type);
        QFETCH(QString, text);
        FakeModule module;
        module.outcome = QAQCModule::Status(status);
        // Picks the row by its tag, so renaming the row in banners_data() means renaming it here
        // too. Otherwise the module would have no message to give as its reason.
        if (QByteArray(QTest::currentDataTag()) == "not run, with its reason")
            module.say(text);
        QAQCModuleWidget panel(&module);
        panel.resize(500, 400);
        panel.show();
        // The click has to wait for the exposed window: hidden banners are not counted, and the
        // width check below needs a view that has its final size.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.runButton()->click();
        const QList<OverlayMessage *> shown = bannersOf(panel);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(int(shown.first()->type()), type);
        QCOMPARE(shown.first()->message(), text);
        // The product is cut to a whole number, not rounded up: a view 498 wide gives 398.4 and so
        // a banner of 398.
        QCOMPARE(shown.first()->width(), int(panel.view()->width() * 0.8f));
        QCOMPARE(shown.first()->height(), 40);
        // Every run makes one more.
        panel.runButton()->click();
        QCOMPARE(bannersOf(panel).size(), 2);
    }

    void bannerLifetime()
    {
        FakeModule module;
        QAQCModuleWidget panel(&module);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QElapsedTimer clock;
        // Started before the click, so the measured time is never shorter than the banner's real
        // age.
        clock.start();
        panel.runButton()->click();
        QTest::qWait(4000);
        // On a slow machine the 4000 ms wait can stretch. From 4900 ms on the banner may rightly
        // be gone, so the check is left out rather than failing by chance.
        if (clock.elapsed() < 4900)
            QCOMPARE(bannersOf(panel).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(bannersOf(panel).size(), 0, 4000);
        // A 5000 ms timer that fires 5 % early ends at 4750 ms, which still meets this bound,
        // while a banner that vanishes clearly too soon does not.
        QVERIFY(clock.elapsed() >= 4700); // coarse timers may fire 5 % early

        // A run that ends without finished shows none.
        module.emitFinished = false;
        panel.runButton()->click();
        // Shows that the click did reach the module, so the missing banner below comes from the
        // missing signal and not from a run that did not happen.
        QCOMPARE(module.runs, 2);
        QCOMPARE(bannersOf(panel).size(), 0);
    }

    void settingsPopup()
    {
        FakeModule module;
        QAQCModuleWidget panel(&module);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.settingsButton()->click();
        QDialog *popup = nullptr;
        // The click must return with the dialog still open. A dialog run by exec() would hold the
        // test inside the click, and this search would come too late.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->findChild<QWidget *>("fakeSettings"))
                popup = d;
        QVERIFY(popup);
        QVERIFY(popup->windowFlags() & Qt::Popup);
        // Under the button; the platform may shift a window by its frame.
        const QPoint under = panel.settingsButton()->mapToGlobal(QPoint(0, panel.settingsButton()->height()));
        // The limit is the sum of both offsets: 4 across and 2 down makes 6 and passes, 4 and 3
        // does not.
        QVERIFY2((popup->pos() - under).manhattanLength() <= 6,
                 qPrintable(QStringLiteral("%1,%2").arg(popup->x()).arg(popup->y())));
        // Turns null when the dialog is destroyed, so the wait below proves that closing also
        // deletes it. Deletion may come later through the event loop, hence the retrying check.
        QPointer<QDialog> guard(popup);
        popup->close();
        QTRY_VERIFY(guard.isNull());
    }

    void exportedHtml()
    {
        // Four cells pin the rule: a colour written as rgb(255,255,255) becomes black, while the
        // form with spaces after the commas and the named colours red and orange stay as they are.
        const QString report =
            QStringLiteral("<td style=\"color:rgb(255,255,255)\">a</td><td style=\"color:red\">b</td>"
                           "<td style=\"color:rgb(1, 2, 3)\">c</td><td style=\"color:orange\">d</td>");
        QCOMPARE(QAQCModuleWidget::exportedHtml(report),
                 QStringLiteral("<td style=\"color:black\">a</td><td style=\"color:red\">b</td>"
                                "<td style=\"color:rgb(1, 2, 3)\">c</td><td style=\"color:orange\">d</td>"));
    }

    void htmlNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        // The ending is compared without regard to case, so out.HTML is kept. The ending .htm does
        // not count as one, so out.htm becomes out.htm.html.
        QTest::newRow("no extension") << "out"
                                      << "out.html";
        QTest::newRow("upper case") << "out.HTML"
                                    << "out.HTML";
        QTest::newRow("htm") << "out.htm"
                             << "out.htm.html";
    }

    void htmlNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QTemporaryDir dir;
        FakeModule module;
        module.publish(QStringLiteral("<td style=\"color:rgb(9,9,9)\">x</td>"));
        QAQCModuleWidget panel(&module);
        const unsigned long mark = MiLog().messageCount();
        QCOMPARE(panel.exportReportTo(QAQCModuleWidget::Html, dir.filePath(name)), dir.filePath(written));
        QFile file(dir.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the module's own HTML with the colour replaced. Text taken from the
        // view's toHtml() would carry Qt's document head and fail this exact comparison.
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("<td style=\"color:black\">x</td>"));
        QCOMPARE(messagesOf(logSince(mark), LogEntry::leInformation),
                 QStringList{QStringLiteral("Saved QAQC results to %1").arg(dir.filePath(written))});
    }

    // A failed write is reported as such, never as saved.
    void htmlWriteFails()
    {
        QTemporaryDir dir;
        // A folder of that name cannot be opened as a file, whatever rights the test runs with.
        // The export is given "taken", and the added ending leads it to this folder.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.html")));
        FakeModule module;
        module.publish(QStringLiteral("<p>report</p>"));
        QAQCModuleWidget panel(&module);
        const unsigned long mark = MiLog().messageCount();
        QVERIFY(panel.exportReportTo(QAQCModuleWidget::Html, dir.filePath(QStringLiteral("taken"))).isEmpty());
        const auto entries = logSince(mark);
        QCOMPARE(messagesOf(entries, LogEntry::leInformation), QStringList());
        QCOMPARE(messagesOf(entries, LogEntry::leError),
                 QStringList{QStringLiteral("Error: Could not write QAQC results to file \"%1\".")
                                 .arg(dir.filePath(QStringLiteral("taken.html")))});
        // last() needs a non-empty list; the comparison above has already ended the test if no
        // error was logged.
        QVERIFY(entries.last()->origin().contains(QLatin1String("QAQCModuleWidget::exportQAQCReport")));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken.html"))).isDir());
    }

    void emptyReportAsksNothing()
    {
        FakeModule module;
        QAQCModuleWidget panel(&module);
        bool asked = false;
        // If the export did open a modal dialog, its nested event loop would fire this timer,
        // which notes the dialog and closes it so that the call can return instead of hanging.
        QTimer::singleShot(200, [&] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                asked = true;
                w->close();
            }
        });
        panel.exportQAQCReport(QAQCModuleWidget::Html);
        // Longer than the timer's 200 ms, so the timer has fired before asked is read and while
        // the captured local still exists.
        QTest::qWait(300);
        QVERIFY(!asked);
        QVERIFY(panel.exportReportTo(QAQCModuleWidget::Pdf, QStringLiteral("/tmp/never")).isEmpty());
    }

    // The PDF of a real report: A4 landscape, the table's texts, and the view back in the module's colours.
    void pdfExport()
    {
        clearSession();
        setMaterial(QStringLiteral("SRM"), {{QStringLiteral("Mg"), 100.0}, {QStringLiteral("Cu"), 40.0}});
        // The means are 105 against 100 for Mg, or +5 %, and 30.5 against 40 for Cu, or -23.75 %.
        addOutput(QStringLiteral("Mg24_ppm"), QStringLiteral("Mg"), {104.0, 106.0});
        addOutput(QStringLiteral("Cu63_ppm"), QStringLiteral("Cu"), {30.0, 31.0});
        addGroup(QStringLiteral("SRM"), 2, SelectionGroup::sgReferenceMaterial);
        QAQCSecondaryCheck module;
        module.setSetting(QStringLiteral("RefMat"), QStringLiteral("SRM"));
        module.run();
        QAQCModuleWidget panel(&module);
        const QString before = panel.view()->toHtml();

        // The view decodes the inline picture.
        const QString src = module.html().section(QStringLiteral("<img src=\""), 1).section(QLatin1Char('"'), 0, 0);
        // The text between the quotes of the src attribute is also the name under which the
        // document looks the image up, so it must be passed on unchanged.
        const QVariant picture = panel.view()->document()->resource(QTextDocument::ImageResource, QUrl(src));
        QVERIFY(picture.isValid());
        QCOMPARE(picture.value<QImage>().size(), QSize(850, 425));

        QTemporaryDir dir;
        const unsigned long mark = MiLog().messageCount();
        // The ending follows the chosen format, not the name: .html is no PDF ending, so .pdf is
        // added after it.
        const QString written = panel.exportReportTo(QAQCModuleWidget::Pdf, dir.filePath(QStringLiteral("out.html")));
        QCOMPARE(written, dir.filePath(QStringLiteral("out.html.pdf")));
        QCOMPARE(messagesOf(logSince(mark), LogEntry::leInformation),
                 QStringList{QStringLiteral("Saved QAQC results to %1").arg(written)});
        QCOMPARE(panel.view()->toHtml(), before);
        // Hidden files are listed too, so a temporary file left beside the PDF would show up here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.html.pdf"});

        const QString info = run(QStringLiteral("pdfinfo"), {written});
        if (info.isEmpty())
            QSKIP("pdfinfo is not installed");
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        // A4 across is 297 by 210 mm, which is about 841.9 by 595.3 points; the margin of 2 points
        // leaves room for rounding.
        QVERIFY(qAbs(size.captured(1).toDouble() - 842.0) < 2.0);
        QVERIFY(qAbs(size.captured(2).toDouble() - 595.0) < 2.0);
        // The PDF's font joins "ff" into one glyph.
        const QString text = run(QStringLiteral("pdftotext"), {written, QStringLiteral("-")})
                                 .replace(QChar(0xFB00), QStringLiteral("ff"))
                                 .simplified();
        // simplified() has turned line breaks and runs of spaces into single spaces, so a heading
        // that is wrapped in the PDF is still found as one phrase.
        for (const char *expected : {"Sum of Abs % Diffs", "Mg24_ppm", "Cu63_ppm", "Calibrant", "G_NIST610"})
            QVERIFY2(text.contains(QLatin1String(expected)), qPrintable(text));
    }

    void pdfWriteFails()
    {
        FakeModule module;
        module.publish(QStringLiteral("<p>report</p>"));
        QAQCModuleWidget panel(&module);
        QTemporaryDir dir;

        // A missing folder: the error entry only.
        unsigned long mark = MiLog().messageCount();
        const QString missing = dir.filePath(QStringLiteral("missing/out.pdf"));
        QVERIFY(panel.exportReportTo(QAQCModuleWidget::Pdf, missing).isEmpty());
        QCOMPARE(messagesOf(logSince(mark), LogEntry::leInformation), QStringList());
        QCOMPARE(messagesOf(logSince(mark), LogEntry::leError),
                 QStringList{QStringLiteral("Error: Could not write QAQC results to file \"%1\".").arg(missing)});
        // The view shows the same report after a failed export as before it, so the error path has
        // to restore whatever the export changed.
        QCOMPARE(panel.view()->toPlainText(), QStringLiteral("report"));

        // A target that cannot be replaced stays as it was, and nothing is left beside it.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.pdf")));
        // A new mark keeps the error from the missing folder out of the count below.
        mark = MiLog().messageCount();
        QVERIFY(panel.exportReportTo(QAQCModuleWidget::Pdf, dir.filePath(QStringLiteral("taken.pdf"))).isEmpty());
        QCOMPARE(messagesOf(logSince(mark), LogEntry::leError).size(), 1);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken.pdf"))).isDir());
        // The filter leaves out folders, so taken.pdf itself does not appear and an entry here
        // would be a leftover of the failed write.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // An older file of that name is replaced by a complete one.
        QFile old(dir.filePath(QStringLiteral("old.pdf")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();
        QCOMPARE(panel.exportReportTo(QAQCModuleWidget::Pdf, old.fileName()), old.fileName());
        QVERIFY(old.open(QIODevice::ReadOnly));
        // "%PDF" is the signature at the start of a PDF; had the export appended to the file, it
        // would still begin with "older".
        QVERIFY(old.readAll().startsWith("%PDF"));
    }

    // After a session reset the panel keeps its last report and lets nothing reach the gone module.
    void moduleGone()
    {
        QAQCModule *module = DataProcessor::instance()->secondaryCheck();
        // Gives the report some text without a run, so the comparison after the reset is not
        // between two empty strings.
        module->updateReport();
        QAQCModuleWidget panel(module);
        const QString report = panel.view()->toPlainText();
        QVERIFY(!report.isEmpty());
        QVERIFY(panel.runButton()->isEnabled());
        emit Session().beginSessionReset();
        emit Session().endSessionReset();
        // Objects released with deleteLater() go when control returns to the event loop; this call
        // deletes them now. After it, module is a stale address that may be compared but not
        // followed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(DataProcessor::instance()->secondaryCheck() != module);
        QVERIFY(!panel.module());
        QVERIFY(!panel.settingsButton()->isEnabled());
        QVERIFY(!panel.runButton()->isEnabled());
        QVERIFY(!panel.saveButton()->isEnabled());
        QCOMPARE(panel.view()->toPlainText(), report);
        // Called directly because click() does nothing on a disabled button. Both have to return
        // without using the deleted module.
        panel.showSettings();
        panel.exportQAQCReport(QAQCModuleWidget::Html);
    }
};

MIRELO_TEST(TestQAQCModuleWidget)
#include "tst_qaqcmodulewidget.moc"
