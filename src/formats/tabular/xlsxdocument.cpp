/*
 * Reads one worksheet of an xlsx package into an XlsxWorksheet. The workbook part lists the
 * sheets, its relationships lead from a sheet's id to the part with the cells, and the shared
 * strings supply the text that cells refer to by index. load() runs from the constructor, which
 * turns exceptions into a document that is not loaded. A document can also be loaded without a
 * current sheet, for example when the requested name is unknown or the sheet is a chart.
 */
#include "tabular/xlsxdocument.h"

#include "zip/ziparchive.h"

#include <QDir>
#include <QStringList>

#include <pugixml.hpp>

#include <cstring>
#include <exception>

namespace {

bool parse(pugi::xml_document &doc, const QByteArray &data)
{
    // pugixml copies the buffer, so callers may pass the temporary result of archive.read().
    return bool(doc.load_buffer(data.constData(), size_t(data.size())));
}

// Element names may carry a namespace prefix; compare the local part.
bool isNamed(const pugi::xml_node &node, const char *local)
{
    const char *name = node.name();
    const char *colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

pugi::xml_node child(const pugi::xml_node &node, const char *local)
{
    // The first match wins. Without one the result is an empty node, which can be searched again,
    // so nested calls need no checks in between.
    for (pugi::xml_node c : node.children()) {
        if (isNamed(c, local)) {
            return c;
        }
    }
    return {};
}

// The attribute of that local name, whatever its prefix ("r:id").
pugi::xml_attribute attribute(const pugi::xml_node &node, const char *local)
{
    for (pugi::xml_attribute a : node.attributes()) {
        const char *name = a.name();
        const char *colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0) {
            return a;
        }
    }
    return {};
}

// The text of a string item: one <t>, or the <t> of every rich-text run.
QString stringItem(const pugi::xml_node &item)
{
    QString text;
    // Runs "Pb" and "206" give "Pb206". Other children, such as phonetic hints, add nothing.
    for (pugi::xml_node c : item.children()) {
        if (isNamed(c, "t")) {
            text += QString::fromUtf8(c.text().get());
        } else if (isNamed(c, "r")) {
            text += QString::fromUtf8(child(c, "t").text().get());
        }
    }
    return text;
}

// "B12" → (12, 2); (0, 0) when the reference is malformed.
QPair<int, int> cellReference(const QString &ref)
{
    int column = 0;
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        // Letters are digits in base 26 with A as 1: "AB3" gives 1 * 26 + 2 = 28 and the result
        // (3, 28), row first.
        const int digit = ref.at(i).toUpper().unicode() - 'A' + 1;
        // Letters outside A to Z fail the digit range. The column bound stops long letter runs
        // before the next multiplication by 26 could overflow an int.
        if (digit < 1 || digit > 26 || column > 1000000) {
            return {0, 0};
        }
        column = column * 26 + digit;
        ++i;
    }
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    return ok && column > 0 && row > 0 ? qMakePair(row, column) : qMakePair(0, 0);
}

// Resolves a relationship target against the folder of the part that refers to it.
QString resolve(const QString &base, const QString &target)
{
    // Zip member names have no leading slash, so "/xl/a.xml" becomes "xl/a.xml". A relative
    // "worksheets/a.xml" with base "xl" becomes "xl/worksheets/a.xml", and cleanPath() folds any
    // "..".
    if (target.startsWith(QLatin1Char('/'))) {
        return target.mid(1);
    }
    return QDir::cleanPath(base + QLatin1Char('/') + target);
}

} // namespace

// The null name asks for the sheet that was active when the workbook was saved.
XlsxDocument::XlsxDocument(const QString &path) : XlsxDocument(path, QString()) {}

XlsxDocument::XlsxDocument(const QString &path, const QString &sheetName)
{
    try {
        load(path, sheetName);
    } catch (const std::exception &) {
        m_loaded = false;
        m_sheet.reset();
    }
}

XlsxDocument::~XlsxDocument() = default;

void XlsxDocument::load(const QString &path, const QString &sheetName)
{
    ZipArchive archive(path);
    if (!archive.contains(QStringLiteral("xl/workbook.xml"))) {
        return;
    }
    pugi::xml_document workbook;
    if (!parse(workbook, archive.read(QStringLiteral("xl/workbook.xml")))) {
        return;
    }
    // From here the document counts as loaded, even if a later return leaves it without a sheet.
    // Only an exception takes this back.
    m_loaded = true;

    // Relationship id → (target part, type).
    QHash<QString, QPair<QString, QString>> relations;
    QString sharedStringsPart;
    if (archive.contains(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        pugi::xml_document rels;
        if (parse(rels, archive.read(QStringLiteral("xl/_rels/workbook.xml.rels")))) {
            for (pugi::xml_node r : rels.document_element().children()) {
                const QString target = resolve(QStringLiteral("xl"), QString::fromUtf8(r.attribute("Target").value()));
                const QString type = QString::fromUtf8(r.attribute("Type").value());
                relations.insert(QString::fromUtf8(r.attribute("Id").value()), qMakePair(target, type));
                // Only the end of the type is compared, because the transitional and strict forms
                // of the format use different prefixes.
                if (type.endsWith(QLatin1String("/sharedStrings"))) {
                    sharedStringsPart = target;
                }
            }
        }
    }
    // Falls back to the usual part name when the relationships are missing, unreadable or do not
    // name the shared strings.
    if (sharedStringsPart.isEmpty() && archive.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        sharedStringsPart = QStringLiteral("xl/sharedStrings.xml");
    }

    const pugi::xml_node root = workbook.document_element();
    QList<pugi::xml_node> sheets;
    for (pugi::xml_node s : child(root, "sheets").children()) {
        if (isNamed(s, "sheet")) {
            sheets.append(s);
        }
    }
    if (sheets.isEmpty()) {
        return;
    }
    for (const pugi::xml_node &s : qAsConst(sheets)) {
        // Every sheet is listed, chart sheets too, so an index into m_sheetNames is also valid for
        // `sheets`.
        m_sheetNames.append(QString::fromUtf8(s.attribute("name").value()));
    }
    // activeTab counts from 0. A missing or out-of-range value selects the first sheet.
    int active = child(child(root, "bookViews"), "workbookView").attribute("activeTab").as_int(0);
    if (active < 0 || active >= sheets.size()) {
        active = 0;
    }
    // The test is isNull(), not isEmpty(): an empty but non-null name is looked up like any other.
    // The comparison is case-sensitive.
    if (!sheetName.isNull()) {
        active = int(m_sheetNames.indexOf(sheetName));
        if (active < 0) {
            return;
        }
    }
    const pugi::xml_node sheet = sheets.at(active);
    // An unknown id yields a pair of empty strings, which then fails the type check below.
    const auto relation = relations.value(QString::fromUtf8(attribute(sheet, "id").value()));
    if (!relation.second.endsWith(QLatin1String("/worksheet")) || !archive.contains(relation.first)) {
        return; // a chart sheet or a missing part
    }

    // Cells refer to these strings by position, so the document order must be kept. If the part
    // cannot be parsed, the list stays empty and cells that point into it are left out.
    QStringList sharedStrings;
    if (!sharedStringsPart.isEmpty() && archive.contains(sharedStringsPart)) {
        pugi::xml_document sst;
        if (parse(sst, archive.read(sharedStringsPart))) {
            for (pugi::xml_node si : sst.document_element().children()) {
                if (isNamed(si, "si")) {
                    sharedStrings.append(stringItem(si));
                }
            }
        }
    }

    pugi::xml_document part;
    if (!parse(part, archive.read(relation.first))) {
        return;
    }
    auto worksheet = std::make_unique<XlsxWorksheet>(QString::fromUtf8(sheet.attribute("name").value()));
    int rowNumber = 0;
    for (pugi::xml_node row : child(part.document_element(), "sheetData").children()) {
        if (!isNamed(row, "row")) {
            continue;
        }
        // A row without a number follows the one before it: after row 5 comes row 6.
        rowNumber = row.attribute("r") ? row.attribute("r").as_int() : rowNumber + 1;
        int columnNumber = 0;
        for (pugi::xml_node c : row.children()) {
            if (!isNamed(c, "c")) {
                continue;
            }
            int r = rowNumber;
            // A cell's own reference overrides the number of its row. Without one the cell goes to
            // the right of the previous cell, so after column 3 comes column 4.
            if (c.attribute("r")) {
                const auto ref = cellReference(QString::fromUtf8(c.attribute("r").value()));
                r = ref.first;
                columnNumber = ref.second;
            } else {
                ++columnNumber;
            }
            const QString type = QString::fromUtf8(c.attribute("t").value());
            const pugi::xml_node v = child(c, "v");
            const QString raw = QString::fromUtf8(v.text().get());
            QVariant value;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = raw.toInt(&ok);
                if (ok && index >= 0 && index < sharedStrings.size()) {
                    value = sharedStrings.at(index);
                }
            } else if (type == QLatin1String("inlineStr")) {
                value = stringItem(child(c, "is"));
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                // A missing value element leaves the cell out, while one that is present but empty
                // stores an empty string.
                if (v) {
                    value = raw;
                }
            } else if (type == QLatin1String("b")) {
                if (v) {
                    value = raw.trimmed() == QLatin1String("1");
                }
            } else if (v) {
                // This covers numbers and cells without a type. Styles are not read, so a date
                // stored as a serial number stays a plain double. Text that is not a number, such
                // as an ISO date, is kept as a string.
                bool ok = false;
                const double x = raw.toDouble(&ok);
                value = ok ? QVariant(x) : QVariant(raw);
            }
            if (value.isValid()) {
                worksheet->setCell(r, columnNumber, value);
            }
        }
    }
    // The sheet is handed over only after all cells are read, so an exception on the way does not
    // expose a half-filled one.
    m_sheet = std::move(worksheet);
}

extern "C" MIRELO_FORMATS_EXPORT XlsxWorksheet *mirelo_read_current_worksheet(const QString &path)
{
    // The document lives only for this call and takes its sheet with it, so the caller gets a copy
    // of its own and must delete it. The result is null when there is no current sheet.
    const XlsxDocument workbook(path);
    const XlsxWorksheet *sheet = workbook.currentWorksheet();
    return sheet ? new XlsxWorksheet(*sheet) : nullptr;
}
