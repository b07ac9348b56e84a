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
// the numbers of the columns; an error the library reports there fails the walk (h5::Exception), so
// that the reader never opens an object the walk could not read. Then, on the file opened afresh,
// the channel lists, the index time and the channels in the reader's own order; what fails there
// the reader refuses in its own way, at the same place.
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
