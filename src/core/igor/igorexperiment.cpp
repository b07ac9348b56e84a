/*
 * Loads a packed experiment file into memory and walks its records in file order, building a tree
 * of folders under root. Each record is an 8-byte header followed by its data, which the readers
 * reach through a range-checked view. Variables and waves go into the folder that is current at
 * that moment, and folder start and end records move that position down and up, so the order of
 * records decides where everything lands. Malformed sizes or offsets end the load with
 * std::runtime_error. The print methods walk the finished tree.
 */
#include "igorexperiment.h"

#include "igordoublewave.h"
#include "igorfloatwave.h"
#include "igortextwave.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

enum RecordType : uint16_t { VariablesRecord = 1, WaveRecord = 3, FolderStartRecord = 9, FolderEndRecord = 10 };

// Wave offsets count from the start of the record's data, after this 8-byte record header. The
// 320-byte wave header spans bytes 64 to 384, where the wave's values begin.
constexpr int64_t s_headerSize = 8;
constexpr int64_t s_waveHeaderOffset = 64;
constexpr int64_t s_waveDataOffset = 384;
constexpr int64_t s_waveHeaderSize = 320;
constexpr int64_t s_labelWidth = 32;

[[noreturn]] void badContents()
{
    throw std::runtime_error("Invalid record contents; bad pxp file?");
}

void require(bool condition)
{
    if (!condition)
        badContents();
}

// The data of one record; every field is read through a range check against its length.
class RecordData
{
public:
    // Does not own the bytes: data must outlive this view and everything pointing into it.
    RecordData(char *data, int64_t size) : m_data(data), m_size(size) {}

    int64_t size() const { return m_size; }

    char *range(int64_t offset, int64_t length) const
    {
        // The order matters: once offset is known to lie in [0, size], the subtraction cannot
        // overflow, whereas offset + length could. A zero length at the very end is accepted.
        require(offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset);
        return m_data + offset;
    }

    template <typename T> T field(int64_t offset) const
    {
        // Copied bytewise because a field may sit at an address not aligned for T; the bytes are
        // taken in the host's order.
        T value;
        std::memcpy(&value, range(offset, sizeof(T)), sizeof(T));
        return value;
    }

    // Text of at most width bytes, ending at its first NUL.
    std::string text(int64_t offset, int64_t width) const
    {
        const char *start = range(offset, width);
        const void *nul = std::memchr(start, 0, size_t(width));
        return std::string(start, nul ? static_cast<const char *>(nul) : start + width);
    }

private:
    char *m_data;
    int64_t m_size;
};

std::vector<char> readWholeFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        throw std::runtime_error("Unable to open file " + path);
    // A folder opens as a stream that reads as empty.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw std::runtime_error("Problem reading entire file...");
    std::vector<char> buffer;
    std::array<char, 65536> chunk;
    // The last read usually comes up short and sets the fail bit, yet gcount still reports the
    // bytes it delivered, so they are appended before the loop ends.
    while (file) {
        file.read(chunk.data(), std::streamsize(chunk.size()));
        buffer.insert(buffer.end(), chunk.data(), chunk.data() + file.gcount());
    }
    // Reaching the end of the file is the one accepted way out of the loop.
    if (file.bad() || !file.eof())
        throw std::runtime_error("Problem reading entire file...");
    return buffer;
}

// Adds the numeric variables and strings of one record to folder; a name already present takes the
// later value. Versions other than 1 and 2 are passed over without an error.
void readVariables(const RecordData &record, IgorFolder &folder)
{
    const int16_t version = record.field<int16_t>(0);
    if (version != 1 && version != 2)
        return;
    const int64_t systemCount = record.field<int16_t>(2);
    const int64_t numericCount = record.field<int16_t>(4);
    const int64_t stringCount = record.field<int16_t>(6);
    require(systemCount >= 0 && numericCount >= 0 && stringCount >= 0);
    const int64_t headerSize = version == 1 ? 8 : 12;
    record.range(0, headerSize);

    // System variables take 4 bytes each and are skipped, but they must fit, since the numeric
    // entries start right behind them.
    record.range(headerSize, systemCount * 4);
    int64_t offset = headerSize + systemCount * 4;
    // A numeric entry is 56 bytes: a 32-byte name, 4 bytes left unread, then the double at 36.
    for (int64_t i = 0; i < numericCount; ++i, offset += 56) {
        record.range(offset, 56);
        folder.variables[record.text(offset, 32)] = record.field<double>(offset + 36);
    }
    for (int64_t i = 0; i < stringCount; ++i) {
        const std::string name = record.text(offset, 32);
        // The length field has 2 bytes in version 1 and 4 in version 2, so the text starts 34 or
        // 36 bytes into the entry. A version 1 entry at 100 with length 5 has its text at 134, and
        // the next entry starts at 139.
        const int64_t length =
            version == 1 ? int64_t(record.field<int16_t>(offset + 32)) : int64_t(record.field<int32_t>(offset + 32));
        const int64_t textOffset = offset + (version == 1 ? 34 : 36);
        require(length >= 0);
        folder.strings[name] = record.text(textOffset, length);
        offset = textOffset + length;
    }
}

// Reads one wave into folder. Records of another version or element type are skipped silently,
// while inconsistent sizes in a supported one throw. The sizes are validated before the wave
// object is made, because setDataFromMemory gets a bare pointer and cannot check the record's end
// itself.
void readWave(const RecordData &record, IgorFolder &folder)
{
    if (record.field<int16_t>(0) != 5)
        return;
    record.range(0, s_waveDataOffset);
    const int16_t elementType = record.field<int16_t>(80);
    if (elementType != 0 && elementType != 2 && elementType != 4)
        return;

    const int64_t waveSize = record.field<int32_t>(4);
    // The labels lie behind the wave block and seven further blocks whose sizes are stored at 8 to
    // 32. waveSize includes the 320 header bytes: with waveSize 400 and those seven zero, the
    // values fill 384 to 464 and the labels start at 464.
    int64_t labelsOffset = s_waveHeaderOffset + waveSize;
    for (int64_t offset = 8; offset < 36; offset += 4) {
        const int64_t size = record.field<int32_t>(offset);
        require(size >= 0);
        labelsOffset += size;
    }
    std::array<int64_t, 4> labelSizes;
    for (int k = 0; k < 4; ++k) {
        labelSizes[size_t(k)] = record.field<int32_t>(36 + 4 * k);
        require(labelSizes[size_t(k)] >= 0);
    }
    const int64_t indexSize = record.field<int32_t>(52);
    const int64_t points = record.field<int32_t>(76);
    std::array<int32_t, 4> dimensions;
    for (int k = 0; k < 4; ++k) {
        dimensions[size_t(k)] = record.field<int32_t>(132 + 4 * k);
        require(dimensions[size_t(k)] >= 0);
    }
    require(waveSize >= s_waveHeaderSize && indexSize >= 0 && points >= 0);
    const int64_t textSize = waveSize - s_waveHeaderSize;
    record.range(s_waveDataOffset, textSize);

    std::unique_ptr<IgorWave> wave;
    if (elementType == 0) {
        // The index table is the last item of the record: one end offset per point.
        const int64_t indexOffset = record.size() - indexSize - s_waveDataOffset;
        // indexOffset is relative to the wave data, as IgorTextWave expects. A 500-byte record
        // with an index of 12 bytes gives 500 - 12 - 384 = 104, so the end offsets are read from
        // 488 on.
        require(indexOffset >= 0 && points * 4 <= indexSize);
        int32_t previous = 0;
        // Checking the end offsets here reports a bad table as std::runtime_error, as the
        // constructor promises; IgorTextWave would throw std::out_of_range, which is not derived
        // from it.
        for (int64_t i = 0; i < points; ++i) {
            const int32_t end = record.field<int32_t>(s_waveDataOffset + indexOffset + 4 * i);
            require(end >= previous && end <= textSize);
            previous = end;
        }
        wave = std::make_unique<IgorTextWave>(int(textSize), int(indexOffset));
    } else {
        const int64_t elementSize = elementType == 2 ? 4 : 8;
        // Covers the whole copy made by setDataFromMemory below, where the range of length 0
        // merely yields the start pointer.
        record.range(s_waveDataOffset, points * elementSize);
        if (elementType == 2)
            wave = std::make_unique<IgorFloatWave>();
        else
            wave = std::make_unique<IgorDoubleWave>();
    }
    wave->numPoints = points;
    wave->dimensions = dimensions;
    wave->setDataFromMemory(record.range(s_waveDataOffset, 0), points);

    int64_t offset = labelsOffset;
    for (size_t k = 0; k < 4; ++k) {
        record.range(offset, labelSizes[k]);
        // Labels are fixed fields of 32 bytes, and a remainder shorter than that is ignored: 70
        // bytes give two labels.
        for (int64_t field = 0; field + s_labelWidth <= labelSizes[k]; field += s_labelWidth)
            wave->labels[k].push_back(record.text(offset + field, s_labelWidth));
        offset += labelSizes[k];
    }

    // The map holds owning raw pointers. A new name starts with a null slot, for which delete does
    // nothing; a repeated name frees the earlier wave before it is replaced. Until release, the
    // unique_ptr frees the wave if a label read throws.
    IgorWave *&slot = folder.waves[record.text(92, 32)];
    delete slot;
    slot = wave.release();
}

// Creates a subfolder of current and returns it as the new current folder. Its path extends the
// parent's, as in "root:a:b".
IgorFolder *startFolder(const RecordData &record, IgorFolder *current)
{
    auto folder = std::make_unique<IgorFolder>();
    folder->name = record.text(0, record.size());
    folder->path = current->path + ":" + folder->name;
    folder->parent = current;
    // The parent's list becomes the owner; release comes after push_back so that the folder is
    // still freed if push_back throws.
    current->subfolders.push_back(folder.get());
    return folder.release();
}

} // namespace

IgorExperiment::IgorExperiment(const std::string &path)
{
    std::vector<char> buffer = readWholeFile(path);
    root.name = "root";
    root.path = "root";
    // Moves through the tree as folder records arrive. If a later record throws, root is already
    // constructed, so its destructor frees what was read so far.
    IgorFolder *current = &root;

    const int64_t fileSize = int64_t(buffer.size());
    int64_t offset = 0;
    while (offset < fileSize) {
        if (fileSize - offset < s_headerSize)
            throw std::runtime_error("Invalid record header; bad pxp file?");
        uint16_t type;
        int32_t length;
        std::memcpy(&type, buffer.data() + offset, sizeof type);
        std::memcpy(&length, buffer.data() + offset + 4, sizeof length);
        // Ensures that the record's data lies inside the buffer, and being non-negative, length
        // makes offset advance by at least 8 on each pass.
        if (length < 0 || length > fileSize - offset - s_headerSize)
            throw std::runtime_error("File record too long; bad pxp file?");

        const RecordData record(buffer.data() + offset + s_headerSize, length);
        switch (type) {
        case VariablesRecord:
            readVariables(record, *current);
            break;
        case WaveRecord:
            readWave(record, *current);
            break;
        case FolderStartRecord:
            current = startFolder(record, current);
            break;
        case FolderEndRecord:
            // At the root there is no parent to return to: the record is ignored.
            if (current->parent)
                current = current->parent;
            break;
        default:
            break;
        }
        // Skipped and unknown record types advance by their stated length too: a record at 0 with
        // length 100 puts the next header at 108.
        offset += s_headerSize + length;
    }
}

// Variables, strings and waves come out in name order, as the maps keep them, and subfolders in
// file order. Empty groups get no heading.
void IgorExperiment::printFolderStructure(const IgorFolder &folder, unsigned int indent, bool recursive) const
{
    const std::string pad(indent, ' ');
    std::cout << std::endl << pad << "*** " << folder.name << " ***" << std::endl;
    if (!folder.variables.empty()) {
        std::cout << pad << "@vars:" << std::endl;
        for (const auto &variable : folder.variables)
            std::cout << pad << variable.first << " = " << variable.second << std::endl;
    }
    if (!folder.strings.empty()) {
        std::cout << pad << "@strings:" << std::endl;
        for (const auto &text : folder.strings)
            std::cout << pad << text.first << " = " << text.second << std::endl;
    }
    if (!folder.waves.empty()) {
        std::cout << pad << "@waves:" << std::endl;
        for (const auto &wave : folder.waves) {
            std::cout << pad << wave.first << "(" << wave.second->numPoints << ")"
                      << " = [ " << *wave.second << " ]" << std::endl;
        }
    }
    if (recursive) {
        for (const IgorFolder *subfolder : folder.subfolders)
            printFolderStructure(*subfolder, indent + 2, true);
    }
}

void IgorExperiment::printStructure() const
{
    printFolderStructure(root, 0, true);
}
