#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Isotope names ("Pb206": element symbol and mass number) first, by mass and then symbol; other
// names after them in text order.
bool channelNameLessThan(const QString &a, const QString &b);
// Sorts in place by channelNameLessThan (not stable).
void sortChannelNamesByMass(QStringList &names);

// Every combination of one entry from each list, the last list's entry first and the first list's
// varying fastest; with keepOrder false, every ordering of each combination instead.
QList<QStringList> cartesianProduct(const QList<QStringList> &lists, bool keepOrder);
