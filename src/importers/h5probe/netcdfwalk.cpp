#include "netcdfwalk.h"

#include "netcdfvariable.h"
#include "probesteps.h"

#include <QFile>
#include <QFileInfo>

#include <netcdf.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr size_t s_maxAttributeText = size_t(1) << 20;

const char *const s_attributes[] = {"experiment_title", "netcdf_file_date_time_stamp", "experiment_date_time_stamp",
                                    "actual_run_time_length"};
const char *const s_variables[] = {"intensity_values", "mass_values", "scan_acquisition_time", "group_sampling_times",
                                   "group_masses"};

} // namespace

NetCDFWalk::NetCDFWalk(const QString &path, ProbeSteps &steps) : m_path(path), m_steps(steps) {}

void NetCDFWalk::run()
{
    m_steps.step(QStringLiteral("opening the file"));
    int dataSet = -1;
    if (nc_open(QFile::encodeName(m_path).constData(), NC_NOWRITE, &dataSet) != NC_NOERR)
        return;
    for (const char *name : s_attributes) {
        m_steps.step(QStringLiteral("reading global attribute \"%1\"").arg(QLatin1String(name)));
        readAttribute(dataSet, NC_GLOBAL, name);
    }
    const long long fileSize = QFileInfo(m_path).size();
    for (const char *name : s_variables) {
        m_steps.step(QStringLiteral("reading the header of variable \"%1\"").arg(QLatin1String(name)));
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

void NetCDFWalk::readAttribute(int dataSet, int variable, const char *name)
{
    nc_type type = NC_NAT;
    size_t length = 0;
    if (nc_inq_att(dataSet, variable, name, &type, &length) != NC_NOERR)
        return;
    if (type == NC_CHAR) {
        if (length > s_maxAttributeText)
            return;
        std::vector<char> text(length + 1, '\0');
        nc_get_att_text(dataSet, variable, name, text.data());
    } else if (length == 1 && type != NC_STRING) {
        double value = 0;
        nc_get_att_double(dataSet, variable, name, &value);
    }
}
