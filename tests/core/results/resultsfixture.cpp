/*
 * Puts the shared session into a known empty state and fills it with hand-made channels, groups
 * and selections. Everything goes through the one global session, so two fixtures must not be
 * alive at once. The free functions read the log, which construction empties last, so they return
 * what the test itself caused.
 */
#include "resultsfixture.h"

#include <cmath>

SessionFixture::SessionFixture()
{
    data()->reset();
    results()->clear();
    results()->setEnabled(true);
    data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    data()->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    MiLog().clear();
}

SessionFixture::~SessionFixture()
{
    results()->clear();
    data()->reset();
}

ChannelPtr SessionFixture::channel(const QString &name, const arma::vec &values, TimeSeriesData::TimeSeriesType type,
                                   double start)
{
    // With start 10 and three values the times are 10, 11 and 12. Pass at least one value: for
    // none, regspace would count down from 0 to -1 and give two times.
    auto time = TimeSeriesData::ColumnPtr::create(start + arma::regspace<arma::vec>(0.0, double(values.n_elem) - 1));
    auto data = TimeSeriesData::ColumnPtr::create(values);
    auto series = ChannelPtr::create(name, type, time, data);
    this->data()->registerTimeSeries(type, series, true);
    return series;
}

GroupPtr SessionFixture::group(const QString &name, SelectionGroup::SelectionGroupType type)
{
    return data()->createSelectionGroup(name, type);
}

SelectionPtr SessionFixture::selection(const GroupPtr &group, double start, double end, const QString &name)
{
    auto s = SelectionPtr::create(group, start, end, false);
    if (!name.isEmpty())
        s->setName(name);
    group->addSelection(s);
    return s;
}

static QStringList entriesOf(LogEntry::LogEntryType type, bool origins)
{
    QStringList out;
    for (const auto &entry : MiLog().entries())
        if (entry->type() == type)
            out << (origins ? entry->origin() : entry->message());
    return out;
}

QStringList logMessages(LogEntry::LogEntryType type)
{
    return entriesOf(type, false);
}

QStringList logOrigins(LogEntry::LogEntryType type)
{
    return entriesOf(type, true);
}

arma::vec pointsWith(double mean, double twoSD, int count)
{
    // Alternating mean -/+ a has a sample standard deviation of a * sqrt(n / (n - 1)).
    const double a = twoSD / 2.0 * std::sqrt(double(count - 1) / double(count));
    arma::vec out(count);
    for (int i = 0; i < count; ++i)
        out[i] = mean + (i % 2 ? a : -a);
    return out;
}
