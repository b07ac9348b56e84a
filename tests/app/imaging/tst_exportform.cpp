/*
 * Checks the export form's settings cycle and its reactions to the map manager. A form fills its
 * controls from a stored default record when it is built, configuration() reads them back as a
 * map, and the default button writes that record for later forms. A test that stores settings
 * therefore has to do so before calling makeForm. Folder and colour dialogs are replaced by
 * functions, so the tests run without user input, and manager signals are emitted by hand to drive
 * the hidden lists.
 */
#include "exportfixture.h"
#include "testregistry.h"

#include "mireloimage.h"

#include <QToolButton>
#include <QtTest>

// The export form: its defaults, the stored default record and the controls that follow the maps.
class TestExportForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Starts every test without a stored record; otherwise a default saved by one test would fill
    // the form of the next.
    void init() { Settings::instance()->clear(); }

    void defaults()
    {
        ExportFixture f;
        f.makeForm();
        auto *form = f.form.get();
        QCOMPARE(form->objectName(), QStringLiteral("ImagingExportWidget"));
        QCOMPARE(form->size(), QSize(763, 517));
        QCOMPARE(form->windowTitle(), QStringLiteral("Form"));
        // The control's name is passed as the failure message, since the line number alone would
        // not tell which box in the loop was wrong.
        for (const char *on : {"exportOverviewCheckBox", "exportIndividualsCheckBox", "metadataCheckBox",
                               "regionsCheckBox", "profilesCheckBox", "dataCheckBox"})
            QVERIFY2(f.child<QCheckBox>(on)->isChecked(), on);
        for (const char *off : {"matricesCheckBox", "transparencyCheckBox", "bgColorCheckBox", "regionDataCheckBox"})
            QVERIFY2(!f.child<QCheckBox>(off)->isChecked(), off);
        // isHidden reports an explicit hide, so it works for children of a form that is not shown,
        // where isVisible would be false for all of them. The data box is checked above and hidden
        // here: the two states are independent.
        for (const char *hidden : {"regionsAndProfilesWidget", "dataCheckBox", "regionDataCheckBox"})
            QVERIFY(f.form->findChild<QWidget *>(QString::fromLatin1(hidden))->isHidden());
        // A new form shows the default record's path, the home folder.
        ImagingExportWidget fresh(f.manager.get(), f.overview.get());
        QCOMPARE(fresh.findChild<QLineEdit *>(QStringLiteral("exportPathLineEdit"))->text(), QDir::homePath());
        QCOMPARE(f.child<QLineEdit>("rootNameLineEdit")->text(), QStringLiteral("G"));
        QCOMPARE(f.child<QComboBox>("formatComboBox")->currentText(), QStringLiteral("PDF"));
        QCOMPARE(f.child<QComboBox>("dataComboBox")->currentText(), QStringLiteral("Excel"));
        QStringList formats;
        for (int i = 0; i < f.child<QComboBox>("formatComboBox")->count(); ++i) {
            formats << f.child<QComboBox>("formatComboBox")->itemText(i);
            // The item data equals the row, so the format numbers in a configuration follow this
            // order: 0 is PDF and 3 is PNG. Reordering the entries would change the meaning of
            // stored records.
            QCOMPARE(f.child<QComboBox>("formatComboBox")->itemData(i).toInt(), i);
        }
        QCOMPARE(formats, (QStringList{"PDF", "TIFF", "JPG", "PNG"}));
        QCOMPARE(f.child<QComboBox>("dataComboBox")->itemText(2), QStringLiteral("tsv"));
        // The button holds its colour in a dynamic property; the style sheet is just the visible
        // side of it.
        QCOMPARE(f.child<QToolButton>("bgColorButton")->property("color").value<QColor>(), QColor(255, 255, 255, 255));
        QCOMPARE(f.child<QToolButton>("bgColorButton")->styleSheet(),
                 QStringLiteral("background-color: rgb(255, 255, 255);"));
    }

    void matricesFollowIndividuals()
    {
        ExportFixture f;
        QVariantMap config = ImagingExportWidget::defaultConfiguration();
        // The record combines a disabled parent option with a checked dependent one, a state that
        // clicking on the enabled boxes alone would not reach directly.
        config["individuals"] = false;
        config["matrices"] = true;
        Settings::instance()->setValue(QStringLiteral("Imaging/DefaultImagingExportConfig"), config);
        f.makeForm();
        auto *matrices = f.child<QCheckBox>("matricesCheckBox");
        QVERIFY(!matrices->isEnabled());
        QVERIFY(matrices->isChecked());
        f.child<QCheckBox>("exportIndividualsCheckBox")->click();
        QVERIFY(matrices->isEnabled());
        QVERIFY(matrices->toolTip().isEmpty());
        f.child<QCheckBox>("exportIndividualsCheckBox")->click();
        QVERIFY(!matrices->isEnabled());
        QCOMPARE(matrices->toolTip(),
                 QStringLiteral("This option is only available when exporting individual images."));
        // Disabling leaves the tick in place, so the choice is back when individual images are
        // turned on again. Whoever reads the box must look at the individuals option too.
        QVERIFY(matrices->isChecked());
    }

    void saveAsDefaultRoundTrip()
    {
        ExportFixture f;
        ImagingExportDialogs d = ImagingExportDialogs::real();
        d.chooseColor = [](const QColor &current, QWidget *) {
            return current == QColor(255, 255, 255, 255) ? QColor(10, 20, 30, 40) : QColor();
        };
        f.form->setDialogs(d);
        f.child<QToolButton>("bgColorButton")->click();
        // The style sheet shows red, green and blue without the alpha of 40; the stored colour
        // further down must still have it.
        QCOMPARE(f.child<QToolButton>("bgColorButton")->styleSheet(),
                 QStringLiteral("background-color: rgb(10, 20, 30);"));
        // The values differ from the defaults, so a field that is not saved falls back and fails
        // the comparison.
        f.check("regionsCheckBox", false);
        f.check("regionDataCheckBox", true);
        f.check("metadataCheckBox", false);
        f.check("transparencyCheckBox", true);
        f.formats(3, 2);
        f.setPath(QStringLiteral("/somewhere/else"));
        f.child<QPushButton>("defaultButton")->click();

        // A second form is built from the record just saved, so the values below have passed
        // through the settings.
        f.makeForm();
        const QVariantMap config = f.form->configuration();
        QCOMPARE(config.value("regions").toBool(), false);
        QCOMPARE(config.value("regionData").toBool(), true);
        QCOMPARE(config.value("metadata").toBool(), false);
        QCOMPARE(config.value("transparency").toBool(), true);
        QCOMPARE(config.value("imageFormat").toInt(), 3);
        QCOMPARE(config.value("dataFormat").toInt(), 2);
        QCOMPARE(config.value("backgroundColor").value<QColor>(), QColor(10, 20, 30, 40));
        // Pins the number of fields in the record; a new option has to be counted here.
        QCOMPARE(config.size(), 14);
        // The form shows the stored path only after makeForm set the fixture's.
        ImagingExportWidget other(f.manager.get(), f.overview.get());
        QCOMPARE(other.configuration().value("exportPath").toString(), QStringLiteral("/somewhere/else"));
    }

    void storedValueThatIsNoRecord()
    {
        ExportFixture f;
        // A text in place of the map is not treated like a missing record. The form does not fall
        // back to the defaults, where overview is on, but reads each field checked here as an
        // absent value: false, an empty path, an invalid colour.
        Settings::instance()->setValue(QStringLiteral("Imaging/DefaultImagingExportConfig"), QStringLiteral("odd"));
        ImagingExportWidget form(f.manager.get(), f.overview.get());
        const QVariantMap config = form.configuration();
        for (const char *key : {"overview", "individuals", "metadata", "matrices", "transparency", "useBackground"})
            QVERIFY2(!config.value(QString::fromLatin1(key)).toBool(), key);
        QVERIFY(config.value("exportPath").toString().isEmpty());
        QVERIFY(!config.value("backgroundColor").value<QColor>().isValid());
    }

    void folderButtonStartsAtTheStoredPath()
    {
        ExportFixture f;
        // Stored before makeForm, because the form must already know the path by the first click.
        Settings::instance()->setValue(QStringLiteral("Imaging/LastImagingExportPath"), QStringLiteral("/stored"));
        f.makeForm();
        QStringList starts;
        ImagingExportDialogs d = ImagingExportDialogs::real();
        d.chooseFolder = [&](QWidget *, const QString &caption, const QString &start) {
            // Records caption and start folder together, so one comparison covers both arguments
            // of both calls.
            starts << caption + "|" + start;
            return QStringLiteral("/chosen");
        };
        f.form->setDialogs(d);
        f.child<QToolButton>("exportPathToolButton")->click();
        QCOMPARE(f.child<QLineEdit>("exportPathLineEdit")->text(), QStringLiteral("/chosen"));
        Settings::instance()->setValue(QStringLiteral("Imaging/LastImagingExportPath"), QStringLiteral("/later"));
        f.child<QToolButton>("exportPathToolButton")->click();
        // The second dialog starts at "/stored" again: neither the folder just chosen nor the
        // setting changed in between moves the starting point of an existing form.
        QCOMPARE(starts, (QStringList{"Export path|/stored", "Export path|/stored"}));
    }

    void hiddenListsFollowTheMaps()
    {
        ExportFixture f;
        auto *regions = f.child<QComboBox>("regionsComboBox");
        auto *profiles = f.child<QComboBox>("profilesComboBox");
        QCOMPARE(regions->count(), 0); // maps made before the form are not listed
        const auto a = f.manager->imageAt(0), b = f.manager->imageAt(1);
        // The fixture's maps existed before the form, so their creation is announced again by hand
        // to make the form list them.
        Q_EMIT f.manager->imageCreated(a);
        Q_EMIT f.manager->imageCreated(b);
        QCOMPARE(regions->count(), 2);
        QCOMPARE(profiles->count(), 2);
        QCOMPARE(regions->itemText(1), b->name());
        // The entry carries the shared pointer itself, so it identifies the map even if two had
        // the same name.
        QCOMPARE(regions->itemData(1).value<QSharedPointer<MireloImage>>(), b);
        Q_EMIT f.manager->imageDiscarded(a, 0);
        // With the first map gone the second moves up to row 0 in both lists, as the profile text
        // below confirms.
        QCOMPARE(regions->count(), 1);
        QCOMPARE(profiles->itemText(0), b->name());
        Q_EMIT f.manager->imagesCleared();
        QCOMPARE(profiles->count(), 0);
    }
};

MIRELO_TEST(TestExportForm)
#include "tst_exportform.moc"
