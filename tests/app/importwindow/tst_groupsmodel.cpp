/*
 * Tests the model that turns a laser log's samples into destination groups, along with the sort
 * proxy and the delegates that present it. Data takes one path throughout: samples go into a
 * LogSamplesModel, a GroupsModel is built on that log, and updateGroups() creates the rows and
 * proposes their types. Materials and stored defaults feed that proposal, so they must be set
 * before updateGroups() is called. Both are shared by the whole application, which is why init()
 * resets them before each test.
 */
#include "base/distinctcolors.h"
#include "base/listhelpers.h"
#include "import/colordelegate.h"
#include "import/groupsmodel.h"
#include "import/groupssortproxymodel.h"
#include "import/grouptypedelegate.h"
#include "import/logsamplesmodel.h"
#include "testregistry.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QtTest>

namespace {

using Samples = QList<LogSample>;
using Materials = QList<wfx::Material>;

// Rows as "name count type ranges" texts, sorted by name.
QStringList describe(const GroupsModel &model)
{
    QStringList rows;
    for (const GroupsModel::Group &g : model.groups()) {
        QStringList ranges;
        // Whole numbers print without decimals, so a range from 5 to 23 reads "5-23".
        for (const auto &r : g.ranges)
            ranges << QStringLiteral("%1-%2").arg(r.first).arg(r.second);
        rows << QStringLiteral("%1 %2 %3 %4").arg(g.name).arg(g.count).arg(g.type).arg(ranges.join(','));
    }
    rows.sort();
    return rows;
}

} // namespace

// Lets the lists be used as test data columns and fetched again. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Samples)
Q_DECLARE_METATYPE(Materials)

// The destination groups: rows, types proposed from the materials, editing, order and delegates.
class TestGroupsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so no row sees the
    // materials or defaults of the one before.
    void init()
    {
        wfx::clearWindowSettings();
        wfx::setMaterials({});
    }
    // init() cleans up only before a test, so the last test's materials are removed here.
    void cleanupTestCase() { wfx::setMaterials({}); }

    // Each row gives the samples, the known materials, the two stored defaults (empty for none)
    // and the groups expected as describe() prints them. A material is its name, its number of
    // results and whether it serves for U-Pb.
    void updateGroups_data()
    {
        QTest::addColumn<Samples>("samples");
        QTest::addColumn<Materials>("materials");
        QTest::addColumn<QString>("traceDefault");
        QTest::addColumn<QString>("uPbDefault");
        QTest::addColumn<QStringList>("rows");
        using wfx::sample;
        const int TE = GroupsModel::PrimaryTraceElements, UPb = GroupsModel::PrimaryUPb, QC = GroupsModel::QAQC,
                  S = GroupsModel::Sample;
        // Builds the same text as describe(), so the expected rows can be written with the type
        // constants.
        const auto row = [](const char *name, int count, int type, const char *ranges) {
            return QStringLiteral("%1 %2 %3 %4").arg(name).arg(count).arg(type).arg(ranges);
        };
        // The 5 is added to both times of a sample: A runs from 5 to 13 and B from 15 to 23, which
        // join to 5-23. C goes to Y and ends the run, so D starts a second range, 35-43.
        QTest::newRow("ranges follow runs of a destination")
            << Samples{sample("A", 0, 8, "X", 5), sample("B", 10, 18, "X", 5), sample("C", 20, 28, "Y", 5),
                       sample("D", 30, 38, "X", 5)}
            << Materials{} << ""
            << "" << QStringList{row("X", 3, S, "5-23,35-43"), row("Y", 1, S, "25-33")};
        // B is excluded and C has no destination. Neither is counted nor interrupts X, whose
        // single range reaches from the start of A to the end of D.
        QTest::newRow("excluded and empty destinations do not split a run")
            << Samples{sample("A", 0, 8, "X"), sample("B", 10, 18, "Y", 0, true), sample("C", 20, 28, ""),
                       sample("D", 30, 38, "X")}
            << Materials{} << ""
            << "" << QStringList{row("X", 2, S, "0-38")};
        QTest::newRow("a destination of excluded samples only has no row")
            << Samples{sample("A", 0, 8, "X"), sample("B", 10, 18, "Z", 0, true)} << Materials{} << ""
            << "" << QStringList{row("X", 1, S, "0-8")};
        // The stored default X names no known material, so it is passed over and the group stays a
        // sample group.
        QTest::newRow("a default that is no material is a sample group")
            << Samples{sample("A", 0, 8, "X")} << Materials{} << "X"
            << "" << QStringList{row("X", 1, S, "0-8")};
        // M30 has 30 results against 12 and becomes primary. M12 is a material but not chosen,
        // hence QA/QC; Zr is no material, hence a sample group.
        QTest::newRow("the material with most results is primary")
            << Samples{sample("A", 0, 8, "M12"), sample("B", 10, 18, "M30"), sample("C", 20, 28, "Zr")}
            << Materials{{"M12", 12, false}, {"M30", 30, false}} << ""
            << "" << QStringList{row("M12", 1, QC, "0-8"), row("M30", 1, TE, "10-18"), row("Zr", 1, S, "20-28")};
        // M30 first wins the trace element role with 30 results, then the U-Pb step takes it as
        // the only U-Pb material. M12 is not moved up in its place, so no trace element primary
        // remains.
        QTest::newRow("the U-Pb step may take the primary row")
            << Samples{sample("A", 0, 8, "M12"), sample("B", 10, 18, "M30")}
            << Materials{{"M12", 12, false}, {"M30", 30, true}} << ""
            << "" << QStringList{row("M12", 1, QC, "0-8"), row("M30", 1, UPb, "10-18")};
        // Stored defaults outrank the number of results: M12 becomes the trace element primary
        // with 12 although M30 has 30.
        QTest::newRow("stored defaults decide")
            << Samples{sample("A", 0, 8, "M12"), sample("B", 10, 18, "M30")}
            << Materials{{"M12", 12, false}, {"M30", 30, true}} << "M12"
            << "M30" << QStringList{row("M12", 1, TE, "0-8"), row("M30", 1, UPb, "10-18")};
        // The three U-Pb materials tie at 20 results. Z_91500 is taken and the other two become
        // QA/QC, while G_NIST610 with 40 is primary for trace elements.
        QTest::newRow("the preferences' default U-Pb primary, never a secondary")
            << Samples{sample("A", 0, 8, "Z_Plesovice"), sample("B", 10, 18, "Z_91500"), sample("C", 20, 28, "Z_GJ1"),
                       sample("D", 30, 38, "G_NIST610")}
            << Materials{{"Z_Plesovice", 20, true},
                         {"Z_91500", 20, true},
                         {"Z_GJ1", 20, true},
                         {"G_NIST610", 40, false}}
            << ""
            << ""
            << QStringList{row("G_NIST610", 1, TE, "30-38"), row("Z_91500", 1, UPb, "10-18"),
                           row("Z_GJ1", 1, QC, "20-28"), row("Z_Plesovice", 1, QC, "0-8")};
        // Z_Plesovice comes first both in the log and among the materials, and both have 20
        // results, so only the name can put Z_GJ1 ahead.
        QTest::newRow("without the default, the U-Pb material first by name")
            << Samples{sample("A", 0, 8, "Z_Plesovice"), sample("B", 10, 18, "Z_GJ1"), sample("C", 20, 28, "Glass")}
            << Materials{{"Z_Plesovice", 20, true}, {"Z_GJ1", 20, true}, {"Glass", 40, false}} << ""
            << ""
            << QStringList{row("Glass", 1, TE, "20-28"), row("Z_GJ1", 1, UPb, "10-18"),
                           row("Z_Plesovice", 1, QC, "0-8")};
        // With its 30 results Dup would beat M12, and it is marked for U-Pb, yet it gets neither
        // primary role. It still counts as a material, so it is QA/QC and not a sample group.
        QTest::newRow("a name several materials share counts as one without results")
            << Samples{sample("A", 0, 8, "Dup"), sample("B", 10, 18, "M12")}
            << Materials{{"Dup", 30, true}, {"Dup", 30, true}, {"M12", 12, false}} << ""
            << "" << QStringList{row("Dup", 1, QC, "0-8"), row("M12", 1, TE, "10-18")};
    }

    void updateGroups()
    {
        QFETCH(Samples, samples);
        QFETCH(Materials, materials);
        QFETCH(QString, traceDefault);
        QFETCH(QString, uPbDefault);
        QFETCH(QStringList, rows);
        wfx::setMaterials(materials);
        // An empty column leaves the key unset, as init() left it, instead of storing an empty
        // text.
        if (!traceDefault.isEmpty())
            Settings::instance()->setValue("TraceElements/defaultRM", traceDefault);
        if (!uPbDefault.isEmpty())
            Settings::instance()->setValue("UPb_Geochron/defaultRM", uPbDefault);
        LogSamplesModel log;
        log.appendLogFile(wfx::logFile(samples));
        GroupsModel model(&log);
        // Created after the model, so it counts only what updateGroups() emits: one reset that
        // replaces all rows.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.updateGroups();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(describe(model), rows);
    }

    // Three groups must get exactly the colours distinctColors() gives for three starting from
    // blue. Both lists are sorted because which group gets which colour is left open; QRgb is used
    // because plain numbers can be sorted.
    void colorsAreDistinct()
    {
        LogSamplesModel log;
        log.appendLogFile(
            wfx::logFile({wfx::sample("a", 0, 1, "A"), wfx::sample("b", 2, 3, "B"), wfx::sample("c", 4, 5, "C")}));
        GroupsModel model(&log);
        model.updateGroups();
        QList<QRgb> got, expected;
        for (const auto &g : model.groups())
            got << g.color.rgba();
        for (const QColor &c : distinctColors(3, QColor(Qt::blue)))
            expected << c.rgba();
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(got, expected);
        QVERIFY(expected.contains(QColor(Qt::blue).rgba()));
    }

    // Covers which cells can be edited, which new names are refused, and which signal reports each
    // kind of change.
    void editing()
    {
        LogSamplesModel log;
        log.appendLogFile(wfx::logFile({wfx::sample("a", 0, 1, "A"), wfx::sample("b", 2, 3, "B")}));
        GroupsModel model(&log);
        model.updateGroups();
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Type"));
        QVERIFY(!model.headerData(2, Qt::Vertical).isValid());
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 3)) & Qt::ItemIsEditable);
        // The row order is not assumed, so the row of A is looked up.
        const int rowA = model.data(model.index(0, 0)).toString() == "A" ? 0 : 1;
        const QModelIndex name = model.index(rowA, 0);

        QSignalSpy renamed(&model, &GroupsModel::groupRenamed);
        QSignalSpy colors(&model, &GroupsModel::groupColorsChanged);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A name with a comma, an empty name and the unchanged name are refused without a message
        // box.
        QVERIFY(!model.setData(name, "A,B"));
        QVERIFY(!model.setData(name, ""));
        QVERIFY(!model.setData(name, "A"));
        QString warning, title;
        // The duplicate name opens a warning inside setData(), which returns only after OK, so the
        // answer is registered first.
        wfx::answerNextModal(this, wfx::pressButton(QMessageBox::Ok, &warning, &title));
        QVERIFY(!model.setData(name, "B"));
        QCOMPARE(title, QStringLiteral("Duplicate group name"));
        QCOMPARE(warning, QStringLiteral("A group with that name already exists. Please choose a different name."));
        // None of the four refused edits may announce a rename.
        QCOMPARE(renamed.count(), 0);
        QVERIFY(model.setData(name, "Renamed"));
        QCOMPARE(renamed.count(), 1);
        // The signal carries the old name first, then the new one.
        QCOMPARE(renamed.first(), QVariantList({"A", "Renamed"}));

        // Drops what the rename emitted, so the counts below belong to the colour and type changes
        // alone.
        changed.clear();
        // The role decides what is changed, not the column: a colour set on the name cell shows up
        // in column 3. It is announced by groupColorsChanged alone, without dataChanged.
        QVERIFY(model.setData(name, QColor(Qt::red), GroupsModel::ColorRole));
        QCOMPARE(colors.count(), 1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(model.data(model.index(rowA, 3), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
        // A type set on the name cell does emit dataChanged and shows as text in column 2.
        QVERIFY(model.setData(name, int(GroupsModel::QAQC), GroupsModel::TypeRole));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.data(model.index(rowA, 2)).toString(), QStringLiteral("QA/QC"));
        QVERIFY(!model.setData(QModelIndex(), "x"));
        // Only the edit role, the default of setData(), renames a group; the display role is
        // refused.
        QVERIFY(!model.setData(name, "x", Qt::DisplayRole));
    }

    // Making a group primary demotes the previous primary of that kind, whichever way it is set.
    void onePrimaryOfEachKind()
    {
        // The starting point is Z_91500 as U-Pb primary and G_NIST610, with the most results, as
        // trace element primary. Zr is no material.
        wfx::setMaterials({{"Z_91500", 20, true}, {"Z_GJ1", 20, true}, {"G_NIST610", 40, false}});
        LogSamplesModel log;
        log.appendLogFile(wfx::logFile({wfx::sample("a", 0, 8, "Z_91500"), wfx::sample("b", 10, 18, "Z_GJ1"),
                                        wfx::sample("c", 20, 28, "G_NIST610"), wfx::sample("d", 30, 38, "Zr")}));
        GroupsModel model(&log);
        model.updateGroups();
        // Looks a row up by name, since tests must not rely on the order. typeOf() passes the
        // result straight to at(), so the name has to exist, and it needs the rows in the same
        // order as groups().
        const auto rowOf = [&model](const QString &name) {
            for (int r = 0; r < model.rowCount(); ++r)
                if (model.index(r, 0).data().toString() == name)
                    return r;
            return -1;
        };
        const auto typeOf = [&](const QString &name) { return model.groups().at(rowOf(name)).type; };
        QCOMPARE(typeOf("Z_91500"), int(GroupsModel::PrimaryUPb));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(rowOf("Z_GJ1"), 0), int(GroupsModel::PrimaryUPb), GroupsModel::TypeRole));
        QCOMPARE(typeOf("Z_GJ1"), int(GroupsModel::PrimaryUPb));
        QCOMPARE(typeOf("Z_91500"), int(GroupsModel::QAQC));
        // One change for the promoted row and one for the demoted row, so that a view refreshes
        // both.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(model.index(rowOf("Z_91500"), 2).data().toString(), QStringLiteral("QA/QC"));

        // Through the type column; a group that is no material becomes a sample group.
        QVERIFY(model.setData(model.index(rowOf("Zr"), 2), int(GroupsModel::PrimaryTraceElements)));
        QCOMPARE(typeOf("Zr"), int(GroupsModel::PrimaryTraceElements));
        QCOMPARE(typeOf("G_NIST610"), int(GroupsModel::QAQC));
        // The way back differs: Zr is no material, so it becomes a sample group. The U-Pb primary
        // is untouched, as the two kinds are independent.
        QVERIFY(model.setData(model.index(rowOf("G_NIST610"), 2), int(GroupsModel::PrimaryTraceElements)));
        QCOMPARE(typeOf("Zr"), int(GroupsModel::Sample));
        QCOMPARE(typeOf("Z_GJ1"), int(GroupsModel::PrimaryUPb));

        // Other types demote nothing.
        QVERIFY(model.setData(model.index(rowOf("Z_91500"), 0), int(GroupsModel::Sample), GroupsModel::TypeRole));
        QCOMPARE(typeOf("Z_GJ1"), int(GroupsModel::PrimaryUPb));
    }

    // As the only material, Glass becomes primary, which sorts before the sample groups; a and b
    // share a type and are ordered by name. The log lists b, Glass, a, so the source order cannot
    // pass by chance.
    void sortsByTypeThenName()
    {
        wfx::setMaterials({{"Glass", 5, false}});
        LogSamplesModel log;
        log.appendLogFile(
            wfx::logFile({wfx::sample("z", 0, 1, "b"), wfx::sample("g", 2, 3, "Glass"), wfx::sample("y", 4, 5, "a")}));
        GroupsModel model(&log);
        model.updateGroups();
        GroupsSortProxyModel proxy;
        proxy.setSourceModel(&model);
        // Sorting uses the numeric type value, not the text shown in column 2.
        proxy.setSortRole(GroupsModel::TypeRole);
        proxy.sort(2, Qt::AscendingOrder);
        QStringList order;
        for (int r = 0; r < proxy.rowCount(); ++r)
            order << proxy.index(r, 0).data().toString();
        QCOMPARE(order, QStringList({"Glass", "a", "b"}));
    }

    void delegates()
    {
        LogSamplesModel log;
        log.appendLogFile(wfx::logFile({wfx::sample("a", 0, 1, "A")}));
        GroupsModel model(&log);
        model.updateGroups();
        model.setData(model.index(0, 0), QColor(Qt::red), GroupsModel::ColorRole);

        ColorDelegate color;
        QImage image(40, 20, QImage::Format_ARGB32);
        // A white background makes every pixel the delegate leaves alone recognisable.
        image.fill(Qt::white);
        {
            // The painter has to finish with this block before the pixels are read.
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 40, 20);
            color.paint(&painter, option, model.index(0, 3));
        }
        // The centre of a 20 pixel high cell is row 9. Rows 7 and 11 must be red and rows 6 and 12
        // white, which makes the colour a bar five pixels high in the middle of the cell.
        const int middle = QRect(0, 0, 40, 20).center().y();
        QCOMPARE(QColor(image.pixel(20, middle - 2)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(20, middle + 2)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(20, middle - 3)), QColor(Qt::white));
        QCOMPARE(QColor(image.pixel(20, middle + 3)), QColor(Qt::white));

        GroupTypeDelegate type;
        QWidget parent;
        // The editor is a child of parent and is deleted with it.
        auto *editor = qobject_cast<QComboBox *>(type.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 2)));
        QVERIFY(editor);
        QStringList texts;
        QList<int> data;
        for (int i = 0; i < editor->count(); ++i) {
            texts << editor->itemText(i);
            data << editor->itemData(i).toInt();
        }
        QCOMPARE(texts, QStringList({"Primary for trace elements", "Primary for U-Pb", "QA/QC", "Sample", "Baseline"}));
        // Each entry carries its type value as item data. The values are not the positions in the
        // list, so a type must be read from the data and never from the index.
        QCOMPARE(data, QList<int>({1, 2, 4, 8, 16}));
        type.setEditorData(editor, model.index(0, 2));
        // init() left no materials, so the only group was proposed as a sample group.
        QCOMPARE(editor->currentText(), QStringLiteral("Sample"));
        // Position 2 is QA/QC. The delegate writes it through the type column, and it is read back
        // through the name column's type role.
        editor->setCurrentIndex(2);
        type.setModelData(editor, &model, model.index(0, 2));
        QCOMPARE(model.data(model.index(0, 0), GroupsModel::TypeRole).toInt(), int(GroupsModel::QAQC));
    }
};

MIRELO_TEST(TestGroupsModel)
#include "tst_groupsmodel.moc"
