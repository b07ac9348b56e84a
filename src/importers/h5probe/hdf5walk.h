#pragma once

#include <QString>
#include <QStringList>

class ProbeSteps;

namespace h5 {
class DataSet;
class Group;
struct Object;
} // namespace h5

// Reads an HDF5 file the way the session reader does, through the h5 layer: every group, every
// attribute with its value, every dataset's type, shape and storage, and every text dataset; not
// the numbers of the columns. Then, on the file opened afresh, the channel lists, the index time and
// the channels in the reader's own order. Errors the library reports are passed over: the reader
// meets them in its own way. Only a crash or a hang of the library stops the walk.
class HDF5Walk
{
public:
    HDF5Walk(const QString &path, ProbeSteps &steps);
    void run();

private:
    void walkGroup(const h5::Group &group, const QString &where, int depth);
    void readDataSet(const h5::Group &group, const QString &name, const QString &where);
    void readAttributes(const h5::Object &object, const QString &where);
    void walkChannels(const h5::Group &root);
    // False where the reader would stop.
    bool walkChannelList(const h5::Group &group, const QString &where, const QStringList &names);
    bool usesIndexTime(const h5::DataSet &channel);

    QString m_path;
    ProbeSteps &m_steps;
};
