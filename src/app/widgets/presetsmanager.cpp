/*
 * Lists the keys of one settings group and keeps list and store in step: adding, deleting and
 * renaming change both within the same call. Export gathers the selected values into one JSON
 * object. Import turns a file into a map of presets and hands it to takeImported, which settles
 * name clashes and stores entries through addPreset. m_group decides where these reads and writes
 * go, so setPresetsGroup has to come first.
 */
#include "widgets/presetsmanager.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "log/log.h"
#include "services/jsonvariant.h"
#include "ui_presetsmanager.h"
#include "widgets/guardedcall.h"
#include "widgets/widgetssettings.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>

namespace {

// The program's settings store, inside the group.
class GroupSettings
{
public:
    // The group stays open for the object's whole life and needs no endGroup, because the
    // QSettings ends with it. Several such objects may exist at once: QSettings objects on the
    // same store within a process see each other's changes immediately.
    explicit GroupSettings(const QString &group) { m_settings.beginGroup(group); }
    // Lets a temporary serve a single expression, as in GroupSettings(m_group)->childKeys(); it
    // lives until that full expression ends.
    QSettings *operator->() { return &m_settings; }

private:
    QSettings m_settings;
};

void information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

// The presets of a file: a non-empty object, or else an array of objects read as one preset's map.
QVariantMap presetsOfDocument(const QJsonDocument &document, bool *isArray)
{
    *isArray = false;
    // An array or a document that failed to parse gives an empty object here, so both fall through
    // to the array reading below; the failed one yields nothing there either and the caller gets
    // an empty map.
    const QVariantMap members = jsonToVariantMap(document.object());
    if (!members.isEmpty())
        return members;
    // From [{"b": 1, "a": 2}, {"c": 3}] this keeps a and c. When two elements yield the same name,
    // the later one replaces the earlier; elements that are not objects count as empty and are
    // passed over.
    QVariantMap built;
    for (const QJsonValue &element : document.array()) {
        // An object gives its first member in name order.
        const QVariantMap members = jsonToVariantMap(element.toObject());
        if (!members.isEmpty())
            built.insert(members.firstKey(), members.first());
    }
    *isArray = !built.isEmpty();
    return built;
}

// How takeImported treats a name that is already taken: ask each time, or apply an earlier answer
// to the rest of the import.
enum class Clash { Ask, ReplaceAll, SkipAll };

} // namespace

PresetsManager::PresetsManager(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::PresetsManager>())
{
    m_ui->setupUi(this);
    m_ui->listWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ui->renameButton->setIcon(Awesome()->icon(fa::Solid, 0xF044));
    m_ui->exportButton->setIcon(Awesome()->icon(fa::Solid, 0xF093));
    m_ui->importButton->setIcon(Awesome()->icon(fa::Solid, 0xF019));
    m_ui->deleteButton->setIcon(Awesome()->icon(fa::Solid, 0xF1F8));
    connect(m_ui->renameButton, &QPushButton::clicked, this, &PresetsManager::renamePreset);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &PresetsManager::deletePresets);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &PresetsManager::exportPresets);
    connect(m_ui->importButton, &QPushButton::clicked, this, &PresetsManager::importPresets);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::close);

    const QByteArray geometry = Settings::PresetsManagerGeometry(Settings::instance());
    // Until a geometry has been stored, the size from the UI form stands.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    connect(this, &QDialog::finished, this, &PresetsManager::saveGeometrySetting);
}

PresetsManager::~PresetsManager()
{
    // Also stores the geometry when the dialog is destroyed without having emitted finished.
    saveGeometrySetting();
}

void PresetsManager::saveGeometrySetting()
{
    Settings::setPresetsManagerGeometry(Settings::instance(), saveGeometry());
}

bool PresetsManager::isValidPresetName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

void PresetsManager::refuseName()
{
    information(this, windowTitle(), tr("Preset names cannot contain / or \\."));
}

// Switches the group the other methods work on and rebuilds the list from the store. Keys written
// by other code afterwards appear only at the next call.
void PresetsManager::setPresetsGroup(const QString &group)
{
    m_group = group;
    m_ui->listWidget->clear();
    m_ui->listWidget->addItems(GroupSettings(m_group)->childKeys());
}

void PresetsManager::addPreset(const QString &name, const QVariant &value)
{
    GroupSettings settings(m_group);
    // The check must precede setValue: once the value is written the key exists, and a new preset
    // would never get its row. An existing name keeps its single row and only its value changes.
    if (!settings->contains(name))
        m_ui->listWidget->addItem(name);
    settings->setValue(name, value);
}

void PresetsManager::deletePresets()
{
    const QList<QListWidgetItem *> selected = m_ui->listWidget->selectedItems();
    if (selected.isEmpty()) {
        information(this, tr("Delete Presets"), tr("Please select one or more presets to delete."));
        return;
    }
    GroupSettings settings(m_group);
    for (QListWidgetItem *item : selected) {
        settings->remove(item->text());
        // Deleting the item also takes it out of the list widget. The loop runs over a separate
        // list of pointers, so it is not disturbed, and the item's text has been used by then.
        delete item;
    }
}

void PresetsManager::renamePreset()
{
    // Renaming works on the current item, not on the selection, which may span several rows.
    QListWidgetItem *current = m_ui->listWidget->currentItem();
    if (!current)
        return;
    const QString oldName = current->text();
    bool ok = false;
    const QString newName =
        QInputDialog::getText(this, tr("Name"), tr("Enter a new name for the preset"), QLineEdit::Normal, oldName, &ok);
    if (!ok || newName.isEmpty() || newName == oldName)
        return;
    if (!isValidPresetName(newName)) {
        refuseName();
        return;
    }
    GroupSettings settings(m_group);
    // The value is read before its key goes, and the old key goes before the new one is written.
    // Where the store ignores case, as the Windows registry does, writing first and removing
    // afterwards would lose the value when a is renamed to A.
    const QVariant value = settings->value(oldName);
    settings->remove(oldName);
    settings->setValue(newName, value);
    current->setText(newName);
    // The preset that bore the new name is replaced: its entry goes.
    for (int row = m_ui->listWidget->count() - 1; row >= 0; --row) {
        // Counting down keeps the rows still to be visited in place when one is deleted. The
        // comparison with current spares the renamed entry, which bears the same text by now.
        QListWidgetItem *item = m_ui->listWidget->item(row);
        if (item != current && item->text() == newName)
            delete item;
    }
}

void PresetsManager::exportPresets()
{
    guardedCall(MI_ORIGIN, [this] {
        const QList<QListWidgetItem *> selected = m_ui->listWidget->selectedItems();
        if (selected.isEmpty()) {
            information(this, tr("Export Presets"), tr("Please select one or more presets to export."));
            return;
        }
        QVariantMap presets;
        {
            // The inner block closes the settings object before the file dialog opens.
            GroupSettings settings(m_group);
            for (const QListWidgetItem *item : selected)
                presets.insert(item->text(), settings->value(item->text()));
        }
        const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(presets)).toJson(QJsonDocument::Indented);

        QString fileName = QFileDialog::getSaveFileName(this, tr("Save File"), QString(), tr("JSON (*.json)"));
        if (fileName.isEmpty())
            return;
        // The check ignores case: "set" becomes "set.json", while "set.JSON" stays as it is.
        if (!fileName.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
            fileName += QLatin1String(".json");
        QSaveFile file(fileName);
        // QSaveFile writes to a temporary file and replaces the target only in commit. The chain
        // stops at the first failure, a short write included, so commit runs only after all bytes
        // are written and a failed export leaves an existing file as it was.
        const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        if (!written) {
            MiLog().errorWithOrigin(QStringLiteral("Could not write %1: %2").arg(fileName, file.errorString()),
                                    MI_ORIGIN);
            information(this, tr("Export Presets"), tr("Could not write %1.").arg(fileName));
        }
    });
}

void PresetsManager::importPresets()
{
    guardedCall(MI_ORIGIN, [this] {
        const QString fileName = QFileDialog::getOpenFileName(this, tr("Open File"), QString(), tr("JSON (*.json)"));
        if (fileName.isEmpty())
            return;
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return;
        // Text that is not valid JSON gives a null document, which ends in the message about a
        // file without presets.
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        file.close();

        bool isArray = false;
        QVariantMap presets = presetsOfDocument(document, &isArray);
        if (presets.isEmpty()) {
            information(this, tr("Import Presets"), tr("The file does not contain any presets."));
            return;
        }
        // An array describes a single preset that carries no name of its own, so the user supplies
        // one. With the name x, [{"a": 1}, {"b": 2}] becomes one preset x whose value is the map
        // of a and b.
        if (isArray) {
            bool ok = false;
            const QString name = QInputDialog::getText(this, tr("Name"), tr("Enter a name for the preset"),
                                                       QLineEdit::Normal, QString(), &ok);
            if (!ok || name.isEmpty())
                return;
            if (!isValidPresetName(name)) {
                refuseName();
                return;
            }
            presets = QVariantMap{{name, presets}};
        }
        int refused = 0;
        // The result is not needed here: after a cancel the presets already added stay, and names
        // refused up to that point are still reported.
        takeImported(presets, &refused);
        if (refused > 0) {
            QMessageBox box(QMessageBox::Information, windowTitle(), tr("Preset names cannot contain / or \\."),
                            QMessageBox::Ok, this);
            box.setInformativeText(tr("%n preset(s) not imported.", nullptr, refused));
            box.exec();
        }
    });
}

// Adds the presets in name order, asking on a clash; false when the user cancelled.
bool PresetsManager::takeImported(const QVariantMap &presets, int *refused)
{
    // The rule lives for one call, so the next import starts by asking again.
    Clash rule = Clash::Ask;
    for (auto it = presets.cbegin(); it != presets.cend(); ++it) {
        const QString &name = it.key();
        if (!isValidPresetName(name)) {
            // A refused name is counted for the caller's message and the loop goes on with the
            // others.
            ++*refused;
            continue;
        }
        // A free name is added whatever the rule, which is why the test for SkipAll comes later.
        // If a and b exist and the file holds a, b and c, "Skip all" at a leaves a and b alone and
        // still adds c.
        if (!GroupSettings(m_group)->contains(name) || rule == Clash::ReplaceAll) {
            addPreset(name, it.value());
            continue;
        }
        if (rule == Clash::SkipAll)
            continue;
        QMessageBox box(QMessageBox::Question, QStringLiteral("Import presets"),
                        QStringLiteral("A preset named '%1' already exists").arg(name),
                        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll |
                            QMessageBox::Cancel);
        // Only the captions change; exec still returns the standard button codes that the switch
        // tests.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Replace"));
        box.button(QMessageBox::YesToAll)->setText(QStringLiteral("Replace all"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Skip"));
        box.button(QMessageBox::NoToAll)->setText(QStringLiteral("Skip all"));
        switch (box.exec()) {
        case QMessageBox::YesToAll:
            rule = Clash::ReplaceAll;
            addPreset(name, it.value());
            break;
        case QMessageBox::Yes:
            addPreset(name, it.value());
            break;
        case QMessageBox::NoToAll:
            rule = Clash::SkipAll;
            break;
        case QMessageBox::Cancel:
            return false;
        // "Skip" lands here: this preset is left alone and the next clash asks again.
        default:
            break;
        }
    }
    return true;
}
