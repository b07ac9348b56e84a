#pragma once

#include <QDialog>

class QSortFilterProxyModel;
class SamplesMetadataModel;
namespace Ui {
class CreateSelectionsDialog;
}

// Makes one selection per chosen sample record in a destination group, as one undo entry.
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
    Ui::CreateSelectionsDialog *m_ui;
    SamplesMetadataModel *m_model;
    QSortFilterProxyModel *m_proxy;
};
