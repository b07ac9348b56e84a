/*
 * Plays an importer whose behaviour is scripted by the file it is given, so tests can provoke
 * delays, errors, warnings and exceptions. Directives are read from top to bottom: some act at
 * once, while channels, points and short are only remembered. After the last line the remembered
 * values are turned into channel, sample, size, data and time signals, followed by finished. A
 * file without the marker line gives finished alone.
 */
#include "plugins/abstractimporter.h"
#include "treeplugin.h"

#include <QFile>
#include <QThread>

#include <stdexcept>

TREE_ALIVE_COUNTER

// Importer of the test tree that reads ".csv" files.
class TreeTextImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    TreeTextImporter()
        : AbstractImporter(QStringLiteral("TreeText")),
          PluginInterface(treeMetaData(MireloPlugin::Importer, "TreeTextImporter"))
    {
        setProperty("task_title", QStringLiteral("TreeTextImporter"));
    }

    QObject *newInstance() override { return new TreeTextImporter; }
    bool correctFormat() override { return fileName().endsWith(QStringLiteral(".csv")); }
    QString fileExtensions() override { return QStringLiteral(".csv"); }

public Q_SLOTS:
    // A file whose first line is "#tree preview" drives what is announced, one directive a line:
    // "sleep <ms>", "channels <names...>", "points <n>" (channel i holds i+1 at every point),
    // "short <name>" (that channel one point shorter), "error <text>", "warning <text>",
    // "start <ISO time>", "logsamples <n>", "throw".
    void importData(bool addToSession = true) override
    {
        Q_UNUSED(addToSession)
        QFile file(fileName());
        // Opening is tested first, so readLine runs on an open file. It also consumes the marker,
        // leaving the loop to start at the second line.
        if (!file.open(QIODevice::ReadOnly) || file.readLine().trimmed() != "#tree preview") {
            emit finished();
            return;
        }
        QStringList channels;
        int points = 0;
        QString shortChannel;
        while (!file.atEnd()) {
            const QStringList words = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(' '));
            const QString directive = words.value(0);
            if (directive == QLatin1String("sleep")) {
                // Blocks the thread that runs the import, holding back the directives and signals
                // that follow.
                QThread::msleep(words.value(1).toULong());
            } else if (directive == QLatin1String("channels")) {
                // A later channels line replaces the earlier list.
                channels = words.mid(1);
            } else if (directive == QLatin1String("points")) {
                points = words.value(1).toInt();
            } else if (directive == QLatin1String("short")) {
                shortChannel = words.value(1);
            } else if (directive == QLatin1String("error")) {
                emit importError(words.mid(1).join(QLatin1Char(' ')));
            } else if (directive == QLatin1String("warning")) {
                emit importWarning(words.mid(1).join(QLatin1Char(' ')));
            } else if (directive == QLatin1String("start")) {
                emit startTime(QDateTime::fromString(words.value(1), Qt::ISODateWithMs));
            } else if (directive == QLatin1String("throw")) {
                // Leaves importData at once: neither the remembered channels nor finished is
                // announced, though signals from earlier lines have already gone out.
                throw std::runtime_error("tree importer failed");
            } else if (directive == QLatin1String("logsamples")) {
                QList<LogSample> samples;
                for (int i = 0; i < words.value(1).toInt(); ++i) {
                    LogSample sample;
                    // Samples last 5 and start 10 apart: "logsamples 2" gives Spot1 from 0 to 5
                    // and Spot2 from 10 to 15.
                    sample.name = QStringLiteral("Spot%1").arg(i + 1);
                    sample.start = 10.0 * i;
                    sample.end = 10.0 * i + 5.0;
                    samples << sample;
                }
                emit logSamples(samples);
            }
        }
        emit channelNames(channels);
        emit sampleNames({QStringLiteral("TreeSample")});
        emit sizeInBytes(size_t(file.size()));
        QHash<QString, QSharedPointer<arma::vec>> announced;
        for (int i = 0; i < channels.size(); ++i) {
            // With "channels A B", "points 3" and "short B", A holds 1, 1, 1 and B holds 2, 2.
            const arma::uword n = arma::uword(channels.at(i) == shortChannel ? points - 1 : points);
            announced.insert(channels.at(i), QSharedPointer<arma::vec>::create(n, arma::fill::value(double(i + 1))));
        }
        emit data(announced);
        // regspace includes both ends, hence the minus one: 3 points give 0, 1, 2. A short channel
        // does not shorten the time axis.
        emit time(QSharedPointer<arma::vec>::create(arma::regspace<arma::vec>(0.0, double(points) - 1.0)));
        emit finished();
    }

private:
    AliveToken m_alive;
};

#include "treetextimporter.moc"
