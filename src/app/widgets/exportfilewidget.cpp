/*
 * Turns the export form's controls into an ExportConfig and back, and announces the result by
 * signal. One table of options pairs each configuration key with its control and drives both
 * directions. The group and channel line edits hold the selection as text, with a semicolon after
 * each item; the pick menus are views of that text, rebuilt from it and writing each toggle back
 * to it. Code that changes the line edits directly must rebuild the menus to bring their ticks up
 * to date.
 */
#include "widgets/exportfilewidget.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "log/log.h"
#include "plugins/exportoptions.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "ui_exportfilewidget.h"
#include "widgets/guardedcall.h"

#include <QDebug>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>

ExportFileWidget::ExportFileWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ExportFileWidget>()), m_dataManager(Session().data())
{
    m_ui->setupUi(this);
    // Building the menus reads the line edits and attaches to the tool buttons, so setupUi has to
    // come first.
    updateGroupsMenu();
    updateChannelsMenu();
    connect(m_dataManager, &DataManager::selectionGroupsChanged, this, &ExportFileWidget::updateGroupsMenu);
    connect(m_dataManager, &DataManager::dataChanged, this, &ExportFileWidget::updateChannelsMenu);

    m_ui->exportButton->setIcon(Awesome()->icon(QStringLiteral("floppy-disk")));
    m_ui->favButton->setIcon(Awesome()->icon(QStringLiteral("star")));
    m_ui->groupsToolButton->setIcon(Awesome()->icon(QStringLiteral("list-ul")));
    m_ui->channelsToolButton->setIcon(Awesome()->icon(QStringLiteral("list-ul")));
    m_ui->exportButton->setProperty("mirelo_type", QStringLiteral("BigButton"));
    setButtonTexts();

    connect(m_ui->exportButton, &QPushButton::clicked, this, &ExportFileWidget::sendExportInfo);
    connect(m_ui->favButton, &QPushButton::clicked, this, &ExportFileWidget::sendFavouriteInfo);
    connect(m_ui->standardErrorCheckBox, &QCheckBox::clicked, this, &ExportFileWidget::setUncertaintyTypesEnabled);

    // The connection above reacts to the user's clicks alone, so the starting state is set by
    // hand.
    setUncertaintyTypesEnabled(false);
    m_ui->listRMValuesCheckBox->setChecked(true);
}

ExportFileWidget::~ExportFileWidget() = default;

void ExportFileWidget::setButtonTexts()
{
    m_ui->favButton->setToolTip(tr("Add to Export Favourites"));
}

// The options in the order of the configuration's keys; "sorting" comes from the sort box.
QList<ExportFileWidget::Option> ExportFileWidget::options() const
{
    // Each row sets either box or field and leaves the other null. Readers test box and otherwise
    // use field unchecked, so a row with neither would dereference null. A new option needs only a
    // row here to be both saved and restored.
    const Ui::ExportFileWidget &ui = *m_ui;
    return {{"stats", ui.statsCheckBox, nullptr},
            {"timeseries", ui.timeSeriesCheckBox, nullptr},
            {"excel", ui.excelCheckBox, nullptr},
            {"csv", ui.csvCheckBox, nullptr},
            {"groups", nullptr, ui.groupsLineEdit},
            {"channels", nullptr, ui.channelsLineEdit},
            {"mean", ui.meanCheckBox, nullptr},
            {"median", ui.medianCheckBox, nullptr},
            {"points", ui.pointsCheckBox, nullptr},
            {"se", ui.standardErrorCheckBox, nullptr},
            {"sd", ui.standardDeviationCheckBox, nullptr},
            {"basic2SE", ui.basic2SECheckBox, nullptr},
            {"prop2SE", ui.prop2SECheckBox, nullptr},
            {"rmInc2SE", ui.rmInc2SECheckBox, nullptr},
            {"seFallback", ui.seFallbackCheckBox, nullptr},
            {"outliers", ui.outliersCheckBox, nullptr},
            {"longerich", ui.longerichCheckBox, nullptr},
            {"howell", ui.howellCheckBox, nullptr},
            {"pettke", ui.pettkeCheckBox, nullptr},
            {"maskLODs", ui.maskLODsCheckBox, nullptr},
            {"maskLODString", nullptr, ui.maskLODLineEdit},
            {"groupstats", ui.groupStatsCheckBox, nullptr},
            {"excludeCompSels", ui.excludeCompSelsCheckBox, nullptr},
            {"rmvalues", ui.rmValuesCheckBox, nullptr},
            {"reportRMVals", ui.listRMValuesCheckBox, nullptr},
            {"qaqc", ui.qaqcCheckBox, nullptr},
            {"log", ui.logCheckBox, nullptr},
            {"startTime", ui.startTimeCheckBox, nullptr},
            {"endTime", ui.endTimeCheckBox, nullptr},
            {"duration", ui.durationCheckBox, nullptr},
            {"comment", ui.commentCheckBox, nullptr},
            {"spotxy", ui.xyCheckBox, nullptr},
            {"spotz", ui.zCheckBox, nullptr},
            {"spotxyz_cols", ui.xyzSepColsCheckBox, nullptr},
            {"spotsize", ui.spotSizeCheckBox, nullptr}};
}

QVariantMap ExportFileWidget::recommendedOptions()
{
    return ExportOptions::recommended();
}

ExportConfig *ExportFileWidget::config()
{
    // An empty name means that no named configuration was set yet, so a default one is made. A
    // configuration that was set keeps its name and dates, and just its options are replaced
    // below.
    if (m_config.name.isEmpty()) {
        const QDateTime created = QDateTime::currentDateTime();
        const QDateTime modified = QDateTime::currentDateTime();
        m_config = ExportConfig(QStringLiteral("MyConfig"), created, modified, 1, QVariantMap());
    }
    QVariantMap map;
    for (const Option &option : options()) {
        const QString key = QLatin1String(option.key);
        if (option.box)
            map.insert(key, option.box->isChecked());
        else
            map.insert(key, option.field->text());
    }
    map.insert(QStringLiteral("sorting"), m_ui->sortByComboBox->currentText());
    m_config.options = map;
    // The pointer refers to the form's own member, so the next call changes what it shows. The
    // signals pass a copy instead.
    return &m_config;
}

void ExportFileWidget::setExportConfig(ExportConfig config)
{
    m_config = config;
    const QVariantMap &map = m_config.options;
    for (const Option &option : options()) {
        // A key missing from the map gives an invalid value, which unticks the box or empties the
        // field. Controls therefore never keep a state from the previous configuration.
        const QVariant value = map.value(QLatin1String(option.key));
        if (option.box)
            option.box->setChecked(value.toBool());
        else
            option.field->setText(value.toString());
    }
    const int sort = m_ui->sortByComboBox->findText(map.value(QStringLiteral("sorting")).toString(), Qt::MatchExactly);
    // An unknown or missing sort text gives -1 and leaves the current choice in place.
    if (sort >= 0)
        m_ui->sortByComboBox->setCurrentIndex(sort);
    // setChecked does not emit clicked, so the dependent boxes must be switched here.
    setUncertaintyTypesEnabled(map.value(QStringLiteral("se")).toBool());
    // The line edits have new text; rebuilding the menus brings their ticks into line with it.
    updateChannelsMenu();
    updateGroupsMenu();
}

void ExportFileWidget::setUncertaintyTypesEnabled(bool enabled)
{
    for (QCheckBox *box :
         {m_ui->basic2SECheckBox, m_ui->prop2SECheckBox, m_ui->rmInc2SECheckBox, m_ui->seFallbackCheckBox})
        box->setEnabled(enabled);
}

void ExportFileWidget::sendExportInfo()
{
    // Slots connected directly to the signal run inside this call too, so what they throw is also
    // caught and logged.
    guardedCall(MI_ORIGIN, [this] {
        if (!m_ui->excelCheckBox->isChecked() && !m_ui->csvCheckBox->isChecked()) {
            QMessageBox::warning(this, tr("Export options"),
                                 tr("Please select either an Excel or CSV export type before proceeding."),
                                 QMessageBox::Ok);
            // Leaves the lambda before the signal, so an export is announced only with at least
            // one format ticked.
            return;
        }
        Q_EMIT exportClicked(*config());
    });
}

void ExportFileWidget::sendFavouriteInfo()
{
    // No format is required here, unlike in sendExportInfo.
    guardedCall(MI_ORIGIN, [this] { Q_EMIT makeFavourite(*config()); });
}

QAction *ExportFileWidget::pickEntry(QMenu *menu, const QString &text, const QStringList &items,
                                     void (ExportFileWidget::*toggled)(bool))
{
    // Owned by the top menu, so "Clear all" reaches entries in submenus too.
    auto *entry = new QAction(text, menu);
    entry->setCheckable(true);
    entry->setChecked(items.contains(text));
    // Connected after the tick is set. Otherwise building a menu would run the slot for each
    // ticked entry, and toggleItem would move that item to the end of the field.
    connect(entry, &QAction::toggled, this, toggled);
    return entry;
}

// Starts a menu with the collective words and a separator. The caller adds the individual entries
// and then calls finishPickMenu, which attaches the menu to its button.
QMenu *ExportFileWidget::newPickMenu(const QStringList &collective, const QStringList &items,
                                     void (ExportFileWidget::*toggled)(bool))
{
    auto *menu = new QMenu(this);
    for (const QString &word : collective)
        menu->addAction(pickEntry(menu, word, items, toggled));
    menu->addSeparator();
    return menu;
}

// "Clear all", the filter that keeps the menu open, and the menu in place of the previous one.
void ExportFileWidget::finishPickMenu(QMenu *menu, QLineEdit *field, QToolButton *button, QMenu **current)
{
    menu->addSeparator();
    menu->addAction(tr("Clear all"), this, [menu, field] {
        // Emptied before the entries are unticked: each unticking runs toggleItem, which then
        // finds nothing to remove and leaves the field empty.
        field->clear();
        // The search also returns separators and this action itself; neither is checkable, so both
        // are passed over.
        for (QAction *entry : menu->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
            if (entry->isCheckable())
                entry->setChecked(false);
    });
    menu->installEventFilter(this);
    // The entries belong to the old menu and go with it. Deletion waits for the event loop,
    // because a rebuild can be set off while that menu is still handling an event. On the first
    // build there is no old menu.
    if (*current)
        (*current)->deleteLater();
    *current = menu;
    button->setMenu(menu);
}

void ExportFileWidget::updateGroupsMenu()
{
    // "Samples;Baselines;" splits into "Samples", "Baselines" and an empty last part, which
    // matches no named entry. Since the ticks come from the field, the selection survives a
    // rebuild when the groups change.
    const QStringList items = m_ui->groupsLineEdit->text().split(QLatin1Char(';'));
    QMenu *menu = newPickMenu({QStringLiteral("All"), QStringLiteral("Samples"), QStringLiteral("Reference Materials"),
                               QStringLiteral("Baselines")},
                              items, &ExportFileWidget::groupToggled);
    for (const auto &group : m_dataManager->selectionGroups())
        menu->addAction(pickEntry(menu, group->name(), items, &ExportFileWidget::groupToggled));
    finishPickMenu(menu, m_ui->groupsLineEdit, m_ui->groupsToolButton, &m_groupsMenu);
}

void ExportFileWidget::updateChannelsMenu()
{
    const QStringList items = m_ui->channelsLineEdit->text().split(QLatin1Char(';'));
    QMenu *menu = newPickMenu(
        {QStringLiteral("All"), QStringLiteral("Inputs"), QStringLiteral("Intermediates"), QStringLiteral("Outputs")},
        items, &ExportFileWidget::channelToggled);
    for (const auto type : {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate, TimeSeriesData::tsOutput}) {
        QMenu *submenu = menu->addMenu(TimeSeriesData::typeAsString(type));
        // A mouse release over a submenu goes to that submenu, so it needs the filter as well to
        // stay open.
        submenu->installEventFilter(this);
        for (const QString &name : m_dataManager->channelList(type, QString()))
            submenu->addAction(pickEntry(menu, name, items, &ExportFileWidget::channelToggled));
    }
    finishPickMenu(menu, m_ui->channelsLineEdit, m_ui->channelsToolButton, &m_channelsMenu);
}

void ExportFileWidget::groupToggled(bool on)
{
    toggleItem(m_ui->groupsLineEdit, "groupToggled", on);
}

void ExportFileWidget::channelToggled(bool on)
{
    toggleItem(m_ui->channelsLineEdit, "channelToggled", on);
}

// Removes every whole "item;" (at the start or after a ";"), compared as text, then appends it when on.
void ExportFileWidget::toggleItem(QLineEdit *field, const char *slot, bool on)
{
    // The item is known only through the signal's sender. Calling groupToggled or channelToggled
    // directly, outside a signal, does nothing.
    const auto *entry = qobject_cast<QAction *>(sender());
    if (!entry)
        return;
    const QString item = entry->text();
    qDebug() << slot << item;
    const QString token = item + QLatin1Char(';');
    QString text = field->text();
    int pos = 0;
    // With "NewSamples;Samples;" and the token "Samples;", the match at 3 follows a "w" and is
    // skipped; the one at 11 follows a semicolon and is removed, leaving "NewSamples;". After a
    // removal pos stays put, so a duplicate that slides into its place is found too.
    while ((pos = text.indexOf(token, pos)) >= 0) {
        if (pos == 0 || text.at(pos - 1) == QLatin1Char(';'))
            text.remove(pos, token.size());
        else
            ++pos;
    }
    // An item switched on goes to the end, so the field keeps the order of choosing, and it
    // appears once because earlier copies were removed.
    if (on)
        text += token;
    field->setText(text);
}

bool ExportFileWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *menu = qobject_cast<QMenu *>(watched);
        QAction *active = menu ? menu->activeAction() : nullptr;
        // Triggering the entry here and consuming the release keeps QMenu from closing, so several
        // items can be picked in one go. Entries that open a submenu, and releases with no active
        // entry, take the normal path.
        if (active && !active->menu()) {
            active->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ExportFileWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
