/*
 * Builds the bytes of packed experiment files in memory for the reader tests. variablesData and
 * waveData lay out the contents of one record, and PxpWriter::record puts the 8-byte header in
 * front and appends the result to the file image that save writes out. Sizes and counts normally
 * follow from the contents, but a WaveSpec can override some of them to describe data that is not
 * there. CoutCapture is separate and collects what the reader prints.
 */
#include "pxpwriter.h"

#include <fstream>
#include <iostream>

// Longer text is cut at width, and text of exactly that width gets no terminating NUL.
Bytes field(const std::string &text, size_t width)
{
    Bytes bytes = text.substr(0, width);
    bytes.resize(width, '\0');
    return bytes;
}

Bytes variablesData(int version, int systemCount, const std::vector<NumericVariable> &numbers,
                    const std::vector<StringVariable> &strings)
{
    Bytes data = le<int16_t>(int16_t(version)) + le<int16_t>(int16_t(systemCount)) +
                 le<int16_t>(int16_t(numbers.size())) + le<int16_t>(int16_t(strings.size()));
    // Version 2 has a 12-byte header instead of 8, which moves everything after it; tests that
    // patch bytes rely on these offsets.
    if (version == 2)
        data += le<int16_t>(0) + le<int16_t>(0);
    for (int i = 0; i < systemCount; ++i)
        data += le<float>(float(i));
    for (const NumericVariable &variable : numbers) {
        // Each numeric entry takes 56 bytes: 32 for the name, 2 + 2, 8 + 8 and 4.
        data += field(variable.name, 32) + le<int16_t>(4) + le<int16_t>(4) + le<double>(variable.value) +
                le<double>(0) + le<int32_t>(0);
    }
    for (const StringVariable &variable : strings) {
        data += field(variable.name, 32);
        // The length is 16 bits wide in version 1 and 32 bits in version 2; the text follows
        // without a terminator.
        data += version == 1 ? le<int16_t>(int16_t(variable.text.size())) : le<int32_t>(int32_t(variable.text.size()));
        data += variable.text;
    }
    return data;
}

Bytes floatValues(const std::vector<float> &values)
{
    Bytes bytes;
    for (float value : values)
        bytes += le(value);
    return bytes;
}

Bytes doubleValues(const std::vector<double> &values)
{
    Bytes bytes;
    for (double value : values)
        bytes += le(value);
    return bytes;
}

Bytes waveData(const WaveSpec &desc)
{
    std::array<Bytes, 4> labels;
    for (size_t k = 0; k < 4; ++k) {
        for (const std::string &label : desc.labels[k])
            labels[k] += field(label, 32);
    }
    Bytes index;
    for (int32_t end : desc.endOffsets)
        index += le(end);
    // An override changes just the number in the header, never the bytes that follow, so the two
    // can be made to disagree.
    const auto size = [](std::optional<int32_t> override, size_t actual) { return override.value_or(int32_t(actual)); };

    // These fields add up to 64 bytes, so the wave header starts at offset 64 and the values at
    // 384.
    Bytes binHeader = le<int16_t>(desc.version) + le<int16_t>(0);
    binHeader += le<int32_t>(size(desc.waveSize, 320 + desc.values.size()));
    binHeader += le<int32_t>(size(desc.formulaSize, desc.formula.size()));
    binHeader += le<int32_t>(size(desc.noteSize, desc.note.size()));
    binHeader += le<int32_t>(int32_t(desc.dataUnits.size()));
    for (size_t k = 0; k < 4; ++k)
        binHeader += le<int32_t>(int32_t(desc.dimensionUnits[k].size()));
    binHeader += le<int32_t>(size(desc.labelSize0, labels[0].size()));
    for (size_t k = 1; k < 4; ++k)
        binHeader += le<int32_t>(int32_t(labels[k].size()));
    binHeader += le<int32_t>(size(desc.indexSize, index.size()));
    binHeader += le<int32_t>(0) + le<int32_t>(0);

    // The 320-byte wave header: only the fields the reader uses are set.
    Bytes waveHeader(320, '\0');
    // Each replacement is as long as the range it replaces, which keeps the header at 320 bytes
    // and the later offsets valid.
    waveHeader.replace(12, 4, le<int32_t>(desc.points));
    waveHeader.replace(16, 2, le<int16_t>(desc.type));
    waveHeader.replace(28, 32, field(desc.name, 32));
    for (size_t k = 0; k < 4; ++k)
        waveHeader.replace(68 + 4 * k, 4, le<int32_t>(desc.dimensions[k]));

    // The parts must follow in the order of their sizes in the header, since a part is located by
    // adding up the sizes before it.
    Bytes data = binHeader + waveHeader + desc.values + desc.formula + desc.note + desc.dataUnits;
    for (const Bytes &units : desc.dimensionUnits)
        data += units;
    for (const Bytes &label : labels)
        data += label;
    return data + index;
}

PxpWriter &PxpWriter::record(uint16_t type, const Bytes &data)
{
    m_bytes += le<uint16_t>(type) + le<int16_t>(0) + le<int32_t>(int32_t(data.size())) + data;
    return *this;
}

PxpWriter &PxpWriter::raw(const Bytes &bytes)
{
    m_bytes += bytes;
    return *this;
}

bool PxpWriter::save(const std::string &path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(m_bytes.data(), std::streamsize(m_bytes.size()));
    return bool(file);
}

// m_buffer is declared before m_old, so it already exists when its buffer is handed to std::cout.
CoutCapture::CoutCapture() : m_old(std::cout.rdbuf(m_buffer.rdbuf())) {}

CoutCapture::~CoutCapture()
{
    // Runs before m_buffer is destroyed, so std::cout is not left with a dangling buffer. Nested
    // captures must end in reverse order.
    std::cout.rdbuf(m_old);
}

std::string CoutCapture::text() const
{
    return m_buffer.str();
}
