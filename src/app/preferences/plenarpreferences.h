#pragma once

#include <qcustomplot.h>

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLightBoxWidget;
class QLineEdit;
class QListWidget;

namespace Ui {
class PlenarPreferences;
}

// The preferences window: a searchable list of pages over the program's settings, saved with Save.
class PlenarPreferences : public QWidget
{
    Q_OBJECT

public:
    // Rows of the page list; row i shows page i of the stack.
    enum Page {
        ImportPage,
        ReferenceMaterialsPage,
        AutoSelectionsPage,
        DataReductionPage,
        StatisticsPage,
        StylePage,
        AdvancedPage
    };

    explicit PlenarPreferences(QWidget *parent = nullptr);
    ~PlenarPreferences() override;

    // The gradient preset named by "DefaultImageGradient" (default and unknown names: "gpDavos").
    static QCPColorGradient defaultImageGradient();
    // "Paths/ReferenceMaterialPath" of the program-wide settings, default the writable application
    // data folder followed by "/ReferenceMaterials".
    static QString referenceMaterialPath();

    // The list of pages; selecting a row shows its page.
    QListWidget *pageList() const;

    void loadSettings();
    // Writes every page back; false when the reference materials could not all be saved.
    bool saveSettings();
    void restoreDefaults();

    void exportPreferences();
    void importPreferences();
    void restoreDefaultReferenceMaterialFiles();

public Q_SLOTS:
    void resetAllWarnings();
    void setPathLocation(QLineEdit *lineEdit, bool append = false);
    void goToPathLocation(QLineEdit *lineEdit);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setSearchWords();
    void connectReactions();
    void filterPages(const QString &filter);
    void buttonClicked(QAbstractButton *button);
    void openFolder(const QString &path);
    // Both schemes' buttons show the one auto-run switch.
    void showAutoRun(bool on);

    Ui::PlenarPreferences *ui;
    QLightBoxWidget *m_overlay;
};
