// Writes small packed experiment files for the tests, following the record layouts the reader
// expects (little-endian, 8-byte record headers).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::string;

// Raw little-endian values.
template <typename T> Bytes le(T value)
{
    return Bytes(reinterpret_cast<const char *>(&value), sizeof value);
}

// Text in a NUL-padded field of the given width.
Bytes field(const std::string &text, size_t width);

struct NumericVariable
{
    std::string name;
    double value;
};

struct StringVariable
{
    std::string name;
    std::string text;
};

// Data of a variables record of version 1 or 2.
Bytes variablesData(int version, int systemCount, const std::vector<NumericVariable> &numbers,
                    const std::vector<StringVariable> &strings);

// A version-5 wave record's data; the sizes follow the contents unless overridden.
struct WaveSpec
{
    int16_t version = 5;
    int16_t type = 2; // 2 float, 4 double, 0 text
    std::string name = "w";
    int32_t points = 0;
    std::array<int32_t, 4> dimensions{{0, 0, 0, 0}};
    Bytes values; // the wave data
    Bytes formula, note, dataUnits;
    std::array<Bytes, 4> dimensionUnits;
    std::array<std::vector<std::string>, 4> labels; // 32-byte fields
    std::vector<int32_t> endOffsets;                // text waves: the string index table
    // Overrides of the sizes written into the header (none: from the contents).
    std::optional<int32_t> waveSize, formulaSize, noteSize, labelSize0, indexSize;
};

Bytes floatValues(const std::vector<float> &values);
Bytes doubleValues(const std::vector<double> &values);
Bytes waveData(const WaveSpec &desc);

class PxpWriter
{
public:
    PxpWriter &record(uint16_t type, const Bytes &data);
    PxpWriter &variables(const Bytes &data) { return record(1, data); }
    PxpWriter &wave(const WaveSpec &desc) { return record(3, waveData(desc)); }
    PxpWriter &startFolder(const std::string &name) { return record(9, field(name, 32)); }
    PxpWriter &endFolder() { return record(10, Bytes()); }
    // Appends bytes as they are.
    PxpWriter &raw(const Bytes &bytes);

    const Bytes &bytes() const { return m_bytes; }
    bool save(const std::string &path) const;

private:
    Bytes m_bytes;
};

// The message of the Exception that call raises; "no exception", or "other: ..." for another kind.
template <typename Exception, typename Call> std::string failureOf(Call call)
{
    try {
        call();
    } catch (const Exception &error) {
        return error.what();
    } catch (const std::exception &error) {
        return std::string("other: ") + error.what();
    }
    return "no exception";
}

// Sends std::cout into a string for the life of the object.
class CoutCapture
{
public:
    CoutCapture();
    ~CoutCapture();
    std::string text() const;

private:
    std::ostringstream m_buffer;
    std::streambuf *m_old;
};
