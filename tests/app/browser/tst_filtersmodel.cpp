/*
 * Checks the table model that edits the filter entries of a FiltersState, and the record's
 * conversion to and from a QVariantMap. The model is given the record's address, so the tests
 * change data through setData() or addFilter() and then read the result directly from the state. A
 * signal spy tells whether a call announced a change. The map tests use the record alone and pin
 * the key names, the value types and what missing or malformed input turns into.
 */
#include "testregistry.h"

#include "browser/filtersmodel.h"
#include "browser/filtersstate.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using MireloPlenar::FilterType;

// The slots share nothing: each builds its own record. Where a model is used, the state is
// declared before it, so it outlives the model that points to it.
class TestFiltersModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void passesTheModelTester()
    {
        FiltersState state;
        FiltersModel model(&state);
        // The tester listens to the model's signals and rechecks its consistency after each
        // change, so the calls below matter for what they announce as much as for their result.
        // Two rows are added and row 0 is removed, which leaves the single row counted at the end.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addFilter();
        model.addFilter();
        QVERIFY(model.setData(model.index(1, 1), QStringLiteral("Pb")));
        QVERIFY(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
        model.removeFilter(0);
        model.removeFilter(5); // no such row: nothing is announced
        model.resetModel();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), 2);
        // A table is flat: asked for the rows below a valid cell, the model must answer 0, or
        // views would treat it as a tree.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    }

    void headersAndNewEntries()
    {
        FiltersState state;
        FiltersModel model(&state);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Type"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Expression"));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.addFilter();
        QCOMPARE(inserted.count(), 1);
        // Argument 1 of rowsInserted is the first new row; in an empty list that is 0.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(state.filters.size(), 1);
        QCOMPARE(state.filters.first().enabled, true);
        QCOMPARE(state.filters.first().type, MireloPlenar::ChannelName);
        QCOMPARE(state.filters.first().expression, QString());
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("ChannelName"));
        QCOMPARE(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
        QVERIFY(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
        QVERIFY(!model.flags(model.index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
        // Only column 0 carries a check box, so the expression column has to give an invalid
        // variant for that role rather than "unchecked". Row 3 lies past the single entry and
        // reads as invalid too.
        QVERIFY(!model.data(model.index(0, 1), Qt::CheckStateRole).isValid());
        QVERIFY(!model.data(model.index(3, 0)).isValid());
    }

    void typeEditsConvert_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<FilterType>("stored");
        QTest::newRow("the value itself") << QVariant::fromValue(MireloPlenar::GroupName) << MireloPlenar::GroupName;
        QTest::newRow("its key text") << QVariant(QStringLiteral("ResultValue")) << MireloPlenar::ResultValue;
        QTest::newRow("its number") << QVariant(7) << MireloPlenar::ResultRelativeUncertainty;
        // Input that names no kind is not rejected: it is stored as ChannelName, whether it is
        // unknown text, a number outside the enumeration or an empty variant.
        QTest::newRow("a text that is no key") << QVariant(QStringLiteral("Nonsense")) << MireloPlenar::ChannelName;
        QTest::newRow("a number that is no kind") << QVariant(42) << MireloPlenar::ChannelName;
        QTest::newRow("nothing") << QVariant() << MireloPlenar::ChannelName;
    }

    void typeEditsConvert()
    {
        QFETCH(QVariant, value);
        QFETCH(FilterType, stored);
        FiltersState state;
        // Metadata is the result of none of the data rows, so even input that falls back to
        // ChannelName is a real change, and setData() must return true and signal once.
        state.filters << FilterExpression{true, MireloPlenar::Metadata, QString()};
        FiltersModel model(&state);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(0, 0), value));
        QCOMPARE(state.filters.first().type, stored);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex(), model.index(0, 0));
    }

    // setData() returns false and stays silent when the stored value would not change, which keeps
    // listeners from reacting to edits without effect.
    void editsToTheSameValueChangeNothing()
    {
        FiltersState state;
        state.filters << FilterExpression{true, MireloPlenar::ResultValue, QStringLiteral("U238 > 5")};
        FiltersModel model(&state);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("ResultValue")));
        // The number 5 is ResultValue, so it is compared after conversion: neither the key text
        // nor the number counts as a change.
        QVERIFY(!model.setData(model.index(0, 0), 5));
        QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("U238 > 5")));
        QVERIFY(!model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
        // Three targets that cannot be edited: a check state on the expression column, a role the
        // model does not store, and an invalid index.
        QVERIFY(!model.setData(model.index(0, 1), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("x"), Qt::ToolTipRole));
        QVERIFY(!model.setData(QModelIndex(), QStringLiteral("x")));
        QCOMPARE(changed.count(), 0);

        // The check state toggles the entry.
        QVERIFY(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(state.filters.first().enabled, false);
        QCOMPARE(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // A partial check counts as enabled, so the entry goes from false back to true and a
        // second change is signalled.
        QVERIFY(model.setData(model.index(0, 0), Qt::PartiallyChecked, Qt::CheckStateRole));
        QCOMPARE(state.filters.first().enabled, true);
        QCOMPARE(changed.count(), 2);
    }

    void presetMapsRoundTrip()
    {
        FiltersState state;
        state.groupTypes = SelectionGroup::sgBaseline | SelectionGroup::sgSample;
        state.channelTypes = TimeSeriesData::tsOutput;
        state.channelString = QStringLiteral("Pb2");
        state.selectionsString = QStringLiteral("^Z");
        state.orFilters = false;
        state.showMetadata = false;
        state.filters << FilterExpression{false, MireloPlenar::SelectionName, QStringLiteral("91500")}
                      << FilterExpression{true, MireloPlenar::ResultValue, QStringLiteral("U238 >= 100")};

        const QVariantMap map = state.toMap();
        // QVariantMap keeps its keys sorted, so the expected list is in alphabetical order and not
        // in the order of the fields.
        QCOMPARE(map.keys(), (QStringList{"channelString", "channelTypes", "filters", "groupTypes", "orFilters",
                                          "selectionsString", "showMetadata"}));
        // The flags must arrive as plain ints, not as their own flag types. The groups here give 1
        // | 4 = 5.
        QCOMPARE(map.value("groupTypes").userType(), int(QMetaType::Int));
        QCOMPARE(map.value("groupTypes").toInt(), 5);
        QCOMPARE(map.value("channelTypes").userType(), int(QMetaType::Int));
        QCOMPARE(map.value("orFilters").userType(), int(QMetaType::Bool));
        const QVariantList entries = map.value("filters").toList();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(1).toMap(), (QVariantMap{{"enabled", true}, {"type", 5}, {"expression", "U238 >= 100"}}));
        QCOMPARE(entries.at(1).toMap().value("type").userType(), int(QMetaType::Int));

        FiltersState back;
        back.fromMap(map);
        // Comparing the maps covers the seven keys at once; the lines after it confirm that the
        // entries kept their order and types.
        QCOMPARE(back.toMap(), map);
        QCOMPARE(back.filters.at(0).type, MireloPlenar::SelectionName);
        QCOMPARE(back.filters.at(1).expression, QStringLiteral("U238 >= 100"));

        // The default record writes every key too.
        QCOMPARE(FiltersState().toMap().size(), 7);
    }

    void fromMapReadsMissingKeysAsEmpty()
    {
        // The record starts with old content to show that fromMap() replaces it and does not
        // merge. A missing key reads as 0, false or empty text, which differs from a default
        // record, where orFilters and showMetadata are true.
        FiltersState state;
        state.channelString = QStringLiteral("left over");
        state.filters << FilterExpression{true, MireloPlenar::GroupType, QStringLiteral("old")};
        state.fromMap(QVariantMap{{"channelTypes", 1},
                                  {"filters", QVariantList{42, QVariantMap{{"type", 4}}, QStringLiteral("text")}}});
        QCOMPARE(int(state.channelTypes), 1);
        QCOMPARE(int(state.groupTypes), 0);
        QCOMPARE(state.channelString, QString());
        QCOMPARE(state.orFilters, false);
        QCOMPARE(state.showMetadata, false);
        // Malformed elements keep their place in the list, so three elements give three entries.
        // The middle one has only a type, 4, and becomes a disabled SelectionName.
        QCOMPARE(state.filters.size(), 3);
        // An element that is no map: a disabled ChannelName entry without text.
        QCOMPARE(state.filters.at(0).enabled, false);
        QCOMPARE(state.filters.at(0).type, MireloPlenar::ChannelName);
        QCOMPARE(state.filters.at(0).expression, QString());
        QCOMPARE(state.filters.at(1).enabled, false);
        QCOMPARE(state.filters.at(1).type, MireloPlenar::SelectionName);
        QCOMPARE(state.filters.at(2).type, MireloPlenar::ChannelName);
    }
};

MIRELO_TEST(TestFiltersModel)
#include "tst_filtersmodel.moc"
