/*
 * Checks how preference values travel between the settings store, the widgets of the form and the
 * running session. A test typically writes its keys, builds the form, which takes its widget
 * values from the store at that moment, then calls saveSettings() or restoreDefaults() and reads
 * the store back. Keys that the form should show must therefore be written before it is
 * constructed. The store, the session and the log are shared by the whole process, so tests
 * compare log counts as differences and put session values back where they changed them.
 */
#include "base/autosavesettings.h"
#include "prefswindow.h"
#include "testregistry.h"

#include "channels/timeseriesdata.h"
#include "imaging/colorgradientcombobox.h"
#include "imaging/gradientpresets.h"
#include "log/log.h"
#include "preferences/gradientsettings.h"
#include "schemes/dataprocessor.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"

#include <QListWidget>
#include <QMetaEnum>
#include <QStackedWidget>
#include <QStandardPaths>

using namespace prefskit;

namespace {

// Counts over everything logged so far, so a caller takes the count before an action and compares
// the difference afterwards. An entry counts once however often the text occurs in it, and the
// match is case-sensitive.
int logCount(const QString &text)
{
    int n = 0;
    for (const auto &entry : MiLog().entries())
        n += entry->message().contains(text);
    return n;
}

// Duplicates stay in the result; the restore test relies on this when it compares the list's size
// with that of a set made from it.
QStringList texts(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Loading, saving and restoring the keys of the form.
class PreferencesFormTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and also before each row of a data-driven
    // one, so no row sees what the row before it stored.
    void init() { startClean(); }

    // Builds the form over a store without preferences and compares every listed widget with its
    // default as display text. Going through shown() lets one string comparison serve combo boxes,
    // spin boxes, labels, line edits and check boxes, the last as "checked" or "unchecked".
    void anEmptyStoreShowsTheDefaults()
    {
        MaterialFolder folder;
        // The fallback path can only be seen while this key is absent, so it is removed after the
        // folder has been set up and before the form reads it.
        QSettings().remove(QStringLiteral("Paths/ReferenceMaterialPath"));
        QCOMPARE(PlenarPreferences::referenceMaterialPath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                     QStringLiteral("/ReferenceMaterials"));
        PlenarPreferences prefs;
        // Pairs of widget object name and expected text. The label of the material path takes its
        // expectation from the getter because the path depends on the machine's data location.
        // Renaming a widget in the form needs the same change here.
        const QList<QPair<const char *, QString>> defaults = {
            {"localeComboBox", "English"},
            {"agilentComboBox", "dd MM yyyy hh mm ss"},
            {"agilentXmlFieldComboBox", "Use Sample Name Field"},
            {"agilentTimestampOptionsComboBox", "Use 'Acquired' Time"},
            {"xSeriesComboBox", "dd MM yyyy hh mm ss"},
            {"peOptionsComboBox", "NetCDF File timestamp"},
            {"m4ImportRMCheckBox", "checked"},
            {"kr2UrlLineEdit", "http://localhost:8888"},
            {"kr2SyncComboBox", "Align to max correlation"},
            {"rmPathLabel", PlenarPreferences::referenceMaterialPath()},
            {"blWashInSpinBox", "3"},
            {"blWashOutTimeSpinBox", "3"},
            {"minBLTimeSpinBox", "3"},
            {"maxBLTimeSpinBox", "30"},
            {"autorunTEButton", "unchecked"},
            {"defaultRMComboBox", "G_NIST610"},
            {"useIntStdsCheckBox", "unchecked"},
            {"intStdElementLineEdit", "Ca"},
            {"defaultIntStdConcLineEdit", "1"},
            {"maskTEsCheckBox", "unchecked"},
            {"autorunUPbButton", "unchecked"},
            {"defaultUPbRMComboBox", "Z_91500"},
            {"defaultUPbIndexChLineEdit", "U238"},
            {"defaultDHFitTypeComboBox", "Linear"},
            {"maxUPbBeamSecsSpinBox", "60"},
            {"maskUPbCheckBox", "unchecked"},
            {"fitStartCropSpinBox", "0"},
            {"fitEndCropSpinBox", "0"},
            {"baselineStatsComboBox", "Mean no outlier reject"},
            {"normalStatsComboBox", "Mean with 3 S.D. outlier reject"},
            {"defaultBLStatsComboBox", "Mean no outlier reject"},
            {"defaultNormalStatsComboBox", "Mean with 3 S.D. outlier reject"},
            {"baselineSplineComboBox", "Spline_AutoSmooth"},
            {"rmSplineComboBox", "Spline_AutoSmooth"},
            {"discModeComboBox", "None"},
            {"timeGapSpinBox", "60"},
            {"uiCSComboBox", "dark.css"},
            {"colorblindCheckBox", "unchecked"},
            {"importersMTCheckBox", "unchecked"},
            {"drsMTCheckBox", "unchecked"},
            {"exportersMTCheckBox", "unchecked"},
            {"autosaveSpinBox", "5"},
            {"minSelDurationLineEdit", "1"},
        };
        // QVERIFY2 puts the name of the widget into the failure message; a plain comparison in a
        // loop would not tell which row failed.
        for (const auto &row : defaults)
            QVERIFY2(shown(prefs, row.first) == row.second,
                     qPrintable(QStringLiteral("%1 shows %2").arg(row.first, shown(prefs, row.first))));
        // The one auto-run switch, off until switched on, as the session window's Process menu shows it.
        QCOMPARE(child<QAbstractButton>(prefs, "autorunUPbButton")->text(), QStringLiteral("Re-crunch on change: Off"));
        // The colour is a second sign of the state and has to change along with the text: red
        // while off, green while on.
        QCOMPARE(child<QAbstractButton>(prefs, "autorunUPbButton")->styleSheet(),
                 QStringLiteral("background-color:red"));
        // These widgets depend on defaults checked above: the element field is disabled because
        // the internal-standard box is unchecked, and the gap box is hidden because the
        // discontinuity mode is "None". isHidden() is used since the form is never shown here, and
        // isVisible() would be false for every widget.
        QVERIFY(!child(prefs, "intStdElementLineEdit")->isEnabled());
        QVERIFY(child(prefs, "timeGapSpinBox")->isHidden());
        QVERIFY(child(prefs, "mtGroupBox")->isHidden());
        QCOMPARE(child<QStackedWidget>(prefs, "stackedWidget")->currentWidget()->objectName(),
                 QStringLiteral("importPage"));
    }

    // Prepares two groups of keys, those a restore has to leave alone and those it has to set
    // back, then restores twice. The second run matters for the lists: one that is appended to
    // instead of refilled would then hold its choices more than once.
    void restoringTwiceListsEachChoiceOnceAndKeepsTheKeptKeys()
    {
        MaterialFolder folder;
        QSettings settings;
        // Values that must survive the restore. They have to differ from the defaults to prove
        // anything, such as "Si" where an empty store shows "Ca"; a restore that touched the key
        // would then be noticed.
        const QVariantMap kept = {{"AutoSelections/WashinTime", 5.5},
                                  {"TraceElements/defaultIntStd", "Si"},
                                  {"TraceElements/mask", true},
                                  {"UPb_Geochron/maxBeamSeconds", 40.0},
                                  {"UseIntStds", true},
                                  {"ImportLocale", 42},
                                  {"agilentXMLLabelField", "Use Comment Field"},
                                  {"MinimumAdjustableSelectionDuration_s", 2.5},
                                  {"KR2Url", "http://elsewhere:1"},
                                  {"Paths/ReferenceMaterialPath", folder.path()}};
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            settings.setValue(it.key(), it.value());
        // From here on the keys are ones a restore does reset, each given a value other than its
        // default: the alignment goes from 0 to 2 and the baseline spline from 4 to 23.
        settings.setValue(QStringLiteral("PETimeStampOption"), QStringLiteral("Experiment Start timestamp"));
        settings.setValue(QStringLiteral("Stats/NormalDefault"), 5);
        settings.setValue(QStringLiteral("Splines/BaselineDefault"), 4);
        settings.setValue(QStringLiteral("LiveDataAlignment"), 0);
        settings.setValue(QStringLiteral("DefaultTableGradient"), QStringLiteral("gpJet"));
        // The two methods belong to the session and not to the store, so they are moved away from
        // their defaults separately and checked separately at the end.
        Session().data()->setBaselineStatsMethod(TimeSeriesData::smMedianMAD2SDOutlierRejection);
        Session().data()->setNormalStatsMethod(TimeSeriesData::smGeoMeanNoOutlierRejection);

        PlenarPreferences prefs;
        prefs.restoreDefaults();
        prefs.restoreDefaults();

        // findChildren() searches at any depth, so a combo box added to the form later is covered
        // without a change here. A set drops equal labels, so equal sizes mean that no label
        // occurs twice.
        for (QComboBox *box : prefs.findChildren<QComboBox *>()) {
            const QStringList items = texts(box);
            QVERIFY2(items.size() == QSet<QString>(items.cbegin(), items.cend()).size(), qPrintable(box->objectName()));
        }
        // An empty list has no duplicates either, so the check above would accept a list that was
        // cleared and not refilled. These counts rule that out and need updating when a choice is
        // added or removed.
        QCOMPARE(child<QComboBox>(prefs, "defaultRMComboBox")->count(), 9);
        QCOMPARE(child<QComboBox>(prefs, "normalStatsComboBox")->count(), 9);
        QCOMPARE(child<QComboBox>(prefs, "baselineSplineComboBox")->count(), 22);
        QCOMPARE(child<QComboBox>(prefs, "agilentComboBox")->count(), 8);
        QCOMPARE(child<QComboBox>(prefs, "defaultDHFitTypeComboBox")->count(), 7);
        QCOMPARE(child<QComboBox>(prefs, "kr2SyncComboBox")->count(), 5);
        QCOMPARE(child<QComboBox>(prefs, "discModeComboBox")->count(), 4);

        // A restore has to do both, write the key and refresh the widget; otherwise the next save
        // would put the old widget value back.
        QCOMPARE(stored(QStringLiteral("PETimeStampOption")).toString(), QStringLiteral("NetCDF File timestamp"));
        QCOMPARE(shown(prefs, "peOptionsComboBox"), QStringLiteral("NetCDF File timestamp"));
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            QVERIFY2(stored(it.key()) == it.value(), qPrintable(it.key()));
        // The stored forms differ by key: labels and names as text, methods as numbers. The spline
        // number is no row number, since 23 is stored while the box has just 22 items, so
        // reordering the items must not change what is stored.
        const QVariantMap restored = {{"Language", "English"},
                                      {"Stats/NormalDefault", 2},
                                      {"Splines/BaselineDefault", 23},
                                      {"Splines/Discontinuities/Mode", "None"},
                                      {"PythonEditor/ColorScheme", "Default"},
                                      {"Stylesheet", "dark.css"},
                                      {"LiveDataAlignment", 2},
                                      {"DefaultTableGradient", "gpDavos"},
                                      {"DefaultImageGradient", "gpDavos"},
                                      {"Multithreading/DRS", false}};
        for (auto it = restored.cbegin(); it != restored.cend(); ++it)
            QVERIFY2(stored(it.key()) == it.value(), qPrintable(it.key()));
        // The font key is present but holds a null value. Reading it alone could not tell this
        // from an absent key, as both give a null variant, hence the separate contains() check.
        QVERIFY(settings.contains(QStringLiteral("PythonEditor/Font")));
        QVERIFY(stored(QStringLiteral("PythonEditor/Font")).isNull());
        // The restore reaches the running session as well: 0 and 2 replace the two methods set
        // before the form was built.
        QCOMPARE(int(Session().data()->baselineStatsMethod()), 0);
        QCOMPARE(int(Session().data()->normalStatsMethod()), 2);
    }

    // The scheme hears of the change once "UseIntStds" is written and before the other scheme keys are;
    // the session hears of it last.
    void saveWritesInOrderAndTellsWhatChanged()
    {
        MaterialFolder folder;
        // Only one of the two mask keys is set, so a form or a save that mixed up the two check
        // boxes would show the wrong one as checked.
        QSettings().setValue(QStringLiteral("UPb_Geochron/mask"), true);
        PlenarPreferences prefs;
        QCOMPARE(shown(prefs, "maskUPbCheckBox"), QStringLiteral("checked"));
        QCOMPARE(shown(prefs, "maskTEsCheckBox"), QStringLiteral("unchecked"));
        // Collects the signals in the order they arrive. Each entry notes which keys exist at that
        // moment, and since these keys are absent before the save, their presence tells how far
        // the save has come. "scheme 1 0" means that "UseIntStds" was written and
        // "TraceElements/mask" was not.
        QStringList heard;
        // The connections are kept because both senders outlive this test, while the lambdas hold
        // a reference to a local list. They have to be cut before the function returns.
        const QMetaObject::Connection scheme =
            connect(DataProcessor::instance()->traceElements(), &DataReductionScheme::settingsChanged, this, [&heard] {
                QSettings s;
                heard << QStringLiteral("scheme %1 %2")
                             .arg(s.contains(QStringLiteral("UseIntStds")))
                             .arg(s.contains(QStringLiteral("TraceElements/mask")));
            });
        // Both keys noted here must exist when the session hears of the change, giving "session 1
        // 1". A listener that rereads the settings on this signal then finds them written.
        const QMetaObject::Connection session = connect(&Session(), &SessionManager::settingsChanged, this, [&heard] {
            QSettings s;
            heard << QStringLiteral("session %1 %2")
                         .arg(s.contains(QStringLiteral("KR2Url")))
                         .arg(s.contains(QStringLiteral("LiveDataAlignment")));
        });
        // Counted before the first save, as earlier tests may have logged the same lines.
        const int baselineLines = logCount(QStringLiteral("Baseline stats method set to"));
        const int normalLines = logCount(QStringLiteral("Normal stats method set to"));
        QVERIFY(prefs.saveSettings());
        QCOMPARE(heard, QStringList({"scheme 1 0", "session 1 1"}));
        // The form shows the methods the session already has, so this save must not set them
        // again; a log line here would mean a needless change in the session.
        QCOMPARE(logCount(QStringLiteral("Baseline stats method set to")), baselineLines);
        QCOMPARE(logCount(QStringLiteral("Normal stats method set to")), normalLines);
        // Each mask returns to its own key: the one that was set stays true, the other is false.
        // Both auto-run keys read false because the one switch behind them is off.
        QCOMPARE(stored(QStringLiteral("UPb_Geochron/mask")).toBool(), true);
        QCOMPARE(stored(QStringLiteral("TraceElements/mask")).toBool(), false);
        QCOMPARE(stored(QStringLiteral("UPb_Geochron/autorun")).toBool(), false);
        QCOMPARE(stored(QStringLiteral("AutoRunDataReduction")).toBool(), false);

        // A changed session method is set, the other is not.
        auto *baseline = child<QComboBox>(prefs, "baselineStatsComboBox");
        // The row is looked up by the method number the item carries, so the test does not depend
        // on the order of the list.
        baseline->setCurrentIndex(baseline->findData(int(TimeSeriesData::smMedianMAD3SDOutlierRejection)));
        QVERIFY(prefs.saveSettings());
        // Exactly one more baseline line and no normal line: the save compares the two methods one
        // by one and does not set both when one differs.
        QCOMPARE(logCount(QStringLiteral("Baseline stats method set to")), baselineLines + 1);
        QCOMPARE(logCount(QStringLiteral("Normal stats method set to")), normalLines);
        QCOMPARE(Session().data()->baselineStatsMethod(), TimeSeriesData::smMedianMAD3SDOutlierRejection);
        disconnect(scheme);
        disconnect(session);
        // The session lives on after this test, so the method goes back to the one an untouched
        // form is expected to show.
        Session().data()->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    }

    // The box shows whole minutes; an interval set finer in the settings file stays until the box changes.
    void theAutosaveIntervalKeepsAFinerValueUntilChanged()
    {
        MaterialFolder folder;
        // A quarter of a minute has no whole-minute value in the box, which therefore shows 0, and
        // 0 is displayed as "Never". This is the case where the display and the stored value
        // disagree.
        Settings::setAutosaveMinutes(Settings::instance(), 0.25);
        PlenarPreferences prefs;
        auto *box = child<QSpinBox>(prefs, "autosaveSpinBox");
        QCOMPARE(box->value(), 0);
        QCOMPARE(box->text(), QStringLiteral("Never"));
        // Nothing was changed in the box, so its 0 must not replace the stored 0.25; that would
        // turn a 15-second autosave off just by pressing Save.
        QVERIFY(prefs.saveSettings());
        QCOMPARE(Settings::AutosaveMinutes(Settings::instance()), 0.25);
        box->setValue(12);
        QVERIFY(prefs.saveSettings());
        QCOMPARE(Settings::AutosaveMinutes(Settings::instance()), 12.0);
        // The box holds 0 as it did at the start, but this time it was changed from 12 to get
        // there, so 0 is stored. What counts is the change and not the value.
        box->setValue(0);
        QVERIFY(prefs.saveSettings());
        QCOMPARE(Settings::AutosaveMinutes(Settings::instance()), 0.0);
        // Unlike a save, a restore writes the interval without regard to what the box held.
        prefs.restoreDefaults();
        QCOMPARE(Settings::AutosaveMinutes(Settings::instance()), 5.0);
    }

    // Each row gives the typed text, the number expected in the store and whether an error is
    // expected in the log. Zero is handled like text that is no number: 1 is stored and the error
    // logged. A negative number is still a number, so -2 is stored as it stands and nothing is
    // logged.
    void theMinimumDurationNeedsANumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("logged");
        QTest::newRow("zero") << "0" << 1.0 << true;
        QTest::newRow("letters") << "abc" << 1.0 << true;
        QTest::newRow("empty") << "" << 1.0 << true;
        QTest::newRow("negative") << "-2" << -2.0 << false;
        QTest::newRow("number") << "0.25" << 0.25 << false;
    }

    void theMinimumDurationNeedsANumber()
    {
        QFETCH(QString, text);
        // The local names "stored" and "logged" come from the column names and hide the helper
        // functions of the same names, which is why those are called with their namespace below.
        QFETCH(double, stored);
        QFETCH(bool, logged);
        MaterialFolder folder;
        PlenarPreferences prefs;
        child<QLineEdit>(prefs, "minSelDurationLineEdit")->setText(text);
        // Set up after the form is built, so that the lines looked at come from the save.
        appkit::LoggerCapture capture(Logger());
        // Unreadable text is replaced and logged but does not make the save fail, so the result is
        // true in each row.
        QVERIFY(prefs.saveSettings());
        const QVariant value = prefskit::stored(QStringLiteral("MinimumAdjustableSelectionDuration_s"));
        QCOMPARE(value.toDouble(), stored);
        // The list is searched for an entry equal to this whole text, not for a part of one, so a
        // change to the wording of the message needs the same change here.
        const QString line = QStringLiteral(
            "The minimum adjustable selection duration was set to a value that could not be interpretted as a "
            "number. Reset to 1 s. You can fix this in mirelo's Preferences");
        QCOMPARE(prefskit::logged(capture, spdlog::level::err).contains(line), logged);
    }

    // A stored number that matches no item leaves its combo box without a choice, and after a save
    // the key reads 0. This differs from the material and gradient keys, which keep their old
    // value when the form has nothing valid to store for them.
    void storedNumbersOutsideTheChoicesSaveAsZero()
    {
        MaterialFolder folder;
        QSettings settings;
        settings.setValue(QStringLiteral("Stats/BaselineDefault"), 9);
        settings.setValue(QStringLiteral("Splines/BaselineDefault"), 1);
        settings.setValue(QStringLiteral("Splines/ReferenceMaterialDefault"), QStringLiteral("not a number"));
        PlenarPreferences prefs;
        // An index of -1 is how a combo box says that no row is chosen; the form does not fall
        // back to the first row or to the default.
        QCOMPARE(child<QComboBox>(prefs, "defaultBLStatsComboBox")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(prefs, "baselineSplineComboBox")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(prefs, "rmSplineComboBox")->currentIndex(), -1);
        QVERIFY(prefs.saveSettings());
        QCOMPARE(stored(QStringLiteral("Stats/BaselineDefault")).toInt(), 0);
        QCOMPARE(stored(QStringLiteral("Splines/BaselineDefault")).toInt(), 0);
        QCOMPARE(stored(QStringLiteral("Splines/ReferenceMaterialDefault")).toInt(), 0);
    }

    // Works on the getters and setters without a form. Reading turns a stored name into a
    // gradient, and writing looks for the name of a given gradient, so a gradient without a name
    // cannot be stored.
    void gradientsAreStoredAsPresetNames()
    {
        // The default, davos: 256 stops from rgb(0, 5, 74) to white at 255/256.
        const QMap<double, QColor> davos = PlenarPreferences::defaultImageGradient().colorStops();
        QCOMPARE(davos.size(), 256);
        QCOMPARE(davos.firstKey(), 0.0);
        QCOMPARE(davos.first(), QColor(0, 5, 74));
        QCOMPARE(davos.lastKey(), 255.0 / 256.0);
        // White to 8 bits: the published table ends at 0.9975 of full scale.
        QVERIFY(davos.last().red() >= 254 && davos.last().green() >= 254 && davos.last().blue() >= 254);
        QSettings settings;
        // The getter looks into the store on each call, so a changed key takes effect at once.
        settings.setValue(QStringLiteral("DefaultImageGradient"), QStringLiteral("gpJet"));
        QCOMPARE(PlenarPreferences::defaultImageGradient().colorStops(),
                 QCPColorGradient(QCPColorGradient::gpJet).colorStops());
        // An unknown name is treated differently at the two levels: the getter falls back to the
        // default gradient, while the plain lookup returns a gradient without colour stops. A
        // caller of the lookup has to handle the empty result itself.
        settings.setValue(QStringLiteral("DefaultImageGradient"), QStringLiteral("gpNoSuch"));
        QCOMPARE(PlenarPreferences::defaultImageGradient().colorStops(), davos);
        QVERIFY(gradientOfPresetKey(QStringLiteral("gpNoSuch")).colorStops().isEmpty());

        // Only a preset is stored, under its name.
        QCPColorGradient odd;
        odd.setColorStopAt(0, Qt::red);
        odd.setColorStopAt(1, Qt::blue);
        settings.setValue(QStringLiteral("DefaultTableGradient"), QStringLiteral("gpHot"));
        // Neither the red-to-blue gradient nor the empty one is a preset, so both calls leave
        // their keys as they were. Even the unknown "gpNoSuch" stays, as the setter does not tidy
        // up what it finds.
        Settings::setDefaultTableGradient(Settings::instance(), odd);
        Settings::setDefaultImageGradient(Settings::instance(), QCPColorGradient());
        QCOMPARE(stored(QStringLiteral("DefaultTableGradient")).toString(), QStringLiteral("gpHot"));
        QCOMPARE(stored(QStringLiteral("DefaultImageGradient")).toString(), QStringLiteral("gpNoSuch"));
        // The names can come from two sources, the plotting library's own presets and those of
        // GradientPresets, and a setter has to recognise both.
        Settings::setDefaultTableGradient(Settings::instance(), QCPColorGradient(QCPColorGradient::gpIon));
        Settings::setDefaultImageGradient(Settings::instance(),
                                          GradientPresets::gradientPreset(GradientPresets::gpViridis));
        QCOMPARE(stored(QStringLiteral("DefaultTableGradient")).toString(), QStringLiteral("gpIon"));
        QCOMPARE(stored(QStringLiteral("DefaultImageGradient")).toString(), QStringLiteral("gpViridis"));
    }

    // The pickers show the stored presets; a picked gradient that is no preset leaves both keys.
    void thePickersKeepTheKeysForNonPresets()
    {
        MaterialFolder folder;
        QSettings settings;
        settings.setValue(QStringLiteral("DefaultTableGradient"), QStringLiteral("gpJet"));
        settings.setValue(QStringLiteral("DefaultImageGradient"), QStringLiteral("gpNoSuch"));
        PlenarPreferences prefs;
        auto *table = child<ColorGradientComboBox>(prefs, "defaultTableGradientComboBox");
        auto *image = child<ColorGradientComboBox>(prefs, "defaultImageGradientComboBox");
        QCOMPARE(table->currentData().value<QCPColorGradient>().colorStops(),
                 QCPColorGradient(QCPColorGradient::gpJet).colorStops());
        // The picker does not use the default gradient for an unknown name. It stays empty, so the
        // user is not shown a gradient that the key does not name.
        QVERIFY(image->gradient().colorStops().isEmpty());
        // A custom gradient of the user's, as the pickers also offer them.
        QCPColorGradient odd;
        odd.setColorStopAt(0, Qt::red);
        odd.setColorStopAt(1, Qt::blue);
        // An item carries its gradient as item data, which is also where the current choice is
        // read from above. A new item goes to the end of the list, so its row is the count less
        // one.
        table->addItem(QStringLiteral("odd"), QVariant::fromValue(odd));
        image->addItem(QStringLiteral("odd"), QVariant::fromValue(odd));
        const int nonPreset = table->count() - 1;
        table->setCurrentIndex(nonPreset);
        image->setCurrentIndex(image->count() - 1);
        // A choice that cannot be stored is no failure: the save still succeeds, and the keys keep
        // their earlier names.
        QVERIFY(prefs.saveSettings());
        QCOMPARE(stored(QStringLiteral("DefaultTableGradient")).toString(), QStringLiteral("gpJet"));
        QCOMPARE(stored(QStringLiteral("DefaultImageGradient")).toString(), QStringLiteral("gpNoSuch"));
    }

    // Covers both sides of the announcement. With no style stored, the save shows no message and
    // writes no key. With "light.css" stored, the save is about to write "dark.css", so the
    // message has to appear.
    void aNewStyleSheetIsAnnouncedBeforeItIsStored()
    {
        MaterialFolder folder;
        {
            PlenarPreferences prefs;
            Modals modals({});
            QVERIFY(prefs.saveSettings());
            QVERIFY(modals.seen.isEmpty());
            QVERIFY(!QSettings().contains(QStringLiteral("Stylesheet")));
        }
        QSettings().setValue(QStringLiteral("Stylesheet"), QStringLiteral("light.css"));
        PlenarPreferences prefs;
        QString storedWhileShown;
        // The handler runs while the message is open, the only moment at which the order can be
        // seen, since after the save the new value is stored either way. It must also close the
        // message, because the save waits for the answer.
        Modals modals({[&storedWhileShown](QWidget *modal) {
            storedWhileShown = stored(QStringLiteral("Stylesheet")).toString();
            qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
        }});
        QVERIFY(prefs.saveSettings());
        QCOMPARE(modals.seen.size(), 1);
        QCOMPARE(modals.seen[0].title, QStringLiteral("mirelo"));
        QCOMPARE(modals.seen[0].text,
                 QStringLiteral("The newly selected style will not fully take effect until mirelo is restarted."));
        QCOMPARE(storedWhileShown, QStringLiteral("light.css"));
        QCOMPARE(stored(QStringLiteral("Stylesheet")).toString(), QStringLiteral("dark.css"));
    }

    // With no material loaded the lists are empty; the stored default materials stay.
    void savingWithoutMaterialsKeepsTheDefaultMaterials()
    {
        // The braces are needed: with round brackets the line would declare a function and no
        // folder would be made. The empty list stands for no material files.
        MaterialFolder folder{QStringList()};
        QSettings settings;
        settings.setValue(QStringLiteral("TraceElements/defaultRM"), QStringLiteral("G_NIST612"));
        settings.setValue(QStringLiteral("UPb_Geochron/defaultRM"), QStringLiteral("Z_GJ1"));
        PlenarPreferences prefs;
        QCOMPARE(child<QComboBox>(prefs, "defaultRMComboBox")->count(), 0);
        // With no row to choose from, the save has to skip both material keys; writing the empty
        // choice would lose the defaults when the material folder is just temporarily empty.
        QVERIFY(prefs.saveSettings());
        QCOMPARE(stored(QStringLiteral("TraceElements/defaultRM")).toString(), QStringLiteral("G_NIST612"));
        QCOMPARE(stored(QStringLiteral("UPb_Geochron/defaultRM")).toString(), QStringLiteral("Z_GJ1"));
    }

    // Puts two warnings with different values into the group and one key outside it. Both warnings
    // have to go whatever their value, and the outside key has to stay.
    void resetAllWarningsEmptiesItsGroup()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("mirelowarnings/one"), true);
        settings.setValue(QStringLiteral("mirelowarnings/two"), false);
        settings.setValue(QStringLiteral("other"), 1);
        MaterialFolder folder;
        PlenarPreferences prefs;
        appkit::LoggerCapture capture(Logger());
        MessageCapture debug;
        // The call goes through the meta-object by name, which gives false if the form has no
        // invokable method of this name, so a rename shows up here at run time and not when
        // compiling.
        QVERIFY(QMetaObject::invokeMethod(&prefs, "resetAllWarnings"));
        // Qt's debug stream puts quotes around a QString but not around plain characters, so
        // either form of the line is accepted.
        QVERIFY(debug.contains(QStringLiteral("\"Resetting this warning: one\"")) ||
                debug.containsText(QStringLiteral("Resetting this warning: one")));
        // A group exists only as long as it has keys, so its absence from childGroups() proves
        // that the last key is gone.
        settings.sync();
        QVERIFY(settings.childGroups().indexOf(QStringLiteral("mirelowarnings")) < 0);
        QCOMPARE(stored(QStringLiteral("other")).toInt(), 1);
        // Compares the complete list of info lines: one for the whole reset and not one for each
        // warning.
        QCOMPARE(logged(capture, spdlog::level::info), QStringList({"Reset all warnings"}));
    }
};

// The .moc include below has to stay, because the class with Q_OBJECT is declared in a source file
// and its meta-object code must be compiled along with it.
MIRELO_TEST(PreferencesFormTest)

#include "tst_preferencesform.moc"
