/*
 * Sets values through the editors of the U-Pb settings widget and reads them back from the scheme,
 * the session and the program's settings. Editors are found by setting name and the model box by
 * object name, so those names are part of what is tested. One test runs the scheme on a worker
 * thread, takes it back and compares the panel's note with the methods the run used. The last test
 * needs no scheme: it fills a down-hole record by hand and counts the points the view draws.
 */
#include "async/handover.h"
#include "dataprocessor.h"
#include "downholeview.h"
#include "testregistry.h"
#include "upbfixture.h"
#include "upbsettingswidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QtConcurrent>
#include <QtTest>

// The U-Pb settings panel offscreen: each field writes its setting into the scheme and the session, the
// model of a ratio into its down-hole record, and the laser-log note follows the session.
class TestUPbPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, so no session data carry over from one to the
    // next.
    void init() { upbt::clearSession(); }

    void fieldsWriteTheSettings()
    {
        // The material is stored before the panel is built, so that its name is there when the
        // panel fills its list.
        upbt::setReferenceMaterial(600.0, QString(), QStringLiteral("Z_Test600"));
        UPbGeochronology scheme;
        UPbSettingsWidget panel(&scheme);
        // The panel is never shown, so isVisible() would be false for its children. isVisibleTo()
        // tells whether the note would appear along with the panel.
        QVERIFY(panel.laserLogNote()->isVisibleTo(&panel));

        auto *material = qobject_cast<QComboBox *>(panel.editorOf(QStringLiteral("ReferenceMaterial")));
        QVERIFY(material && material->findText(QStringLiteral("Z_Test600")) >= 0);
        material->setCurrentText(QStringLiteral("Z_Test600"));
        // No laser log: the methods that need one show what the run takes instead, and stay as set.
        auto *mask = qobject_cast<QComboBox *>(panel.editorOf(QStringLiteral("MaskMethod")));
        auto *beam = qobject_cast<QComboBox *>(panel.editorOf(QStringLiteral("BeamSecondsMethod")));
        QCOMPARE(mask->currentText(), QStringLiteral("Cutoff"));
        QCOMPARE(beam->currentText(), QStringLiteral("Cutoff threshold"));
        // What the box shows and what is stored differ on purpose: the scheme keeps "Laser log"
        // while the panel shows the substitute.
        QCOMPARE(scheme.setting(QStringLiteral("MaskMethod")).toString(), QStringLiteral("Laser log"));
        QCOMPARE(scheme.setting(QStringLiteral("BeamSecondsMethod")).toString(), QStringLiteral("Laser log"));
        beam->setCurrentText(QStringLiteral("Jump threshold"));
        qobject_cast<QSpinBox *>(panel.editorOf(QStringLiteral("MaskCutoff")))->setValue(2500);
        qobject_cast<QComboBox *>(panel.editorOf(QStringLiteral("CommonLeadCorrection")))
            ->setCurrentText(QStringLiteral("207Pb"));
        qobject_cast<QDoubleSpinBox *>(panel.editorOf(QStringLiteral("Hg204/Hg202")))->setValue(0.2301);
        auto *lambda = qobject_cast<QLineEdit *>(panel.editorOf(QStringLiteral("l238")));
        QCOMPARE(lambda->text(), QStringLiteral("1.55125e-10"));
        lambda->setText(QStringLiteral("1.5513e-10"));
        // setText() does not emit editingFinished(), so the signal is sent by hand, as leaving the
        // field would do.
        emit lambda->editingFinished();
        qobject_cast<QCheckBox *>(panel.editorOf(QStringLiteral("MaskResults")))->setChecked(true);

        // The session keeps its own map under the scheme's name, so both copies are checked
        // against the same values.
        const QVariantMap stored = Session().drsSettings(scheme.drsName());
        for (const QVariantMap &map : {scheme.settings(), stored}) {
            QCOMPARE(map.value(QStringLiteral("ReferenceMaterial")).toString(), QStringLiteral("Z_Test600"));
            QCOMPARE(map.value(QStringLiteral("BeamSecondsMethod")).toString(), QStringLiteral("Jump threshold"));
            QCOMPARE(map.value(QStringLiteral("MaskCutoff")).toInt(), 2500);
            QCOMPARE(map.value(QStringLiteral("CommonLeadCorrection")).toString(), QStringLiteral("207Pb"));
            QCOMPARE(map.value(QStringLiteral("Hg204/Hg202")).toDouble(), 0.2301);
            QCOMPARE(map.value(QStringLiteral("l238")).toDouble(), 1.5513e-10);
        }
        // The run path takes the mask switch from the program's settings: the panel keeps both.
        QCOMPARE(QSettings().value(QStringLiteral("UPb_Geochron/mask")).toBool(), true);

        // A fresh panel on the same scheme shows what was set.
        UPbSettingsWidget again(&scheme);
        QCOMPARE(qobject_cast<QComboBox *>(again.editorOf(QStringLiteral("BeamSecondsMethod")))->currentText(),
                 QStringLiteral("Jump threshold"));
        QCOMPARE(qobject_cast<QSpinBox *>(again.editorOf(QStringLiteral("MaskCutoff")))->value(), 2500);
    }

    // Without a laser log the run takes the cutoffs, and the panel says what the last run took.
    void methodsTheRunTook()
    {
        const upbt::Generated g = upbt::generate();
        upbt::buildSession(g);
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setSetting(QStringLiteral("BeamSecondsMethod"), QStringLiteral("Laser log"));
        scheme.setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Laser log"));
        scheme.setSetting(QStringLiteral("MaskResults"), true);
        scheme.setPTAction(true);
        UPbSettingsWidget panel(&scheme);
        // Before the first run there are no methods to report, so the note stays hidden.
        QVERIFY(!panel.runMethodsNote()->isVisibleTo(&panel));
        QCOMPARE(qobject_cast<QComboBox *>(panel.editorOf(QStringLiteral("BeamSecondsMethod")))->currentText(),
                 QStringLiteral("Cutoff threshold"));

        UPbGeochronology *s = &scheme;
        // The hold lasts for the whole lambda. Handing the scheme over is the worker's last step,
        // and the test thread takes it over only after waitForFinished(), so the two threads do
        // not use it at the same time.
        QFuture<void> run = QtConcurrent::run([s] {
            DataProcessor::RunHold hold(s);
            s->runDRSAsync();
            async::handOver(s);
        });
        run.waitForFinished();
        async::takeOver(s);
        QVERIFY(scheme.finishedSuccessfully());
        // The pair holds the beam seconds method first and the mask method second, both as used by
        // the run and not as set.
        QCOMPARE(scheme.lastRunMethods(), qMakePair(QStringLiteral("Cutoff threshold"), QStringLiteral("Cutoff")));
        // The panel may learn of the run through queued events, so the check repeats while they
        // are processed.
        QTRY_VERIFY(panel.runMethodsNote()->isVisibleTo(&panel));
        QCOMPARE(panel.runMethodsNote()->text(),
                 QStringLiteral("Last run: beam seconds by \u201cCutoff threshold\u201d, mask by \u201cCutoff\u201d."));

        // Not masked: the note says so.
        scheme.setSetting(QStringLiteral("MaskResults"), false);
        scheme.setSetting(QStringLiteral("BeamSecondsMethod"), QStringLiteral("Jump threshold"));
        run = QtConcurrent::run([s] {
            DataProcessor::RunHold hold(s);
            s->runDRSAsync();
            async::handOver(s);
        });
        run.waitForFinished();
        async::takeOver(s);
        // A panel built after the run takes the note's text from the scheme at once, without
        // waiting for a signal.
        UPbSettingsWidget again(&scheme);
        QCOMPARE(again.runMethodsNote()->text(),
                 QStringLiteral("Last run: beam seconds by \u201cJump threshold\u201d, no mask."));
    }

    void modelOfARatio()
    {
        UPbGeochronology scheme;
        UPbSettingsWidget panel(&scheme);
        auto *model = panel.findChild<QComboBox *>(QStringLiteral("Pb207_U235"));
        QVERIFY(model);
        QCOMPARE(model->currentText(), QStringLiteral("Automatic"));
        const int linear = model->findText(QStringLiteral("Linear"));
        model->setCurrentIndex(linear);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // the test emits it.
        emit model->activated(linear);
        UPbGeochronology::DownholeStruct record = scheme.downholeMap()[UPbGeochronology::Pb207_U235];
        QCOMPARE(record.fitFunction, int(UPbGeochronology::Linear));
        QVERIFY(!record.autoFit);
        // The record is also kept in the settings, as a nested map under the ratio's name.
        const QVariantMap kept = scheme.settings().value(QStringLiteral("Pb207_U235")).toMap();
        QCOMPARE(kept.value(QStringLiteral("fitFunction")).toInt(), int(UPbGeochronology::Linear));
        QCOMPARE(kept.value(QStringLiteral("autoFit")).toBool(), false);
        // The box still stands at Linear, so the panel must go by the index in the signal. Index 0
        // is the automatic choice.
        emit model->activated(0);
        // The record is a copy, so it has to be fetched again to see the change.
        record = scheme.downholeMap()[UPbGeochronology::Pb207_U235];
        QVERIFY(record.autoFit);
    }

    void downholeViewOfARecord()
    {
        UPbGeochronology::DownholeStruct record;
        record.meanTime = arma::regspace(0.0, 1.0, 20.0);
        record.meanData = 1 + 0.1 * arma::exp(-record.meanTime / 5);
        // One NaN among 21 points separates the two kinds of graph: the mean and fit curves keep
        // all 21, while the points and residuals leave it out and have 20.
        record.meanData[0] = arma::datum::nan;
        record.fitTime = record.meanTime;
        record.fitData = record.meanData + 0.001;
        record.selectionData.insert(QSharedPointer<Selection>(), qMakePair(record.meanTime, record.meanData));
        DownholeView view;
        view.showRecord(record, QStringLiteral("206/238"));
        QCOMPARE(view.graph(DownholeView::kMean)->dataCount(), 21);
        QCOMPARE(view.graph(DownholeView::kFit)->dataCount(), 21);
        QCOMPARE(view.graph(DownholeView::kPoints)->dataCount(), 20);
        QCOMPARE(view.graph(DownholeView::kResiduals)->dataCount(), 20);
        // A residual is the mean less the fit, so a fit raised by 0.001 gives -0.001 at every
        // finite point.
        QVERIFY(std::fabs(view.graph(DownholeView::kResiduals)->data()->at(3)->value + 0.001) < 1e-12);
    }
};

MIRELO_TEST(TestUPbPanel)
#include "tst_upbpanel.moc"
