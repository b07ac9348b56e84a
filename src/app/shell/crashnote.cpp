/*
 * Leaves a short note when a run dies and turns it into a message at the next start. prepare()
 * does the work that needs allocation, encoding the paths into fixed buffers, so the signal
 * handler only opens, writes and closes a file. take() reads that file back, removes it and lists
 * the logs that still exist.
 */
#include "shell/crashnote.h"

#include "log/logfilerotation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// Filled before the handlers may use them (s_ready), never changed while they may.
char s_path[4096];
char s_logLines[16384];
std::atomic<bool> s_ready{false};
std::atomic<bool> s_written{false};

// write() may take only part of the text, so the rest is offered again; an error ends the attempt,
// as a handler has nobody to report to.
void writeAll(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

bool copyInto(char *target, size_t capacity, const QByteArray &text)
{
    // Equal length is refused too, as the terminator needs a byte: the 4096-byte path buffer takes
    // at most 4095 bytes of text.
    if (size_t(text.size()) >= capacity)
        return false;
    std::memcpy(target, text.constData(), size_t(text.size()));
    target[text.size()] = '\0';
    return true;
}

} // namespace

QString CrashNote::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/last-run-ended.txt");
}

void CrashNote::prepare(const QString &path, const QStringList &logFiles)
{
    // Cleared while the buffers change, and set again only when both texts fit; otherwise this run
    // leaves no note.
    s_ready = false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray lines;
    for (const QString &file : logFiles)
        lines += QFile::encodeName(QFileInfo(file).absoluteFilePath()) + '\n';
    if (copyInto(s_path, sizeof s_path, QFile::encodeName(path)) && copyInto(s_logLines, sizeof s_logLines, lines))
        s_ready = true;
}

void CrashNote::writeFromSignalHandler(const char *signalName) noexcept
{
    // The order matters: a call before prepare() has finished returns without using up the single
    // write. The exchange lets just one of several threads go on.
    if (!s_ready.load() || s_written.exchange(true))
        return;
    const int fd = ::open(s_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeAll(fd, signalName, std::strlen(signalName));
    writeAll(fd, "\n", 1);
    writeAll(fd, s_logLines, std::strlen(s_logLines));
    ::close(fd);
}

QString CrashNote::take(const QString &path, const QStringList &currentLogFiles)
{
    QFile file(path);
    if (!file.exists())
        return QString();
    QStringList lines;
    if (file.open(QIODevice::ReadOnly))
        lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    file.remove();
    // The handler writes the signal's name on the first line, so what remains after this is the
    // list of logs.
    const QString signalName = lines.isEmpty() ? tr("unknown signal") : lines.takeFirst().trimmed();
    QStringList current;
    // Made absolute as prepare() did, since the comparison below is by text.
    for (const QString &log : currentLogFiles)
        current << QFileInfo(log).absoluteFilePath();
    QStringList kept;
    for (const QString &log : qAsConst(lines)) {
        // A name this run also uses now belongs to the new log, so the earlier run's text is in
        // generation 1.
        const QString copy = current.contains(log) ? LogFileRotation::generationPath(log, 1) : log;
        if (QFileInfo(copy).isFile())
            kept << QDir::toNativeSeparators(copy);
    }
    QString note = tr("The last run of the program ended abnormally (%1).").arg(signalName);
    if (kept.isEmpty())
        return note + QLatin1Char(' ') + tr("Its log files were not kept.");
    return note + QLatin1Char(' ') +
           tr("Its log files are kept: %1. Please send them when you report the problem.")
               .arg(kept.join(QStringLiteral(", ")));
}
