#pragma once

#include "plugins/qaqcmodule.h"

#include <QPointer>
#include <QWidget>

class QTextEdit;
class QToolButton;

namespace Ui {
class QAQCModuleWidget;
}

// The panel of one QA/QC module: settings, run and export buttons above the module's HTML report,
// with a banner for the outcome of every run. The module belongs to the scheme holder.
class QAQCModuleWidget : public QWidget
{
    Q_OBJECT

public:
    enum ExportType { Html = 0, Pdf = 1 };

    explicit QAQCModuleWidget(QAQCModule *module, QWidget *parent = nullptr);
    ~QAQCModuleWidget() override;

    QAQCModule *module() const { return m_module; }
    QTextEdit *view() const;
    QToolButton *settingsButton() const;
    QToolButton *runButton() const;
    QToolButton *saveButton() const;

    // The report as an export writes it: rgb() cell colours become black.
    static QString exportedHtml(const QString &report);
    // Writes the report to the file (completing its extension); the name written, or empty on failure.
    QString exportReportTo(ExportType type, const QString &fileName);

public Q_SLOTS:
    void showSettings();
    void exportQAQCReport(QAQCModuleWidget::ExportType type);

private:
    void showStatus(int status);
    void runModule();
    void moduleGone();
    bool writeHtml(const QString &fileName, const QString &html);
    bool writePdf(const QString &fileName, const QString &html);

    Ui::QAQCModuleWidget *m_ui;
    QPointer<QAQCModule> m_module;
};
