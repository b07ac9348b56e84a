#pragma once

#include "base/mireloplenar.h"

#include <QString>

class ColorWidget;
class DataModel;
class DataProxyModel;
class FiltersWidget;
class QAction;
class QMainWindow;
struct ColorState;
struct FiltersState;

namespace Ui {
class PlenarWindow;
}

// The Data tab of a session window: the tree's models, the buttons' menus and what the buttons,
// the filter and colour panels and the data manager's edit reports do to the tree and the plots.
class DataTab
{
public:
    // The Process menu's entries.
    struct ProcessActions
    {
        QAction *traceElements;
        QAction *useInternalStandards;
        QAction *uPb;
        QAction *uPbSettings;
        QAction *autoRun;
    };
    // The Create menu's entries.
    struct CreateActions
    {
        QAction *group;
        QAction *selections;
        QAction *fromSignal;
        QAction *channel;
    };

    DataTab(QMainWindow *window, Ui::PlenarWindow *ui);
    // Frees the tree model; the window's widgets must be gone by then.
    ~DataTab();
    DataTab(const DataTab &) = delete;
    DataTab &operator=(const DataTab &) = delete;

    // The tree model without parent, its proxy (parent: the window) and the delegate into the tree.
    void setUpModels();
    DataModel *model() const { return m_model; }
    DataProxyModel *proxy() const { return m_proxy; }

    // Shows each plot and checks its button from the stored choices.
    void restorePlotVisibility();
    // The concordia diagram and its button only where the session has U-Pb results; the button
    // says why it is off.
    void showConcordiaWhereItApplies();

    ColorWidget *addColorMenu();
    void setTabIcons();
    void setPlotButtonIcons();
    void setExportIcon();
    FiltersWidget *addFilterMenu();
    ProcessActions addProcessMenu();
    CreateActions addCreateMenu();

    // The filter panel's record into the proxy, then the counts into the status line.
    void applyFilters(const FiltersState &state);
    void showFilterCounts();
    static QString filterCountsText(int shownGroups, int groups, int shownSelections, int selections, int shownChannels,
                                    int channels);
    // The colour panel's record into the tree model, then the proxy filters again.
    void applyColors(const ColorState &state);
    void setColoring(bool on);

    void showPlotsFrame(bool shown);
    void showPlotsFor(const MireloPlenar::GroupPtr &group, const MireloPlenar::SelectionPtr &selection);
    // The stats and concordia plots drawn again for the active group, when the edit is in it.
    void selectionEdited(const MireloPlenar::SelectionPtr &selection);
    void groupEdited(const MireloPlenar::GroupPtr &group);

    void storeTraceElements(bool on);
    void storeUseInternalStandards(bool on);
    void followUseInternalStandards(QAction *entry);

    void openReferenceMaterials();
    static void openCreateSelections();
    // Create > Selections from signal: ablations found in the session's signal, undoable.
    static void openSelectionsFromSignal(QWidget *parent);

private:
    void redrawActivePlots();

    QMainWindow *m_window;
    Ui::PlenarWindow *m_ui;
    DataModel *m_model = nullptr;
    DataProxyModel *m_proxy = nullptr;
};
