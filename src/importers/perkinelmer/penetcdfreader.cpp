#include "penetcdfreader.h"

#include "importblock.h"
#include "importerframe.h"
#include "log/log.h"
#include "periodictable/periodictabledb.h"
#include "plugins/abstractimporter.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>

#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

constexpr size_t s_maxValues = size_t(1) << 28;
constexpr size_t s_maxAttributeText = size_t(1) << 20;

// Closes the data set on every path.
class DataSet
{
public:
    DataSet() = default;
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;
    ~DataSet() { close(); }
    int open(const QString &fileName) { return nc_open(fileName.toUtf8().constData(), NC_NOWRITE, &m_id); }
    void close()
    {
        if (m_id >= 0)
            nc_close(m_id);
        m_id = -1;
    }
    int id() const { return m_id; }

private:
    int m_id = -1;
};

void check(int status)
{
    if (status != NC_NOERR)
        throw std::runtime_error(nc_strerror(status));
}

} // namespace

PENetCDFReader::PENetCDFReader(AbstractImporter *importer, DataManager *store, std::recursive_mutex &lock)
    : m_importer(importer), m_store(store), m_lock(lock)
{
}

QVariant PENetCDFReader::readGlobalAttribute(int dataSet, const char *name, std::recursive_mutex &lock)
{
    std::lock_guard<std::recursive_mutex> locker(lock);
    nc_type type = NC_NAT;
    size_t length = 0;
    check(nc_inq_att(dataSet, NC_GLOBAL, name, &type, &length));
    if (type == NC_CHAR) {
        if (length > s_maxAttributeText)
            throw std::runtime_error("attribute text longer than 1 MiB");
        std::vector<char> text(length + 1, '\0');
        check(nc_get_att_text(dataSet, NC_GLOBAL, name, text.data()));
        return QString::fromUtf8(text.data());
    }
    if (type == NC_FLOAT && length == 1) {
        float value = 0;
        check(nc_get_att_float(dataSet, NC_GLOBAL, name, &value));
        return double(value);
    }
    if (type == NC_DOUBLE && length == 1) {
        double value = 0;
        check(nc_get_att_double(dataSet, NC_GLOBAL, name, &value));
        return value;
    }
    return QVariant();
}

arma::vec PENetCDFReader::readVariable(int dataSet, const char *name, std::recursive_mutex &lock, qint64 fileSize)
{
    std::lock_guard<std::recursive_mutex> locker(lock);
    int variable = -1;
    check(nc_inq_varid(dataSet, name, &variable));
    nc_type type = NC_NAT;
    int dimensions = 0;
    int ids[NC_MAX_VAR_DIMS] = {};
    check(nc_inq_var(dataSet, variable, nullptr, &type, &dimensions, ids, nullptr));
    if (dimensions < 1 || dimensions > 2)
        throw std::runtime_error(std::string("variable ") + name + " has " + std::to_string(dimensions) +
                                 " dimensions");
    size_t first = 0;
    size_t second = 1;
    check(nc_inq_dim(dataSet, ids[0], nullptr, &first));
    if (dimensions == 2)
        check(nc_inq_dim(dataSet, ids[1], nullptr, &second));
    if (first > s_maxValues || second > s_maxValues || (second != 0 && first > s_maxValues / second))
        throw std::runtime_error(std::string("variable ") + name + " is too large");
    const size_t count = first * second;
    int format = 0;
    size_t typeSize = 0;
    check(nc_inq_format(dataSet, &format));
    check(nc_inq_type(dataSet, type, nullptr, &typeSize));
    if ((format == NC_FORMAT_CLASSIC || format == NC_FORMAT_64BIT_OFFSET || format == NC_FORMAT_64BIT_DATA) &&
        fileSize >= 0 && double(count) * double(typeSize) > double(fileSize))
        throw std::runtime_error(std::string("variable ") + name + " claims more bytes than the file holds");
    std::vector<double> values(count, 0.0);
    if (count > 0)
        check(nc_get_var_double(dataSet, variable, values.data()));
    const size_t taken = dimensions == 1 ? count : std::min(count, second);
    return arma::vec(values.data(), arma::uword(taken));
}

bool PENetCDFReader::correctFormat(const QString &fileName, std::recursive_mutex &lock)
{
    if (fileName.isEmpty())
        return false;
    std::lock_guard<std::recursive_mutex> locker(lock);
    DataSet data;
    if (data.open(fileName) != NC_NOERR)
        return false;
    try {
        readGlobalAttribute(data.id(), "experiment_title", lock);
    } catch (const std::exception &) {
        qDebug() << "Could not read experiment_title for PE netCDF format.";
        return false;
    }
    return true;
}

void PENetCDFReader::importData(bool addToSession, const QString &signature)
{
    AbstractImporter *importer = m_importer;
    const QString fileName = importer->fileName();
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    QElapsedTimer elapsed;
    elapsed.start();

    DataSet data;
    if (const int status = data.open(fileName); status != NC_NOERR) {
        std::printf("Error %s\n", nc_strerror(status));
        std::fflush(stdout);
        MiLog().error(QStringLiteral("Could not read the netCDF file \"%1\": %2")
                          .arg(fileName, QString::fromUtf8(nc_strerror(status))));
        emit importer->finished();
        return;
    }
    const qint64 fileSize = QFileInfo(fileName).size();

    ImportBlock block;
    QList<float> dwellTimes;
    arma::uword points = 0;
    arma::uword masses = 0;
    try {
        block.sampleName = readGlobalAttribute(data.id(), "experiment_title", m_lock).toString();

        const QString option =
            QSettings().value(QStringLiteral("PETimeStampOption"), QStringLiteral("NetCDF File timestamp")).toString();
        QString stamp;
        if (option == QLatin1String("NetCDF File timestamp"))
            stamp = readGlobalAttribute(data.id(), "netcdf_file_date_time_stamp", m_lock).toString();
        else if (option == QLatin1String("Experiment Start timestamp"))
            stamp = readGlobalAttribute(data.id(), "experiment_date_time_stamp", m_lock).toString();
        else
            MiLog().error(
                QStringLiteral("The NetCDF importer could not interpret the timestamp option \"%1\"").arg(option));
        QString kept;
        if (stamp.contains(QLatin1Char('+')))
            kept = stamp.section(QLatin1Char('+'), 0, 0);
        else if (stamp.contains(QLatin1Char('-')))
            kept = stamp.section(QLatin1Char('-'), 0, 0);
        const QDateTime stampTime = QDateTime::fromString(kept, QStringLiteral("yyyyMMddhhmmss"));
        if (kept.isEmpty() || !stampTime.isValid()) {
            MiLog().error(QStringLiteral("The NetCDF importer could not import the file \"%1\" due an error with the "
                                         "following timestamp: %2")
                              .arg(fileName, stamp));
            data.close();
            emit importer->finished();
            return;
        }
        qDebug().noquote() << signature << kept;
        const double runLength = readGlobalAttribute(data.id(), "actual_run_time_length", m_lock).toDouble();
        if (!std::isfinite(runLength) || std::abs(runLength) > 1e12)
            throw std::runtime_error("the run length is not a usable number");
        const QDateTime start = stampTime.addMSecs(-qint64(runLength * 1000.0));

        const arma::vec intensities = readVariable(data.id(), "intensity_values", m_lock, fileSize);
        readVariable(data.id(), "mass_values", m_lock, fileSize);
        const arma::vec scanTimes = readVariable(data.id(), "scan_acquisition_time", m_lock, fileSize);
        const arma::vec sampling = readVariable(data.id(), "group_sampling_times", m_lock, fileSize);
        const arma::vec groupMasses = readVariable(data.id(), "group_masses", m_lock, fileSize);
        masses = groupMasses.n_elem;
        if (masses == 0)
            throw std::runtime_error("the file holds no group masses");
        points = intensities.n_elem / masses;
        if (scanTimes.n_elem != points)
            throw std::runtime_error(QStringLiteral("the file holds %1 scan times for %2 scans")
                                         .arg(scanTimes.n_elem)
                                         .arg(points)
                                         .toStdString());
        if (points == 0)
            throw std::runtime_error("the file holds no scans");

        // Channels in mass order, named by the most abundant element of each mass number.
        QStringList names;
        for (arma::uword i = 0; i < masses; ++i) {
            const double mass = groupMasses(i);
            if (!std::isfinite(mass) || std::abs(mass) > 1e9)
                throw std::runtime_error("a group mass is not a usable number");
            const qint64 number = qint64(std::round(mass));
            QString name;
            if (number == 204) {
                name = QStringLiteral("Pb204");
            } else {
                const QStringList elements = number > 0 && number < 1000
                                                 ? PeriodicTable().elementsForMassNumber(unsigned(number))
                                                 : QStringList();
                name = elements.isEmpty() ? QStringLiteral("Mass%1").arg(number)
                                          : elements.first() + QString::number(number);
            }
            if (names.contains(name))
                name = ImporterFrame::firstFreeName(name, names, QString());
            names << name;
            block.addChannel(name);
        }
        block.allocate(points + 1);
        for (arma::uword i = 0; i < masses; ++i) {
            arma::vec &channel = block.channel(names.at(int(i)));
            for (arma::uword k = 0; k < points; ++k)
                channel(k) = intensities(i + k * masses);
        }
        const double startSeconds = double(start.toMSecsSinceEpoch()) / 1000.0;
        block.time().head(points) = scanTimes + startSeconds;
        block.closeWithBreakPoint();

        if (sampling.n_elem < masses) {
            MiLog().warning(
                QStringLiteral("File \"%1\": not every channel has a dwell time; none were passed on.").arg(fileName));
        } else {
            for (arma::uword i = 0; i < masses; ++i)
                dwellTimes << float(sampling(i));
        }
    } catch (const std::exception &error) {
        MiLog().error(
            QStringLiteral("Could not read the netCDF file \"%1\": %2").arg(fileName, QString::fromUtf8(error.what())));
        data.close();
        emit importer->message(QStringLiteral("Couldn't load data. Check messages."));
        emit importer->progress(100);
        emit importer->finished();
        return;
    }
    data.close();

    const QString machineName = ImporterFrame::importMachineName(QStringLiteral("Perkin Elmer (NetCDF)"));
    importer->setMachineName(machineName);
    block.dwellTimes = dwellTimes;
    block.start = ImporterFrame::dateTimeFromSeconds(block.time()(0));
    block.end = ImporterFrame::dateTimeFromSeconds(block.time()(points));
    block.announce(importer, quint64(block.time().n_elem) * 8u + quint64(points) * quint64(masses) * 8u,
                   block.start.msecsTo(block.end) / 1000.0, false);

    if (!addToSession) {
        emit importer->progress(100);
        emit importer->message(QStringLiteral("Finished loading data"));
        return;
    }
    const bool taken = block.handOver(m_store, block.sampleName, machineName, fileName, signature);
    if (taken) {
        block.appendSampleRecord(m_store, fileName);
        ImportBlock::appendFileRecord(m_store, fileName, block.start, block.end, int(block.time().n_elem),
                                      block.channelNames(), QStringList{block.sampleName}, machineName);
        emit Session().data()->dataChanged();
    }
    emit importer->message(taken ? QStringLiteral("Finished loading data")
                                 : QStringLiteral("Couldn't load data. Check messages."));
    emit importer->progress(100);
    emit importer->finished();
    qDebug() << "Import took" << elapsed.elapsed();
}
