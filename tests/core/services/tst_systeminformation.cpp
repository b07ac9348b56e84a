/*
 * Tests how facts about the machine are gathered and turned into one summary text. Made-up records
 * go through formatSummary and made-up listings through the parsers, so those results can be
 * checked to the letter. The live tests then run the same functions on the machine at hand and
 * compare them with uname and /proc, which they read on their own; they therefore need Linux. The
 * display probe is shared state that one test sets and clears again.
 */
#include "services/systeminformation.h"
#include "testregistry.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <memory>

#include <sys/utsname.h>

using namespace SystemInformation;

namespace {

// Gives empty text if the file cannot be opened. Files in /proc report a size of zero, so the
// content is read until it ends and the size is not consulted.
QByteArray procText(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// kB field of a /proc listing, read here independently of the library.
quint64 procKilobytes(const char *path, const char *key)
{
    // MultilineOption lets ^ and $ match at each line, so the key must be the whole word before
    // the colon. "MemTotal:   16318256 kB" gives 16318256.
    const QRegularExpression field(QStringLiteral("^%1:\\s*(\\d+) kB$").arg(QLatin1String(key)),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = field.match(QString::fromLatin1(procText(path)));
    // Zero stands for a missing field, so the tests that need the total memory first check that it
    // is above zero.
    return match.hasMatch() ? match.captured(1).toULongLong() : 0;
}

// One complete set of records without graphics devices. summaryFromRecords prints it as it is, and
// summaryEdgeCases changes one part at a time, so a new value here also changes the expected texts
// there.
Summary sampleSummary()
{
    Summary s;
    s.operatingSystem = {
        QStringLiteral("Debian GNU/Linux"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"), 12, 4, 0, 0};
    s.kernel = {Linux, 6, 1, 0, 18};
    // Each pair holds the available amount before the total, while the text prints the total
    // first. In units of 2^20 bytes, 3 * 2^28 is 768 and 2^30 is 1024; 2^47 is 134217728, and the
    // available virtual memory is 5 less.
    s.memory = {quint64(3) << 28, quint64(1) << 30, (quint64(1) << 47) - (quint64(5) << 20), quint64(1) << 47};
    s.displays = {{1920, 1080, 96, 24, 60.0}};
    s.processor.counts = {8, 4, 1};
    s.processor.modelName = QStringLiteral("Test CPU @ 3.00GHz");
    s.processor.vendor = QStringLiteral("GenuineIntel");
    s.processor.frequency = 3000000000u;
    // Three flags are on and the others stay off, so a line printed in the wrong place shows up as
    // a 1 where a 0 belongs.
    s.processor.instructionSets.sse = true;
    s.processor.instructionSets.sse2 = true;
    s.processor.instructionSets.avx512 = true;
    // Already in megabytes and printed unchanged, unlike the byte counts above.
    s.processMemory = 42;
    return s;
}

// The order is that of the lines in the CPU section. liveSummary matches them by position, so a
// new set must be entered at its place and the 13 used there raised.
const QStringList instructionSetNames = {"3D-now!", "MMX",   "MMX ext", "SSE", "SSE2", "SSE3",  "SSSE3",
                                         "SSE4a",   "SSE41", "SSE42",   "AVX", "AVX2", "AVX512"};

} // namespace

class TestSystemInformation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The whole text of one made-up summary, line by line as the layout prescribes.
    void summaryFromRecords()
    {
        // Spaces and line ends count. Memory appears in units of 2^20 bytes, the processor's
        // frequency as plain hertz, and the last heading stands alone because the sample has no
        // graphics device.
        const QString expected = QStringLiteral("Operating System:\n"
                                                "  Name: Debian GNU/Linux\n"
                                                "  Full name: Debian GNU/Linux 12 (bookworm)\n"
                                                "  Version: 12.4.0 (0)\n"
                                                "  Kernel variant: Linux\n"
                                                "  Kernel version: 6.1.0 (18)\n"
                                                "Memory:\n"
                                                "  Physical: Total = 1024 MB, Available = 768 MB\n"
                                                "  Virtual: Total = 134217728 MB, Available = 134217723 MB\n"
                                                "  Used by mirelo: 42 MB\n"
                                                "Displays:\n"
                                                "  # 0\n"
                                                "    Resolution: 1920 x 1080\n"
                                                "    DPI: 96\n"
                                                "    Depth: 24\n"
                                                "    Refresh rate: 60\n"
                                                "CPU:\n"
                                                "  # Logical: 8\n"
                                                "  # Physical: 4\n"
                                                "  # Packages: 1\n"
                                                "  Modal name: Test CPU @ 3.00GHz\n"
                                                "  Vendor: GenuineIntel\n"
                                                "  Frequency: 3000000000\n"
                                                "  3D-now!: 0\n"
                                                "  MMX: 0\n"
                                                "  MMX ext: 0\n"
                                                "  SSE: 1\n"
                                                "  SSE2: 1\n"
                                                "  SSE3: 0\n"
                                                "  SSSE3: 0\n"
                                                "  SSE4a: 0\n"
                                                "  SSE41: 0\n"
                                                "  SSE42: 0\n"
                                                "  AVX: 0\n"
                                                "  AVX2: 0\n"
                                                "  AVX512: 1\n"
                                                "GPU:\n");
        QCOMPARE(formatSummary(sampleSummary()), expected);
    }

    void summaryEdgeCases_data()
    {
        // This number selects a case of the switch in summaryEdgeCases, so a new row needs a
        // matching case there.
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("contains");
        QTest::addColumn<QString>("absent");

        // With no entries the next heading follows directly. The absent text ends in a line break
        // so that it cannot match "  # Logical".
        QTest::newRow("no display: heading alone") << 0 << "Displays:\nCPU:\n"
                                                   << "  # 0\n";
        QTest::newRow("two displays: # 0 then # 1")
            << 1
            << "Displays:\n  # 0\n    Resolution: 1920 x 1080\n    DPI: 96\n    Depth: 24\n    Refresh rate: 60\n"
               "  # 1\n    Resolution: 2560 x 1440\n    DPI: 144\n    Depth: 30\n    Refresh rate: 59.94\nCPU:\n"
            << "  # 2\n";
        QTest::newRow("unknown kernel variant") << 2 << "  Kernel variant: Unknown\n"
                                                << "Kernel variant: Linux";
        QTest::newRow("Darwin kernel") << 3 << "  Kernel variant: Darwin\n"
                                       << "Kernel variant: Linux";
        // UnknownMemory is the largest 64-bit number, and the summary prints it like any other
        // figure.
        QTest::newRow("unreadable process memory") << 4 << "  Used by mirelo: 18446744073709551615 MB\n" << QString();
        // 2^20 - 1 = 1048575 bytes is one short of a full unit, and the division drops the rest.
        QTest::newRow("memory below 1 MiB rounds down") << 5 << "  Physical: Total = 0 MB, Available = 0 MB\n"
                                                        << QString();
        // Sizes are in bytes here, not megabytes: 8 * 2^30 = 8589934592. The second device shows
        // that an unknown vendor number and an empty name still produce all five lines.
        QTest::newRow("graphics devices")
            << 6
            << "GPU:\n  # 0\n    Vendor: NVidia\n    Name: Card\n    RAM: 8589934592 B\n    Cache: 4194304 B\n"
               "    Max freq.: 1800000000 Hz\n  # 1\n    Vendor: Unknown\n    Name: \n    RAM: 0 B\n    Cache: 0 B\n"
               "    Max freq.: 0 Hz\n"
            << QString();
        QTest::newRow("platform texts with markers stay as given") << 7 << "  Name: %1 %2\n  Full name: 100% %L1\n"
                                                                   << QString();
    }

    void summaryEdgeCases()
    {
        QFETCH(int, change);
        QFETCH(QString, contains);
        QFETCH(QString, absent);
        // Each row starts from a fresh sample, so no change carries over to the next row.
        Summary s = sampleSummary();
        switch (change) {
        case 0:
            s.displays.clear();
            break;
        case 1:
            s.displays.append({2560, 1440, 144, 30, 59.94});
            break;
        case 2:
            // A number without a variant of its own, which must come out as "Unknown".
            s.kernel.variant = 7;
            break;
        case 3:
            s.kernel.variant = Darwin;
            break;
        case 4:
            s.processMemory = UnknownMemory;
            break;
        case 5:
            s.memory.physicalTotal = (quint64(1) << 20) - 1;
            s.memory.physicalAvailable = 1;
            break;
        case 6:
            s.graphicsDevices = {{NVidia, QStringLiteral("Card"), quint64(8) << 30, quint64(4) << 20, 1800000000u},
                                 {6, QString(), 0, 0, 0}};
            break;
        case 7:
            // These are place markers of QString::arg. If the values were put in one call after
            // another, a later value would land inside this name; the text must come through
            // untouched.
            s.operatingSystem.name = QStringLiteral("%1 %2");
            s.operatingSystem.fullName = QStringLiteral("100% %L1");
            break;
        }
        const QString text = formatSummary(s);
        QVERIFY2(text.contains(contains), qPrintable(text));
        // Any text contains the empty string, so a row without an absent part has to skip this
        // check.
        if (!absent.isEmpty())
            QVERIFY2(!text.contains(absent), qPrintable(text));
        QVERIFY(text.endsWith(QLatin1Char('\n')));
    }

    void namesAndUnits()
    {
        QCOMPARE(graphicsVendorName(Intel), QStringLiteral("Intel"));
        QCOMPARE(graphicsVendorName(Apple), QStringLiteral("Apple"));
        // Vendor numbers outside the known ones get a name too, so callers need not check the
        // range.
        QCOMPARE(graphicsVendorName(6), QStringLiteral("Unknown"));
        QCOMPARE(kernelVariantName(WindowsNT), QStringLiteral("Windows NT"));
        // Here a megabyte is 10^6 bytes and the rest is cut off, not rounded: 1999999 gives 1. The
        // memory lines of the summary divide by 2^20 instead.
        QCOMPARE(decimalMegabytes(1999999), quint64(1));
        QCOMPARE(decimalMegabytes(999999), quint64(0));
        QCOMPARE(decimalMegabytes(2000000), quint64(2));
    }

    void parseOsRelease_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QList<quint32>>("version");

        // PRETTY_NAME comes first on purpose: a search for NAME that accepts part of a key would
        // return the longer text.
        QTest::newRow("quoted, single number")
            << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                          "VERSION_ID=\"12\"\nID=debian\n")
            << "Debian GNU/Linux"
            << "Debian GNU/Linux 12 (bookworm)" << QList<quint32>{12, 0, 0};
        // The parts are read as numbers, so "04" becomes 4. The patch level stays 0 although
        // PRETTY_NAME shows 22.04.3, because only VERSION_ID counts.
        QTest::newRow("two parts, unquoted name")
            << QByteArray("NAME=Ubuntu\nVERSION_ID=\"22.04\"\nPRETTY_NAME=\"Ubuntu 22.04.3 LTS\"\n") << "Ubuntu"
            << "Ubuntu 22.04.3 LTS" << QList<quint32>{22, 4, 0};
        // The comment line is passed over, single quotes are stripped like double ones, and a
        // backslash before a quote is removed while the quote stays.
        QTest::newRow("three parts, single quotes, escapes")
            << QByteArray("# comment\nNAME='Alpine Linux'\nVERSION_ID=3.18.4\nPRETTY_NAME=\"Say \\\"hi\\\"\"\n")
            << "Alpine Linux"
            << "Say \"hi\"" << QList<quint32>{3, 18, 4};
        // A missing key leaves its text empty and its numbers at zero; the keys that are present
        // are still used.
        QTest::newRow("no version") << QByteArray("NAME=\"Arch Linux\"\n") << "Arch Linux" << QString()
                                    << QList<quint32>{0, 0, 0};
        QTest::newRow("empty") << QByteArray() << QString() << QString() << QList<quint32>{0, 0, 0};
    }

    void parseOsRelease()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(QString, fullName);
        QFETCH(QList<quint32>, version);
        // The namespace must be written out: inside the class the plain name means this test slot,
        // which hides the function.
        const OperatingSystem os = SystemInformation::parseOsRelease(text);
        QCOMPARE(os.name, name);
        QCOMPARE(os.fullName, fullName);
        // The outer parentheses keep the commas in the braces from being taken as separate macro
        // arguments.
        QCOMPARE((QList<quint32>{os.major, os.minor, os.patch}), version);
        QCOMPARE(os.buildNumber, 0u);
    }

    void parseKernelRelease_data()
    {
        QTest::addColumn<QByteArray>("release");
        QTest::addColumn<QList<quint32>>("version");

        // The number directly after the first hyphen is the build number, here 18.
        QTest::newRow("Debian") << QByteArray("6.1.0-18-amd64") << QList<quint32>{6, 1, 0, 18};
        QTest::newRow("Ubuntu") << QByteArray("5.15.0-91-generic") << QList<quint32>{5, 15, 0, 91};
        // A fourth dotted field is dropped, and a suffix that does not begin with a number gives
        // build 0, so neither the 2 nor the 2 of WSL2 turns up.
        QTest::newRow("four fields, named suffix")
            << QByteArray("6.6.87.2-microsoft-standard-WSL2") << QList<quint32>{6, 6, 87, 0};
        QTest::newRow("two fields") << QByteArray("4.19") << QList<quint32>{4, 19, 0, 0};
        // A plus sign ends the version just as a hyphen does, but no build number is taken from
        // behind it.
        QTest::newRow("plus suffix") << QByteArray("6.8.0+rpt-rpi-v8") << QList<quint32>{6, 8, 0, 0};
        // Text without a leading number gives zeros, not an error.
        QTest::newRow("garbage") << QByteArray("unknown") << QList<quint32>{0, 0, 0, 0};
    }

    void parseKernelRelease()
    {
        QFETCH(QByteArray, release);
        QFETCH(QList<quint32>, version);
        const Kernel k = SystemInformation::parseKernelRelease(release);
        QCOMPARE((QList<quint32>{k.major, k.minor, k.patch, k.buildNumber}), version);
    }

    void parseProcessorListing()
    {
        // Two packages of two cores with two threads each, listed out of order.
        QByteArray cpuinfo;
        // Each pair is package and core. The core numbers 0 and 1 occur in both packages, so cores
        // must be counted as pairs: 4 different pairs among 8 processors, where core numbers alone
        // would give 2.
        const int topology[][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}};
        const QByteArray longName = "Made-up Processor Family Name With Many Words In It, 16-Core Edition @ 2.10GHz";
        // Keeps the sample honest: if the name were shortened to 64 characters or fewer, the
        // comparison below would no longer show that long names survive whole.
        QVERIFY(longName.size() > 64);
        for (int i = 0; i < 8; ++i) {
            cpuinfo += "processor\t: " + QByteArray::number(i) + "\nvendor_id\t: GenuineIntel\n";
            // Only processor 0 runs at the high clock, so the frequency expected below shows that
            // none of the 800 MHz entries was picked.
            cpuinfo += "model name\t: " + longName + "\ncpu MHz\t\t: " + (i == 0 ? "2999.998" : "800.000") + "\n";
            cpuinfo += "physical id\t: " + QByteArray::number(topology[i][0]) + "\n";
            cpuinfo += "core id\t\t: " + QByteArray::number(topology[i][1]) + "\n\n";
        }
        const ProcessorCounts counts = parseProcessorCounts(cpuinfo);
        QCOMPARE(counts.logical, 8u);
        QCOMPARE(counts.physical, 4u);
        QCOMPARE(counts.packages, 2u);
        QCOMPARE(parseModelName(cpuinfo), QString::fromLatin1(longName));

        // The first argument is in kHz and takes precedence: 3500000 * 1000 = 3500000000 Hz,
        // whatever the listing says.
        QCOMPARE(processorFrequency("3500000\n", cpuinfo), quint64(3500000000u));
        // With no such figure the listing's MHz value is used: 2999.998 * 10^6 = 2999998000 Hz.
        QCOMPARE(processorFrequency(QByteArray(), cpuinfo), quint64(2999998000u));
        // Zero means unknown: the first text is no number and the listing has no clock entry.
        QCOMPARE(processorFrequency("junk", "processor : 0\n"), quint64(0));

        // No topology entries: one package, a core per processor.
        const ProcessorCounts flat = parseProcessorCounts("processor : 0\nBogoMIPS : 50\n\nprocessor : 1\n");
        QCOMPARE(flat.logical, 2u);
        QCOMPARE(flat.physical, 2u);
        QCOMPARE(flat.packages, 1u);
        // The single package is assumed only when at least one processor is listed; empty input
        // gives zero for all three counts.
        const ProcessorCounts none = parseProcessorCounts(QByteArray());
        QCOMPARE(none.logical + none.physical + none.packages, 0u);
    }

    void kilobyteFields()
    {
        const QByteArray meminfo = "MemTotal:       16318256 kB\nMemFree:  1 kB\nMemAvailable:   9000000 kB\n"
                                   "HugePages_Total:       0\nBad:   x kB\n";
        quint64 bytes = 0;
        QVERIFY(kilobyteField(meminfo, "MemTotal", bytes));
        QCOMPARE(bytes, quint64(16318256) * 1024);
        QVERIFY(kilobyteField(meminfo, "MemAvailable", bytes));
        QCOMPARE(bytes, quint64(9000000) * 1024);
        // The unit is optional: a line without "kB" is accepted as well, and its zero is a valid
        // value, told from a failure by the return value.
        QVERIFY(kilobyteField(meminfo, "HugePages_Total", bytes));
        QCOMPARE(bytes, quint64(0));
        // A marker value: after both failed lookups it must still be 7, so callers can keep a
        // default in the variable. "Bad" has no number, and "Mem" is only the beginning of other
        // keys.
        bytes = 7;
        QVERIFY(!kilobyteField(meminfo, "Bad", bytes));
        QVERIFY(!kilobyteField(meminfo, "Mem", bytes));
        QCOMPARE(bytes, quint64(7));
    }

    void liveSummary()
    {
        const QString text = hardwareSummary();
        // No graphics devices are listed for the live machine, so the heading is the last line.
        QVERIFY(text.endsWith(QStringLiteral("\nGPU:\n")));
        QStringList lines = text.split(QLatin1Char('\n'));
        // Splitting leaves an empty piece behind the final line break. It must go, or it would be
        // counted as a heading below, since it does not start with a space.
        QCOMPARE(lines.takeLast(), QString()); // every line ends with "\n"

        QStringList headings;
        for (const QString &line : lines)
            if (!line.startsWith(QLatin1Char(' ')))
                headings << line;
        // Details are indented, so the lines without a leading space are the section headings, in
        // fixed order.
        QCOMPARE(headings, (QStringList{"Operating System:", "Memory:", "Displays:", "CPU:", "GPU:"}));

        struct utsname names;
        QCOMPARE(uname(&names), 0);
        unsigned major = 0, minor = 0, patch = 0;
        // Two fields are enough; a release such as "4.19" leaves patch at the 0 it was given,
        // which is also what the parser reports.
        QVERIFY(sscanf(names.release, "%u.%u.%u", &major, &minor, &patch) >= 2);
        QVERIFY(lines.contains(QStringLiteral("  Kernel variant: Linux")));
        // value(0) gives an empty string if no line matches, so the check below fails with a
        // message and nothing is read out of range.
        const QString kernelLine = lines.filter(QStringLiteral("  Kernel version: ")).value(0);
        QVERIFY2(kernelLine.startsWith(QStringLiteral("  Kernel version: %1.%2.%3 (").arg(major).arg(minor).arg(patch)),
                 qPrintable(kernelLine));

        // Only the total is compared, because it stays put while the available amount changes from
        // moment to moment.
        const quint64 memTotal = procKilobytes("/proc/meminfo", "MemTotal") * 1024;
        QVERIFY(memTotal > 0);
        const QString physical = lines.filter(QStringLiteral("  Physical: ")).value(0);
        QVERIFY2(physical.startsWith(QStringLiteral("  Physical: Total = %1 MB, Available = ").arg(memTotal >> 20)),
                 qPrintable(physical));

        // Finds where the instruction sets begin; if there is no such line, firstSet ends up equal
        // to the number of lines.
        int firstSet = 0;
        while (firstSet < lines.size() && !lines.at(firstSet).startsWith(QStringLiteral("  3D-now!: ")))
            ++firstSet;
        // Must come before the access by index below: it covers both a missing block and one that
        // is cut short.
        QVERIFY(firstSet + 13 < lines.size());
        QCOMPARE(lines.at(firstSet + 13), QStringLiteral("GPU:"));
        for (int i = 0; i < instructionSetNames.size(); ++i) {
            const QString &line = lines.at(firstSet + i);
            QVERIFY2(line == "  " + instructionSetNames.at(i) + ": 0" ||
                         line == "  " + instructionSetNames.at(i) + ": 1",
                     qPrintable(line));
        }
#if defined(__x86_64__)
        // SSE2 belongs to the base set of x86-64, so each such processor must report it.
        QVERIFY(lines.contains(QStringLiteral("  SSE2: 1")));
        const QString vendor = lines.filter(QStringLiteral("  Vendor: ")).value(0);
        // Processor vendor names on x86 are 12 characters long, as in GenuineIntel. The first
        // matching line is the processor's, since the CPU section precedes the GPU section.
        QCOMPARE(vendor.size(), QStringLiteral("  Vendor: ").size() + 12);
#endif
        const QString logical = lines.filter(QStringLiteral("  # Logical: ")).value(0);
        QVERIFY(logical.section(QLatin1Char(' '), -1).toUInt() >= 1);
    }

    // The program's probe is asked only on the application's thread; without one there are none.
    void displaysOnlyOnGuiThread()
    {
        // Has to run before a probe is set, as it checks the state without one.
        QVERIFY(probeDisplays().isEmpty());
        setDisplayProbe([] {
            Display d;
            d.width = 2560;
            d.height = 1440;
            d.dpi = 96;
            return QVector<Display>{d};
        });
        const QVector<Display> here = probeDisplays();
        QCOMPARE(here.size(), 1);
        QCOMPARE(here.first().width, 2560u);
        QVERIFY(hardwareSummary().contains(QStringLiteral("Displays:\n  # 0\n    Resolution: 2560 x 1440\n")));

        // A thread of our own: waiting on a pool task may run it on the waiting thread.
        QString fromWorker;
        // Starts at -1 so that a thread that did not get as far as the count is not mistaken for
        // one that found no displays.
        int workerDisplays = -1;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            fromWorker = hardwareSummary();
            workerDisplays = probeDisplays().size();
        }));
        worker->start();
        // The thread writes to local variables by reference, so it must have finished before they
        // are read. The limit of 30 s keeps a blocked thread from holding up the test run.
        QVERIFY(worker->wait(30000));
        // Cleared before the last two checks, because a failing check leaves the function at once
        // and the probe would stay set for later tests.
        setDisplayProbe(nullptr);
        QVERIFY2(fromWorker.contains(QStringLiteral("Displays:\nCPU:\n")), qPrintable(fromWorker));
        QCOMPARE(workerDisplays, 0);
    }

    void processAndInstalledMemory()
    {
        // Kept as a double so that the difference below can be negative; with unsigned numbers a
        // slightly smaller total would wrap to a huge one.
        const double memTotal = double(procKilobytes("/proc/meminfo", "MemTotal") * 1024);
        QVERIFY(memTotal > 0);
        // One percent of leeway lets the two sources differ a little: for 16 GB it is about 160
        // MB.
        QVERIFY2(std::abs(double(totalMemory()) - memTotal) <= 0.01 * memTotal,
                 qPrintable(QStringLiteral("%1 vs %2").arg(totalMemory()).arg(memTotal)));

        // Resident set read before and after; the library's figure lies between them (1 MB of slack for rounding).
        const quint64 before = procKilobytes("/proc/self/status", "VmRSS") * 1024 / 1000000;
        // In megabytes of 10^6 bytes, hence the conversion of the kB readings around it: 50000 kB
        // is 51200000 bytes, which gives 51.
        const quint64 used = mireloMemory();
        const quint64 after = procKilobytes("/proc/self/status", "VmRSS") * 1024 / 1000000;
        // Checked first because UnknownMemory is the largest 64-bit number and adding 1 to it
        // below would wrap to zero.
        QVERIFY(used != UnknownMemory);
        QVERIFY(used > 0);
        // Memory use may rise or fall between the two readings, hence qMin and qMax. The slack is
        // added to used and not taken from the lower bound, which could drop below zero and wrap.
        QVERIFY2(used + 1 >= qMin(before, after) && used <= qMax(before, after) + 1,
                 qPrintable(QStringLiteral("%1 not in [%2, %3]").arg(used).arg(before).arg(after)));
    }
};

MIRELO_TEST(TestSystemInformation)
#include "tst_systeminformation.moc"
