/*
 * Drives an importer plug-in and captures what can be seen from outside it: the signals it emits
 * and the entries it writes to the log. The main path is runImport, which creates the importer by
 * name, attaches a Recorder, takes a fresh LogMark, starts the import and hands all of them back
 * in a Run. Tests compare the recorded events as text and use the kept vectors for numeric checks.
 * The plug-ins are searched for before one is looked up, and writeFile and damagedCopies supply
 * the input.
 */
#pragma once

#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "plugins/importerprobe.h"
#include "plugins/pluginmanager.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPluginLoader>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <memory>
#include <random>

// Shared by the importer tests: plug-ins from the program's folder, a recorder of everything an
// importer emits, and a view of the log entries written since a mark.
namespace kit {

inline void loadPlugins()
{
    // The static of an inline function is one object for the whole program, so test files linked
    // together share a single search.
    static bool loaded = false;
    if (!loaded) {
        Plugins().findPlugins();
        loaded = true;
    }
}

// The caller owns the result. It is null when createImporter returns null, so check it before use.
inline std::unique_ptr<AbstractImporter> importer(const QString &name, const QString &fileName = QString())
{
    loadPlugins();
    std::unique_ptr<AbstractImporter> made(Plugins().createImporter(name));
    if (made)
        made->setFileName(fileName);
    return made;
}

// Whether the importer plug-in declares a probe in its metadata and the file passes it: the format check
// may accept only files that do, or mirelo-reduce would leave the plug-in unloaded for them.
inline bool declaredProbePasses(const QString &name, const QString &fileName)
{
    loadPlugins();
    // The metadata is read from the library file itself, so this needs no instance of the
    // importer.
    const QString path = Plugins().importerMetaData().value(name).libraryPath;
    const ImporterProbe probe = ImporterProbe::fromMetaData(QPluginLoader(path).metaData());
    // valid() comes first, so mayReadFile is not asked on an invalid probe.
    return probe.valid() && probe.mayReadFile(fileName);
}

// Replaces a file that is already there and returns an empty string if it can't be opened. The
// QFile closes on return, so the bytes are flushed before the caller passes the path on.
inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(bytes);
    return path;
}

// One emitted signal: its name and a text of its argument.
struct Event
{
    QString name;
    QString text;
    // Compares texts, so two NaN points count as equal, which they would not as doubles.
    bool operator==(const Event &other) const { return name == other.name && text == other.text; }
};

// With 17 significant digits two different doubles give different texts, so equal texts mean equal
// values. Example: 0.5, NaN, 3 becomes "0.5 nan 3".
inline QString vectorText(const arma::vec &v)
{
    QStringList values;
    for (const double x : v)
        values << (std::isnan(x) ? QStringLiteral("nan") : QString::number(x, 'g', 17));
    return values.join(QLatin1Char(' '));
}

// Records every signal of an importer in order, and keeps the data of each announcement.
class Recorder : public QObject
{
public:
    // Signals sent before this constructor has run are missed, so build the recorder before
    // calling importData. With this as the context object, the connections end when the recorder
    // is destroyed.
    explicit Recorder(AbstractImporter *importer)
    {
        auto add = [this](const char *name, const QString &text) {
            events.append(Event{QString::fromLatin1(name), text});
        };
        connect(importer, &AbstractImporter::task, this, [add](const QString &t) { add("task", t); });
        connect(importer, &AbstractImporter::progress, this,
                [add](double p) { add("progress", QString::number(p, 'g', 17)); });
        connect(importer, &AbstractImporter::message, this, [add](const QString &t) { add("message", t); });
        connect(importer, &AbstractImporter::finished, this, [add] { add("finished", QString()); });
        connect(importer, &AbstractImporter::sampleNames, this,
                [add](const QStringList &n) { add("sampleNames", n.join(QLatin1Char('|'))); });
        connect(importer, &AbstractImporter::channelNames, this, [this, add](const QStringList &n) {
            channels.append(n);
            add("channelNames", n.join(QLatin1Char('|')));
        });
        connect(importer, &AbstractImporter::sizeInBytes, this,
                [add](size_t s) { add("sizeInBytes", QString::number(quint64(s))); });
        connect(importer, &AbstractImporter::startTime, this, [this, add](const QDateTime &t) {
            // The list keeps the QDateTime; the event text holds milliseconds since the epoch, so
            // comparing events compares instants.
            starts.append(t);
            add("startTime", QString::number(t.toMSecsSinceEpoch()));
        });
        connect(importer, &AbstractImporter::endTime, this, [this, add](const QDateTime &t) {
            ends.append(t);
            add("endTime", QString::number(t.toMSecsSinceEpoch()));
        });
        connect(importer, &AbstractImporter::duration, this, [this, add](double d) {
            durations.append(d);
            add("duration", QString::number(d, 'g', 17));
        });
        connect(importer, &AbstractImporter::data, this,
                [this, add](const QHash<QString, QSharedPointer<arma::vec>> &d) {
                    // The stored hash shares its vectors with the importer, while the event text
                    // is a snapshot from the moment of the signal.
                    data.append(d);
                    // QHash has no fixed order, so the keys are sorted; otherwise two equal
                    // imports could give different texts. Example: Sr88 = 1 2 and Rb85 = 3 4
                    // becomes "Rb85=3 4;Sr88=1 2".
                    QStringList keys = d.keys();
                    keys.sort();
                    QStringList parts;
                    for (const QString &k : keys)
                        parts << k + QLatin1Char('=') + vectorText(*d.value(k));
                    add("data", parts.join(QLatin1Char(';')));
                });
        connect(importer, &AbstractImporter::time, this, [this, add](const QSharedPointer<arma::vec> &t) {
            times.append(t);
            add("time", vectorText(*t));
        });
        connect(importer, &AbstractImporter::masses, this,
                [this, add](const QHash<QString, QPair<QString, QString>> &m) {
                    masses.append(m);
                    QStringList keys = m.keys();
                    keys.sort();
                    QStringList parts;
                    for (const QString &k : keys)
                        parts << k + QLatin1Char('=') + m.value(k).first + QLatin1Char('/') + m.value(k).second;
                    add("masses", parts.join(QLatin1Char(';')));
                });
        connect(importer, &AbstractImporter::importError, this, [add](const QString &t) { add("importError", t); });
        // Goes to its own list, so a warning changes neither names() nor the positions that tail()
        // and events.at() rely on.
        connect(importer, &AbstractImporter::importWarning, this, [this](const QString &t) { warnings.append(t); });
        // For this signal and the two after it just the occurrence is recorded, with an empty
        // text.
        connect(importer, &AbstractImporter::dwellTimes, this, [add] { add("dwellTimes", QString()); });
        connect(importer, &AbstractImporter::timeSeriesData, this, [add] { add("timeSeriesData", QString()); });
        connect(importer, &AbstractImporter::logSamples, this, [add] { add("logSamples", QString()); });
    }

    QStringList names() const
    {
        QStringList out;
        for (const Event &e : events)
            out << e.name;
        return out;
    }
    int count(const QString &name) const { return names().count(name); }
    // The announcement signals only, in order.
    QList<Event> announcements() const
    {
        // Progress, messages and the like are left out, so a run that stores its data can be
        // compared with one that doesn't.
        static const QStringList kinds = {
            QStringLiteral("sampleNames"), QStringLiteral("channelNames"), QStringLiteral("sizeInBytes"),
            QStringLiteral("startTime"),   QStringLiteral("endTime"),      QStringLiteral("duration"),
            QStringLiteral("data"),        QStringLiteral("time"),         QStringLiteral("masses")};
        QList<Event> out;
        for (const Event &e : events)
            if (kinds.contains(e.name))
                out << e;
        return out;
    }
    // The signals after the last announcement (or after the reading messages).
    QStringList tail(int n) const
    {
        // Takes the last n events, or all of them if there are fewer. A text follows after a
        // colon, as in "progress:100"; data and time appear by name alone because their texts are
        // long.
        QStringList all;
        for (const Event &e : events)
            all << e.name + (e.text.isEmpty() || e.name == QLatin1String("data") || e.name == QLatin1String("time")
                                 ? QString()
                                 : QStringLiteral(":") + e.text);
        return all.mid(std::max(0, int(all.size()) - n));
    }

    // The lists below grow by one entry per matching signal, so value(0) belongs to the first
    // announcement.
    QList<Event> events;
    QList<QStringList> channels;
    QList<QDateTime> starts;
    QList<QDateTime> ends;
    QList<double> durations;
    QList<QHash<QString, QSharedPointer<arma::vec>>> data;
    QList<QSharedPointer<arma::vec>> times;
    QList<QHash<QString, QPair<QString, QString>>> masses;
    // The importWarning texts, kept out of the events.
    QStringList warnings;
};

// The log entries written after the mark was made.
class LogMark
{
public:
    LogMark() : m_from(MiLog().messageCount()) {}
    std::vector<QSharedPointer<LogEntry>> entries() const
    {
        const auto all = MiLog().entries();
        // Clamping the mark gives an empty range, not an iterator past the end, if the log has
        // shrunk. Example: a mark at 10 with 13 entries yields the last 3, with 4 entries none.
        return std::vector<QSharedPointer<LogEntry>>(all.begin() + std::min<size_t>(m_from, all.size()), all.end());
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto &e : entries())
            out << e->message();
        return out;
    }
    // Needs the whole message to match, unlike any() and find(), which compare the beginning.
    int count(const QString &message) const { return messages().count(message); }
    // The warnings only.
    QStringList warnings() const
    {
        QStringList out;
        for (const auto &e : entries())
            if (e->type() == LogEntry::leWarning)
                out << e->message();
        return out;
    }
    bool any(const QString &start) const
    {
        for (const QString &m : messages())
            if (m.startsWith(start))
                return true;
        return false;
    }
    // Returns the first match, or a null pointer if there is none.
    QSharedPointer<LogEntry> find(const QString &start) const
    {
        for (const auto &e : entries())
            if (e->message().startsWith(start))
                return e;
        return {};
    }

private:
    unsigned long m_from;
};

// One import of a file: the importer, what it emitted and where the log stood before.
struct Run
{
    // Members are destroyed in reverse order, so the recorder goes before the importer it listens
    // to.
    std::unique_ptr<AbstractImporter> importer;
    std::unique_ptr<Recorder> recorder;
    LogMark mark;
};

// The Run itself is not null, but its importer and recorder both are when no importer could be
// created.
inline std::unique_ptr<Run> runImport(const QString &plugin, const QString &fileName, bool addToSession)
{
    auto run = std::make_unique<Run>();
    run->importer = importer(plugin, fileName);
    if (!run->importer)
        return run;
    run->recorder = std::make_unique<Recorder>(run->importer.get());
    // Replaces the mark made with the Run, so entries written while plug-ins load or the importer
    // is created don't count.
    run->mark = LogMark();
    run->importer->importData(addToSession);
    return run;
}

// Cuts and single-byte flips of a fixture, from a fixed seed.
inline QList<QByteArray> damagedCopies(const QByteArray &bytes, int count, unsigned seed)
{
    // The standard fixes the output of mt19937, and plain modulo is used in place of a library
    // distribution, so a seed gives the same copies on every platform.
    std::mt19937 random(seed);
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        QByteArray copy = bytes;
        const int at = int(random() % unsigned(std::max(1, int(bytes.size()))));
        // Even turns cut the copy to at bytes, which is shorter than the original. Odd turns keep
        // the length and flip one bit: 0x41 with bit 2 flipped becomes 0x45.
        if (i % 2 == 0)
            copy.truncate(at);
        else
            copy[at] = char(copy.at(at) ^ char(1u << (random() % 8)));
        out << copy;
    }
    return out;
}

} // namespace kit
