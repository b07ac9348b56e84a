#include "dataprocessor.h"
#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "testregistry.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"
#include "upbsettingswidget.h"

#include <QLabel>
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
        const std::unique_ptr<QWidget> uPb(holder->uPbGeochronology()->settingsWidget());
        QVERIFY(qobject_cast<UPbSettingsWidget *>(uPb.get()));
        const std::unique_ptr<QWidget> traceElements(holder->traceElements()->PTsettingsWidget());
        QVERIFY(qobject_cast<QLabel *>(traceElements.get()));
    }
};

MIRELO_TEST(TestSchemeHolder)
#include "tst_schemeholder.moc"
