#pragma once

#include "../modalanswer.h"
#include "base/mpapplication.h"
#include "browser/datamodel.h"
#include "channels/timeseriesdata.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QUndoStack>

#include "mireloarray.h"

#include <functional>
#include <memory>

namespace browserkit {

using GroupPtr = QSharedPointer<SelectionGroup>;
using SelectionPtr = QSharedPointer<Selection>;
using ChannelPtr = QSharedPointer<TimeSeriesData>;

// Delivers the queued reactions of the models.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// An empty store and undo stack; what that queued is delivered.
inline void resetSession()
{
    undoStack()->clear();
    Session().data()->reset();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A channel with one point a second from t0 for n seconds, values from values(t); mass < 0 leaves "Mass" unset.
inline ChannelPtr addChannel(
    const QString &name, TimeSeriesData::TimeSeriesType type, double mass = -1, double t0 = 0, int n = 400,
    const std::function<double(double)> &values = [](double t) { return t; })
{
    arma::vec time = t0 + arma::regspace<arma::vec>(0, n - 1);
    arma::vec data(time.n_elem);
    for (arma::uword i = 0; i < time.n_elem; ++i)
        data(i) = values(time(i));
    auto channel = QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<arma::vec>::create(time),
                                                          QSharedPointer<arma::vec>::create(data));
    if (mass >= 0)
        channel->setProperty("Mass", mass);
    Session().data()->registerTimeSeries(type, channel, true);
    return channel;
}

inline GroupPtr addGroup(const QString &name, SelectionGroup::SelectionGroupType type,
                         const QList<QPair<double, double>> &spans = {})
{
    GroupPtr group = Session().data()->createSelectionGroup(name, type);
    int i = 0;
    for (const auto &span : spans) {
        auto s = QSharedPointer<Selection>::create(group, span.first, span.second, false);
        s->setName(QStringLiteral("%1 %2").arg(name).arg(++i));
        group->addSelection(s);
    }
    return group;
}

// The top row of the group in the model, or an invalid index.
inline QModelIndex rowOf(const QAbstractItemModel *model, const GroupPtr &group)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        if (index.data(DataModel::GroupRole).value<GroupPtr>() == group)
            return index;
    }
    return QModelIndex();
}

// The starts, in seconds, of the selection rows under the group's row.
inline QList<double> rowStarts(const QAbstractItemModel *model, const GroupPtr &group)
{
    QList<double> starts;
    const QModelIndex g = rowOf(model, group);
    for (int r = 0; r < model->rowCount(g); ++r) {
        const auto s = model->index(r, 0, g).data(DataModel::SelectionRole).value<SelectionPtr>();
        if (s)
            starts.append(s->startTimestamp());
    }
    return starts;
}

using appkit::ModalAnswer;

} // namespace browserkit
