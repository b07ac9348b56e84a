/*
 * Drives the colour panel through child controls found by object name and checks the ColorState
 * that each colorChanged signal carries. init() clears the settings before each test, so a panel
 * starts from the defaults unless the test itself has stored something. The last test works on the
 * settings alone, without a panel.
 */
#include "testregistry.h"

#include "browser/browsersettings.h"
#include "browser/colorwidget.h"
#include "imaging/gradientpresets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QtTest>

// The colour options panel: its first state from the settings, and what each control announces.
class TestColorWidget : public QObject
{
    Q_OBJECT

    static ColorState lastState(const QSignalSpy &spy) { return spy.last().at(0).value<ColorState>(); }

private slots:
    void init() { Settings::instance()->clear(); }

    void freshPanelEmitsNothing()
    {
        ColorWidget panel;
        QSignalSpy spy(&panel, &ColorWidget::colorChanged);
        auto *mode = panel.findChild<QComboBox *>("colorModeComboBox");
        QCOMPARE(mode->currentText(), QStringLiteral("None"));
        QCOMPARE(mode->count(), 4);
        QCOMPARE(mode->itemText(3), QStringLiteral("Selection/channel"));
        auto *gradients = panel.findChild<QComboBox *>("colorGradientComboBox");
        QCOMPARE(gradients->currentText(), QStringLiteral("Davos"));
        QVERIFY(!panel.findChild<QCheckBox *>("highlightChannelsCheckBox")->isChecked());
        QVERIFY(!panel.findChild<QCheckBox *>("highlightGroupsCheckBox")->isChecked());
        QCOMPARE(spy.count(), 0);
    }

    void everyActivationEmits()
    {
        ColorWidget panel;
        QSignalSpy spy(&panel, &ColorWidget::colorChanged);
        auto *mode = panel.findChild<QComboBox *>("colorModeComboBox");
        mode->setCurrentIndex(2);
        // setCurrentIndex() does not raise textActivated, which Qt keeps for choices made by the
        // user, so the test emits it by hand.
        emit mode->textActivated(mode->currentText());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(int(lastState(spy).mode), 2);
        QVERIFY(lastState(spy).gradient == GradientPresets::gradientPreset(GradientPresets::gpDavos));
        QVERIFY(!lastState(spy).highlightChannels && !lastState(spy).highlightGroups);
        // Choosing the same entry again is announced too: the count goes from 1 to 2.
        emit mode->textActivated(mode->currentText());
        QCOMPARE(spy.count(), 2);
        auto *gradients = panel.findChild<QComboBox *>("colorGradientComboBox");
        // Entry 0 is the grayscale gradient. The signal carries the whole state, so the mode
        // chosen earlier must still be 2.
        gradients->setCurrentIndex(0);
        emit gradients->textActivated(gradients->currentText());
        QVERIFY(lastState(spy).gradient == QCPColorGradient(QCPColorGradient::gpGrayscale));
        QCOMPARE(int(lastState(spy).mode), 2);
    }

    void highlightIsSaved()
    {
        {
            ColorWidget panel;
            QSignalSpy spy(&panel, &ColorWidget::colorChanged);
            // click() acts like the user's mouse and also emits clicked(), which setChecked()
            // would not.
            panel.findChild<QCheckBox *>("highlightGroupsCheckBox")->click();
            QCOMPARE(spy.count(), 1);
            QVERIFY(lastState(spy).highlightGroups);
            QVERIFY(Settings::HighlightGroups(Settings::instance()));
        }
        // The first panel was destroyed at the end of its block, so this one can have the tick
        // only from the settings.
        ColorWidget next;
        QVERIFY(next.findChild<QCheckBox *>("highlightGroupsCheckBox")->isChecked());
    }

    void unknownDefaultGradientHasNoStops()
    {
        // An unknown key gives a gradient without colour stops, not a fallback to Davos.
        Settings::setDefaultTableGradientKey(Settings::instance(), QStringLiteral("gpNowhere"));
        QVERIFY(Settings::DefaultTableGradient(Settings::instance()).colorStops().isEmpty());
        // A known key works again at once, so the failed lookup leaves nothing behind.
        Settings::setDefaultTableGradientKey(Settings::instance(), QStringLiteral("gpDavos"));
        QVERIFY(Settings::DefaultTableGradient(Settings::instance()) ==
                GradientPresets::gradientPreset(GradientPresets::gpDavos));
    }
};

MIRELO_TEST(TestColorWidget)
#include "tst_colorwidget.moc"
