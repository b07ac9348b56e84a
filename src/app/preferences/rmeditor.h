#pragma once

#include <QSharedPointer>
#include <QWidget>

class ReferenceMaterial;
class RMModel;
class RMsModel;
class QSortFilterProxyModel;

namespace Ui {
class RMEditor;
}

// Edits copies of the session's reference materials; only saveReferenceMaterials writes them to the
// reference-material folder.
class RMEditor : public QWidget
{
    Q_OBJECT

public:
    explicit RMEditor(QWidget *parent = nullptr);
    ~RMEditor() override;

    // Writes every material as "<name>.json" into the folder, then deletes the files of removed or renamed
    // materials. False when nothing or not everything could be written (the user was told why).
    bool saveReferenceMaterials();

private:
    // The material of the selected row of the list, null when none.
    QSharedPointer<ReferenceMaterial> selectedMaterial() const;
    int selectedRow() const;
    // Asks for the name of a new material; empty when cancelled, empty or taken.
    QString askNewName();
    void showSelected();
    void showMaterial(const QSharedPointer<ReferenceMaterial> &rm);
    void editMetadata(const QString &key, const QString &text);
    void addMaterial();
    void copyMaterial();
    void removeMaterial();
    void addResult();
    void removeResult();
    void importResults();

    Ui::RMEditor *ui;
    RMsModel *m_rmsModel;
    QSortFilterProxyModel *m_rmsProxy;
    RMModel *m_rmModel;
    QSortFilterProxyModel *m_resultsProxy;
    // True while the fields are filled from a material, so their change signals write nothing.
    bool m_filling = false;
};
