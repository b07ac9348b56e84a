/*
 * Opens the settings forms of the image filters, works their sliders, boxes and line edits, and
 * checks what reaches the filter: its parameters, its hash and its changed signal. Each test gets
 * a filter from createImageFilter without a manager, takes the form from settingsWidget and finds
 * the controls by type and position, by an entry or by object name. Signals that Qt sends only
 * when a user picks an entry are emitted by hand, since setting a value from code does not send
 * them.
 */
#include "messagecapture.h"
#include "testregistry.h"

#include "createimagefilter.h"
#include "imagefilterbox2d.h"
#include "imagefilterconvolution.h"
#include "imagefilterdeconvolution.h"
#include "imagefilterexpandbyinterpolating.h"
#include "imagefilterlinesmooth.h"
#include "imagefilterreplacenull.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

using MireloImaging::ImageFilterType;

namespace {

// The index follows the order of the object tree, so a control added to a form can shift the
// positions used below. Past the end the result is null.
template <typename T> T *child(QWidget *form, int index = 0)
{
    const QList<T *> all = form->findChildren<T *>();
    return index < all.size() ? all.at(index) : nullptr;
}

// Finds a combo box by one of its entries, which does not depend on its position. If two boxes
// hold the entry, the first one is taken.
QComboBox *comboWith(QWidget *form, const QString &item)
{
    for (QComboBox *combo : form->findChildren<QComboBox *>())
        if (combo->findText(item) >= 0)
            return combo;
    return nullptr;
}

} // namespace

// The filters' settings forms, driven as a user would.
class TestImageFilterForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openingAFormEmitsNothing()
    {
        // The numbers 6, 7 and 9 are left out because the factory throws for them.
        for (int t : {0, 1, 2, 3, 4, 5, 8, 10, 11}) {
            QSharedPointer<ImageFilter> filter = createImageFilter(ImageFilterType(t), nullptr);
            // The spy is set before the form is built, so a signal sent while the controls are
            // being filled would be counted.
            QSignalSpy changed(filter.data(), &ImageFilter::changed);
            std::unique_ptr<QWidget> form(filter->settingsWidget());
            QVERIFY(form);
            // Without a parent the form belongs to the caller, which is why a unique_ptr holds it.
            QVERIFY(!form->parent());
            QCOMPARE(changed.count(), 0);
        }
    }

    void sizeSliders()
    {
        QSharedPointer<ImageFilter> filter = createImageFilter(ImageFilterType::Box2D, nullptr);
        QSignalSpy changed(filter.data(), &ImageFilter::changed);
        std::unique_ptr<QWidget> form(filter->settingsWidget());
        QSlider *rows = child<QSlider>(form.get(), 0);
        QCOMPARE(rows->minimum(), 3);
        QCOMPARE(rows->maximum(), 21);
        QCOMPARE(rows->singleStep(), 2);
        rows->setValue(7);
        QCOMPARE(filter.staticCast<ImageFilterBox2D>()->rows(), 7);
        QCOMPARE(changed.count(), 1);
        // The hash is 7 rows times the 3 columns left at their default.
        QCOMPARE(filter->hash(), 21u);
        // A stored value outside the range is shown clamped and kept until the slider moves.
        filter->fromJson({{"Rows", 40}, {"Cols", 3}});
        std::unique_ptr<QWidget> again(filter->settingsWidget());
        QCOMPARE(child<QSlider>(again.get(), 0)->value(), 21);
        QCOMPARE(filter.staticCast<ImageFilterBox2D>()->rows(), 40);
        QSharedPointer<ImageFilter> line = createImageFilter(ImageFilterType::BoxSmoothRows, nullptr);
        std::unique_ptr<QWidget> lineForm(line->settingsWidget());
        child<QSlider>(lineForm.get())->setValue(9);
        QCOMPARE(line.staticCast<ImageFilterLineSmooth>()->n(), 9);
    }

    void replaceNullForm()
    {
        QSharedPointer<ImageFilter> filter = createImageFilter(ImageFilterType::ReplaceNull, nullptr);
        QSignalSpy changed(filter.data(), &ImageFilter::changed);
        std::unique_ptr<QWidget> form(filter->settingsWidget());
        QComboBox *method = comboWith(form.get(), QStringLiteral("Weighted mean"));
        QCOMPARE(method->currentText(), QStringLiteral("Mean"));
        method->setCurrentIndex(1);
        // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user,
        // so the signal is sent by hand.
        emit method->activated(1);
        QLineEdit *x = child<QLineEdit>(form.get(), 0);
        x->clear();
        QTest::keyClicks(x, QStringLiteral("5"));
        child<QCheckBox>(form.get(), 0)->click();
        QJsonObject json;
        filter->toJson(json);
        QCOMPARE(json.value("Method").toString(), QStringLiteral("Weighted mean"));
        QCOMPARE(json.value("Rows").toInt(), 5);
        QCOMPARE(json.value("Replace").toBool(), true);
        // Three changes: the method, the typed 5 and the check box. Emptying the line edit with
        // clear() must not count as one.
        QCOMPARE(changed.count(), 3);
        // The text is now "5x", which is not a whole number, so the stored row count falls to 0
        // instead of staying at 5.
        QTest::keyClicks(x, QStringLiteral("x"));
        filter->toJson(json);
        QCOMPARE(json.value("Rows").toInt(), 0);
    }

    void expandForm()
    {
        QSharedPointer<ImageFilter> filter = createImageFilter(ImageFilterType::ExpandByInterpolating, nullptr);
        QSignalSpy changed(filter.data(), &ImageFilter::changed);
        std::unique_ptr<QWidget> form(filter->settingsWidget());
        QRadioButton *rows = child<QRadioButton>(form.get(), 1);
        // The text check guards the position: the test goes on only if the second radio button is
        // the one for rows.
        QCOMPARE(rows->text(), QStringLiteral("Expand rows to match columns"));
        QVERIFY(child<QRadioButton>(form.get(), 0)->isChecked());
        MessageCapture messages;
        rows->click();
        QVERIFY(filter.staticCast<ImageFilterExpandByInterpolating>()->expandRows());
        QCOMPARE(changed.count(), 1);
        QVERIFY(messages.contains(QStringLiteral("Toggled")));
        child<QRadioButton>(form.get(), 0)->click();
        QVERIFY(!filter.staticCast<ImageFilterExpandByInterpolating>()->expandRows());
    }

    void convolutionForm()
    {
        QSharedPointer<ImageFilter> filter = createImageFilter(ImageFilterType::Convolution, nullptr);
        auto conv = filter.staticCast<ImageFilterConvolution>();
        QSignalSpy changed(filter.data(), &ImageFilter::changed);
        std::unique_ptr<QWidget> form(filter->settingsWidget());
        QCOMPARE(form->findChildren<QLineEdit *>().size(), 9);
        QSlider *dim = child<QSlider>(form.get());
        // Slider position 0 goes with a 3 x 3 kernel and position 1 with 5 x 5, which is why 9 and
        // then 25 line edits are expected.
        QCOMPARE(dim->value(), 0);
        dim->setValue(1);
        QCOMPARE(conv->kernel().n_rows, arma::uword(5));
        // Growing keeps the old cells at their row and column: the centre value 5 stays at (1, 1),
        // and the new cells to the right and below are 0.
        QCOMPARE(conv->kernel()(1, 1), 5.0f);
        QCOMPARE(conv->kernel()(4, 4), 0.0f);
        QCOMPARE(form->findChildren<QLineEdit *>().size(), 25);
        emit comboWith(form.get(), QStringLiteral("Box blur"))->textActivated(QStringLiteral("Box blur"));
        // A preset brings its own size, so choosing one also moves the slider: back to 3 x 3 here,
        // to 5 x 5 below.
        QCOMPARE(dim->value(), 0);
        QCOMPARE(conv->kernel()(0, 0), 1.0f / 9);
        emit comboWith(form.get(), QStringLiteral("Box blur"))->textActivated(QStringLiteral("Unsharp masking 5x5"));
        QCOMPARE(dim->value(), 1);
        QCOMPARE(conv->kernel()(2, 2), 476.0f / 256);
        // The object name holds the row and then the column of the kernel cell.
        QLineEdit *cell = form->findChild<QLineEdit *>(QStringLiteral("cell_0_1"));
        cell->clear();
        QTest::keyClicks(cell, QStringLiteral("2.5"));
        QCOMPARE(conv->kernel()(0, 1), 2.5f);
        // Six fits one signal for the slider, one for each of the two presets and one for each of
        // the three keys in 2.5. A preset that signalled again for the slider it moves would raise
        // the count.
        QCOMPARE(changed.count(), 6);
    }

    void deconvolutionForm()
    {
        QSharedPointer<ImageFilter> filter = createImageFilter(ImageFilterType::Deconvolution, nullptr);
        auto deconv = filter.staticCast<ImageFilterDeconvolution>();
        QSignalSpy changed(filter.data(), &ImageFilter::changed);
        std::unique_ptr<QWidget> form(filter->settingsWidget());
        QSpinBox *rows = child<QSpinBox>(form.get(), 0);
        QSpinBox *cols = child<QSpinBox>(form.get(), 1);
        QCOMPARE(rows->value(), 7);
        rows->setValue(3);
        cols->setValue(3);
        // The pattern picks the kernel cells alone, since the form has a further line edit for
        // epsilon.
        QCOMPARE(form->findChildren<QLineEdit *>(QRegularExpression(QStringLiteral("^cell_"))).size(), 9);
        emit comboWith(form.get(), QStringLiteral("d^-2"))->textActivated(QStringLiteral("d^-2"));
        // In a 3 x 3 kernel the centre and the four edge cells weigh 1 and the corners 1/2, so the
        // sum is 7: the centre becomes 1/7 and a corner 1/14.
        QVERIFY(std::fabs(deconv->kernel()(1, 1) - 1.0f / 7) < 1e-6f);
        QVERIFY(std::fabs(deconv->kernel()(2, 2) - 1.0f / 14) < 1e-6f);
        child<QSpinBox>(form.get(), 2)->setValue(4);
        QCOMPARE(deconv->iterations(), 4);
        // The epsilon field is found by the default value it shows, so it has to be looked up
        // before anything is typed into it.
        QLineEdit *epsilon = nullptr;
        for (QLineEdit *edit : form->findChildren<QLineEdit *>())
            if (edit->text() == QLatin1String("1e-15"))
                epsilon = edit;
        QVERIFY(epsilon);
        epsilon->clear();
        QTest::keyClicks(epsilon, QStringLiteral("0.5"));
        QCOMPARE(deconv->filterEpsilon(), 0.5f);
        emit comboWith(form.get(), QStringLiteral("Top"))->textActivated(QStringLiteral("Left"));
        // "Left" empties the columns left of the centre, and what remains is scaled so that the
        // sum is 1 again.
        QCOMPARE(deconv->kernel()(1, 0), 0.0f);
        QVERIFY(std::fabs(arma::accu(deconv->kernel()) - 1.0f) < 1e-6f);
        // Six edits were made: rows, columns, shape, iterations, epsilon and side. Typing may
        // signal for each key, so this is a lower limit.
        QVERIFY(changed.count() >= 6);
    }
};

MIRELO_TEST(TestImageFilterForms)
#include "tst_filterforms.moc"
