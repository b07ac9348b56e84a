#pragma once

#include "async/handover.h"

#include <QFuture>
#include <QList>
#include <QtConcurrent>

#include <boost/iterator/counting_iterator.hpp>

#include <type_traits>

namespace async {

namespace detail {

// Where the workers of mapEach mark that they have read their elements: apart from the list's own
// mark, so that the workers take over only what the caller handed over, never each other's work.
inline const void *readsDone(const void *list)
{
    return static_cast<const char *>(list) + 1;
}

// The step of blockingMappedEach: reads its element after the caller's hand-over mark, then maps it.
template <typename T, typename F> struct MapElement
{
    using result_type = std::invoke_result_t<const F &, const T &>;
    const QList<T> *source;
    F f;

    result_type operator()(int index) const
    {
        takeOver(source);
        const T element = source->at(index);
        handOver(readsDone(source));
        return f(element);
    }
};

} // namespace detail

// Calls f with each element of list on the global pool, as QtConcurrent::map over the list does
// (blocks, progress and cancelling alike). QtConcurrent's kernel only counts indices; each element is
// read in f's thread after the hand-over mark. The list must stay alive and unchanged until the
// future has finished; then takeBack(list) comes before the caller changes or destroys it (unless it
// goes with the last reference to a shared owner that f holds too, whose count orders that).
template <typename T, typename F> QFuture<void> mapEach(const QList<T> &list, F f)
{
    handOver(&list);
    const QList<T> *source = &list;
    return QtConcurrent::map(boost::counting_iterator<int>(0), boost::counting_iterator<int>(list.size()),
                             [source, f](int index) {
                                 takeOver(source);
                                 const T element = source->at(index);
                                 handOver(detail::readsDone(source));
                                 f(element);
                             });
}

// The workers read the caller's list in place: a temporary would be gone before they do.
template <typename T, typename F> QFuture<void> mapEach(const QList<T> &&, F) = delete;

// f of each element of list on the global pool, in the list's order, as QtConcurrent::blockingMapped over
// the list gives them; the elements are read as mapEach reads them, and the workers' reads come before
// the caller's next change of the list.
template <typename T, typename F>
QList<std::invoke_result_t<const F &, const T &>> blockingMappedEach(const QList<T> &list, F f)
{
    using Result = std::invoke_result_t<const F &, const T &>;
    handOver(&list);
    QList<Result> results = QtConcurrent::blockingMapped<QList<Result>>(boost::counting_iterator<int>(0),
                                                                        boost::counting_iterator<int>(list.size()),
                                                                        detail::MapElement<T, F>{&list, std::move(f)});
    takeOver(detail::readsDone(&list));
    return results;
}

// After mapEach's future over list has finished: the workers' reads of the list come before what
// the caller does to it next.
template <typename T> void takeBack(const QList<T> &list)
{
    takeOver(detail::readsDone(&list));
}

} // namespace async
