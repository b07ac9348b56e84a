#include "childprocess.h"
#include "exportreadback.h"
#include "realdatasession.h"
#include "reopenkit.h"
#include "simulatedsession.h"
#include "testpaths.h"
#include "testregistry.h"

#include <QtTest>

// A reduced session saved, then opened by another program (a new process, with nothing of this one's
// memory) and read there before any Process: the tree, the results and every exported cell are what
// this process showed and wrote when it saved.
class TestReopenElsewhere : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The first lines that differ, with their numbers; empty when both are equal.
    static QString firstDifferences(const QStringList &saved, const QStringList &read)
    {
        QStringList said;
        const int n = std::max(saved.size(), read.size());
        for (int i = 0; i < n && said.size() < 6; ++i)
            if (saved.value(i) != read.value(i))
                said << QStringLiteral("line %1:\n  saved %2\n  read  %3").arg(i).arg(saved.value(i), read.value(i));
        if (said.isEmpty())
            return QString();
        return QStringLiteral("%1 lines saved, %2 read\n").arg(saved.size()).arg(read.size()) +
               said.join(QLatin1Char('\n'));
    }

    static QStringList lines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }

    // Every table as lines "table | row | cells", as a reader gives them; the log's notes without the
    // time they were written at (each export writes its own).
    static QStringList tableLines(const QString &table, const readback::Rows &rows)
    {
        const bool log = table == QLatin1String("Log") || table.endsWith(QLatin1String("_log.csv"));
        QStringList out;
        for (int r = 0; r < rows.size(); ++r) {
            QStringList cells;
            for (const QVariant &cell : rows.at(r).mid(log ? 1 : 0))
                cells << reopen::cellText(cell);
            out << QStringLiteral("%1 | %2 | %3").arg(table).arg(r).arg(cells.join(QStringLiteral(" ; ")));
        }
        return out;
    }

    static QStringList workbooks(const QString &folder)
    {
        return {QDir(folder).filePath(QStringLiteral("every.xlsx")),
                QDir(folder).filePath(QStringLiteral("default.xlsx"))};
    }

    // The exports of a folder as our readers see them.
    static QStringList ownReading(const QString &folder)
    {
        QStringList out;
        for (const QString &workbook : workbooks(folder))
            for (const QString &name : readback::sheetNames(workbook))
                out << tableLines(name, readback::sheet(workbook, name));
        const QDir csv(QDir(folder).filePath(QStringLiteral("csv")));
        for (const QString &name : csv.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
            out << tableLines(name, readback::csv(csv.filePath(name)));
        return out;
    }

    // The exports of a folder as openpyxl and the csv module see them.
    static QStringList independentReading(const QString &folder, QString &error)
    {
        QStringList out;
        const QString empty = QDir(folder).filePath(QStringLiteral("none"));
        QDir().mkpath(empty);
        for (const QString &workbook : workbooks(folder)) {
            const bool first = workbook == workbooks(folder).first();
            const QJsonObject read =
                readback::independent(workbook, first ? QDir(folder).filePath(QStringLiteral("csv")) : empty, &error);
            for (const char *part : {"sheets", "csv"}) {
                const QJsonObject tables = read.value(QLatin1String(part)).toObject();
                for (auto it = tables.begin(); it != tables.end(); ++it)
                    out << tableLines(it.key(), readback::rowsOf(it.value().toArray()));
            }
        }
        return out;
    }

    // Saves the session this process holds with what it shows and writes, opens it in the child (with
    // the reference materials of that folder, as the same user would) and compares what the child
    // shows and writes.
    void compareInChild(const DataModel &tree, const QString &name, const QString &materials)
    {
        const QString saved = m_dir.filePath(name + QStringLiteral("-saved"));
        const QString read = m_dir.filePath(name + QStringLiteral("-read"));
        QVERIFY(QDir().mkpath(saved) && QDir().mkpath(read));
        const QString problem = reopen::writeState(tree, saved);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString file = m_dir.filePath(name + QStringLiteral(".mi4"));
        QVERIFY(reopen::save(file));

        const ChildProcess::Outcome child =
            ChildProcess::run(testPath(MIRELO_REOPEN_CHILD), {QStringLiteral("reopen"), file, read, materials}, 600000);
        QVERIFY2(child.exitCode == 0 && child.output.contains("WRITTEN"), child.output.right(2000).constData());

        QString diff = firstDifferences(lines(QDir(saved).filePath(QStringLiteral("state.txt"))),
                                        lines(QDir(read).filePath(QStringLiteral("state.txt"))));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("tree and results: ") + diff));

        const QStringList ours = ownReading(saved);
        QVERIFY(ours.size() > 10);
        diff = firstDifferences(ours, ownReading(read));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("exports, our readers: ") + diff));
        QString error;
        const QStringList theirs = independentReading(saved, error);
        QVERIFY2(theirs.size() > 10, qPrintable(error));
        diff = firstDifferences(theirs, independentReading(read, error));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("exports, openpyxl and csv: ") + diff));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Session().newSession();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Plugins().findPlugins();
        const QScopedPointer<AbstractExporter> writer(Plugins().sessionExporter());
        const QScopedPointer<AbstractImporter> reader(Plugins().sessionImporter());
        QVERIFY(writer && reader);
    }

    // The simulated zircons with the 204Pb correction: ratios, ages, f206 and the corrected ages.
    void uPbWithCommonLeadCorrection()
    {
        if (!QDir(upbsim::sharedFolder()).exists())
            QSKIP("the simulated zircon session is not beside this checkout");
        // The zircons as the session's reference materials, from a folder the child reads too.
        const QString materials = m_dir.filePath(QStringLiteral("zircons"));
        QVERIFY(QDir().mkpath(materials));
        for (const char *name : {"Z_91500.json", "Z_GJ1.json", "Z_Plesovice.json", "Z_Temora2.json"})
            QVERIFY(QFile::copy(testPath(MIRELO_SOURCE_DIR "/resources/reference_materials/") + QLatin1String(name),
                                QDir(materials).filePath(QLatin1String(name))));
        QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), materials);
        Session().RMs()->changeRMFolder(materials);
        DataModel tree;
        QList<upbsim::Spot> spots;
        const QString problem = upbsim::importSession(upbsim::sharedFolder(), spots);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology();
        upbsim::configure(*scheme, QStringLiteral("204Pb"));
        upbrealdata::run(*scheme);
        QCoreApplication::processEvents();
        QVERIFY(scheme->finishedSuccessfully());
        QVERIFY(Session().data()->timeSeriesExists(QStringLiteral("f206"), TimeSeriesData::tsOutput));
        compareInChild(tree, QStringLiteral("upb"), materials);
    }

    // The real trace-elements session: concentrations, limits of detection, ratios.
    void traceElements()
    {
        terealdata::RealSession real;
        if (!real.available())
            QSKIP(qPrintable(real.missing()));
        real.folder = QDir(real.folder).canonicalPath();
        QVERIFY(real.load());
        DataModel tree;
        Session().newSession();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        real.useMaterials();
        const QString problem = real.importAll();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        real.makeSelections();
        QVERIFY(real.runScheme(true, true));
        compareInChild(tree, QStringLiteral("te"),
                       QSettings().value(QStringLiteral("Paths/ReferenceMaterialPath")).toString());
    }
};

MIRELO_TEST(TestReopenElsewhere)
#include "tst_reopenelsewhere.moc"
