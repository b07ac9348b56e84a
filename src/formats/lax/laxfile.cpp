/*
 * Reads sample maps and pattern pictures out of a zipped laser experiment. The constructor parses
 * Experiment.xml once and keeps the tree, and the lookups by name walk that tree and compare the
 * text of child elements. Picture bytes are not kept: they are fetched through readFile() and
 * decoded on each request. getImage() does the largest job, choosing one resolution per tile and
 * painting the tiles onto a single canvas.
 */
#include "lax/laxfile.h"

#include "zip/ziparchive.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPixelFormat>
#include <QPolygonF>

#include <limits>
#include <map>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// A missing element gives an empty string, because pugixml's empty handles can be queried without
// harm. The number readers below therefore report a missing element as an invalid number.
std::string elementText(const pugi::xml_node &parent, const char *element)
{
    return parent.child(element).text().get();
}

std::string describe(const char *kind, const char *element, const std::string &text)
{
    return std::string(kind) + " in " + element + ": '" + text + "'";
}

// Reads like std::stoi: leading blanks, optional sign, digits; the rest is ignored.
int wholeNumber(const pugi::xml_node &parent, const char *element)
{
    const std::string text = elementText(parent, element);
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument &) {
        // The exception type is kept while the text gains the element name, for example "Invalid
        // whole number in Row: 'x'".
        throw std::invalid_argument(describe("Invalid whole number", element, text));
    } catch (const std::out_of_range &) {
        throw std::out_of_range(describe("Whole number out of range", element, text));
    }
}

// Single precision as std::stof reads it, widened to double.
double decimalNumber(const pugi::xml_node &parent, const char *element)
{
    const std::string text = elementText(parent, element);
    try {
        // The single-precision rounding stays visible after widening: "0.1" becomes about
        // 0.10000000149.
        return double(std::stof(text));
    } catch (const std::invalid_argument &) {
        throw std::invalid_argument(describe("Invalid decimal number", element, text));
    } catch (const std::out_of_range &) {
        throw std::out_of_range(describe("Decimal number out of range", element, text));
    }
}

// The element children of a list element, in document order, whatever their names.
template <typename Visit> void forEachItem(const pugi::xml_node &list, Visit visit)
{
    for (const pugi::xml_node &item : list.children()) {
        if (item.type() == pugi::node_element)
            visit(item);
    }
}

int segmentCount(const pugi::xml_node &map, const char *element)
{
    // A count of 0 is read as 1, so the grid has at least the cell (0, 0) and a map without
    // segments can still hold one tile.
    const int count = wholeNumber(map, element);
    if (count < 0)
        throw std::runtime_error("The sample map has an invalid number of segments.");
    return count == 0 ? 1 : count;
}

QString memberPath(const std::string &savedPath)
{
    QString path = QString::fromStdString(savedPath);
    // This must run before the separators change, since it looks for the backslash.
    // "Experiment\ScanData\a.png" becomes "ScanData/a.png", the form of a zip member name.
    path.remove(QStringLiteral("Experiment\\"));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Decodes a picture, the format recognised from the content. A picture whose header claims more
// pixels than a 32-bit canvas of 2^31 bytes holds is refused before anything is allocated for it.
QImage decodePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The limit is 2147483647 / 4 = 536870911 pixels, so 30000 x 20000 is refused and 20000 x
    // 20000 is read. The product is taken in 64 bits because it can overflow an int. A format that
    // does not tell its size in advance goes straight to read(), which gives a null image on
    // failure.
    if (size.isValid() && qint64(size.width()) * size.height() > std::numeric_limits<int>::max() / 4)
        return QImage();
    return reader.read();
}

} // namespace

LAXFile::LAXFile(const QString &filePath) : m_document(std::make_unique<pugi::xml_document>()), m_path(filePath)
{
    const QByteArray xml = readFile(QStringLiteral("Experiment.xml"));
    // load_buffer() parses its own copy of the bytes, so the tree does not depend on `xml` after
    // the constructor ends.
    const pugi::xml_parse_result result = m_document->load_buffer(xml.constData(), size_t(xml.size()));
    if (!result) {
        const QString detail =
            QStringLiteral("%1 at offset %2").arg(QString::fromUtf8(result.description())).arg(result.offset);
        throw std::runtime_error(QStringLiteral("Could not parse Experiment.xml: %1").arg(detail).toStdString());
    }
    parseImages();
}

// Defined here because the unique_ptr needs the complete pugi::xml_document to delete it, and the
// header only declares that class.
LAXFile::~LAXFile() = default;

void LAXFile::parseImages()
{
    // Clearing first lets a repeated call replace the list instead of doubling it. Names keep the
    // document order, duplicates included.
    m_imageNames.clear();
    forEachItem(m_document->child("Experiment").child("ImportedImages"), [this](const pugi::xml_node &map) {
        m_imageNames << QString::fromStdString(elementText(map, "SampleName"));
    });
}

QStringList LAXFile::allNames() const
{
    return ZipArchive(m_path).entryNames();
}

QStringList LAXFile::imageNames() const
{
    return m_imageNames;
}

QByteArray LAXFile::readFile(const QString &filePath, bool binary) const
{
    // Text and binary reads give the same bytes.
    Q_UNUSED(binary)
    return ZipArchive(m_path).read(filePath);
}

QImage LAXFile::imageByPath(const QString &path) const
{
    return decodePicture(readFile(path, true));
}

QString LAXFile::patternID(const QString &patternName) const
{
    const QByteArray wanted = patternName.toUtf8();
    std::string id;
    // The walk does not stop at a match, so among drawings of the same name the last one decides.
    // If its PatternId is empty, the pattern counts as not found.
    forEachItem(m_document->child("Experiment").child("Drawings"), [&](const pugi::xml_node &drawing) {
        if (elementText(drawing, "Name") == wanted.toStdString())
            id = elementText(drawing, "PatternId");
    });
    if (id.empty())
        throw std::runtime_error("Could not find pattern matching the specified name");
    return QString::fromStdString(id);
}

QImage LAXFile::imageForPatternName(const QString &name, const QString &imageName) const
{
    const std::string wanted = name.toStdString();
    for (const pugi::xml_node &drawing : m_document->child("Experiment").child("Drawings").children()) {
        if (drawing.type() != pugi::node_element || elementText(drawing, "Name") != wanted)
            continue;
        // The first drawing of that name is used. With PatternId "7" and image name "a" the member
        // read is "ScanData/7/Images/a.png". An unknown pattern name gives a null image, not an
        // exception.
        const QString id = QString::fromStdString(elementText(drawing, "PatternId"));
        return imageByPath(QStringLiteral("ScanData/%1/Images/%2.png").arg(id).arg(imageName));
    }
    return QImage();
}

LAXImage LAXFile::getImage(const QString &name, int quality) const
{
    const std::string wanted = name.toStdString();
    pugi::xml_node map;
    for (const pugi::xml_node &candidate : m_document->child("Experiment").child("ImportedImages").children()) {
        if (candidate.type() == pugi::node_element && elementText(candidate, "SampleName") == wanted) {
            map = candidate;
            break;
        }
    }
    if (!map)
        throw std::runtime_error("A sample map of the specified name cannot be found.");

    const int columns = segmentCount(map, "NoOfXsegment");
    const int rows = segmentCount(map, "NoOfYsegment");

    // Tiles by (column, row); a cell without a tile is an empty picture.
    std::map<std::pair<int, int>, QImage> cells;
    forEachItem(map.child("LayerdImages"), [&](const pugi::xml_node &tile) {
        const int row = wholeNumber(tile, "Row");
        const int column = wholeNumber(tile, "Column");
        // Rows and columns count from 0, so a map of 3 columns accepts 0 to 2.
        if (row < 0 || row >= rows || column < 0 || column >= columns)
            throw std::runtime_error("A tile of the sample map lies outside its grid.");

        // The map sorts by width, smallest first, and the choice below relies on that order. Of
        // two pictures with the same width the later one stays.
        std::map<int, QString> resolutions;
        forEachItem(tile.child("thumbInfoList"), [&](const pugi::xml_node &thumb) {
            const int width = wholeNumber(thumb, "DecodeWidth");
            resolutions[width] = memberPath(elementText(thumb, "SavedPath"));
        });
        if (resolutions.empty())
            throw std::runtime_error("A tile of the sample map has no stored picture.");

        // quality 0 (and any value out of range) is the largest width, 1 the next smaller, ...
        const int count = int(resolutions.size());
        // With widths 256, 512 and 1024, quality 0 gives position 2 (1024), 1 gives 512 and 2
        // gives 256. Both 3 and the default -1 fall back to 1024.
        const int position = (quality >= 0 && quality < count) ? count - 1 - quality : count - 1;
        const QString &path = std::next(resolutions.begin(), position)->second;
        cells[{column, row}] = decodePicture(readFile(path, true));
    });

    // find() reads the grid without adding entries. A missing tile comes back as a null image,
    // whose width and height are 0.
    const auto cell = [&cells](int column, int row) {
        const auto found = cells.find({column, row});
        return found == cells.end() ? QImage() : found->second;
    };

    // The canvas size comes from the tiles of the first row and the first column alone. The sums
    // are 64-bit so that they can be checked before they are narrowed to int.
    qint64 width = 0;
    for (int column = 0; column < columns; ++column)
        width += cell(column, 0).width();
    qint64 height = 0;
    for (int row = 0; row < rows; ++row)
        height += cell(0, row).height();

    // The tile at (0, 0) sets the pixel format. If it is missing or could not be decoded, no
    // canvas is made and the result has a null pixmap, but still its corner points.
    QImage::Format format = cell(0, 0).format();
    QImage canvas;
    if (format != QImage::Format_Invalid) {
        // The painter cannot draw on palette or one-bit canvases.
        if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB)
            format = QImage::Format_ARGB32;
        const qint64 bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
        const qint64 limit = std::numeric_limits<int>::max();
        // A scan line is padded to 32 bits: 10 pixels of 24 bits are 240 bits, giving 271 / 32 = 8
        // words or 32 bytes. Dividing the limit by the height avoids an overflowing product. The
        // height is not 0 here, because a valid format means that tile (0, 0) was decoded.
        const bool fits = width <= limit && height <= limit && (width * bitsPerPixel + 31) / 32 * 4 <= limit / height;
        if (fits)
            canvas = QImage(int(width), int(height), format);
        if (canvas.isNull())
            throw std::runtime_error("The sample map is too large to stitch.");
        // A new QImage holds uninitialised memory, so places that no tile covers must be cleared.
        // In a format without alpha they come out black.
        canvas.fill(QColor(0, 0, 0, 0));

        QPainter painter(&canvas);
        qint64 y = 0;
        // Stopping at the canvas edge also keeps x and y within int for the casts below.
        for (int row = 0; row < rows && y < height; ++row) {
            qint64 x = 0;
            for (int column = 0; column < columns && x < width; ++column) {
                const QImage tile = cell(column, row);
                if (!tile.isNull())
                    painter.drawImage(int(x), int(y), tile);
                x += tile.width();
            }
            y += cell(0, row).height();
        }
    }

    LAXImage image;
    image.name = name;
    // A corner element that is missing or not a number makes the whole call throw, even though the
    // tiles are already stitched.
    const double y1 = decimalNumber(map, "Point1Y");
    const double x1 = decimalNumber(map, "Point1X");
    const double y2 = decimalNumber(map, "Point2Y");
    const double x2 = decimalNumber(map, "Point2X");
    const double y3 = decimalNumber(map, "Point3Y");
    const double x3 = decimalNumber(map, "Point3X");
    const double y4 = decimalNumber(map, "Point4Y");
    const double x4 = decimalNumber(map, "Point4X");
    image.pixmap = QPixmap::fromImage(canvas, Qt::AutoColor);
    image.point1 = QPointF(x1, y1);
    image.point2 = QPointF(x2, y2);
    image.point3 = QPointF(x3, y3);
    image.point4 = QPointF(x4, y4);
    // This is the upright box around the four corners, so for a rotated map it is larger than the
    // map itself.
    image.boundingRect = QPolygonF({image.point1, image.point2, image.point3, image.point4}).boundingRect();
    return image;
}
