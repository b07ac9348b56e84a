/*
 * Gives the import tests their common ground: a recorder that turns an importer's signals into one
 * ordered list of events plus the last payload of each, a probe, and helpers for files, log and
 * encodings. A test writes its input with writeFile, builds the recorder on the importer before
 * starting the import, then compares events with successEvents or an edited copy of it. Log checks
 * take the message count before the import as a mark and look only at entries from there on. The
 * real exports are optional, so an empty realDataFolder means a test has to skip.
 */
#pragma once

#include "agilentimporter.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCodec>

// Everything an import reports, in the order it was reported.
class ImportRecorder : public QObject
{
public:
    explicit ImportRecorder(AbstractImporter *importer)
    {
        // With the recorder as context object, the connections end with it, so the importer may
        // outlive it.
        connect(importer, &AbstractImporter::task, this, [this](const QString &t) { events << "task:" + t; });
        connect(importer, &AbstractImporter::progress, this, [this](double p) {
            // The first reading step is 10 again; only the first 10 is part of the sequence.
            if ((p == 10.0 && progressValues.isEmpty()) || p == 100.0)
                events << QStringLiteral("progress:%1").arg(p);
            // Appended after the test above, so that the isEmpty check still sees the state before
            // this value: a first 10 gets into events, a later 10 does not.
            progressValues << p;
        });
        // The reading message is counted rather than listed, which keeps the expected event lists
        // independent of how many reading steps a file takes.
        connect(importer, &AbstractImporter::message, this, [this](const QString &m) {
            if (m == QLatin1String("Reading data..."))
                ++readingMessages;
            else
                events << "message:" + m;
        });
        connect(importer, &AbstractImporter::finished, this, [this] { events << QStringLiteral("finished"); });
        connect(importer, &AbstractImporter::importError, this, [this](const QString &e) {
            events << QStringLiteral("importError");
            errors << e;
        });
        connect(importer, &AbstractImporter::sampleNames, this, [this](const QStringList &s) {
            events << QStringLiteral("sampleNames");
            samples = s;
        });
        connect(importer, &AbstractImporter::channelNames, this, [this](const QStringList &c) {
            events << QStringLiteral("channelNames");
            channels = c;
        });
        connect(importer, &AbstractImporter::sizeInBytes, this, [this](size_t s) {
            events << QStringLiteral("sizeInBytes");
            size = s;
        });
        connect(importer, &AbstractImporter::startTime, this, [this](const QDateTime &t) {
            events << QStringLiteral("startTime");
            start = t;
        });
        connect(importer, &AbstractImporter::endTime, this, [this](const QDateTime &t) {
            events << QStringLiteral("endTime");
            end = t;
        });
        connect(importer, &AbstractImporter::duration, this, [this](double d) {
            events << QStringLiteral("duration");
            duration = d;
        });
        connect(importer, &AbstractImporter::data, this, [this](const QHash<QString, QSharedPointer<arma::vec>> &d) {
            events << QStringLiteral("data");
            data = d;
        });
        connect(importer, &AbstractImporter::time, this, [this](const QSharedPointer<arma::vec> &t) {
            events << QStringLiteral("time");
            time = t;
        });
        connect(importer, &AbstractImporter::masses, this, [this](const QHash<QString, QPair<QString, QString>> &m) {
            events << QStringLiteral("masses");
            masses = m;
        });
    }

    // The announcement and the end of a successful import, without the reading progress.
    static QStringList successEvents()
    {
        return {QStringLiteral("task:Agilent Importer"),
                QStringLiteral("progress:10"),
                QStringLiteral("message:Reading file headers..."),
                QStringLiteral("sampleNames"),
                QStringLiteral("channelNames"),
                QStringLiteral("sizeInBytes"),
                QStringLiteral("startTime"),
                QStringLiteral("endTime"),
                QStringLiteral("duration"),
                QStringLiteral("data"),
                QStringLiteral("time"),
                QStringLiteral("masses"),
                QStringLiteral("message:Finished loading agilent sample data"),
                QStringLiteral("progress:100"),
                QStringLiteral("finished")};
    }

    // An unknown name gives an empty vector, so a comparison of lengths fails where dereferencing
    // the hash's default null pointer would crash.
    arma::vec channel(const QString &name) const { return data.contains(name) ? *data.value(name) : arma::vec(); }
    arma::vec times() const { return time ? *time : arma::vec(); }

    QStringList events;
    QList<double> progressValues;
    int readingMessages = 0;
    QStringList errors;
    QStringList samples;
    QStringList channels;
    size_t size = 0;
    QDateTime start;
    QDateTime end;
    // Starts below zero so that a signal that never came differs from a duration of 0.
    double duration = -1.0;
    QHash<QString, QSharedPointer<arma::vec>> data;
    QSharedPointer<arma::vec> time;
    QHash<QString, QPair<QString, QString>> masses;
};

// The importer with its acquisition metadata in view.
class AgilentImporterProbe : public AgilentImporter
{
public:
    using AgilentImporter::m_acquisitionTime;
    using AgilentImporter::m_channelList;
    using AgilentImporter::m_dwellTimes;
    using AgilentImporter::m_instrumentName;
    using AgilentImporter::m_massPairs;
    using AgilentImporter::m_sampleLabel;
};

// Creates the parent folders first, so a name such as AcqData/sample_info.xml works in a fresh
// directory. Returning the path lets the call stand inside setFileName; an empty string means the
// file could not be opened. Without the Text flag the line ends reach the disk exactly as given.
inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return path;
}

inline QByteArray gb18030(const QString &text)
{
    return QTextCodec::codecForName("GB18030")->fromUnicode(text);
}

// The log entries added since a mark of the log's count.
inline std::vector<QSharedPointer<LogEntry>> entriesSince(unsigned long mark)
{
    // The mark is an index into the log: with a mark of 5 and 7 entries, the last two are
    // returned. This relies on new entries being added at the end.
    std::vector<QSharedPointer<LogEntry>> all = MiLog().entries();
    if (mark >= all.size())
        return {};
    return std::vector<QSharedPointer<LogEntry>>(all.begin() + long(mark), all.end());
}

inline std::vector<QSharedPointer<LogEntry>> entriesOfType(unsigned long mark, LogEntry::LogEntryType type)
{
    std::vector<QSharedPointer<LogEntry>> found;
    for (const auto &entry : entriesSince(mark))
        if (entry->type() == type)
            found.push_back(entry);
    return found;
}

// The folder of the real exports beside the repository, empty when it is not there.
inline QString realDataFolder()
{
    // The macro has to expand to a string literal, because QStringLiteral takes nothing else.
    const QString folder = QStringLiteral(MIRELO_AGILENT_DATA_DIR);
    return QDir(folder).exists() ? QDir(folder).absolutePath() : QString();
}
