/*
 * Presents the samples of several log files as one flat table, with files in list order and each
 * file's samples below one another. Loading runs on worker threads and hands its results back
 * through a future watcher, whose finished signal replaces the table's contents. Views change
 * single samples through roles, while operations on whole files or names reset the model. Row
 * numbers are translated by locate, so they hold only until the files or their samples change.
 */
#include "import/logsamplesmodel.h"

#include "import/importmetatypes.h"
#include "import/laserlogfilereader.h"
#include "log/log.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QtConcurrent>

#include <functional>
#include <stdexcept>

namespace {

// The position here is the column number. The cases in shown and the columns announced by setData
// repeat these numbers, so a moved or inserted column must be changed there too.
const QStringList s_logColumns = {QStringLiteral("File"),      QStringLiteral("Name"),       QStringLiteral("Destination"),
                               QStringLiteral("Start"),     QStringLiteral("End"),        QStringLiteral("Duration"),
                               QStringLiteral("Spot size"), QStringLiteral("Rep rate"),   QStringLiteral("Speed"),
                               QStringLiteral("Offset"),    QStringLiteral("Start crop"), QStringLiteral("End crop")};

// Seconds as a local date and time, truncated to whole milliseconds.
QString shownTime(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Column 0 is missing because the file name belongs to the file, not the sample; data supplies it.
// An unknown column gives an empty variant.
QVariant shown(const LogSample &sample, int column)
{
    switch (column) {
    case 1:
        return sample.name;
    case 2:
        return sample.destination;
    case 3:
        return shownTime(sample.start);
    case 4:
        return shownTime(sample.end);
    case 5:
        return sample.end - sample.start;
    case 6:
        return QStringLiteral("%1 x %2").arg(QString::number(sample.spotWidth, 'g', 6),
                                             QString::number(sample.spotHeight, 'g', 6));
    case 7:
        return sample.repRate;
    case 8:
        return sample.scanSpeed;
    case 9:
        return sample.offset;
    case 10:
        return sample.startCrop;
    case 11:
        return sample.endCrop;
    default:
        return QVariant();
    }
}

} // namespace

LogSamplesModel::LogSamplesModel(QObject *parent) : QAbstractTableModel(parent)
{
    registerImportMetaTypes();
    connect(&m_watcher, &QFutureWatcher<Loaded>::finished, this, &LogSamplesModel::onLoadFinished);
}

// Workers read only their own copies, so a running load may outlive the model.
LogSamplesModel::~LogSamplesModel() = default;

// Counted afresh on each call, so it cannot disagree with the files, at the cost of a pass over
// them.
int LogSamplesModel::rowCount(const QModelIndex &) const
{
    int rows = 0;
    for (const LogFile &file : m_logFiles)
        rows += file.samples.size();
    return rows;
}

int LogSamplesModel::columnCount(const QModelIndex &) const
{
    return s_logColumns.size();
}

// Subtracts whole files until the row falls inside one. With files of 3 and 2 samples, row 4
// passes the first (first becomes 3) and gives file 1, sample 1. Files without samples are passed
// over, and a row outside the table throws.
QPair<int, int> LogSamplesModel::locate(int row) const
{
    if (row >= 0) {
        int first = 0;
        for (int f = 0; f < m_logFiles.size(); ++f) {
            const int count = m_logFiles.at(f).samples.size();
            if (row < first + count)
                return {f, row - first};
            first += count;
        }
    }
    throw std::runtime_error("Invalid log sample index");
}

const LogSamplesModel::LogFile &LogSamplesModel::fileForIndex(const QModelIndex &index) const
{
    return m_logFiles.at(locate(index.row()).first);
}

// The reference is valid only until the list of files changes, as on a load or an insertion.
LogSamplesModel::LogFile &LogSamplesModel::fileForIndex(const QModelIndex &index)
{
    return m_logFiles[locate(index.row()).first];
}

const LogSample &LogSamplesModel::sampleForIndex(const QModelIndex &index) const
{
    const auto at = locate(index.row());
    return m_logFiles.at(at.first).samples.at(at.second);
}

// Writing through this reference changes the model's own sample without telling any view; the
// caller has to emit the change. Lists handed out earlier are implicitly shared copies and keep
// their old values.
LogSample &LogSamplesModel::sampleForIndex(const QModelIndex &index)
{
    const auto at = locate(index.row());
    return m_logFiles[at.first].samples[at.second];
}

QVariant LogSamplesModel::data(const QModelIndex &index, int role) const
{
    // Checked first because locate throws for a row outside the table, and an exception must not
    // reach the view that asked.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const LogFile &file = fileForIndex(index);
    const LogSample &sample = sampleForIndex(index);
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? QVariant(file.name) : shown(sample, index.column());
    case Qt::ToolTipRole:
        return index.column() == 0 ? QVariant(file.path) : shown(sample, index.column());
    // Applies to every column, so an excluded sample appears struck out across its whole row.
    case Qt::FontRole: {
        QFont font = QApplication::font();
        font.setStrikeOut(sample.excluded);
        return font;
    }
    case LogFileRole:
        return QVariant::fromValue(file);
    case LogSampleRole:
        return QVariant::fromValue(sample);
    case SampleOffsetRole:
        return sample.offset;
    case SampleExcludedRole:
        return sample.excluded;
    case StartCropRole:
        return sample.startCrop;
    case EndCropRole:
        return sample.endCrop;
    default:
        return QVariant();
    }
}

bool LogSamplesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The range test depends on the order of the role enum: a role must lie between
    // SampleOffsetRole and EndCropRole to reach the switch. Other roles, including Qt's edit role,
    // go to the base class.
    if (!index.isValid() || index.row() >= rowCount() || role < SampleOffsetRole || role > EndCropRole)
        return QAbstractTableModel::setData(index, value, role);
    LogSample &sample = sampleForIndex(index);
    const int row = index.row();
    switch (role) {
    case SampleOffsetRole:
        sample.offset = value.toDouble();
        // The role decides what is changed, whatever column the index names, so the signal names
        // the column that displays the value.
        emit dataChanged(this->index(row, 9), this->index(row, 9));
        break;
    case DestinationRole:
        sample.destination = value.toString();
        emit dataChanged(this->index(row, 2), this->index(row, 2), {Qt::DisplayRole, Qt::ToolTipRole, DestinationRole});
        break;
    case SampleExcludedRole:
        sample.excluded = value.toBool();
        emit dataChanged(index, index);
        break;
    case StartCropRole:
        sample.startCrop = value.toDouble();
        emit dataChanged(this->index(row, 10), this->index(row, 10));
        break;
    case EndCropRole:
        sample.endCrop = value.toDouble();
        emit dataChanged(this->index(row, 11), this->index(row, 11));
        break;
    }
    return true;
}

QVariant LogSamplesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < s_logColumns.size())
        return s_logColumns.at(section);
    return QVariant();
}

Qt::ItemFlags LogSamplesModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index);
}

// Returns at once; the table keeps its old contents until onLoadFinished runs. A later call
// replaces both the future and what the watcher follows, so only the latest load is taken over.
void LogSamplesModel::loadFiles(const QStringList &paths)
{
    // Read here, on the GUI thread: the workers get copies.
    const NameMatching matching = NameMatching::current();
    // Each failure becomes a text in the result, because an exception leaving a worker would come
    // out of the future and cost the results of the other files too. The std::function states the
    // result type, which mapped cannot take from a bare lambda in Qt 5.
    std::function<Loaded(const QString &)> read = [matching](const QString &path) {
        Loaded loaded;
        try {
            loaded.file = readLaserLogFile(path, matching);
        } catch (const std::exception &error) {
            loaded.file.path = path;
            loaded.error = QString::fromUtf8(error.what());
        } catch (...) {
            loaded.file.path = path;
            loaded.error = QStringLiteral("unknown error");
        }
        return loaded;
    };
    // Stored before the watcher gets it, since onLoadFinished fetches the results from this
    // member.
    m_future = QtConcurrent::mapped(paths, read);
    m_watcher.setFuture(m_future);
}

void LogSamplesModel::onLoadFinished()
{
    qDebug() << "Finished loading log files";
    beginResetModel();
    m_logFiles.clear();
    QStringList failures;
    // Results come in the order of the paths, not in the order the workers finished, so the
    // table's order is repeatable.
    const QList<Loaded> results = m_future.results();
    for (const Loaded &loaded : results) {
        // An empty error is the only sign of success; failed files are left out while the readable
        // ones are still shown.
        if (loaded.error.isEmpty())
            m_logFiles.append(loaded.file);
        else
            failures
                << QStringLiteral("Could not read the laser log file \"%1\": %2").arg(loaded.file.path, loaded.error);
    }
    endResetModel();
    // Reported after the reset has ended, so anything a warning sets off finds the model in a
    // consistent state.
    for (const QString &failure : failures)
        MiLog().warning(failure);
    emit logsProcessed();
}

QList<LogSamplesModel::LogFile> LogSamplesModel::logFiles() const
{
    return m_logFiles;
}

// Follows the table's row order, so the entry at position n is the sample of row n. Excluded
// samples are included.
QList<LogSample> LogSamplesModel::samples() const
{
    QList<LogSample> all;
    for (const LogFile &file : m_logFiles)
        all += file.samples;
    return all;
}

// Adds without looking for a file of the same name; putLogFile is the one that replaces.
void LogSamplesModel::appendLogFile(const LogFile &file)
{
    beginResetModel();
    m_logFiles.append(file);
    endResetModel();
}

// With files A, B, C, B, putting a new B removes both old ones and inserts it at position 1,
// giving A, B, C. A new name goes to the end, and a file without samples only removes its
// namesakes.
void LogSamplesModel::putLogFile(const LogFile &file)
{
    beginResetModel();
    int at = -1;
    // Going backwards keeps the positions still to be visited valid after a removal, and leaves
    // the lowest match in at.
    for (int i = m_logFiles.size() - 1; i >= 0; --i) {
        if (m_logFiles.at(i).name == file.name) {
            m_logFiles.removeAt(i);
            at = i;
        }
    }
    if (!file.samples.isEmpty())
        m_logFiles.insert(at < 0 ? m_logFiles.size() : at, file);
    endResetModel();
}

// Makes views read everything again, even when no offset is reset. A reset also clears their
// selection and current row.
void LogSamplesModel::refresh(bool resetOffsets)
{
    beginResetModel();
    if (resetOffsets) {
        for (LogFile &file : m_logFiles)
            for (LogSample &sample : file.samples)
                sample.offset = 0.0;
    }
    endResetModel();
}

// Compares the whole destination, case included, in all files. The samples' own names stay as they
// were read.
void LogSamplesModel::renameDestination(const QString &oldName, const QString &newName)
{
    beginResetModel();
    for (LogFile &file : m_logFiles)
        for (LogSample &sample : file.samples)
            if (sample.destination == oldName)
                sample.destination = newName;
    endResetModel();
}

// Reads on the calling thread and lets the reader's exceptions through, unlike loadFiles, which
// turns them into warnings. The model's files are not touched.
LogSamplesModel::LogFile LogSamplesModel::readLogFile(const QString &path)
{
    return readLaserLogFile(path, NameMatching::current());
}

QHash<QString, arma::vec> LogSamplesModel::laserData(const QList<LogSample> &samples)
{
    return laserArrays(samples);
}

QPair<arma::vec, arma::vec> LogSamplesModel::onOffSignal(const QList<LogSample> &samples, bool applyOffset)
{
    return laserOnOffSignal(samples, applyOffset);
}
