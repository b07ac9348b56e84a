/*
 * Builds the settings form of the U-Pb scheme beside a view of its down-hole fits, and keeps both
 * in step with the scheme. The constructor makes one editor per setting and files it in m_editors
 * under the setting's key. A user's edit goes through store() or storeModel() to the scheme, while
 * refresh() brings values the other way, from the scheme and the program's settings into the
 * editors. Filling an editor emits the same change signals as an edit, so m_filling is set
 * meanwhile and makes both store functions return at once. Without a scheme the form still
 * appears, but nothing is stored or filled.
 */
#include "upbsettingswidget.h"

#include "downholeview.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "upbgeochronology.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QScrollArea>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Indexed by the ratio number that is also cast to FitRatio, so the order has to follow that enum.
// Each string serves both as the object name of the model box and as the setting key of its
// record.
const char *const kRatioKeys[] = {"Pb206_U238", "Pb207_U235", "Pb208_Th232"};

// "Automatic" takes index 0, so model m sits at index m + 1. storeModel() and fillFromScheme()
// rely on this offset of one, which needs the enum to run without gaps from Linear at 0 to None.
QStringList modelChoices()
{
    QStringList out{QObject::tr("Automatic")};
    for (int m = UPbGeochronology::Linear; m <= UPbGeochronology::None; ++m)
        out << UPbGeochronology::modelName(m);
    return out;
}

// The loaded reference materials that are zircons (by their matrix, or by the "Z_" of their names).
QStringList zirconMaterials()
{
    // The matrix is compared without regard to case, the "Z_" prefix with it. A material that has
    // no Matrix property gives an empty string here and can then qualify by its name only.
    QStringList out;
    for (ReferenceMaterial *rm : Session().RMs()->referenceMaterials()) {
        if (!rm)
            continue;
        const QString matrix = rm->property(QStringLiteral("Matrix")).toString();
        if (matrix.compare(QLatin1String("Zircon"), Qt::CaseInsensitive) == 0 ||
            rm->name().startsWith(QLatin1String("Z_")))
            out << rm->name();
    }
    out.sort();
    return out;
}

// Read from the session at each call, so a refresh offers the channels present at that moment.
QStringList inputChannels()
{
    return Session().data()->channelList(TimeSeriesData::tsInput, QString());
}

} // namespace

// The order matters at the end: refresh() uses the notes, the model boxes, the view and the ratio
// box, so it is called once all of them exist.
UPbSettingsWidget::UPbSettingsWidget(UPbGeochronology *scheme, QWidget *parent) : QWidget(parent), m_scheme(scheme)
{
    setObjectName(QStringLiteral("UPbSettingsWidget"));
    auto *columns = new QHBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *formHolder = new QWidget(scroll);
    auto *forms = new QVBoxLayout(formHolder);
    scroll->setWidget(formHolder);
    columns->addWidget(scroll, 2);

    // Adds a titled group to the scrolling column and returns its form. The add functions parent
    // their editors to that group through form->parentWidget().
    const auto section = [&](const QString &title) {
        auto *box = new QGroupBox(title, formHolder);
        // The style draws the title bold but measures it in the box's font: a bold box font (which its
        // children do not inherit from a style sheet) keeps the title whole.
        box->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
        auto *form = new QFormLayout(box);
        forms->addWidget(box);
        return form;
    };

    QFormLayout *general = section(tr("Reference material and index"));
    addChoice(general, tr("Primary reference material"), QStringLiteral("ReferenceMaterial"), zirconMaterials(), true);
    addChoice(general, tr("Index channel"), QStringLiteral("IndexChannel"), inputChannels(), true);

    QFormLayout *beam = section(tr("Beam seconds and mask"));
    // Shown only while the session has no laser log; fillFromScheme() switches it at each refresh.
    m_laserLogNote = new QLabel(UPbGeochronology::noLaserLogText(), formHolder);
    m_laserLogNote->setWordWrap(true);
    m_laserLogNote->setStyleSheet(QStringLiteral("color: #a05a00;"));
    beam->addRow(m_laserLogNote);
    addChoice(beam, tr("Beam seconds method"), QStringLiteral("BeamSecondsMethod"),
              {QStringLiteral("Laser log"), QStringLiteral("Cutoff threshold"), QStringLiteral("Jump threshold"),
               QStringLiteral("Gaps between samples")});
    addNumber(beam, tr("Beam seconds threshold (cps)"), QStringLiteral("BeamSecondsSensitivity"), 0, 1e9, 0, true);
    addNumber(beam, tr("Beam seconds maximum (s)"), QStringLiteral("BeamSecondsMaximum"), 0, 10000, 0, true);
    addCheck(beam, tr("Mask the results"), QStringLiteral("MaskResults"));
    addChoice(beam, tr("Mask method"), QStringLiteral("MaskMethod"),
              {QStringLiteral("Laser log"), QStringLiteral("Cutoff")});
    addChoice(beam, tr("Mask channel"), QStringLiteral("MaskChannel"), inputChannels(), true);
    addNumber(beam, tr("Mask cutoff (cps)"), QStringLiteral("MaskCutoff"), 0, 1e9, 0, true);
    addNumber(beam, tr("Mask trim (s)"), QStringLiteral("MaskTrim"), 0, 1000, 0, true);
    m_runMethodsNote = new QLabel(formHolder);
    m_runMethodsNote->setObjectName(QStringLiteral("runMethodsNote"));
    m_runMethodsNote->setWordWrap(true);
    beam->addRow(m_runMethodsNote);

    QFormLayout *downhole = section(tr("Down-hole fractionation"));
    // The fallback labels keep the three model rows and the ratio box usable when there is no
    // scheme. Their order is that of kRatioKeys.
    const QStringList labels = scheme ? scheme->ratioLabels() : QStringList{"206/238", "207/235", "208/232"};
    for (int r = 0; r < 3; ++r) {
        // The model boxes are not put in m_editors, because their value is part of a down-hole
        // record and not a plain setting. editorOf() therefore does not find them.
        m_models[r] = new QComboBox(formHolder);
        m_models[r]->addItems(modelChoices());
        m_models[r]->setObjectName(QString::fromLatin1(kRatioKeys[r]));
        downhole->addRow(tr("Model of %1").arg(labels.value(r)), m_models[r]);
        // activated is emitted for a user's choice only, not for setCurrentIndex(), so filling the
        // box does not write a record back. It also fires when the user picks the entry already
        // shown.
        connect(m_models[r], qOverload<int>(&QComboBox::activated), this,
                [this, r](int choice) { storeModel(r, choice); });
    }
    addNumber(downhole, tr("Fit start crop (s)"), QStringLiteral("FitStartCrop"), 0, 1000, 1);
    addNumber(downhole, tr("Fit end crop (s)"), QStringLiteral("FitEndCrop"), 0, 1000, 1);

    QFormLayout *constants = section(tr("Constants and uranium isotopes"));
    addNumber(constants, tr("238U/235U"), QStringLiteral("238U/235U"), 100, 200, 4);
    addScientific(constants, tr("\u03bb238 (1/a)"), QStringLiteral("l238"));
    addScientific(constants, tr("\u03bb235 (1/a)"), QStringLiteral("l235"));
    addScientific(constants, tr("\u03bb232 (1/a)"), QStringLiteral("l232"));
    addChoice(constants, tr("U isotopes"), QStringLiteral("UIsotopeMode"),
              {QStringLiteral("U238"), QStringLiteral("235 only"), QStringLiteral("235 when 238 high"),
               QStringLiteral("238 when 235 low"), QStringLiteral("235 and 238")});
    addNumber(constants, tr("U isotope cutoff (cps)"), QStringLiteral("UIsotopeCutoff"), 0, 1e12, 0);

    QFormLayout *common = section(tr("Common lead"));
    addChoice(common, tr("Correction"), QStringLiteral("CommonLeadCorrection"), UPbGeochronology::commonLeadMethods());
    addChoice(common, tr("Composition"), QStringLiteral("CommonLeadComposition"),
              {QStringLiteral("Stacey-Kramers"), QStringLiteral("Given")});
    addNumber(common, tr("Given 206Pb/204Pb"), QStringLiteral("CommonPb206/204"), 0, 100, 3);
    addNumber(common, tr("Given 207Pb/204Pb"), QStringLiteral("CommonPb207/204"), 0, 100, 3);
    addNumber(common, tr("Given 208Pb/204Pb"), QStringLiteral("CommonPb208/204"), 0, 100, 3);
    addNumber(common, tr("204Hg/202Hg"), QStringLiteral("Hg204/Hg202"), 0, 1, 4);
    forms->addStretch(1);

    auto *viewColumn = new QVBoxLayout();
    m_viewRatio = new QComboBox(this);
    m_viewRatio->addItems(labels);
    m_viewRatio->setObjectName(QStringLiteral("downholeRatio"));
    viewColumn->addWidget(m_viewRatio);
    m_view = new DownholeView(this);
    viewColumn->addWidget(m_view, 1);
    m_fitNote = new QLabel(this);
    m_fitNote->setWordWrap(true);
    m_fitNote->setObjectName(QStringLiteral("fitNote"));
    viewColumn->addWidget(m_fitNote);
    columns->addLayout(viewColumn, 3);
    // Connected after the labels were added and the view and note were made: adding the first item
    // changes the index from -1 to 0, and showRatio() would otherwise run with no view to draw in.
    connect(m_viewRatio, qOverload<int>(&QComboBox::currentIndexChanged), this, &UPbSettingsWidget::showRatio);
    if (scheme) {
        // Queued, so refresh() runs from the event loop of the panel's thread and not inside the
        // call that emits the signal.
        connect(scheme, &UPbGeochronology::stage2Complete, this, &UPbSettingsWidget::refresh, Qt::QueuedConnection);
        // Settings replaced as a whole (an opened session's): the editors show them.
        connect(scheme, &DataReductionScheme::settingsChanged, this, &UPbSettingsWidget::refresh, Qt::QueuedConnection);
    }
    refresh();
}

// Null for a key that has no editor.
QWidget *UPbSettingsWidget::editorOf(const QString &key) const
{
    return m_editors.value(key);
}

void UPbSettingsWidget::addChoice(QFormLayout *form, const QString &label, const QString &key,
                                  const QStringList &choices, bool editable)
{
    auto *box = new QComboBox(form->parentWidget());
    box->setEditable(editable);
    box->addItems(choices);
    box->setObjectName(key);
    form->addRow(label, box);
    m_editors.insert(key, box);
    // Connected last, since addItems() on an empty box selects its first entry and emits
    // currentTextChanged, which would store that entry over the scheme's own value. With an
    // editable box the signal comes at each typed character, so partial names are stored on the
    // way.
    connect(box, &QComboBox::currentTextChanged, this, [this, key](const QString &text) { store(key, text); });
}

void UPbSettingsWidget::addNumber(QFormLayout *form, const QString &label, const QString &key, double minimum,
                                  double maximum, int decimals, bool integer)
{
    QWidget *editor = nullptr;
    if (integer) {
        auto *spin = new QSpinBox(form->parentWidget());
        // The cap keeps the conversion to int in range: 1e9 passes unchanged, while anything above
        // 2e9 is cut to 2e9, below the int limit of 2147483647.
        spin->setRange(int(minimum), int(std::min(maximum, 2e9)));
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, key](int v) { store(key, v); });
        editor = spin;
    } else {
        auto *spin = new QDoubleSpinBox(form->parentWidget());
        // The range is set before the signal is connected in both branches. A new spin box holds
        // 0, so a range of 100 to 200 moves it to 100 at once, and a connected store() would write
        // that 100 into the scheme.
        spin->setRange(minimum, maximum);
        spin->setDecimals(decimals);
        connect(spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, key](double v) { store(key, v); });
        editor = spin;
    }
    editor->setObjectName(key);
    form->addRow(label, editor);
    m_editors.insert(key, editor);
}

void UPbSettingsWidget::addScientific(QFormLayout *form, const QString &label, const QString &key)
{
    auto *edit = new QLineEdit(form->parentWidget());
    auto *validator = new QDoubleValidator(1e-14, 1e-6, 8, edit);
    validator->setNotation(QDoubleValidator::ScientificNotation);
    edit->setValidator(validator);
    edit->setObjectName(key);
    form->addRow(label, edit);
    m_editors.insert(key, edit);
    // editingFinished waits for Return or the loss of focus, so a half-typed number such as "1.5e"
    // is not stored. It is not emitted by setText(), so filling the field stores nothing.
    connect(edit, &QLineEdit::editingFinished, this, [this, key, edit] {
        bool ok = false;
        const double v = edit->text().toDouble(&ok);
        // Text that does not parse, zero and negative numbers leave the stored constant as it is.
        if (ok && v > 0)
            store(key, v);
    });
}

void UPbSettingsWidget::addCheck(QFormLayout *form, const QString &label, const QString &key)
{
    auto *check = new QCheckBox(form->parentWidget());
    check->setObjectName(key);
    form->addRow(label, check);
    m_editors.insert(key, check);
    connect(check, &QCheckBox::toggled, this, [this, key](bool on) { store(key, on); });
}

namespace {

// Settings the session window's run takes from the program's settings; the panel keeps both in step.
QString programKey(const QString &key)
{
    // An empty result means that the setting lives in the scheme alone. For the keys named here,
    // store() writes to both places, but fillFromScheme() reads the program's value.
    if (key == QLatin1String("MaskResults"))
        return QStringLiteral("UPb_Geochron/mask");
    if (key == QLatin1String("FitStartCrop"))
        return QStringLiteral("UPb_Geochron/startCrop");
    if (key == QLatin1String("FitEndCrop"))
        return QStringLiteral("UPb_Geochron/endCrop");
    return QString();
}

} // namespace

void UPbSettingsWidget::store(const QString &key, const QVariant &value)
{
    // Stops the signals of a running refresh from being stored as if they were the user's edits.
    if (m_filling || !m_scheme)
        return;
    // The scheme's setSetting also stores its settings in the session.
    m_scheme->setSetting(key, value);
    const QString program = programKey(key);
    if (!program.isEmpty())
        QSettings().setValue(program, value);
}

void UPbSettingsWidget::storeModel(int ratio, int choice)
{
    if (m_filling || !m_scheme)
        return;
    const auto r = UPbGeochronology::FitRatio(ratio);
    // Starts from the present record, so the fields not set below, such as the fitted curve and
    // its note, are carried over.
    UPbGeochronology::DownholeStruct record = m_scheme->downholeMap().value(r);
    // Choice 0 is automatic; any other choice is the model number plus one, so choice 3 stores
    // fitFunction 2.
    record.autoFit = choice == 0;
    if (choice > 0)
        record.fitFunction = choice - 1;
    else if (record.fitFunction > UPbGeochronology::DoubleExponential)
        record.fitFunction = UPbGeochronology::Exponential;
    // The record goes to the scheme twice: into its down-hole map, which refresh() and showRatio()
    // read, and as a variant map into the settings under the ratio's key.
    m_scheme->setDownholeRecord(r, record);
    m_scheme->setSetting(QString::fromLatin1(kRatioKeys[ratio]), record.toVariantMap());
}

// Gives the method to show in place of "Laser log", or an empty string when the stored one can
// stand. Only the display changes: the box is set while m_filling is true, so the scheme keeps
// "Laser log" and the box shows it again at a refresh with a log loaded.
QString UPbSettingsWidget::standInWithoutLaserLog(const QString &key, const QString &method)
{
    // The run takes the cutoff on the index channel where the method needs a laser log and none is loaded.
    if (method != QLatin1String("Laser log") || !Session().data()->laserLogSamples().isEmpty())
        return QString();
    if (key == QLatin1String("BeamSecondsMethod"))
        return QStringLiteral("Cutoff threshold");
    if (key == QLatin1String("MaskMethod"))
        return QStringLiteral("Cutoff");
    return QString();
}

// m_filling has to surround the whole fill, because nearly every setter in it can emit a change
// signal. The drawing comes after it, so the view shows the records as they now stand, for the
// ratio already selected.
void UPbSettingsWidget::refresh()
{
    m_filling = true;
    fillFromScheme();
    m_filling = false;
    showRatio(m_viewRatio->currentIndex());
}

void UPbSettingsWidget::fillFromScheme()
{
    m_laserLogNote->setVisible(Session().data()->laserLogSamples().isEmpty());
    m_runMethodsNote->setVisible(false);
    if (!m_scheme)
        return;
    const QPair<QString, QString> used = m_scheme->lastRunMethods();
    // The first name is the beam seconds method and the second the mask method. An empty first
    // name leaves the note hidden, and an empty second one means the run had no mask.
    if (!used.first.isEmpty()) {
        m_runMethodsNote->setText(
            used.second.isEmpty() ? tr("Last run: beam seconds by “%1”, no mask.").arg(used.first)
                                  : tr("Last run: beam seconds by “%1”, mask by “%2”.").arg(used.first, used.second));
        m_runMethodsNote->setVisible(true);
    }
    const QVariantMap settings = m_scheme->settings();
    QSettings program;
    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it) {
        QVariant value = settings.value(it.key());
        const QString programName = programKey(it.key());
        // The program's value replaces the scheme's here even when the program has none saved; the
        // editor then shows false or 0.
        if (!programName.isEmpty())
            value =
                program.value(programName, it.key() == QLatin1String("MaskResults") ? QVariant(false) : QVariant(0.0));
        if (auto *box = qobject_cast<QComboBox *>(it.value())) {
            // The list is rebuilt because the session's channels may have changed. clear() also
            // empties the text, so the name is taken from the settings and put back afterwards; as
            // the box is editable, a name missing from the new list is still shown.
            if (box->isEditable() && (it.key().contains(QLatin1String("Channel")))) {
                const QString current = value.toString();
                box->clear();
                box->addItems(inputChannels());
                box->setCurrentText(current);
            } else if (it.key() == QLatin1String("ReferenceMaterial")) {
                const QString current = value.toString();
                box->clear();
                box->addItems(zirconMaterials());
                box->setCurrentText(current);
            } else {
                if (const QString stand = standInWithoutLaserLog(it.key(), value.toString()); !stand.isEmpty())
                    value = stand;
                const int at = box->findText(value.toString());
                if (at >= 0)
                    box->setCurrentIndex(at);
                else if (box->isEditable())
                    box->setCurrentText(value.toString());
            }
        } else if (auto *spin = qobject_cast<QSpinBox *>(it.value())) {
            // A value outside the editor's range is shown as the nearest limit, and the stored one
            // stays untouched because m_filling is set.
            spin->setValue(value.toInt());
        } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(it.value())) {
            spin->setValue(value.toDouble());
        } else if (auto *edit = qobject_cast<QLineEdit *>(it.value())) {
            // Eight significant digits, with an exponent for small values: 1.55125e-10 appears as
            // "1.55125e-10".
            edit->setText(QString::number(value.toDouble(), 'g', 8));
        } else if (auto *check = qobject_cast<QCheckBox *>(it.value())) {
            check->setChecked(value.toBool());
        }
    }
    const UPbGeochronology::DownholeMap map = m_scheme->downholeMap();
    for (int r = 0; r < 3; ++r) {
        const UPbGeochronology::DownholeStruct record = map.value(UPbGeochronology::FitRatio(r));
        // The inverse of storeModel(): fitFunction 2 selects entry 3, and an automatic record
        // selects entry 0 whichever model it ended up with. That model is named by showRatio().
        m_models[r]->setCurrentIndex(record.autoFit ? 0 : record.fitFunction + 1);
        m_models[r]->setToolTip(record.fitNote);
    }
}

void UPbSettingsWidget::showRatio(int ratio)
{
    // An empty combo box reports index -1, which is no ratio.
    if (!m_scheme || ratio < 0)
        return;
    const UPbGeochronology::DownholeStruct record = m_scheme->downholeMap().value(UPbGeochronology::FitRatio(ratio));
    m_view->showRecord(record, m_viewRatio->itemText(ratio));
    const QString model = UPbGeochronology::modelName(record.fitFunction);
    // Empty fit data means there is no curve yet, so this is tested first; the record's model
    // number alone would name a model that was not fitted.
    if (record.fitData.is_empty())
        m_fitNote->setText(tr("No down-hole fit yet: run the scheme."));
    else if (record.fitNote.isEmpty())
        m_fitNote->setText(tr("Model used: %1.").arg(model));
    else
        m_fitNote->setText(tr("Model used: %1. %2").arg(model, record.fitNote));
}
