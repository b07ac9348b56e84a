#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include "mireloarray.h"

// Declares the "arma::vec" meta-type that columns travel under.
#include "upbgeochronology.h"

// Evaluates a formula over named scalars and columns into a new column.
class Calculator
{
public:
    // Values that convert to double are scalars, values of "arma::vec" columns; others are skipped.
    // Any failure is written to the debug log and gives the empty column.
    static arma::Col<double> evaluate(const QString &expression, const QMap<QString, QVariant> &variables);
};
