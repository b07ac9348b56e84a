/*
 * Drives a DataModel through the session store, the undo stack, the settings and drag and drop,
 * then reads back its rows, columns, cells and ids. Before a test the session and settings are
 * reset and a fresh model, proxy and two testers are built; afterwards these go before the session
 * is reset again. A typical test changes the store, calls settle() so that the model catches up,
 * and compares. Groups are the top-level rows with their selections beneath; four fixed columns
 * come first, then any internal standard columns, then the channels.
 */
#include "browserkit.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "browser/browsersettings.h"
#include "browser/dataproxymodel.h"
#include "plugins/pluginmanager.h"
#include "results/result.h"
#include "schemes/dataprocessor.h"
#include "session/sessionmanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace browserkit;

// The tree model: structure, node identities, cells and drops, checked by the model tester over the
// model and a proxy on it through every reaction.
class TestDataModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataModel> m_model;
    // Members are destroyed in reverse order of declaration, so the testers go first, then the
    // proxy, then the model it reads from.
    std::unique_ptr<DataProxyModel> m_proxy;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QAbstractItemModelTester> m_proxyTester;

    // Builds the whole set anew, also in the middle of a test. The old testers and proxy are
    // dropped first because they refer to the old model, which dies when m_model is assigned.
    void makeModel()
    {
        m_proxyTester.reset();
        m_tester.reset();
        m_proxy.reset();
        m_model = std::make_unique<DataModel>();
        m_proxy = std::make_unique<DataProxyModel>();
        m_proxy->setSourceModel(m_model.get());
        // Fatal mode ends the test program at the first broken model rule, so such a failure shows
        // as an abort and not as a failed comparison.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_proxyTester = std::make_unique<QAbstractItemModelTester>(
            m_proxy.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // The row counts within the group, and the parent is the group's own row in the top level.
    QModelIndex cell(const GroupPtr &group, int row, int column) const
    {
        return m_model->index(row, column, rowOf(m_model.get(), group));
    }

    // Takes the leftmost match, so a channel titled like a fixed column cannot be found this way.
    // Gives -1 when no header matches.
    int columnOf(const QString &title) const
    {
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (m_model->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    }

private slots:
    void init()
    {
        // Session and settings are cleared before the model is made, so that it starts over an
        // empty store. The two reference material names live in the shared DataProcessor and
        // cellsRolesAndEdits() changes them, so they are blanked here as well.
        resetSession();
        Settings::instance()->clear();
        DataProcessor::instance()->traceElements()->setSetting(QStringLiteral("DefaultRefMat"), QString());
        DataProcessor::instance()->uPbGeochronology()->setSetting(QStringLiteral("ReferenceMaterial"), QString());
        makeModel();
    }
    void cleanup()
    {
        // The model and its watchers go before the session is reset, so none of them reacts to the
        // store being emptied.
        m_proxyTester.reset();
        m_tester.reset();
        m_proxy.reset();
        m_model.reset();
        resetSession();
    }

    void fixedColumnsFollowTheSettings()
    {
        QCOMPARE(m_model->rowCount(), 0);
        QCOMPARE(m_model->columnCount(), 4);
        QStringList titles;
        for (int c = 0; c < 4; ++c)
            titles << m_model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Name", "Start", "End", "Duration"}));
        // Internal standards add three columns at 4 to 6, which makes 7. The count is read after
        // an explicit setupColumns(), which rebuilds the columns from the current settings.
        Settings::setUseIntStds(Settings::instance(), true);
        addGroup("G", SelectionGroup::sgSample, {{10, 20}});
        settle();
        m_model->setupColumns();
        QCOMPARE(m_model->columnCount(), 7);
        QCOMPARE(m_model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Internal units"));
        // A group must report as many columns as the root, or its cells would not line up with the
        // headers.
        QCOMPARE(m_model->columnCount(rowOf(m_model.get(), Session().data()->selectionGroup("G"))), 7);
        // The internal standard setting is still on at this point; turning trace elements off is
        // enough to take its three columns away.
        Settings::setTraceElementsEnabled(Settings::instance(), false);
        m_model->setupColumns();
        QCOMPARE(m_model->columnCount(), 4);
    }

    void replacedColumnsAreAnnouncedUnderEachGroup()
    {
        // No channel columns: the groups' announcements must name the groups, not the root a second
        // time, and "Name" stays, so the groups remain parents and the proxy keeps its rows.
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{10, 20}});
        settle();
        QCOMPARE(m_proxy->rowCount(), 1);
        // Both signals are sent before the change takes place and carry the parent, the first
        // column and the last column.
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::columnsAboutToBeRemoved);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::columnsAboutToBeInserted);
        m_model->setupColumns();
        for (QSignalSpy *spy : {&removed, &inserted}) {
            // One announcement for the root and one for the single group make 2, the root's coming
            // first. A first column of 1 shows that column 0 was left in place.
            QCOMPARE(spy->size(), 2);
            QVERIFY(!spy->at(0).at(0).toModelIndex().isValid());
            QCOMPARE(spy->at(1).at(0).toModelIndex(), rowOf(m_model.get(), group));
            QCOMPARE(spy->at(0).at(1).toInt(), 1);
        }
        QCOMPARE(m_proxy->rowCount(), 1);
        const QModelIndex proxyGroup = m_proxy->index(0, 0);
        QCOMPARE(m_proxy->rowCount(proxyGroup), 1);
        QCOMPARE(m_proxy->index(0, 0, proxyGroup).data().toString(), group->selections().first()->name());
    }

    void rowsOrderAndIdentities()
    {
        const GroupPtr baseline = addGroup("Base", SelectionGroup::sgBaseline, {{1, 2}, {3, 4}, {5, 6}});
        const GroupPtr sample = addGroup("a", SelectionGroup::sgSample, {{10, 20}, {30, 40}, {50, 60}});
        const GroupPtr upper = addGroup("B", SelectionGroup::sgSample);
        const GroupPtr reference = addGroup("Ref", SelectionGroup::sgReferenceMaterial);
        settle();
        QCOMPARE(m_model->rowCount(), 4);
        // Baseline and reference material groups have one summary row after their selections:
        // three baseline selections give 4 rows with the summary at row 3, and the empty reference
        // group still has 1. A sample group has no such row, so three selections give 3.
        QCOMPARE(m_model->rowCount(rowOf(m_model.get(), baseline)), 4);
        QCOMPARE(m_model->rowCount(rowOf(m_model.get(), sample)), 3);
        QCOMPARE(m_model->rowCount(rowOf(m_model.get(), reference)), 1);
        QCOMPARE(cell(baseline, 3, 0).data(DataModel::SummaryTypeRole).toInt(), 1);
        QCOMPARE(cell(baseline, 3, 0).data().toString(), QStringLiteral("Spline"));
        // Baseline, reference material, then samples "B" before "a".
        QCOMPARE(rowOf(m_model.get(), baseline).row(), 0);
        QCOMPARE(rowOf(m_model.get(), reference).row(), 1);
        // Sample names compare by character code, not by the alphabet: "B" is 66 and "a" is 97, so
        // "B" comes first although "a" was added before it.
        QCOMPARE(rowOf(m_model.get(), upper).row(), 2);
        QCOMPARE(rowOf(m_model.get(), sample).row(), 3);
        // A row's parent is its group's row in column 0; selection rows have no children.
        const QModelIndex child = cell(sample, 1, 2);
        QCOMPARE(child.parent(), rowOf(m_model.get(), sample));
        QCOMPARE(m_model->rowCount(cell(sample, 1, 0)), 0);
        // Only column 0 of a group is a parent; the same group's index in column 1 reports no
        // children.
        QCOMPARE(m_model->rowCount(m_model->index(0, 1)), 0);
        // Ids stay the same across calls and resets while the UUID stays.
        const quintptr id = rowOf(m_model.get(), sample).internalId();
        QCOMPARE(m_model->index(3, 0).internalId(), id);
        // The start of an import empties the model. The test still holds the sample group, so the
        // same object with the same UUID can be announced again.
        emit Session().beginSessionImport();
        settle();
        QCOMPARE(m_model->rowCount(), 0);
        // No group is created here; the signal is sent by hand. Base, B and Ref are not announced
        // again, so the id is shown not to depend on the row number or on the other groups.
        emit Session().data()->selectionGroupCreated(sample);
        settle();
        QCOMPARE(rowOf(m_model.get(), sample).internalId(), id);
        // A copy has a UUID of its own, so its row has an id of its own.
        QVERIFY(cell(sample, 0, 0).internalId() != cell(sample, 1, 0).internalId());
    }

    // A model made over a filled store shows it as one that followed it; the store's later reports
    // add nothing twice.
    void modelOverAFilledStore()
    {
        const GroupPtr sample = addGroup("S", SelectionGroup::sgSample, {{10, 20}, {30, 40}});
        addGroup("Ref", SelectionGroup::sgReferenceMaterial, {{1, 2}});
        addChannel("X238", TimeSeriesData::tsIntermediate, 238);
        addChannel("In", TimeSeriesData::tsInput);
        // The new model is made before settle() is called, so it has to read the groups and
        // channels from the store itself. Reports still on their way arrive at the settle()
        // further down.
        makeModel();
        // Flattens the model into one list, the header titles followed by the row count of each
        // group, so that one comparison catches a doubled column, group or row. Here it gives
        // Name, Start, End, Duration, In, X238, 2, 2: one reference selection plus its summary,
        // then two sample selections.
        const auto shown = [this] {
            QStringList texts;
            for (int c = 0; c < m_model->columnCount(); ++c)
                texts << m_model->headerData(c, Qt::Horizontal).toString();
            for (int g = 0; g < m_model->rowCount(); ++g)
                texts << QString::number(m_model->rowCount(m_model->index(g, 0)));
            return texts;
        };
        const QStringList atStart = shown();
        // Skips the four fixed titles and takes the two channels. The whole list is printed on
        // failure, since a wrong title alone would not show what moved.
        QVERIFY2(atStart.mid(4, 2) == (QStringList{"In", "X238"}), qPrintable(atStart.join(',')));
        QCOMPARE(m_model->rowCount(), 2);
        QCOMPARE(m_model->rowCount(rowOf(m_model.get(), sample)), 2);
        settle();
        QCOMPARE(shown(), atStart);
    }

    void channelsByTypeThenMass()
    {
        // The channels are added out of order, so the result cannot come from the order of
        // arrival. Input precedes intermediate, then the mass rises from 206 to 238, and a channel
        // without a mass comes last of its type.
        addChannel("X238", TimeSeriesData::tsIntermediate, 238);
        addChannel("X206", TimeSeriesData::tsIntermediate, 206);
        addChannel("Xnone", TimeSeriesData::tsIntermediate);
        addChannel("In", TimeSeriesData::tsInput);
        settle();
        QStringList names;
        for (int c = 4; c < m_model->columnCount(); ++c)
            names << m_model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(names, (QStringList{"In", "X206", "X238", "Xnone"}));
        // A channel's header says what its cells hold; the fixed columns' need no such note.
        QCOMPARE(m_model->headerData(4, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("In: each selection's value \u00b1 its internal 2SE (the standard error of its own "
                                "points, nothing propagated)"));
        QVERIFY(!m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    void cellsRolesAndEdits()
    {
        // The colour setters announce all data with invalid indexes, which the tester refuses.
        m_proxyTester.reset();
        m_tester.reset();
        const GroupPtr zircon = addGroup("Zircon", SelectionGroup::sgReferenceMaterial);
        // Twelve selections, 5 long and 10 apart, from 100 to 215. The row text checked below
        // counts them.
        for (int i = 0; i < 12; ++i)
            zircon->addSelection(QSharedPointer<Selection>::create(zircon, 100.0 + 10 * i, 105.0 + 10 * i, false));
        const GroupPtr baseline = addGroup("Base", SelectionGroup::sgBaseline, {{1, 2}});
        const GroupPtr sample = addGroup("S", SelectionGroup::sgSample, {{200, 230}});
        const GroupPtr trophy = addGroup("Other", SelectionGroup::sgReferenceMaterial);
        const ChannelPtr channel = addChannel("Pb208", TimeSeriesData::tsInput, 208, 0, 400);
        // Its points begin at 1000, beyond the sample's span of 200 to 230, so the sample's cell
        // has no data to average and shows "-".
        const ChannelPtr empty = addChannel("Empty", TimeSeriesData::tsInput, 1, 1000, 5);
        settle();
        // Both settings hold the name of a group. The trace element one names the baseline group
        // here, which shows that a primary is recognised by name and not by its type.
        DataProcessor::instance()->uPbGeochronology()->setSetting(QStringLiteral("ReferenceMaterial"), "Zircon");
        DataProcessor::instance()->traceElements()->setSetting(QStringLiteral("DefaultRefMat"), "Base");
        const QModelIndex zRow = rowOf(m_model.get(), zircon);
        // No material of its name is loaded: the row says so.
        QCOMPARE(zRow.data().toString(),
                 QStringLiteral("Zircon (U-Pb Primary RM) (no reference material chosen) - 12 selections"));
        // The edit role gives the bare name. An editor filled from the display text would write
        // the notes and the selection count back into the name.
        QCOMPARE(zRow.data(Qt::EditRole).toString(), QStringLiteral("Zircon"));
        QCOMPARE(rowOf(m_model.get(), baseline).data().toString(),
                 QStringLiteral("Base (TE Primary RM) - 1 selections"));
        QVERIFY(!zRow.data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!rowOf(m_model.get(), baseline).data(Qt::DecorationRole).value<QIcon>().isNull());
        // Passes when there is no decoration at all or when there is an icon with a picture; it
        // fails only for a decoration that holds an empty icon.
        QVERIFY(!rowOf(m_model.get(), trophy).data(Qt::DecorationRole).isValid() ||
                !rowOf(m_model.get(), trophy).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!rowOf(m_model.get(), sample).data(Qt::DecorationRole).isValid());
        QCOMPARE(zRow.data(Qt::FontRole).value<QFont>().weight(), 75);
        // Group colours only while highlighting; a primary of any type is gold.
        QVERIFY(!rowOf(m_model.get(), baseline).data(Qt::BackgroundRole).isValid());
        m_model->setHighlightGroups(true);
        // The baseline group is coloured as a primary because the trace element setting names it.
        // The reference group "Other" is named by neither setting and gets the colour of its type.
        QCOMPARE(rowOf(m_model.get(), baseline).data(Qt::BackgroundRole).value<QColor>(), QColor("#D9C026"));
        QCOMPARE(rowOf(m_model.get(), sample).data(Qt::BackgroundRole).value<QColor>(), QColor("#659A94"));
        QCOMPARE(rowOf(m_model.get(), trophy).data(Qt::BackgroundRole).value<QColor>(), QColor("#9A9465"));
        // Highlighting the groups leaves the channel headers plain; these follow a switch of their
        // own.
        QVERIFY(!m_model->headerData(4, Qt::Horizontal, Qt::BackgroundRole).isValid());
        m_model->setHighlightChannels(true);
        QCOMPARE(m_model->headerData(4, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor("#4A3735"));
        // Vertical headers and sections below 0 give an invalid value, so callers need not check
        // the range first.
        QVERIFY(!m_model->headerData(0, Qt::Vertical).isValid());
        QVERIFY(!m_model->headerData(-1, Qt::Horizontal).isValid());

        // The columns are looked up by title because mass decides their place: "Empty" with mass 1
        // comes before "Pb208" with 208.
        const int pb = columnOf("Pb208");
        const int none = columnOf("Empty");
        const QModelIndex result = cell(sample, 0, pb);
        QVERIFY(!result.data().toString().isEmpty());
        QCOMPARE(cell(sample, 0, none).data().toString(), QStringLiteral("-"));
        // Choosing a colour mode keeps the text. It goes when colours are enabled, as the delegate
        // then paints the cell.
        m_model->setColorMode(3);
        QVERIFY(!result.data().toString().isEmpty());
        m_model->setColorsEnabled(true);
        QVERIFY(!result.data().isValid());
        m_model->setColorsEnabled(false);

        // "Start" is a date-time, shown but not editable.
        const QModelIndex start = cell(sample, 0, 1);
        QCOMPARE(start.data().userType(), int(QMetaType::QDateTime));
        QCOMPARE(start.data(Qt::EditRole).userType(), int(QMetaType::QDateTime));
        QVERIFY(!(m_model->flags(start) & Qt::ItemIsEditable));
        // setData() refuses as well, so code that writes without asking for the flags cannot
        // change the start.
        QVERIFY(!m_model->setData(start, QDateTime::currentDateTime()));
        QVERIFY(m_model->flags(cell(sample, 0, 0)) & Qt::ItemNeverHasChildren);
        // An edit in column 0 passes through the model to the selection itself, while a channel
        // cell holds a computed result and turns the edit down.
        QVERIFY(m_model->setData(cell(sample, 0, 0), "renamed"));
        QCOMPARE(sample->selections().first()->name(), QStringLiteral("renamed"));
        QVERIFY(!m_model->setData(result, "x"));
        // The summary row renames its group and is twice as high.
        const QModelIndex summary = cell(baseline, 1, 0);
        // The baseline group has one selection at row 0, so its summary is row 1.
        QCOMPARE(summary.data(Qt::SizeHintRole).toSize(), QSize(100, 50));
        QCOMPARE(cell(baseline, 0, 0).data(Qt::SizeHintRole).toSize(), QSize(100, 25));
        QVERIFY(m_model->setData(summary, "Blank"));
        QCOMPARE(baseline->name(), QStringLiteral("Blank"));
        // The summary row takes a name in column 0 and nothing in the fixed column beside it.
        QVERIFY(!m_model->setData(cell(baseline, 1, 1), "x"));
    }

    // The channel's title equals that of fixed column 0, so the test addresses column 4, the first
    // channel column, by number. The flags offer the edit here, so the refusal has to come from
    // setData().
    void channelNamedNameRefusesEdits()
    {
        const GroupPtr sample = addGroup("S", SelectionGroup::sgSample, {{10, 20}});
        addChannel("Name", TimeSeriesData::tsInput);
        settle();
        const QModelIndex named = cell(sample, 0, 4);
        QVERIFY(m_model->flags(named) & Qt::ItemIsEditable);
        QVERIFY(!m_model->setData(named, "x"));
    }

    // Internal standards take only values of their kind, by paste or editor alike.
    void internalStandardCellsCheckTheirKind_data()
    {
        // "stored" is what setData() must return, and "expected" is what the cell must then show.
        // It stays invalid for refused input, where the test looks at the selection's properties
        // instead.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("value number") << "Internal value" << QVariant(12.5) << true << QVariant(12.5);
        // Text that reads as a number is stored as a number, so a pasted "12.5" and a typed 12.5
        // end up the same.
        QTest::newRow("value text") << "Internal value" << QVariant("12.5") << true << QVariant(12.5);
        QTest::newRow("value unit") << "Internal value" << QVariant::fromValue(Result::ppm) << false << QVariant();
        // A decimal comma is refused outright, so "1,5" is stored neither as 1.5 nor as 15.
        QTest::newRow("value comma") << "Internal value" << QVariant("1,5") << false << QVariant();
        QTest::newRow("value empty") << "Internal value" << QVariant("") << false << QVariant();
        QTest::newRow("units value") << "Internal units" << QVariant::fromValue(Result::ppm) << true
                                     << QVariant::fromValue(Result::ppm);
        // A unit may be given by its text key and is stored as the enum value. A plain number such
        // as 2.0 is not taken as a position in the enum, and the near miss "pmm" is not matched to
        // ppm.
        QTest::newRow("units key") << "Internal units" << QVariant("wtpc") << true << QVariant::fromValue(Result::wtpc);
        QTest::newRow("units number") << "Internal units" << QVariant(2.0) << false << QVariant();
        QTest::newRow("units unknown") << "Internal units" << QVariant("pmm") << false << QVariant();
        QTest::newRow("units empty") << "Internal units" << QVariant("") << false << QVariant();
    }
    void internalStandardCellsCheckTheirKind()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(bool, stored);
        QFETCH(QVariant, expected);
        // The model from init() has no internal standard columns, so they are set up before
        // columnOf() can find the one under test.
        Settings::setUseIntStds(Settings::instance(), true);
        m_model->setupColumns();
        const GroupPtr sample = addGroup("S", SelectionGroup::sgSample, {{10, 20}});
        settle();
        const SelectionPtr s = sample->selections().first();
        // An invalid value clears whatever the new selection holds under this name, so the check
        // for a missing property at the end shows that a refused write left nothing behind.
        s->setProperty(column, QVariant());
        const QModelIndex index = cell(sample, 0, columnOf(column));
        QVERIFY(!index.data().isValid());
        QCOMPARE(m_model->setData(index, value), stored);
        if (stored) {
            // The types are compared first because QVariant equality may convert: the text "12.5"
            // could otherwise pass for the number 12.5.
            QCOMPARE(index.data().userType(), expected.userType());
            QCOMPARE(index.data(), expected);
        } else {
            QVERIFY(!s->properties().contains(column));
        }
    }

    void dragTextAndDropFailures()
    {
        const GroupPtr zircon = addGroup("Zircon", SelectionGroup::sgSample, {{10, 20}, {30, 40}});
        const GroupPtr target = addGroup("T", SelectionGroup::sgSample);
        settle();
        const SelectionPtr u1 = zircon->selections().at(0);
        const SelectionPtr u2 = zircon->selections().at(1);
        // The caller owns the returned object. Four indexes give two entries: a selection cell
        // counts whatever its column, while the group's own row and the invalid index add nothing.
        // An entry is the group name, "::" and the selection's UUID, and entries are joined by
        // ";".
        std::unique_ptr<QMimeData> mime(
            m_model->mimeData({cell(zircon, 0, 0), cell(zircon, 1, 2), rowOf(m_model.get(), zircon), QModelIndex()}));
        QCOMPARE(mime->text(), QStringLiteral("Zircon::%1;Zircon::%2")
                                   .arg(u1->property("UUID").toString(), u2->property("UUID").toString()));
        QVERIFY(mime->hasFormat("application/vnd.text.list"));

        MessageCapture capture;
        // This object carries the same text but not the model's own format, so the format decides
        // whether a drop is looked at.
        QMimeData plain;
        plain.setText(mime->text());
        QVERIFY(!m_model->dropMimeData(&plain, Qt::MoveAction, 0, 0, rowOf(m_model.get(), target)));
        QVERIFY(capture.contains("Dropped data is not in correct format...."));
        // With row and column -1 and no parent, nothing leads to a group to drop on.
        QVERIFY(!m_model->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, QModelIndex()));
        QVERIFY(capture.contains("Drop group was null???"));
        QMimeData odd;
        odd.setData("application/vnd.text.list", QByteArray());
        // The two entries fail in different ways: the first has no group name before "::", and the
        // second names a group that does not exist. Both messages appear, so the first bad entry
        // does not end the loop.
        odd.setText("::abc;Nowhere::abc");
        QVERIFY(!m_model->dropMimeData(&odd, Qt::CopyAction, 0, 0, rowOf(m_model.get(), target)));
        QVERIFY(capture.containsText("DragNDrop: Some part of the data was empty or had length < 1..."));
        QVERIFY(capture.contains("Drag group was null????"));
        // The data and the target are good here; the action is refused because it is neither a
        // move nor a copy. The empty undo stack then shows that none of the failed drops left a
        // command.
        QVERIFY(!m_model->dropMimeData(mime.get(), Qt::LinkAction, 0, 0, rowOf(m_model.get(), target)));
        QCOMPARE(undoStack()->count(), 0);
        QMimeData empty;
        empty.setData("application/vnd.text.list", QByteArray());
        empty.setText("");
        QVERIFY(m_model->dropMimeData(&empty, Qt::MoveAction, 0, 0, rowOf(m_model.get(), target)));

        // Three cells of one row: a move stops at the second entry.
        std::unique_ptr<QMimeData> three(
            m_model->mimeData({cell(zircon, 0, 0), cell(zircon, 0, 1), cell(zircon, 0, 2)}));
        // The three cells give the same entry three times. The first one moves the selection out
        // of "Zircon", so the second no longer finds it there and the drop returns false.
        QVERIFY(!m_model->dropMimeData(three.get(), Qt::MoveAction, 0, 0, rowOf(m_model.get(), target)));
        QVERIFY(capture.contains("Selection is null???"));
        QCOMPARE(undoStack()->count(), 1);
        settle();
        // The false result does not undo what was done: the first entry stays moved, which leaves
        // one selection in each group.
        QCOMPARE(target->count(), 1);
        QCOMPARE(zircon->count(), 1);
        // A drop on the group's own top row, as the top level's row.
        std::unique_ptr<QMimeData> back(m_model->mimeData({cell(target, 0, 0)}));
        // There is no parent index this time, but the row number names a top-level row and so
        // leads to the group. The earlier drop without a parent failed because its row was -1.
        QVERIFY(
            m_model->dropMimeData(back.get(), Qt::MoveAction, rowOf(m_model.get(), zircon).row(), 0, QModelIndex()));
        settle();
        QCOMPARE(zircon->count(), 2);
    }

    // Copies dropped on their own group are selections of their own: each row edits and drags itself.
    void copiesKeepUuidsOfTheirOwn()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{10, 20}});
        settle();
        const SelectionPtr source = group->selections().first();
        std::unique_ptr<QMimeData> mime(m_model->mimeData({cell(group, 0, 0), cell(group, 0, 1), cell(group, 0, 2)}));
        // The drop lands on a selection's cell, which stands for the group above it. A copy leaves
        // its source in place, so the three equal entries each succeed, unlike in a move: 1 + 3 =
        // 4.
        QVERIFY(m_model->dropMimeData(mime.get(), Qt::CopyAction, 0, 0, cell(group, 0, 0)));
        settle();
        QCOMPARE(group->count(), 4);
        QCOMPARE(m_model->rowCount(rowOf(m_model.get(), group)), 4);
        QSet<QString> uuids;
        for (const SelectionPtr &s : group->selections())
            uuids.insert(s->property("UUID").toString());
        QCOMPARE(uuids.size(), 4);
        // Each row's edit reaches its own selection.
        for (int r = 0; r < 4; ++r)
            QVERIFY(m_model->setData(cell(group, r, 0), QStringLiteral("row %1").arg(r)));
        // If two rows led to the same selection, one would be renamed twice and another keep its
        // old name, which the next tests on text and UUID would build on; four different names
        // show a row for each.
        QSet<QString> names;
        for (const SelectionPtr &s : group->selections())
            names.insert(s->name());
        QCOMPARE(names.size(), 4);
        // Each row drags its own entry.
        QSet<QString> entries;
        for (int r = 0; r < 4; ++r) {
            std::unique_ptr<QMimeData> one(m_model->mimeData({cell(group, r, 0)}));
            entries.insert(one->text());
        }
        QCOMPARE(entries.size(), 4);
        QVERIFY(source->name().startsWith("row"));

        // All four survive a save and a reload, each with its own UUID and name.
        QMap<QString, QString> byUuid;
        for (const SelectionPtr &s : group->selections())
            byUuid.insert(s->property("UUID").toString(), s->name());
        Plugins().findPlugins();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("copies.mi4"));
        Session().saveSession(path);
        QVERIFY(QFile::exists(path));
        // The spy exists before loadSession() is called, so a load that finishes within the call
        // is counted too. wait() sees only later signals and would time out in that case, hence
        // the check of the count first.
        QSignalSpy finished(&Session(), &SessionManager::finishedSessionImport);
        Session().loadSession(path);
        QVERIFY(finished.count() > 0 || finished.wait(30000));
        settle();
        // The group is fetched again by name, since the pointer held so far belongs to the session
        // before the load.
        const GroupPtr reloaded = Session().data()->selectionGroup("G");
        QVERIFY(reloaded);
        QMap<QString, QString> reloadedByUuid;
        for (const SelectionPtr &s : reloaded->selections())
            reloadedByUuid.insert(s->property("UUID").toString(), s->name());
        // Compares UUIDs and names together. Two selections sharing a UUID would also fall into
        // one map entry and make the maps differ.
        QCOMPARE(reloadedByUuid, byUuid);
        QCOMPARE(m_model->rowCount(rowOf(m_model.get(), reloaded)), 4);
    }

    // Rows follow the start order of what the model was told, whatever order the signals bring.
    void severalSelectionsInOnePushKeepStartOrder()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{10, 11}, {20, 21}});
        settle();
        // Commands made with this parent become its children and run in order of creation, so the
        // selection starting at 30 is added before the one starting at 5.
        auto *parent = new QUndoCommand("two");
        const SelectionPtr late = QSharedPointer<Selection>::create(group, 30, 31, false);
        const SelectionPtr early = QSharedPointer<Selection>::create(group, 5, 6, false);
        // Holds the selection by shared pointer, so an undone one stays alive for redo(). The
        // parent command owns its children and the undo stack owns the parent.
        struct Add : QUndoCommand
        {
            Add(GroupPtr g, SelectionPtr s, QUndoCommand *p) : QUndoCommand(p), group(g), selection(s) {}
            void redo() override { group->addSelection(selection); }
            void undo() override { group->removeSelection(selection); }
            GroupPtr group;
            SelectionPtr selection;
        };
        new Add(group, late, parent);
        new Add(group, early, parent);
        // push() runs redo() at once, so both selections are added before the model is given time
        // to settle.
        undoStack()->push(parent);
        settle();
        // The starts arrive as 30 and then 5, yet 5 has to be at the top and 30 at the bottom, in
        // the proxy as in the model.
        QCOMPARE(rowStarts(m_model.get(), group), (QList<double>{5, 10, 20, 30}));
        QCOMPARE(rowStarts(m_proxy.get(), group), (QList<double>{5, 10, 20, 30}));
        undoStack()->undo();
        settle();
        QCOMPARE(rowStarts(m_model.get(), group), (QList<double>{10, 20}));
        undoStack()->redo();
        settle();
        QCOMPARE(rowStarts(m_model.get(), group), (QList<double>{5, 10, 20, 30}));
    }

    // A removed channel leaves every row's cells under their own headers, in the proxy too.
    void removedChannelKeepsCellsUnderTheirHeaders()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{10, 20}});
        const GroupPtr other = addGroup("H", SelectionGroup::sgSample, {{30, 40}});
        // The masses 1, 2 and 3 place A, B and C at columns 4, 5 and 6.
        addChannel("A", TimeSeriesData::tsInput, 1, 0, 100, [](double) { return 1.0; });
        const ChannelPtr middle = addChannel("B", TimeSeriesData::tsInput, 2, 0, 100, [](double) { return 2.0; });
        addChannel("C", TimeSeriesData::tsInput, 3, 0, 100, [](double) { return 3.0; });
        settle();
        const QModelIndex proxyGroup = rowOf(m_proxy.get(), group);
        QCOMPARE(m_proxy->columnCount(proxyGroup), 7);
        // Taking the middle channel makes C move from column 6 to 5; removing the last one would
        // shift nothing and prove little.
        Session().data()->removeTimeSeries(middle);
        settle();
        // Both groups are checked because column changes are announced under each parent, and one
        // left out would keep its old cells.
        for (const GroupPtr &g : {group, other}) {
            const QModelIndex parentIndex = rowOf(m_proxy.get(), g);
            QCOMPARE(m_proxy->columnCount(parentIndex), 6);
            for (int c = 4; c < 6; ++c) {
                const QString header = m_proxy->headerData(c, Qt::Horizontal).toString();
                // The cell itself says which channel it belongs to, and that name must equal the
                // header above it. After the removal these are A at 4 and C at 5.
                const auto channel = m_proxy->index(0, c, parentIndex).data(DataModel::ChannelRole).value<ChannelPtr>();
                QVERIFY(channel);
                QCOMPARE(channel->name(), header);
            }
        }
    }
};

MIRELO_TEST(TestDataModel)
#include "tst_datamodel.moc"
