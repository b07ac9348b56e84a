/*
 * Loads the two import models from files on disk and hands each one, in a table view, to the
 * screenshot macro. Data files come from a shared folder, joined by two deliberately damaged
 * copies, while the laser logs are written from scratch into a temporary folder. Both tests
 * prepare their files, start the loading, wait for the model's signal and only then build the
 * view. The table contents are not compared, so a test fails mainly when a file cannot be opened
 * or a model does not report within 20 seconds.
 */
#include "screenshots.h"
#include "testregistry.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "base/style.h"
#include "import/datafilesmodel.h"
#include "import/logsamplesmodel.h"
#include "plugins/pluginmanager.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The folder macro must expand to a string literal, because it is joined with the rest of the path
// at compile time.
const QString s_agilent = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test");

// The model has to be filled already, since the column widths are taken from its contents. The
// view does not own it, so callers declare the model first and it outlives the view.
void showTable(QTableView &view, QAbstractItemModel *model, const QString &title, int width)
{
    view.setModel(model);
    view.setWindowTitle(title);
    view.setAlternatingRowColors(true);
    view.horizontalHeader()->setStretchLastSection(true);
    view.resizeColumnsToContents();
    view.resize(width, 300);
}

} // namespace

// The import models as the import window's tables show them.
class ImportScreenshots : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        loadStyle();
        QVERIFY(Awesome()->initFontAwesome());
        Plugins().findPlugins();
        // Skipping in initTestCase() skips all tests of the class, including the one that writes
        // its own logs.
        if (!QFileInfo::exists(s_agilent))
            QSKIP("The folder of real exports is not there.");
    }

    void dataFiles()
    {
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        QStringList paths;
        // entryList() sorts by name unless told otherwise, so the files picked by position below
        // stay the same from run to run. At least two exports are expected: the first gets a
        // broken date, the second a broken end.
        for (const QString &name : QDir(s_agilent).entryList({QStringLiteral("*.csv")}))
            paths << s_agilent + QLatin1Char('/') + name;
        // An export whose acquisition date was overwritten: the importer cannot place it in time.
        QFile source(paths.first());
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray text = source.readAll();
        // Works only if the first export holds exactly this text, with its two spaces; otherwise
        // the copy would stay intact.
        text.replace("Oct 29 2015  03:11:05 pm", "Okt 2X 2015  3:1l:05 pm");
        const QString damaged = m_dir.filePath(QStringLiteral("Sample-1-date.csv"));
        QFile copy(damaged);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(text);
        // Closing writes out the buffered bytes, so the model later reads the whole copy.
        copy.close();
        paths << damaged;
        // An export cut inside its last row: loaded without that row, with a warning in its row.
        QFile whole(paths.at(1));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QString cut = m_dir.filePath(QFileInfo(paths.at(1)).completeBaseName() + QStringLiteral("-cut.csv"));
        QFile cutCopy(cut);
        QVERIFY(cutCopy.open(QIODevice::WriteOnly));
        // Dropping the last four bytes ends the file in the middle of its final row.
        cutCopy.write(whole.readAll().chopped(4));
        cutCopy.close();
        paths << cut;

        DataFilesModel model;
        QSignalSpy done(&model, &DataFilesModel::dataProcessed);
        model.loadFiles(paths);
        // Tests the spy's count instead of calling wait(), so a signal sent already during
        // loadFiles() is counted too.
        QVERIFY(QTest::qWaitFor([&] { return done.count() > 0; }, 20000));
        QTableView view;
        showTable(view, &model, QStringLiteral("Data files"), 1100);
        MIRELO_SCREENSHOT(&view, QStringLiteral("datafiles.png"));
    }

    void logSamples()
    {
        // Builds one log row, the given number of seconds after 15:06:20. Its 15 fields must match
        // the header's columns in number and order, with the sample name under Comment and On or
        // Off under Laser State.
        auto line = [](int seconds, const char *name, const char *state) {
            return QDateTime(QDate(2015, 10, 29), QTime(15, 6, 20))
                       .addSecs(seconds)
                       .toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz"))
                       .toUtf8() +
                   ",1,1,3," + name + ",1204.5,877.25,0,0,10," + state + ",10,Circle,50x50,0\n";
        };
        const QByteArray header = "Timestamp,Sequence Number,SubPoint Number,Vertex Number,Comment,X(um),Y(um),"
                                  "Intended X(um),Intended Y(um),Scan Velocity (um/s),Laser State,Laser Rep. Rate "
                                  "(Hz),Spot Type,Spot Size (um),Angle\n";
        const QList<QList<const char *>> files = {{"NIST610_1", "Zircon-r1", "Zircon-r2"}, {"NIST612_1", "Apatite_3"}};
        QStringList paths;
        // Runs on across both files, so their samples do not overlap in time. The laser is on for
        // 40 s of every 60 s: the first file's samples start at 0, 60 and 120 s, and the second
        // file begins at 180 s, which is 15:09:20.
        int t = 0;
        for (int f = 0; f < files.size(); ++f) {
            QByteArray text = header;
            for (const char *name : files.at(f)) {
                text += line(t, name, "On") + line(t + 40, name, "Off");
                t += 60;
            }
            paths << m_dir.filePath(QStringLiteral("laser-run-%1.csv").arg(f + 1));
            // The file object ends with each pass of the loop, which closes and writes out the log
            // before the model loads it.
            QFile file(paths.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        LogSamplesModel model;
        QSignalSpy done(&model, &LogSamplesModel::logsProcessed);
        model.loadFiles(paths);
        QVERIFY(QTest::qWaitFor([&] { return done.count() > 0; }, 20000));
        QTableView view;
        showTable(view, &model, QStringLiteral("Laser-log samples"), 1250);
        MIRELO_SCREENSHOT(&view, QStringLiteral("logsamples.png"));
    }
};

MIRELO_TEST(ImportScreenshots)
#include "screenshots.moc"
