/*
 * Shows a module's HTML report in a text view and lets the user configure, run and export it.
 * Signals link the two sides: a changed report replaces the view's text, a finished run raises a
 * banner, and the end of the module disables the buttons while the last report stays readable. The
 * module is held by a guarded pointer, which the entry points test before using it. Exports start
 * from the module's own HTML, not from the view, and put the new file in the target's place only
 * when it is complete.
 */
#include "qaqc/qaqcmodulewidget.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "log/log.h"
#include "log/logentry.h"
#include "plugins/qaqcmodule.h"
#include "qaqc/qaqcreportdocument.h"
#include "ui_qaqcmodulewidget.h"
#include "widgets/focusedwheel.h"
#include "widgets/overlaymessage.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>
#include <QTextOption>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// A wait cursor for the life of the object.
struct WaitCursor
{
    // Qt keeps override cursors on a stack, so this push needs exactly one pop in the destructor;
    // a copy would pop twice, hence the deleted copy operations.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

QString exportOrigin()
{
    return LogEntry::sourceOrigin(__FILE__, __LINE__, QStringLiteral("QAQCModuleWidget::exportQAQCReport"));
}

} // namespace

QAQCModuleWidget::QAQCModuleWidget(QAQCModule *module, QWidget *parent)
    : QWidget(parent), m_ui(new Ui::QAQCModuleWidget), m_module(module)
{
    m_ui->setupUi(this);
    // Set before any HTML arrives, because this document resolves the inline pictures of the
    // reports.
    m_ui->textEdit->setDocument(new QAQCReportDocument(m_ui->textEdit));
    auto *menu = new QMenu(m_ui->saveButton);
    QAction *html = menu->addAction(tr("HTML"));
    QAction *pdf = menu->addAction(tr("PDF"));
    m_ui->saveButton->setMenu(menu);
    // With an icon the button is wide enough for its menu arrow beside the text.
    m_ui->saveButton->setIcon(Awesome()->icon(fa::Solid, 0xF093, QVariantMap()));

    connect(m_ui->settingsButton, &QToolButton::clicked, this, &QAQCModuleWidget::showSettings);
    connect(m_ui->runButton, &QToolButton::clicked, this, &QAQCModuleWidget::runModule);
    connect(html, &QAction::triggered, this, [this] { exportQAQCReport(Html); });
    connect(pdf, &QAction::triggered, this, [this] { exportQAQCReport(Pdf); });
    // Without a module the panel takes the same disabled state as after the module's end, and the
    // connects below would have no sender.
    if (!m_module) {
        moduleGone();
        return;
    }
    // The module may already hold a report; the signal brings only later ones.
    m_ui->textEdit->setHtml(m_module->html());
    connect(m_module, &QAQCModule::reportChanged, m_ui->textEdit, &QTextEdit::setHtml);
    connect(m_module, &QAQCModule::finished, this, [this](QAQCModule::Status s) { showStatus(int(s)); });
    // The signal comes from the QObject destructor, when the module's own part is already gone, so
    // moduleGone touches nothing but the buttons.
    connect(m_module, &QObject::destroyed, this, &QAQCModuleWidget::moduleGone);
}

QAQCModuleWidget::~QAQCModuleWidget()
{
    delete m_ui;
}

QTextEdit *QAQCModuleWidget::view() const
{
    return m_ui->textEdit;
}

QToolButton *QAQCModuleWidget::settingsButton() const
{
    return m_ui->settingsButton;
}

QToolButton *QAQCModuleWidget::runButton() const
{
    return m_ui->runButton;
}

QToolButton *QAQCModuleWidget::saveButton() const
{
    return m_ui->saveButton;
}

void QAQCModuleWidget::moduleGone()
{
    // The view keeps the last report; nothing may reach the module any more.
    m_ui->settingsButton->setEnabled(false);
    m_ui->runButton->setEnabled(false);
    m_ui->saveButton->setEnabled(false);
}

void QAQCModuleWidget::runModule()
{
    if (!m_module)
        return;
    // Declared outside the try block, so the cursor is restored whether the run returns or throws.
    const WaitCursor wait;
    try {
        m_module->run();
    } catch (const std::exception &e) {
        // An exception must not travel on into Qt's event loop. It is only logged here; a banner
        // appears only if the module emitted finished itself.
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
    }
}

void QAQCModuleWidget::showStatus(int status)
{
    OverlayMessage::MessageType type = OverlayMessage::Info;
    QString text;
    switch (status) {
    case QAQCModule::NotRun: {
        // Nothing was checked: the module's reason, never a pass.
        type = OverlayMessage::Warning;
        // The module can be gone, and its message list can be empty; both cases fall back to the
        // general sentence.
        const QList<QAQCModule::QAQCMessage> messages =
            m_module ? m_module->messages() : QList<QAQCModule::QAQCMessage>();
        text = messages.isEmpty() ? tr("Nothing was checked.") : messages.last().text;
        break;
    }
    case QAQCModule::Success:
        text = tr("This QA/QC module has passed.");
        break;
    case QAQCModule::SuccessWithWarnings:
        type = OverlayMessage::Warning;
        text = tr("This QA/QC module has passed with a warning.");
        break;
    case QAQCModule::SuccessWithAlerts:
        type = OverlayMessage::Warning;
        text = tr("This QA/QC module has passed with an alert.");
        break;
    case QAQCModule::Error:
        type = OverlayMessage::Error;
        text = tr("This QA/QC module has NOT passed.");
        break;
    default:
        return;
    }
    auto *banner = new OverlayMessage(m_ui->textEdit, type, text, status == QAQCModule::NotRun ? 0 : 5, 0.8f, 40, 10);
    banner->setObjectName(QStringLiteral("statusBanner"));
    banner->show();
}

void QAQCModuleWidget::showSettings()
{
    if (!m_module)
        return;
    // The popup has no parent, so it must delete itself on closing. The form becomes its child and
    // goes with it.
    auto *dialog = new QDialog(nullptr, Qt::Popup);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    QWidget *form = m_module->settingsWidget();
    if (form) {
        form->setParent(dialog);
        layout->addWidget(form);
        FocusedWheel::guard(form);
    }
    // A window without a parent is placed in screen coordinates: the button's lower left corner,
    // (0, 24) for a button 24 pixels high, is mapped to the screen.
    dialog->move(m_ui->settingsButton->mapToGlobal(QPoint(0, m_ui->settingsButton->height())));
    connect(dialog, &QDialog::accepted, dialog, &QObject::deleteLater);
    connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    dialog->show();
}

QString QAQCModuleWidget::exportedHtml(const QString &report)
{
    // Matches the cell tag exactly as the secondary check writes it for ordinary text, such as
    // rgb(255,255,255) from a dark theme, which would vanish on white paper. Cells coloured by
    // name, orange or red, do not match and keep their colour.
    static const QRegularExpression cell(QStringLiteral("<td style=\"color:rgb\\(\\d+,\\d+,\\d+\\)\">"));
    QString html = report;
    return html.replace(cell, QStringLiteral("<td style=\"color:black\">"));
}

void QAQCModuleWidget::exportQAQCReport(QAQCModuleWidget::ExportType type)
{
    if (!m_module)
        return;
    // Tested before the dialog opens, so nobody is asked for a file name when there is no report
    // to write.
    if (exportedHtml(m_module->html()).isEmpty())
        return;
    const QString folder =
        QSettings().value(QStringLiteral("paths/lastopensessionpath"), QDir::home().absolutePath()).toString();
    const QString fileName = QFileDialog::getSaveFileName(nullptr, tr("Specify a save file"), folder);
    if (fileName.isEmpty())
        return;
    exportReportTo(type, fileName);
}

QString QAQCModuleWidget::exportReportTo(ExportType type, const QString &fileName)
{
    if (!m_module)
        return QString();
    const QString html = exportedHtml(m_module->html());
    if (html.isEmpty())
        return QString();
    QString target = fileName;
    const QString extension = type == Pdf ? QStringLiteral("pdf") : QStringLiteral("html");
    // For a PDF, "report" becomes "report.pdf", "report.PDF" stays as it is, and "report.html"
    // becomes "report.html.pdf".
    if (!target.endsWith(extension, Qt::CaseInsensitive))
        target += QLatin1Char('.') + extension;
    const bool written = type == Pdf ? writePdf(target, html) : writeHtml(target, html);
    if (!written) {
        MiLog().errorWithOrigin(QStringLiteral("Error: Could not write QAQC results to file \"%1\".").arg(target),
                                exportOrigin());
        return QString();
    }
    const QString saved = QStringLiteral("Saved QAQC results to %1").arg(target);
    MiLog().information(saved);
    qDebug().noquote() << saved;
    return target;
}

bool QAQCModuleWidget::writeHtml(const QString &fileName, const QString &html)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failure on the way
    // leaves an existing target untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = html.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Uses the module without a test; exportReportTo has made it before calling. The function has one
// exit, so that the view gets its coloured report back after success and failure alike.
bool QAQCModuleWidget::writePdf(const QString &fileName, const QString &html)
{
    const QString original = m_module->html();
    m_ui->textEdit->setHtml(html);
    // The printer writes a file beside the target, which replaces the target only once it is complete.
    const QFileInfo info(fileName);
    // Lies in the target's folder so that the final rename stays within one file system. Qt
    // replaces the XXXXXX with a unique ending.
    QTemporaryFile part(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    bool written = part.open();
    if (written) {
        // Only the reserved name is needed from here on; the printer opens the file itself.
        part.close();
        // Temporary files are created for their owner only, and the rename would carry that over
        // to the exported report.
        part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setColorMode(QPrinter::Color);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part.fileName());
        // The view does not wrap lines; on paper the table's cells wrap so that it fits the page.
        QAQCReportDocument document;
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::WordWrap);
        document.setDefaultTextOption(option);
        document.setDefaultFont(m_ui->textEdit->document()->defaultFont());
        document.setHtml(html);
        document.print(&printer);
        // The order matters: the rename is reached only when the printer reports no error and the
        // file has content, so a failed print never replaces the target.
        written = printer.printerState() != QPrinter::Error && QFileInfo(part.fileName()).size() > 0 &&
                  std::rename(QFile::encodeName(part.fileName()).constData(),
                              QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
        // After the rename the file is the user's and must not be removed with the temporary
        // object; on failure that removal clears the partial file away.
        if (written)
            part.setAutoRemove(false);
    }
    m_ui->textEdit->setHtml(original);
    return written;
}
