/*
 * Checks the starting values of the two state records and that a QVariant gives back what was put
 * into it. The first slot reads a default-built FiltersState; the second changes fields, sends
 * each record through QVariant::fromValue and value<>(), and compares the copy. The slots share no
 * state, so their order does not matter.
 */
#include "testregistry.h"

#include "browser/colorstate.h"
#include "browser/filtersstate.h"

#include <QtTest>

// The two records the browser's panels hand to the window: their defaults and their trip through
// a QVariant, as queued signals carry them.
class TestBrowserStates : public QObject
{
    Q_OBJECT

private slots:
    void filtersDefaultsShowEverything()
    {
        const FiltersState state;
        QCOMPARE(int(state.groupTypes), 0);
        QCOMPARE(int(state.channelTypes), 0);
        QVERIFY(state.channelString.isEmpty());
        QVERIFY(state.selectionsString.isEmpty());
        QVERIFY(state.orFilters);
        QVERIFY(state.showMetadata);
        QVERIFY(state.filters.isEmpty());
    }

    void recordsTravelInVariants()
    {
        FiltersState filters;
        filters.groupTypes = SelectionGroup::sgSample;
        // The braces fill enabled, type and expression in that order, as the three checks on the
        // copy show.
        filters.filters.append({false, MireloPlenar::Metadata, QStringLiteral("duration > 30")});
        const FiltersState back = QVariant::fromValue(filters).value<FiltersState>();
        QCOMPARE(int(back.groupTypes), int(SelectionGroup::sgSample));
        QCOMPARE(back.filters.size(), 1);
        QVERIFY(!back.filters.first().enabled);
        QCOMPARE(back.filters.first().type, MireloPlenar::Metadata);
        QCOMPARE(back.filters.first().expression, QStringLiteral("duration > 30"));

        ColorState color;
        QCOMPARE(int(color.mode), 0);
        QCOMPARE(color.gradient, QCPColorGradient(QCPColorGradient::gpIon));
        QVERIFY(!color.highlightChannels && !color.highlightGroups);
        // Mode 2 differs from the default 0 checked above, so a conversion that returned a fresh
        // record would fail here.
        color.mode = MireloPlenar::ColorMode(2);
        const ColorState colorBack = QVariant::fromValue(color).value<ColorState>();
        QCOMPARE(int(colorBack.mode), 2);
    }
};

MIRELO_TEST(TestBrowserStates)
#include "tst_browserstates.moc"
