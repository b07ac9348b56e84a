/*
 * Keeps one row per data file and fills the rows from previews that run on worker threads.
 * loadFiles() starts the previews, rows appear as results arrive, and onLoadFinished() rebuilds
 * the list, makes the names unique and looks for misread dates. Files with such dates are read
 * again one at a time, through a queue, with a guessed date format. Each preview hands over an
 * importer that nobody owns until adopt() makes it a child of the model; results that are no
 * longer wanted go to releaseWhenDone(), which deletes the importers not adopted.
 */
#include "import/datafilesmodel.h"

#include "base/iconfont.h"
#include "base/listhelpers.h"
#include "base/mpapplication.h"
#include "base/settings.h"
#include "import/dateformatdetection.h"
#include "import/importerchoice.h"
#include "import/importmetatypes.h"
#include "plugins/abstractimporter.h"

#include <QApplication>
#include <QColor>
#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QtConcurrent>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QStringList s_fileColumns = {QStringLiteral("File"),     QStringLiteral("Samples"), QStringLiteral("Channels"),
                                   QStringLiteral("Start"),    QStringLiteral("End"),     QStringLiteral("Duration"),
                                   QStringLiteral("Size (KB)")};

const QString s_timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

QVariant shown(const DataFilesModel::DataFile &file, int column)
{
    switch (column) {
    case 0:
        return file.fileName;
    case 1:
        return file.sampleNames.join(QStringLiteral(", "));
    case 2:
        return file.channelNames.join(QStringLiteral(", "));
    case 3:
        return file.startTime.toString(s_timeFormat);
    case 4:
        return file.endTime.toString(s_timeFormat);
    case 5:
        return file.duration;
    case 6:
        // Whole units of 1024 bytes, rounded down: 1536 bytes show as 1. SizeRole gives the exact
        // number of bytes.
        return QVariant::fromValue<quint64>(file.sizeInBytes >> 10);
    default:
        return QVariant();
    }
}

// The announced channels, plus their element-wise sum as "TotalBeam"; the sum throws Armadillo's
// size-mismatch error for channels of unequal lengths.
void storeData(DataFilesModel::DataFile &file, const DataHash &announced)
{
    file.data = announced;
    // Separates the hash from the announcer's, but not the columns: the shared pointers still lead
    // to the same vectors.
    file.data.detach();
    const QList<QSharedPointer<arma::vec>> channels = announced.values();
    const arma::uword n = channels.isEmpty() || !channels.first() ? 0 : channels.first()->n_elem;
    // Channels of 1, 2 and 10, 20 give a TotalBeam of 11, 22. With no channels it is stored as an
    // empty column.
    auto sum = QSharedPointer<arma::vec>::create(n, arma::fill::zeros);
    for (const auto &channel : channels) {
        if (channel)
            *sum += *channel;
    }
    file.data.insert(QStringLiteral("TotalBeam"), sum);
}

// The settings key of the row's date format and whether its importer is Agilent's; false for
// importers that take no date format.
bool dateFormatKey(const DataFilesModel::DataFile &file, QString *key, bool *agilent)
{
    // The exact class name decides, so a subclass with its own meta-object would not match. Where
    // the result is false, key and agilent keep the values they had.
    const QString className = file.importer ? QString::fromLatin1(file.importer->metaObject()->className()) : QString();
    if (className == QLatin1String("AgilentImporter")) {
        *key = QStringLiteral("agilentDateFormat");
        *agilent = true;
        return true;
    }
    if (className == QLatin1String("XSeriesImporter")) {
        *key = QStringLiteral("xSeriesDateFormat");
        *agilent = false;
        return true;
    }
    return false;
}

QString dateTextOf(const QString &path, bool agilent)
{
    return agilent ? agilentDateText(path) : xSeriesDateText(path);
}

// Files of one run further apart than this from the others' middle hold a misread date.
constexpr qint64 s_plausibleSpanSeconds = 30LL * 86400;
// A laser log's time within which the data files of its run start.
constexpr qint64 s_nearLogSeconds = 2LL * 86400;

} // namespace

DataFilesModel::DataFilesModel(QObject *parent) : QAbstractTableModel(parent)
{
    registerImportMetaTypes();
    connect(&m_watcher, &QFutureWatcher<DataFile>::resultReadyAt, this, &DataFilesModel::onResultReady);
    connect(&m_watcher, &QFutureWatcher<DataFile>::finished, this, &DataFilesModel::onLoadFinished);
    connect(&m_reprocessWatcher, &QFutureWatcher<DataFile>::finished, this, &DataFilesModel::onReprocessingFinished);
}

DataFilesModel::~DataFilesModel()
{
    // Runs still going hand their importers to a cleanup of their own; the rows' importers are
    // this model's children.
    if (m_loadPending)
        releaseWhenDone(m_future, m_adopted);
    // The set is empty because a reread importer is adopted in onReprocessingFinished() at the
    // earliest, so the one from this run counts as unused.
    if (m_reprocessing)
        releaseWhenDone(m_reprocessFuture, std::make_shared<QSet<AbstractImporter *>>());
}

int DataFilesModel::rowCount(const QModelIndex &) const
{
    return m_dataFiles.size();
}

int DataFilesModel::columnCount(const QModelIndex &) const
{
    return s_fileColumns.size();
}

QVariant DataFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_dataFiles.size())
        return QVariant();
    const DataFile &file = m_dataFiles.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return shown(file, column);
    case Qt::ToolTipRole: {
        // A failure message replaces the whole tooltip; otherwise the cell's text comes first and
        // the notes and warnings follow.
        if (!file.status.isEmpty())
            return file.status;
        QStringList lines{column == 0 ? file.path : shown(file, column).toString()};
        if (!file.internalName.isEmpty() && column <= 1)
            lines << tr("Name in the file: %1 (shared with another file, so the file's name is used)")
                         .arg(file.internalName);
        if (!file.dateNote.isEmpty())
            lines << file.dateNote;
        lines << file.warnings;
        return lines.join(QLatin1Char('\n'));
    }
    case Qt::ForegroundRole:
        // The order matters: a row with both a failure and warnings is shown in the failure's
        // colour.
        if (!file.status.isEmpty())
            return QColor(180, 30, 30);
        if (!file.warnings.isEmpty())
            return QColor(160, 95, 0);
        return QVariant();
    case Qt::DecorationRole:
        if (column == 0 && !file.status.isEmpty())
            return Awesome()->icon(QStringLiteral("exclamation"), QVariantMap());
        if (column == 0 && !file.warnings.isEmpty())
            return Awesome()->icon(QStringLiteral("exclamation-triangle"), QVariantMap());
        return QVariant();
    case Qt::FontRole: {
        QFont font = QApplication::font();
        font.setStrikeOut(file.excluded);
        return font;
    }
    case DataFileRole:
        // The copy carries the same importer pointer, which stays owned by the model and is
        // deleted when the row is replaced.
        return QVariant::fromValue(file);
    case ChannelNamesRole:
        return file.channelNames;
    case SampleNamesRole:
        return file.sampleNames;
    case StartTimeRole:
        return file.startTime;
    case EndTimeRole:
        return file.endTime;
    case DurationRole:
        return file.duration;
    case SizeRole:
        return QVariant::fromValue<quint64>(file.sizeInBytes);
    case DataRole:
        return QVariant::fromValue(file.data);
    case TimeRole:
        return QVariant::fromValue(file.time);
    case OffsetRole:
        return file.offset;
    case ExcludedRole:
        return file.excluded;
    default:
        return QVariant();
    }
}

bool DataFilesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Three roles can be written; everything else goes to the base class, which refuses it.
    const bool known = role == OffsetRole || role == TimeRole || role == ExcludedRole;
    if (!known || !index.isValid() || index.row() >= m_dataFiles.size())
        return QAbstractTableModel::setData(index, value, role);
    DataFile &file = m_dataFiles[index.row()];
    if (role == OffsetRole)
        file.offset = value.toDouble();
    else if (role == TimeRole)
        file.time = value.value<QSharedPointer<arma::vec>>();
    else
        file.excluded = value.toBool();
    emit dataChanged(index, index);
    return true;
}

QVariant DataFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < s_fileColumns.size())
        return s_fileColumns.at(section);
    return QVariant();
}

Qt::ItemFlags DataFilesModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

DataFilesModel::DataFile DataFilesModel::loadDataFile(const QString &path) const
{
    return loadDataFile(path, m_ignoreLogSamples);
}

// Static, so that it can run on a worker thread without touching the model. It returns a complete
// record by value, and problems are reported inside the record: a null importer means that none
// fits the file, a status text that reading went wrong.
DataFilesModel::DataFile DataFilesModel::loadDataFile(const QString &path, bool ignoreLogSamples,
                                                      const QString &dateKey, const QString &dateFormat)
{
    DataFile file;
    file.path = path;
    file.fileName = QFileInfo(path).fileName();
    std::unique_ptr<AbstractImporter> importer(chooseImporter(path, QStringLiteral("Session")));
    if (!importer) {
        qDebug().noquote() << QStringLiteral("No importer found for file: ") + path;
        return file;
    }
    // Set before importData(), so that the importer already has the format when it parses the time
    // stamp.
    if (!dateKey.isEmpty() && !dateFormat.isEmpty())
        importer->setProperty(dateKey.toLatin1().constData(), dateFormat);

    AbstractImporter *source = importer.get();
    QString failure;
    // Direct connections run the lambdas inside importData(), on this thread, while the local
    // record they refer to still exists. Queued ones would need an event loop and could arrive
    // after the record is gone.
    const auto direct = Qt::DirectConnection;
    QObject::connect(
        source, &AbstractImporter::importError, source, [&file](const QString &m) { file.status = m; }, direct);
    QObject::connect(
        source, &AbstractImporter::importWarning, source, [&file](const QString &warning) { file.warnings << warning; },
        direct);
    QObject::connect(
        source, &AbstractImporter::sampleNames, source, [&file](const QStringList &names) { file.sampleNames = names; },
        direct);
    QObject::connect(
        source, &AbstractImporter::channelNames, source,
        [&file](const QStringList &names) {
            file.channelNames = names;
            sortChannelNamesByMass(file.channelNames);
        },
        direct);
    QObject::connect(
        source, &AbstractImporter::sizeInBytes, source, [&file](size_t size) { file.sizeInBytes = size; }, direct);
    QObject::connect(
        source, &AbstractImporter::startTime, source, [&file](const QDateTime &t) { file.startTime = t; }, direct);
    QObject::connect(
        source, &AbstractImporter::endTime, source, [&file](const QDateTime &t) { file.endTime = t; }, direct);
    QObject::connect(
        source, &AbstractImporter::duration, source, [&file](double d) { file.duration = d; }, direct);
    QObject::connect(
        source, &AbstractImporter::masses, source,
        [&file](const QHash<QString, QPair<QString, QString>> &m) { file.masses = m; }, direct);
    QObject::connect(
        source, &AbstractImporter::dwellTimes, source,
        [&file](const QHash<QString, double> &d) { file.dwellTimes = d; }, direct);
    QObject::connect(
        source, &AbstractImporter::data, source,
        [&file, &failure](const DataHash &announced) {
            // Qt does not support exceptions that leave a slot, so a size mismatch is noted here
            // and handled after the import.
            try {
                storeData(file, announced);
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
            }
        },
        direct);
    QObject::connect(
        source, &AbstractImporter::time, source, [&file](const QSharedPointer<arma::vec> &time) { file.time = time; },
        direct);
    QObject::connect(
        source, &AbstractImporter::logSamples, source,
        [&file, ignoreLogSamples](const QList<LogSample> &samples) {
            if (!ignoreLogSamples)
                file.logSamples = samples;
        },
        direct);

    try {
        source->importData(false);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Nothing reaches the record after the preview.
    QObject::disconnect(source, nullptr, nullptr, nullptr);
    // The row survives a failed preview, because the importer is kept, but it is excluded and its
    // columns are dropped, so no half-filled data take part later. The exception's text replaces
    // any status the importer announced.
    if (!failure.isEmpty()) {
        file.status = QStringLiteral("Could not preview the file: %1").arg(failure);
        file.excluded = true;
        file.data.clear();
        file.time.reset();
    }
    file.importer = importer.release();
    // Must happen on the worker, since an object can only be pushed away from its current thread.
    // adopt() relies on it: a parent and its child have to live in the same thread.
    if (QCoreApplication *app = QCoreApplication::instance())
        file.importer->moveToThread(app->thread());
    return file;
}

void DataFilesModel::loadFiles(const QStringList &paths)
{
    // The replaced run is not stopped. Its remaining importers are deleted once it ends, except
    // those whose rows were already added.
    if (m_loadPending)
        releaseWhenDone(m_future, m_adopted);
    // Each run gets its own set, held by a shared pointer because the cleanup of a run can outlive
    // the model.
    m_adopted = std::make_shared<QSet<AbstractImporter *>>();
    m_loadPending = true;
    // Copied into the lambda, so the workers do not read a member that this thread may change.
    const bool ignoreLogSamples = m_ignoreLogSamples;
    std::function<DataFile(const QString &)> load = [ignoreLogSamples](const QString &path) {
        return loadDataFile(path, ignoreLogSamples);
    };
    m_future = QtConcurrent::mapped(paths, load);
    // Moving the watcher to the new future also ends the row signals of the replaced run.
    m_watcher.setFuture(m_future);
}

// Makes the model responsible for deleting the importer. The set, where one is given, records this
// for releaseWhenDone(), which would otherwise delete an importer that a row still uses. Calling
// it twice for the same importer changes nothing.
void DataFilesModel::adopt(AbstractImporter *importer, const Adopted &from)
{
    if (!importer)
        return;
    importer->setParent(this);
    if (from)
        from->insert(importer);
}

void DataFilesModel::onResultReady(int position)
{
    qDebug().noquote() << QStringLiteral("Finished loading data file: ") + QString::number(position);
    // These rows are provisional: they let the user see progress, and onLoadFinished() replaces
    // them all.
    const DataFile file = m_watcher.resultAt(position);
    if (!file.importer) {
        qDebug().noquote() << QStringLiteral("Could not find importer for file: ") + file.path;
        return;
    }
    adopt(file.importer, m_adopted);
    const int row = m_dataFiles.size();
    beginInsertRows(QModelIndex(), row, row);
    m_dataFiles.append(file);
    endInsertRows();
    // Announced while the rows arrive; the rebuild in onLoadFinished() does not repeat it.
    if (!m_dataFiles.last().logSamples.isEmpty())
        emit logSamplesProcessed(m_dataFiles.last(), m_dataFiles.last().logSamples);
}

void DataFilesModel::onLoadFinished()
{
    qDebug() << "Finished loading data files";
    m_loadPending = false;
    // Holds the rows of an earlier load as well as the provisional ones, so that importers missing
    // from the new list can be found afterwards.
    const QList<DataFile> before = m_dataFiles;
    beginResetModel();
    m_dataFiles.clear();
    // The results follow the order of the paths. Rows from an earlier load do not come back.
    const QList<DataFile> results = m_future.results();
    for (const DataFile &file : results) {
        if (file.importer) {
            adopt(file.importer, m_adopted);
            m_dataFiles.append(file);
        } else {
            qDebug().noquote() << QStringLiteral("Could not find importer for file: ") + file.path;
        }
    }
    // Waits for the full list, since whether a name is unique depends on all rows.
    makeNamesUnique();
    endResetModel();
    // After the reset, when the rows no longer refer to the importers being deleted.
    dropImportersNotIn(m_dataFiles, before);
    // This only starts the rereading. The signal below does not wait for it; each reread file that
    // still has its row sends another one.
    repairTimeStamps();
    emit dataProcessed();
}

// Files that carry the same name inside get their file name instead. If a.csv and b.csv both say
// "Run1", their sample names become "a" and "b" and internalName keeps "Run1". A file without a
// name inside gets its file name even when it is alone.
void DataFilesModel::makeNamesUnique()
{
    QHash<QString, int> uses;
    // Counts the name found inside the file even after it was replaced. A reread file arrives with
    // its original name, and it must still collide with the rows renamed earlier.
    for (const DataFile &file : qAsConst(m_dataFiles))
        uses[file.internalName.isEmpty() ? file.sampleNames.join(QLatin1Char(',')) : file.internalName] += 1;
    for (DataFile &file : m_dataFiles) {
        const QString inside =
            file.internalName.isEmpty() ? file.sampleNames.join(QLatin1Char(',')) : file.internalName;
        if (uses.value(inside) < 2 && !inside.isEmpty())
            continue;
        file.internalName = inside;
        file.sampleNames = QStringList{QFileInfo(file.path).completeBaseName()};
    }
}

// The median start barely moves when a few dates are misread: days 1, 2 and 400 give day 2. For an
// even count it is the later of the two middle values. Files without a start time do not count,
// and with none left the result is invalid.
QDateTime DataFilesModel::medianStart() const
{
    QList<qint64> starts;
    for (const DataFile &file : m_dataFiles)
        if (file.startTime.isValid())
            starts << file.startTime.toMSecsSinceEpoch();
    if (starts.isEmpty())
        return QDateTime();
    std::sort(starts.begin(), starts.end());
    return QDateTime::fromMSecsSinceEpoch(starts.at(starts.size() / 2), Qt::UTC);
}

// A time from the laser log, if set, is the stricter and sole test: within two days of it.
// Otherwise 30 days around the given reference are allowed, and without a reference any valid
// start passes.
bool DataFilesModel::plausible(const DataFile &file, const QDateTime &reference) const
{
    if (!file.startTime.isValid())
        return false;
    if (m_referenceTime.isValid())
        return std::llabs(file.startTime.secsTo(m_referenceTime)) <= s_nearLogSeconds;
    return !reference.isValid() || std::llabs(file.startTime.secsTo(reference)) <= s_plausibleSpanSeconds;
}

void DataFilesModel::repairTimeStamps()
{
    const QDateTime middle = medianStart();
    QModelIndexList failed;
    for (int row = 0; row < m_dataFiles.size(); ++row) {
        QString key;
        bool agilent = false;
        const DataFile &file = m_dataFiles.at(row);
        // Files whose importer takes no date format are left out, as reading them again could not
        // change their date.
        if (dateFormatKey(file, &key, &agilent) && !plausible(file, middle))
            failed << index(row, 0);
    }
    if (failed.isEmpty())
        return;
    // Without a laser log the files that did read give the time to aim at.
    QDateTime reference = m_referenceTime;
    if (!reference.isValid() && failed.size() < m_dataFiles.size())
        reference = middle;
    reprocessAutomatically(failed, reference);
}

void DataFilesModel::reprocessAutomatically(const QModelIndexList &indexes, const QDateTime &reference)
{
    QList<QPair<QModelIndex, QString>> rows;
    QStringList texts;
    for (const QModelIndex &at : indexes) {
        if (!at.isValid() || at.row() >= m_dataFiles.size())
            continue;
        QString key;
        bool agilent = false;
        const DataFile &file = m_dataFiles.at(at.row());
        if (!dateFormatKey(file, &key, &agilent))
            continue;
        const QString text = dateTextOf(file.path, agilent);
        rows << qMakePair(index(at.row(), 0), text);
        texts << text;
    }
    // All texts are collected first and guessed in one call, so the files of a folder are
    // considered together. The result is looked up by text, and files with the same text get the
    // same format.
    const QHash<QString, QString> formats = guessFolderDateFormats(texts, reference);
    for (const auto &row : qAsConst(rows)) {
        const QString format = formats.value(row.second);
        DataFile &file = m_dataFiles[row.first.row()];
        if (format.isEmpty()) {
            file.status = row.second.isEmpty()
                              ? tr("Could not find the date and time of the file \"%1\". Right-click the row and "
                                   "choose \"Reprocess with date format\" to give its format.")
                                    .arg(file.fileName)
                              : tr("No known date format reads the time stamp \"%1\" of the file \"%2\". Right-click "
                                   "the row and choose \"Reprocess with date format\" to give its format.")
                                    .arg(row.second, file.fileName);
            // Without a format the row stays visible but excluded, and its status tells the user
            // how to supply one.
            file.excluded = true;
            emit dataChanged(row.first, index(row.first.row(), columnCount() - 1));
            continue;
        }
        reprocess(row.first, format, reference);
        if (!m_reprocessQueue.isEmpty() || m_reprocessing) {
            // reprocess() either started the job at once, which leaves the queue empty and the job
            // in m_current, or appended it as the last entry. Changing the running job is fine
            // here: the worker has its own copies, and the finished handler runs on this thread
            // later.
            Reprocessing &job = m_reprocessQueue.isEmpty() ? m_current : m_reprocessQueue.last();
            job.remember = true;
            job.text = row.second;
        }
    }
}

void DataFilesModel::keepGuessedFormats()
{
    if (m_guessedFormats.isEmpty())
        return;
    QSettings *settings = Settings::instance();
    for (auto format = m_guessedFormats.cbegin(); format != m_guessedFormats.cend(); ++format)
        settings->setValue(format.key(), format.value());
    // Cleared before the signal, so a receiver finds no formats still waiting.
    m_guessedFormats.clear();
    emit guessedFormatsChanged();
}

void DataFilesModel::dropImportersNotIn(const QList<DataFile> &kept, const QList<DataFile> &before)
{
    QSet<AbstractImporter *> keep;
    for (const DataFile &file : kept)
        keep.insert(file.importer);
    // A set, so that an importer listed in several old rows is deleted once.
    QSet<AbstractImporter *> dropped;
    for (const DataFile &file : before) {
        if (file.importer && !keep.contains(file.importer))
            dropped.insert(file.importer);
    }
    qDeleteAll(dropped);
}

void DataFilesModel::releaseWhenDone(const QFuture<DataFile> &future, const Adopted &adopted)
{
    // Has no parent and its handler does not use the model, so the cleanup still works after the
    // model is destroyed. The watcher deletes itself at the end.
    auto *watcher = new QFutureWatcher<DataFile>();
    QObject::connect(watcher, &QFutureWatcher<DataFile>::finished, watcher, [watcher, adopted] {
        QSet<AbstractImporter *> unused;
        const QList<DataFile> results = watcher->future().results();
        for (const DataFile &file : results) {
            // The set is read when the run ends, not when the cleanup is set up. Without a set
            // every importer of the run is deleted.
            if (file.importer && !(adopted && adopted->contains(file.importer)))
                unused.insert(file.importer);
        }
        qDeleteAll(unused);
        watcher->deleteLater();
    });
    // Set after connecting, so the end of a run that is already finished is not missed.
    watcher->setFuture(future);
}

void DataFilesModel::reprocess(const QModelIndex &index, const QString &format, const QDateTime &reference)
{
    if (!index.isValid() || index.row() >= m_dataFiles.size())
        return;
    const DataFile &file = m_dataFiles.at(index.row());
    Reprocessing job;
    // The test also fills in the job's settings key and importer kind.
    if (!dateFormatKey(file, &job.key, &job.agilent)) {
        qDebug() << "Importer does not support reprocessing";
        return;
    }
    // A persistent index follows its row while the job waits in the queue, and becomes invalid
    // when the model is reset.
    job.index = QPersistentModelIndex(index);
    job.format = format;
    job.reference = reference;
    job.path = file.path;
    m_reprocessQueue.append(job);
    // One file is read at a time. If a job is running, onReprocessingFinished() picks up this one
    // later.
    if (!m_reprocessing)
        startNextReprocessing();
}

void DataFilesModel::startNextReprocessing()
{
    if (m_reprocessQueue.isEmpty()) {
        m_reprocessing = false;
        return;
    }
    m_reprocessing = true;
    m_current = m_reprocessQueue.takeFirst();
    // An empty format asks for a guess from the file's own text, made now on this thread. If that
    // finds nothing, the file is read with the importer's own setting.
    if (m_current.format.isEmpty())
        m_current.format = guessDateFormat(dateTextOf(m_current.path, m_current.agilent), m_current.reference);
    // Copies again, because the worker runs apart from the model and m_current can change.
    const bool ignoreLogSamples = m_ignoreLogSamples;
    const QString path = m_current.path;
    const QString key = m_current.key;
    const QString format = m_current.format;
    m_reprocessFuture = QtConcurrent::run(
        [path, ignoreLogSamples, key, format] { return loadDataFile(path, ignoreLogSamples, key, format); });
    m_reprocessWatcher.setFuture(m_reprocessFuture);
}

void DataFilesModel::onReprocessingFinished()
{
    DataFile file = m_reprocessFuture.result();
    const QString format = m_current.format;
    // Success needs both a start time and no complaint from the importer; without them no format
    // is offered and no note is written.
    const bool read = file.startTime.isValid() && file.status.isEmpty();
    if (read && m_current.remember)
        file.dateNote =
            tr("Time stamp \"%1\" read with the date format \"%2\", guessed from it.").arg(m_current.text, format);
    else if (read)
        file.dateNote = tr("Time stamp read with the date format \"%1\".").arg(format);
    // Offered, not stored: the preference changes only when the user keeps the format.
    if (read && !format.isEmpty() && format != Settings::instance()->value(m_current.key).toString() &&
        m_guessedFormats.value(m_current.key) != format) {
        m_guessedFormats.insert(m_current.key, format);
        emit guessedFormatsChanged();
    }
    // Invalid if the model was reset during the reading, for example by a newly finished load. The
    // row is then gone and the result is discarded.
    const QModelIndex index = m_current.index;
    if (index.isValid() && index.row() < m_dataFiles.size()) {
        // The old record must be copied before it is overwritten, as it holds the last pointer to
        // the importer to delete.
        const QList<DataFile> before = {m_dataFiles.at(index.row())};
        adopt(file.importer, nullptr);
        m_dataFiles[index.row()] = file;
        // The new record brings back the name from inside the file, so collisions have to be
        // resolved again.
        makeNamesUnique();
        dropImportersNotIn(m_dataFiles, before);
        emit dataChanged(index, this->index(index.row(), columnCount() - 1));
        // Lowered ahead of the signal, so the last dataProcessed() goes out with no job marked as
        // running.
        if (m_reprocessQueue.isEmpty())
            m_reprocessing = false;
        emit dataProcessed();
    } else {
        // This importer was not adopted, so nothing else would delete it.
        delete file.importer;
    }
    startNextReprocessing();
}

QPair<arma::vec, arma::vec> DataFilesModel::combinedChannel(QList<DataFile> files, const QString &channel)
{
    // Works on the caller's list by value, so sorting does not disturb the rows. Files with equal
    // start times keep their order.
    std::stable_sort(files.begin(), files.end(),
                     [](const DataFile &a, const DataFile &b) { return a.startTime < b.startTime; });
    // The files' columns first, then one copy of each into columns of the whole length.
    std::vector<std::pair<const arma::vec *, const arma::vec *>> parts;
    arma::uword timeLength = 0, valueLength = 0;
    for (const DataFile &file : files) {
        const auto found = file.data.constFind(channel);
        // Leaves out excluded files and those that lack the channel or its times. If none remain,
        // both columns come back empty.
        if (file.excluded || found == file.data.constEnd() || !found.value() || !file.time)
            continue;
        parts.emplace_back(file.time.data(), found.value().data());
        timeLength += file.time->n_elem;
        valueLength += found.value()->n_elem;
    }
    QPair<arma::vec, arma::vec> joined;
    // Sized once for all files, then filled at running positions: files of 3 and 2 values give 5,
    // the second copied from position 3. Times and values are counted separately, so a file whose
    // columns differ in length cannot write past either end.
    joined.first.set_size(timeLength);
    joined.second.set_size(valueLength);
    arma::uword t = 0, v = 0;
    for (const auto &part : parts) {
        std::copy(part.first->begin(), part.first->end(), joined.first.begin() + t);
        std::copy(part.second->begin(), part.second->end(), joined.second.begin() + v);
        t += part.first->n_elem;
        v += part.second->n_elem;
    }
    return joined;
}

QList<DataFilesModel::DataFile> DataFilesModel::dataFiles() const
{
    return m_dataFiles;
}

void DataFilesModel::resetOffsets()
{
    // The time columns are not touched, just the offset of each record; a reset makes every view
    // read the rows again.
    beginResetModel();
    for (DataFile &file : m_dataFiles)
        file.offset = 0.0;
    endResetModel();
}
