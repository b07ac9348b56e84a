#include "window/resultexport.h"

#include "base/filedialogs.h"
#include "log/log.h"
#include "plugins/abstractexporter.h"
#include "plugins/pluginmanager.h"
#include "widgets/exportfilewidget.h"
#include "widgets/guardedcall.h"
#include "window/replacefileprompt.h"
#include "window/windowsettings.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtDebug>

#include <exception>

namespace {

QString exportTitle()
{
    return QObject::tr("Mirelo Export");
}

void warn(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, exportTitle(), text);
}

struct Target
{
    QString exporter;
    QString fileName;
    // The file whose replacement the user is asked about, when the dialog did not ask.
    QString checked;
};

// The workbook: the file name with ".xlsx" appended unless it already ends in it (case-sensitive, dot or not).
Target workbook(const QString &fileName)
{
    const QString suffix = QStringLiteral("xlsx");
    if (fileName.endsWith(suffix, Qt::CaseSensitive))
        return {QStringLiteral("ExcelExporter"), fileName, QString()};
    return {QStringLiteral("ExcelExporter"), fileName + QLatin1Char('.') + suffix,
            fileName + QLatin1Char('.') + suffix};
}

// The comma-separated files: name_results.csv and the others, after the chosen name without ".xlsx" or ".csv".
Target textFiles(const QString &fileName)
{
    QString base = fileName;
    for (const QLatin1String suffix : {QLatin1String(".xlsx"), QLatin1String(".csv")})
        if (base.endsWith(suffix, Qt::CaseInsensitive))
            base.chop(suffix.size());
    return {QStringLiteral("TextExporter"), base, base + QStringLiteral("_results.csv")};
}

// The formats ticked: the workbook's and the comma-separated files' types.
QString exportFilter(const ExportConfig &config)
{
    QStringList filters;
    if (config.options.value(QStringLiteral("excel")).toBool())
        filters << QObject::tr("Excel workbook (*.xlsx)");
    if (config.options.value(QStringLiteral("csv")).toBool())
        filters << QObject::tr("Comma-separated values (*.csv)");
    return filters.join(QStringLiteral(";;"));
}

} // namespace

ResultExport::ResultExport(QWidget *window) : m_window(window) {}

ExportFileWidget *ResultExport::openForm()
{
    auto *form = new ExportFileWidget();
    form->setAttribute(Qt::WA_DeleteOnClose);
    const QDateTime now = QDateTime::currentDateTime();
    // The last export's choices; before any, the default the user kept, else the useful choices.
    QSettings *settings = Settings::instance();
    QVariantMap stored = Settings::LastExportConfig(settings);
    if (stored.isEmpty())
        stored = Settings::DefaultExportConfig(settings);
    form->setExportConfig(ExportConfig(QStringLiteral("Export"), now, now, 1,
                                       stored.isEmpty() ? ExportFileWidget::recommendedOptions() : stored));
    form->show();
    form->resize(800, 800);
    form->setWindowTitle(QObject::tr("Export Data"));
    qDebug() << form->findChildren<QObject *>();

    // The form's layout puts the button row first; it belongs at the bottom.
    auto *mainLayout = form->findChild<QVBoxLayout *>(QStringLiteral("mainLayout"));
    auto *buttonLayout = form->findChild<QHBoxLayout *>(QStringLiteral("buttonLayout"));
    qDebug() << mainLayout << buttonLayout;
    if (mainLayout && buttonLayout && mainLayout->count() > 0 && mainLayout->itemAt(0)->layout() == buttonLayout) {
        mainLayout->takeAt(0);
        mainLayout->addLayout(buttonLayout, 0);
    }
    if (auto *favButton = form->findChild<QPushButton *>(QStringLiteral("favButton")))
        favButton->setText(QObject::tr("Set as default"));

    QObject::connect(form, &ExportFileWidget::exportClicked, m_window, [this, form](ExportConfig config) {
        guardedCall(MI_ORIGIN, [&] { exportResults(form, config); });
    });
    QObject::connect(form, &ExportFileWidget::makeFavourite, m_window,
                     [](ExportConfig config) { guardedCall(MI_ORIGIN, [&] { keepAsDefault(config); }); });
    return form;
}

void ResultExport::keepAsDefault(const ExportConfig &config)
{
    // The default also opens the next form, as the last choices would.
    Settings::setDefaultExportConfig(Settings::instance(), config.options);
    Settings::setLastExportConfig(Settings::instance(), config.options);
}

void ResultExport::exportResults(ExportFileWidget *form, const ExportConfig &config)
{
    const QPointer<ExportFileWidget> openForm(form);
    try {
        const QString chosen =
            FileDialogs::saveFile(m_window, exportTitle(), QStringLiteral("LastExportPath"), exportFilter(config));
        if (chosen.isEmpty())
            return;
        // The form opens with these choices at the next export.
        Settings::setLastExportConfig(Settings::instance(), config.options);

        QList<Target> targets;
        if (config.options.value(QStringLiteral("excel")).toBool())
            targets << workbook(chosen);
        if (config.options.value(QStringLiteral("csv")).toBool())
            targets << textFiles(chosen);

        // The dialog asked about the chosen name only, not about the names made from it.
        for (const Target &t : qAsConst(targets)) {
            if (!t.checked.isEmpty() && !mayReplaceFile(m_window, t.checked))
                return;
        }
        for (const Target &t : qAsConst(targets))
            startExport(t.exporter, t.fileName, config);
        if (openForm)
            openForm->close();
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        MiLog().errorWithOrigin(text, MI_ORIGIN);
        warn(m_window, text);
    }
}

void ResultExport::startExport(const QString &exporterName, const QString &fileName, const ExportConfig &config)
{
    AbstractExporter *exporter = nullptr;
    try {
        exporter = Plugins().createExporter(exporterName);
    } catch (const std::exception &error) {
        MiLog().errorWithOrigin(QString::fromUtf8(error.what()), MI_ORIGIN);
    }
    if (!exporter) {
        warn(m_window,
             QObject::tr("The exporter %1 is not available; nothing was written in that format.").arg(exporterName));
        return;
    }
    // Read at the end of the run, before the deferred deletion below; the warning waits for the event loop.
    QWidget *window = m_window;
    QObject::connect(exporter, &AbstractExporter::finished, window, [window, exporter, fileName] {
        if (!exporter->failed())
            return;
        QMetaObject::invokeMethod(
            window,
            [window, fileName] {
                guardedCall(MI_ORIGIN, [&] {
                    warn(window, QObject::tr("The export to %1 failed. See the log for details.").arg(fileName));
                });
            },
            Qt::QueuedConnection);
    });
    QObject::connect(exporter, &AbstractExporter::finished, exporter, &QObject::deleteLater);
    exporter->setFileName(fileName);
    exporter->setConfig(config);
    exporter->exportDataAsync();
}
