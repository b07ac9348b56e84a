/*
 * Pins the methods that the exporter, the QA/QC module and the reduction scheme declare to Qt's
 * meta-object system, by order, signature and parameter names. methodsOf() turns a meta-object
 * into one text per method, and each test compares these with a literal list. Renaming, moving or
 * adding a method in the compared range fails a test until its list is changed too.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/abstractexporter.h"
#include "plugins/qaqcmodule.h"
#include "testregistry.h"

#include <QMetaMethod>
#include <QtTest>

namespace {

QStringList methodsOf(const QMetaObject &metaObject)
{
    QStringList methods;
    // Starting at methodOffset() leaves out what the base classes declare, such as QObject's own
    // slots.
    for (int i = metaObject.methodOffset(); i < metaObject.methodCount(); ++i) {
        const QMetaMethod method = metaObject.method(i);
        QString text = QString::fromLatin1(method.methodSignature());
        // The names follow after a space, as in "setting(QString) name". Unnamed parameters leave
        // just the space, which is why "progress(int) " ends with one, while "finished()" does
        // not.
        if (method.parameterCount() > 0)
            text += QLatin1Char(' ') + QString::fromLatin1(method.parameterNames().join(','));
        methods << text;
    }
    return methods;
}

} // namespace

// Methods in index order with their parameter names, as scripts and queued calls see them.
class TestMetaSurface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exporter()
    {
        // moc numbers signals first, then slots, then other invokable methods. The parentheses
        // around the list keep the macro from splitting it at its commas.
        QCOMPARE(methodsOf(AbstractExporter::staticMetaObject),
                 (QStringList{"finished()", "task(QString) ", "progress(int) ", "message(QString) ", "exportData()",
                              "exportDataAsync()"}));
    }

    void qaqcModule()
    {
        QCOMPARE(
            methodsOf(QAQCModule::staticMetaObject),
            (QStringList{"reportChanged(QString) html", "message(QAQCModule::QAQCMessage) message",
                         "finished(QAQCModule::Status) s", "clearMessages()", "invalidateReport()", "updateReport()",
                         "run()", "clearReport()", "pushHtml(QString) html", "pushFigure(QPixmap) fig",
                         "pushImage(QImage) img", "settings()", "setSetting(QString,QVariant) name,value",
                         "setSettings(QVariantMap) s", "setDefaultSetting(QString,QVariant) name,value"}));
    }

    // The reduction toolkit's invokables join after setDefaultSetting.
    void scheme()
    {
        // Only the first 11 entries are compared, so methods may be added behind them but not in
        // between.
        QCOMPARE(methodsOf(DataReductionScheme::staticMetaObject).mid(0, 11),
                 (QStringList{"progress(double) ", "message(QString) ", "finished()", "settingsChanged()", "runDRS()",
                              "interrupt()", "settings()", "restoreSettings(QVariantMap) settings",
                              "setSetting(QString,QVariant) name,value", "setting(QString) name",
                              "setDefaultSetting(QString,QVariant) name,value"}));
    }
};

MIRELO_TEST(TestMetaSurface)
#include "tst_metasurface.moc"
