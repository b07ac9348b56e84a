#pragma once

#include "browser/filtersstate.h"

#include <QWidget>

namespace Ui {
class FiltersWidget;
}

class FiltersModel;
class QMenu;

// The data browser's filter panel: channel and selection restrictions, expression filters and
// their presets; every change by the user is emitted as the whole record.
class FiltersWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FiltersWidget(QWidget *parent = nullptr);
    ~FiltersWidget() override;

Q_SIGNALS:
    void filtersChanged(FiltersState state);

private:
    void connectControls();
    void emitChanged();
    void clearFilters();
    void updateControls();
    void openPresetsManager();
    void rebuildPresetsMenu();
    void savePreset();
    void loadPreset(const QString &name);

    Ui::FiltersWidget *m_ui;
    FiltersModel *m_model;
    FiltersState m_state;
    QMenu *m_presetsMenu;
};
