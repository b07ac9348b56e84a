/*
 * Opens a netCDF file read-only and asks the library for a fixed set of global attributes and
 * variable headers, leaving the variables' values unread. Each stage is announced through the
 * steps object before its library calls, so the last step printed tells where the library stopped.
 * An absent attribute or variable is passed over, while check() turns other library errors into
 * exceptions.
 */
#include "netcdfwalk.h"

#include "netcdfvariable.h"
#include "probesteps.h"

#include <QFile>
#include <QFileInfo>

#include <netcdf.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A longer text is skipped unread, which caps the buffer in readAttribute() at 1048576 bytes plus
// the terminator.
constexpr size_t s_maxAttributeText = size_t(1) << 20;

const char *const s_attributes[] = {"experiment_title", "netcdf_file_date_time_stamp", "experiment_date_time_stamp",
                                    "actual_run_time_length"};
const char *const s_variables[] = {"intensity_values", "mass_values", "scan_acquisition_time", "group_sampling_times",
                                   "group_masses"};

// A library error other than "no such attribute" or "no such variable": the file cannot be read.
void check(int status, const char *what)
{
    // The two "absent" codes return normally, so a caller must still compare the status with
    // NC_NOERR before using what the call was to fill in.
    if (status != NC_NOERR && status != NC_ENOTATT && status != NC_ENOTVAR)
        throw std::runtime_error(std::string(what) + ": " + nc_strerror(status));
}

} // namespace

NetCDFWalk::NetCDFWalk(const QString &path, ProbeSteps &steps) : m_path(path), m_steps(steps) {}

void NetCDFWalk::run()
{
    m_steps.step(QStringLiteral("opening the file"));
    int dataSet = -1;
    if (const int status = nc_open(QFile::encodeName(m_path).constData(), NC_NOWRITE, &dataSet); status != NC_NOERR)
        throw std::runtime_error(std::string("the library cannot open the file: ") + nc_strerror(status));
    for (const char *name : s_attributes) {
        m_steps.step(QStringLiteral("reading global attribute \"%1\"").arg(QLatin1String(name)));
        readAttribute(dataSet, NC_GLOBAL, name);
    }
    const long long fileSize = QFileInfo(m_path).size();
    for (const char *name : s_variables) {
        m_steps.step(QStringLiteral("reading the header of variable \"%1\"").arg(QLatin1String(name)));
        int id = -1;
        const int status = nc_inq_varid(dataSet, name, &id);
        check(status, "finding the variable");
        if (status != NC_NOERR)
            continue;
        // A header the reader refuses in its own words (too large, too many dimensions) passes.
        try {
            const NetCDFVariable variable = NetCDFVariable::inspect(dataSet, name, fileSize);
            m_steps.step(QStringLiteral("reading the fill value of variable \"%1\"").arg(QLatin1String(name)));
            readAttribute(dataSet, variable.id, "_FillValue");
        } catch (const std::runtime_error &) {
        }
    }
    m_steps.step(QStringLiteral("closing the file"));
    nc_close(dataSet);
}

// Asks for type and length first, because they decide whether and how the value can be read. The
// value itself is dropped: the read is done only to make the library go through the stored bytes.
void NetCDFWalk::readAttribute(int dataSet, int variable, const char *name)
{
    nc_type type = NC_NAT;
    size_t length = 0;
    const int status = nc_inq_att(dataSet, variable, name, &type, &length);
    check(status, "finding the attribute");
    if (status != NC_NOERR)
        return;
    if (type == NC_CHAR) {
        if (length > s_maxAttributeText)
            return;
        // The extra byte keeps the text terminated, as the library adds no terminator, and gives a
        // valid buffer for length 0.
        std::vector<char> text(length + 1, '\0');
        check(nc_get_att_text(dataSet, variable, name, text.data()), "reading the attribute");
    } else if (length == 1 && type != NC_STRING) {
        // nc_get_att_double writes all elements of the attribute, so a single double is enough
        // only for length 1.
        double value = 0;
        check(nc_get_att_double(dataSet, variable, name, &value), "reading the attribute");
    }
}
