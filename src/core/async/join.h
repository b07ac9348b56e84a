#pragma once

#include "mirelocore.h"

#include <QFuture>
#include <QObject>
#include <QVariant>

namespace async {

// A future that finishes when both have finished: with the list of their two first results, or
// cancelled when either ended cancelled or without a result. The watching happens in context's thread.
MIRELO_CORE_EXPORT QFuture<QVariant> join(const QFuture<QVariant> &first, const QFuture<QVariant> &second,
                                          QObject *context);

} // namespace async
