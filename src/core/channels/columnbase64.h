// The Base64 text of a channel's binary form, decoded straight into a column's memory.
#pragma once

#include "mirelocore.h"

#include <cstddef>

class MIRELO_CORE_EXPORT ColumnBase64
{
public:
    // Decodes text as QByteArray::fromBase64 does with default options (characters outside the
    // alphabet, '=' included, are passed over) and writes at most capacity bytes of the result to
    // out. Returns the number of bytes written.
    static std::size_t decode(const char *text, std::size_t length, unsigned char *out, std::size_t capacity);
};
