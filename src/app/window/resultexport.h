#pragma once

#include <QString>

class ExportConfig;
class ExportFileWidget;
class QWidget;

// The result export of a session window: the export form with the stored default options, and one
// exporter plug-in per chosen format, each running on its own and deleting itself when it finishes.
class ResultExport
{
public:
    explicit ResultExport(QWidget *window);

    // A new form without parent, deleted on close, its button row at the bottom.
    ExportFileWidget *openForm();
    // Keeps the options of config (not its name, dates or number) as the default of new forms.
    static void keepAsDefault(const ExportConfig &config);
    // Asks for a file name, then starts the chosen exports and closes the form; a cancelled
    // dialog or a refused replacement leaves the form open.
    void exportResults(ExportFileWidget *form, const ExportConfig &config);

private:
    void startExport(const QString &exporterName, const QString &fileName, const ExportConfig &config);

    QWidget *m_window;
};
