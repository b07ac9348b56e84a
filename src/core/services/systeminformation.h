#pragma once

#include "mirelocore.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <limits>

// A plain-text summary of the machine and the running process, for diagnostics.
MIRELO_CORE_EXPORT QString hardwareSummary();
// Resident set of the running process in units of 1,000,000 bytes, rounded down; all bits set when unreadable.
MIRELO_CORE_EXPORT quint64 mireloMemory();
// Installed physical memory in bytes; 0 when unreadable.
MIRELO_CORE_EXPORT quint64 totalMemory();

// The records the summary is made of, their text form, and the readers of the Linux sources they come from.
namespace SystemInformation {

constexpr quint64 UnknownMemory = std::numeric_limits<quint64>::max();

enum KernelVariant : quint32 { WindowsNT = 0, Linux = 1, Darwin = 2 };
enum GraphicsVendor : quint32 { Intel = 0, AMD = 1, NVidia = 2, Microsoft = 3, Qualcomm = 4, Apple = 5 };

struct OperatingSystem
{
    QString name;
    QString fullName;
    quint32 major = 0;
    quint32 minor = 0;
    quint32 patch = 0;
    quint32 buildNumber = 0;
};

struct Kernel
{
    quint32 variant = Linux;
    quint32 major = 0;
    quint32 minor = 0;
    quint32 patch = 0;
    quint32 buildNumber = 0;
};

struct Memory
{
    quint64 physicalAvailable = 0;
    quint64 physicalTotal = 0;
    quint64 virtualAvailable = 0;
    quint64 virtualTotal = 0;
};

struct Display
{
    quint32 width = 0;
    quint32 height = 0;
    quint32 dpi = 0;
    quint32 depth = 0;
    double refreshRate = 0.0;
};

struct ProcessorCounts
{
    quint32 logical = 0;
    quint32 physical = 0;
    quint32 packages = 0;
};

struct InstructionSets
{
    bool threeDNow = false;
    bool mmx = false;
    bool mmxExt = false;
    bool sse = false;
    bool sse2 = false;
    bool sse3 = false;
    bool ssse3 = false;
    bool sse4a = false;
    bool sse41 = false;
    bool sse42 = false;
    bool avx = false;
    bool avx2 = false;
    bool avx512 = false;
};

struct Processor
{
    ProcessorCounts counts;
    QString modelName;
    QString vendor;
    quint64 frequency = 0; // Hz
    InstructionSets instructionSets;
};

struct GraphicsDevice
{
    quint32 vendor = Intel;
    QString name;
    quint64 memorySize = 0;
    quint64 cacheSize = 0;
    quint64 maxFrequency = 0;
};

struct Summary
{
    OperatingSystem operatingSystem;
    Kernel kernel;
    Memory memory;
    QVector<Display> displays;
    Processor processor;
    QVector<GraphicsDevice> graphicsDevices;
    quint64 processMemory = UnknownMemory; // as mireloMemory gives it
};

// Text form of a summary.
MIRELO_CORE_EXPORT QString formatSummary(const Summary &summary);
MIRELO_CORE_EXPORT QString kernelVariantName(quint32 variant);
MIRELO_CORE_EXPORT QString graphicsVendorName(quint32 vendor);
// A byte count in units of 1,000,000 bytes, rounded down.
MIRELO_CORE_EXPORT quint64 decimalMegabytes(quint64 bytes);

// Readers of the texts of "/etc/os-release", uname's release, "/proc/meminfo", "/proc/<pid>/status" and
// "/proc/cpuinfo".
MIRELO_CORE_EXPORT OperatingSystem parseOsRelease(const QByteArray &text);
MIRELO_CORE_EXPORT Kernel parseKernelRelease(const QByteArray &release);
// The value of "key:" in kB-valued listings, in bytes; false when the key is missing or not a number.
MIRELO_CORE_EXPORT bool kilobyteField(const QByteArray &text, const QByteArray &key, quint64 &bytes);
MIRELO_CORE_EXPORT ProcessorCounts parseProcessorCounts(const QByteArray &cpuinfo);
MIRELO_CORE_EXPORT QString parseModelName(const QByteArray &cpuinfo);
// cpufreq's maximum (kHz) when given, else the first "cpu MHz", else 0; in Hz.
MIRELO_CORE_EXPORT quint64 processorFrequency(const QByteArray &maxFrequencyKHz, const QByteArray &cpuinfo);

// The probes of the running machine.
MIRELO_CORE_EXPORT OperatingSystem probeOperatingSystem();
MIRELO_CORE_EXPORT Kernel probeKernel();
MIRELO_CORE_EXPORT Memory probeMemory();
// The screens of the GUI application, read by the probe the program installs (the core does not
// link the GUI module), only when called on the application's thread; none otherwise.
MIRELO_CORE_EXPORT QVector<Display> probeDisplays();
using DisplayProbe = QVector<Display> (*)();
MIRELO_CORE_EXPORT void setDisplayProbe(DisplayProbe probe);
MIRELO_CORE_EXPORT Processor probeProcessor();
MIRELO_CORE_EXPORT Summary probeSummary();

} // namespace SystemInformation
