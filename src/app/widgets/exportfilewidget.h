#pragma once

#include "plugins/exportconfig.h"

#include <QWidget>

#include <memory>

class DataManager;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QToolButton;

namespace Ui {
class ExportFileWidget;
}

// The form on which the user chooses what an export of results contains. It turns its controls
// into an ExportConfig and announces it; it writes no file itself.
class ExportFileWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ExportFileWidget(QWidget *parent = nullptr);
    ~ExportFileWidget() override;

    void setExportConfig(ExportConfig config);
    // The options of a first export, before the user keeps any as the default: statistics with mean,
    // 2SE and the Longerich limit, both formats, every sample and reference-material group, the outputs.
    static QVariantMap recommendedOptions();
    // Refreshed from the controls; owned by the form.
    ExportConfig *config();

    QMenu *groupsMenu() const { return m_groupsMenu; }
    QMenu *channelsMenu() const { return m_channelsMenu; }

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void exportClicked(ExportConfig config);
    void makeFavourite(ExportConfig config);

public Q_SLOTS:
    void sendExportInfo();
    void sendFavouriteInfo();
    void updateGroupsMenu();
    void updateChannelsMenu();
    void groupToggled(bool on);
    void channelToggled(bool on);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Option
    {
        const char *key;
        QCheckBox *box;
        QLineEdit *field;
    };

    QList<Option> options() const;
    void setUncertaintyTypesEnabled(bool enabled);
    QMenu *newPickMenu(const QStringList &collective, const QStringList &items,
                       void (ExportFileWidget::*toggled)(bool));
    void finishPickMenu(QMenu *menu, QLineEdit *field, QToolButton *button, QMenu **current);
    QAction *pickEntry(QMenu *menu, const QString &text, const QStringList &items,
                       void (ExportFileWidget::*toggled)(bool));
    void toggleItem(QLineEdit *field, const char *slot, bool on);
    void setButtonTexts();

    std::unique_ptr<Ui::ExportFileWidget> m_ui;
    ExportConfig m_config;
    DataManager *m_dataManager;
    QMenu *m_groupsMenu = nullptr;
    QMenu *m_channelsMenu = nullptr;
};
