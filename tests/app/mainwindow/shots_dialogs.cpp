/*
 * Opens the Group and Channel dialogs through the Create button's menu, fills them in, takes a
 * picture and cancels. Each DialogDriver has to exist before the menu entry is triggered, because
 * the dialog is filled from the driver's timer while trigger() is still running. The channels and
 * the group made in initTestCase serve both tests, which is why the dialogs end with Cancel.
 */
#include "dialogdriver.h"
#include "screenshots.h"
#include "testregistry.h"
#include "windowkit.h"

#include "base/style.h"
#include "browser/browserkit.h"
#include "window/windowsettings.h"

#include <QComboBox>
#include <QLineEdit>

using namespace windowkit;

namespace {

// A failed shot still lets the dialog go.
void shoot(QDialog *dialog, const QString &name)
{
    // In a function of its own, a return out of the macro ends just this call, and the caller
    // still presses Cancel.
    MIRELO_SCREENSHOT(dialog, name);
}

} // namespace

// The Create menu's dialogs over a small session, filled in as a user would before pressing OK.
class DialogScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        freshStart();
        loadStyle();
        // Without its slash and space the third name reads Pb206U238ratio, the spelling used in
        // the calculator history of channelDialog.
        for (const char *name : {"Pb206", "U238", "Pb206/U238 ratio"})
            browserkit::addChannel(QLatin1String(name), TimeSeriesData::tsInput, -1, 0, 50);
        browserkit::addGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample, {{10, 20}});
    }

    void groupDialog()
    {
        PlenarWindow window;
        window.show();
        DialogDriver driver(
            [](QDialog *dialog) {
                dialog->findChild<QLineEdit *>()->setText(QStringLiteral("G_NIST612"));
                dialog->findChild<QComboBox *>()->setCurrentIndex(1);
                shoot(dialog, QStringLiteral("group-dialog.png"));
                DialogDriver::cancel(dialog);
            },
            {});
        menuEntry(child<QToolButton>(&window, "createButton"), QStringLiteral("Group"))->trigger();
        // A message box on the way would have made the dialog the active window a second time, and
        // the count 2.
        QCOMPARE(driver.seen(), 1);
        window.setProperty("CloseWithoutSaving", true);
    }

    void channelDialog()
    {
        Settings::setCalculatorHistory(
            Settings::instance(),
            {QVariantMap{{"name", "Pb206/U238 x2"}, {"type", 1}, {"expression", "Pb206U238ratio*2"}},
             QVariantMap{{"name", "Pb206/U238 calc"}, {"type", 1}, {"expression", "Pb206/U238"}}});
        PlenarWindow window;
        window.show();
        DialogDriver driver(
            [](QDialog *dialog) {
                dialog->findChild<QLineEdit *>()->setText(QStringLiteral("U238/Pb206"));
                // Direct children only, so combo boxes nested in inner widgets do not shift the
                // positions; at(1) is the second and needs at least two.
                const QList<QComboBox *> boxes =
                    dialog->findChildren<QComboBox *>(QString(), Qt::FindDirectChildrenOnly);
                boxes.at(1)->setCurrentText(QStringLiteral("U238/Pb206"));
                shoot(dialog, QStringLiteral("channel-dialog.png"));
                DialogDriver::cancel(dialog);
            },
            {});
        menuEntry(child<QToolButton>(&window, "createButton"), QStringLiteral("Channel"))->trigger();
        QCOMPARE(driver.seen(), 1);
        window.setProperty("CloseWithoutSaving", true);
    }
};

MIRELO_TEST(DialogScreenshots)
#include "shots_dialogs.moc"
