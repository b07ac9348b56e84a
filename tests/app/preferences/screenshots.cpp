/*
 * Renders the preferences pages, an empty search, the import check list and the material editor to
 * PNG files. The settings are cleared once for the whole class, and each test builds its own
 * material folder before the window that shows it, so the folder outlives the window.
 */
#include "screenshots.h"
#include "prefsfixture.h"
#include "testpaths.h"
#include "testregistry.h"

#include "base/style.h"
#include "preferences/plenarpreferences.h"
#include "preferences/rmeditor.h"

#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QToolButton>

using namespace prefskit;

// The preferences window and the reference-material editor as a user sees them.
class PreferencesScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        startClean();
        loadStyle();
    }

    void pages()
    {
        MaterialFolder folder;
        PlenarPreferences prefs;
        prefs.move(60, 60);
        for (int row = 0; row < prefs.pageList()->count(); ++row) {
            prefs.pageList()->setCurrentRow(row);
            if (row == PlenarPreferences::ReferenceMaterialsPage) {
                auto *list = prefs.findChild<QListView *>(QStringLiteral("listView"));
                // Selects the fourth material, so the page is pictured with a current entry.
                list->setCurrentIndex(list->model()->index(3, 0));
            }
            // Rows count from 0 and file names from 1, so row 0 becomes page-1.png.
            MIRELO_SCREENSHOT(&prefs, QStringLiteral("page-%1.png").arg(row + 1));
        }
        prefs.findChild<QLineEdit *>(QStringLiteral("filterLineEdit"))->setText(QStringLiteral("spline gap"));
        MIRELO_SCREENSHOT(&prefs, QStringLiteral("search-nomatch.png"));
    }

    void importChecklist()
    {
        MaterialFolder folder;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        QVERIFY(writeFile(path, "{\"Stats/NormalDefault\": 3, \"KR2Url\": \"http://h:1\", \"TraceElements/mask\": "
                                "true, \"AutoSelections/MaxTime\": 30, \"DefaultImageGradient\": \"gpDavos\"}"));
        PlenarPreferences prefs;
        prefs.show();
        const QString shot = testPath(MIRELO_SCREENSHOT_DIR "/import-checklist.png");
        // QPixmap::save creates no folders, so the target folder must exist before the picture is
        // taken.
        QVERIFY(QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR)));
        // The check list is modal and the click below waits for it, so the picture has to be taken
        // inside the answering action. The first action picks the file, the second handles the
        // list.
        Modals modals({chooseFile(path), [shot](QWidget *modal) {
                           modal->resize(320, 300);
                           auto *list = modal->findChild<QListWidget *>(QStringLiteral("entriesList"));
                           // One unchecked row puts both check states in the picture.
                           list->item(1)->setCheckState(Qt::Unchecked);
                           // Lets the resized and changed list be laid out and painted before it
                           // is grabbed.
                           QTest::qWait(300);
                           modal->grab().save(shot);
                           modal->findChild<QToolButton *>(QStringLiteral("closeButton"))->click();
                       }});
        prefs.findChild<QToolButton *>(QStringLiteral("importPrefsButton"))->click();
        QVERIFY(!isBlank(QImage(shot)));
    }

    void editor()
    {
        MaterialFolder folder;
        RMEditor editor;
        editor.resize(820, 520);
        auto *list = editor.findChild<QListView *>(QStringLiteral("listView"));
        list->setCurrentIndex(list->model()->index(5, 0));
        MIRELO_SCREENSHOT(&editor, QStringLiteral("rm-editor.png"));
    }
};

MIRELO_TEST(PreferencesScreenshots)

#include "screenshots.moc"
