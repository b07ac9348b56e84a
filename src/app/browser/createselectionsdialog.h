#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QSortFilterProxyModel;
class SamplesMetadataModel;
namespace Ui {
class CreateSelectionsDialog;
}

// Makes one selection per chosen sample record in a destination group, as one undo entry. The
// crops and boxes start from their defaults after each use unless "keep" is ticked. A selection that
// would reach past its data file is clipped to it, and the form says which were.
class CreateSelectionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CreateSelectionsDialog(QWidget *parent = nullptr);
    ~CreateSelectionsDialog() override;

    SamplesMetadataModel *samplesModel() const { return m_model; }

public slots:
    void createSelections();

protected:
    void done(int result) override;

private:
    void restoreChoices();
    void storeChoices();
    // Names, under the form, the selections clipped to their data files and the samples that made none;
    // clears the note when there are neither.
    void showNote(const QStringList &clipped, const QStringList &skipped, int created);

    Ui::CreateSelectionsDialog *m_ui;
    QCheckBox *m_keep = nullptr;
    SamplesMetadataModel *m_model;
    QSortFilterProxyModel *m_proxy;
};
