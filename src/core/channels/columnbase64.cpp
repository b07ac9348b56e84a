/*
 * Turns Base64 text into bytes in the caller's buffer, using a 256-entry lookup table built at
 * compile time. A fast loop takes clean groups of four characters; at the first foreign character,
 * or near the end of either buffer, a slower loop carries on from the same position, one character
 * at a time.
 */
#include "channels/columnbase64.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::int8_t kSkip = -1;

constexpr std::array<std::int8_t, 256> makeTable()
{
    std::array<std::int8_t, 256> table{};
    for (auto &entry : table)
        entry = kSkip;
    for (int i = 0; i < 26; ++i) {
        table[std::size_t('A' + i)] = std::int8_t(i);
        table[std::size_t('a' + i)] = std::int8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table[std::size_t('0' + i)] = std::int8_t(52 + i);
    table[std::size_t('+')] = 62;
    table[std::size_t('/')] = 63;
    return table;
}

constexpr std::array<std::int8_t, 256> kTable = makeTable();

} // namespace

std::size_t ColumnBase64::decode(const char *text, std::size_t length, unsigned char *out, std::size_t capacity)
{
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    std::size_t i = 0, written = 0;
    // Whole groups of four alphabet characters, three bytes each, while nothing has been skipped.
    while (i + 4 <= length && written + 3 <= capacity) {
        const int a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]], d = kTable[in[i + 3]];
        // A skipped character is -1, whose sign bit survives the OR, so one test covers all four;
        // the group is then left to the loop below.
        if ((a | b | c | d) < 0)
            break;
        const std::uint32_t word = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | d;
        out[written] = static_cast<unsigned char>(word >> 16);
        out[written + 1] = static_cast<unsigned char>(word >> 8);
        out[written + 2] = static_cast<unsigned char>(word);
        written += 3;
        i += 4;
    }
    // The rest one character at a time, skipping what is not in the alphabet.
    std::uint32_t buffer = 0;
    int bits = 0;
    for (; i < length && written < capacity; ++i) {
        const int value = kTable[in[i]];
        if (value < 0)
            continue;
        buffer = (buffer << 6) | std::uint32_t(value);
        bits += 6;
        // "QUI=" gives 16, 20 and 8: two characters make 12 bits, written as 65 with 4 bits over;
        // the third makes 10, written as 66. The last 2 bits are dropped.
        if (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<unsigned char>(buffer >> bits);
            buffer &= (1u << bits) - 1;
        }
    }
    return written;
}
