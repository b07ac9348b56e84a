/*
 * Edits the reference materials in memory and saves them to a folder, one JSON file each.
 * Selecting a row in the filtered list hands that material to m_rmModel, and from then on the
 * metadata fields and the result actions work on the material held there, not on the list's
 * selection. Both views sit behind sort and filter proxies, so a view row must be mapped to its
 * source before it reaches a model. Edits go straight into the shared material objects, and
 * saveReferenceMaterials later writes all of them together and clears away files left over.
 */
#include "preferences/rmeditor.h"

#include "ui_rmeditor.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "log/log.h"
#include "preferences/plenarpreferences.h"
#include "preferences/rmmodel.h"
#include "preferences/rmsmodel.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "session/sessionmanager.h"
#include "widgets/enumdelegate.h"
#include "widgets/guardedcall.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSaveFile>
#include <QSet>
#include <QSortFilterProxyModel>

#include <exception>
#include <memory>
#include <vector>

namespace {

// The material's name as a plain file name: path separators and control characters become "_".
QString fileNameOf(const QString &name)
{
    // Different names can end up equal: "A/B" and "A_B" both give "A_B.json".
    // saveReferenceMaterials has to catch such pairs.
    QString fileName = name;
    for (QChar &c : fileName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return fileName + QStringLiteral(".json");
}

// Where a file of that name goes: an existing file whose name differs only in letter case keeps serving,
// as it would on a file system that ignores case.
QString targetPath(const QDir &folder, const QStringList &entries, const QString &fileName)
{
    // An exact match wins. Otherwise, with "basalt.json" in the folder, a material named "Basalt"
    // is written to "basalt.json" instead of to a second file. A directory whose name differs only
    // in case is passed over.
    if (!entries.contains(fileName)) {
        for (const QString &entry : entries) {
            if (entry.compare(fileName, Qt::CaseInsensitive) == 0 && QFileInfo(folder.filePath(entry)).isFile())
                return folder.filePath(entry);
        }
    }
    return folder.filePath(fileName);
}

// Connects a click to a handler that never lets an exception out.
template <typename Handler> void onClick(QAbstractButton *button, const QString &origin, Handler handler)
{
    // The button is also the context object, so the connection ends with it. Origin and handler
    // are copied into the lambda because they must outlive this call.
    QObject::connect(button, &QAbstractButton::clicked, button, [origin, handler] { guardedCall(origin, handler); });
}

} // namespace

RMEditor::RMEditor(QWidget *parent) : QWidget(parent), ui(new Ui::RMEditor)
{
    ui->setupUi(this);

    // Models, proxies and the delegate are children of the editor, which frees them; the views do
    // not take ownership of them.
    m_rmsModel = new RMsModel(this);
    m_rmsProxy = new QSortFilterProxyModel(this);
    m_rmsProxy->setSourceModel(m_rmsModel);
    ui->listView->setModel(m_rmsProxy);
    ui->listView->setSelectionMode(QAbstractItemView::SingleSelection);

    m_rmModel = new RMModel(this);
    m_resultsProxy = new QSortFilterProxyModel(this);
    m_resultsProxy->setSourceModel(m_rmModel);
    ui->tableView->setModel(m_resultsProxy);
    // Column 3 is edited as a Result::Units value, so this index must follow any change to the
    // column order of RMModel.
    ui->tableView->setItemDelegateForColumn(3, new EnumDelegate(QMetaEnum::fromType<Result::Units>(), this));
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // The typed text is a case-sensitive regular expression, not a plain substring: "^B" keeps the
    // rows that begin with B, and "." matches any character. Empty text shows everything.
    connect(ui->filterRMLineEdit, &QLineEdit::textChanged, m_rmsProxy,
            [this](const QString &text) { m_rmsProxy->setFilterRegExp(QRegExp(text, Qt::CaseSensitive)); });
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(ui->listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { guardedCall(MI_ORIGIN, [this] { showSelected(); }); });
    // A reload replaces every copy: the shown one is no longer part of the list.
    connect(m_rmsModel, &QAbstractItemModel::modelReset, this, [this] { showMaterial(nullptr); });

    // The choices are the distinct matrices of the session's materials, in the order met. Filling
    // the empty box makes its first item current and emits currentTextChanged; the handler is
    // connected further down, so this does not count as an edit.
    QStringList matrices;
    for (const ReferenceMaterial *rm : Session().RMs()->referenceMaterials()) {
        const QString matrix = rm->property(QStringLiteral("Matrix")).toString();
        if (!matrices.contains(matrix))
            matrices.append(matrix);
    }
    ui->matrixComboBox->addItems(matrices);

    ui->addButton->setIcon(Awesome()->icon(QStringLiteral("plus")));
    ui->removeButton->setIcon(Awesome()->icon(QStringLiteral("minus")));
    ui->copyButton->setIcon(Awesome()->icon(QStringLiteral("copy")));
    onClick(ui->addButton, MI_ORIGIN, [this] { addMaterial(); });
    onClick(ui->removeButton, MI_ORIGIN, [this] { removeMaterial(); });
    onClick(ui->copyButton, MI_ORIGIN, [this] { copyMaterial(); });

    ui->addResultButton->setIcon(Awesome()->icon(QStringLiteral("plus")));
    ui->removeResultButton->setIcon(Awesome()->icon(QStringLiteral("minus")));
    ui->importResultsButton->setIcon(Awesome()->icon(QStringLiteral("download")));
    onClick(ui->addResultButton, MI_ORIGIN, [this] { addResult(); });
    onClick(ui->removeResultButton, MI_ORIGIN, [this] { removeResult(); });
    onClick(ui->importResultsButton, MI_ORIGIN, [this] { importResults(); });
    connect(ui->filterResultLineEdit, &QLineEdit::textChanged, m_resultsProxy,
            [this](const QString &text) { m_resultsProxy->setFilterRegExp(QRegExp(text, Qt::CaseSensitive)); });

    // textChanged also fires when showMaterial sets the text from code; editMetadata tells that
    // apart from typing by m_filling. The key passed in each of these handlers must equal the one
    // showMaterial reads.
    connect(ui->nameLineEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { editMetadata(QStringLiteral("Name"), text); });
    connect(ui->matrixComboBox, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { editMetadata(QStringLiteral("Matrix"), text); });
    connect(ui->descriptionLineEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { editMetadata(QStringLiteral("Description"), text); });
    connect(ui->sourceLineEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { editMetadata(QStringLiteral("Data Source"), text); });

    showMaterial(nullptr);
}

RMEditor::~RMEditor()
{
    // The form object is not a QObject child, so it is deleted by hand; the widgets it points to
    // belong to the editor.
    delete ui;
}

// Gives a row of m_rmsModel, or -1 with nothing selected. If the filter hides source rows 0 and 1,
// the first visible row yields 2, so callers can pass the result directly to the model.
int RMEditor::selectedRow() const
{
    const QModelIndexList selected = ui->listView->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : m_rmsProxy->mapToSource(selected.first()).row();
}

QSharedPointer<ReferenceMaterial> RMEditor::selectedMaterial() const
{
    const int row = selectedRow();
    if (row < 0)
        return nullptr;
    return m_rmsModel->data(m_rmsModel->index(row), Qt::UserRole).value<QSharedPointer<ReferenceMaterial>>();
}

void RMEditor::showSelected()
{
    const QSharedPointer<ReferenceMaterial> rm = selectedMaterial();
    // An empty selection, for instance when the filter leaves no rows, keeps the last material in
    // the fields, and edits still go to it.
    if (rm)
        showMaterial(rm);
}

// The one place that changes which material is being edited; a null pointer empties the text
// fields and disables the group box.
void RMEditor::showMaterial(const QSharedPointer<ReferenceMaterial> &rm)
{
    m_rmModel->setRM(rm);
    // Setting the fields emits the same signals as typing. Without the flag, a material lacking a
    // "Description" could gain an empty one just by being shown.
    m_filling = true;
    ui->nameLineEdit->setText(rm ? rm->name() : QString());
    ui->descriptionLineEdit->setText(rm ? rm->property(QStringLiteral("Description")).toString() : QString());
    ui->sourceLineEdit->setText(rm ? rm->property(QStringLiteral("Data Source")).toString() : QString());
    ui->matrixComboBox->setCurrentText(rm ? rm->property(QStringLiteral("Matrix")).toString() : QString());
    m_filling = false;
    ui->groupBox->setEnabled(!rm.isNull());
}

void RMEditor::editMetadata(const QString &key, const QString &text)
{
    // Into the material the fields show, wherever the list's current row stands.
    const QSharedPointer<ReferenceMaterial> rm = m_rmModel->rm();
    if (m_filling || !rm)
        return;
    rm->setProperty(key, text);
    // The edit bypasses m_rmsModel, so the list is repainted to read the name again.
    ui->listView->viewport()->update();
}

// Cancelling, an empty name and a duplicate all return an empty string, which callers take as "do
// nothing".
QString RMEditor::askNewName()
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("New Reference Material"), tr("Name"), QLineEdit::Normal, QString(), &ok);
    if (!ok || name.isEmpty())
        return QString();
    if (m_rmsModel->hasName(name)) {
        QMessageBox::warning(this, tr("Duplicate Name"), tr("A reference material with that name already exists."),
                             QMessageBox::Ok);
        return QString();
    }
    return name;
}

void RMEditor::addMaterial()
{
    const QString name = askNewName();
    if (!name.isEmpty())
        m_rmsModel->addRM(name);
}

void RMEditor::copyMaterial()
{
    // The copy is made from the selected row, which need not be the material in the fields.
    // Without a selection no name is asked for.
    const int row = selectedRow();
    if (row < 0)
        return;
    const QString name = askNewName();
    if (!name.isEmpty())
        m_rmsModel->copyRM(row, name);
}

void RMEditor::removeMaterial()
{
    const int row = selectedRow();
    if (row >= 0)
        m_rmsModel->removeRM(row);
}

void RMEditor::addResult()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("New Result"), tr("Name"), QLineEdit::Normal, QString(), &ok);
    if (!ok || name.isEmpty() || !m_rmModel->rm())
        return;
    m_rmModel->addResult(name);
}

void RMEditor::removeResult()
{
    const QModelIndexList selected = ui->tableView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // Only the first selected cell counts, so one call removes one result even if several rows are
    // selected.
    m_rmModel->removeResult(m_resultsProxy->mapToSource(selected.first()).row());
}

void RMEditor::importResults()
{
    // The shared pointer keeps the material alive while the file dialog runs its own event loop.
    const QSharedPointer<ReferenceMaterial> rm = m_rmModel->rm();
    if (!rm)
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Import Results"), QString(), tr("CSV or XLSX (*.csv *.xlsx)"));
    if (path.isEmpty())
        return;
    // The file's ending, in either letter case, picks the reader. Exceptions are caught here
    // rather than left to the click's guard, so that the table refresh below still runs.
    try {
        if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            rm->importResultsCSV(path);
        else if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            rm->importResultsExcel(path);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        MiLog().warningWithOrigin(text, MI_ORIGIN);
        QMessageBox::warning(this, tr("Import Results"), text, QMessageBox::Ok);
    }
    // Handing over the same material again makes the table pick up its results, including those
    // read before a failed import stopped.
    m_rmModel->setRM(rm);
}

// Works in stages: settle the folder, give each material its path, write all contents, commit
// them, then delete what is left over. A failure before the commits leaves the existing material
// files as they were. Returns true only after every commit has succeeded.
bool RMEditor::saveReferenceMaterials()
{
    QString folder = PlenarPreferences::referenceMaterialPath();
    qDebug() << "RMEditor::saveReferenceMaterials to" << folder;
    // A folder chosen here serves this save only; the setting is not changed. Cancelling the
    // dialog ends the save with false.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QFileDialog::getExistingDirectory(this, tr("Select Reference Material Directory"), QString(),
                                                   QFileDialog::ShowDirsOnly);
    }
    if (folder.isEmpty())
        return false;

    const QDir dir(folder);
    // Hidden entries and directories are listed too, so that targetPath sees every name already
    // taken.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QList<QSharedPointer<ReferenceMaterial>> rms = m_rmsModel->referenceMaterials();

    // Every name must give a file of its own, letter case aside, before anything is written.
    QStringList paths;
    // Maps the lower-case file name to the material that claimed it. "Basalt" and "basalt" both
    // give the key "basalt.json", so the second is refused and the message names both.
    QHash<QString, QString> owners;
    for (const QSharedPointer<ReferenceMaterial> &rm : rms) {
        const QString name = rm->name();
        if (name.isEmpty()) {
            QMessageBox::warning(this, tr("Error"), tr("A reference material has no name."), QMessageBox::Ok);
            return false;
        }
        const QString fileName = fileNameOf(name);
        const QString key = fileName.toLower();
        if (owners.contains(key)) {
            QMessageBox::warning(this, tr("Error"),
                                 tr("Reference materials %1 and %2 would share one file.").arg(owners.value(key), name),
                                 QMessageBox::Ok);
            return false;
        }
        owners.insert(key, name);
        // paths grows in step with rms, so index i means the same material in both, and later in
        // files.
        paths.append(targetPath(dir, entries, fileName));
    }
    const auto cannotWrite = [this](const QString &path) {
        QMessageBox::warning(this, tr("Error"), tr("Could not open %1 for writing.").arg(path), QMessageBox::Ok);
        return false;
    };
    // A directory cannot be replaced by a file, so such targets are ruled out before any writing
    // starts.
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir())
            return cannotWrite(path);
    }

    // All files are written before any replaces its target.
    std::vector<std::unique_ptr<QSaveFile>> files;
    QString failed;
    // A non-empty failed path ends the loop, so the first failure is the one reported.
    for (int i = 0; i < rms.size() && failed.isEmpty(); ++i) {
        QJsonObject json;
        rms.at(i)->write(json);
        // QSaveFile writes to a temporary file and replaces the target only in commit.
        auto file = std::make_unique<QSaveFile>(paths.at(i));
        if (!file->open(QIODevice::WriteOnly) || file->write(QJsonDocument(json).toJson(QJsonDocument::Indented)) < 0)
            failed = paths.at(i);
        files.push_back(std::move(file));
    }
    if (!failed.isEmpty()) {
        // Destroying an uncommitted QSaveFile discards its temporary file and leaves the target
        // alone.
        files.clear();
        return cannotWrite(failed);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]->commit()) {
            files.clear();
            return cannotWrite(paths.at(int(i)));
        }
    }

    QSet<QString> written;
    // Must follow the commits, as canonicalFilePath returns an empty string for a file that does
    // not exist yet. Canonical paths make the comparison below independent of links and relative
    // parts.
    for (const QString &path : paths)
        written.insert(QFileInfo(path).canonicalFilePath());
    QStringList stale;
    // If a material was renamed from "A" to "B" and the model still lists "A.json", that file was
    // not written now and becomes stale. A path for which materialFileInFolder returns nothing is
    // left alone.
    for (const QString &path : m_rmsModel->paths()) {
        const QString canonical = ReferenceMaterialManager::materialFileInFolder(path, folder);
        if (!canonical.isEmpty() && !written.contains(canonical))
            stale.append(canonical);
    }
    qDebug() << "RMEditor::saveReferenceMaterials removes" << stale;
    // Deletion comes last so that a failed save never costs a renamed material its old file.
    for (const QString &path : stale)
        QFile::remove(path);
    return true;
}
