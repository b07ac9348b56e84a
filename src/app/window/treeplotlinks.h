#pragma once

#include "base/mireloplenar.h"

#include <QSet>

class DataModel;
class DataProxyModel;
class QModelIndex;
class QMouseEvent;

namespace Ui {
class PlenarWindow;
}

// The session window's links between the data tree and its three plots: group rows spanned and the
// name column fitted, the tree's current cell into the active group, selection and plots, a group's
// table to the clipboard, and double-clicks in the stats and concordia plots back to the tree.
class TreePlotLinks
{
public:
    TreePlotLinks(Ui::PlenarWindow *ui, DataModel *model, DataProxyModel *proxy);

    void spanGroupRows();
    // Widens the name and the other text columns (times, duration) to their selection rows' longest
    // text, up to a limit; a column the user has sized keeps its width.
    void fitTextColumns();
    void followCurrentCell();
    void copyTable(const MireloPlenar::GroupPtr &group, const MireloPlenar::SelectionPtr &selection);
    void selectStatsPoint(int dataIndex);
    void selectNearestEllipse(const QMouseEvent *event);

private:
    // The header texts of the copied columns, then per row its copied cells, each followed by ",".
    QString tableText(const QModelIndex &groupRow, const MireloPlenar::SelectionPtr &selection) const;
    void makeCurrent(const QModelIndex &index);

    Ui::PlenarWindow *m_ui;
    DataModel *m_model;
    DataProxyModel *m_proxy;
    bool m_fitting = false;
    QSet<int> m_userSized;
};
