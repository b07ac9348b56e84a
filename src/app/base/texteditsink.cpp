/*
 * Shows log messages in a text view, whichever thread they come from. The logging thread formats
 * the message and splits it around its coloured range, then queues the pieces to the view's
 * thread, where old blocks are trimmed and the text is inserted. The formats are set up in the
 * constructor and only read afterwards.
 */
#include "base/texteditsink.h"

#include <QMetaObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

QTextCharFormat foreground(const QColor &color)
{
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

void appendLine(QTextEdit *textEdit, int lineLimit, const QString &before, const QString &colored, const QString &after,
                const QTextCharFormat &plain, const QTextCharFormat &color)
{
    QTextDocument *document = textEdit->document();
    // The selection runs to the start of the next block, so each pass removes one block with its
    // separator. The limit must be at least 1, since a document always keeps one block. Trimming
    // comes before the insertion, so the count may exceed the limit until the next message.
    while (document->blockCount() > lineLimit) {
        QTextCursor first(document->firstBlock());
        first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(before, plain);
    cursor.insertText(colored, color);
    cursor.insertText(after, plain);
}

} // namespace

// Reads the view's current format directly, so it must run on the view's thread.
TextEditSink::TextEditSink(QTextEdit *textEdit, int lineLimit)
    : m_textEdit(textEdit), m_lineLimit(lineLimit), m_plainFormat(textEdit->currentCharFormat())
{
    m_levelFormats[spdlog::level::trace] = foreground(Qt::gray);
    m_levelFormats[spdlog::level::debug] = foreground(Qt::cyan);
    m_levelFormats[spdlog::level::info] = foreground(Qt::green);
    m_levelFormats[spdlog::level::warn] = foreground(Qt::yellow);
    m_levelFormats[spdlog::level::err] = foreground(Qt::red);
    m_levelFormats[spdlog::level::critical] = foreground(Qt::white);
    m_levelFormats[spdlog::level::critical].setBackground(Qt::red);
    m_levelFormats[spdlog::level::off] = m_plainFormat;
}

QTextCharFormat TextEditSink::levelFormat(spdlog::level::level_enum level) const
{
    return m_levelFormats.at(size_t(level));
}

void TextEditSink::sink_it_(const spdlog::details::log_msg &msg)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    // The range is given in bytes of the UTF-8 line.
    const char *data = formatted.data();
    const size_t size = formatted.size();
    // The limits keep 0 <= start <= end <= size. A range of 30 to 34 in a line of 20 bytes becomes
    // 20 to 20, and the whole line is then plain text.
    const size_t start = std::min(msg.color_range_start, size);
    const size_t end = std::max(start, std::min(msg.color_range_end, size));
    const QString before = QString::fromUtf8(data, int(start));
    const QString colored = QString::fromUtf8(data + start, int(end - start));
    const QString after = QString::fromUtf8(data + end, int(size - end));

    // Local copies keep the lambda from capturing the sink itself, so a queued call does not
    // depend on the sink still existing.
    QTextEdit *textEdit = m_textEdit;
    const int lineLimit = m_lineLimit;
    const QTextCharFormat plain = m_plainFormat;
    const QTextCharFormat color = m_levelFormats.at(size_t(msg.level));
    // The view is the context object: the call runs in its thread, and Qt drops it if the view is
    // destroyed first.
    QMetaObject::invokeMethod(
        textEdit, [=] { appendLine(textEdit, lineLimit, before, colored, after, plain, color); }, Qt::QueuedConnection);
}
