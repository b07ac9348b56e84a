/*
 * Narrows a list of selections by a text of terms joined by ";". A term is split at its comparison
 * operator into a field and a value, and the field picks the test: the name, the duration or the
 * mean of an input channel. The terms act in turn on the same list, so a later term sees just what
 * the earlier ones left. The numeric tests share one helper, which gets the quantity to compare as
 * a function.
 */
#include "selectionfilter.h"

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "selection.h"
#include "store/datamanager.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace {

// Removes, from a snapshot, every selection whose quantity fails "<" or ">" against the number.
void keepOrdered(QList<QSharedPointer<Selection>> &list, const QString &op, double number,
                 const std::function<double(const QSharedPointer<Selection> &)> &quantity)
{
    const bool less = op == QLatin1String("<");
    const bool greater = op == QLatin1String(">");
    // With any other operator the list stays whole.
    if (!less && !greater)
        return;
    // The loop walks the snapshot because removing from the list being walked would upset its
    // iterators.
    const QList<QSharedPointer<Selection>> snapshot = list;
    for (const QSharedPointer<Selection> &s : snapshot) {
        const double q = quantity(s);
        // The test names the failures, so the bound itself drops out: for "< 5" a quantity of 5
        // goes and 4.9 stays. A NaN quantity meets neither comparison and stays.
        if ((less && number <= q) || (greater && number >= q))
            list.removeOne(s);
    }
}

} // namespace

QList<QSharedPointer<Selection>> SelectionFilter::apply(const QString &expression,
                                                        QList<QSharedPointer<Selection>> list, DataManager *dataManager,
                                                        const QString &origin)
{
    if (expression.isEmpty())
        return list;

    // Greedy, so two operator characters side by side are taken as one operator.
    static const QRegularExpression operatorPattern(QStringLiteral("[<>=!~]{1,2}"));
    static const QRegularExpression channelPattern(QStringLiteral("\\(([^()]*)\\)"));

    const QStringList terms = expression.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &term : terms) {
        const QRegularExpressionMatch opMatch = operatorPattern.match(term);
        QString op;
        if (opMatch.hasMatch())
            op = opMatch.captured(0);
        else
            MiLog().debugWithOrigin(QStringLiteral("Invalid filter, no operator match: ") + expression, origin,
                                    QDateTime::currentDateTime());

        QString field;
        QString value;
        if (!op.isEmpty()) {
            // "Duration < 5" gives the field "Duration" and the value "5", with outer spaces
            // dropped and inner runs of spaces made one.
            const QStringList parts = term.split(op, Qt::KeepEmptyParts, Qt::CaseSensitive);
            field = parts.first().simplified();
            value = parts.last().simplified();
        }
        // A value that is not a number becomes 0.
        const double number = value.toDouble();
        if (field.isEmpty())
            qDebug() << "Invalid filter, empty parameter string";
        if (value.isEmpty())
            qDebug() << "Invalid filter, empty value string";

        // Matching the start of the field lets "Input(Ch1)" count as "Input", with the channel
        // name still attached.
        const auto is = [&field](const char *name) {
            return field.startsWith(QLatin1String(name), Qt::CaseInsensitive);
        };
        // An empty term, such as the one after a trailing ";", ends up here and leaves the list
        // alone.
        if (field.isEmpty()) {
            continue;
        } else if (is("Name")) {
            const QList<QSharedPointer<Selection>> snapshot = list;
            for (const QSharedPointer<Selection> &s : snapshot)
                if (s->name() != value)
                    list.removeOne(s);
        } else if (is("Comment") || is("Start") || is("End")) {
            // Recognised, but they select nothing yet.
        } else if (is("Duration")) {
            keepOrdered(list, op, number, [](const QSharedPointer<Selection> &s) { return s->duration(); });
        } else if (is("Input")) {
            // "Input(Ch1)" yields "Ch1"; without parentheses the lookup goes on with an empty
            // name.
            const QRegularExpressionMatch channelMatch = channelPattern.match(field);
            QString channelName;
            if (channelMatch.hasMatch())
                channelName = channelMatch.captured(1);
            else
                qDebug() << "Invalid filter, no channel specified?";
            if (!dataManager)
                throw std::runtime_error(
                    QStringLiteral("[DataManager::timeSeries] no matches for %1").arg(channelName).toStdString());
            const QSharedPointer<TimeSeriesData> channel =
                dataManager->timeSeries(channelName, TimeSeriesData::AllTimeSeriesTypes);
            keepOrdered(list, op, number, [&channel](const QSharedPointer<Selection> &s) { return channel->mean(s); });
        }
    }
    return list;
}
