/*
 * Checks which modules and settings panels the shared data processor hands out, and how the
 * settings fields react to the wheel. The first test tells each scheme's panel by its widget type.
 * The second shows the real dialog and sends wheel events straight to two fields without focus,
 * then to the spin box with it.
 */
#include "dataprocessor.h"
#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "schemesettingsdialog.h"
#include "testregistry.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"
#include "upbsettingswidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

// The holder with widgets linked in: the makers registered by their libraries give it its QA/QC
// modules and the schemes their settings panels.
class TestSchemeHolder : public QObject
{
    Q_OBJECT

private slots:
    void modulesAndPanels()
    {
        DataProcessor *holder = DataProcessor::instance();
        QVERIFY(holder->secondaryCheck());
        QVERIFY(holder->concordiaAge());
        // The test owns the panel it is given, so the unique_ptr deletes it.
        const std::unique_ptr<QWidget> uPb(holder->uPbGeochronology()->settingsWidget());
        QVERIFY(qobject_cast<UPbSettingsWidget *>(uPb.get()));
        const std::unique_ptr<QWidget> traceElements(holder->traceElements()->PTsettingsWidget());
        QVERIFY(qobject_cast<QLabel *>(traceElements.get()));
    }

    // The wheel over the settings panel scrolls it: a field changes only when it has the focus.
    void wheelOnlyWhenFocused()
    {
        SchemeSettingsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *cutoff = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("UIsotopeCutoff"));
        auto *mode = dialog.findChild<QComboBox *>(QStringLiteral("UIsotopeMode"));
        QVERIFY(cutoff && mode);
        cutoff->setValue(2000000);
        mode->setCurrentIndex(0);
        const auto wheel = [](QWidget *w) {
            const QPointF at(w->width() / 2.0, w->height() / 2.0);
            // An angle delta of -120 is one notch down, which would lower a spin box or move a
            // combo box on from index 0.
            QWheelEvent event(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &event);
        };
        wheel(cutoff);
        wheel(mode);
        QCOMPARE(cutoff->value(), 2000000.0);
        QCOMPARE(mode->currentIndex(), 0);
        QVERIFY(!cutoff->hasFocus());
        // StrongFocus accepts Tab and clicks but, unlike WheelFocus, does not let the wheel itself
        // give the field focus.
        QCOMPARE(cutoff->focusPolicy(), Qt::StrongFocus);

        // A widget gets keyboard focus only in the active window, and activation may need the
        // event loop, hence the retrying check.
        QApplication::setActiveWindow(&dialog);
        cutoff->setFocus();
        QTRY_VERIFY(cutoff->hasFocus());
        wheel(cutoff);
        QVERIFY(cutoff->value() < 2000000.0);
    }
};

MIRELO_TEST(TestSchemeHolder)
#include "tst_schemeholder.moc"
