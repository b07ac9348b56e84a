// A wave of texts.
#pragma once

#include "igorwave.h"

#include <string>
#include <vector>

class MIRELO_CORE_EXPORT IgorTextWave : public IgorWave
{
public:
    IgorTextWave(int textSize, int indexOffset);

    // Splits the text block (textSize bytes at block) by the points end offsets stored indexOffset
    // bytes after block; each element ends at its first NUL. Offsets outside the text block or
    // decreasing throw std::out_of_range.
    void setDataFromMemory(void *block, long long points) override;
    void print(std::ostream &stream) const override;

    // Copies of the texts by one, two or three indices; std::out_of_range outside strings.
    std::string at(int i, int j, int k) const;
    std::string at(int i, int j) const;
    std::string at(int i) const;

    std::vector<std::string> strings;
    int textSize;
    int indexOffset;
};
