#pragma once

#include "datawriter.h"

#include <QChar>

// Writes the grid as delimited text, one line per row. A field holding the delimiter,
// a double quote or a line break is quoted, with its inner quotes doubled.
class MIRELO_CORE_EXPORT DelimitedDataWriter : public DataWriter
{
public:
    DelimitedDataWriter(QChar delimiter, const QString &fileName);
    DelimitedDataWriter(const DelimitedDataWriter &) = default;
    DelimitedDataWriter(DelimitedDataWriter &&) = default;
    DelimitedDataWriter &operator=(const DelimitedDataWriter &) = default;
    DelimitedDataWriter &operator=(DelimitedDataWriter &&) = default;
    ~DelimitedDataWriter() override;

    bool write() override;

private:
    QChar m_delimiter;
};
