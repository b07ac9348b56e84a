/*
 * Drives the Imaging tab's controls as a user would and checks what reaches the window's
 * ImageManager, its images and its thumbnails view. Panel builds the window and the scan; its
 * helpers set a control and emit the signal the window listens to, and the tests then read the
 * manager, or go the other way and read the controls after the manager or selection changed.
 * Drawing and the reactions to import signals finish later, so tests wait with imageAll() or
 * settle() before relying on them. The manager also holds a template image, whose settings new
 * images start with.
 */
#include "imaging/imagingfixture.h"
#include "messagecapture.h"
#include "modalanswer.h"
#include "testregistry.h"
#include "windowkit.h"

#include "base/elidedlabel.h"
#include "imaging/colorgradientcombobox.h"
#include "imaging/gradientpresets.h"
#include "imaging/image2d.h"
#include "imaging/imagecarousel.h"
#include "imaging/imagefilter.h"
#include "imaging/imagegraphicsitem2d.h"
#include "imaging/imagemanager.h"
#include "imaging/imagingexportwidget.h"
#include "imaging/imagingthumbnailsview.h"
#include "import/importhelper.h"
#include "log/log.h"
#include "widgets/channelscombobox.h"
#include "window/imagingoperations.h"

#include <QClipboard>
#include <QComboBox>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>

#include <cmath>

using namespace windowkit;
using MireloImaging::LimitType;

namespace {

// A session window imaging the small raster scan: group "Scan", channels A (mass 44), B (mass 43)
// and C (no mass).
struct Panel
{
    // The order of these members matters, as they are initialised from top to bottom. The window
    // comes before the scan because its group box takes in groups created while it lives; the
    // manager and view are plain pointers obtained from the window and must not be used after
    // window.reset().
    std::unique_ptr<PlenarWindow> window = std::make_unique<PlenarWindow>();
    imgfix::Scan scan = imgfix::buildScan();
    ImageManager *manager = window->imageManager();
    ImagingThumbnailsView *view = window->findChild<ImagingThumbnailsView *>();

    template <typename T> T *get(const char *name) const { return child<T>(window.get(), name); }

    // As a user's pick in a combo box: the item made current, then its text activated.
    void activate(QComboBox *box, int index) const
    {
        // Setting the index from code does not emit textActivated, which Qt sends for a user's
        // choice, so the signal is emitted by hand.
        box->setCurrentIndex(index);
        emit box->textActivated(box->itemText(index));
    }
    void chooseGroup(const QString &name) const
    {
        auto *box = get<QComboBox>("imagingGroupComboBox");
        // A name the box does not have gives index -1 and leaves no current item, while the signal
        // still carries the name.
        box->setCurrentIndex(box->findText(name));
        emit box->textActivated(name);
    }
    // Sends the complete list of checked channels, not an addition to the earlier one. The
    // chooser's own ticks stay as they were; a test that reads them back has to set them too.
    void check(const QList<QSharedPointer<TimeSeriesData>> &channels) const
    {
        emit get<ChannelsComboBox>("imageChannelsComboBox")->channelsChanged(channels);
    }
    QSharedPointer<TimeSeriesData> channel(const QString &name) const
    {
        return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    }
    // Every channel of the scan imaged; false when their thumbnails are not drawn in time.
    bool imageAll(const QList<QSharedPointer<TimeSeriesData>> &extra = {})
    {
        chooseGroup(QStringLiteral("Scan"));
        check(scan.channels + extra);
        // An idle view alone does not prove that anything was drawn, so the item of image A is
        // asked for as well. The image is looked up again at each poll.
        return QTest::qWaitFor([this] { return !view->isProcessing() && view->itemOf(image("A")); }, 20000);
    }
    QSharedPointer<MireloImage> image(const QString &name) const { return manager->imageByName(name); }
    // Needs thumbnails that are already drawn, so imageAll() comes first. Because the old
    // selection is cleared, an empty list leaves nothing selected.
    void select(const QStringList &names) const
    {
        view->scene()->clearSelection();
        for (const QString &name : names)
            view->itemOf(image(name))->setSelected(true);
    }
    QString lowerText() const { return get<QLineEdit>("lowerLimitLineEdit")->text(); }
    QString upperText() const { return get<QLineEdit>("upperLimitLineEdit")->text(); }
};

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// Finds the entry by its data, so neither the wording nor the order of the box matters. Gives -1
// when the rule is not offered.
int indexOfType(QComboBox *box, LimitType type)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).value<LimitType>() == type)
            return i;
    return -1;
}

LimitType currentType(QComboBox *box)
{
    return box->currentData().value<LimitType>();
}

// The setting a control changes, as text, of an image (or the manager's template for new ones).
QString stateOf(MireloImage &image, const QString &control)
{
    // Rule and limit are joined so that a change of either one shows in the text. Numbers are
    // written with six significant digits, so smaller differences go unnoticed.
    if (control.startsWith(QLatin1String("lower")))
        return QStringLiteral("%1 %2").arg(int(image.lowerLimitType())).arg(image.range().lower);
    if (control.startsWith(QLatin1String("upper")))
        return QStringLiteral("%1 %2").arg(int(image.upperLimitType())).arg(image.range().upper);
    // Any other control name means the gradient. Stops come in order of position, so equal
    // gradients give equal texts, for example "0:#000000 1:#ffffff" for black to white.
    QStringList stops;
    const auto colorStops = image.gradient().colorStops();
    for (auto it = colorStops.begin(); it != colorStops.end(); ++it)
        stops << QStringLiteral("%1:%2").arg(it.key()).arg(it.value().name());
    return stops.join(QLatin1Char(' '));
}

} // namespace

// What the Imaging tab's controls and the import reports do to the window's images.
class TestWindowImagingOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { freshStart(); }
    void cleanup()
    {
        // Windows close before the session is reset, so that none is still open on the data being
        // removed.
        closeTopLevels();
        imgfix::resetSession();
    }

    // Checked channels map the group the box shows, though it was never picked: the first group made
    // shows itself, and the next one shows itself when the picked group is deleted.
    void shownGroupMappedWithoutAPick()
    {
        Panel p;
        auto *groups = p.get<QComboBox>("imagingGroupComboBox");
        // The box and the manager disagree at this point: a group is shown, but the manager has
        // none until channels are checked.
        QCOMPARE(groups->currentText(), QStringLiteral("Scan"));
        QVERIFY(!p.manager->selectionGroup());
        p.check({p.channel("A"), p.channel("B")});
        QCOMPARE(p.manager->selectionGroup(), p.scan.group);
        QCOMPARE(p.manager->imageType(), MireloImaging::ImageType::CellSpace);
        QCOMPARE(p.manager->channelNames(), (QStringList{"A", "B"}));
        QCOMPARE(p.manager->imageCount(), 2);

        DataManager *data = Session().data();
        const auto other = data->createSelectionGroup(QStringLiteral("Other"), SelectionGroup::sgSample);
        imgfix::addSelection(other, imgfix::t0, imgfix::t0 + 1.0, QStringLiteral("Other1"));
        p.chooseGroup(QStringLiteral("Other"));
        QCOMPARE(p.manager->selectionGroup(), other);
        // Removing the picked group makes the box fall back to "Scan". The manager's group is
        // compared after the next check, which has to take the shown group again.
        data->removeSelectionGroup(other);
        settle();
        QCOMPARE(groups->currentText(), QStringLiteral("Scan"));
        p.check({p.channel("C")});
        QCOMPARE(p.manager->selectionGroup(), p.scan.group);
        // The new list replaces the old one, so A and B from the first check do not return with
        // the group.
        QCOMPARE(p.manager->channelNames(), QStringList{"C"});
        QCOMPARE(p.manager->imageCount(), 1);
    }

    // Back on a group, the boxes show what its maps are made with, as after a session is opened: the
    // group's own channels (so that one more ticked keeps the others) and the gradient.
    void boxesFollowTheGroup()
    {
        Panel p;
        auto *chooser = p.get<ChannelsComboBox>("imageChannelsComboBox");
        // Does both halves of a user's tick: selectChannels() sets what the chooser shows, and the
        // signal makes the window map those channels.
        const auto tick = [&](const QStringList &names) {
            chooser->selectChannels(names);
            QList<QSharedPointer<TimeSeriesData>> channels;
            for (const QString &name : names)
                channels << p.channel(name);
            emit chooser->channelsChanged(channels);
        };
        p.chooseGroup(QStringLiteral("Scan"));
        tick({"A", "C"});
        QCOMPARE(p.manager->imageCount(), 2);
        const auto other = Session().data()->createSelectionGroup(QStringLiteral("Other"), SelectionGroup::sgSample);
        imgfix::addSelection(other, imgfix::t0, imgfix::t0 + 1.0, QStringLiteral("Other1"));
        p.chooseGroup(QStringLiteral("Other"));
        // Gives the second group a different channel, so that A and C can reappear in the chooser
        // only by being restored for "Scan".
        tick({"B"});
        QCOMPARE(chooser->channelsString(), QStringLiteral("B"));
        // The gradient as a session's imaging state sets it.
        p.manager->setColorGradient(GradientPresets::gradientPreset(GradientPresets::gpBatlow), {});
        auto *gradients = p.get<ColorGradientComboBox>("gradientComboBox");
        // The gradient was set on the manager, past the box, which therefore still shows another
        // one. Without this check the last comparison could pass with no update at all.
        QVERIFY(gradients->currentText() != QStringLiteral("Batlow"));

        p.chooseGroup(QStringLiteral("Scan"));
        QCOMPARE(p.manager->channelNames(), (QStringList{"A", "C"}));
        QCOMPARE(chooser->channelsString(), QStringLiteral("A;C"));
        QCOMPARE(gradients->currentText(), QStringLiteral("Batlow"));
    }

    void groupAndChannels()
    {
        Panel p;
        QSignalSpy changed(p.manager, &ImageManager::allImagesChanged);
        p.chooseGroup(QStringLiteral("Scan"));
        QCOMPARE(p.manager->imageType(), MireloImaging::ImageType::CellSpace);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(p.manager->selectionGroup(), p.scan.group);
        // Choosing a group sets the group and the image type but makes no image while no channel
        // is checked.
        QCOMPARE(p.manager->imageCount(), 0);

        p.check({p.channel("A")});
        QCOMPARE(p.manager->channelNames(), QStringList{"A"});
        // One more channel checked: exactly the checked ones, the group and type as they were.
        p.check({p.channel("A"), p.channel("C")});
        QCOMPARE(p.manager->channelNames(), (QStringList{"A", "C"}));
        QCOMPARE(p.manager->imageCount(), 2);
        QCOMPARE(p.manager->selectionGroup(), p.scan.group);
        QCOMPARE(p.manager->imageType(), MireloImaging::ImageType::CellSpace);

        // A name that names no group: logged, nothing changed.
        p.manager->setImageType(MireloImaging::ImageType::FromSelections);
        // Emitted directly, since the box holds no such entry. The image type was moved to
        // FromSelections beforehand because a successful choice sets CellSpace, so a wrongly
        // accepted name would show.
        emit p.get<QComboBox>("imagingGroupComboBox")->textActivated(QStringLiteral("Gone"));
        QCOMPARE(p.manager->imageType(), MireloImaging::ImageType::FromSelections);
        QCOMPARE(p.manager->selectionGroup(), p.scan.group);
        QCOMPARE(p.manager->imageCount(), 2);
        bool logged = false;
        // Entries may be null. Message and origin must match in the same entry, so a like message
        // from another source file does not count.
        for (const auto &entry : MiLog().entries())
            logged = logged || (entry && entry->message().contains(QLatin1String("'Gone' doesn't exist")) &&
                                entry->origin().contains(QLatin1String("plenarwindow.cpp")));
        QVERIFY(logged);
    }

    // With no thumbnail selected a control sets every image and the default for new ones; with a
    // selection only the selected images.
    void targets_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("selected");
        // Five controls with three selections give 15 rows. targets() takes these names apart: the
        // beginning "lower" or "upper" picks the field, the ending "typed" or "rule" picks the
        // action, and anything else is the gradient. A new name has to fit that scheme.
        for (const char *control : {"lower typed", "upper typed", "lower rule", "upper rule", "gradient"}) {
            QTest::addRow("%s, none selected", control) << QString::fromLatin1(control) << QStringList();
            QTest::addRow("%s, B selected", control) << QString::fromLatin1(control) << QStringList{"B"};
            QTest::addRow("%s, A and C selected", control) << QString::fromLatin1(control) << QStringList{"A", "C"};
        }
    }

    void targets()
    {
        QFETCH(QString, control);
        QFETCH(QStringList, selected);
        Panel p;
        QVERIFY(p.imageAll());
        p.select(selected);
        const bool lower = control.startsWith(QLatin1String("lower"));
        auto *typeBox = p.get<QComboBox>(lower ? "lowerLimitTypeComboBox" : "upperLimitTypeComboBox");
        // A rule other than Value shown, so that typing a number has to switch it.
        typeBox->setCurrentIndex(indexOfType(typeBox, LimitType::TwoSDOfMedian));

        const QStringList names{"A", "B", "C"};
        // Read after the rule box was moved, so that whatever the move did is not taken for an
        // effect of the control under test.
        QMap<QString, QString> before;
        for (const QString &name : names)
            before[name] = stateOf(*p.image(name), control);
        const QString templateBefore = stateOf(p.manager->templateImage(), control);

        if (control.endsWith(QLatin1String("typed"))) {
            auto *edit = p.get<QLineEdit>(lower ? "lowerLimitLineEdit" : "upperLimitLineEdit");
            edit->clear();
            // Arrives key by key as "2", "2." and "2.5"; the last text decides the limit.
            QTest::keyClicks(edit, QStringLiteral("2.5"));
            QCOMPARE(currentType(typeBox), LimitType::Value);
        } else if (control.endsWith(QLatin1String("rule"))) {
            p.activate(typeBox, indexOfType(typeBox, LimitType::Percentile95));
        } else {
            auto *box = p.get<ColorGradientComboBox>("gradientComboBox");
            // Falls back to the entry at index 1 when there is no "Hot". The check at the end
            // therefore compares with the box's current data instead of a fixed gradient.
            p.activate(box, box->findText(QStringLiteral("Hot")) >= 0 ? box->findText(QStringLiteral("Hot")) : 1);
        }

        const QStringList expected = selected.isEmpty() ? names : selected;
        for (const QString &name : names) {
            const QString after = stateOf(*p.image(name), control);
            // Tests both directions at once: with A and C selected those two must differ from
            // before, and B must not.
            QVERIFY2((after != before[name]) == expected.contains(name), qPrintable(name + ": " + after));
        }
        // The template changes exactly when nothing is selected; otherwise later images would
        // inherit a setting meant for the selected ones.
        QCOMPARE(stateOf(p.manager->templateImage(), control) != templateBefore, selected.isEmpty());

        for (const QString &name : expected) {
            MireloImage &image = *p.image(name);
            if (control == QLatin1String("lower typed")) {
                QCOMPARE(image.lowerLimitType(), LimitType::Value);
                QCOMPARE(image.range().lower, 2.5);
            } else if (control == QLatin1String("upper typed")) {
                QCOMPARE(image.upperLimitType(), LimitType::Value);
                QCOMPARE(image.range().upper, 2.5);
            } else if (control == QLatin1String("lower rule")) {
                QCOMPARE(image.lowerLimitType(), LimitType::Percentile95);
            } else if (control == QLatin1String("upper rule")) {
                QCOMPARE(image.upperLimitType(), LimitType::Percentile95);
            } else {
                const auto *box = p.get<ColorGradientComboBox>("gradientComboBox");
                QCOMPARE(image.gradient().colorStops(), box->currentData().value<QCPColorGradient>().colorStops());
            }
        }
    }

    // None of these texts is a number as a whole, but "1,5" and "1e" begin with one. A conversion
    // that stopped at the first unfit character would read 1 and move the limit from 3 to 1.
    void nonNumberLimitIgnored_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("empty") << QString();
        QTest::newRow("decimal comma") << QStringLiteral("1,5");
        QTest::newRow("trailing exponent") << QStringLiteral("1e");
    }

    void nonNumberLimitIgnored()
    {
        QFETCH(QString, text);
        Panel p;
        QVERIFY(p.imageAll());
        p.select({"B"});
        // A fixed limit of 3 typed, then another rule chosen: the limit stays behind it.
        auto *edit = p.get<QLineEdit>("lowerLimitLineEdit");
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("3"));
        auto *typeBox = p.get<QComboBox>("lowerLimitTypeComboBox");
        p.activate(typeBox, indexOfType(typeBox, LimitType::TwoSDOfMean));
        // Confirms the starting point: the rule is no longer Value, yet the typed 3 is still
        // stored. Accepting the text below would switch the rule back to Value, which the later
        // checks would catch.
        QCOMPARE(p.image("B")->range().lower, 3.0);
        const QString templateState = stateOf(p.manager->templateImage(), QStringLiteral("lower"));

        // setText() does not count as a user's edit, so an extra x is added and then deleted with
        // a real key press. That makes the edit end in the text under test: "abcx" becomes "abc",
        // and "x" becomes the empty text.
        edit->setText(text + QLatin1Char('x'));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), text);
        QCOMPARE(p.image("B")->lowerLimitType(), LimitType::TwoSDOfMean);
        QCOMPARE(p.image("B")->range().lower, 3.0);
        QCOMPARE(currentType(typeBox), LimitType::TwoSDOfMean);
        QCOMPARE(stateOf(p.manager->templateImage(), QStringLiteral("lower")), templateState);
    }

    // The first selected image in display order (by mass, then the others by name) fills the controls.
    void selectionDisplay()
    {
        Panel p;
        // The extra channel tells the orders apart. By name alone the list would be A, Ab, B, C;
        // with masses 43 and 44 in front it is B, A, Ab, C.
        QVERIFY(p.imageAll({imgfix::addChannel(QStringLiteral("Ab"), 3 * imgfix::ramp())}));
        const QSharedPointer<MireloImage> b = p.image("B");
        // These settings go to B alone, so controls that show them must have been filled from B.
        p.manager->setLowerLimitType(LimitType::TwoSDOfMedian, {b});
        p.manager->setUpperLimitType(LimitType::Percentile99, {b});
        const QCPColorGradient hot(QCPColorGradient::gpHot);
        p.manager->setColorGradient(hot, {b});
        QVERIFY(!b->data()->is_empty());

        // Selected in a different order from the expected one, to show that the order of picking
        // has no influence.
        p.select({"C", "Ab", "A", "B"});
        QCOMPARE(p.get<ElidedLabel>("selectionLabel")->text(), QStringLiteral("B, A, Ab, C"));
        // limits() gives the numbers that B's rules lead to, and the fields show them with six
        // significant digits.
        const QCPRange limits = b->limits();
        QVERIFY(limits.upper > limits.lower);
        QCOMPARE(p.lowerText(), QString::number(limits.lower, 'g', 6));
        QCOMPARE(p.upperText(), QString::number(limits.upper, 'g', 6));
        QCOMPARE(currentType(p.get<QComboBox>("lowerLimitTypeComboBox")), LimitType::TwoSDOfMedian);
        QCOMPARE(currentType(p.get<QComboBox>("upperLimitTypeComboBox")), LimitType::Percentile99);
        QCOMPARE(p.get<ColorGradientComboBox>("gradientComboBox")->gradient().colorStops(), hot.colorStops());

        // One image: its limits, also after they changed behind the fields' back.
        p.select({"A"});
        p.manager->setUpperLimit(1234.5678, {p.image("A")});
        p.manager->setUpperLimitType(LimitType::Value, {p.image("A")});
        p.get<QLineEdit>("upperLimitLineEdit")->clear();
        // The selection itself stays the same, so its signal is emitted by hand to make the
        // cleared field fill again. The limit 1234.5678 comes back as 1234.57, rounded to six
        // digits.
        p.view->scene()->selectionChanged();
        QCOMPARE(p.get<ElidedLabel>("selectionLabel")->text(), QStringLiteral("A"));
        QCOMPARE(p.upperText(), QStringLiteral("1234.57"));

        child<QToolButton>(p.window.get(), "clearSelectionButton")->click();
        QVERIFY(p.view->scene()->selectedItems().isEmpty());
        // With nothing selected there is no single image whose limits could be shown, so the
        // fields are empty and the label reads "All".
        QCOMPARE(p.lowerText(), QString());
        QCOMPARE(p.upperText(), QString());
        QCOMPARE(p.get<ElidedLabel>("selectionLabel")->text(), QStringLiteral("All"));
    }

    void gapFilling()
    {
        Panel p;
        QVERIFY(p.imageAll());
        auto *button = p.get<QToolButton>("fillGapsButton");
        const int spot = p.manager->pixelsPerSpot();
        button->setChecked(true);
        QCOMPARE(p.manager->templateImage().filters().size(), 1);
        const QSharedPointer<ImageFilter> filter = p.manager->templateImage().filters().first();
        // Shared pointers compare by address: the template and the three images hold one and the
        // same filter, so changing its settings affects all of them.
        for (const char *name : {"A", "B", "C"})
            QCOMPARE(p.image(name)->filters(), QList<QSharedPointer<ImageFilter>>{filter});
        QJsonObject settings;
        filter->toJson(settings);
        QCOMPARE(settings.value("Method").toString(), QStringLiteral("Mean"));
        QCOMPARE(settings.value("Shape").toString(), QStringLiteral("Square"));
        // The filter covers as many rows and columns as the manager has pixels per spot.
        QCOMPARE(settings.value("Rows").toInt(), spot);
        QCOMPARE(settings.value("Cols").toInt(), spot);
        QCOMPARE(settings.value("Replace").toBool(), false);
        QCOMPARE(settings.value("Surrounded").toBool(), true);

        button->setChecked(false);
        QVERIFY(p.manager->templateImage().filters().isEmpty());
        QVERIFY(p.image("A")->filters().isEmpty());
        // Again on: the same object with its first settings.
        filter->fromJson(QJsonObject{{"Method", "Median"}, {"Shape", "Square"}, {"Rows", 2}, {"Cols", 2}});
        // The method was changed to Median while the button was off. A filter made anew would
        // report Mean again, so Median proves that the old object was reused.
        button->setChecked(true);
        QCOMPARE(p.image("B")->filters(), QList<QSharedPointer<ImageFilter>>{filter});
        QJsonObject again;
        filter->toJson(again);
        QCOMPARE(again.value("Method").toString(), QStringLiteral("Median"));
    }

    void thumbnailSizeAndViewer()
    {
        Panel p;
        QVERIFY(p.imageAll());
        child<QTabWidget>(p.window.get(), "tabWidget")->setCurrentIndex(1);
        p.window->show();
        // The window has to be really shown, because isVisible() on the carousel depends on its
        // parents as well.
        QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
        auto *smaller = p.get<QToolButton>("thumbnailsSmallerButton");
        auto *bigger = p.get<QToolButton>("thumbnailsBiggerButton");
        QSignalSpy resized(p.manager, &ImageManager::allImagesChangedNoSetup);
        const double start = p.manager->thumbnailFraction();
        for (int i = 0; i < 10; ++i)
            smaller->click();
        QCOMPARE(resized.count(), 10);
        // Ten clicks divide the fraction by 1.2 to the power of 10, about 6.19; the one click back
        // leaves nine steps, about 5.16. The ratio is compared with a small tolerance because
        // rounding adds up over the steps.
        QVERIFY(qAbs(p.manager->thumbnailFraction() / (start / std::pow(1.2, 10)) - 1) < 1e-5);
        bigger->click();
        QVERIFY(qAbs(p.manager->thumbnailFraction() / (start / std::pow(1.2, 9)) - 1) < 1e-5);

        auto *carousel = p.window->findChild<ImageCarousel *>();
        // Stands in for a double click on the thumbnail. While the large image is open the size
        // buttons are disabled, and Escape has to enable them again.
        emit p.view->imageDoubleClicked(p.image("B"));
        QVERIFY(carousel->isVisible());
        QCOMPARE(carousel->currentName(), QStringLiteral("B"));
        QVERIFY(!smaller->isEnabled() && !bigger->isEnabled());
        QTest::keyClick(carousel, Qt::Key_Escape);
        QVERIFY(!carousel->isVisible());
        QVERIFY(smaller->isEnabled() && bigger->isEnabled());
    }

    // The picture on the clipboard has the size of the copied scene's rectangle.
    void copy()
    {
        Panel p;
        QVERIFY(p.imageAll());
        p.window->resize(1000, 700);
        p.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
        child<QTabWidget>(p.window.get(), "tabWidget")->setCurrentIndex(1);
        // The scene gets its extent some time after the window is shown, and the size comparison
        // below needs one that is not empty.
        QTRY_VERIFY(!p.view->scene()->sceneRect().isEmpty());
        auto *button = p.get<QToolButton>("copyImagingButton");
        {
            // The block limits the capture to this click; the second click gets its own, so
            // neither can pass on the other's message.
            MessageCapture capture;
            button->click();
            QVERIFY(capture.contains(QStringLiteral("Copy thumbnails...")));
        }
        const QSize thumbnails = p.view->scene()->sceneRect().size().toSize();
        QVERIFY(!thumbnails.isEmpty());
        QCOMPARE(QApplication::clipboard()->image().size(), thumbnails);

        auto *carousel = p.window->findChild<ImageCarousel *>();
        emit p.view->imageDoubleClicked(p.image("A"));
        settle();
        const QSize detailed = carousel->imageView()->scene()->sceneRect().size().toSize();
        // The two sizes must differ, or the last comparison could not tell which scene was copied.
        QVERIFY(!detailed.isEmpty() && detailed != thumbnails);
        {
            MessageCapture capture;
            button->click();
            QVERIFY(capture.contains(QStringLiteral("Copy detailed image...")));
        }
        QCOMPARE(QApplication::clipboard()->image().size(), detailed);
    }

    void exportWindow()
    {
        Panel p;
        QString title, text;
        {
            // The message box keeps click() from returning until it is closed, so the answer has
            // to be prepared first. Title and text are copied out while the box is still there.
            appkit::ModalAnswer answer([&](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                title = box->windowTitle();
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            });
            p.get<QToolButton>("exportImagingButton")->click();
            QCOMPARE(answer.answered(), 1);
        }
        QCOMPARE(title, QStringLiteral("Imaging"));
        QCOMPARE(text, QStringLiteral("No images to export!"));
        QVERIFY(!p.window->findChild<ImagingExportWidget *>());

        QVERIFY(p.imageAll());
        p.get<QToolButton>("exportImagingButton")->click();
        QPointer<ImagingExportWidget> form;
        // The form has no parent, so it is searched among the application's top-level widgets and
        // not below the window.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<ImagingExportWidget *>(widget))
                form = found;
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QVERIFY(!form->parentWidget());
        QVERIFY(form->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(form->size(), QSize(600, 400));
        QCOMPARE(form->windowTitle(), QStringLiteral("Imaging Export"));

        // Closing hides the session window and keeps the form; destroying it closes the form.
        p.window->setProperty("CloseWithoutSaving", true);
        p.window->close();
        // Runs pending deletions, so that a form still alive afterwards has truly outlived the
        // closing of the window.
        settle();
        QVERIFY(form);
        // From here on the panel's manager and view pointers are dangling. A form with
        // WA_DeleteOnClose is hidden at once but deleted through the event loop, hence visibility
        // is checked before settle() and the null pointer after it.
        p.window.reset();
        QVERIFY(!form->isVisible());
        settle();
        QVERIFY(form.isNull());
    }

    void liveImport()
    {
        Panel p;
        // Nothing imaged: nothing to follow.
        p.chooseGroup(QStringLiteral("Scan"));
        // Emitted without an import, so the test sees just the window's reaction to the signal.
        emit ImportHelper::instance()->smartImportFinished();
        settle();
        QVERIFY(p.manager->channels().isEmpty());
        QCOMPARE(p.manager->imageCount(), 0);

        p.check({p.channel("A")});
        const auto added = imgfix::addChannel(QStringLiteral("D"), imgfix::ramp());
        p.manager->setImageType(MireloImaging::ImageType::FromSelections);
        emit ImportHelper::instance()->smartImportFinished();
        // Nothing has changed yet right after the signal: the window does its work later from the
        // event loop.
        QCOMPARE(p.manager->channelNames(), QStringList{"A"});
        settle();
        QCOMPARE(p.manager->imageType(), MireloImaging::ImageType::CellSpace);
        QCOMPARE(p.manager->selectionGroup(), p.scan.group);
        // Although A alone was checked, the finished import brings in all four channels, D among
        // them. They are sorted because their order is not tested here.
        QCOMPARE(sorted(p.manager->channelNames()), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(p.manager->imageCount(), 4);
    }

    void newData()
    {
        Panel p;
        Session().data()->createSelectionGroup(QStringLiteral("Other"), SelectionGroup::sgSample);
        p.chooseGroup(QStringLiteral("Scan"));
        p.check({p.channel("B"), p.channel("C")});
        QTRY_VERIFY_WITH_TIMEOUT(!p.view->isProcessing(), 20000);
        // Holding the old image keeps it alive, so a new one cannot take over its address and look
        // like the same object.
        const QSharedPointer<MireloImage> old = p.image("B");
        p.manager->setImageType(MireloImaging::ImageType::FromSelections);
        QSignalSpy cleared(p.manager, &ImageManager::imagesCleared);

        emit ImportHelper::instance()->newDataAvailable();
        // The images are not cleared inside the signal; afterwards exactly one clearing is
        // expected, so the rebuild must not run twice.
        QVERIFY(cleared.isEmpty());
        settle();
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(p.manager->selectionGroup(), p.scan.group);
        QCOMPARE(p.manager->channelNames(), (QStringList{"B", "C"}));
        QCOMPARE(p.manager->imageCount(), 2);
        QVERIFY(p.image("B") != old);
        // New data keeps the image type, unlike smartImportFinished, which puts it back to
        // CellSpace.
        QCOMPARE(p.manager->imageType(), MireloImaging::ImageType::FromSelections);
        auto *groups = p.get<QComboBox>("imagingGroupComboBox");
        // The two groups must be listed once each, with the former choice still current.
        QCOMPARE(groups->count(), 2);
        QCOMPARE(groups->currentText(), QStringLiteral("Scan"));
    }

    // The overview's scene reports its emptied selection while the window goes.
    void destroyedWithSelection()
    {
        Panel p;
        QVERIFY(p.imageAll());
        p.select({"A", "B"});
        // The label proves that the window has taken in the selection, B first because of its
        // lower mass.
        QCOMPARE(p.get<ElidedLabel>("selectionLabel")->text(), QStringLiteral("B, A"));
        // There is nothing to compare afterwards: the test passes when destroying the window, and
        // running the events left over from it, does not crash.
        p.window.reset();
        settle();
    }
};

MIRELO_TEST(TestWindowImagingOps)
#include "tst_windowimagingops.moc"
