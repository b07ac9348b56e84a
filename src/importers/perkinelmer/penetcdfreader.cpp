/*
 * Turns one netCDF run into an ImportBlock. Header probes come before the library opens the file;
 * then the attributes give the start time, the variables give a flat list of intensities, and that
 * list is dealt out to named channels. Errors while reading are thrown and end at one catch in
 * importData, which closes the data set and refuses the file. Missing or damaged intensities
 * become NaN and are reported, while a damaged scan time refuses the whole file. The lock must be
 * recursive, since importData holds it while its helpers take it again.
 */
#include "penetcdfreader.h"

#include "classicheader.h"
#include "h5/fileprobe.h"
#include "importblock.h"
#include "importerframe.h"
#include "importwarnings.h"
#include "log/log.h"
#include "netcdfvariable.h"
#include "periodictable/periodictabledb.h"
#include "plugins/abstractimporter.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "uniquenames.h"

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

// An attribute's length comes from the file and sizes a buffer, so it is bounded before the
// allocation.
constexpr size_t s_maxAttributeText = size_t(1) << 20;

// Closes the data set on every path.
class DataSet
{
public:
    DataSet() = default;
    // A copy would close the same id a second time.
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;
    ~DataSet() { close(); }
    int open(const QString &fileName) { return nc_open(fileName.toUtf8().constData(), NC_NOWRITE, &m_id); }
    // May be called early and again by the destructor: the id is reset to -1, so the second call
    // does nothing.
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

// Text, strings and user-defined types fall to the default; the callers read the accepted types as
// a double.
bool isNumeric(nc_type type)
{
    switch (type) {
    case NC_BYTE:
    case NC_UBYTE:
    case NC_SHORT:
    case NC_USHORT:
    case NC_INT:
    case NC_UINT:
    case NC_INT64:
    case NC_UINT64:
    case NC_FLOAT:
    case NC_DOUBLE:
        return true;
    default:
        return false;
    }
}

// The value that marks unwritten data of a variable: its "_FillValue", else the library's default
// for its type; NaN for types without one.
double fillValue(int dataSet, int variable, nc_type type)
{
    nc_type fillType = NC_NAT;
    size_t length = 0;
    double value = 0;
    // The length is tested before the read, because nc_get_att_double writes all elements of the
    // attribute and value has room for one. An attribute that fails a test is passed over in
    // favour of the type's default.
    if (nc_inq_att(dataSet, variable, "_FillValue", &fillType, &length) == NC_NOERR && length == 1 &&
        isNumeric(fillType) && nc_get_att_double(dataSet, variable, "_FillValue", &value) == NC_NOERR)
        return value;
    switch (type) {
    case NC_BYTE:
        return NC_FILL_BYTE;
    case NC_UBYTE:
        return NC_FILL_UBYTE;
    case NC_SHORT:
        return NC_FILL_SHORT;
    case NC_USHORT:
        return NC_FILL_USHORT;
    case NC_INT:
        return NC_FILL_INT;
    case NC_UINT:
        return NC_FILL_UINT;
    case NC_INT64:
        // The conversion rounds, but nc_get_var_double rounds stored values in the same way, so
        // the comparison in markUnwritten still matches.
        return double(NC_FILL_INT64);
    case NC_UINT64:
        return double(NC_FILL_UINT64);
    case NC_FLOAT:
        return double(NC_FILL_FLOAT);
    case NC_DOUBLE:
        return NC_FILL_DOUBLE;
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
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
        // Stored text carries no terminator, so one extra zero byte ends it. Text after an
        // embedded zero byte is cut off by the conversion below.
        std::vector<char> text(length + 1, '\0');
        check(nc_get_att_text(dataSet, NC_GLOBAL, name, text.data()));
        return QString::fromUtf8(text.data());
    }
    if (isNumeric(type) && length == 1) {
        double value = 0;
        check(nc_get_att_double(dataSet, NC_GLOBAL, name, &value));
        return value;
    }
    // Arrays and other types give an invalid QVariant instead of an error; importData tests the
    // type where it needs a number.
    return QVariant();
}

arma::vec PENetCDFReader::readVariable(int dataSet, const char *name, std::recursive_mutex &lock, qint64 fileSize)
{
    std::lock_guard<std::recursive_mutex> locker(lock);
    const NetCDFVariable variable = NetCDFVariable::inspect(dataSet, name, fileSize);
    const size_t count = variable.count();
    std::vector<double> values(count, 0.0);
    // A variable without values, such as one over an empty record dimension, gives an empty vector
    // and no library call.
    if (count > 0)
        check(nc_get_var_double(dataSet, variable.id, values.data()));
    // The first row has second values: a 3 by 500 variable has a count of 1500 and gives 500. The
    // minimum covers a variable with no rows, where 0 by 500 gives 0.
    const size_t taken = variable.dimensions == 1 ? count : std::min(count, variable.second);
    // This constructor copies the values, so the local buffer may go out of scope.
    return arma::vec(values.data(), arma::uword(taken));
}

// The values must come from the variable of the same name, as its type and attribute decide which
// number means unwritten.
arma::uword PENetCDFReader::markUnwritten(int dataSet, const char *name, arma::vec &values, std::recursive_mutex &lock)
{
    std::lock_guard<std::recursive_mutex> locker(lock);
    int variable = -1;
    check(nc_inq_varid(dataSet, name, &variable));
    nc_type type = NC_NAT;
    check(nc_inq_vartype(dataSet, variable, &type));
    const double fill = fillValue(dataSet, variable, type);
    // NaN equals nothing, so a search for it would find no value. This covers types without a
    // default and a "_FillValue" that is itself NaN.
    if (std::isnan(fill))
        return 0;
    const arma::uvec unwritten = arma::find(values == fill);
    values.elem(unwritten).fill(std::numeric_limits<double>::quiet_NaN());
    return unwritten.n_elem;
}

bool PENetCDFReader::correctFormat(const QString &fileName, std::recursive_mutex &lock)
{
    if (fileName.isEmpty())
        return false;
    // A damaged classic header can crash the library or keep it looping.
    if (!ClassicHeader::problem(fileName).isEmpty())
        return false;
    // Nor is an HDF5-based file opened here before the probe has read it. A damaged one with this
    // importer's suffix is claimed, so that importData refuses it with the probe's verdict.
    if (FileProbe::isHdf5(fileName) && !FileProbe::checkOnce(fileName, FileProbe::NetCDFFile).isEmpty())
        return fileName.endsWith(QLatin1String(".nc"), Qt::CaseInsensitive) ||
               fileName.endsWith(QLatin1String(".cdf"), Qt::CaseInsensitive);
    std::lock_guard<std::recursive_mutex> locker(lock);
    // Declared after the lock guard and so destroyed before it: the data set is closed while the
    // lock is still held.
    DataSet data;
    if (data.open(fileName) != NC_NOERR)
        return false;
    // The title's content does not matter here; that it can be read marks the format.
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
    // Every refusal is logged and emitted as an import error, as the session reader does.
    const auto refuse = [importer](const QString &text, bool withMessage = true) {
        MiLog().error(text);
        emit importer->importError(text);
        if (withMessage) {
            emit importer->message(QStringLiteral("Couldn't load data. Check messages."));
            emit importer->progress(100);
        }
        emit importer->finished();
    };
    // Damage that would crash or hang the netCDF library ends the probe's process instead.
    if (FileProbe::isHdf5(fileName)) {
        if (const QString damage = FileProbe::checkOnce(fileName, FileProbe::NetCDFFile); !damage.isEmpty()) {
            refuse(QStringLiteral("The netCDF file \"%1\" is damaged (%2) and was not opened.").arg(fileName, damage));
            return;
        }
    }
    // Held until the function returns, so the signals below are emitted under the lock too.
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    QElapsedTimer elapsed;
    elapsed.start();

    if (const QString problem = ClassicHeader::problem(fileName); !problem.isEmpty()) {
        refuse(QStringLiteral("Could not read the netCDF file \"%1\": its header is damaged (%2).")
                   .arg(fileName, problem));
        return;
    }
    // As in correctFormat, the order of declaration makes the close happen under the lock on each
    // way out.
    DataSet data;
    if (const int status = data.open(fileName); status != NC_NOERR) {
        std::printf("Error %s\n", nc_strerror(status));
        std::fflush(stdout);
        refuse(QStringLiteral("Could not read the netCDF file \"%1\": %2")
                   .arg(fileName, QString::fromUtf8(nc_strerror(status))),
               false);
        return;
    }
    // NetCDFVariable::inspect compares each variable's claimed bytes with this size.
    const qint64 fileSize = QFileInfo(fileName).size();

    ImportBlock block;
    // These outlive the try block because the warnings and the announcement after it need them.
    QList<float> dwellTimes;
    arma::uword points = 0;
    arma::uword masses = 0;
    arma::uword unwritten = 0;
    arma::uword intensityCount = 0;
    arma::uword notFinite = 0;
    arma::uword firstNotFinite = 0;
    try {
        block.sampleName = readGlobalAttribute(data.id(), "experiment_title", m_lock).toString();

        // The preference picks the attribute that gives the time stamp. An unknown option leaves
        // the stamp empty, which the test below refuses.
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
        // The part before the UTC offset is kept: "20240131142530+0100" gives "20240131142530". A
        // stamp without a sign leaves this empty and is refused.
        QString kept;
        if (stamp.contains(QLatin1Char('+')))
            kept = stamp.section(QLatin1Char('+'), 0, 0);
        else if (stamp.contains(QLatin1Char('-')))
            kept = stamp.section(QLatin1Char('-'), 0, 0);
        // The offset is gone by now, so the digits are taken as local time of this computer.
        const QDateTime stampTime = QDateTime::fromString(kept, QStringLiteral("yyyyMMddhhmmss"));
        if (kept.isEmpty() || !stampTime.isValid()) {
            // Closed by hand so that the file is released before the signals go out.
            data.close();
            refuse(QStringLiteral("The NetCDF importer could not import the file \"%1\" due an error with the "
                                  "following timestamp: %2")
                       .arg(fileName, stamp),
                   false);
            return;
        }
        qDebug().noquote() << signature << kept;
        const QVariant lengthValue = readGlobalAttribute(data.id(), "actual_run_time_length", m_lock);
        // An attribute stored as text arrives as a QString and fails here, even if it spells a
        // number.
        if (lengthValue.userType() != QMetaType::Double)
            throw std::runtime_error("actual_run_time_length is not a number");
        const double runLength = lengthValue.toDouble();
        // Converting a double beyond the range of qint64 is undefined. At the limit of 1e12
        // seconds the milliseconds are 1e15, well within it.
        if (!std::isfinite(runLength) || std::abs(runLength) > 1e12)
            throw std::runtime_error("the run length is not a usable number");
        // Milliseconds survive: a stamp of 14:25:30 and a length of 125.5 give 14:23:24.500.
        const QDateTime start = stampTime.addMSecs(-qint64(runLength * 1000.0));

        arma::vec intensities = readVariable(data.id(), "intensity_values", m_lock, fileSize);
        // Values that are no finite number (an overwritten word, say) are damage, not data: NaN, and said.
        const arma::uvec damaged = arma::find_nonfinite(intensities);
        // Done before markUnwritten, so that the two counts stay apart: the fill values it turns
        // into NaN would otherwise be counted as damaged as well.
        intensities.elem(damaged).fill(std::numeric_limits<double>::quiet_NaN());
        notFinite = damaged.n_elem;
        // A flat index, split into scan and channel for the warning once the channels have names.
        firstNotFinite = damaged.is_empty() ? 0 : damaged(0);
        unwritten = markUnwritten(data.id(), "intensity_values", intensities, m_lock);
        intensityCount = intensities.n_elem;
        // The values are not kept, but a file whose mass_values is missing or unreadable is
        // refused here.
        readVariable(data.id(), "mass_values", m_lock, fileSize);
        arma::vec scanTimes = readVariable(data.id(), "scan_acquisition_time", m_lock, fileSize);
        markUnwritten(data.id(), "scan_acquisition_time", scanTimes, m_lock);
        // Unwritten times are NaN by now, so this one test catches them along with damaged ones.
        if (!scanTimes.is_finite())
            throw std::runtime_error("a scan time is not a finite number");
        const arma::vec sampling = readVariable(data.id(), "group_sampling_times", m_lock, fileSize);
        const arma::vec groupMasses = readVariable(data.id(), "group_masses", m_lock, fileSize);
        masses = groupMasses.n_elem;
        // Must come before the division by masses.
        if (masses == 0)
            throw std::runtime_error("the file holds no group masses");
        // Each scan holds one intensity per mass: 1000 intensities for 10 masses make 100 scans,
        // which the number of scan times must confirm.
        points = intensities.n_elem / masses;
        if (scanTimes.n_elem != points)
            throw std::runtime_error(QStringLiteral("the file holds %1 scan times for %2 scans")
                                         .arg(scanTimes.n_elem)
                                         .arg(points)
                                         .toStdString());
        // Zero scan times for zero scans pass the comparison above, but the start and end below
        // need at least one row.
        if (points == 0)
            throw std::runtime_error("the file holds no scans");

        // Channels in mass order, named by the most abundant element of each mass number.
        QStringList names;
        UniqueNames usedNames(QString{});
        for (arma::uword i = 0; i < masses; ++i) {
            const double mass = groupMasses(i);
            // The bound keeps the rounded mass within the range of qint64.
            if (!std::isfinite(mass) || std::abs(mass) > 1e9)
                throw std::runtime_error("a group mass is not a usable number");
            const qint64 number = qint64(std::round(mass));
            QString name;
            // Mercury and lead both have an isotope of mass number 204; it is named for lead here
            // without asking the table.
            if (number == 204) {
                name = QStringLiteral("Pb204");
            } else {
                // The range is tested before the cast, as a negative number would turn into a huge
                // unsigned one. Numbers outside it are named like "Mass0".
                const QStringList elements = number > 0 && number < 1000
                                                 ? PeriodicTable().elementsForMassNumber(unsigned(number))
                                                 : QStringList();
                name = elements.isEmpty() ? QStringLiteral("Mass%1").arg(number)
                                          : elements.first() + QString::number(number);
            }
            // Masses 56.0 and 56.2 both round to 56. The second needs a name of its own, because
            // the channels are filled by name below.
            if (usedNames.contains(name))
                name = usedNames.firstFree(name);
            usedNames.insert(name);
            names << name;
            block.addChannel(name);
        }
        // The extra row is for the break point that closes the run.
        block.allocate(points + 1);
        for (arma::uword i = 0; i < masses; ++i) {
            arma::vec &channel = block.channel(names.at(int(i)));
            // The intensities lie scan after scan: with 3 masses, channel 1 of scan 2 is at index
            // 1 + 2 * 3 = 7.
            for (arma::uword k = 0; k < points; ++k)
                channel(k) = intensities(i + k * masses);
        }
        const double startSeconds = double(start.toMSecsSinceEpoch()) / 1000.0;
        // Scan times count from the start of the run. The last row is left for
        // closeWithBreakPoint.
        block.time().head(points) = scanTimes + startSeconds;
        block.closeWithBreakPoint();

        // Dwell times belong to channels by position, so an incomplete list is dropped as a whole.
        // Surplus entries are ignored.
        if (sampling.n_elem < masses) {
            MiLog().warning(
                QStringLiteral("File \"%1\": not every channel has a dwell time; none were passed on.").arg(fileName));
        } else {
            for (arma::uword i = 0; i < masses; ++i)
                dwellTimes << float(sampling(i));
        }
    } catch (const std::exception &error) {
        data.close();
        refuse(
            QStringLiteral("Could not read the netCDF file \"%1\": %2").arg(fileName, QString::fromUtf8(error.what())));
        return;
    }
    // Everything needed is in memory by now.
    data.close();

    const QString machineName = ImporterFrame::importMachineName(QStringLiteral("Perkin Elmer (NetCDF)"));
    importer->setMachineName(machineName);
    block.dwellTimes = dwellTimes;
    block.start = ImporterFrame::dateTimeFromSeconds(block.time()(0));
    // Index points is the closing row, one past the last scan.
    block.end = ImporterFrame::dateTimeFromSeconds(block.time()(points));
    ImportWarnings warnings(signature);
    if (unwritten > 0)
        warnings.add(QStringLiteral("File \"%1\": %2 of %3 intensities were never written (they hold the fill value) "
                                    "and were stored as NaN.")
                         .arg(fileName)
                         .arg(unwritten)
                         .arg(intensityCount));
    // The index is split by the number of masses: index 7 with 3 masses is scan 7 / 3 + 1 = 3 and
    // channel 7 % 3 = 1, the second name. A run gets here only with masses above zero.
    if (notFinite > 0)
        warnings.add(QStringLiteral("File \"%1\": %2 of %3 intensities are not finite numbers (the first is scan %4 of "
                                    "channel %5) and were stored as NaN.")
                         .arg(fileName)
                         .arg(notFinite)
                         .arg(intensityCount)
                         .arg(firstNotFinite / masses + 1)
                         .arg(block.channelNames().value(int(firstNotFinite % masses))));
    warnings.announce(importer);
    const QString finishedText = warnings.any() ? ImporterFrame::warnedText(QStringLiteral("Finished loading data"))
                                                : QStringLiteral("Finished loading data");
    // Eight bytes per double: the time column counts its closing row, the intensities do not.
    block.announce(importer, quint64(block.time().n_elem) * 8u + quint64(points) * quint64(masses) * 8u,
                   block.start.msecsTo(block.end) / 1000.0, false);

    // Without a session the import ends here, with nothing handed to the store.
    if (!addToSession) {
        emit importer->progress(100);
        emit importer->message(finishedText);
        return;
    }
    // The sample and file records are appended, and dataChanged emitted, only if the store took
    // the block.
    const bool taken = block.handOver(m_store, block.sampleName, machineName, fileName, signature);
    if (taken) {
        block.appendSampleRecord(m_store, fileName);
        ImportBlock::appendFileRecord(m_store, fileName, block.start, block.end, int(block.time().n_elem),
                                      block.channelNames(), QStringList{block.sampleName}, machineName);
        emit Session().data()->dataChanged();
    }
    emit importer->message(taken ? finishedText : QStringLiteral("Couldn't load data. Check messages."));
    emit importer->progress(100);
    emit importer->finished();
    qDebug() << "Import took" << elapsed.elapsed();
}
