#pragma once

#include <spdlog/sinks/base_sink.h>

#include <QTextCharFormat>

#include <array>
#include <mutex>

class QTextEdit;

// The log window's sink: each line goes to the text view on its own thread, the level name in the
// level's colour, the oldest lines dropped beyond the line limit. The view must outlive the sink.
class TextEditSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    TextEditSink(QTextEdit *textEdit, int lineLimit);

    // The format of the level's coloured range.
    QTextCharFormat levelFormat(spdlog::level::level_enum level) const;

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override;
    void flush_() override {}

private:
    QTextEdit *m_textEdit;
    int m_lineLimit;
    QTextCharFormat m_plainFormat;
    std::array<QTextCharFormat, spdlog::level::n_levels> m_levelFormats;
};
