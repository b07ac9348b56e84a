/*
 * Assembles an HTML text with the program's version, its build details and a table of libraries,
 * and shows it in a text browser above a Close button. aboutHtml is static and works without a
 * dialog; the constructor calls it once, so the text stays fixed while the dialog lives.
 */
#include "window/aboutdialog.h"

#include "base/buildinfo.h"

#include <QDialogButtonBox>
#include <QSysInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <armadillo>
#include <boost/version.hpp>
#include <fmt/core.h>
#include <nlohmann/json_fwd.hpp>
#include <qcustomplot.h>
#include <spdlog/version.h>

namespace {

// One row of the table. An empty version leaves its cell blank, and the two pointers refer to
// string literals, so nothing has to be freed.
struct Library
{
    const char *name;
    QString version;
    const char *licence;
};

QString dotted(int major, int minor, int patch)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

} // namespace

QString AboutDialog::aboutHtml()
{
    // Looks at the first character, so an empty override counts as none; the pointer itself must
    // not be null.
    const QString version =
        QString::fromUtf8(*BuildInfo::versionOverride ? BuildInfo::versionOverride : BuildInfo::version);
    // Packed version numbers are split by division and remainder: Boost's 108300 gives 1, 83 and
    // 0, fmt's 100201 gives 10, 2 and 1. Qt's entry is the version loaded at run time, whereas the
    // macros give the versions compiled against.
    const QList<Library> libraries{
        {"Qt", QString::fromLatin1(qVersion()), "LGPL-3.0"},
        {"QCustomPlot", QStringLiteral(QCUSTOMPLOT_VERSION_STR), "GPL-3.0"},
        {"Armadillo", dotted(ARMA_VERSION_MAJOR, ARMA_VERSION_MINOR, ARMA_VERSION_PATCH), "Apache-2.0"},
        {"OpenBLAS", QString(), "BSD-3-Clause"},
        {"NLopt", QString(), "LGPL-2.1-or-later (parts MIT)"},
        {"Boost", dotted(BOOST_VERSION / 100000, BOOST_VERSION / 100 % 1000, BOOST_VERSION % 100), "BSL-1.0"},
        {"HDF5", QString(), "BSD-3-Clause"},
        {"netCDF", QString(), "BSD-3-Clause"},
        {"libzip", QString(), "BSD-3-Clause"},
        {"libxlsxwriter", QString(), "BSD-2-Clause"},
        {"pugixml", QString(), "MIT"},
        {"nlohmann-json", dotted(NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR, NLOHMANN_JSON_VERSION_PATCH),
         "MIT"},
        {"spdlog", dotted(SPDLOG_VER_MAJOR, SPDLOG_VER_MINOR, SPDLOG_VER_PATCH), "MIT"},
        {"fmt", dotted(FMT_VERSION / 10000, FMT_VERSION / 100 % 100, FMT_VERSION % 100), "MIT"},
        {"PEGTL", QString(), "BSL-1.0"},
        {"dtl", QString(), "BSD-3-Clause"},
        {"Font Awesome 4.7 (font)", QString(), "SIL OFL 1.1"},
        {"Noto Sans (font)", QString(), "SIL OFL 1.1"},
    };
    QString rows;
    // Passing all values to one arg call fills the places in a single pass, so a percent sign
    // inside a value is not taken for a placeholder.
    for (const Library &library : libraries)
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(QString::fromUtf8(library.name), library.version.toHtmlEscaped(),
                         QString::fromUtf8(library.licence));
    // rows is finished HTML and goes in unescaped, since escaping it would show the table's tags
    // as text. The Qt version here is the one the program was built with and may differ from the
    // one in the table.
    return QStringLiteral("<h2>mirelo plenar</h2>"
                          "<p>Version %1<br>Built %2 with Qt %3 on %4</p>"
                          "<p>Built on these libraries:</p>"
                          "<table cellpadding=\"3\"><tr><th align=\"left\">Library</th><th align=\"left\">Version</th>"
                          "<th align=\"left\">Licence</th></tr>%5</table>")
        .arg(version.toHtmlEscaped(), QString::fromUtf8(BuildInfo::date), QStringLiteral(QT_VERSION_STR),
             QSysInfo::prettyProductName().toHtmlEscaped(), rows);
}

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), m_text(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About mirelo plenar"));
    auto *layout = new QVBoxLayout(this);
    m_text->setObjectName(QStringLiteral("aboutText"));
    m_text->setHtml(aboutHtml());
    m_text->setOpenExternalLinks(true);
    layout->addWidget(m_text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so clicking it emits rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 560);
}
