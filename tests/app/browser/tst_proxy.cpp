/*
 * Checks which rows and columns a filter record leaves visible in a proxy over the selection tree.
 * One session with two groups and three channels is built before the first test and shared by all
 * of them, so the proxy keeps the filter of the test before until setFilters replaces it. The
 * data-driven tests set a record, read the proxy back as a list of names and compare it with the
 * expected list. The last two count the warnings and the signal that setFilters brings about.
 */
#include "browserkit.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "browser/dataproxymodel.h"

#include <QtTest>

using namespace browserkit;

namespace {

FilterExpression entry(MireloPlenar::FilterType type, const QString &text, bool enabled = true)
{
    return {enabled, type, text};
}

// Fields not set here keep their defaults, so a case built this way is decided by its entries and
// the way they are joined.
FiltersState withEntries(bool orFilters, const QList<FilterExpression> &entries)
{
    FiltersState state;
    state.orFilters = orFilters;
    state.filters = entries;
    return state;
}

} // namespace

// The proxy over the tree: which rows and columns each filter record shows.
class TestDataProxy : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataModel> m_model;
    std::unique_ptr<DataProxyModel> m_proxy;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // The names of the visible selection rows of every group and the visible headers.
    QStringList visibleRows() const
    {
        QStringList names;
        for (int g = 0; g < m_proxy->rowCount(); ++g) {
            const QModelIndex group = m_proxy->index(g, 0);
            for (int r = 0; r < m_proxy->rowCount(group); ++r) {
                // A row without a selection gives a null pointer and gets a fixed label, which
                // lets a case tell whether summary rows came through.
                const auto s = m_proxy->index(r, 0, group).data(DataModel::SelectionRole).value<SelectionPtr>();
                names << (s ? s->name() : QStringLiteral("<summary>"));
            }
        }
        return names;
    }
    QStringList visibleColumns() const
    {
        QStringList names;
        for (int c = 0; c < m_proxy->columnCount(); ++c)
            names << m_proxy->headerData(c, Qt::Horizontal).toString();
        return names;
    }

private slots:
    void initTestCase()
    {
        resetSession();
        m_model = std::make_unique<DataModel>();
        m_proxy = std::make_unique<DataProxyModel>();
        m_proxy->setSourceModel(m_model.get());
        // Attached before any data exists, so the rows and columns added below pass under the
        // tester's checks as well.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_proxy.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
        const GroupPtr baseline = addGroup("Gas", SelectionGroup::sgBaseline, {{0, 20}});
        const GroupPtr sample = addGroup("Zircons", SelectionGroup::sgSample);
        // The lengths are 40, 20, 50 and 9 s, and the names mix case and share beginnings, so the
        // text, duration and start cases each split the list differently.
        const QList<QPair<QString, QPair<double, double>>> spans = {
            {"Spot 1", {100, 140}}, {"SPOT 2", {200, 220}}, {"abc", {300, 350}}, {"Spot 10", {390, 399}}};
        for (const auto &span : spans) {
            auto s = QSharedPointer<Selection>::create(sample, span.second.first, span.second.second, false);
            s->setName(span.first);
            // Weight is a number for abc alone; the other samples hold text and the baseline
            // selection is given none, so a numeric comparison can pass for one row.
            s->setProperty("Weight", span.first == "abc" ? QVariant(5.0) : QVariant("heavy"));
            sample->addSelection(s);
        }
        // Pb208 grows with time, so the selections' results grow in the same order.
        addChannel("Pb208", TimeSeriesData::tsInput, 208, 0, 400, [](double t) { return 5 * t; });
        addChannel("U238", TimeSeriesData::tsInput, 238, 0, 400);
        addChannel("Out", TimeSeriesData::tsOutput, -1, 0, 400);
        settle();
        QCOMPARE(m_model->rowCount(), 2);
        Q_UNUSED(baseline)
    }
    void cleanupTestCase()
    {
        m_tester.reset();
        m_proxy.reset();
        m_model.reset();
        // The session is emptied last, when no model is left to react to it.
        resetSession();
    }

    void rows_data()
    {
        QTest::addColumn<FiltersState>("state");
        QTest::addColumn<QStringList>("rows");
        // The summary row appears just while no filter is in force: one enabled entry, a pattern
        // or a group type removes it even where all five selections pass.
        const QStringList all = {"Gas 1", "<summary>", "Spot 1", "SPOT 2", "abc", "Spot 10"};
        QTest::newRow("defaults") << FiltersState() << all;
        QTest::newRow("selection name any case") << withEntries(true, {entry(MireloPlenar::SelectionName, "spot")})
                                                 << QStringList{"Spot 1", "SPOT 2", "Spot 10"};
        // The channel entry has no say over rows: under "and" it is left out, and the letter a
        // alone decides.
        QTest::newRow("and: column entries leave rows")
            << withEntries(false, {entry(MireloPlenar::SelectionName, "a"), entry(MireloPlenar::ChannelName, "Pb")})
            << QStringList{"Gas 1", "abc"};
        // Under "or" the same channel entry counts as a match, so zzz, which fits no name, hides
        // no selection.
        QTest::newRow("or: column entries pass rows")
            << withEntries(true, {entry(MireloPlenar::SelectionName, "zzz"), entry(MireloPlenar::ChannelName, "Pb")})
            << QStringList{"Gas 1", "Spot 1", "SPOT 2", "abc", "Spot 10"};
        // Pb208 runs from 500 to 700 over Spot 1 and from 1000 to 1100 over SPOT 2, so the limit
        // falls between their results.
        QTest::newRow("result value") << withEntries(true, {entry(MireloPlenar::ResultValue, "Pb208 > 1000")})
                                      << QStringList{"SPOT 2", "abc", "Spot 10"};
        // Text in place of a number hides every row here, while the duration case with the same
        // text keeps all five selections.
        QTest::newRow("result value no number")
            << withEntries(true, {entry(MireloPlenar::ResultValue, "Pb208 > abc")}) << QStringList();
        QTest::newRow("duration") << withEntries(true, {entry(MireloPlenar::Metadata, "Duration >= 30")})
                                  << QStringList{"Spot 1", "abc"};
        // The sign = compares the whole name, so Spot 10 is not taken along, and the property's
        // own name may be in any case.
        QTest::newRow("name exact") << withEntries(true, {entry(MireloPlenar::Metadata, "NAME = Spot 1")})
                                    << QStringList{"Spot 1"};
        // Four minutes past the epoch is 240 s: SPOT 2 starts at 200 and fails, abc at 300 and
        // Spot 10 at 390 pass.
        QTest::newRow("start date-time") << withEntries(true, {entry(MireloPlenar::Metadata,
                                                                     "start > 1970-01-01T00:04:00.000Z")})
                                         << QStringList{"abc", "Spot 10"};
        QTest::newRow("duration no number") << withEntries(true, {entry(MireloPlenar::Metadata, "duration > abc")})
                                            << QStringList{"Gas 1", "Spot 1", "SPOT 2", "abc", "Spot 10"};
        QTest::newRow("property not a number")
            << withEntries(true, {entry(MireloPlenar::Metadata, "Weight > 1")}) << QStringList{"abc"};
        QTest::newRow("group type") << withEntries(true, {entry(MireloPlenar::GroupType, "BASE")})
                                    << QStringList{"Gas 1"};
        QTest::newRow("empty text matches all") << withEntries(true, {entry(MireloPlenar::GroupName, "")})
                                                << QStringList{"Gas 1", "Spot 1", "SPOT 2", "abc", "Spot 10"};
        // A disabled entry is skipped: disabled entries alone filter nothing, summary rows included.
        QTest::newRow("disabled only") << withEntries(true, {entry(MireloPlenar::SelectionName, "zzz", false)})
                                       << all;
        QTest::newRow("disabled only, and")
            << withEntries(false, {entry(MireloPlenar::SelectionName, "zzz", false)}) << all;
        FiltersState pattern = withEntries(true, {entry(MireloPlenar::SelectionName, "abc")});
        // The pattern needs one digit and exact case: it drops Spot 10 and SPOT 2, and abc too
        // although the entry names it.
        pattern.selectionsString = "^Spot \\d$";
        QTest::newRow("pattern wins over entries") << pattern << QStringList{"Spot 1"};
        FiltersState types;
        types.groupTypes = SelectionGroup::sgSample;
        QTest::newRow("group types") << types << QStringList{"Spot 1", "SPOT 2", "abc", "Spot 10"};
    }
    void rows()
    {
        QFETCH(FiltersState, state);
        QFETCH(QStringList, rows);
        m_proxy->setFilters(state);
        QCOMPARE(visibleRows(), rows);
    }

    void columns_data()
    {
        QTest::addColumn<FiltersState>("state");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("defaults") << FiltersState()
                                  << QStringList{"Name", "Start", "End", "Duration", "Pb208", "U238", "Out"};
        QTest::newRow("name is case-sensitive") << withEntries(true, {entry(MireloPlenar::ChannelName, "pb")})
                                                << QStringList{"Name", "Start", "End", "Duration"};
        QTest::newRow("type any case") << withEntries(true, {entry(MireloPlenar::ChannelType, "OUTPUT")})
                                       << QStringList{"Name", "Start", "End", "Duration", "Out"};
        QTest::newRow("or: row entries pass columns")
            << withEntries(true, {entry(MireloPlenar::SelectionName, "zzz"), entry(MireloPlenar::ChannelName, "Pb")})
            << QStringList{"Name", "Start", "End", "Duration", "Pb208", "U238", "Out"};
        FiltersState inputs;
        inputs.channelTypes = TimeSeriesData::tsInput;
        // Name is not counted as metadata and stays when Start, End and Duration go.
        inputs.showMetadata = false;
        QTest::newRow("inputs without metadata") << inputs << QStringList{"Name", "Pb208", "U238"};
        FiltersState pattern;
        pattern.channelString = "^U";
        QTest::newRow("pattern") << pattern << QStringList{"Name", "Start", "End", "Duration", "U238"};
    }
    void columns()
    {
        QFETCH(FiltersState, state);
        QFETCH(QStringList, columns);
        m_proxy->setFilters(state);
        QCOMPARE(visibleColumns(), columns);
    }

    void unknownChannelWarnsOncePerSelection()
    {
        MessageCapture capture;
        m_proxy->setFilters(withEntries(true, {entry(MireloPlenar::ResultValue, "Xx999 > 1")}));
        QCOMPARE(visibleRows(), QStringList());
        // The count below is for this exact text; more than five would mean that one filter looks
        // a selection up more than once.
        const QString warning =
            QStringLiteral("Error while filtering results: [DataManager::timeSeries] no matches for Xx999");
        // One per selection tested: the baseline's and the four samples.
        QCOMPARE(capture.count(warning), 5);
    }

    void setFiltersAnnounces()
    {
        QSignalSpy spy(m_proxy.get(), &DataProxyModel::stateChanged);
        m_proxy->setFilters(FiltersState());
        QCOMPARE(spy.count(), 1);
    }
};

MIRELO_TEST(TestDataProxy)
#include "tst_proxy.moc"
