/*
 * Logs through spdlog loggers whose sink writes into a QTextEdit, then inspects the resulting
 * document. Each test builds its own view and logger, logs, and processes events before reading
 * the text. The checks cover which lines remain at the limit, which characters carry a level
 * colour, and whether non-ASCII text matches what a file sink writes.
 */
#include "appkit.h"
#include "testregistry.h"

#include "base/texteditsink.h"

#include <spdlog/sinks/basic_file_sink.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

// The character format inside the first occurrence of text in the view.
QTextCharFormat formatAt(QTextEdit &edit, const QString &text)
{
    // A successful find() returns a cursor that selects the match; a null cursor means the text is
    // not there.
    QTextCursor cursor = edit.document()->find(text);
    if (cursor.isNull())
        return QTextCharFormat();
    // charFormat() describes the character before the cursor. At the start of "info" that would be
    // the opening bracket, so the cursor moves one further, to just after the first letter.
    cursor.setPosition(cursor.selectionStart() + 1);
    return cursor.charFormat();
}

} // namespace

// The log window's sink: line limit, level colours, text decoding.
class TestLogWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsTheNewestLines()
    {
        QTextEdit edit;
        // The sink gets a plain pointer to the view. The view is declared first, so it is
        // destroyed after the logger that holds the sink.
        spdlog::logger logger("mirelo-plenar", std::make_shared<TextEditSink>(&edit, 5000));
        int mostBlocks = 0;
        for (int i = 1; i <= 6000; ++i) {
            logger.info("line {}", i);
            QCoreApplication::processEvents();
            // The peak is recorded after every line, so a document that grew past the limit and
            // was trimmed later would still be noticed.
            mostBlocks = std::max(mostBlocks, edit.document()->blockCount());
        }
        // Each line ends in a line feed: the lines and one empty block after them.
        QCOMPARE(mostBlocks, 5001);
        QTextDocument *document = edit.document();
        QCOMPARE(document->blockCount(), 5001);
        QVERIFY(document->firstBlock().text().endsWith(QLatin1String("[info] line 1001")));
        // The last block is the empty one after the final line feed, so the newest line is the
        // block before it.
        QVERIFY(document->lastBlock().previous().text().endsWith(QLatin1String("[info] line 6000")));
        QVERIFY(document->find(QStringLiteral("line 1000")).isNull());
    }

    void levelNamesAreColoured_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        // An invalid QColor stands for no background; of these rows only critical sets one.
        QTest::newRow("trace") << int(spdlog::level::trace) << "[trace]" << QColor(Qt::gray) << QColor();
        QTest::newRow("debug") << int(spdlog::level::debug) << "[debug]" << QColor(Qt::cyan) << QColor();
        QTest::newRow("info") << int(spdlog::level::info) << "[info]" << QColor(Qt::green) << QColor();
        QTest::newRow("warning") << int(spdlog::level::warn) << "[warning]" << QColor(Qt::yellow) << QColor();
        QTest::newRow("error") << int(spdlog::level::err) << "[error]" << QColor(Qt::red) << QColor();
        QTest::newRow("critical") << int(spdlog::level::critical) << "[critical]" << QColor(Qt::white)
                                  << QColor(Qt::red);
    }

    void levelNamesAreColoured()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QTextEdit edit;
        // Taken before anything is logged, as the reference for the uncoloured parts of the line.
        const QTextCharFormat plain = edit.currentCharFormat();
        spdlog::logger logger("mirelo-plenar", std::make_shared<TextEditSink>(&edit, 5000));
        // A new spdlog logger starts at info and would drop the trace and debug rows.
        logger.set_level(spdlog::level::trace);
        logger.log(spdlog::level::level_enum(level), "message text");
        QCoreApplication::processEvents();

        // Cuts off the brackets, so "[info]" is looked up as "info". The time and logger name
        // before it do not contain the level names, so the first match is the right one.
        const QTextCharFormat colored = formatAt(edit, name.mid(1, name.size() - 2));
        QCOMPARE(colored.foreground().color(), foreground);
        QCOMPARE(colored.background().style() != Qt::NoBrush, background.isValid());
        if (background.isValid())
            QCOMPARE(colored.background().color(), background);
        // The brackets, the time and the message keep the view's own format.
        QCOMPARE(formatAt(edit, QStringLiteral("message text")), plain);
        // The character examined here is the opening bracket, which must stay uncoloured.
        QCOMPARE(formatAt(edit, QStringLiteral("[mirelo-plenar]")), plain);
    }

    // A line with letters beyond ASCII reads the same in the window and in the file.
    void linesAreDecodedAsUtf8()
    {
        QTemporaryDir folder;
        const std::string path = folder.filePath(QStringLiteral("window.log")).toStdString();
        QTextEdit edit;
        // One log call feeds both sinks, so the two lines share one time stamp and can be compared
        // whole. The true argument truncates the file.
        spdlog::logger logger("mirelo-plenar", {std::make_shared<TextEditSink>(&edit, 5000),
                                                std::make_shared<spdlog::sinks::basic_file_sink_st>(path, true)});
        const QString text = QString::fromUtf8("Plešovice µg/g");
        logger.warn(text.toStdString());
        // Writes out the file sink's buffer before the file is read back.
        logger.flush();
        QCoreApplication::processEvents();

        const QString window = edit.document()->firstBlock().text();
        const QStringList file = appkit::readLines(QString::fromStdString(path));
        QCOMPARE(file.size(), 1);
        QVERIFY2(window.endsWith(QStringLiteral("[warning] ") + text), qPrintable(window));
        QCOMPARE(window, file.first());
    }
};

MIRELO_TEST(TestLogWindow)
#include "tst_logwindow.moc"
