/*
 * Supplies the parameterless defaults: a count of zero and an empty vector.
 */
#include "interpolator.h"

Interpolator::Interpolator() : QObject(nullptr) {}

int Interpolator::paramCount() const
{
    return 0;
}

std::vector<double> Interpolator::paramVector() const
{
    return {};
}
