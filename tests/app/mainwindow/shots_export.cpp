/*
 * Takes pictures of the export form in two states: with no stored default and with a stored set of
 * choices. Each test writes the default it needs before it clicks the button, so the tests do not
 * depend on their order. The form is a top-level window of its own, so it is looked for among the
 * application's windows and not among the session window's children.
 */
#include "screenshots.h"
#include "testregistry.h"
#include "windowkit.h"

#include "base/style.h"
#include "widgets/exportfilewidget.h"
#include "window/windowsettings.h"

#include <QCheckBox>

using namespace windowkit;

// The export form as the Export button opens it, with a stored default.
class ExportScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        freshStart();
        loadStyle();
    }

    // No stored default yet: the form offers the useful choices of a first export.
    void exportFormFirstUse()
    {
        // An empty map stands for no default and replaces whatever an earlier test stored.
        Settings::setDefaultExportConfig(Settings::instance(), QVariantMap());
        PlenarWindow window;
        child<QToolButton>(&window, "exportDataButton")->click();
        ExportFileWidget *form = nullptr;
        // There is no break, so with several forms the last one listed is taken.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<ExportFileWidget *>(widget))
                form = candidate;
        QVERIFY(form);
        // Checked before the shot, so a picture is taken only of a form that does offer Excel.
        QVERIFY(child<QCheckBox>(form, "excelCheckBox")->isChecked());
        MIRELO_SCREENSHOT(form, QStringLiteral("export-form-first-use.png"));
        form->close();
        window.setProperty("CloseWithoutSaving", true);
    }

    void exportForm()
    {
        // Replaces the stored default as a whole; choices missing from this map are not stored.
        Settings::setDefaultExportConfig(Settings::instance(),
                                         {{QStringLiteral("excel"), true},
                                          {QStringLiteral("csv"), true},
                                          {QStringLiteral("stats"), true},
                                          {QStringLiteral("mean"), true},
                                          {QStringLiteral("se"), true},
                                          {QStringLiteral("groups"), QStringLiteral("Samples;")},
                                          {QStringLiteral("sorting"), QStringLiteral("by group then time")}});
        PlenarWindow window;
        child<QToolButton>(&window, "exportDataButton")->click();
        ExportFileWidget *form = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<ExportFileWidget *>(widget))
                form = candidate;
        QVERIFY(form);
        MIRELO_SCREENSHOT(form, QStringLiteral("export-form.png"));
        form->close();
        // Lets the window go at the end of the scope without asking whether to save.
        window.setProperty("CloseWithoutSaving", true);
    }
};

MIRELO_TEST(ExportScreenshots)
#include "shots_export.moc"
