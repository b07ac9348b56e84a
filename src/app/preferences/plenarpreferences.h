#pragma once

#include <QString>
#include <QWidget>

// The preferences window; for now an empty top-level window and the reference-material folder accessor.
class PlenarPreferences : public QWidget
{
    Q_OBJECT

public:
    explicit PlenarPreferences(QWidget *parent = nullptr);
    ~PlenarPreferences() override;

    // "Paths/ReferenceMaterialPath" of the program-wide settings, default the writable application
    // data folder followed by "/ReferenceMaterials".
    static QString referenceMaterialPath();

protected:
    void closeEvent(QCloseEvent *event) override;
};
