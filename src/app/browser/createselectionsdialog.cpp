/*
 * Turns the chosen sample rows into selections of one destination group. createSelections() reads
 * rows, destination and crops from the form, gathers one child command per usable sample under a
 * parent command, and pushes that parent on the undo stack. Only after the push does it store the
 * form's choices and report what was clipped, skipped and created. The sample model sits behind a
 * sorting and filtering proxy, so the rows it works on are proxy rows.
 */
#include "browser/createselectionsdialog.h"

#include "base/mpapplication.h"
#include "browser/addselectioncommand.h"
#include "browser/browsersettings.h"
#include "browser/clearselectionscommand.h"
#include "browser/samplesmetadatamodel.h"
#include "browser/selectionclipping.h"
#include "log/log.h"
#include "records/samplemetadata.h"
#include "refmat/referencematerialmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "ui_createselectionsdialog.h"
#include "widgets/guardedcall.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QUndoStack>

CreateSelectionsDialog::CreateSelectionsDialog(QWidget *parent)
    : QDialog(parent), m_ui(new Ui::CreateSelectionsDialog), m_model(new SamplesMetadataModel(this)),
      m_proxy(new QSortFilterProxyModel(this))
{
    m_ui->setupUi(this);
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Create"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Close"));
    m_proxy->setSourceModel(m_model);
    m_ui->tableView->setModel(m_proxy);
    m_ui->tableView->sortByColumn(1, Qt::AscendingOrder);
    QHeaderView *header = m_ui->tableView->horizontalHeader();
    // This call sets the mode of all sections, so the stretch for column 0 has to come after it.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    m_ui->groupComboBox->addItems(Session().data()->selectionGroupNames());

    // The proxy's filter column is left at its default, 0, so the typed text is matched literally
    // against the first column.
    connect(m_ui->filterLineEdit, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    // The sample types are bit flags: each button sets or clears its own bit and leaves the other
    // as it was.
    connect(m_ui->dataButton, &QToolButton::toggled, this, [this](bool on) {
        const int types = m_model->sampleTypes();
        m_model->setSampleTypes(on ? types | SamplesMetadataModel::Data : types & ~SamplesMetadataModel::Data);
    });
    connect(m_ui->logsButton, &QToolButton::toggled, this, [this](bool on) {
        const int types = m_model->sampleTypes();
        m_model->setSampleTypes(on ? types | SamplesMetadataModel::Log : types & ~SamplesMetadataModel::Log);
    });
    // The Create button leads to createSelections() and not to accept(), so several batches can be
    // made in one opening.
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this,
            [this] { guardedCall(MI_ORIGIN, [this] { createSelections(); }); });
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    restoreGeometry(Settings::CreateSelectionsGeometry(Settings::instance()));
    // Built in code after setupUi(), and needed before restoreChoices(), which ticks it.
    m_keep = new QCheckBox(tr("Keep these choices for the next selections"), this);
    m_keep->setObjectName(QStringLiteral("keepCheckBox"));
    m_ui->formLayout->addRow(m_keep);
    restoreChoices();
}

namespace {

const QString s_keepKey = QStringLiteral("CreateSelections/KeepChoices");

} // namespace

// The keys are spelled out here and again in storeChoices(); both places must stay the same.
void CreateSelectionsDialog::restoreChoices()
{
    QSettings *settings = Settings::instance();
    // With the box unticked, values left in the settings by an earlier use are ignored and the
    // form keeps its defaults.
    if (!settings->value(s_keepKey, false).toBool())
        return;
    m_keep->setChecked(true);
    m_ui->startCropSpinBox->setValue(settings->value(QStringLiteral("CreateSelections/StartCrop"), 0.0).toDouble());
    m_ui->durationSpinBox->setValue(settings->value(QStringLiteral("CreateSelections/Duration"), 0.0).toDouble());
    m_ui->endCropSpinBox->setValue(settings->value(QStringLiteral("CreateSelections/EndCrop"), 0.0).toDouble());
    m_ui->baselineCheckBox->setChecked(settings->value(QStringLiteral("CreateSelections/AsBaseline"), false).toBool());
    m_ui->replaceCheckBox->setChecked(settings->value(QStringLiteral("CreateSelections/Replace"), false).toBool());
}

void CreateSelectionsDialog::storeChoices()
{
    // The choices stay while the dialog is open; the next opening starts from the defaults unless kept.
    QSettings *settings = Settings::instance();
    // Written even when the box is off, since this entry decides whether the next opening reads
    // the others.
    settings->setValue(s_keepKey, m_keep->isChecked());
    if (!m_keep->isChecked())
        return;
    settings->setValue(QStringLiteral("CreateSelections/StartCrop"), m_ui->startCropSpinBox->value());
    settings->setValue(QStringLiteral("CreateSelections/Duration"), m_ui->durationSpinBox->value());
    settings->setValue(QStringLiteral("CreateSelections/EndCrop"), m_ui->endCropSpinBox->value());
    settings->setValue(QStringLiteral("CreateSelections/AsBaseline"), m_ui->baselineCheckBox->isChecked());
    settings->setValue(QStringLiteral("CreateSelections/Replace"), m_ui->replaceCheckBox->isChecked());
}

namespace {

// The first few names, then "…".
QString someNames(const QStringList &names)
{
    // Seven names give the first five and then ", …"; five or fewer are listed in full.
    constexpr int shown = 5;
    QString listed = QStringList(names.mid(0, shown)).join(QStringLiteral(", "));
    if (names.size() > shown)
        listed += QStringLiteral(", …");
    return listed;
}

} // namespace

void CreateSelectionsDialog::showNote(const QStringList &clipped, const QStringList &skipped, int created)
{
    QStringList lines;
    // The names are filled in last, so a "%1" inside a sample name is not taken for a placeholder.
    if (!clipped.isEmpty())
        lines << tr("%1 of %2 selections reached past their data file and were clipped to it: %3.")
                     .arg(clipped.size())
                     .arg(created)
                     .arg(someNames(clipped));
    if (!skipped.isEmpty())
        lines << tr("%1 samples left no time between the crops and made no selection: %2.")
                     .arg(skipped.size())
                     .arg(someNames(skipped));
    m_ui->noteLabel->setText(lines.join(QLatin1Char('\n')));
}

CreateSelectionsDialog::~CreateSelectionsDialog()
{
    delete m_ui;
}

// accept(), reject() and closing the window all pass through done(), so the geometry is stored in
// this one place.
void CreateSelectionsDialog::done(int result)
{
    Settings::setCreateSelectionsGeometry(Settings::instance(), saveGeometry());
    QDialog::done(result);
}

void CreateSelectionsDialog::createSelections()
{
    // Counts only rows selected across all columns. The indexes belong to the proxy, which passes
    // data() on to the sample model, so they need no mapping.
    const QModelIndexList rows = m_ui->tableView->selectionModel()->selectedRows(0);
    const QString destination = m_ui->groupComboBox->currentText();
    if (destination.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Please enter a destination group."));
        return;
    }
    DataManager *data = Session().data();
    // The parent owns its children and runs them in the order they were made: a clear command,
    // made first, empties the group before the additions, and undo goes through them backwards.
    auto *parent = new QUndoCommand(QStringLiteral("Create selections"));
    QSharedPointer<SelectionGroup> group;
    if (data->selectionGroupNames().contains(destination)) {
        group = data->selectionGroup(destination);
        // Part of the undoable action, so an undo brings the replaced selections back.
        if (m_ui->replaceCheckBox->isChecked())
            new ClearSelectionsCommand(group, parent);
    } else {
        // The type is chosen only for a new group; an existing one keeps its own. A reference
        // material's name takes precedence over the baseline box.
        SelectionGroup::SelectionGroupType type = SelectionGroup::sgSample;
        if (Session().RMs()->referenceMaterialNames().contains(destination))
            type = SelectionGroup::sgReferenceMaterial;
        else if (m_ui->baselineCheckBox->isChecked())
            type = SelectionGroup::sgBaseline;
        group = data->createSelectionGroup(destination, type);
    }
    const double startCrop = m_ui->startCropSpinBox->value();
    const double duration = m_ui->durationSpinBox->value();
    const double endCrop = m_ui->endCropSpinBox->value();
    const SelectionClipping files(*data);
    int created = 0;
    QStringList clipped;
    QStringList skipped;
    for (const QModelIndex &row : rows) {
        const auto sample = row.data(Qt::UserRole).value<QSharedPointer<SampleMetaData>>();
        if (!sample)
            continue;
        // Crops are offsets from the sample's timestamps. A sample from 100 to 160 with crops 5
        // and 10 gives 105 to 150; with a duration of 30 it gives 105 to 135 and the end crop is
        // not used.
        double start = startCrop + sample->startTimestamp();
        double end = duration > 0 ? start + duration : sample->endTimestamp() - endCrop;
        // Clipping can move both ends through the pointers, so it has to come before the test for
        // an empty range.
        const bool wasClipped = files.clip(sample->startTimestamp(), sample->endTimestamp(), &start, &end);
        // Crops that leave nothing of the sample (or of its file) make no selection.
        if (!(end > start)) {
            // Unclipped, a sample from 100 to 110 with crops 5 and 5 comes to 105 and 105 and ends
            // here. The negated comparison also catches NaN.
            skipped << sample->sampleName();
            continue;
        }
        // Noted only after the skip test, so the clipped names are a subset of the created
        // selections, as the "%1 of %2" text of showNote() needs.
        if (wasClipped)
            clipped << sample->sampleName();
        auto selection = QSharedPointer<Selection>::create(group, start, end, false);
        new AddSelectionCommand(group, selection, parent);
        ++created;
    }
    // The stack takes ownership and calls redo() on the parent, which runs the children; from then
    // on they are one step.
    undoStack()->push(parent);
    // Choices are stored after a creation and not on closing, so values typed but never used are
    // not kept.
    storeChoices();
    showNote(clipped, skipped, created);
    QMessageBox::information(
        this, QStringLiteral("Selections Created"),
        QStringLiteral("Created %1 selections in group %2").arg(QString::number(created), destination),
        QMessageBox::Ok);
}
