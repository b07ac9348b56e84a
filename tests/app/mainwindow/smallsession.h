#pragma once

#include "base/settings.h"
#include "channels/timeseriesdata.h"
#include "import/importhelper.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "windowkit.h"

#include <QFile>

#ifndef MIRELO_SHARED_DATA_DIR
#error "the small session needs MIRELO_SHARED_DATA_DIR"
#endif

namespace windowkit {

// Whether the real exports that the small session reads are beside the checkout.
inline bool smallSessionAvailable()
{
    return QFile::exists(QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/STD-1.csv"));
}

// Two standards and two samples of a real export, with one selection on each file's ablation.
inline void loadSmallSession()
{
    const QString folder = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/");
    // The exports' time stamps read "Oct 29 2015  03:06:01 pm".
    Settings::instance()->setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    for (const char *file : {"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "STD-2.csv"})
        ImportHelper::importFile(folder + QLatin1String(file));
    DataManager *data = Session().data();
    const QSharedPointer<TimeSeriesData> channel =
        data->timeSeries(QStringLiteral("Sr88"), TimeSeriesData::AllTimeSeriesTypes);
    const arma::vec time = *channel->time();
    // Each file holds about five minutes; the ablation runs from about 30 s to 90 s into it.
    const double first = time.min();
    const auto group = [data](const QString &name, SelectionGroup::SelectionGroupType type) {
        return data->createSelectionGroup(name, type);
    };
    const auto baseline = group(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    const auto standard = group(QStringLiteral("G_NIST610"), SelectionGroup::sgReferenceMaterial);
    const auto samples = group(QStringLiteral("Samples"), SelectionGroup::sgSample);
    const QList<QPair<QSharedPointer<SelectionGroup>, double>> spans{
        {standard, 0}, {samples, 304}, {samples, 576}, {standard, 1151}};
    int n = 0;
    for (const auto &span : spans) {
        const double start = first + span.second;
        auto blank = QSharedPointer<Selection>::create(baseline, start + 2, start + 22, false);
        blank->setName(QStringLiteral("Baseline %1").arg(++n));
        baseline->addSelection(blank);
        auto ablation = QSharedPointer<Selection>::create(span.first, start + 35, start + 85, false);
        ablation->setName(QStringLiteral("%1 %2").arg(span.first->name()).arg(span.first->count() + 1));
        span.first->addSelection(ablation);
    }
    settle();
}

} // namespace windowkit
