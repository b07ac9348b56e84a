/*
 * Checks which selections a filter expression keeps, by passing text such as "Duration > 20; Name
 * = A" to SelectionGroup::selections() on a small known group. init() builds a new store and a
 * group of four rows before a test function or data row runs, and cleanup() empties and drops them
 * afterwards. run() flattens the kept selections into one string, so one comparison covers names,
 * durations and order. The later slots also register a channel, catch exceptions and count log
 * entries, because a bad term can show up in any of these ways.
 */
#include "selectionkit.h"
#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QtTest>

#include <memory>

using SelectionPtr = QSharedPointer<Selection>;
using GroupPtr = QSharedPointer<SelectionGroup>;


class TestSelectionFilter : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataManager> m_store;
    GroupPtr m_group;

    // Names of the selections a filter keeps, each with its duration: "A10 B30 A50".
    QString run(const QString &expression) const
    {
        // QString::number() prints a whole double without decimals, so 50.0 becomes "50". The name
        // goes in unchanged, which is why the row with two blanks shows up as "A  B0".
        QStringList out;
        for (const SelectionPtr &s : m_group->selections(expression))
            out.append(s->name() + QString::number(s->duration()));
        return out.join(QLatin1Char(' '));
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<DataManager>();
        m_group = m_store->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
        // The expected strings depend on these rows: two share the name A so that a name match
        // must keep both, and the last has a double blank in its name and no duration.
        const struct
        {
            const char *name;
            double start, duration;
        } rows[] = {{"A", 0, 10}, {"B", 100, 30}, {"A", 200, 50}, {"A  B", 300, 0}};
        for (const auto &row : rows) {
            auto s = SelectionPtr::create(m_group, row.start, row.start + row.duration, false);
            s->setName(QString::fromLatin1(row.name));
            m_group->addSelection(s);
        }
    }

    void cleanup()
    {
        // The group is emptied while its store still exists, then the pointers go in the reverse
        // order of init().
        m_group->clearSelections();
        m_group.reset();
        m_store.reset();
    }

    void filtersNarrowTheList_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("kept");
        const QString all = QStringLiteral("A10 B30 A50 A  B0");
        QTest::newRow("empty") << "" << all;
        QTest::newRow("null") << QString() << all;
        QTest::newRow("Duration > 20") << "Duration > 20"
                                       << "B30 A50";
        // Terms separated by a semicolon must all hold: the first leaves B30 and A50, the second
        // then drops B30.
        QTest::newRow("Duration > 20; Name = A") << "Duration > 20; Name = A"
                                                 << "A50";
        QTest::newRow("Name != A keeps A") << "Name != A"
                                           << "A10 A50";
        QTest::newRow("Duration <= 20 not acted on") << "Duration <= 20" << all;
        QTest::newRow("lower-case field") << "name=A"
                                          << "A10 A50";
        // The blanks in the expression's value shrink to one, but the selection's own name still
        // has two, so the names differ and nothing is kept.
        QTest::newRow("inner blanks reduced") << "Name = A  B"
                                              << "";
        // Even the selection of duration 0 is dropped.
        QTest::newRow("value not a number") << "Duration < abc"
                                            << "";
        QTest::newRow("Comment") << "Comment = x" << all;
        QTest::newRow("Start") << "Start > 0" << all;
        QTest::newRow("End") << "End < 0" << all;
        // The limit is 31, not 5: durations 10, 30 and 0 pass and 50 does not. With 5, the
        // zero-length selection alone would remain.
        QTest::newRow("two operators use the last part") << "Duration < 5 < 31"
                                                         << "A10 B30 A  B0";
        QTest::newRow("long field name") << "Duration of ablation < 40"
                                         << "A10 B30 A  B0";
        QTest::newRow("unknown field") << "Spot > 3" << all;
    }

    void filtersNarrowTheList()
    {
        QFETCH(QString, expression);
        QFETCH(QString, kept);
        QCOMPARE(run(expression), kept);
    }

    void channelTermsCompareMeans()
    {
        // U238 counts: 500 under the first A, 2000 under B, 1500 under the second A, 10 at 300 s; each with a
        // small alternation so no outlier test sees a flat line.
        const arma::uword n = 400;
        auto time = TimeSeriesData::ColumnPtr::create(arma::regspace<arma::vec>(0.0, double(n - 1)));
        auto data = TimeSeriesData::ColumnPtr::create(n);
        // The level changes at 100, 200 and 300 s, where the selections of init() start, so none
        // of them spans two levels.
        for (arma::uword i = 0; i < n; ++i)
            (*data)(i) = (i < 100 ? 500.0 : i < 200 ? 2000.0 : i < 300 ? 1500.0 : 10.0) + double(i % 2);
        m_store->registerTimeSeries(
            TimeSeriesData::tsInput,
            QSharedPointer<TimeSeriesData>::create(QStringLiteral("U238"), TimeSeriesData::tsInput, time, data), false);
        QCOMPARE(run(QStringLiteral("Duration > 5; Input(U238) > 1000")), QStringLiteral("B30 A50"));
        // The channel term comes first here, so it also meets the zero-length selection at 300 s;
        // the duration term then removes that one.
        QCOMPARE(run(QStringLiteral("Input(U238) < 1000; Duration > 5")), QStringLiteral("A10"));
        // The limit lies between the levels 1500 and 2000, which separates the two selections that
        // pass the duration term.
        QCOMPARE(run(QStringLiteral("Duration > 20; input(U238) < 1600")), QStringLiteral("A50"));

        // Returns the exception's text, or a null string if nothing was thrown. Exceptions not
        // derived from std::runtime_error pass through and fail the test.
        const auto errorOf = [this](const QString &expression, const QSharedPointer<SelectionGroup> &group) {
            try {
                group->selections(expression);
            } catch (const std::runtime_error &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        QCOMPARE(errorOf(QStringLiteral("Input(U238) > 1000"), m_group), QString());
        // With no selections there is nothing to compare, yet the unknown channel must still be
        // reported.
        const GroupPtr empty = m_store->createSelectionGroup(QStringLiteral("Empty"), SelectionGroup::sgSample);
        QCOMPARE(errorOf(QStringLiteral("Input(NoSuchChannel) > 1"), empty),
                 QStringLiteral("[DataManager::timeSeries] no matches for NoSuchChannel"));
        // The expected message has to be announced before the call that prints it, and the test
        // fails if it never arrives. Without parentheses the channel name is empty, so the error
        // text ends after "for ".
        QTest::ignoreMessage(QtDebugMsg, "Invalid filter, no channel specified?");
        QCOMPARE(errorOf(QStringLiteral("Input U238 > 5"), m_group),
                 QStringLiteral("[DataManager::timeSeries] no matches for "));
    }

    void badTermsAreReported()
    {
        const QString noOperator = QStringLiteral("Invalid filter, no operator match: ");
        // The log can already hold such entries, so the rise is compared. A lone semicolon has an
        // empty part on either side, and two entries are expected.
        const int before = logEntriesWith(noOperator + QStringLiteral(";"));
        QCOMPARE(run(QStringLiteral(";")), QStringLiteral("A10 B30 A50 A  B0"));
        QCOMPARE(logEntriesWith(noOperator + QStringLiteral(";")), before + 2);

        QTest::ignoreMessage(QtDebugMsg, "Invalid filter, empty parameter string");
        QTest::ignoreMessage(QtDebugMsg, "Invalid filter, empty value string");
        QCOMPARE(run(QStringLiteral("Duration 20")), QStringLiteral("A10 B30 A50 A  B0"));
        QCOMPARE(logEntriesWith(noOperator + QStringLiteral("Duration 20")), 1);

        QTest::ignoreMessage(QtDebugMsg, "Invalid filter, empty value string");
        // A term with an operator but no value keeps nothing, whereas the term without an operator
        // above keeps the whole list.
        QCOMPARE(run(QStringLiteral("Name =")), QString());
    }
};

MIRELO_TEST(TestSelectionFilter)
#include "tst_selectionfilter.moc"
