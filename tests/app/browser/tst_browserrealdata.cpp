/*
 * Takes two real exports through the whole path a user would: import, selections made in the
 * dialog, results in the tree, save and reload. One model and proxy stay alive throughout, so they
 * must follow both the import and the reload. The sample count and the selections' UUIDs are noted
 * on the way and compared after loading.
 */
#include "browserkit.h"
#include "testregistry.h"

#include "browser/browsersettings.h"
#include "browser/createselectionsdialog.h"
#include "browser/dataproxymodel.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "records/importedmassspecfile.h"
#include "records/mirelosamplemetadata.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace browserkit;

// Real exports through the importer plug-in, selections made in the dialog, results in the tree, and
// the session saved and opened again through the session plug-ins.
class TestBrowserRealData : public QObject
{
    Q_OBJECT

private slots:
    void exportToTreeAndBack()
    {
        const QString folder = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test");
        // Without the data folder the test is skipped, not failed.
        if (!QDir(folder).exists())
            QSKIP(qPrintable(folder + QStringLiteral(" is missing: the real exports are not beside this checkout")));
        resetSession();
        Settings::instance()->clear();
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        // Plug-ins have to be found before an importer can be created by name below.
        Plugins().findPlugins();
        DataManager *data = Session().data();
        DataModel model;
        DataProxyModel proxy;
        proxy.setSourceModel(&model);
        // Checks the proxy at every model change, including those of the reload; Fatal ends the
        // program at the first broken rule.
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (const QString &name : {QStringLiteral("STD-1.csv"), QStringLiteral("Sample-1.csv")}) {
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
            QVERIFY(importer);
            importer->setFileName(QDir(folder).filePath(name));
            QVERIFY(importer->correctFormat());
            importer->importData(true);
        }
        settle();
        QCOMPARE(data->importedMassSpecFiles().size(), 2);
        const int samples = data->samplesMetaDataList().size();
        QVERIFY(samples >= 2);
        // The result columns start at 4, so this asks for at least six of them.
        QVERIFY(model.columnCount() > 4 + 5);

        {
            CreateSelectionsDialog dialog;
            dialog.show();
            auto *table = dialog.findChild<QTableView *>("tableView");
            table->selectAll();
            dialog.findChild<QComboBox *>("groupComboBox")->setEditText("Run");
            // Prepared before the OK click, since the message box that the click opens would hold
            // control until it is accepted.
            ModalAnswer ok([](QWidget *m) { qobject_cast<QMessageBox *>(m)->accept(); });
            dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        }
        settle();
        const GroupPtr group = data->selectionGroup("Run");
        // All table rows were selected, so the group must hold one selection per sample.
        QCOMPARE(group->count(), samples);
        const QModelIndex row = rowOf(&proxy, group);
        QCOMPARE(proxy.rowCount(row), samples);
        // Every result cell of the first selection shows a value with its uncertainty.
        int shown = 0;
        // An empty cell fails at once. A "-" is accepted in single columns, but at least one
        // column must show something else.
        for (int c = 4; c < proxy.columnCount(row); ++c) {
            const QString text = proxy.index(0, c, row).data().toString();
            QVERIFY2(!text.isEmpty(), qPrintable(proxy.headerData(c, Qt::Horizontal).toString()));
            shown += text != QStringLiteral("-");
        }
        QVERIFY(shown > 0);
        QStringList uuids;
        for (const SelectionPtr &s : group->selections())
            uuids << s->property("UUID").toString();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("browser.mi4"));
        Session().saveSession(path);
        QVERIFY(QFile::exists(path));
        // The spy is connected before loading, so a signal emitted inside loadSession() is counted
        // too.
        QSignalSpy finished(&Session(), &SessionManager::finishedSessionImport);
        Session().loadSession(path);
        // wait() only notices a new emission, so the count is looked at first; otherwise a load
        // that had already finished would wait 30 seconds and fail.
        QVERIFY(finished.count() > 0 || finished.wait(30000));
        settle();
        // The group is looked up again by name, because the earlier pointer belongs to the session
        // before the load.
        const GroupPtr reloaded = Session().data()->selectionGroup("Run");
        QCOMPARE(reloaded->count(), samples);
        QStringList reloadedUuids;
        for (const SelectionPtr &s : reloaded->selections())
            reloadedUuids << s->property("UUID").toString();
        // Comparing the lists checks the order of the selections as well as their identity.
        QCOMPARE(reloadedUuids, uuids);
        const QModelIndex again = rowOf(&proxy, reloaded);
        QVERIFY(again.isValid());
        QCOMPARE(proxy.rowCount(again), samples);
        QVERIFY(!proxy.index(0, 5, again).data().toString().isEmpty());
        resetSession();
    }
};

MIRELO_TEST(TestBrowserRealData)
#include "tst_browserrealdata.moc"
