/*
 * Turns the grid into delimited UTF-8 text, row by row, through a QTextStream on the device of a
 * TabularFile. Success is reported only after the stream has flushed without error and the file
 * has been committed.
 */
#include "delimiteddatawriter.h"

#include "tabularfile.h"

#include <QDebug>
#include <QTextStream>

namespace {

QString field(const QVariant &cell, QChar delimiter)
{
    QString text = cell.toString();
    if (text.contains(delimiter) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair goes on, or that pair would be doubled
        // too: a"b becomes "a""b".
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text.prepend(QLatin1Char('"'));
        text.append(QLatin1Char('"'));
    }
    return text;
}

} // namespace

DelimitedDataWriter::DelimitedDataWriter(QChar delimiter, const QString &fileName)
    : DataWriter(fileName), m_delimiter(delimiter)
{
}

DelimitedDataWriter::~DelimitedDataWriter() = default;

bool DelimitedDataWriter::write()
{
    TabularFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug() << Q_FUNC_INFO << "Failed to open file. Abort!";
        return false;
    }
    QTextStream stream(file.device());
    stream.setCodec("UTF-8");
    for (const QVector<QVariant> &row : qAsConst(m_data)) {
        for (int j = 0; j < row.size(); ++j) {
            if (j > 0)
                stream << m_delimiter;
            stream << field(row.at(j), m_delimiter);
        }
        stream << '\n';
    }
    // The stream buffers text, so it must be emptied before its status is tested and before
    // commit() closes the file.
    stream.flush();
    if (stream.status() != QTextStream::Ok) {
        qDebug() << Q_FUNC_INFO << "Failed to write" << m_fileName << file.errorString();
        return false;
    }
    if (!file.commit()) {
        qDebug() << Q_FUNC_INFO << "Failed to save" << m_fileName << file.errorString();
        return false;
    }
    return true;
}
