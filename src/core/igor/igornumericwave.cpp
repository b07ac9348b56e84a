/*
 * Prints a short preview of a numeric wave and converts its values to an array of doubles,
 * choosing the conversion by the wave's element type.
 */
#include "igornumericwave.h"

#include <stdexcept>

IgorNumericWave::IgorNumericWave(WaveType type) : waveType(type) {}

void IgorNumericWave::print(std::ostream &stream) const
{
    // Up to four leading values are shown, and from nine points on the last four follow the dots,
    // so the two groups never overlap.
    const long long points = numPoints;
    for (long long i = 0; i < std::min(points, 4LL); ++i)
        stream << at(int(i)) << ' ';
    if (points > 4)
        stream << "...";
    if (points > 8) {
        for (long long i = points - 4; i < points; ++i)
            stream << at(int(i)) << ' ';
    }
}

MireloArray numericWaveToArray(const IgorNumericWave &wave)
{
    MireloArray column;
    // A numPoints larger than the values held leaves column empty and so leads to the throw below;
    // zero points give an empty array without an error.
    if (wave.numPoints > 0 && wave.numPoints <= wave.valueCount()) {
        const auto points = arma::uword(wave.numPoints);
        if (wave.type() == IgorNumericWave::Float) {
            // data() is untyped, so type() must match the real element size before this cast.
            const arma::fvec values(static_cast<const float *>(wave.data()), points);
            column = arma::conv_to<MireloArray>::from(values);
        } else {
            column = MireloArray(static_cast<const double *>(wave.data()), points);
        }
    }
    if (column.is_empty() && wave.numPoints != 0)
        throw std::runtime_error("Unable to convert IgorNumericWave to MireloArray");
    return column;
}
