/*
 * Runs the preferences window, whose pages of fields are filled from the stored settings, edited
 * freely and written back in one go. The constructor builds the fixed parts and then calls
 * loadSettings; Save calls saveSettings; restoreDefaults writes defaults to the stores and loads
 * again, so that the fields follow. Between load and save the fields alone hold the edits, so a
 * setting edited here has to be handled in both methods under the same key. Some values go to
 * other places than the settings: the session's data manager, the reference material editor and
 * the live alignment mode. Closing the window deletes it.
 */
#include "preferences/plenarpreferences.h"

#include "ui_plenarpreferences.h"

#include "base/autorunsettings.h"
#include "base/autosavesettings.h"
#include "base/iconfont.h"
#include "base/logger.h"
#include "base/mpapplication.h"
#include "base/shellsettings.h"
#include "browser/browsersettings.h"
#include "channels/timeseriesdata.h"
#include "datareductionscheme/datareductionscheme.h"
#include "imaging/colorgradientcombobox.h"
#include "imaging/gradientpresets.h"
#include "log/log.h"
#include "preferences/copyfilesreplacing.h"
#include "preferences/gradientsettings.h"
#include "preferences/preferencesfile.h"
#include "refmat/referencematerialmanager.h"
#include "schemes/dataprocessor.h"
#include "session/sessionmanager.h"
#include "splines/interpolator.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "widgets/focusedwheel.h"
#include "widgets/guardedcall.h"
#include "widgets/qlightboxwidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPixmap>
#include <QSaveFile>
#include <QSettings>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <spdlog/logger.h>

#include <algorithm>

namespace {

// Used as the fallback for the Agilent and the X Series format in loadSettings and as the value
// written by restoreDefaults; also the first entry that dateFormats offers.
const char *const s_defaultDateFormat = "dd MM yyyy hh mm ss";

// These are suggestions only: loadSettings makes the boxes that show them editable, so a format
// that is not listed can still be typed, stored and shown again.
const QStringList &dateFormats()
{
    static const QStringList formats{QString::fromLatin1(s_defaultDateFormat), QStringLiteral("MM dd yyyy hh mm ss"),
                                     QStringLiteral("yyyy MM dd hh mm ss"),    QStringLiteral("yyyy dd MM hh mm ss"),
                                     QStringLiteral("dd MMMM yyyy hh mm ss"),  QStringLiteral("MMMM dd yyyy hh mm ss"),
                                     QStringLiteral("dd MMM yyyy hh mm ss"),   QStringLiteral("MMM dd yyyy hh mm ss")};
    return formats;
}

// The text itself is what gets stored under defaultDHFitType. If an entry is reworded here, a
// stored old text no longer matches and selectTextOrFirst falls back to the first item, "Linear".
const QStringList &downholeFitTypes()
{
    static const QStringList types{QStringLiteral("Linear"),
                                   QStringLiteral("Exponential"),
                                   QStringLiteral("Exponential with linear"),
                                   QStringLiteral("Double exponential"),
                                   QStringLiteral("Smoothed cubic spline"),
                                   QStringLiteral("Running median"),
                                   QStringLiteral("None")};
    return types;
}

// Method text -> number, in text order.
const QMap<QString, int> &statsMethods()
{
    // QMap sorts by its key, so the boxes list the geometric means first, whatever their numbers
    // are. The number travels along as item data; a method must therefore be looked up with
    // findData and never by its position in the box.
    static const QMap<QString, int> methods{
        {QStringLiteral("Mean no outlier reject"), TimeSeriesData::smMeanNoOutlierRejection},
        {QStringLiteral("Mean with 2 S.D. outlier reject"), TimeSeriesData::smMean2SDOutlierRejection},
        {QStringLiteral("Mean with 3 S.D. outlier reject"), TimeSeriesData::smMean3SDOutlierRejection},
        {QStringLiteral("Median with MAD error no outlier reject"), TimeSeriesData::smMedianMADNoOutlierRejection},
        {QStringLiteral("Median with MAD error 2 S.D. outlier reject"), TimeSeriesData::smMedianMAD2SDOutlierRejection},
        {QStringLiteral("Median with MAD error 3 S.D. outlier reject"), TimeSeriesData::smMedianMAD3SDOutlierRejection},
        {QStringLiteral("Geometric mean no outlier reject"), TimeSeriesData::smGeoMeanNoOutlierRejection},
        {QStringLiteral("Geometric mean with 2 S.D. outlier reject"), TimeSeriesData::smGeoMean2SDOutlierRejection},
        {QStringLiteral("Geometric mean with 3 S.D. outlier reject"), TimeSeriesData::smGeoMean3SDOutlierRejection}};
    return methods;
}

// Builds the tool tip as an HTML table, which Qt shows as rich text.
QString dateFormatToolTip()
{
    // The pair of empty strings gives an empty row that parts the date expressions from the time
    // expressions.
    static const char *const rows[][2] = {
        {"d", "the day as number without a leading zero (1 to 31)"},
        {"dd", "the day as number with a leading zero (01 to 31)"},
        {"ddd", "the abbreviated localized day name (e.g. 'Mon' to 'Sun')"},
        {"dddd", "the long localized day name (e.g. 'Monday' to 'Sunday')"},
        {"M", "the month as number without a leading zero (1-12)"},
        {"MM", "the month as number with a leading zero (01-12)"},
        {"MMM", "the abbreviated localized month name (e.g. 'Jan' to 'Dec')"},
        {"MMMM", "the long localized month name (e.g. 'January' to 'December')"},
        {"yy", "the year as two digit number (00-99)"},
        {"yyyy", "the year as four digit number"},
        {"", ""},
        {"h", "the hour without a leading zero (0 to 23 or 1 to 12 if AM/PM present)"},
        {"hh", "the hour with a leading zero (00 to 23 or 01 to 12 if AM/PM present)"},
        {"m", "the minute without a leading zero (0 to 59)"},
        {"mm", "the minute with a leading zero (00 to 59)"},
        {"s", "the whole second without a leading zero (0 to 59)"},
        {"ss", "the whole second with a leading zero where applicable (00 to 59)"}};
    QString html = QStringLiteral("<table border=\"0\"><tr><th>Expression</th><th>Output</th></tr>");
    for (const auto &row : rows) {
        // Both texts go in through one arg call, which replaces the two markers in a single pass,
        // and are escaped so that they cannot be read as markup.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                    .arg(QString::fromLatin1(row[0]).toHtmlEscaped(), QString::fromLatin1(row[1]).toHtmlEscaped());
    }
    return html + QStringLiteral("</table>");
}

void fill(QComboBox *box, const QStringList &items)
{
    // loadSettings runs again after restoreDefaults; without the clearing the items would be
    // listed twice. Clearing also drops the selection, so the caller has to select an item
    // afterwards.
    box->clear();
    box->addItems(items);
}

// Selects the first item with exactly that text, else the first item.
void selectTextOrFirst(QComboBox *box, const QString &text)
{
    // findText gives -1 when nothing matches. In an empty box index 0 does not exist either, and
    // the box is left without a current item.
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

// The stored int, 0 when it does not convert.
int storedNumber(const QSettings &settings, const QString &key, int defaultValue)
{
    // The default applies only when the key is absent: a stored "abc" gives 0 and not
    // defaultValue.
    bool ok = false;
    const int number = settings.value(key, defaultValue).toInt(&ok);
    return ok ? number : 0;
}

// The item data of the current item as an int, 0 without one.
int currentNumber(const QComboBox *box)
{
    // A box where findData found nothing has no current item, so its currentData is an invalid
    // variant and 0 is what gets saved for it.
    bool ok = false;
    const int number = box->currentData().toInt(&ok);
    return ok ? number : 0;
}

// The language box shows the enum's key texts while the settings hold its numbers; loadSettings
// and saveSettings translate between the two with this object.
QMetaEnum languages()
{
    return QMetaEnum::fromType<QLocale::Language>();
}

} // namespace

// The order of the steps matters: boxes with fixed items receive them first and loadSettings comes
// after, because it selects among items that must already be there.
PlenarPreferences::PlenarPreferences(QWidget *parent) : QWidget(parent), ui(new Ui::PlenarPreferences)
{
    ui->setupUi(this);
    ui->preferencesLabel->setProperty("mirelo_type", QStringLiteral("PanelTitle"));

    // The icons go by row number, so their order has to follow the items of the list in the form.
    // The loop ends with the shorter of the two, and further rows stay without an icon.
    static const char *const icons[] = {"download",   "book-open", "ruler-horizontal", "weight-scale", "calculator",
                                        "paintbrush", "flask"};
    for (int row = 0; row < ui->listWidget->count() && row < int(std::size(icons)); ++row)
        ui->listWidget->item(row)->setIcon(Awesome()->icon(QString::fromLatin1(icons[row])));

    // Fits a picture into 250 by 250 and keeps its proportions: one of 500 by 250 becomes 250 by
    // 125. If the resource cannot be loaded the pixmap is null and the label keeps what the form
    // gave it.
    const auto picture = [](QLabel *label, const QString &resource) {
        const QPixmap pixmap(resource);
        if (!pixmap.isNull())
            label->setPixmap(pixmap.scaled(250, 250, Qt::KeepAspectRatio, Qt::FastTransformation));
    };
    picture(ui->blWashInImageLabel, QStringLiteral(":/images/BLwashin.png"));
    picture(ui->blWashOutImageLabel, QStringLiteral(":/images/BLwashout.png"));
    ui->listWidget->setAttribute(Qt::WA_MacShowFocusRect, false);

    // This notice is switched by filterPages, which shows it when a filter text matches no widget
    // on any page.
    m_overlay = new QLightBoxWidget(ui->stackedWidget, false);
    auto *overlayLayout = new QVBoxLayout(m_overlay);
    overlayLayout->setAlignment(Qt::AlignCenter);
    auto *overlayLabel = new QLabel(QStringLiteral("<span style=\"font-size:18pt; font-weight:600; color:white;\">No "
                                                   "matching preferences<br>please try a different filter</span>"),
                                    m_overlay);
    overlayLayout->addWidget(overlayLabel);

    setSearchWords();
    connectReactions();
    // Row n of the list opens page n of the stack. filterPages counts on the same numbering, so
    // list items and pages must be added and moved together.
    connect(ui->listWidget, &QListWidget::currentRowChanged, ui->stackedWidget, &QStackedWidget::setCurrentIndex);
    // These rules depend on the dynamic property "filtered", which filterPages sets on each widget
    // of a page before it has the widget's style applied again.
    setStyleSheet(QStringLiteral("QLineEdit[filtered=true] { background: rgb(220,120,120); }QLabel[filtered=true] { "
                                 "color: rgb(220,120,120); }QToolButton[filtered=true] { color: rgb(220,120,120); "
                                 "}QCheckBox[filtered=true] { color: rgb(220,120,120); }"));
    ui->rmGotoPathButton->setIcon(Awesome()->icon(QStringLiteral("arrow-right")));

    // After sorting, an item's position says nothing about the value of its language, so loading
    // and saving go by the key text.
    QStringList languageNames;
    const QMetaEnum language = languages();
    for (int i = 0; i < language.keyCount(); ++i)
        languageNames << QString::fromLatin1(language.key(i));
    std::sort(languageNames.begin(), languageNames.end());
    ui->localeComboBox->addItems(languageNames);

    // The group is hidden, yet its check boxes are still loaded and saved, so the stored
    // multithreading values pass through a Save unchanged.
    ui->mtGroupBox->hide();
    // Comes after the connection to the stack, so that a change of row here also brings up the
    // page that belongs to it.
    ui->listWidget->setCurrentRow(0);
    // Each item carries its enum number as an int, because loadSettings finds the current mode
    // with findData and saveSettings reads it back with currentData().toInt(). The shown text is
    // translated and could not serve as a key.
    ui->kr2SyncComboBox->addItem(tr("Align to data start"), int(MireloPlenar::AlignToStart));
    ui->kr2SyncComboBox->addItem(tr("Align to data end"), int(MireloPlenar::AlignToEnd));
    ui->kr2SyncComboBox->addItem(tr("Align to max correlation"), int(MireloPlenar::AlignToMaxCorrelation));
    ui->kr2SyncComboBox->addItem(tr("Align to rising edge"), int(MireloPlenar::AlignToRisingEdge));
    ui->kr2SyncComboBox->addItem(tr("Align to falling edge"), int(MireloPlenar::AlignToFallingEdge));
    ui->uiCSComboBox->addItem(QStringLiteral("dark.css"));

    // Has to follow the filling of the boxes above: findData, and setCurrentText on a box that is
    // not editable, can select only what is already in the box.
    loadSettings();
    // Scrolling a page over its fields changes none of them.
    FocusedWheel::guard(this);
}

PlenarPreferences::~PlenarPreferences()
{
    // Frees the structure of pointers only; the widgets themselves are children of this window and
    // are deleted by QWidget.
    delete ui;
}

QCPColorGradient PlenarPreferences::defaultImageGradient()
{
    // A stored text that names no preset gives -1 and is replaced by gpDavos, so the caller gets a
    // preset's gradient in either case. gradientOfPresetKey, by contrast, answers such a text with
    // a gradient without colour stops.
    const int preset = GradientPresets::presetFromKey(Settings::DefaultImageGradient(Settings::instance()));
    return GradientPresets::gradientPreset(preset < 0 ? GradientPresets::gpDavos : preset);
}

QString PlenarPreferences::referenceMaterialPath()
{
    return Settings::ReferenceMaterialPath(Settings::instance());
}

// The list belongs to the window and is deleted with it, so the pointer must not be used after the
// window has been closed.
QListWidget *PlenarPreferences::pageList() const
{
    return ui->listWidget;
}

// Tags widgets with the words that filterPages searches. A widget that is not listed here is not
// found by the filter, whatever text it shows, so a new field needs an entry of its own.
void PlenarPreferences::setSearchWords()
{
    // Each text is searched as one string and not word by word: "time format" finds the first
    // entry, while "format time" finds nothing. Upper and lower case make no difference, because
    // filterPages lowers both sides.
    const std::pair<const char *, QList<QWidget *>> words[] = {
        {"import time format options agilent",
         {ui->agilentComboBox, ui->agilentXmlFieldComboBox, ui->agilentLabel, ui->agilentXmlFieldLabel,
          ui->agilentTimestampOptionsComboBox}},
        {"import time format options X Series", {ui->xSeriesComboBox, ui->xseriesLabel}},
        {"import data date time format locale", {ui->localeLabel, ui->localeComboBox}},
        {"import mirelo 4 reference materials", {ui->m4GroupBox, ui->m4ImportRMCheckBox, ui->m4ImportRMLabel}},
        {"import kr2 sync korvan url",
         {ui->kr2GroupBox, ui->kr2SyncLabel, ui->kr2SyncComboBox, ui->kr2UrlLabel, ui->kr2UrlLineEdit}},
        {"reference materials standards paths", {ui->rmGotoPathButton, ui->rmPathLabel, ui->rmEditor}},
        {"stats statistics calculation baselines",
         {ui->sessionStatsGroupBox, ui->baselineStatsComboBox, ui->baselineStatsLabel, ui->defaultBLStatsComboBox,
          ui->defaultBLStatsLabel, ui->minSelDurationLineEdit}},
        {"stats statistics calculation normal",
         {ui->defaultStatsGroupBox, ui->normalStatsComboBox, ui->normalStatsLabel, ui->defaultNormalStatsComboBox,
          ui->defaultNormalStatsLabel}},
        {"stats statistics calculation spline",
         {ui->splineGroupBox, ui->baselineSplineLabel, ui->baselineSplineComboBox, ui->rmSplineLabel,
          ui->rmSplineComboBox}},
        {"stats statistics calculation spline discontinuities gap",
         {ui->discModeComboBox, ui->discModeLabel, ui->timeGapSpinBox}},
        {"multithreading threading import drs data reduction scheme export",
         {ui->mtGroupBox, ui->drsMTCheckBox, ui->importersMTCheckBox, ui->exportersMTCheckBox}},
        {"autosave recovery copy crash unsaved", {ui->autosaveGroupBox, ui->autosaveLabel, ui->autosaveSpinBox}},
        {"selections", {ui->minSelDurationLabel}},
        {"import export pref setting", {ui->prefsGroupBox, ui->exportPrefsButton, ui->importPrefsButton}},
    };
    for (const auto &entry : words) {
        // Stored as a dynamic property, which holds one text per widget: if a widget stood in two
        // entries, the words of the later one would replace the earlier ones.
        for (QWidget *widget : entry.second)
            widget->setProperty("metastring", QString::fromLatin1(entry.first));
    }
}

// Changes only how the buttons look and whether they are checked. Nothing is stored until
// saveSettings reads their checked state.
void PlenarPreferences::showAutoRun(bool on)
{
    // One switch for both schemes, the session window's "Re-crunch on change".
    for (QAbstractButton *button :
         {static_cast<QAbstractButton *>(ui->autorunTEButton), static_cast<QAbstractButton *>(ui->autorunUPbButton)}) {
        const QString name = tr(Settings::autoRunText);
        // setChecked does not emit clicked, so the handlers connected to that signal in
        // connectReactions do not call back into this method.
        button->setChecked(on);
        button->setText(on ? tr("%1: On").arg(name) : tr("%1: Off").arg(name));
        button->setToolTip(tr("Runs the data reduction again after each change of the selections or settings; the "
                              "Process menu's \"%1\" is the same switch.")
                               .arg(name));
        button->setStyleSheet(on ? QStringLiteral("background-color:green") : QStringLiteral("background-color:red"));
    }
}

// Handlers that reach files, folders or the settings run through guardedCall; those that only
// change widgets are connected directly.
void PlenarPreferences::connectReactions()
{
    connect(ui->filterLineEdit, &QLineEdit::textChanged, this, &PlenarPreferences::filterPages);
    // clicked carries the state after the click, and showAutoRun then gives it to both buttons, so
    // the two cannot show different states.
    connect(ui->autorunTEButton, &QToolButton::clicked, this, [this](bool checked) { showAutoRun(checked); });
    connect(ui->autorunUPbButton, &QToolButton::clicked, this, [this](bool checked) { showAutoRun(checked); });
    // clicked comes from the user's click and not from setChecked, which is why loadSettings sets
    // the enabled state of the two fields itself.
    connect(ui->useIntStdsCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        ui->intStdElementLineEdit->setEnabled(checked);
        ui->defaultIntStdConcLineEdit->setEnabled(checked);
    });
    // The gap counts only for a mode whose text contains "time", written in lower case, so the
    // field is hidden for the others. A rewording of the mode texts has to keep that word.
    connect(ui->discModeComboBox, &QComboBox::textActivated, this,
            [this](const QString &text) { ui->timeGapSpinBox->setVisible(text.contains(QLatin1String("time"))); });
    connect(ui->rmGotoPathButton, &QToolButton::clicked, this,
            [this] { guardedCall(MI_ORIGIN, [this] { openFolder(ui->rmPathLabel->text()); }); });
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this,
            [this](QAbstractButton *button) { guardedCall(MI_ORIGIN, [this, button] { buttonClicked(button); }); });
    connect(ui->restoreRMButton, &QToolButton::clicked, this,
            [this] { guardedCall(MI_ORIGIN, [this] { restoreDefaultReferenceMaterialFiles(); }); });
    connect(ui->exportPrefsButton, &QToolButton::clicked, this,
            [this] { guardedCall(MI_ORIGIN, [this] { exportPreferences(); }); });
    connect(ui->importPrefsButton, &QToolButton::clicked, this,
            [this] { guardedCall(MI_ORIGIN, [this] { importPreferences(); }); });
}

// Lists only the pages that have a matching widget, marks those widgets and brings a matching page
// to the front. An empty filter removes the marks and lists all rows again.
void PlenarPreferences::filterPages(const QString &filter)
{
    const QString needle = filter.toLower();
    bool matched = false;
    for (int row = 0; row < ui->listWidget->count(); ++row) {
        // Fetched by row number, so each row of the list needs a page at the same index; a missing
        // one would give a null pointer that the search for children then uses.
        QWidget *page = ui->stackedWidget->widget(row);
        // While a filter is set a row starts out hidden and comes back with the first hit on its
        // page.
        ui->listWidget->setRowHidden(row, !filter.isEmpty());
        // The search goes through all levels below the page, so widgets inside group boxes are
        // found too.
        const QList<QWidget *> widgets = page->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            const QString words = widget->property("metastring").toString().toLower();
            widget->setProperty("filtered", false);
            // The test for an empty filter is needed because every text contains the empty string;
            // without it clearing the filter would mark all widgets as hits.
            if (!filter.isEmpty() && words.contains(needle)) {
                ui->listWidget->setRowHidden(row, false);
                // Later hits override earlier ones: with hits in rows 1 and 4 both rows are
                // listed, and page 4 is in front at the end.
                ui->stackedWidget->setCurrentIndex(row);
                ui->listWidget->setCurrentRow(row);
                widget->setProperty("filtered", true);
                matched = true;
            }
            // Qt does not evaluate a style sheet's property rules again when the property changes;
            // unpolish and polish force it. Widgets without a hit need this as well, or a mark
            // from the previous filter text would remain.
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
    }
    m_overlay->setVisible(!matched && !filter.isEmpty());
    // isHidden reports the overlay's own state, whereas isVisible would also be false while the
    // window itself is not on screen. The blank page is put behind the notice. Once the filter is
    // empty, the page of the current row returns, or page 0 when no row is current and currentRow
    // gives -1.
    if (!m_overlay->isHidden())
        ui->stackedWidget->setCurrentWidget(ui->blankPage);
    else if (filter.isEmpty())
        ui->stackedWidget->setCurrentIndex(qMax(0, ui->listWidget->currentRow()));
}

// Fills the fields from the stores and is also called after restoreDefaults. Boxes that get their
// items here are therefore cleared first, and values typed but not saved are overwritten.
void PlenarPreferences::loadSettings()
{
    // Two separate objects are in use: a group opened on the local one puts no prefix before the
    // keys of the program-wide one, so the Settings functions can be called between beginGroup and
    // endGroup.
    QSettings settings;
    QSettings *programWide = Settings::instance();

    // The setting holds the number of a QLocale::Language and the box its key text. An unknown
    // number has no key, and the empty text that results matches no language.
    ui->localeComboBox->setCurrentText(
        QString::fromLatin1(languages().valueToKey(settings.value(QStringLiteral("ImportLocale"), 31).toInt())));

    // Inside the group a key such as WashinTime is stored as AutoSelections/WashinTime. Each
    // beginGroup needs its endGroup, or the plain keys read further down would be looked for
    // inside the group.
    settings.beginGroup(QStringLiteral("AutoSelections"));
    ui->blWashInSpinBox->setValue(settings.value(QStringLiteral("WashinTime"), 3.0).toDouble());
    ui->blWashOutTimeSpinBox->setValue(settings.value(QStringLiteral("WashoutTime"), 3.0).toDouble());
    ui->minBLTimeSpinBox->setValue(settings.value(QStringLiteral("MinTime"), 3.0).toDouble());
    ui->maxBLTimeSpinBox->setValue(settings.value(QStringLiteral("MaxTime"), 30.0).toDouble());
    settings.endGroup();

    // One list of names serves both default material boxes, which differ in their fallback:
    // G_NIST610 for trace elements and Z_91500 for U-Pb. If the wanted name is not loaded, the
    // first material is selected.
    const QStringList rmNames = Session().RMs()->referenceMaterialNames();
    settings.beginGroup(QStringLiteral("TraceElements"));
    showAutoRun(Settings::AutoRunDataReduction(programWide));
    fill(ui->defaultRMComboBox, rmNames);
    selectTextOrFirst(ui->defaultRMComboBox,
                      settings.value(QStringLiteral("defaultRM"), QStringLiteral("G_NIST610")).toString());
    const bool useIntStds = Settings::UseIntStds(programWide);
    ui->useIntStdsCheckBox->setChecked(useIntStds);
    ui->intStdElementLineEdit->setText(
        settings.value(QStringLiteral("defaultIntStd"), QStringLiteral("Ca")).toString());
    ui->defaultIntStdConcLineEdit->setText(settings.value(QStringLiteral("defaultIntStdConc"), 1).toString());
    ui->maskTEsCheckBox->setChecked(settings.value(QStringLiteral("mask"), false).toBool());
    // Repeats what the check box's click handler does, since setting the box from code does not
    // run that handler.
    ui->intStdElementLineEdit->setEnabled(useIntStds);
    ui->defaultIntStdConcLineEdit->setEnabled(useIntStds);
    settings.endGroup();

    // defaultRM and mask also exist in the group TraceElements; the group name keeps the two
    // schemes' values apart.
    settings.beginGroup(QStringLiteral("UPb_Geochron"));
    fill(ui->defaultUPbRMComboBox, rmNames);
    selectTextOrFirst(ui->defaultUPbRMComboBox,
                      settings.value(QStringLiteral("defaultRM"), QStringLiteral("Z_91500")).toString());
    ui->defaultUPbIndexChLineEdit->setText(
        settings.value(QStringLiteral("defaultIndexChannel"), QStringLiteral("U238")).toString());
    fill(ui->defaultDHFitTypeComboBox, downholeFitTypes());
    selectTextOrFirst(ui->defaultDHFitTypeComboBox,
                      settings.value(QStringLiteral("defaultDHFitType"), QStringLiteral("Linear")).toString());
    ui->maxUPbBeamSecsSpinBox->setValue(settings.value(QStringLiteral("maxBeamSeconds"), 60.0).toDouble());
    ui->maskUPbCheckBox->setChecked(settings.value(QStringLiteral("mask"), false).toBool());
    ui->fitStartCropSpinBox->setValue(settings.value(QStringLiteral("startCrop"), 0.0).toDouble());
    ui->fitEndCropSpinBox->setValue(settings.value(QStringLiteral("endCrop"), 0.0).toDouble());
    settings.endGroup();

    const QString dateToolTip = dateFormatToolTip();
    for (QComboBox *box : {ui->agilentComboBox, ui->xSeriesComboBox}) {
        fill(box, dateFormats());
        // Must come before the stored format is set below: setCurrentText on a fixed list ignores
        // a text that is not an item, so a format typed by the user would be lost at the next
        // load.
        box->setEditable(true);
        box->setToolTip(dateToolTip);
    }
    ui->agilentComboBox->setCurrentText(
        settings.value(QStringLiteral("agilentDateFormat"), QString::fromLatin1(s_defaultDateFormat)).toString());
    ui->xSeriesComboBox->setCurrentText(
        settings.value(QStringLiteral("xSeriesDateFormat"), QString::fromLatin1(s_defaultDateFormat)).toString());

    // The item's text is what gets stored here and in the two boxes that follow, so rewording an
    // item cuts its link to values that are already stored.
    fill(ui->agilentTimestampOptionsComboBox, {QStringLiteral("Use 'Acquired' Time"),
                                               QStringLiteral("Use 'Printed' Time"), QStringLiteral("Use 'XML' Time")});
    ui->agilentTimestampOptionsComboBox->setCurrentText(
        settings.value(QStringLiteral("agilentTimeLineOption"), QStringLiteral("Use 'Acquired' Time")).toString());
    ui->agilentTimestampOptionsComboBox->setToolTip(
        tr("Set which time line to use in Agilent files, if the correct XML file cannot be found."));
    fill(ui->agilentXmlFieldComboBox, {QStringLiteral("Use Sample Name Field"), QStringLiteral("Use Comment Field")});
    ui->agilentXmlFieldComboBox->setCurrentText(
        settings.value(QStringLiteral("agilentXMLLabelField"), QStringLiteral("Use Sample Name Field")).toString());
    ui->agilentXmlFieldComboBox->setToolTip(tr("Set which field in the Sample Info.xml file to label files/samples."));
    fill(ui->peOptionsComboBox,
         {QStringLiteral("NetCDF File timestamp"), QStringLiteral("Experiment Start timestamp")});
    ui->peOptionsComboBox->setCurrentText(
        settings.value(QStringLiteral("PETimeStampOption"), QStringLiteral("NetCDF File timestamp")).toString());
    ui->peOptionsComboBox->setToolTip(tr("Set which field in the NetCDF file to use for the start time"));

    // All four boxes offer the same methods. The first two show what the session's data manager
    // uses now, the other two show the stored defaults, and the values can differ.
    for (QComboBox *box : {ui->baselineStatsComboBox, ui->normalStatsComboBox, ui->defaultBLStatsComboBox,
                           ui->defaultNormalStatsComboBox}) {
        box->clear();
        for (auto it = statsMethods().cbegin(); it != statsMethods().cend(); ++it)
            box->addItem(it.key(), it.value());
    }
    DataManager *data = Session().data();
    // Searches by method number, because the position in the box follows the alphabet. A number
    // without an item gives -1, which leaves the box without a selection.
    ui->baselineStatsComboBox->setCurrentIndex(ui->baselineStatsComboBox->findData(int(data->baselineStatsMethod())));
    ui->normalStatsComboBox->setCurrentIndex(ui->normalStatsComboBox->findData(int(data->normalStatsMethod())));
    ui->defaultBLStatsComboBox->setCurrentIndex(
        ui->defaultBLStatsComboBox->findData(storedNumber(settings, QStringLiteral("Stats/BaselineDefault"), 0)));
    ui->defaultNormalStatsComboBox->setCurrentIndex(
        ui->defaultNormalStatsComboBox->findData(storedNumber(settings, QStringLiteral("Stats/NormalDefault"), 2)));

    const QMetaEnum splines = QMetaEnum::fromType<Interpolator::InterpolatorType>();
    for (QComboBox *box : {ui->baselineSplineComboBox, ui->rmSplineComboBox}) {
        box->clear();
        // Starts at 1, so the first key of the enum is not offered. The value is stored as item
        // data, since with that key left out positions and values need not agree.
        for (int i = 1; i < splines.keyCount(); ++i)
            box->addItem(QString::fromLatin1(splines.key(i)), splines.value(i));
    }
    ui->baselineSplineComboBox->setCurrentIndex(ui->baselineSplineComboBox->findData(
        storedNumber(settings, QStringLiteral("Splines/BaselineDefault"), Interpolator::Spline_AutoSmooth)));
    ui->rmSplineComboBox->setCurrentIndex(ui->rmSplineComboBox->findData(
        storedNumber(settings, QStringLiteral("Splines/ReferenceMaterialDefault"), Interpolator::Spline_AutoSmooth)));
    ui->discModeComboBox->setCurrentText(
        settings.value(QStringLiteral("Splines/Discontinuities/Mode"), QStringLiteral("None")).toString());
    ui->timeGapSpinBox->setValue(settings.value(QStringLiteral("Splines/Discontinuities/Gap"), 60).toInt());
    // The same test as in the handler of the mode box, which runs only when the user picks an item
    // and not for the text set here.
    ui->timeGapSpinBox->setVisible(ui->discModeComboBox->currentText().contains(QLatin1String("time")));

    ui->rmPathLabel->setText(referenceMaterialPath());

    ui->importersMTCheckBox->setChecked(settings.value(QStringLiteral("Multithreading/Importers"), false).toBool());
    ui->drsMTCheckBox->setChecked(settings.value(QStringLiteral("Multithreading/DRS"), false).toBool());
    ui->exportersMTCheckBox->setChecked(settings.value(QStringLiteral("Multithreading/Exporters"), false).toBool());
    // The box counts whole minutes, so a stored 2.4 is shown as 2. saveSettings rounds in the same
    // way to find out whether the user changed it.
    ui->autosaveSpinBox->setValue(qRound(Settings::AutosaveMinutes(programWide)));
    ui->minSelDurationLineEdit->setText(
        settings.value(QStringLiteral("MinimumAdjustableSelectionDuration_s"), 1).toString());
    ui->m4ImportRMCheckBox->setChecked(settings.value(QStringLiteral("ImportSessionRMData"), true).toBool());

    // The box is given a gradient and not a key. A stored text that names no preset arrives here
    // as a gradient without colour stops.
    ui->defaultTableGradientComboBox->setCurrentGradient(
        gradientOfPresetKey(Settings::DefaultTableGradientKey(programWide)));
    ui->defaultImageGradientComboBox->setCurrentGradient(
        gradientOfPresetKey(Settings::DefaultImageGradient(programWide)));

    ui->uiCSComboBox->setCurrentText(
        settings.value(QStringLiteral("Stylesheet"), QStringLiteral("dark.css")).toString());
    ui->colorblindCheckBox->setChecked(settings.value(QStringLiteral("UseColorblindStyleMods"), false).toBool());

    // The mode is asked from its own function instead of being read by key here, and its number is
    // matched with the item data set in the constructor.
    ui->kr2SyncComboBox->setCurrentIndex(ui->kr2SyncComboBox->findData(int(liveDataAlignmentMode())));
    ui->kr2UrlLineEdit->setText(Settings::KR2Url(programWide));
}

// Writes the fields of all pages and returns false only when the reference material editor could
// not save. The other values are stored even then, so a further attempt simply writes them again.
bool PlenarPreferences::saveSettings()
{
    qDebug() << "PlenarPreferences::saveSettings";
    QSettings settings;
    QSettings *programWide = Settings::instance();

    settings.beginGroup(QStringLiteral("AutoSelections"));
    settings.setValue(QStringLiteral("WashinTime"), ui->blWashInSpinBox->value());
    settings.setValue(QStringLiteral("WashoutTime"), ui->blWashOutTimeSpinBox->value());
    settings.setValue(QStringLiteral("MinTime"), ui->minBLTimeSpinBox->value());
    settings.setValue(QStringLiteral("MaxTime"), ui->maxBLTimeSpinBox->value());
    settings.endGroup();

    settings.beginGroup(QStringLiteral("TraceElements"));
    // The schemes' own keys follow the one switch, which the session window reads.
    Settings::setAutoRunDataReduction(programWide, ui->autorunTEButton->isChecked());
    settings.setValue(QStringLiteral("autorun"), ui->autorunTEButton->isChecked());
    // Without loaded materials the list is empty: the stored choice stays.
    if (ui->defaultRMComboBox->count() > 0)
        settings.setValue(QStringLiteral("defaultRM"), ui->defaultRMComboBox->currentText());
    settings.endGroup();
    Settings::setUseIntStds(programWide, ui->useIntStdsCheckBox->isChecked());
    // The scheme can be null, and then there is nobody to notify. The cast makes the call go to
    // the signal of the base class DataReductionScheme.
    if (TraceElementsNext *scheme = DataProcessor::instance()->traceElements())
        emit static_cast<DataReductionScheme *>(scheme)->settingsChanged();
    settings.beginGroup(QStringLiteral("TraceElements"));
    settings.setValue(QStringLiteral("defaultIntStd"), ui->intStdElementLineEdit->text());
    settings.setValue(QStringLiteral("defaultIntStdConc"), ui->defaultIntStdConcLineEdit->text());
    settings.setValue(QStringLiteral("mask"), ui->maskTEsCheckBox->isChecked());
    settings.endGroup();

    settings.beginGroup(QStringLiteral("UPb_Geochron"));
    settings.setValue(QStringLiteral("autorun"), ui->autorunUPbButton->isChecked());
    if (ui->defaultUPbRMComboBox->count() > 0)
        settings.setValue(QStringLiteral("defaultRM"), ui->defaultUPbRMComboBox->currentText());
    settings.setValue(QStringLiteral("defaultIndexChannel"), ui->defaultUPbIndexChLineEdit->text());
    settings.setValue(QStringLiteral("defaultDHFitType"), ui->defaultDHFitTypeComboBox->currentText());
    settings.setValue(QStringLiteral("maxBeamSeconds"), ui->maxUPbBeamSecsSpinBox->value());
    settings.setValue(QStringLiteral("mask"), ui->maskUPbCheckBox->isChecked());
    settings.setValue(QStringLiteral("startCrop"), ui->fitStartCropSpinBox->value());
    settings.setValue(QStringLiteral("endCrop"), ui->fitEndCropSpinBox->value());
    settings.endGroup();

    // keyToValue gives the number that loadSettings turns back into a key, or -1 for a text that
    // is no language key. The temporary byte array lives until the end of the whole statement, so
    // the pointer taken from it is valid during the call.
    settings.setValue(QStringLiteral("ImportLocale"),
                      languages().keyToValue(ui->localeComboBox->currentText().toLocal8Bit().constData()));
    settings.setValue(QStringLiteral("agilentDateFormat"), ui->agilentComboBox->currentText());
    settings.setValue(QStringLiteral("agilentXMLLabelField"), ui->agilentXmlFieldComboBox->currentText());
    settings.setValue(QStringLiteral("agilentTimeLineOption"), ui->agilentTimestampOptionsComboBox->currentText());
    settings.setValue(QStringLiteral("xSeriesDateFormat"), ui->xSeriesComboBox->currentText());
    settings.setValue(QStringLiteral("PETimeStampOption"), ui->peOptionsComboBox->currentText());
    settings.setValue(QStringLiteral("ImportSessionRMData"), ui->m4ImportRMCheckBox->isChecked());

    DataManager *data = Session().data();
    const auto baseline = TimeSeriesData::StatsMethod(currentNumber(ui->baselineStatsComboBox));
    const auto normal = TimeSeriesData::StatsMethod(currentNumber(ui->normalStatsComboBox));
    // The setters run only when a method really differs, so a Save without a change here leaves
    // the data manager alone.
    if (baseline != data->baselineStatsMethod())
        data->setBaselineStatsMethod(baseline);
    if (normal != data->normalStatsMethod())
        data->setNormalStatsMethod(normal);
    // Kept apart from the methods set above: these numbers go to the settings only and do not
    // change what the data manager uses.
    settings.setValue(QStringLiteral("Stats/BaselineDefault"), currentNumber(ui->defaultBLStatsComboBox));
    settings.setValue(QStringLiteral("Stats/NormalDefault"), currentNumber(ui->defaultNormalStatsComboBox));

    // The numbers of the enum are stored and not the names, so renumbering InterpolatorType would
    // give stored values another meaning.
    settings.setValue(QStringLiteral("Splines/BaselineDefault"), currentNumber(ui->baselineSplineComboBox));
    settings.setValue(QStringLiteral("Splines/ReferenceMaterialDefault"), currentNumber(ui->rmSplineComboBox));
    settings.setValue(QStringLiteral("Splines/Discontinuities/Mode"), ui->discModeComboBox->currentText());
    settings.setValue(QStringLiteral("Splines/Discontinuities/Gap"), ui->timeGapSpinBox->value());

    settings.setValue(QStringLiteral("Multithreading/Importers"), ui->importersMTCheckBox->isChecked());
    settings.setValue(QStringLiteral("Multithreading/DRS"), ui->drsMTCheckBox->isChecked());
    settings.setValue(QStringLiteral("Multithreading/Exporters"), ui->exportersMTCheckBox->isChecked());
    // Whole minutes here; a finer interval set in the settings file stays while the box is not changed.
    if (ui->autosaveSpinBox->value() != qRound(Settings::AutosaveMinutes(programWide)))
        Settings::setAutosaveMinutes(programWide, ui->autosaveSpinBox->value());

    const double minimumDuration = ui->minSelDurationLineEdit->text().toDouble();
    if (minimumDuration == 0.0) {
        Logger()->error("The minimum adjustable selection duration was set to a value that could not be interpretted "
                        "as a number. Reset to 1 s. You can fix this in mirelo's Preferences");
        settings.setValue(QStringLiteral("MinimumAdjustableSelectionDuration_s"), 1.0);
    } else {
        settings.setValue(QStringLiteral("MinimumAdjustableSelectionDuration_s"), minimumDuration);
    }

    const QString styleSheet = ui->uiCSComboBox->currentText();
    // Compared with the same fallback that loadSettings uses. With nothing stored and dark.css
    // selected there is neither a message nor a write; the message appears only when the choice
    // differs.
    if (styleSheet != settings.value(QStringLiteral("Stylesheet"), QStringLiteral("dark.css")).toString()) {
        QMessageBox::information(this, tr("mirelo"),
                                 tr("The newly selected style will not fully take effect until mirelo is restarted."),
                                 QMessageBox::Ok);
        settings.setValue(QStringLiteral("Stylesheet"), styleSheet);
    }

    // The item data is a whole gradient. The Settings functions look up the preset with the same
    // colour stops and store its key; if none fits, the key stored before stays.
    Settings::setDefaultTableGradient(programWide,
                                      ui->defaultTableGradientComboBox->currentData().value<QCPColorGradient>());
    Settings::setDefaultImageGradient(programWide,
                                      ui->defaultImageGradientComboBox->currentData().value<QCPColorGradient>());
    settings.setValue(QStringLiteral("UseColorblindStyleMods"), ui->colorblindCheckBox->isChecked());

    // The result is kept for the end instead of being returned at once, so the remaining values
    // are written and the signal is sent even when the materials could not be saved.
    const bool materialsSaved = ui->rmEditor->saveReferenceMaterials();

    setLiveDataAlignmentMode(MireloPlenar::LiveDataAlignmentMode(ui->kr2SyncComboBox->currentData().toInt()));
    Settings::setKR2Url(programWide, ui->kr2UrlLineEdit->text());
    // Sent after all the writes, so that a listener that reads the settings in response finds the
    // new values.
    emit Session().settingsChanged();
    return materialsSaved;
}

// Writes straight to the stores and then refills the fields. This takes effect at once, and
// leaving the window with Cancel afterwards does not bring the former values back.
void PlenarPreferences::restoreDefaults()
{
    qDebug() << "PlenarPreferences::restoreDefaults";
    QSettings settings;
    settings.setValue(QStringLiteral("Language"), QStringLiteral("English"));
    settings.setValue(QStringLiteral("agilentDateFormat"), QString::fromLatin1(s_defaultDateFormat));
    settings.setValue(QStringLiteral("xSeriesDateFormat"), QString::fromLatin1(s_defaultDateFormat));
    settings.setValue(QStringLiteral("agilentTimeLineOption"), QStringLiteral("Use 'Acquired' Time"));
    settings.setValue(QStringLiteral("PETimeStampOption"), QStringLiteral("NetCDF File timestamp"));

    // Uses the same setters as saveSettings, so what is stored is the key of the first preset
    // whose colour stops equal those of gpDavos.
    const QCPColorGradient davos = GradientPresets::gradientPreset(GradientPresets::gpDavos);
    Settings::setDefaultTableGradient(Settings::instance(), davos);
    Settings::setDefaultImageGradient(Settings::instance(), davos);

    settings.setValue(QStringLiteral("ImportSessionRMData"), true);
    settings.setValue(QStringLiteral("Multithreading/Importers"), false);
    settings.setValue(QStringLiteral("Multithreading/DRS"), false);
    settings.setValue(QStringLiteral("Multithreading/Exporters"), false);
    // Removes the key instead of writing a number, which leaves the fallback to the code that
    // reads the interval. It is done on the program-wide object, which the autosave functions are
    // given too.
    Settings::instance()->remove(QStringLiteral("Autosave/IntervalMinutes"));

    // Changes the methods of the current session's data right away, whereas the two default keys
    // written below are only stored.
    Session().data()->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    Session().data()->setNormalStatsMethod(TimeSeriesData::smMean3SDOutlierRejection);

    // These numbers have to stay equal to the fallbacks given in loadSettings, 0 and 2, so that a
    // reset and an empty store lead to the same selection. The same holds for the spline values
    // that follow.
    settings.setValue(QStringLiteral("Stats/BaselineDefault"), 0);
    settings.setValue(QStringLiteral("Stats/NormalDefault"), 2);
    settings.setValue(QStringLiteral("Splines/BaselineDefault"), int(Interpolator::Spline_AutoSmooth));
    settings.setValue(QStringLiteral("Splines/ReferenceMaterialDefault"), int(Interpolator::Spline_AutoSmooth));
    settings.setValue(QStringLiteral("Splines/Discontinuities/Mode"), QStringLiteral("None"));
    settings.setValue(QStringLiteral("Splines/Discontinuities/Gap"), 60);

    settings.setValue(QStringLiteral("PythonEditor/Font"), QVariant());
    settings.setValue(QStringLiteral("PythonEditor/ColorScheme"), QStringLiteral("Default"));
    settings.setValue(QStringLiteral("Stylesheet"), QStringLiteral("dark.css"));
    settings.setValue(QStringLiteral("UseColorblindStyleMods"), false);

    setLiveDataAlignmentMode(MireloPlenar::AlignToMaxCorrelation);
    // Reads everything back into the fields. Without this they would still show the old values,
    // and the next Save would write those over the defaults.
    loadSettings();
}

void PlenarPreferences::resetAllWarnings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("mirelowarnings"));
    // childKeys returns a list of its own with names relative to the open group, so keys can be
    // removed during the loop. It names only the keys directly in the group; any in a subgroup
    // would stay.
    for (const QString &key : settings.childKeys()) {
        qDebug() << QStringLiteral("Resetting this warning: ") + key;
        settings.remove(key);
    }
    settings.endGroup();
    Logger()->info("Reset all warnings");
}

// Lets the user pick a folder for a path field. With append the field is taken as a list parted by
// semicolons: "/a" and a chosen "/b" become "/a;/b". Without it the choice replaces the text.
void PlenarPreferences::setPathLocation(QLineEdit *lineEdit, bool append)
{
    if (!lineEdit)
        return;
    QDir start(lineEdit->text());
    // An empty text needs its own test, because a QDir made from it stands for the current
    // directory, which exists. A list such as "/a;/b" normally names no folder, so the dialog then
    // starts in the home folder.
    if (lineEdit->text().isEmpty() || !start.exists())
        start = QDir::home();
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Open Directory"), start.absolutePath(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty text, and the field is left as it was.
    if (chosen.isEmpty())
        return;
    lineEdit->setText(append ? lineEdit->text() + QLatin1Char(';') + chosen : chosen);
}

// Opens one folder out of a list parted by semicolons, with preference for a part that contains
// "site-packages": from "/a;/env/site-packages" the second is opened.
void PlenarPreferences::goToPathLocation(QLineEdit *lineEdit)
{
    if (!lineEdit)
        return;
    const QStringList parts = lineEdit->text().split(QLatin1Char(';'));
    // split returns at least one part even for an empty text, so first() is valid here; openFolder
    // then tells the user about the empty path.
    QString path = parts.first();
    // The loop does not stop at a match, so the last of several matching parts is taken.
    for (const QString &part : parts) {
        if (part.contains(QLatin1String("site-packages")))
            path = part;
    }
    openFolder(path);
}

void PlenarPreferences::openFolder(const QString &path)
{
    // An empty path is tested separately, since QDir would take it for the current directory and
    // report that it exists.
    if (path.isEmpty() || !QDir(path).exists()) {
        QMessageBox::information(nullptr, QString(), tr("The selected folder doesn't exist."), QMessageBox::Ok);
        return;
    }
    // fromLocalFile turns the path into a proper file URL, also when it contains spaces. openUrl
    // returns false when the request could not be passed on to the desktop.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        QMessageBox::information(nullptr, QString(), tr("Couldn't show the selected path."), QMessageBox::Ok);
}

void PlenarPreferences::buttonClicked(QAbstractButton *button)
{
    // One handler serves the whole button box. A button that is not a standard one gives NoButton
    // and ends in the default branch.
    switch (ui->buttonBox->standardButton(button)) {
    case QDialogButtonBox::Save:
        // A failed reference-material save keeps the window and its edits.
        if (saveSettings())
            close();
        break;
    case QDialogButtonBox::Cancel:
        // Closes without calling saveSettings, so edits in the fields are dropped. What
        // restoreDefaults or importPreferences has already written stays.
        close();
        break;
    case QDialogButtonBox::RestoreDefaults: {
        QMessageBox box;
        box.setText(tr("Reset all preferences?"));
        box.setInformativeText(tr("Are you sure you want to reset all preferences? You cannot undo this action."));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        // Makes Cancel the answer to a hasty Enter key, as the reset cannot be undone.
        box.setDefaultButton(QMessageBox::Cancel);
        if (box.exec() == QMessageBox::Yes)
            restoreDefaults();
        break;
    }
    default:
        qDebug() << "not sure what was clicked...";
        break;
    }
}

void PlenarPreferences::closeEvent(QCloseEvent *event)
{
    // The window deletes itself once control is back in the event loop. It cannot be deleted at
    // once, because close() is also called from buttonClicked, which is then still running. The
    // window must therefore be created with new, and pointers to it are not to be used after
    // closing.
    deleteLater();
    event->accept();
}

void PlenarPreferences::changeEvent(QEvent *event)
{
    // Sets the form's texts again in the new language. The event still goes on to QWidget, which
    // has its own work to do for this and other changes.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void PlenarPreferences::exportPreferences()
{
    QSettings settings;
    // Collected from the stored settings and not from the fields, so edits that have not been
    // saved are missing from the exported file.
    const QJsonDocument document(QJsonObject::fromVariantMap(PreferencesFile::exportedSettings(settings)));
    QString fileName = QFileDialog::getSaveFileName(this, tr("Export preferences"));
    if (fileName.isEmpty())
        return;
    // The test minds upper and lower case: "prefs" becomes "prefs.json", and "prefs.JSON" becomes
    // "prefs.JSON.json".
    if (!fileName.endsWith(QLatin1String(".json")))
        fileName += QStringLiteral(".json");
    QSaveFile file(fileName);
    // The order of the conditions matters: commit is reached only after a complete write, and
    // until then an existing file of that name is untouched.
    if (file.open(QIODevice::WriteOnly) && file.write(document.toJson(QJsonDocument::Indented)) >= 0 && file.commit())
        Logger()->info("Exported preferences to file {}", fileName.toStdString());
    else
        Logger()->warn("Could not save preferences to file {}", fileName.toStdString());
}

void PlenarPreferences::importPreferences()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Import preferences"));
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger()->warn("Could not import preferences from file {}", fileName.toStdString());
        return;
    }
    // A text that is not a JSON object raises no error here; it gives an empty map, and the
    // chooser is then called without entries.
    const QVariantMap values = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    QStringList checked;
    // A false result ends the import before anything has been written.
    if (!PreferencesFile::chooseEntries(PreferencesFile::entries(values), &checked))
        return;
    QSettings settings;
    PreferencesFile::writeChosen(settings, values, checked);
    Logger()->info("Imported preferences from file {}", fileName.toStdString());
}

void PlenarPreferences::restoreDefaultReferenceMaterialFiles()
{
    QSettings settings;
    const QString key = QStringLiteral("Paths/ReferenceMaterialPath");
    // A path stored under the key is used as it stands; the program's own path function is asked
    // only when the key is absent.
    const QString target = settings.contains(key) ? settings.value(key).toString() : referenceMaterialPath();
    // The source is a folder in the program's Qt resources. Files of the same name in the target
    // are overwritten, and edits made to them are lost; files with other names stay as they are.
    copyFilesReplacing(QStringLiteral(":/reference_materials"), target, {QStringLiteral("*.json")});
}
