/*
 * Cuts one block of text into separate strings by a table of end offsets and serves them by index.
 * The constructor's textSize and indexOffset describe the block's layout, so they must be right
 * before setDataFromMemory runs.
 */
#include "igortextwave.h"

#include <cstring>
#include <stdexcept>

IgorTextWave::IgorTextWave(int textSize, int indexOffset) : textSize(textSize), indexOffset(indexOffset) {}

void IgorTextWave::setDataFromMemory(void *block, long long points)
{
    const char *bytes = static_cast<const char *>(block);
    const std::string text(bytes, size_t(std::max(textSize, 0)));
    strings.clear();
    int32_t start = 0;
    // Each element starts where the previous one ended. For the text "abcde", the ends 2, 2, 5
    // give "ab", an empty text and "cde".
    for (long long i = 0; i < points; ++i) {
        int32_t end = 0;
        // The table may start at an unaligned address, hence the copy; the caller must ensure that
        // it holds points entries.
        std::memcpy(&end, bytes + indexOffset + i * 4, sizeof end);
        if (end < start || end > textSize)
            throw std::out_of_range("IgorTextWave: end offset outside the text block");
        const std::string element = text.substr(size_t(start), size_t(end - start));
        strings.push_back(element.substr(0, element.find('\0')));
        start = end;
    }
}

void IgorTextWave::print(std::ostream &stream) const
{
    const long long points = numPoints;
    // Goes through at, so a numPoints beyond the stored strings throws instead of reading past
    // them.
    const auto write = [&](long long i) { stream << '"' << at(int(i)) << '"' << ' '; };
    for (long long i = 0; i < std::min(points, 4LL); ++i)
        write(i);
    if (points > 4)
        stream << "...";
    if (points > 8) {
        for (long long i = points - 4; i < points; ++i)
            write(i);
    }
}

std::string IgorTextWave::at(int i, int j, int k) const
{
    const long long index = linearIndex(i, j, k, static_cast<long long>(strings.size()));
    if (index < 0)
        throw std::out_of_range("IgorTextWave::at: index outside the wave");
    return strings[size_t(index)];
}

std::string IgorTextWave::at(int i, int j) const
{
    return at(i, j, 0);
}

std::string IgorTextWave::at(int i) const
{
    return at(i, 0, 0);
}
