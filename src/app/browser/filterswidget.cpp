/*
 * The panel keeps one filter record, m_state, which its controls and the table's model both edit
 * in place. An edit by the user changes the record and then emits a copy of it whole through
 * emitChanged(). Clearing and loading a preset run the other way: they replace the record's
 * contents, reset the model, refresh the controls and emit once. Presets lie in the program's
 * settings under one group, one key for each preset name.
 */
#include "browser/filterswidget.h"

#include "base/iconfont.h"
#include "base/mireloplenar.h"
#include "base/mpapplication.h"
#include "browser/filtersmodel.h"
#include "log/log.h"
#include "ui_filterswidget.h"
#include "widgets/enumdelegate.h"
#include "widgets/guardedcall.h"
#include "widgets/presetsmanager.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>

namespace {

const QString PresetsGroup = QStringLiteral("Filters");

// The program's settings store, inside the presets group.
class PresetSettings
{
public:
    // The group stays open for the life of the object, so callers use bare preset names as keys.
    // The object is made as a temporary for one access.
    PresetSettings() { m_settings.beginGroup(PresetsGroup); }
    QSettings *operator->() { return &m_settings; }

private:
    QSettings m_settings;
};

} // namespace

FiltersWidget::FiltersWidget(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::FiltersWidget), m_model(nullptr), m_presetsMenu(nullptr)
{
    m_ui->setupUi(this);
    // The model works on the address of m_state and not on a copy, so code that replaces the
    // record's contents must call resetModel() afterwards.
    m_model = new FiltersModel(&m_state, this);

    m_ui->addButton->setIcon(Awesome()->icon(QStringLiteral("plus"), QVariantMap()));
    m_ui->removeButton->setIcon(Awesome()->icon(QStringLiteral("minus"), QVariantMap()));
    m_ui->addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_ui->removeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_ui->tableView->setModel(m_model);
    m_ui->tableView->horizontalHeader()->setStretchLastSection(true);
    m_ui->tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_ui->tableView->setColumnWidth(0, 200);
    m_ui->tableView->verticalHeader()->hide();
    // A view does not take ownership of its delegate, so the widget is given as the parent that
    // deletes it.
    m_ui->tableView->setItemDelegateForColumn(0,
                                              new EnumDelegate(QMetaEnum::fromType<MireloPlenar::FilterType>(), this));

    // The menu begins with exactly three fixed actions: two commands and a separator.
    // rebuildPresetsMenu() relies on that number, so a further fixed action here needs a new limit
    // there.
    m_presetsMenu = new QMenu(m_ui->presetsButton);
    m_presetsMenu->addAction(tr("Manage"), this, [this] { guardedCall(MI_ORIGIN, [this] { openPresetsManager(); }); });
    m_presetsMenu->addAction(tr("Save preset"), this, [this] { guardedCall(MI_ORIGIN, [this] { savePreset(); }); });
    m_presetsMenu->addSeparator();
    m_ui->presetsButton->setMenu(m_presetsMenu);
    m_ui->presetsButton->setPopupMode(QToolButton::InstantPopup);

    // Comes last because it connects to the model and the presets menu, which must exist by then.
    connectControls();
}

FiltersWidget::~FiltersWidget()
{
    // The model goes before the record it edits: an editor still open commits when the base class
    // hides the table, after the record is gone.
    delete m_model;
    // Frees only the structure of pointers; the controls themselves are children of this widget
    // and go with the base class.
    delete m_ui;
}

void FiltersWidget::emitChanged()
{
    Q_EMIT filtersChanged(m_state);
}

void FiltersWidget::connectControls()
{
    // A type button sets or clears its bit of one of the record's two type fields.
    const auto typeButton = [this](QAbstractButton *button, auto *types, auto type) {
        // The captured pointer to the field stays valid because clearing and loading assign into
        // m_state and never move it. The pointer's type is left open since the two fields are
        // different flag types.
        connect(button, &QAbstractButton::clicked, this, [this, types, type](bool checked) {
            types->setFlag(type, checked);
            emitChanged();
        });
    };
    typeButton(m_ui->inputChannelsButton, &m_state.channelTypes, TimeSeriesData::tsInput);
    typeButton(m_ui->intermediateChannelsButton, &m_state.channelTypes, TimeSeriesData::tsIntermediate);
    typeButton(m_ui->outputChannelsButton, &m_state.channelTypes, TimeSeriesData::tsOutput);
    typeButton(m_ui->blSelectionsButton, &m_state.groupTypes, SelectionGroup::sgBaseline);
    typeButton(m_ui->rmSelectionsButton, &m_state.groupTypes, SelectionGroup::sgReferenceMaterial);
    typeButton(m_ui->samplesSelectionsButton, &m_state.groupTypes, SelectionGroup::sgSample);

    // textEdited comes only from the user's typing, unlike textChanged, which setText() in
    // updateControls() would set off as well.
    connect(m_ui->channelsLineEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.channelString = text;
        emitChanged();
    });
    connect(m_ui->samplesLineEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.selectionsString = text;
        emitChanged();
    });
    // The button stands for AND while the record stores OR, hence the negation here and in
    // updateControls().
    connect(m_ui->andButton, &QAbstractButton::clicked, this, [this](bool checked) {
        m_state.orFilters = !checked;
        emitChanged();
    });
    connect(m_ui->metadataCheckBox, &QAbstractButton::clicked, this, [this](bool checked) {
        m_state.showMetadata = checked;
        emitChanged();
    });
    connect(m_ui->addButton, &QAbstractButton::clicked, this, [this] {
        guardedCall(MI_ORIGIN, [this] {
            // Only the model's dataChanged is connected to emitChanged(), so adding and removing a
            // row announce the change themselves.
            m_model->addFilter();
            emitChanged();
        });
    });
    connect(m_ui->removeButton, &QAbstractButton::clicked, this, [this] {
        guardedCall(MI_ORIGIN, [this] {
            const QModelIndex current = m_ui->tableView->currentIndex();
            // Without a current row there is nothing to remove, and no change is emitted.
            if (!current.isValid())
                return;
            m_model->removeFilter(current.row());
            emitChanged();
        });
    });
    connect(m_ui->clearButton, &QAbstractButton::clicked, this,
            [this] { guardedCall(MI_ORIGIN, [this] { clearFilters(); }); });
    // Covers edits made inside the table; the signal's arguments are dropped, as the whole record
    // is sent anyway.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &FiltersWidget::emitChanged);
    // The list is read anew at each opening, so presets saved or deleted since then show
    // correctly.
    connect(m_presetsMenu, &QMenu::aboutToShow, this,
            [this] { guardedCall(MI_ORIGIN, [this] { rebuildPresetsMenu(); }); });
}

void FiltersWidget::clearFilters()
{
    // The defaults are not all empty: OR and the metadata columns are on. An empty map passed to
    // fromMap() would turn both off.
    m_state = FiltersState();
    m_model->resetModel();
    updateControls();
    emitChanged();
}

// Copies the record into the controls without feeding back: setChecked() does not emit clicked and
// setText() does not emit textEdited. The callers therefore emit the change themselves, once,
// after this.
void FiltersWidget::updateControls()
{
    m_ui->inputChannelsButton->setChecked(m_state.channelTypes.testFlag(TimeSeriesData::tsInput));
    m_ui->intermediateChannelsButton->setChecked(m_state.channelTypes.testFlag(TimeSeriesData::tsIntermediate));
    m_ui->outputChannelsButton->setChecked(m_state.channelTypes.testFlag(TimeSeriesData::tsOutput));
    m_ui->blSelectionsButton->setChecked(m_state.groupTypes.testFlag(SelectionGroup::sgBaseline));
    m_ui->rmSelectionsButton->setChecked(m_state.groupTypes.testFlag(SelectionGroup::sgReferenceMaterial));
    m_ui->samplesSelectionsButton->setChecked(m_state.groupTypes.testFlag(SelectionGroup::sgSample));
    m_ui->samplesLineEdit->setText(m_state.selectionsString);
    m_ui->channelsLineEdit->setText(m_state.channelString);
    m_ui->andButton->setChecked(!m_state.orFilters);
    m_ui->metadataCheckBox->setChecked(m_state.showMetadata);
}

void FiltersWidget::openPresetsManager()
{
    // Has no parent and is not remembered here; the delete-on-close attribute set below is what
    // frees it.
    auto *manager = new PresetsManager(nullptr);
    manager->setPresetsGroup(PresetsGroup);
    manager->setWindowTitle(tr("Filter presets"));
    manager->setAttribute(Qt::WA_DeleteOnClose);
    manager->show();
}

void FiltersWidget::rebuildPresetsMenu()
{
    // Removes from the end until the three fixed actions remain: with two presets listed the menu
    // has five actions, and two go.
    while (m_presetsMenu->actions().size() >= 4) {
        QAction *last = m_presetsMenu->actions().last();
        m_presetsMenu->removeAction(last);
        // removeAction() only detaches the action, so it must be deleted too, or old entries would
        // pile up under the menu with each opening.
        delete last;
    }
    // childKeys() returns its list by value, so the loop may outlast the temporary settings
    // object. The name is captured by value because the loop variable is gone when the entry is
    // chosen.
    for (const QString &name : PresetSettings()->childKeys())
        m_presetsMenu->addAction(name, this,
                                 [this, name] { guardedCall(MI_ORIGIN, [this, name] { loadPreset(name); }); });
}

void FiltersWidget::savePreset()
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("Name"), tr("Enter a name for the preset"), QLineEdit::Normal, QString(), &ok);
    // Cancelling leaves ok false; an empty name is treated the same way, without a message.
    if (!ok || name.isEmpty())
        return;
    // The store would file such a name in a sub-group, where neither the menu nor the manager looks.
    if (!PresetsManager::isValidPresetName(name)) {
        QMessageBox::information(this, tr("Name"), tr("Preset names cannot contain / or \\."));
        return;
    }
    // A preset already stored under this name is replaced.
    PresetSettings()->setValue(name, m_state.toMap());
}

void FiltersWidget::loadPreset(const QString &name)
{
    // A name no longer in the store gives an empty map, which fromMap() reads as empty fields with
    // both flags false.
    m_state.fromMap(PresetSettings()->value(name).toMap());
    m_model->resetModel();
    updateControls();
    emitChanged();
}
