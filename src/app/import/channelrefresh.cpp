/*
 * Updates the session's channels in two stages, a parallel one per channel and a single one across
 * them.
 */
#include "import/channelrefresh.h"

#include "channels/timeseriesdata.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QtConcurrent>

void refreshInputChannelsAndTotalBeam()
{
    DataManager *data = Session().data();
    auto channels = data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap());
    // Blocks until every channel is done, so the total beam is calculated after all bounds are
    // written.
    QtConcurrent::blockingMap(channels, [](const QSharedPointer<TimeSeriesData> &channel) {
        if (!channel)
            return;
        channel->calculateDataBounds();
        channel->calculateTimeBounds();
    });
    data->calculateTotalBeam();
}
