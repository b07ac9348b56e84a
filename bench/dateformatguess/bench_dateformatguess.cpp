// A date-format guess over a text no candidate converts and whose fields the guess cannot sort
// out beforehand (all 9216 formats tried) against the bare locale conversions of the same text with
// the same formats; and the guess on a real stamp.
#include "import/dateformatdetection.h"
#include "plugins/abstractimporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

namespace {

const QString kText = QStringLiteral("no date; in this text");

void setUp()
{
    static const bool done = [] {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_dateformatguess"));
        dateFormatCandidates();
        return true;
    }();
    (void)done;
}

void BM_GuessDateFormat(benchmark::State &state)
{
    setUp();
    const QDateTime reference = QDateTime::currentDateTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(guessDateFormat(kText, reference));
    state.SetItemsProcessed(state.iterations() * dateFormatCandidates().size());
}
BENCHMARK(BM_GuessDateFormat)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

// The guess as a first import without a laser log makes it, on the latools-test stamp: the text's
// fields leave a few hundred candidates to parse, against the time now.
void BM_GuessAgilentStamp(benchmark::State &state)
{
    setUp();
    const QString text = QStringLiteral("Oct 29 2015 03 06 01 pm");
    const QDateTime reference = QDateTime::currentDateTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(guessDateFormat(text, reference));
}
BENCHMARK(BM_GuessAgilentStamp)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

void BM_LocaleToDateTime(benchmark::State &state)
{
    setUp();
    const QStringList &formats = dateFormatCandidates();
    for (auto _ : state) {
        const QLocale locale = AbstractImporter::timeStampLocale();
        int valid = 0;
        for (const QString &format : formats)
            valid += locale.toDateTime(kText, format).isValid() ? 1 : 0;
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(state.iterations() * formats.size());
}
BENCHMARK(BM_LocaleToDateTime)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

} // namespace
