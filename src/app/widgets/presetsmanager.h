#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

#include <memory>

namespace Ui {
class PresetsManager;
}

// Lists the presets of one settings group (each key directly in it is one preset) and renames,
// deletes, exports and imports them; a presets file is one JSON object of name to value.
class PresetsManager : public QDialog
{
    Q_OBJECT

public:
    explicit PresetsManager(QWidget *parent = nullptr);
    ~PresetsManager() override;

    void setPresetsGroup(const QString &group);
    QString presetsGroup() const { return m_group; }
    void addPreset(const QString &name, const QVariant &value);

    // The settings store turns "/" and "\" into sub-groups, so such names cannot be presets.
    static bool isValidPresetName(const QString &name);

    void renamePreset();
    void deletePresets();
    void exportPresets();
    void importPresets();

private:
    void saveGeometrySetting();
    void refuseName();
    bool takeImported(const QVariantMap &presets, int *refused);

    std::unique_ptr<Ui::PresetsManager> m_ui;
    QString m_group;
};
