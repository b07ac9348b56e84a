/*
 * Lets the user choose what to export from the imaging maps and writes it to a folder. The GUI
 * thread copies the form into an Options value, writes overview, metadata and citations, then
 * starts a Run for the individual maps. Worker threads build the matrices in exportImage and post
 * a PlotJob back; enqueue and plotNextJob draw those one at a time on the GUI thread, and
 * finishJob counts them until the run is complete. m_lock serialises file writing between the
 * threads, and failed file names are gathered for a single warning.
 */
#include "imagingexportwidget.h"

#include "async/mapeach.h"
#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "helpers/imagematrix.h"
#include "imagemanager.h"
#include "imagingsettings.h"
#include "log/log.h"
#include "mireloimage.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "tabular/delimiteddatawriter.h"
#include "tabular/exceldatawriter.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>

#include <atomic>
#include <cmath>

using namespace MireloImaging;

// One run of the per-map part: its options, its own image count and what failed.
struct ImagingExportWidget::Run
{
    // Copied from the form before the workers start and not changed afterwards, so they read it
    // without a lock.
    Options options;
    // The sequence the parallel map runs over; it lives as long as the run.
    ImageManager::ImageList images;
    // total and done are touched only on the GUI thread, by startMaps, finishJob and isRunning, so
    // they need no lock. The run is complete when done reaches total.
    int total = 0;
    int done = 0;
    // Guards failures, which workers append to while finishJob copies it. It may be taken while
    // m_lock is held, as exportImage does, so m_lock must not be taken while holding this one.
    std::mutex failuresLock;
    QStringList failures;

    // Callable from the workers and the GUI thread. The log gets the full path, the list only the
    // bare file name, which is what the user sees in the final warning.
    void fail(const QString &path)
    {
        qDebug() << "Imaging export could not write" << path;
        std::lock_guard<std::mutex> lock(failuresLock);
        failures << QFileInfo(path).fileName();
    }
};

// The widget reaches its dialogs only through these callables, so a caller can replace a modal
// window with a function that answers at once.
ImagingExportDialogs ImagingExportDialogs::real()
{
    ImagingExportDialogs d;
    // Cancelling gives an empty string, which both callers of chooseFolder test for.
    d.chooseFolder = [](QWidget *parent, const QString &caption, const QString &start) {
        return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
    };
    d.warn = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    };
    // The check box state is handed back whichever button closes the box; runExport stores it only
    // after OK.
    d.confirmExcel = [](bool *dontShowAgain) {
        QMessageBox box;
        box.setText(QObject::tr("Please note that exporting large matrices to Excel may take 10+ seconds."));
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // The message box takes ownership of the check box, so it must not be deleted here, and it
        // has to be read before box goes out of scope.
        auto *check = new QCheckBox(QObject::tr("Do not show this warning again"));
        box.setCheckBox(check);
        const bool ok = box.exec() == QMessageBox::Ok;
        *dontShowAgain = check->isChecked();
        return ok;
    };
    // Cancelling gives an invalid QColor, which chooseBackgroundColor takes as "keep the current
    // colour".
    d.chooseColor = [](const QColor &current, QWidget *parent) {
        return QColorDialog::getColor(current, parent, QObject::tr("Background color"), QColorDialog::ShowAlphaChannel);
    };
    d.openFolder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    return d;
}

// The order matters: buildForm creates the widgets that the rest uses, and the stored
// configuration is applied last, once the combo boxes have entries to select.
ImagingExportWidget::ImagingExportWidget(ImageManager *manager, QGraphicsView *overview, QWidget *parent)
    : QWidget(parent), m_manager(manager), m_overview(overview), m_dialogs(ImagingExportDialogs::real())
{
    MireloImaging::registerMetaTypes();
    buildForm();
    m_regionsAndProfiles->hide();
    m_dataBox->hide();
    m_regionDataBox->hide();

    if (const QSharedPointer<SelectionGroup> group = manager->selectionGroup())
        m_rootName->setText(group->name());

    // Both combo boxes get the same entry at the same row, which lets imageDiscarded remove one
    // index from both. The image travels as item data, so the entry also holds a shared reference
    // to it.
    auto addEntry = [this](QSharedPointer<MireloImage> image) {
        const QString name = image->name();
        m_regionsCombo->addItem(name, QVariant::fromValue(image));
        m_profilesCombo->addItem(name, QVariant::fromValue(image));
    };
    connect(manager, &ImageManager::imageCreated, this, addEntry);
    connect(manager, &ImageManager::imagesCleared, this, [this] {
        m_regionsCombo->clear();
        m_profilesCombo->clear();
    });
    connect(manager, &ImageManager::imageDiscarded, this, [this](QSharedPointer<MireloImage>, int index) {
        m_regionsCombo->removeItem(index);
        m_profilesCombo->removeItem(index);
    });

    m_startFolder = Settings::LastImagingExportPath(Settings::instance());
    m_exportPath->setText(m_startFolder);
    connect(m_exportPathButton, &QToolButton::clicked, this, [this] {
        const QString folder = m_dialogs.chooseFolder(this, tr("Export path"), m_startFolder);
        if (!folder.isEmpty())
            m_exportPath->setText(folder);
    });

    // clicked fires for user actions only, not for setChecked(), so applyConfiguration has to
    // disable the matrices box itself when a configuration has individuals off.
    connect(m_individualsBox, &QCheckBox::clicked, this, [this] {
        const bool on = m_individualsBox->isChecked();
        m_matricesBox->setEnabled(on);
        m_matricesBox->setToolTip(on ? QString()
                                     : tr("This option is only available when exporting individual images."));
    });
    connect(m_bgColorButton, &QToolButton::clicked, this, &ImagingExportWidget::chooseBackgroundColor);

    // The item data holds the enum number that runExport reads, while the saved configuration
    // holds the row index. Reordering these entries therefore changes what a saved default
    // selects; row 0, the built-in default, is PDF here and Excel below.
    for (const ImageExportFormat f :
         {ImageExportFormat::PDF, ImageExportFormat::TIFF, ImageExportFormat::JPG, ImageExportFormat::PNG})
        m_format->addItem(keyOf(f), number(f));
    for (const DataExportFormat f : {DataExportFormat::Excel, DataExportFormat::csv, DataExportFormat::tsv})
        m_dataFormat->addItem(keyOf(f), number(f));

    connect(m_defaultButton, &QPushButton::clicked, this, &ImagingExportWidget::saveAsDefault);
    connect(m_openButton, &QPushButton::clicked, this, [this] { m_dialogs.openFolder(m_exportPath->text()); });
    connect(m_exportButton, &QPushButton::clicked, this, &ImagingExportWidget::startExport);

    // An invalid value means no default has been stored yet.
    QVariant stored = Settings::DefaultImagingExportConfig(Settings::instance());
    if (!stored.isValid())
        stored = defaultConfiguration();
    applyConfiguration(stored);
}

// Workers use this, m_lock and other members, so none may still be running when the members are
// destroyed. Calls they have already queued with this as context are dropped by Qt along with the
// object.
ImagingExportWidget::~ImagingExportWidget()
{
    // Cancelling all futures first keeps items that have not started from running while the loop
    // below waits; an item already under way still runs to its end.
    for (QFuture<void> &future : m_futures)
        future.cancel();
    // m_futures can hold more than the latest run, because a new export may begin while an older
    // one is still working.
    for (QFuture<void> &future : m_futures)
        future.waitForFinished();
    // Jobs left here will not be plotted, so finishJob will not see them and the task has to be
    // taken off the session below.
    m_jobs.clear();
    if (m_currentRun)
        Session().clearTask(this);
}

// Creates the widgets without a parent; the layouts hand them to this widget, or to
// m_regionsAndProfiles for the inner grid, which then own them.
void ImagingExportWidget::buildForm()
{
    setObjectName(QStringLiteral("ImagingExportWidget"));
    resize(763, 517);
    setWindowTitle(tr("Form"));
    auto *form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignCenter);

    // Returns the pointer with its concrete type, so a widget can be created, named, given a
    // tooltip and assigned to its member in one statement.
    auto named = [](auto *widget, const char *name, const QString &tip = QString()) {
        widget->setObjectName(QString::fromLatin1(name));
        if (!tip.isEmpty())
            widget->setToolTip(tip);
        return widget;
    };
    m_rootName = named(new QLineEdit, "rootNameLineEdit", tr("All exported files will start with this string."));
    m_rootName->setMinimumWidth(400);
    form->addRow(tr("Root name:"), m_rootName);

    m_exportPath = named(new QLineEdit, "exportPathLineEdit", tr("All files will be exported to this path."));
    m_exportPath->setMinimumWidth(400);
    m_exportPathButton = named(new QToolButton, "exportPathToolButton", tr("Click to select a folder."));
    m_exportPathButton->setText(QStringLiteral("..."));
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(m_exportPath);
    pathRow->addWidget(m_exportPathButton);
    form->addRow(tr("Export path:"), pathRow);

    m_format = named(new QComboBox, "formatComboBox", tr("Image format to use for exported images."));
    m_format->setMinimumWidth(150);
    form->addRow(tr("Image format:"), m_format);
    m_dataFormat = named(new QComboBox, "dataComboBox",
                         tr("<html><head/><body><p>Data format to use for exported data files. </p><p>Note that "
                            "very large Excel files will take longer to write.</p></body></html>"));
    m_dataFormat->setMinimumWidth(150);
    form->addRow(tr("Data format:"), m_dataFormat);

    auto *include = new QVBoxLayout;
    m_overviewBox = named(new QCheckBox(tr("Overview")), "exportOverviewCheckBox",
                          tr("Export a grid of maps as shown on the overview tab."));
    m_individualsBox = named(new QCheckBox(tr("Individuals")), "exportIndividualsCheckBox",
                             tr("Export individual maps with color scales."));
    m_metadataBox = named(new QCheckBox(tr("Metadata")), "metadataCheckBox", tr("Export metadata information."));
    m_regionsAndProfiles = named(new QWidget, "regionsAndProfilesWidget");
    auto *grid = new QGridLayout(m_regionsAndProfiles);
    grid->setContentsMargins(0, 0, 0, 0);
    m_regionsBox = named(new QCheckBox(tr("Regions")), "regionsCheckBox", tr("Export regions on the specified image."));
    m_regionsCombo = named(new QComboBox, "regionsComboBox");
    m_regionsCombo->setMinimumWidth(150);
    m_profilesBox =
        named(new QCheckBox(tr("Profiles")), "profilesCheckBox", tr("Export profiles on the specified image."));
    m_profilesCombo = named(new QComboBox, "profilesComboBox");
    m_profilesCombo->setMinimumWidth(150);
    grid->addWidget(m_regionsBox, 0, 0);
    grid->addWidget(new QLabel(tr("on")), 0, 1);
    grid->addWidget(m_regionsCombo, 0, 2);
    grid->addWidget(m_profilesBox, 1, 0);
    grid->addWidget(new QLabel(tr("on")), 1, 1);
    grid->addWidget(m_profilesCombo, 1, 2);
    m_dataBox = named(new QCheckBox(tr("Data table")), "dataCheckBox", tr("Export region and profile data table."));
    m_matricesBox = named(new QCheckBox(tr("Matrices used to generate images")), "matricesCheckBox",
                          tr("Export matrices used to generate images, e.g., to plot in a 3rd party program."));
    m_regionDataBox = named(new QCheckBox(tr("Individual region measurements")), "regionDataCheckBox",
                            tr("Export regions as (x,y) coordinates plus data."));
    m_transparencyBox = named(new QCheckBox(tr("Transparency")), "transparencyCheckBox",
                              tr("<html><head/><body><p>Blank parts of the map will be transparent.</p><p>Note: "
                                 "CorelDRAW does not work with transparency in PDFs. Uncheck this option to be "
                                 "able to load the PDFs in CorelDRAW.</p></body></html>"));
    m_bgColorBox = named(new QCheckBox(tr("Background color")), "bgColorCheckBox");
    m_bgColorButton = named(new QToolButton, "bgColorButton");
    m_bgColorButton->setText(tr("Choose"));
    auto *bgRow = new QHBoxLayout;
    bgRow->addWidget(m_bgColorBox);
    bgRow->addWidget(m_bgColorButton);
    bgRow->addStretch();
    // The list type is spelled out because the entries mix QCheckBox and QWidget pointers, from
    // which no common type would be deduced.
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_overviewBox, m_individualsBox, m_metadataBox, m_regionsAndProfiles,
                                          m_dataBox, m_matricesBox, m_regionDataBox, m_transparencyBox})
        include->addWidget(w);
    include->addLayout(bgRow);
    form->addRow(tr("Include:"), include);

    auto *buttons = new QHBoxLayout;
    m_exportButton = named(new QPushButton(tr("Export!")), "exportButton");
    m_defaultButton = named(new QPushButton(tr("Save as default")), "defaultButton");
    m_openButton = named(new QPushButton(tr("Open export path")), "openExportButton");
    m_exportButton->setIcon(Awesome()->icon(QStringLiteral("upload")));
    m_defaultButton->setIcon(Awesome()->icon(QStringLiteral("save")));
    m_openButton->setIcon(Awesome()->icon(QStringLiteral("folder-open")));
    buttons->addWidget(m_exportButton);
    buttons->addWidget(m_defaultButton);
    buttons->addWidget(m_openButton);
    form->addRow(buttons);
}

// The keys must match those in applyConfiguration and configuration. A key missing there reads as
// false, 0 or an empty string instead of raising an error.
QVariantMap ImagingExportWidget::defaultConfiguration()
{
    return {{"overview", true},
            {"individuals", true},
            {"metadata", true},
            {"regions", true},
            {"profiles", true},
            {"data", true},
            {"matrices", false},
            {"regionData", false},
            {"exportPath", QDir::homePath()},
            {"imageFormat", 0},
            {"dataFormat", 0},
            {"transparency", false},
            {"useBackground", false},
            {"backgroundColor", QColor(255, 255, 255, 255)}};
}

// The dynamic property "color" is the only place the colour is kept. The style sheet shows it on
// the button without its alpha, which stays in the property and reaches the export. An invalid
// colour clears both.
void ImagingExportWidget::setBackgroundColor(const QColor &color)
{
    if (!color.isValid()) {
        // Setting an invalid QVariant removes a dynamic property, so backgroundColor() then
        // returns an invalid colour.
        m_bgColorButton->setProperty("color", QVariant());
        m_bgColorButton->setStyleSheet(QString());
        return;
    }
    m_bgColorButton->setProperty("color", color);
    m_bgColorButton->setStyleSheet(
        QStringLiteral("background-color: rgb(%1, %2, %3);").arg(color.red()).arg(color.green()).arg(color.blue()));
}

QColor ImagingExportWidget::backgroundColor() const
{
    return m_bgColorButton->property("color").value<QColor>();
}

// Anything but a map counts as an empty one: the boxes are unticked, both combo boxes go to row 0,
// the path is emptied and the background colour is cleared.
void ImagingExportWidget::applyConfiguration(const QVariant &stored)
{
    const QVariantMap config = stored.userType() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
    const std::pair<const char *, QCheckBox *> boxes[] = {
        {"overview", m_overviewBox},    {"individuals", m_individualsBox}, {"metadata", m_metadataBox},
        {"regions", m_regionsBox},      {"profiles", m_profilesBox},       {"data", m_dataBox},
        {"matrices", m_matricesBox},    {"regionData", m_regionDataBox},   {"transparency", m_transparencyBox},
        {"useBackground", m_bgColorBox}};
    for (const auto &b : boxes)
        b.second->setChecked(config.value(QString::fromLatin1(b.first)).toBool());
    m_exportPath->setText(config.value(QStringLiteral("exportPath")).toString());
    m_format->setCurrentIndex(config.value(QStringLiteral("imageFormat")).toInt());
    m_dataFormat->setCurrentIndex(config.value(QStringLiteral("dataFormat")).toInt());
    const QVariant color = config.value(QStringLiteral("backgroundColor"));
    // The check keeps a missing or foreign value from being read as a colour; setBackgroundColor
    // then gets an invalid one and clears the button.
    setBackgroundColor(color.canConvert<QColor>() ? color.value<QColor>() : QColor());
    if (!config.value(QStringLiteral("individuals")).toBool())
        m_matricesBox->setEnabled(false);
}

// Mirror of applyConfiguration. The formats are saved as row indices, not as enum numbers, so they
// depend on the order in which the constructor fills the combo boxes.
QVariantMap ImagingExportWidget::configuration() const
{
    return {{"overview", m_overviewBox->isChecked()},     {"individuals", m_individualsBox->isChecked()},
            {"metadata", m_metadataBox->isChecked()},     {"regions", m_regionsBox->isChecked()},
            {"profiles", m_profilesBox->isChecked()},     {"data", m_dataBox->isChecked()},
            {"matrices", m_matricesBox->isChecked()},     {"regionData", m_regionDataBox->isChecked()},
            {"exportPath", m_exportPath->text()},         {"imageFormat", m_format->currentIndex()},
            {"dataFormat", m_dataFormat->currentIndex()}, {"transparency", m_transparencyBox->isChecked()},
            {"useBackground", m_bgColorBox->isChecked()}, {"backgroundColor", backgroundColor()}};
}

// Runs as a slot, so exceptions are logged here and do not escape into Qt's event loop.
void ImagingExportWidget::saveAsDefault()
{
    try {
        Settings::setDefaultImagingExportConfig(Settings::instance(), QVariant(configuration()));
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
    }
}

// Picking a colour does not tick the background box; whether the colour is used depends on that
// box alone.
void ImagingExportWidget::chooseBackgroundColor()
{
    try {
        QColor current = backgroundColor();
        // With no colour set, the dialog opens on white.
        if (!current.isValid())
            current = QColor(255, 255, 255);
        const QColor chosen = m_dialogs.chooseColor(current, this);
        if (chosen.isValid())
            setBackgroundColor(chosen);
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
    }
}

// False between runs, since finishJob drops m_currentRun at the end. It covers only the individual
// maps; the overview, metadata and citations are written synchronously before a run exists.
bool ImagingExportWidget::isRunning() const
{
    return m_currentRun && m_currentRun->done < m_currentRun->total;
}

// Turns a matrix whose first index runs across and second runs upwards into a table read from the
// top. Element (r, c) lands in row n_cols - 1 - c, column r: the rows 1 2 3 and 4 5 6 become 3 6,
// then 2 5, then 1 4.
arma::fmat ImagingExportWidget::matrixTable(const arma::fmat &matrix)
{
    return arma::flipud(matrix.t());
}

// The three texts go through one arg() call, so a "%1" typed into the root name is not replaced in
// turn. Path "/out", root "A" and table "Fe matrix" give "/out/A Fe matrix.csv" for csv.
QString ImagingExportWidget::dataFileName(const Options &options, const QString &tableName)
{
    const QString base = QStringLiteral("%1/%2 %3").arg(options.exportPath, options.rootName, tableName);
    switch (options.dataFormat) {
    case DataExportFormat::csv:
        return base + QStringLiteral(".csv");
    case DataExportFormat::tsv:
        return base + QStringLiteral(".tsv");
    default:
        return base + QStringLiteral(".xlsx");
    }
}

// The cases must pair up with those in dataFileName, or the content would not fit the extension.
// Only the Excel writer has a use for the sheet name.
std::unique_ptr<DataWriter> ImagingExportWidget::createDataWriter(const Options &options, const QString &tableName,
                                                                  const QString &sheetName)
{
    const QString path = dataFileName(options, tableName);
    switch (options.dataFormat) {
    case DataExportFormat::csv:
        return std::make_unique<DelimitedDataWriter>(QLatin1Char(','), path);
    case DataExportFormat::tsv:
        return std::make_unique<DelimitedDataWriter>(QLatin1Char('\t'), path);
    default:
        return std::make_unique<ExcelDataWriter>(path, sheetName);
    }
}

// Catches what runExport throws, since an exception must not leave a slot. Files written before
// the failure stay on disk.
void ImagingExportWidget::startExport()
{
    try {
        runExport();
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
        m_dialogs.warn(this, tr("Imaging export"), tr("The export stopped: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Reads the form once into options, settles the questions to the user, then writes. Both early
// returns come before the first file, so cancelling leaves the folder untouched.
void ImagingExportWidget::runExport()
{
    const bool overview = m_overviewBox->isChecked();
    const bool individuals = m_individualsBox->isChecked();
    const bool metadata = m_metadataBox->isChecked();
    Options options;
    options.matrices = m_matricesBox->isChecked();
    options.transparency = m_transparencyBox->isChecked();
    options.useBackground = m_bgColorBox->isChecked();
    options.backgroundColor = backgroundColor();

    // Only a notice: the export goes on without matrices, because they are written by exportImage,
    // which runs only for individual maps.
    if (options.matrices && !individuals)
        m_dialogs.warn(this, tr("Imaging export"),
                       tr("Image matrices will not be exported. This option only works when exporting individual "
                          "images as well."));

    // The formats come from the item data, so they are enum numbers and do not depend on the row
    // order.
    options.rootName = m_rootName->text();
    options.exportPath = m_exportPath->text();
    options.imageFormat = ImageExportFormat(m_format->currentData().toInt());
    options.dataFormat = DataExportFormat(m_dataFormat->currentData().toInt());

    // A path that is no folder (missing, or a file) is asked for again.
    if (!QFileInfo(options.exportPath).isDir()) {
        const QString folder =
            m_dialogs.chooseFolder(this, tr("Export path"), Settings::LastImagingExportPath(Settings::instance()));
        if (folder.isEmpty())
            return;
        options.exportPath = folder;
    }
    options.extension = keyOf(options.imageFormat).toLower();

    // Asked only when matrices and Excel are chosen together and the user has not switched the
    // question off.
    if (options.matrices && Settings::WarnAboutExcelImagingExport(Settings::instance()) &&
        options.dataFormat == DataExportFormat::Excel) {
        bool dontShowAgain = false;
        if (!m_dialogs.confirmExcel(&dontShowAgain))
            return;
        if (dontShowAgain)
            Settings::setWarnAboutExcelImagingExport(Settings::instance(), false);
    }

    // Collects the names from the synchronous parts. With individual maps they seed the run's own
    // list, so the user gets one warning at the end instead of two.
    QStringList failures;
    if (overview)
        exportOverview(options, failures);
    if (metadata)
        exportMetadata(options, failures);
    // Must come before writeCitations, which writes whatever the session holds at that moment.
    if (m_manager->imageType() == ImageType::CellSpace)
        Session().appendCitation(SessionManager::references.value(SessionManager::Reference(6)));
    writeCitations(options, failures);
    if (individuals)
        startMaps(options, failures);
    else if (!failures.isEmpty())
        reportFailures(failures);
    Settings::setLastImagingExportPath(Settings::instance(), m_exportPath->text());
}

// Renders the overview scene on the GUI thread, either into an image at one pixel per scene unit
// or onto a single PDF page. A view without a scene counts as a failed file.
void ImagingExportWidget::exportOverview(const Options &options, QStringList &failures)
{
    QGraphicsScene *scene = m_overview ? m_overview->scene() : nullptr;
    const QString path =
        QStringLiteral("%1/%2 overview.%3").arg(options.exportPath, options.rootName, options.extension);
    auto fail = [&] {
        qDebug() << "Imaging export could not write" << path;
        failures << QFileInfo(path).fileName();
    };
    if (!scene) {
        fail();
        return;
    }
    // Clearing the selection keeps selection marks out of the picture. The scene rectangle is then
    // fitted to the items, because render() with empty rectangles takes the scene rectangle as its
    // source.
    scene->clearSelection();
    scene->setSceneRect(scene->itemsBoundingRect());
    const QRectF rect = scene->sceneRect();
    // Blank parts: the background colour, else transparent when asked (never in a JPG), else white.
    const bool jpg = options.imageFormat == ImageExportFormat::JPG;
    QColor blank = options.transparency && !jpg ? QColor(Qt::transparent) : QColor(Qt::white);
    if (options.useBackground)
        blank = options.backgroundColor;

    if (options.imageFormat != ImageExportFormat::PDF) {
        // The size is that of the items, so an empty scene gives a null image, which is reported
        // as a failure before save() below. The alpha channel is needed for transparent blanks.
        QImage image(rect.size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        if (jpg || !options.transparency)
            image.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished with the image before
            // save() reads it. A background colour with alpha blends with the fill underneath.
            QPainter painter(&image);
            if (options.useBackground)
                painter.fillRect(image.rect(), QBrush(options.backgroundColor, Qt::SolidPattern));
            scene->render(&painter, QRectF(), QRectF(), Qt::KeepAspectRatio);
        }
        std::lock_guard<std::mutex> lock(m_lock);
        if (image.isNull() || !image.save(path))
            fail();
        return;
    }

    const QRect items = rect.toRect();
    // The page is as wide as the view reports in millimetres. Zero sizes are turned away here
    // because the height below is divided by the item width.
    const int pageWidth = m_overview->widthMM();
    if (items.width() <= 0 || items.height() <= 0 || pageWidth <= 0) {
        fail();
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    QPdfWriter writer(path);
    writer.setResolution(physicalDpiX());
    // The height keeps the proportions of the items, in whole millimetres: items of 800 x 600 on a
    // page 200 mm wide give 600 * 200 / 800 = 150 mm.
    writer.setPageSize(QPageSize(QSizeF(pageWidth, (items.height() * pageWidth) / items.width()), QPageSize::Millimeter,
                                 QString(), QPageSize::FuzzyMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Declared after the writer, so on an early return or exception the painter is destroyed
    // before the device it paints on.
    QPainter painter;
    if (!painter.begin(&writer)) {
        fail();
        return;
    }
    // With transparency and no background colour nothing is painted, and the page keeps no backing
    // rectangle.
    if (options.useBackground || !options.transparency)
        painter.fillRect(QRect(0, 0, painter.device()->width(), painter.device()->height()),
                         QBrush(blank, Qt::SolidPattern));
    scene->render(&painter, QRectF(), QRectF(), Qt::KeepAspectRatio);
    if (!painter.end())
        fail();
}

// Writes two labelled values, map size and spot size, through the same writer types as the
// matrices. m_lock is held throughout, since workers of an earlier run may still be writing.
void ImagingExportWidget::exportMetadata(const Options &options, QStringList &failures)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::unique_ptr<DataWriter> writer =
        createDataWriter(options, QStringLiteral("metadata"), QStringLiteral("Metadata"));
    const QSizeF size = m_manager->physicalSize();
    const CellSpace space = m_manager->cellSpace();
    // Six significant digits: 1234.5678 becomes "1234.57".
    auto text = [](double v) { return QString::number(v, 'g', 6); };
    writer->setData(QVector<QVariant>{QStringLiteral("Map dimensions (µm)"),
                                      QStringLiteral("%1 x %2").arg(text(size.width()), text(size.height()))},
                    0, 0);
    // Spot sizes are only known at the cell space's points; without any the value stays empty.
    QString spots;
    const arma::uvec &points = space.selectionIndices;
    // elem() needs valid indices, so the largest one is checked against both arrays; max() itself
    // needs a non-empty vector, hence the order of the tests.
    if (!points.is_empty() && points.max() < space.spotWidths.n_elem && points.max() < space.spotHeights.n_elem) {
        const arma::vec widths = space.spotWidths.elem(points);
        const arma::vec heights = space.spotHeights.elem(points);
        // The largest width and the largest height are taken separately and may come from two
        // different spots.
        spots = QStringLiteral("%1 x %2").arg(text(widths.max()), text(heights.max()));
    }
    writer->setData(QVector<QVariant>{QStringLiteral("Spot dimensions (µm)"), spots}, 1, 0);
    if (!writer->write()) {
        const QString path = dataFileName(options, QStringLiteral("metadata"));
        qDebug() << "Imaging export could not write" << path;
        failures << QFileInfo(path).fileName();
    }
}

// The file name has no root name, so a later export to the same folder replaces it. Citations come
// out of a QSet, so their order is not fixed.
void ImagingExportWidget::writeCitations(const Options &options, QStringList &failures)
{
    const QString path = QStringLiteral("%1/references_to_cite.txt").arg(options.exportPath);
    QString text;
    const QSet<QString> citations = Session().thingsToCite();
    for (const QString &citation : citations)
        text += citation + QStringLiteral("\n\n");
    std::lock_guard<std::mutex> lock(m_lock);
    // QSaveFile puts the text in place only on commit(), so a failed write leaves an existing file
    // as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        qDebug() << "Imaging export could not write" << path;
        failures << QFileInfo(path).fileName();
    }
}

// Starts the parallel part on the GUI thread and returns at once. It takes the earlier failures by
// value, since the caller's list is gone long before the run ends.
void ImagingExportWidget::startMaps(const Options &options, QStringList failures)
{
    // The list is taken now, so images added or removed later do not change this run or its total.
    const ImageManager::ImageList images = [this] {
        ImageManager::ImageList list;
        for (int i = 0; i < m_manager->imageCount(); ++i)
            list << m_manager->imageAt(i);
        return list;
    }();
    auto run = QSharedPointer<Run>::create();
    run->options = options;
    run->images = images;
    run->total = images.size();
    run->failures = failures;
    setProperty("task_title", QStringLiteral("Imaging export"));
    Session().registerTask(this);
    Session().updateTaskMessage(tr("Getting things ready..."), this);
    Session().updateTaskProgress(0, this);
    // Has to be set before finishJob is called, which ignores the display and the end of any run
    // but the current one. An export started during another run takes over here.
    m_currentRun = run;
    // With no images there is no job to end the run, so it is closed directly; 0 of 0 counts as
    // complete.
    if (images.isEmpty()) {
        finishJob(run);
        return;
    }
    // The lambda holds run, which owns the list being iterated, so the list outlives the workers
    // even after m_currentRun has moved on.
    m_future =
        async::mapEach(run->images, [this, run](const QSharedPointer<MireloImage> &image) { exportImage(run, image); });
    // Finished futures are dropped so the list does not grow with repeated exports; the others
    // must stay for the destructor to wait on.
    m_futures.erase(
        std::remove_if(m_futures.begin(), m_futures.end(), [](const QFuture<void> &f) { return f.isFinished(); }),
        m_futures.end());
    m_futures << m_future;
    QMetaObject::invokeMethod(
        this,
        [this, run] {
            // By the time this queued call runs, a job may be done or another run may have begun,
            // and the message would then overwrite a newer one.
            if (run == m_currentRun && run->done == 0)
                Session().updateTaskMessage(QStringLiteral("1 / %1").arg(run->total), this);
        },
        Qt::QueuedConnection);
}

namespace {

// A slash in an image name would otherwise be read as a folder: "Fe/Mg" becomes "Fe_Mg".
QString fileNameOf(const QString &name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return safe;
}

} // namespace

// Runs on a worker thread. It builds the matrix, writes it if asked, and posts exactly one job
// whether or not that worked, because finishJob needs one per image to reach the total.
void ImagingExportWidget::exportImage(const QSharedPointer<Run> &run, const QSharedPointer<MireloImage> &image)
{
    const Options &o = run->options;
    PlotJob job{run, image, {}, {}};
    try {
        job.name = fileNameOf(image->name());
        ImageManager *manager = image->manager();
        const bool cellSpace = manager && manager->imageType() == ImageType::CellSpace;
        QSharedPointer<arma::fmat> matrix =
            cellSpace ? image->generateCellSpaceData() : image->generateSelectionsData();
        // An image may have no manager; it is then exported unrotated from its selections data.
        const float rotation = manager ? manager->rotation() : 0.0f;
        // The rotated copy goes into a new matrix. Both the table written below and the plot use
        // it, so the two agree.
        if (matrix && rotation != 0.0f)
            matrix = QSharedPointer<arma::fmat>::create(MireloHelpers::rotateMatrix(*matrix, -double(rotation)));
        job.matrix = matrix;
        if (o.matrices) {
            const QString table = job.name + QStringLiteral(" matrix");
            const QString path = dataFileName(o, table);
            // Computed before taking the lock, so workers hold each other up only while a file is
            // written. A missing matrix gives an empty table.
            const arma::fmat cells = matrix ? matrixTable(*matrix) : arma::fmat();
            std::lock_guard<std::mutex> lock(m_lock);
            const std::unique_ptr<DataWriter> writer = createDataWriter(o, table, QStringLiteral("Data"));
            writer->setData(cells, 0, 0);
            if (!writer->write())
                run->fail(path);
        }
    } catch (const std::exception &e) {
        qDebug() << "Imaging export could not build the map" << job.name << ":" << e.what();
        job.matrix.reset();
        run->fail(QStringLiteral("%1/%2 %3.%4").arg(o.exportPath, o.rootName, job.name, o.extension));
        // A job without an image tells plotNextJob to count it without drawing. The log and the
        // failure entry above are made first.
        job.image.reset();
    }
    // The plot is a widget: it is drawn on the GUI thread.
    QMetaObject::invokeMethod(
        this, [this, job] { enqueue(job); }, Qt::QueuedConnection);
}

// Runs on the GUI thread, so m_jobs and m_plotScheduled need no lock. The flag keeps a single
// chain of timers going, however many jobs arrive.
void ImagingExportWidget::enqueue(PlotJob job)
{
    m_jobs.append(std::move(job));
    if (!m_plotScheduled) {
        m_plotScheduled = true;
        QTimer::singleShot(0, this, &ImagingExportWidget::plotNextJob);
    }
}

void ImagingExportWidget::plotNextJob()
{
    // The pass after the last job finds the queue empty and ends the chain; the next enqueue
    // starts a new one.
    if (m_jobs.isEmpty()) {
        m_plotScheduled = false;
        return;
    }
    // Taken off the queue before drawing, so a job that throws is not tried again.
    const PlotJob job = m_jobs.takeFirst();
    if (job.image) {
        try {
            plotJob(job);
        } catch (const std::exception &e) {
            const Options &o = job.run->options;
            qDebug() << "Imaging export could not draw the map" << job.name << ":" << e.what();
            job.run->fail(QStringLiteral("%1/%2 %3.%4").arg(o.exportPath, o.rootName, job.name, o.extension));
        }
    }
    // Called for drawn, failed and skipped jobs alike, so that done can reach total.
    finishJob(job.run);
    // One plot per pass of the event loop.
    QTimer::singleShot(0, this, &ImagingExportWidget::plotNextJob);
}

// Draws one map and saves it. The plot exists only for this call and is deleted by the unique_ptr,
// also when something throws.
void ImagingExportWidget::plotJob(const PlotJob &job)
{
    const Options &o = job.run->options;
    ImageManager *manager = job.image->manager();
    std::unique_ptr<QCustomPlot> plot(job.image->createPlot(job.matrix, true, true));
    plot->setProperty("Transparency", o.transparency);
    // A chosen colour wins over transparency, and white is the fallback. With transparency alone
    // the background stays as createPlot left it.
    if (o.useBackground)
        plot->setBackground(QBrush(o.backgroundColor, Qt::SolidPattern));
    else if (!o.transparency)
        plot->setBackground(QBrush(Qt::white, Qt::SolidPattern));

    const float rotation = manager ? manager->rotation() : 0.0f;
    // The matrix has already been turned, so the plot must take the size of the turned rectangle's
    // bounding box.
    if (rotation != 0.0f) {
        const double theta = qDegreesToRadians(double(rotation));
        const double w = plot->width(), h = plot->height();
        // Takes the 105 and the factor 1.1 out of the width, leaving the extent of the map less
        // one. With w = 325, a = 220 / 1.1 - 1 = 199; the sum below puts them back.
        const double a = (w - 105) / 1.1 - 1;
        // Bounding box of an a by h - 1 rectangle turned by theta. For a = 199, h = 101 and 90
        // degrees this gives 101 wide and 200 high, so the plot becomes 216 x 200.
        const double turnedW = std::round(std::abs(a * std::cos(theta)) + 1 + std::abs((h - 1) * std::sin(theta)));
        const double turnedH = std::round(std::abs(a * std::sin(theta)) + 1 + std::abs((h - 1) * std::cos(theta)));
        plot->resize(int(turnedW * 1.1 + 105), int(turnedH));
    }
    // Mirroring reverses the axes and leaves the matrix alone, so a matrix table from exportImage
    // carries the rotation but not this flip.
    if (manager && manager->mirrorHorizontal())
        plot->xAxis->setRangeReversed(true);
    if (manager && manager->mirrorVertical())
        plot->yAxis->setRangeReversed(true);

    const QString path = QStringLiteral("%1/%2 %3.%4").arg(o.exportPath, o.rootName, job.name, o.extension);
    // Stays false for a format without a case below, which is then reported as not written.
    bool saved = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        switch (o.imageFormat) {
        case ImageExportFormat::PDF:
            // Width and height 0 make QCustomPlot use the widget's current size, so the resize
            // above must come first. The raster formats scale it by 2: a 216 x 200 plot is saved
            // as 432 x 400 pixels.
            saved = plot->savePdf(path, 0, 0, QCP::epAllowCosmetic, QString(), QString());
            break;
        case ImageExportFormat::TIFF:
            saved = plot->saveRastered(path, 0, 0, 2.0, "tiff", 100, 96);
            break;
        case ImageExportFormat::JPG:
            saved = plot->saveJpg(path, 0, 0, 2.0, 100, 96);
            break;
        case ImageExportFormat::PNG:
            saved = plot->savePng(path, 0, 0, 2.0, 100, 96);
            break;
        }
    }
    if (!saved)
        job.run->fail(path);
}

// Counts one finished job and closes the run after the last. startMaps also calls it for an empty
// run, where done stays 0.
void ImagingExportWidget::finishJob(const QSharedPointer<Run> &run)
{
    if (run->total > 0)
        ++run->done;
    // A run replaced by a newer export still counts its jobs, but the session's task display
    // belongs to the newer one.
    if (run != m_currentRun)
        return;
    const int n = run->done, total = run->total;
    QStringList failures;
    {
        // Copied under the lock because workers may still be adding names, and so that the lock is
        // not held while a dialog is open.
        std::lock_guard<std::mutex> lock(run->failuresLock);
        failures = run->failures;
    }
    if (total > 0) {
        // The message names the map in progress, not the one just done: after 2 of 4 the progress
        // is 50 and the text "3 / 4".
        Session().updateTaskProgress(n * 100.0 / total, this);
        if (n < total)
            Session().updateTaskMessage(QStringLiteral("%1 / %2").arg(n + 1).arg(total), this);
        else if (failures.isEmpty())
            Session().updateTaskMessage(tr("Finished!"), this);
    }
    if (n < total)
        return;
    // The run is closed before the signal and the warning, so a slot on runFinished sees
    // isRunning() as false and may start another export.
    Session().clearTask(this);
    m_currentRun.reset();
    Q_EMIT runFinished();
    if (!failures.isEmpty())
        reportFailures(failures);
}

// Shows the names one per line. Both callers check that the list is not empty.
void ImagingExportWidget::reportFailures(const QStringList &failures)
{
    m_dialogs.warn(this, tr("Imaging export"),
                   tr("Some files could not be written:") + QLatin1Char('\n') + failures.join(QLatin1Char('\n')));
}
