#pragma once

#include "base/mireloplenar.h"

#include <QTreeView>

// The data browser's tree: a frozen first column while scrolled sideways, Left-key navigation,
// paste of tab-separated text, its own drag and drop and the context menu.
class DataTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit DataTreeView(QWidget *parent = nullptr);
    ~DataTreeView() override;

    // Builds the frozen first column; throws std::runtime_error when no model is set.
    void createVerticalHeader();
    void showContextMenu(const QModelIndex &index, const QPoint &globalPosition);
    // Fills menu with the entries for the group, selection and channel at index.
    void buildContextMenu(QMenu *menu, const QModelIndex &index);
    QTreeView *verticalHeader() const { return m_verticalHeader; }
    // The drag's label: a copy when exactly Shift is held, else a move, of that many cells.
    static QString dragLabel(int cells, Qt::KeyboardModifiers modifiers);

signals:
    void selectionDoubleClicked(MireloPlenar::GroupPtr group, MireloPlenar::SelectionPtr selection);
    void copyRequested(MireloPlenar::GroupPtr group, MireloPlenar::SelectionPtr selection);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void updateVerticalHeaderVisibility();
    void paste();

    QTreeView *m_verticalHeader = nullptr;
};
