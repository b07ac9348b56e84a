#pragma once

#include "import/datafilesmodel.h"
#include "import/signalselections.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QCustomPlot;
class QTableWidget;
class SignalSelectionsPanel;
class SignalSelectionsCommand;

// Create > Selections from signal: the session's files searched for ablations, the threshold
// drawn on the signal, the proposed groups editable; accepting pushes one undoable command.
class SignalSelectionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SignalSelectionsDialog(QWidget *parent = nullptr);

    // The session's signal files cut out of the channel, one record per imported file.
    static QList<DataFilesModel::DataFile> sessionFiles(const QString &channel);
    // The command that makes what the dialog shows; null when nothing would be made.
    SignalSelectionsCommand *makeCommand() const;
    const SignalSelections::Proposal &proposal() const { return m_proposal; }

    void accept() override;

private:
    void propose();
    void fillGroups();
    void drawPlot();

    SignalSelectionsPanel *m_panel = nullptr;
    QCustomPlot *m_plot = nullptr;
    QTableWidget *m_groups = nullptr;
    QCheckBox *m_baselines = nullptr;
    QList<DataFilesModel::DataFile> m_files;
    SignalSelections::Proposal m_proposal;
};
