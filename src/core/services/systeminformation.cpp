/*
 * Gathers facts about the machine and the running process and prints them as indented text. The
 * probe functions read /proc, /sys, os-release, uname, sysconf or CPUID and hand raw text to
 * parsers that touch no system state, so the parsers can be run on any sample text. probeSummary
 * collects the records and formatSummary turns them into text, with hardwareSummary joining the
 * two. Unreadable sources mostly leave default values in the records instead of raising errors.
 * The one piece of shared state is the display probe, which has to be installed before
 * probeDisplays can return anything.
 */
#include "services/systeminformation.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>

#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define MIRELO_X86 1
#endif

namespace SystemInformation {

namespace {

// Whole text of a file; /proc files report no size, so read to the end.
bool readFile(const char *path, QByteArray &text)
{
    std::ifstream in(path, std::ios::binary);
    // On failure text is left as it was, so a caller that passes an empty array and ignores the
    // result goes on with empty text.
    if (!in)
        return false;
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = QByteArray(content.data(), int(content.size()));
    return true;
}

QString number(quint64 value)
{
    return QString::number(value);
}

QString version(quint32 major, quint32 minor, quint32 patch, quint32 build)
{
    // The arguments are all strings, so this arg call fills every marker in one pass; 6, 8, 0 and
    // 45 give "6.8.0 (45)".
    return QStringLiteral("%1.%2.%3 (%4)").arg(number(major), number(minor), number(patch), number(build));
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// "key : value" lines of /proc/cpuinfo.
bool splitCpuinfoLine(const QByteArray &line, QByteArray &key, QByteArray &value)
{
    // Only the first colon splits, so a value may hold further colons. Lines without one, such as
    // the blank lines between processors, leave key and value unchanged.
    const int colon = line.indexOf(':');
    if (colon < 0)
        return false;
    key = line.left(colon).trimmed();
    value = line.mid(colon + 1).trimmed();
    return true;
}

// Stops at the first processor that lists the key; found tells a missing key from an empty value.
QByteArray firstCpuinfoValue(const QByteArray &cpuinfo, const QByteArray &wanted, bool &found)
{
    QByteArray key, value;
    for (const QByteArray &line : cpuinfo.split('\n')) {
        if (splitCpuinfoLine(line, key, value) && key == wanted) {
            found = true;
            return value;
        }
    }
    found = false;
    return {};
}

// Removes one matching pair of quotes. Inside double quotes a backslash is dropped and the
// character after it kept, so "a\"b" gives a"b; single-quoted text is taken literally.
QString unquote(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        const char quote = value.front();
        value = value.mid(1, value.size() - 2);
        if (quote == '"') {
            QByteArray plain;
            for (int i = 0; i < value.size(); ++i) {
                // A backslash at the very end has nothing to escape and is kept.
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                plain += value[i];
            }
            value = plain;
        }
    }
    return QString::fromUtf8(value);
}

} // namespace

// Takes a plain number, not the enum, so that values outside it, such as the one probeKernel sets
// for other systems, still get a name.
QString kernelVariantName(quint32 variant)
{
    switch (variant) {
    case WindowsNT:
        return QStringLiteral("Windows NT");
    case Linux:
        return QStringLiteral("Linux");
    case Darwin:
        return QStringLiteral("Darwin");
    default:
        return QStringLiteral("Unknown");
    }
}

QString graphicsVendorName(quint32 vendor)
{
    // Indexed by the GraphicsVendor value, so the order here must follow that enum.
    static const char *const names[] = {"Intel", "AMD", "NVidia", "Microsoft", "Qualcomm", "Apple"};
    if (vendor < std::size(names))
        return QString::fromLatin1(names[vendor]);
    return QStringLiteral("Unknown");
}

quint64 decimalMegabytes(quint64 bytes)
{
    return bytes / 1000000u;
}

QString formatSummary(const Summary &s)
{
    QString text;
    const OperatingSystem &os = s.operatingSystem;
    text += QStringLiteral("Operating System:\n");
    text += QStringLiteral("  Name: %1\n").arg(os.name);
    text += QStringLiteral("  Full name: %1\n").arg(os.fullName);
    text += QStringLiteral("  Version: %1\n").arg(version(os.major, os.minor, os.patch, os.buildNumber));
    text += QStringLiteral("  Kernel variant: %1\n").arg(kernelVariantName(s.kernel.variant));
    text += QStringLiteral("  Kernel version: %1\n")
                .arg(version(s.kernel.major, s.kernel.minor, s.kernel.patch, s.kernel.buildNumber));

    const Memory &m = s.memory;
    text += QStringLiteral("Memory:\n");
    // The shift by 20 divides by 1,048,576 and rounds down: 17179869184 bytes print as 16384 MB.
    text += QStringLiteral("  Physical: Total = %1 MB, Available = %2 MB\n")
                .arg(number(m.physicalTotal >> 20), number(m.physicalAvailable >> 20));
    text += QStringLiteral("  Virtual: Total = %1 MB, Available = %2 MB\n")
                .arg(number(m.virtualTotal >> 20), number(m.virtualAvailable >> 20));
    // Already in units of 1,000,000 bytes, so it is not shifted like the figures above.
    text += QStringLiteral("  Used by mirelo: %1 MB\n").arg(number(s.processMemory));

    text += QStringLiteral("Displays:\n");
    for (int i = 0; i < s.displays.size(); ++i) {
        const Display &d = s.displays.at(i);
        text += QStringLiteral("  # %1\n").arg(i);
        text += QStringLiteral("    Resolution: %1 x %2\n").arg(number(d.width), number(d.height));
        text += QStringLiteral("    DPI: %1\n").arg(number(d.dpi));
        text += QStringLiteral("    Depth: %1\n").arg(number(d.depth));
        text += QStringLiteral("    Refresh rate: %1\n").arg(QString::number(d.refreshRate, 'g', 6));
    }

    const Processor &p = s.processor;
    const InstructionSets &is = p.instructionSets;
    text += QStringLiteral("CPU:\n");
    text += QStringLiteral("  # Logical: %1\n").arg(number(p.counts.logical));
    text += QStringLiteral("  # Physical: %1\n").arg(number(p.counts.physical));
    text += QStringLiteral("  # Packages: %1\n").arg(number(p.counts.packages));
    text += QStringLiteral("  Modal name: %1\n").arg(p.modelName);
    text += QStringLiteral("  Vendor: %1\n").arg(p.vendor);
    text += QStringLiteral("  Frequency: %1\n").arg(number(p.frequency));
    // Pairs each label with its flag; the order here is the order of the printed lines.
    const std::pair<const char *, bool> sets[] = {
        {"3D-now!", is.threeDNow}, {"MMX", is.mmx},     {"MMX ext", is.mmxExt}, {"SSE", is.sse},
        {"SSE2", is.sse2},         {"SSE3", is.sse3},   {"SSSE3", is.ssse3},    {"SSE4a", is.sse4a},
        {"SSE41", is.sse41},       {"SSE42", is.sse42}, {"AVX", is.avx},        {"AVX2", is.avx2},
        {"AVX512", is.avx512}};
    for (const auto &set : sets)
        text += QStringLiteral("  %1: %2\n").arg(QString::fromLatin1(set.first), flag(set.second));

    text += QStringLiteral("GPU:\n");
    for (int i = 0; i < s.graphicsDevices.size(); ++i) {
        const GraphicsDevice &g = s.graphicsDevices.at(i);
        text += QStringLiteral("  # %1\n").arg(i);
        text += QStringLiteral("    Vendor: %1\n").arg(graphicsVendorName(g.vendor));
        text += QStringLiteral("    Name: %1\n").arg(g.name);
        text += QStringLiteral("    RAM: %1 B\n").arg(number(g.memorySize));
        text += QStringLiteral("    Cache: %1 B\n").arg(number(g.cacheSize));
        text += QStringLiteral("    Max freq.: %1 Hz\n").arg(number(g.maxFrequency));
    }
    return text;
}

// Unknown keys are skipped, and a key that appears twice takes its last value. No key sets
// buildNumber, which stays 0.
OperatingSystem parseOsRelease(const QByteArray &text)
{
    OperatingSystem os;
    for (const QByteArray &line : text.split('\n')) {
        const int equals = line.indexOf('=');
        // Zero as well as -1 is refused, since a line starting with '=' has no key.
        if (equals <= 0 || line.trimmed().startsWith('#'))
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = unquote(line.mid(equals + 1));
        if (key == "NAME") {
            os.name = value;
        } else if (key == "PRETTY_NAME") {
            os.fullName = value;
        } else if (key == "VERSION_ID") {
            const QStringList parts = value.split(QLatin1Char('.'));
            quint32 *const fields[] = {&os.major, &os.minor, &os.patch};
            // Missing or non-numeric parts become 0: "22.04" gives major 22, minor 4, patch 0.
            for (int i = 0; i < 3; ++i)
                *fields[i] = i < parts.size() ? parts.at(i).toUInt() : 0;
        }
    }
    return os;
}

Kernel parseKernelRelease(const QByteArray &release)
{
    // "6.8.0-45-generic" gives 6, 8, 0 and build 45. The [^-]* skips whatever follows the patch
    // number up to the first dash; without digits right after that dash, the build group stays
    // unmatched and reads as 0.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?[^-]*(?:-(\\d+))?"));
    Kernel kernel;
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(release.trimmed()));
    if (match.hasMatch()) {
        kernel.major = match.captured(1).toUInt();
        kernel.minor = match.captured(2).toUInt();
        kernel.patch = match.captured(3).toUInt();
        kernel.buildNumber = match.captured(4).toUInt();
    }
    return kernel;
}

// Writes bytes only on success, so callers keep their own default otherwise. The first line with
// the key decides: if its value is not a number, the search ends there.
bool kilobyteField(const QByteArray &text, const QByteArray &key, quint64 &bytes)
{
    for (const QByteArray &line : text.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != key)
            continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        if (value.endsWith(" kB"))
            value.chop(3);
        bool ok = false;
        const quint64 kilobytes = value.trimmed().toULongLong(&ok);
        if (!ok)
            return false;
        // The listing's kB are 1024 bytes, so "16 kB" gives 16384.
        bytes = kilobytes * 1024u;
        return true;
    }
    return false;
}

// Walks the listing one processor record at a time and counts distinct packages and cores through
// sets. Logical processors that share a core add the same entry twice, so 8 logical processors on
// 4 cores give logical 8 and physical 4.
ProcessorCounts parseProcessorCounts(const QByteArray &cpuinfo)
{
    ProcessorCounts counts;
    QSet<QByteArray> packages;
    QSet<QByteArray> cores;
    QByteArray package, core;
    bool inProcessor = false;
    // Files the ids of the record just read. It captures by reference, so it must run before
    // package and core are reset for the next record.
    auto close = [&] {
        if (!inProcessor)
            return;
        if (!package.isNull())
            packages.insert(package);
        // Core ids repeat between packages, so the package is part of the entry: "0/1" and "1/1"
        // are two cores.
        if (!core.isNull())
            cores.insert(package + '/' + core);
    };
    QByteArray key, value;
    for (const QByteArray &line : cpuinfo.split('\n')) {
        if (!splitCpuinfoLine(line, key, value))
            continue;
        if (key == "processor") {
            // A "processor" line both ends the previous record and starts a new one; null ids then
            // mean the new record has not listed them yet.
            close();
            inProcessor = true;
            package = QByteArray();
            core = QByteArray();
            ++counts.logical;
        } else if (key == "physical id") {
            package = value;
        } else if (key == "core id") {
            core = value;
        }
    }
    // No further "processor" line follows the last record, so it is filed here.
    close();
    // Listings without topology entries (some virtual machines and other architectures): one package,
    // one core per logical processor.
    counts.packages = packages.isEmpty() ? (counts.logical > 0 ? 1 : 0) : quint32(packages.size());
    counts.physical = cores.isEmpty() ? counts.logical : quint32(cores.size());
    return counts;
}

QString parseModelName(const QByteArray &cpuinfo)
{
    bool found = false;
    // A missing key gives an empty name, so found needs no check.
    return QString::fromUtf8(firstCpuinfoValue(cpuinfo, "model name", found));
}

quint64 processorFrequency(const QByteArray &maxFrequencyKHz, const QByteArray &cpuinfo)
{
    bool ok = false;
    const quint64 kilohertz = maxFrequencyKHz.trimmed().toULongLong(&ok);
    // 3600000 kHz gives 3600000000 Hz. Empty text, as when the cpufreq file cannot be read, fails
    // the conversion and falls through to cpuinfo.
    if (ok && kilohertz > 0)
        return kilohertz * 1000u;
    bool found = false;
    const double megahertz = firstCpuinfoValue(cpuinfo, "cpu MHz", found).toDouble(&ok);
    // The text conversion can yield infinity or NaN, which llround cannot turn into a meaningful
    // integer.
    if (found && ok && megahertz > 0.0 && std::isfinite(megahertz))
        return quint64(std::llround(megahertz * 1e6));
    return 0;
}

OperatingSystem probeOperatingSystem()
{
    QByteArray text;
    // The second path is tried only when the first cannot be opened, not when its contents lack
    // the wanted keys.
    if (readFile("/etc/os-release", text) || readFile("/usr/lib/os-release", text))
        return parseOsRelease(text);
    return {};
}

Kernel probeKernel()
{
    Kernel kernel;
    struct utsname names;
    if (uname(&names) != 0)
        return kernel;
    // Replaces the whole record, so the variant has to be set afterwards.
    kernel = parseKernelRelease(QByteArray(names.release));
    const QByteArray system(names.sysname);
    // Darwin + 1 lies outside the enum and is therefore printed as "Unknown".
    kernel.variant = system == "Linux" ? Linux : system == "Darwin" ? Darwin : quint32(Darwin + 1);
    return kernel;
}

Memory probeMemory()
{
    Memory memory;
    QByteArray meminfo;
    if (readFile("/proc/meminfo", meminfo)) {
        // Results are ignored on purpose of the defaults: a field that is missing stays 0.
        kilobyteField(meminfo, "MemTotal", memory.physicalTotal);
        kilobyteField(meminfo, "MemAvailable", memory.physicalAvailable);
    }

    struct rlimit limit;
    // A finite soft limit on the address space is the real ceiling for this process; otherwise the
    // architecture's user address range is used.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        memory.virtualTotal = quint64(limit.rlim_cur);
    } else {
#if defined(__x86_64__)
        memory.virtualTotal = quint64(1) << 47; // user half of the 48-bit address space
#elif defined(__aarch64__)
        memory.virtualTotal = quint64(1) << 48;
#endif
    }
    QByteArray status;
    quint64 used = 0;
    // Available is the ceiling minus what the process has mapped, held at 0 so the unsigned
    // subtraction cannot wrap. Where no total is known, both stay 0.
    if (memory.virtualTotal > 0 && readFile("/proc/self/status", status) && kilobyteField(status, "VmSize", used))
        memory.virtualAvailable = used < memory.virtualTotal ? memory.virtualTotal - used : 0;
    return memory;
}

namespace {

// Atomic, so the probe can be installed on one thread while another reads it.
std::atomic<DisplayProbe> s_displayProbe{nullptr};

} // namespace

void setDisplayProbe(DisplayProbe probe)
{
    s_displayProbe.store(probe);
}

QVector<Display> probeDisplays()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Loaded once, so the null test and the call below use the same pointer even if
    // setDisplayProbe runs in between.
    const DisplayProbe probe = s_displayProbe.load();
    if (!probe || !app || QThread::currentThread() != app->thread())
        return {};
    return probe();
}

namespace {

#ifdef MIRELO_X86
// XGETBV with ECX 0 returns XCR0, the mask of register states the system saves, split over
// EDX:EAX. Without OSXSAVE the instruction faults, so callers must check that bit first.
quint64 extendedControlRegister0()
{
    quint32 low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (quint64(high) << 32) | low;
}
#endif

void probeIdentification(Processor &p)
{
#ifdef MIRELO_X86
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    const unsigned int highest = a;
    char vendor[13] = {};
    // CPUID leaf 0 spells the vendor across EBX, EDX, ECX in that order, lowest byte first:
    // 0x756e6547 in EBX reads "Genu".
    const unsigned int registers[] = {b, d, c};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            vendor[4 * i + j] = char((registers[i] >> (8 * j)) & 0xff);
    p.vendor = QString::fromLatin1(vendor);

    InstructionSets &is = p.instructionSets;
    quint64 xcr0 = 0;
    // A leaf above the highest supported one does not return meaningful feature bits, so each is
    // checked before use.
    if (highest >= 1) {
        __cpuid(1, a, b, c, d);
        is.mmx = d & (1u << 23);
        is.sse = d & (1u << 25);
        is.sse2 = d & (1u << 26);
        is.sse3 = c & (1u << 0);
        is.ssse3 = c & (1u << 9);
        is.sse41 = c & (1u << 19);
        is.sse42 = c & (1u << 20);
        const bool osxsave = c & (1u << 27);
        const bool avx = c & (1u << 28);
        // XGETBV is only defined when the system has enabled it (OSXSAVE).
        if (osxsave)
            xcr0 = extendedControlRegister0();
        // Bits 1 and 2 of XCR0 cover the SSE and AVX registers. Both must be set, or the system
        // would not preserve the full AVX registers across task switches.
        is.avx = osxsave && avx && (xcr0 & 0x6) == 0x6;
    }
    if (highest >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        // Builds on is.avx, so the system's register support is required here too.
        is.avx2 = is.avx && (b & (1u << 5));
    }
    is.avx512 = is.avx && (xcr0 & 0xE6) == 0xE6;

    __cpuid(0x80000000u, a, b, c, d);
    // Leaf 0x80000000 reports the highest extended leaf, which has its own range apart from the
    // basic ones.
    if (a >= 0x80000001u) {
        __cpuid(0x80000001u, a, b, c, d);
        is.threeDNow = d & (1u << 31);
        is.mmxExt = d & (1u << 22);
        is.sse4a = c & (1u << 6);
    }
#else
    Q_UNUSED(p);
#endif
}

} // namespace

Processor probeProcessor()
{
    Processor p;
    QByteArray cpuinfo;
    // If this fails, cpuinfo stays empty and the parsers return zero counts and an empty name.
    readFile("/proc/cpuinfo", cpuinfo);
    p.counts = parseProcessorCounts(cpuinfo);
    p.modelName = parseModelName(cpuinfo);
    QByteArray maxFrequency;
    readFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", maxFrequency);
    p.frequency = processorFrequency(maxFrequency, cpuinfo);
    probeIdentification(p);
    return p;
}

Summary probeSummary()
{
    Summary s;
    s.operatingSystem = probeOperatingSystem();
    s.kernel = probeKernel();
    s.memory = probeMemory();
    s.displays = probeDisplays();
    s.processor = probeProcessor();
    s.processMemory = mireloMemory();
    return s;
}

} // namespace SystemInformation

// Probes afresh on each call; nothing is cached.
QString hardwareSummary()
{
    return SystemInformation::formatSummary(SystemInformation::probeSummary());
}

quint64 mireloMemory()
{
    QByteArray status;
    quint64 bytes = 0;
    if (!SystemInformation::readFile("/proc/self/status", status) ||
        !SystemInformation::kilobyteField(status, "VmRSS", bytes))
        return SystemInformation::UnknownMemory;
    // 250000 kB is 256000000 bytes and gives 256.
    return SystemInformation::decimalMegabytes(bytes);
}

quint64 totalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which must be caught before the casts make it a huge unsigned
    // number.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened first, so the product is computed in 64 bits even where long has
    // 32.
    return quint64(pages) * quint64(pageSize);
}
