#pragma once

#include "mireloarray.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

class AbstractImporter;
class DataManager;

// One block of rows of an instrument file (a file, a run or a sample): its channels on one time
// vector, closed by a break point, announced through an importer's signals and handed to a store.
class ImportBlock
{
public:
    using MassPair = QPair<QString, QString>;

    // Appends a channel in header order; a name given twice shares one vector.
    void addChannel(const QString &name);
    const QStringList &channelNames() const { return m_channelNames; }
    bool hasChannel(const QString &name) const { return m_channels.contains(name); }

    // Zeroed vectors of the given length for the time and every channel.
    void allocate(arma::uword rows);
    // Keeps the first rows of the time and every channel (rows left out of a block).
    void keepRows(arma::uword rows);
    arma::uword rows() const { return m_time.n_rows; }
    arma::vec &time() { return m_time; }
    const arma::vec &time() const { return m_time; }
    // The vector of a channel; allocate first.
    arma::vec &channel(const QString &name) { return m_channels[name]; }
    const QHash<QString, arma::vec> &channels() const { return m_channels; }

    // The last row becomes the break point: NaN in every channel, 0.001 s after the row before.
    void closeWithBreakPoint();

    QString sampleName;
    QDateTime start;
    QDateTime end;
    // As found in the file, in channel order; handed over only when every channel has one.
    QList<float> dwellTimes;
    QList<MassPair> massPairs;
    QHash<QString, MassPair> masses;
    QStringList collectors;

    // sampleNames, channelNames, sizeInBytes, startTime, endTime, duration, data, time and, when
    // asked, masses: the announcement of the block, with copies of the vectors.
    void announce(AbstractImporter *importer, quint64 sizeInBytes, double duration, bool withMasses) const;

    // Passes the block's own vectors to the store; true when it took them. A dwell or mass list
    // that does not cover every channel goes out empty, with a warning.
    bool handOver(DataManager *store, const QString &source, const QString &machineName, const QString &fileName,
                  const QString &origin);

    // The block's sample record, after an accepted hand-over.
    void appendSampleRecord(DataManager *store, const QString &fileName) const;
    // The file record of a data file.
    static void appendFileRecord(DataManager *store, const QString &fileName, const QDateTime &start,
                                 const QDateTime &end, int points, const QStringList &channels,
                                 const QStringList &samples, const QString &machineName);

private:
    QStringList m_channelNames;
    QHash<QString, arma::vec> m_channels;
    arma::vec m_time;
};
