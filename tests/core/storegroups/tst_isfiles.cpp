/*
 * Checks the import of element values from a table file onto the groups and selections of the
 * session's data manager. Most cases first call groups(), which resets the store and builds one
 * selection per named group. They then write a small table into the temporary folder, import it,
 * and compare the selections' properties, the returned map and the log. The store belongs to the
 * session, so groups() has to run before the import, and a log mark has to be taken before it too.
 */
#include "storefixture.h"
#include "testregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace fx;

namespace {

using GroupPtr = QSharedPointer<SelectionGroup>;
using SelectionPtr = QSharedPointer<Selection>;

} // namespace

class TestInternalStandardFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The QFile closes on return, so the bytes are flushed before the import opens the path.
    // Writing the same name again replaces its content.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // One selection named after its group in each group.
    static QMap<QString, SelectionPtr> groups(const QList<QPair<QString, SelectionGroup::SelectionGroupType>> &made)
    {
        DataManager &store = *Session().data();
        store.reset();
        QMap<QString, SelectionPtr> out;
        // Selections are 1 long and start 2 apart (0 to 1, 2 to 3, and so on), so no two overlap.
        double t = 0;
        for (const auto &g : made) {
            auto group = store.createSelectionGroup(g.first, g.second);
            out.insert(g.first, addSelection(group, t, t + 1, g.first + "_sel"));
            t += 2;
        }
        return out;
    }

private Q_SLOTS:
    void separators_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QVariant>("ca");
        QTest::newRow(".csv at commas") << "v.csv" << QByteArray("Sample,Ca\nZircon,2.5\n") << QVariant(2.5);
        QTest::newRow(".CSV at tabs") << "v.CSV" << QByteArray("Sample\tCa\nZircon\t2.5\n") << QVariant(2.5);
        // The separator depends on the case of the extension: .CSV expects tabs, so this comma
        // text yields no separate Ca column and the property stays unset, given here as an invalid
        // QVariant.
        QTest::newRow(".CSV not at commas") << "w.CSV" << QByteArray("Sample,Ca\nZircon,2.5\n") << QVariant();
        QTest::newRow(".txt at tabs") << "v.txt" << QByteArray("Sample\tCa\r\nZircon\t 2.5 \r\n") << QVariant(2.5);
    }

    void separators()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QVariant, ca);
        auto sels = groups({{"Zircon", SelectionGroup::sgSample}});
        Session().data()->importMirelo3ISFile(write(fileName, content));
        QCOMPARE(sels["Zircon"]->property("Ca"), ca);
    }

    void columnsValuesAndUnits()
    {
        auto sels = groups({{"S1", SelectionGroup::sgSample}, {"S2", SelectionGroup::sgSample}});
        const unsigned long mark = MiLog().messageCount();
        QSignalSpy changed(Session().data(), &DataManager::dataChanged);
        // S1's row stops after Ca. Comment is no element and CA differs from Ca in case, so both
        // columns must be skipped while S2 still gets its Ca and Si.
        const QVariantMap result = Session().data()->importMirelo3ISFile(
            write("cols.csv", "Sample,Ca,Si,Comment,CA\nS1,2.5\nS2,1,2,hello,9\n"));
        QCOMPARE(result.value("elements").toStringList(), (QStringList{"Ca", "Si"}));
        QCOMPARE(result.value("groupsChanged").toInt(), 2);
        QCOMPARE(result.value("selsChanged").toInt(), 0);
        QCOMPARE(result.value("missedNames").toString(), QString());
        QCOMPARE(sels["S1"]->property("Ca").toDouble(), 2.5);
        QCOMPARE(sels["S1"]->property("Si").toDouble(), 0.0);
        QCOMPARE(sels["S1"]->property("Internal units").toString(), QStringLiteral("wtpc"));
        QCOMPARE(sels["S2"]->property("Si").toDouble(), 2.0);
        QVERIFY(!sels["S2"]->property("CA").isValid());
        const QStringList log = messagesSince(mark);
        QVERIFY(log.contains("While importing IS values, did not load this column: Comment"));
        // CA is the last header cell, and its message is expected to carry the line end.
        QVERIFY(log.contains("While importing IS values, did not load this column: CA\n"));
        QVERIFY(log.contains("Loaded IS values for entirety of S1, with 1 selections IS values updated."));
        QCOMPARE(changed.count(), 1);
    }

    void matchingGroupsAndSelections()
    {
        auto sels = groups({{"NIST610", SelectionGroup::sgReferenceMaterial},
                            {"nist612", SelectionGroup::sgReferenceMaterial},
                            {"NIST_gas", SelectionGroup::sgBaseline},
                            {"Zircons", SelectionGroup::sgSample}});
        // This name differs from its group's, so the row sample_1 can reach the selection only
        // through the selection's own name, and only if case is ignored.
        auto extra = addSelection(Session().data()->selectionGroup("Zircons"), 50, 51, "Sample_1");
        const QString file = write("nist.csv", "Sample,Ca\nNIST,3\nsample_1,4\n");
        QVariantMap result = Session().data()->importMirelo3ISFile(file);
        QVERIFY(!sels["NIST610"]->property("Ca").isValid());
        QCOMPARE(result.value("missedNames").toString(), QStringLiteral("NIST, "));
        QCOMPARE(extra->property("Ca").toDouble(), 4.0);
        QCOMPARE(result.value("selsChanged").toInt(), 1);

        // With the second argument true, NIST also reaches the reference material groups that
        // begin with it in either case. The baseline NIST_gas stays out because of its type.
        result = Session().data()->importMirelo3ISFile(file, true);
        QCOMPARE(sels["NIST610"]->property("Ca").toDouble(), 3.0);
        QCOMPARE(sels["nist612"]->property("Ca").toDouble(), 3.0);
        QVERIFY(!sels["NIST_gas"]->property("Ca").isValid());
        QCOMPARE(result.value("groupsChanged").toInt(), 2);
    }

    // Names are text: brackets and dots mean themselves, and a blank name matches nothing.
    void namesAreNotPatterns()
    {
        auto sels = groups({{"Zr(1)_a", SelectionGroup::sgSample},
                            {"Zr1", SelectionGroup::sgSample},
                            {"Other", SelectionGroup::sgSample}});
        const unsigned long mark = MiLog().messageCount();
        // Read as a regular expression, Zr(1) would match Zr1 and miss Zr(1)_a, and the dot would
        // match all three groups.
        const QVariantMap result =
            Session().data()->importMirelo3ISFile(write("names.csv", "Sample,Ca\nZr(1),2\n,2.5\n.,7\n"));
        QCOMPARE(sels["Zr(1)_a"]->property("Ca").toDouble(), 2.0);
        QVERIFY(!sels["Zr1"]->property("Ca").isValid());
        QVERIFY(!sels["Other"]->property("Ca").isValid());
        QCOMPARE(result.value("groupsChanged").toInt(), 1);
        // Each missed name is followed by a comma and a blank: the empty name gives ", " and the
        // dot gives "., ".
        QCOMPARE(result.value("missedNames").toString(), QStringLiteral(", ., "));
        QVERIFY(messagesSince(mark).contains(
            QStringLiteral(
                "Did not find a match for the following sample names from the IS values file \"%1\". \r, ., ")
                .arg(m_dir.filePath("names.csv"))));
    }

    void tenMissedNamesGiveTheShortWarning()
    {
        groups({{"G", SelectionGroup::sgSample}});
        QByteArray content = "Sample,Ca\n";
        for (int i = 0; i < 10; ++i)
            content += "missing" + QByteArray::number(i) + ",1\n";
        const unsigned long mark = MiLog().messageCount();
        const QString file = write("ten.csv", content);
        Session().data()->importMirelo3ISFile(file);
        QVERIFY(messagesSince(mark).contains(
            QStringLiteral("Did not find a match for 10 or more sample names from the IS values file \"%1\".")
                .arg(file)));
    }

    void noFile()
    {
        QVERIFY(Session().data()->importMirelo3ISFile().isEmpty());
        const unsigned long mark = MiLog().messageCount();
        QVERIFY(Session().data()->importMirelo3ISFile(m_dir.filePath("absent.csv")).isEmpty());
        // The reason after this prefix depends on the system, so only the start is compared. If
        // nothing was logged, value(0) gives an empty string and the check fails without reading
        // past the list.
        QVERIFY(messagesSince(mark).value(0).startsWith(
            QStringLiteral("Couldn't open the IS file %1 for the following reason: ")
                .arg(m_dir.filePath("absent.csv"))));
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file, and it
// has to come after the class.
MIRELO_TEST(TestInternalStandardFiles)
#include "tst_isfiles.moc"
