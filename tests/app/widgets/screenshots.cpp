/*
 * Puts the shared widgets on screen with sample data and saves a picture of each as a PNG file for
 * a person to look at. Channels and selection groups go into the session once, before the first
 * slot, and stay there for the slots that follow. A slot then builds its own widgets, brings them
 * into the state to be shown and waits for the window system before the picture is taken. A single
 * window is pictured by itself, while a menu with its submenu is cut out of the screen, as those
 * are separate windows.
 */
#include "screenshots.h"
#include "testpaths.h"
#include "testregistry.h"
#include "widgetkit.h"

#include "base/style.h"
#include "widgets/channelscombobox.h"
#include "widgets/channelsmenu.h"
#include "widgets/exportfilewidget.h"
#include "widgets/overlaymessage.h"
#include "widgets/popupwidget.h"
#include "widgets/presetsmanager.h"
#include "widgets/qlightboxwidget.h"
#include "widgets/sectionwidget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

namespace {

// A picture of the screen where the given windows are, for pop-ups that are windows of their own.
bool saveScreenArea(const QList<QWidget *> &windows, const QString &name)
{
    // A default QRect is null and uniting it with another rectangle gives that other one, so the
    // first window sets the area and later ones widen it.
    QRect area;
    for (QWidget *window : windows)
        area |= window->frameGeometry();
    // Leaves a margin of 8 pixels on each side: a window of 200 x 50 at (100, 100) gives an area
    // of 216 x 66 at (92, 92).
    area.adjust(-8, -8, 8, 8);
    // Window id 0 means the whole screen, so whatever lies over the windows gets into the picture
    // too. The windows must be on the primary screen and already drawn.
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    // save() does not create directories. mkpath() makes missing parents as well and also succeeds
    // when the directory is already there.
    QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR));
    // The slash is joined to the macro at compile time, so the macro must be a string literal.
    const QString path = testPath(MIRELO_SCREENSHOT_DIR "/") + name;
    // The file is read back, so the blank check covers what reached the disk. When saving fails,
    // the check is skipped.
    return picture.save(path) && !isBlank(QImage(path));
}

// The form belongs to the given parent. With a null parent the caller has to place it in a layout
// that ends up on a widget, as sectionExpanded() does.
QWidget *sampleForm(QWidget *parent)
{
    auto *form = new QWidget(parent);
    auto *layout = new QFormLayout(form);
    layout->addRow(QStringLiteral("Reference material:"), new QLineEdit(QStringLiteral("G_NIST610"), form));
    auto *spin = new QSpinBox(form);
    // A new spin box runs from 0 to 99, so 20 fits without setting a range.
    spin->setValue(20);
    layout->addRow(QStringLiteral("Baseline width (s):"), spin);
    layout->addRow(QStringLiteral("Mask:"), new QCheckBox(QStringLiteral("Mask low signal"), form));
    layout->addRow(QStringLiteral("Notes:"), new QTextEdit(QStringLiteral("Run 14, zircon mount B."), form));
    return form;
}

} // namespace

// The shared widgets as a user sees them.
class WidgetsScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before all other slots, so a channel or group added here can show up in any later
    // picture.
    void initTestCase()
    {
        loadStyle();
        using widgetkit::addChannel;
        // The last argument is the mass. The two output channels further down have none.
        addChannel(QStringLiteral("Pb204"), TimeSeriesData::tsInput, 203.97);
        addChannel(QStringLiteral("Pb206"), TimeSeriesData::tsInput, 205.97);
        addChannel(QStringLiteral("Pb207"), TimeSeriesData::tsInput, 206.98);
        addChannel(QStringLiteral("Pb208"), TimeSeriesData::tsInput, 207.98);
        addChannel(QStringLiteral("U238"), TimeSeriesData::tsInput, 238.05);
        addChannel(QStringLiteral("Final Pb206/U238"), TimeSeriesData::tsOutput);
        addChannel(QStringLiteral("Final Pb207/Pb206"), TimeSeriesData::tsOutput);
        // exportForm() names two of these groups in its "groups" option, so a renamed group has to
        // be changed there too.
        Session().data()->createSelectionGroup(QStringLiteral("G_NIST610"), SelectionGroup::sgReferenceMaterial);
        Session().data()->createSelectionGroup(QStringLiteral("Z_91500"), SelectionGroup::sgReferenceMaterial);
        Session().data()->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
    }

    void chooserOpen()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Channels"));
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Channels:")));
        auto *combo = new ChannelsComboBox;
        combo->setMinimumWidth(220);
        layout->addWidget(combo);
        // With several choices allowed, the rows in the submenus are check boxes.
        combo->setExclusive(false);
        combo->selectChannels({QStringLiteral("Pb206"), QStringLiteral("U238")});
        // Away from the corner of the screen, so the margin that saveScreenArea() adds still lies
        // on it.
        window.move(100, 100);
        window.show();
        // The position on screen is settled only once the window is shown, and mapToGlobal() below
        // depends on it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        ChannelsMenu *menu = combo->menu();
        // Rebuilding replaces the rows, so it comes before any action is fetched from the menu.
        menu->rebuild();
        menu->setMinimumWidth(combo->width());
        // The point (0, height) is the lower left corner of the combo box, so the menu hangs right
        // below it.
        menu->popup(combo->mapToGlobal(QPoint(0, combo->height())));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // The search field has to stay the first entry of the menu and the default widget of its
        // action.
        auto *search =
            qobject_cast<QLineEdit *>(qobject_cast<QWidgetAction *>(menu->actions().first())->defaultWidget());
        // Typing raises textEdited, which setText() would not. "Pb" hides U238 and keeps the three
        // lead inputs, and both outputs also contain it.
        QTest::keyClicks(search, QStringLiteral("Pb"));
        // The first entry after the search field. It has to carry a submenu, which is opened next.
        QAction *input = menu->actions().at(1);
        menu->setActiveAction(input);
        QMenu *submenu = input->menu();
        // Opens the submenu at the right edge of its row, where it would appear under the mouse.
        submenu->popup(menu->mapToGlobal(menu->actionGeometry(input).topRight()));
        QVERIFY(QTest::qWaitForWindowExposed(submenu));
        // Being exposed does not mean that drawing is finished, and the screen is read as it is at
        // that moment.
        QTest::qWait(300);
        QVERIFY(saveScreenArea({&window, menu, submenu}, QStringLiteral("chooser-open.png")));
        submenu->hide();
        menu->hide();
    }

    void exportForm()
    {
        ExportFileWidget form;
        // The group and channel lists end in a semicolon, which is how the form itself writes
        // them. "reportRMVals" is listed because a map without it unticks its box.
        form.setExportConfig(ExportConfig(QStringLiteral("Export"), QDateTime::currentDateTime(),
                                          QDateTime::currentDateTime(), 1,
                                          {{"stats", true},
                                           {"excel", true},
                                           {"groups", "Z_91500;Zircons;"},
                                           {"channels", "Outputs;"},
                                           {"mean", true},
                                           {"se", true},
                                           {"prop2SE", true},
                                           {"reportRMVals", true},
                                           {"maskLODString", "BelowLOD"},
                                           {"sorting", "by group then time"}}));
        // As the session window shows it: the buttons below the options.
        auto *main = form.findChild<QVBoxLayout *>(QStringLiteral("mainLayout"));
        // Looked up before takeAt(), which leaves the layout without a parent, so that findChild()
        // would no longer reach it.
        auto *buttons = form.findChild<QHBoxLayout *>(QStringLiteral("buttonLayout"));
        // Item 0 is the button row. takeAt() hands it over without deleting it, so the same layout
        // can be added again at the end.
        main->takeAt(0);
        main->addLayout(buttons);
        form.findChild<QPushButton *>(QStringLiteral("favButton"))->setText(QStringLiteral("Set as default"));
        form.setWindowTitle(QStringLiteral("Export Data"));
        form.show();
        form.resize(800, 800);
        MIRELO_SCREENSHOT(&form, QStringLiteral("export-form.png"));
    }

    void presetsManager()
    {
        // The presets are stored before the manager is given its group, and under the same group
        // name. They stay in the settings after the slot.
        QSettings settings;
        settings.beginGroup(QStringLiteral("Filters"));
        settings.setValue(QStringLiteral("Zircons only"), QVariantMap{{"groupTypes", 4}});
        settings.setValue(QStringLiteral("Outputs with U"), QVariantMap{{"channelString", "U"}});
        settings.setValue(QStringLiteral("RM results > 10"), QVariantMap{{"orFilters", false}});
        // Closes the group, or later keys of this object would also land under "Filters".
        settings.endGroup();
        PresetsManager manager;
        manager.setPresetsGroup(QStringLiteral("Filters"));
        manager.setWindowTitle(QStringLiteral("Filter presets"));
        manager.resize(308, 418);
        MIRELO_SCREENSHOT(&manager, QStringLiteral("presets-manager.png"));
    }

    void banner()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Images"));
        window.resize(600, 360);
        auto *layout = new QVBoxLayout(&window);
        auto *text = new QTextEdit(QStringLiteral("Thumbnails of 24 element maps."));
        layout->addWidget(text);
        // The message gets the window as an argument and is not put into the layout, so the text
        // keeps the full space beneath it.
        auto *message =
            new OverlayMessage(&window, OverlayMessage::Info, QStringLiteral("Processing images..."), 0, 0.7f, 40, 10);
        auto *progress = new QProgressBar;
        // A new progress bar runs from 0 to 100, so this shows 40 %.
        progress->setValue(40);
        progress->setMaximumWidth(160);
        message->addButton(progress);
        message->addButton(new QPushButton(QStringLiteral("Abort update")));
        message->show();
        MIRELO_SCREENSHOT(&window, QStringLiteral("banner.png"));
    }

    void lightBox()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Preferences"));
        window.resize(520, 320);
        auto *layout = new QVBoxLayout(&window);
        QWidget *form = sampleForm(&window);
        layout->addWidget(form);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Made once the window is shown, when the layout has given the form its size.
        auto *box = new QLightBoxWidget(form, true);
        auto *boxLayout = new QVBoxLayout(box);
        auto *notice = new QLabel(QStringLiteral("No preferences match the search."));
        notice->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 16px; }"));
        notice->setAlignment(Qt::AlignCenter);
        boxLayout->addWidget(notice);
        box->show();
        MIRELO_SCREENSHOT(&window, QStringLiteral("lightbox.png"));
    }

    void popup()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Without a parent the popup is a window of its own. It lives on the stack and goes at the
        // end of the slot.
        PopupWidget popup(nullptr, 260, 130, 1);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("Spot size: 25 µm")));
        layout->addWidget(new QLabel(QStringLiteral("Repetition rate: 10 Hz")));
        layout->addWidget(new QPushButton(QStringLiteral("Apply")));
        popup.setWidget(content);
        // Half way across and a quarter down: (960, 270) on a screen of 1920 x 1080. This call
        // must also show the popup, since the wait below follows with no show() between.
        popup.pointTo(QPoint(screen.width() / 2, screen.height() / 4));
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QTest::qWait(200);
        QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR));
        const QString path = testPath(MIRELO_SCREENSHOT_DIR "/popup.png");
        // grab() draws the widget itself, so other windows on the screen cannot get into this
        // picture.
        QVERIFY(popup.grab().save(path));
        QVERIFY(!isBlank(QImage(path)));
        popup.close();
    }

    void sectionExpanded()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Sections"));
        window.resize(420, 360);
        auto *layout = new QVBoxLayout(&window);
        auto *first = new SectionWidget(&window, QStringLiteral("Baseline"), 50);
        auto *body = new QVBoxLayout;
        // The form has no parent yet. It gets one when the layout that holds it is set on a
        // widget.
        body->addWidget(sampleForm(nullptr));
        first->setBodyLayout(body);
        auto *second = new SectionWidget(&window, QStringLiteral("Reference materials"), 50);
        auto *other = new QVBoxLayout;
        other->addWidget(new QLabel(QStringLiteral("G_NIST610, Z_91500")));
        second->setBodyLayout(other);
        layout->addWidget(first);
        layout->addWidget(second);
        // Takes up the spare height, so that both sections stay together at the top.
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The second section is left alone, so one picture shows an opened section above an
        // untouched one.
        first->toggleButton()->click();
        // Waits for the animation to end, or the picture would show the section half open.
        QTRY_COMPARE(first->animation()->state(), QAbstractAnimation::Stopped);
        MIRELO_SCREENSHOT(&window, QStringLiteral("section-expanded.png"));
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output must be included after it.
MIRELO_TEST(WidgetsScreenshots)
#include "screenshots.moc"
