// The seeded damaged-file sweep: 200 damaged copies of a small fixture per importer, each imported
// in a process of its own under a time limit. No copy may crash or hang its process, a refused
// copy leaves the store empty, and no copy whose damage the import can see (a field that is not a
// number, a row cut short, garbage after the header, data never written) ends as a clean import.
#include "sessionchecksum.h"
#include "sessionfixture.h"
#include "testregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <netcdf>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

// Copy files are numbered with three digits in sweep(), so up to 1000 copies keep names of equal
// length. With 200, textCopies and neomaCopies make 120 known and 80 blind copies, netCdfCopies 50
// and 150, sessionCopies 50 and 150.
constexpr int s_copies = 200;
// The child gets this limit in whole seconds (10000 / 1000 = 10), so a value below 1000 would
// reach it as 0. runAll also builds its own waiting time from it.
constexpr int s_limitMs = 10000;

// One damaged copy and whether the import can tell it is damaged.
struct Copy
{
    QByteArray bytes;
    // True turns a "clean" outcome into a fault in sweep(). It may be set only where the damage is
    // sure to show, as a harmless change marked known fails the test.
    bool known = false;
    QString kind;
};

// A text fixture as lines: which lines are data rows the import reads, which of their fields it
// reads, whether an empty first field is the format's end of data, and from which line on
// garbage replaces the data.
struct TextFixture
{
    QString plugin;
    QString suffix;
    // Lines are held without their line feeds, which bytes() puts back. The numbers in rows,
    // shapeRows and garbageFrom are indexes into this list, counted from 0.
    QList<QByteArray> lines;
    QList<int> rows;
    // Positions in a row split at commas, counted from 0. Each field named here must hold at least
    // one digit in each row, because knownDamage picks a digit to spoil.
    QList<int> fields;
    bool emptyFirstFieldStops = false;
    // Also the number of lines kept before the garbage, so it must come after the last header
    // line.
    int garbageFrom = 0;
    // Rows that are not read but whose shape is checked (the iCAP closing line).
    QList<int> shapeRows;

    QByteArray bytes() const { return lines.join('\n') + '\n'; }
    // The byte offset of a line.
    int offset(int line) const
    {
        // Each line before the wanted one counts its own bytes and one line feed, the layout
        // bytes() writes: with lines "ab" and "c", offset(1) is 3.
        int at = 0;
        for (int i = 0; i < line; ++i)
            at += lines.at(i).size() + 1;
        return at;
    }
};

QList<QByteArray> numberedRows(int count, const std::function<QByteArray(int)> &row)
{
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i)
        out << row(i);
    return out;
}

// Gives count consecutive indexes: range(4, 12) is 4 to 15.
QList<int> range(int from, int count)
{
    QList<int> out;
    for (int i = 0; i < count; ++i)
        out << from + i;
    return out;
}

// The fields after the time, with a leading comma so that they can be appended to it. values(0, 3)
// is ",10.0,20.1,30.2" and values(2, 3) is ",12.0,22.1,32.2": the tens tell the column and the
// decimal repeats its index.
QByteArray values(int i, int columns)
{
    QByteArray out;
    for (int c = 0; c < columns; ++c)
        out += "," + QByteArray::number(10 * (c + 1) + i) + "." + QByteArray::number(c);
    return out;
}

// Four header lines (indexes 0 to 3) and twelve data rows (4 to 15). The first data row is
// "0.25,10.0,20.1,30.2", and all four of its fields are open to damage.
TextFixture agilent()
{
    TextFixture f;
    f.plugin = QStringLiteral("importer_csv_agilent");
    f.suffix = QStringLiteral(".csv");
    f.lines = QList<QByteArray>{"C:\\DATA\\run.b\\001SMPL.d", "Intensity Vs Time,CPS",
                                "Acquired      : 14/03/2021 09:05:07 using Batch run.b", "Time [Sec],Li7,Na23,Ca43"} +
              numberedRows(12, [](int i) { return QByteArray::number(0.25 * (i + 1)) + values(i, 3); });
    f.rows = range(4, 12);
    f.fields = {0, 1, 2, 3};
    f.emptyFirstFieldStops = true;
    f.garbageFrom = 4;
    return f;
}

// The same shape as agilent(), four header lines and twelve rows, with times half a second apart:
// 0.5, 1, 1.5 and so on.
TextFixture element()
{
    TextFixture f;
    f.plugin = QStringLiteral("importer_fin_element");
    f.suffix = QStringLiteral(".FIN2");
    f.lines = QList<QByteArray>{"Finnigan MAT ELEMENT Raw Data, export", "March 05, 2015 9:03:07",
                                "Method: Li_trace.FIN", "Time,Li7,Na23,Ca43"} +
              numberedRows(12, [](int i) { return QByteArray::number(0.5 * (i + 1)) + values(i, 3); });
    f.rows = range(4, 12);
    f.fields = {0, 1, 2, 3};
    f.emptyFirstFieldStops = true;
    f.garbageFrom = 4;
    return f;
}

// Seven lines come before the data, the blank one included, so the rows start at index 7. The
// first row is "1,0.25,10.0,20.1,30.2".
TextFixture nuPlasma()
{
    TextFixture f;
    f.plugin = QStringLiteral("importer_csv_nuplasma");
    f.suffix = QStringLiteral(".csv");
    f.lines = QList<QByteArray>{"Nu Plasma export",
                                "Analysis Information",
                                "====================",
                                "Date,05/03/2019",
                                "Start Time,14:07:35",
                                "",
                                "Cycle,Time Stamp,L2 - 204.0,Ax - 208.0,H1 - 206"} +
              numberedRows(12, [](int i) {
                  return QByteArray::number(i + 1) + "," + QByteArray::number(0.25 + 0.5 * i) + values(i, 3);
              });
    f.rows = range(7, 12);
    // Field 0, the cycle number, is left out: spoiling it must not be expected to show in the
    // import.
    f.fields = {1, 2, 3, 4};
    f.emptyFirstFieldStops = true;
    f.garbageFrom = 7;
    return f;
}

// Two runs under one header: the captions stand at indexes 1 and 9, the rows at 2 to 7 and 10 to
// 15, and the comma line between the runs at 8. The comma line is in neither rows nor shapeRows,
// so known damage does not aim at it.
TextFixture xSeries()
{
    TextFixture f;
    f.plugin = QStringLiteral("importer_csv_xseries");
    f.suffix = QStringLiteral(".csv");
    f.lines = {"Time,7Li,9Be,11B"};
    const char *captions[] = {"Blank    (Run: 1)    15/03/2009 10:22:33 AM",
                              "Std1    (Run: 2)    15/03/2009 10:32:33 AM"};
    for (int run = 0; run < 2; ++run) {
        f.lines << QByteArray(",") + captions[run];
        // Taken after the caption is appended and before the rows are, so that it is the index of
        // the run's first row.
        const int from = f.lines.size();
        // The second run starts ten higher, at ",20.0,30.1,40.2", so the rows of the two runs
        // differ.
        f.lines << numberedRows(6, [run](int i) { return QByteArray::number(i * 1000) + values(i + 10 * run, 3); });
        f.rows << range(from, 6);
        if (run == 0)
            f.lines << ",,,,";
    }
    f.fields = {0, 1, 2, 3};
    // The garbage replaces the captions too, so that just the column line is left of the sound
    // file.
    f.garbageFrom = 1;
    return f;
}

// Five header lines (0 to 4) and twelve rows (5 to 16), the last of which is listed in shapeRows
// instead of rows. It may be cut short, but its values are not replaced, as such a change would
// not show.
TextFixture iCap()
{
    TextFixture f;
    f.plugin = QStringLiteral("importer_csv_icap");
    f.suffix = QStringLiteral(".csv");
    f.lines = QList<QByteArray>{"Sample 1:03/15/2019 10:22:33 AM", "Configuration:Machine=iCAP Q", "Operator:test",
                                "Time,7Li|7Li,206Pb|206Pb,208Pb|208Pb",
                                "Channel,dwell time=0.0100;xcal factor=1.2345,dwell time=0.0200;xcal "
                                "factor=1.0000,dwell time=0.0300;xcal factor=0.5000"} +
              numberedRows(12, [](int i) { return QByteArray::number(0.5 * i) + values(i, 3); });
    // The last line closes the block and is not read.
    f.rows = range(5, 11);
    f.shapeRows = {16};
    f.fields = {0, 1, 2, 3};
    f.garbageFrom = 5;
    return f;
}

// The text goes in as it is, without escaping, so it must hold no markup characters. neomaCopies
// finds the numbers by searching for the type attribute and the bracket closing its tag, so these
// two must stay next to each other.
QByteArray neomaCell(int column, const QByteArray &type, const QByteArray &text)
{
    return "<Cell ss:Index=\"" + QByteArray::number(column) + "\"><Data ss:Type=\"" + type + "\">" + text +
           "</Data></Cell>";
}

// A Neoma sheet of two samples; the number cells of its data rows are the fields the import reads.
QByteArray neomaSheet()
{
    QByteArray out = "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                     "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                     "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
                     "<Worksheet ss:Name=\"One\"><Table>\n";
    out += "<Row ss:Index=\"1\">" + neomaCell(1, "String", "Sample ListIndex") + neomaCell(2, "String", "Timestamp") +
           neomaCell(3, "String", "Label") + neomaCell(4, "String", "1:88SrValue") +
           neomaCell(5, "String", "1:86SrValue") + "</Row>\n";
    // Ten rows, the first five of sample 1 and the rest of sample 2, one second apart. They start
    // at row index 3, which leaves a gap after the header row. Cells 1, 4 and 5 are numbers, which
    // gives neomaCopies 30 places to damage.
    for (int i = 0; i < 10; ++i)
        out += "<Row ss:Index=\"" + QByteArray::number(i + 3) + "\">" + neomaCell(1, "Number", i < 5 ? "1" : "2") +
               neomaCell(2, "DateTime", "2019-03-15T10:22:" + QByteArray::number(30 + i) + ".000") +
               neomaCell(3, "String", i < 5 ? "A" : "B") + neomaCell(4, "Number", QByteArray::number(100 + i)) +
               neomaCell(5, "Number", QByteArray::number(200 + i)) + "</Row>\n";
    return out + "</Table></Worksheet>\n</Workbook>\n";
}

// Takes one draw per byte and keeps its low eight bits, so line feeds, commas and zero bytes can
// all turn up.
QByteArray garbage(std::mt19937 &random, int size)
{
    QByteArray out(size, '\0');
    for (char &c : out)
        c = char(random() & 0xff);
    return out;
}

QByteArray badToken(std::mt19937 &random)
{
    // None of these is a finite number: the digit in the middle of "1O0" is a letter O, and a
    // million nines are far beyond the range of a double. The list is static so that the long
    // token is built once.
    static const QList<QByteArray> tokens = {"NaN", "inf", "-inf", "", "1O0", "#!", QByteArray(1000000, '9')};
    return tokens.at(int(random() % unsigned(tokens.size())));
}

// Damage that may leave a valid file: nothing is expected of it but a clean end of its process.
Copy blindDamage(const QByteArray &bytes, std::mt19937 &random)
{
    Copy copy{bytes, false, QString()};
    const int size = std::max(1, int(bytes.size()));
    // Position and line are both drawn before the kind of damage is chosen, whichever of them is
    // then used. Moving a draw changes all later copies of the same seed.
    const int at = int(random() % unsigned(size));
    QList<QByteArray> lines = bytes.split('\n');
    const int line = int(random() % unsigned(lines.size()));
    switch (random() % 5) {
    case 0:
        // The position is at most size - 1, so at least one byte is lost; position 0 leaves an
        // empty file.
        copy.bytes.truncate(at);
        copy.kind = QStringLiteral("cut at %1").arg(at);
        break;
    case 1:
        // Exactly one bit changes, so the byte is sure to differ from the old one.
        copy.bytes[at] = char(copy.bytes.at(at) ^ char(1u << (random() % 8)));
        copy.kind = QStringLiteral("bit flip at %1").arg(at);
        break;
    case 2:
        // Text that ends with a line feed splits into its lines and one empty last part; deleting
        // that part takes away just the final line feed. In binary files a "line" is whatever lies
        // between two line feed bytes.
        lines.removeAt(line);
        copy.bytes = lines.join('\n');
        copy.kind = QStringLiteral("line %1 deleted").arg(line);
        break;
    case 3:
        lines.insert(line, lines.at(line));
        copy.bytes = lines.join('\n');
        copy.kind = QStringLiteral("line %1 duplicated").arg(line);
        break;
    default: {
        // The span is 1 to 64 bytes. Where it runs past the end, the bytes that are there are
        // replaced and the file grows.
        const int span = 1 + int(random() % 64);
        copy.bytes.replace(at, span, garbage(random, span));
        copy.kind = QStringLiteral("%1 bytes overwritten at %2").arg(span).arg(at);
    }
    }
    return copy;
}

// Damage the import can see: a read field replaced, a read row cut short at the end of the file,
// garbage after the header, or a digit of a read field turned into a letter.
Copy knownDamage(const TextFixture &f, std::mt19937 &random)
{
    Copy copy;
    copy.known = true;
    QList<QByteArray> lines = f.lines;
    const int row = f.rows.at(int(random() % unsigned(f.rows.size())));
    const int field = f.fields.at(int(random() % unsigned(f.fields.size())));
    // Each text copy starts from the sound lines, so a copy holds one piece of damage and none
    // from the copies before it.
    QList<QByteArray> parts = lines.at(row).split(',');
    switch (random() % 4) {
    case 0: {
        const QByteArray token = badToken(random);
        parts[field] = token;
        lines[row] = parts.join(',');
        copy.bytes = lines.join('\n') + '\n';
        // The line is given counted from 1, as an editor shows it, the field from 0. Eight
        // characters of the token are enough to know it and keep the million nines out of the
        // report.
        copy.kind = QStringLiteral("line %1 field %2 replaced by %3")
                        .arg(row + 1)
                        .arg(field)
                        .arg(QString::fromLatin1(token.left(8)));
        // An empty first field ends the data where the format says so; only the lines after it show.
        if (token.isEmpty() && field == 0 && f.emptyFirstFieldStops)
            copy.known = row != f.rows.last();
        break;
    }
    case 1: {
        // The closing line of iCap() is added here because a missing field shows in it although
        // its values are not read.
        QList<int> cuttable = f.rows + f.shapeRows;
        const int cutRow = cuttable.at(int(random() % unsigned(cuttable.size())));
        const QByteArray &text = f.lines.at(cutRow);
        const int lastComma = text.lastIndexOf(',');
        // Keeps 1 to lastComma bytes, so the last comma and the field after it are lost in any
        // case and the row is short. For "0.25,10.0,20.1,30.2" the last comma is at 14, and the
        // longest remainder is "0.25,10.0,20.1". A cut further right could leave a shorter but
        // valid number, which the import cannot tell from a sound one.
        const int keep = 1 + int(random() % unsigned(lastComma));
        copy.bytes = f.bytes().left(f.offset(cutRow) + keep);
        copy.kind = QStringLiteral("cut in line %1 after %2 bytes").arg(cutRow + 1).arg(keep);
        break;
    }
    case 2:
        // The header lines stay whole, so the file still looks like its format and the damage
        // meets the code that reads the data.
        copy.bytes = QList<QByteArray>(f.lines.mid(0, f.garbageFrom)).join('\n') + '\n' + garbage(random, 2048);
        copy.kind = QStringLiteral("garbage after line %1").arg(f.garbageFrom);
        break;
    default: {
        // A reference into parts, so that the changed digit is in the row when it is joined again.
        QByteArray &text = parts[field];
        QList<int> digits;
        for (int i = 0; i < text.size(); ++i)
            if (text.at(i) >= '0' && text.at(i) <= '9')
                digits << i;
        const int at = digits.at(int(random() % unsigned(digits.size())));
        // Setting this bit moves the digits '0' to '9' (0x30 to 0x39) to the letters 'p' to 'y'
        // (0x70 to 0x79): '5' becomes 'u'. The result can be neither a digit nor a separator.
        text[at] = char(text.at(at) | 0x40);
        lines[row] = parts.join(',');
        copy.bytes = lines.join('\n') + '\n';
        copy.kind = QStringLiteral("line %1 field %2 digit %3 made a letter").arg(row + 1).arg(field).arg(at);
    }
    }
    return copy;
}

QList<Copy> textCopies(const TextFixture &f, unsigned seed)
{
    // One generator serves the whole list, so a copy depends on all draws before it. The same seed
    // gives the same 200 copies, which lets a reported copy be made again.
    std::mt19937 random(seed);
    QList<Copy> out;
    for (int i = 0; i < s_copies; ++i)
        out << (i % 5 < 3 ? knownDamage(f, random) : blindDamage(f.bytes(), random));
    return out;
}

QList<Copy> neomaCopies(unsigned seed)
{
    std::mt19937 random(seed);
    const QByteArray sheet = neomaSheet();
    // The texts of the number cells, by their offsets.
    QList<QPair<int, int>> numbers;
    const QByteArray open = "ss:Type=\"Number\">";
    // The offsets found here belong to the sound sheet. They fit the copies because each copy
    // starts from that sheet and is changed once.
    for (int at = sheet.indexOf(open); at >= 0; at = sheet.indexOf(open, at + 1)) {
        const int from = at + open.size();
        // The text runs up to the next tag, so the second number is its length: 1 for a sample
        // index, 3 for a value such as 100.
        numbers << qMakePair(from, int(sheet.indexOf('<', from)) - from);
    }
    const int end = int(sheet.indexOf("</Workbook>"));
    QList<Copy> out;
    for (int i = 0; i < s_copies; ++i) {
        if (i % 5 >= 3) {
            out << blindDamage(sheet, random);
            continue;
        }
        Copy copy{sheet, true, QString()};
        const QPair<int, int> number = numbers.at(int(random() % unsigned(numbers.size())));
        switch (random() % 3) {
        case 0: {
            const QByteArray token = badToken(random);
            copy.bytes.replace(number.first, number.second, token);
            copy.kind =
                QStringLiteral("number at %1 replaced by %2").arg(number.first).arg(QString::fromLatin1(token.left(8)));
            break;
        }
        case 1: {
            // The number texts hold digits alone, so any position in them is one; '1' becomes 'q'.
            const int at = number.first + int(random() % unsigned(number.second));
            copy.bytes[at] = char(copy.bytes.at(at) | 0x40);
            copy.kind = QStringLiteral("digit at %1 made a letter").arg(at);
            break;
        }
        default: {
            // The cut falls before the closing tag of the workbook, so that tag is missing in each
            // cut copy and the XML is not well formed. A cut behind it might lose no more than the
            // final line feed.
            const int at = int(random() % unsigned(end));
            copy.bytes.truncate(at);
            copy.kind = QStringLiteral("cut at %1").arg(at);
        }
        }
        out << copy;
    }
    return out;
}

// A classic netCDF run of two masses; the damage is either made through the library (data never
// written, scan times that are not numbers, a run length written as text) or done to the bytes.
struct NetCdfRun
{
    // Eight intensities go with the four scan times and the two group masses. A change to the
    // length of one of these lists has to be matched in the others.
    std::vector<double> intensities = {1, 10, 2, 20, 3, 30, 4, 40};
    std::vector<double> scans = {0.5, 1.0, 1.5, 2.0};
    bool lengthAsText = false;
    netCDF::NcFile::FileFormat format = netCDF::NcFile::classic;

    QByteArray bytes(const QString &path) const
    {
        {
            using namespace netCDF;
            // The scratch file is replaced on each call, so one path serves all copies. The file
            // object lives in a block of its own: its destructor closes the file, which has to
            // happen before the bytes are read back below.
            NcFile file(path.toStdString(), NcFile::replace, format);
            file.putAtt("experiment_title", "Run A");
            file.putAtt("netcdf_file_date_time_stamp", "20200101120000+0000");
            if (lengthAsText)
                file.putAtt("actual_run_time_length", "60");
            else
                file.putAtt("actual_run_time_length", ncDouble, 60.0);
            // Each variable gets a dimension of its own, named after it and as long as its values.
            const auto var = [&](const std::string &name, const std::vector<double> &values) {
                file.addVar(name, ncDouble, file.addDim(name + "_n", values.size())).putVar(values.data());
            };
            var("intensity_values", intensities);
            var("mass_values", {1.0});
            var("scan_acquisition_time", scans);
            var("group_sampling_times", {0.01, 0.02});
            var("group_masses", {88, 204});
        }
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QList<Copy> netCdfCopies(const QString &scratch, unsigned seed, netCDF::NcFile::FileFormat format)
{
    std::mt19937 random(seed);
    NetCdfRun sound;
    sound.format = format;
    // Read into memory before the loop, because the known copies below write over the same scratch
    // file.
    const QByteArray good = sound.bytes(scratch);
    QList<Copy> out;
    for (int i = 0; i < s_copies; ++i) {
        // Three of four copies are blind; the others, 50 in all, are written anew by the library,
        // so their structure is sound and just their content is wrong.
        if (i % 4 != 0) {
            out << blindDamage(good, random);
            continue;
        }
        NetCdfRun run;
        run.format = format;
        Copy copy;
        copy.known = true;
        switch (random() % 3) {
        case 0: {
            const size_t at = random() % run.intensities.size();
            // This is the value the library itself puts where nothing was written, so storing it
            // gives the same bytes as leaving the value out.
            run.intensities[at] = NC_FILL_DOUBLE;
            copy.kind = QStringLiteral("intensity %1 never written").arg(at);
            break;
        }
        case 1: {
            const size_t at = random() % run.scans.size();
            run.scans[at] =
                (random() % 2) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
            copy.kind = QStringLiteral("scan time %1 not a number").arg(at);
            break;
        }
        default:
            run.lengthAsText = true;
            copy.kind = QStringLiteral("run length as text");
        }
        copy.bytes = run.bytes(scratch);
        out << copy;
    }
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sessions with the checksum and without it. Any damage after the user block of a marked session
// is known; damage anywhere else (the mark included, or an unmarked file) is blind.
QList<Copy> sessionCopies(const QString &scratch, unsigned seed)
{
    std::mt19937 random(seed);
    const QString markedPath = scratch + QStringLiteral("marked.h5");
    const QString unmarkedPath = scratch + QStringLiteral("unmarked.h5");
    session::writeMinimalSession(markedPath, SessionChecksum::userBlockSize);
    // The checksum is put in once the session is complete; a later change behind the user block
    // would no longer match it. The second file gets neither a user block size nor a checksum.
    SessionChecksum::write(markedPath);
    session::writeMinimalSession(unmarkedPath);
    const QByteArray marked = readFile(markedPath);
    const QByteArray unmarked = readFile(unmarkedPath);
    const int block = SessionChecksum::userBlockSize;
    QList<Copy> out;
    for (int i = 0; i < s_copies; ++i) {
        if (i % 4 == 1) {
            out << blindDamage(marked, random);
            continue;
        }
        if (i % 4 >= 2) {
            out << blindDamage(unmarked, random);
            continue;
        }
        Copy copy{marked, true, QString()};
        // The position lies between the end of the user block and the last byte, so the mark stays
        // whole and the checksum is there to be compared. The marked file must be longer than its
        // block.
        const int at = block + int(random() % unsigned(marked.size() - block));
        switch (random() % 3) {
        case 0:
            copy.bytes[at] = char(copy.bytes.at(at) ^ char(1u << (random() % 8)));
            copy.kind = QStringLiteral("marked, bit flip at %1").arg(at);
            break;
        case 1:
            copy.bytes.truncate(at);
            copy.kind = QStringLiteral("marked, cut at %1").arg(at);
            break;
        default: {
            const int span = 1 + int(random() % 64);
            QByteArray bytes = garbage(random, span);
            // Garbage equal to what it replaces would leave the file sound.
            bytes[0] = char(~copy.bytes.at(at));
            copy.bytes.replace(at, span, bytes);
            copy.kind = QStringLiteral("marked, %1 bytes overwritten at %2").arg(span).arg(at);
        }
        }
        out << copy;
    }
    return out;
}

// Runs the child on slices of the files side by side; it imports each file in a process of its
// own under the time limit and says what came of it: refused, warned, clean, stored (refused, yet
// something reached the store), crash or hang. A file it says nothing about is an "error".
QStringList runAll(const QString &plugin, const QStringList &files)
{
    const QString child = QCoreApplication::applicationDirPath() + QStringLiteral("/sweep_child");
    QStringList results;
    // Each file starts as "error" and keeps it unless the child reports on it, so a child that
    // does not start or ends early cannot pass as a success.
    for (int i = 0; i < files.size(); ++i)
        results << QStringLiteral("error");
    const int parallel = std::clamp(QThread::idealThreadCount(), 2, 4);
    // Rounded up so that no file is left over: 200 files give slices of 50 for four processes, and
    // 67, 67 and 66 for three.
    const int slice = (int(files.size()) + parallel - 1) / parallel;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int from = 0; from < files.size(); from += slice) {
        auto process = std::make_unique<QProcess>();
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(child, QStringList{plugin, QString::number(s_limitMs / 1000)} + files.mid(from, slice));
        // The child counts its files from 0 within its slice; the index of the slice's first file
        // is kept to turn that back into an index of the whole list.
        process->setProperty("from", from);
        processes.push_back(std::move(process));
    }
    for (auto &process : processes) {
        // Allows each file its full time limit and 30 s more: 50 files give 530 s. The processes
        // are waited for in turn while the others go on running. If the time runs out, the lines
        // that have arrived still count.
        process->waitForFinished(slice * s_limitMs + 30000);
        const int from = process->property("from").toInt();
        const QStringList lines = QString::fromUtf8(process->readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QStringList parts = line.trimmed().split(QLatin1Char(' '));
            bool isIndex = false;
            const int index = parts.value(0).toInt(&isIndex);
            // The line "3 clean" from the slice that starts at 50 sets result 53. Lines of any
            // other form are passed over, as is an index beyond the list.
            if (parts.size() == 2 && isIndex && from + index < results.size())
                results[from + index] = parts.at(1);
        }
    }
    return results;
}

} // namespace

class TestSweep : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    void sweep(const QString &plugin, const QString &suffix, const QList<Copy> &copies)
    {
        const QString pluginPath = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins"))
                                       .absoluteFilePath(plugin + ".so");
        QVERIFY2(QFile::exists(pluginPath), qPrintable(pluginPath));
        const QString folder = m_dir.filePath(plugin);
        QVERIFY(QDir().mkpath(folder));
        QStringList files;
        for (int i = 0; i < copies.size(); ++i) {
            const QString path = QStringLiteral("%1/copy%2%3").arg(folder).arg(i, 3, 10, QLatin1Char('0')).arg(suffix);
            // The file object ends with each turn of the loop, which closes the file and writes it
            // out before a child opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(copies.at(i).bytes);
            files << path;
        }
        // Started after the copies are written, so the reported time is that of the child
        // processes.
        QElapsedTimer elapsed;
        elapsed.start();
        const QStringList results = runAll(pluginPath, files);

        QHash<QString, int> counts;
        int known = 0;
        int knownClean = 0;
        QStringList faults;
        for (int i = 0; i < results.size(); ++i) {
            const QString &outcome = results.at(i);
            const Copy &copy = copies.at(i);
            ++counts[outcome];
            known += copy.known ? 1 : 0;
            // The three texts are filled in by one call, so a percent sign in a path or kind is
            // not taken for a place marker.
            const QString what = QStringLiteral("%1 (%2): %3").arg(files.at(i), copy.kind, outcome);
            if (copy.known && outcome == QLatin1String("clean")) {
                ++knownClean;
                faults << QStringLiteral("clean import of a damaged copy: ") + what;
            } else if (outcome != QLatin1String("refused") && outcome != QLatin1String("warned") &&
                       outcome != QLatin1String("clean")) {
                faults << what;
            }
        }
        qInfo().noquote()
            << QStringLiteral("%1: %2 copies (%3 known damaged) in %4 s: %5 refused, %6 warned, %7 clean "
                              "(%8 of them known damaged), %9 crashes, %10 hangs, %11 refused but stored, %12 errors")
                   .arg(plugin)
                   .arg(copies.size())
                   .arg(known)
                   .arg(elapsed.elapsed() / 1000.0, 0, 'f', 1)
                   .arg(counts.value(QStringLiteral("refused")))
                   .arg(counts.value(QStringLiteral("warned")))
                   .arg(counts.value(QStringLiteral("clean")))
                   .arg(knownClean)
                   .arg(counts.value(QStringLiteral("crash")))
                   .arg(counts.value(QStringLiteral("hang")))
                   .arg(counts.value(QStringLiteral("stored")))
                   .arg(counts.value(QStringLiteral("error")));
        // Keeps the damaged files on disk when something failed, so that they can be imported
        // again by hand. It must come before the check below, which leaves the function on
        // failure.
        if (!faults.isEmpty())
            m_dir.setAutoRemove(false);
        // At most 20 faults are printed; the counts logged above cover all copies.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join(QLatin1Char('\n'))));
    }

private Q_SLOTS:
    void textImporters_data()
    {
        // The number is the index into the fixtures of textImporters and is also added to its
        // seed, so the two orders must agree and a new format belongs at the end.
        QTest::addColumn<int>("which");
        QTest::newRow("Agilent") << 0;
        QTest::newRow("Element") << 1;
        QTest::newRow("Nu Plasma") << 2;
        QTest::newRow("X Series") << 3;
        QTest::newRow("iCAP") << 4;
    }

    void textImporters()
    {
        QFETCH(int, which);
        const TextFixture fixtures[] = {agilent(), element(), nuPlasma(), xSeries(), iCap()};
        const TextFixture &f = fixtures[which];
        sweep(f.plugin, f.suffix, textCopies(f, 2800u + unsigned(which)));
    }

    void neoma() { sweep(QStringLiteral("importer_xml_neoma"), QStringLiteral(".xml"), neomaCopies(2810u)); }

    void classicNetCdf()
    {
        sweep(QStringLiteral("importer_cdf_perkinelmer"), QStringLiteral(".NC"),
              netCdfCopies(m_dir.filePath(QStringLiteral("scratch.NC")), 2820u, netCDF::NcFile::classic));
    }

    // netCDF-4 files are HDF5 files: their damage meets the probe before the library.
    void netCdf4()
    {
        // Shares the plugin, and so the folder, with classicNetCdf. The different suffix keeps the
        // copies of the two tests apart.
        sweep(QStringLiteral("importer_cdf_perkinelmer"), QStringLiteral(".cdf"),
              netCdfCopies(m_dir.filePath(QStringLiteral("scratch4.cdf")), 2830u, netCDF::NcFile::nc4));
    }

    void sessions()
    {
        // The scratch path is a prefix here: sessionCopies appends the names of its two files to
        // it.
        sweep(QStringLiteral("importer_session_h5"), QStringLiteral(".h5"),
              sessionCopies(m_dir.filePath(QStringLiteral("scratch-")), 2840u));
    }
};

MIRELO_TEST(TestSweep)
#include "tst_sweep.moc"
