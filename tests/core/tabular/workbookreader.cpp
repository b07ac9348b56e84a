/*
 * Opens a workbook as the zip archive of XML parts that it is and turns one worksheet into plain
 * values for tests to compare. readWorkbook fetches each part through entry, gathers the sheet
 * names and the shared strings, and then walks the rows, with cellPosition and text decoding the
 * references and strings. The ok flag is set only at the very end, so after an early return the
 * result may be partly filled.
 */
#include "workbookreader.h"

#include <QFile>

#include <pugixml.hpp>
#include <zip.h>

#include <memory>

namespace {

// Returns the unpacked part, or empty bytes if it is missing, cannot be opened or is read short.
// Callers cannot tell these cases apart.
QByteArray entry(zip_t *archive, const char *name)
{
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) != 0)
        return {};
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(archive, name, 0), &zip_fclose);
    if (!file)
        return {};
    // The size from zip_stat is the unpacked one, so a single read has to fill the buffer.
    QByteArray bytes(int(stat.size), '\0');
    if (zip_fread(file.get(), bytes.data(), stat.size) != zip_int64_t(stat.size))
        return {};
    return bytes;
}

// Reads the capital letters as base-26 digits with A as 1, then shifts both parts to count from 0.
// For "AB12" the column goes 1, then 1 * 26 + 2 = 28, giving row 11 and column 27. An empty
// reference gives (-1, -1).
QPair<int, int> cellPosition(const QString &reference)
{
    int column = 0;
    int i = 0;
    while (i < reference.size() && reference.at(i).isLetter()) {
        column = column * 26 + (reference.at(i).toLatin1() - 'A' + 1);
        ++i;
    }
    return {reference.mid(i).toInt() - 1, column - 1};
}

// Joins plain text with the text of formatted runs, because a string whose formatting changes
// midway is split into several r elements. Other children are ignored.
QString text(const pugi::xml_node &node)
{
    QString result;
    for (pugi::xml_node t : node.children()) {
        if (QLatin1String(t.name()) == QLatin1String("t"))
            result += QString::fromUtf8(t.text().get());
        else if (QLatin1String(t.name()) == QLatin1String("r"))
            result += QString::fromUtf8(t.child("t").text().get());
    }
    return result;
}

} // namespace

WorkbookContents readWorkbook(const QString &fileName)
{
    WorkbookContents contents;
    int error = 0;
    // Discarding closes the archive without writing anything back.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(QFile::encodeName(fileName), ZIP_RDONLY, &error),
                                                           &zip_discard);
    if (!archive)
        return contents;

    pugi::xml_document workbook;
    const QByteArray workbookXml = entry(archive.get(), "xl/workbook.xml");
    if (!workbook.load_buffer(workbookXml.constData(), size_t(workbookXml.size())))
        return contents;
    for (pugi::xml_node sheet : workbook.child("workbook").child("sheets").children("sheet"))
        contents.sheetNames << QString::fromUtf8(sheet.attribute("name").value());

    QStringList shared;
    const QByteArray sharedXml = entry(archive.get(), "xl/sharedStrings.xml");
    pugi::xml_document strings;
    // A workbook without shared strings is valid, so their absence is not an error.
    if (!sharedXml.isEmpty() && strings.load_buffer(sharedXml.constData(), size_t(sharedXml.size()))) {
        // Cells refer to shared strings by position, so every si needs an entry here, even an
        // empty one.
        for (pugi::xml_node si : strings.child("sst").children("si"))
            shared << text(si);
    }

    const QByteArray sheetXml = entry(archive.get(), "xl/worksheets/sheet1.xml");
    pugi::xml_document sheet;
    if (!sheet.load_buffer(sheetXml.constData(), size_t(sheetXml.size())))
        return contents;
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row")) {
        for (pugi::xml_node cell : row.children("c")) {
            const QPair<int, int> position = cellPosition(QString::fromUtf8(cell.attribute("r").value()));
            const QString type = QString::fromUtf8(cell.attribute("t").value());
            const QString value = QString::fromUtf8(cell.child("v").text().get());
            // The t attribute decides how the value is read; without it the cell is a number. A
            // shared string index outside the list gives a null string, not an error.
            QVariant result;
            if (type == QLatin1String("inlineStr"))
                result = text(cell.child("is"));
            else if (type == QLatin1String("s"))
                result = shared.value(value.toInt());
            else if (type == QLatin1String("str"))
                result = value;
            else if (type == QLatin1String("b"))
                result = value == QLatin1String("1");
            else if (cell.child("v"))
                result = value.toDouble();
            else
                result = QString(QLatin1String(""));
            contents.cells.insert(position, result);
        }
    }
    contents.ok = true;
    return contents;
}
