/*
 * Tests which damaged session files are refused, at which stage, and that a refusal leaves the
 * data store empty. A marked file carries its checksum in a user block ahead of the HDF5 data; an
 * unmarked one is first tried in a separate probe process; declared sizes are compared with the
 * bytes really stored. One good session is saved before the first test, and the tests alter copies
 * of it or of the minimal session. The shared session is emptied before each test, so data left by
 * an earlier load can't blur the result.
 */
#include "childprocess.h"
#include "h5/fileprobe.h"
#include "sessionchecksum.h"
#include "sessionfixture.h"
#include "testregistry.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Compared word for word with the reported error and the log, so a change to the reader's wording
// has to be made here too.
const QString s_checksumRefusal =
    QStringLiteral("The session file is damaged (its checksum does not match) and was not opened.");

// The crashing session of the shared damaged files, when the folder is there.
QString sharedCrashFile()
{
    // The folder is joined to the rest as adjacent string literals, so the build has to define it
    // with quotes.
    const QString path = QStringLiteral(MIRELO_SHARED_DATA_DIR "/damaged/crash-00027.h5");
    return QFile::exists(path) ? path : QString();
}

// A file that can't be opened gives the same empty result as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check leaves only this helper; the calling test is marked as failed but goes on. The
// file is closed on return, so its bytes are written out before the caller loads it.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Looks at series of every type, imported files and samples, so a load that stopped halfway and
// left any of these behind is noticed.
bool storeIsEmpty()
{
    DataManager *data = Session().data();
    return data->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes) == 0 && data->importedFilesList().isEmpty() &&
           data->samplesMetaDataList().isEmpty();
}

// The compare with a one-element list also rules out any further error. Even a refused load must
// send finished, and exactly once.
void verifyRefusal(const session::Report &report, const QString &text)
{
    QCOMPARE(report.errors, QStringList{text});
    QVERIFY(session::logTexts().contains(text));
    QVERIFY(!report.messages.contains(QStringLiteral("Session Import Complete")));
    QCOMPARE(report.finished, 1);
    QVERIFY(storeIsEmpty());
}

// A dataset declared with `dims` elements whose data is written only where `write` says.
using Layout = std::function<void(H5::Group &, const std::string &)>;

Layout unwritten(hsize_t count)
{
    // By default HDF5 gives a contiguous data set its space at the first write. One that is never
    // written declares its full size and stores 0 bytes, so even 2^31 doubles take no room on
    // disk.
    return [count](H5::Group &group, const std::string &name) {
        group.unlink(name);
        const hsize_t dims[1] = {count};
        group.createDataSet(name, H5::PredType::NATIVE_DOUBLE, H5::DataSpace(1, dims));
    };
}

// Chunks of `chunk` elements, `written` of them from the start stored.
Layout chunked(hsize_t count, hsize_t chunk, hsize_t written, bool deflate)
{
    // The sizes are captured by value because the layout runs later, from a test row, when these
    // arguments are gone.
    return [=](H5::Group &group, const std::string &name) {
        group.unlink(name);
        const hsize_t dims[1] = {count};
        H5::DSetCreatPropList creation;
        // Compression works only on chunked data, so the chunk size is set whether or not deflate
        // follows.
        creation.setChunk(1, &chunk);
        if (deflate)
            creation.setDeflate(6);
        H5::DataSpace space(1, dims);
        H5::DataSet set = group.createDataSet(name, H5::PredType::NATIVE_DOUBLE, space, creation);
        const std::vector<double> values(written, 2.0);
        const hsize_t start[1] = {0};
        const hsize_t part[1] = {written};
        // Selects the first `written` elements in the file; the memory space passed to write has
        // the same number, as HDF5 requires. Chunks outside the selection get no storage, and
        // `written` must not exceed `count`.
        space.selectHyperslab(H5S_SELECT_SET, part, start);
        set.write(values.data(), H5::PredType::NATIVE_DOUBLE, H5::DataSpace(1, part), space);
    };
}

} // namespace

// A type of our own has to be declared to Qt's meta-type system before a test table can hold it.
// The macro specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Layout)

class TestSessionChecksum : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the one good saved file. The tests only read it and put their damage into copies, so
    // it stays valid for all of them.
    QString m_saved;

    // A saved session: the minimal one read and written again by the real reader and writer.
    void save()
    {
        const QString unmarked = m_dir.filePath(QStringLiteral("unmarked.h5"));
        session::writeMinimalSession(unmarked);
        // The load fills the shared session, which is what the exporter writes out next; without
        // it there would be no data to save.
        const session::Report report = session::load(unmarked);
        QVERIFY2(report.messages.contains(QStringLiteral("Session Import Complete")),
                 qPrintable(report.errors.join(';')));
        m_saved = m_dir.filePath(QStringLiteral("saved.mi4"));
        QScopedPointer<AbstractExporter> writer(Plugins().sessionExporter());
        QVERIFY(writer);
        writer->setFileName(m_saved);
        writer->exportData();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come first, since save asks the plug-in manager for both the session reader and
        // the writer.
        session::findPlugins();
        save();
    }
    // Runs after initTestCase, so the session that save loaded is dropped before the first test as
    // well.
    void init() { Session().newSession(); }

    void savedSessionIsMarkedAndReopens()
    {
        const QByteArray bytes = readAll(m_saved);
        QVERIFY(bytes.startsWith("mirelo session sha256 "));
        // HDF5 looks for its signature at byte 0 and then at 512, 1024 and so on, doubling each
        // time. Data that begins right after the user block is therefore still found.
        QCOMPARE(bytes.mid(SessionChecksum::userBlockSize, 8), QByteArray("\x89HDF\r\n\x1a\n", 8));
        QCOMPARE(SessionChecksum::verify(m_saved), SessionChecksum::Matches);
        // A matching checksum is trusted: the probe (made to crash here) is not run.
        qputenv("MIRELO_H5PROBE_FAULT", "abort");
        const session::Report report = session::load(m_saved);
        // Unset before the first check can leave the function: the environment belongs to the
        // whole process, and a probe in a later test would abort too.
        qunsetenv("MIRELO_H5PROBE_FAULT");
        QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.join(';')));
        QCOMPARE(report.messages.last(), QStringLiteral("Session Import Complete"));
        QVERIFY(Session().data()->timeSeries(QStringLiteral("U238"), TimeSeriesData::tsInput));
        QVERIFY(Session().data()->timeSeries(QStringLiteral("Pb/206"), TimeSeriesData::tsInput));
    }

    // Older sessions and other writers' files have no mark: they are read after the probe.
    void unmarkedSessionOpens()
    {
        const QString path = m_dir.filePath(QStringLiteral("older.h5"));
        session::writeMinimalSession(path);
        // The minimal session is written without a user block here, so it has no room for a mark.
        // That must count as Unmarked and not as a mismatch.
        QCOMPARE(SessionChecksum::verify(path), SessionChecksum::Unmarked);
        const session::Report report = session::load(path);
        QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.join(';')));
        QCOMPARE(report.messages.last(), QStringLiteral("Session Import Complete"));
        QVERIFY(Session().data()->timeSeries(QStringLiteral("Pb/206"), TimeSeriesData::tsInput));
    }

    // One flipped bit anywhere after the user block: the superblock, the middle, the last byte.
    void flippedByteIsRefused_data()
    {
        // A fraction of the last index, with "offset" added to it afterwards.
        QTest::addColumn<double>("where");
        QTest::addColumn<int>("offset");
        QTest::newRow("signature") << 0.0 << SessionChecksum::userBlockSize;
        QTest::newRow("superblock") << 0.0 << SessionChecksum::userBlockSize + 20;
        QTest::newRow("a third in") << 1.0 / 3 << 0;
        QTest::newRow("the middle") << 0.5 << 0;
        QTest::newRow("the last byte") << 1.0 << -1;
    }

    void flippedByteIsRefused()
    {
        QFETCH(double, where);
        QFETCH(int, offset);
        QByteArray bytes = readAll(m_saved);
        // For 10001 bytes, 0.5 and 0 give index 5000, while 0.0 with the block size plus 20 gives
        // 532. The max keeps the flip out of the user block, so it hits the data and not the mark.
        const int at = std::max(SessionChecksum::userBlockSize, int(where * (bytes.size() - 1)) + offset);
        // XOR with a one-bit mask changes the byte whatever it held; writing a fixed value might
        // leave it as it was.
        bytes[at] = char(bytes.at(at) ^ 0x10);
        const QString path = m_dir.filePath(QStringLiteral("flipped.mi4"));
        writeAll(path, bytes);
        // Asking the checksum directly first shows, on a failure, whether the comparison or the
        // reader's handling of it went wrong.
        QCOMPARE(SessionChecksum::verify(path), SessionChecksum::Differs);
        verifyRefusal(session::load(path), s_checksumRefusal);
    }

    // A file whose damage crashes the HDF5 library (the probe shows it) is refused in this process
    // by its checksum: the library never saw it.
    void checksumComesBeforeTheLibrary()
    {
        const QString crashing = sharedCrashFile();
        if (crashing.isEmpty())
            QSKIP("the shared damaged files are not here");
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        // The sanitizers' allocators keep freed memory mapped: the library's read of freed memory on
        // this file does not crash the probe there.
        QSKIP("the damaged file does not crash the library in the sanitizer builds");
#endif
        // The mark of the good session is put in front of another file's content, so its checksum
        // belongs to different bytes.
        QByteArray block = readAll(m_saved).left(SessionChecksum::userBlockSize);
        const QString path = m_dir.filePath(QStringLiteral("crashing.mi4"));
        writeAll(path, block + readAll(crashing));

        QByteArray unmarked = readAll(path);
        // The block is overwritten and not cut off, so the HDF5 data keeps its offset and only the
        // mark is gone.
        unmarked.replace(0, SessionChecksum::userBlockSize, QByteArray(SessionChecksum::userBlockSize, '\0'));
        const QString unmarkedPath = m_dir.filePath(QStringLiteral("crashing-unmarked.mi4"));
        writeAll(unmarkedPath, unmarked);
        // Establishes the premise: this content does bring down a process that opens it. Without
        // that, the refusal below would say nothing about the order of the checks.
        const ChildProcess::Outcome probe =
            ChildProcess::run(FileProbe::programPath(), {QStringLiteral("--session"), unmarkedPath}, 10000);
        QVERIFY(probe.started);
        QVERIFY2(probe.crashed, probe.output.right(300).constData());

        verifyRefusal(session::load(path), s_checksumRefusal);
        // Without the mark the probe meets the damage in its own process.
        const session::Report report = session::load(unmarkedPath);
        QCOMPARE(report.errors.size(), 1);
        // Only the start is compared, because the text goes on with the place where the probe
        // stopped.
        QVERIFY2(
            report.errors.first().startsWith(QStringLiteral("The session file is damaged (its check crashed at: ")),
            qPrintable(report.errors.first()));
        QVERIFY(storeIsEmpty());
    }

    void anotherReaderReadsAMarkedFile()
    {
        const QString h5dump = QStandardPaths::findExecutable(QStringLiteral("h5dump"));
        if (h5dump.isEmpty())
            QSKIP("h5dump (hdf5-tools) is not installed");
        // -H prints the structure without the values, and -B adds the superblock, which is where
        // the size of the user block appears.
        const ChildProcess::Outcome dump =
            ChildProcess::run(h5dump, {QStringLiteral("-H"), QStringLiteral("-B"), m_saved}, 10000);
        // Tested before the exit code, which says nothing about a program that didn't end in time.
        QVERIFY(dump.inTime);
        QCOMPARE(dump.exitCode, 0);
        QVERIFY2(dump.output.contains("USERBLOCK_SIZE 512"), dump.output.left(600).constData());
        QVERIFY(dump.output.contains("ATTRIBUTE \"FileFormatVersion\""));
        QVERIFY(dump.output.contains("DATASET \"IndexTime\""));
    }

    // Declared sizes no stored data backs are refused before anything is allocated; a compressed
    // column stores fewer bytes than it declares and is read.
    void declaredSizesNeedStoredData_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<Layout>("layout");
        // Empty means that the load has to succeed.
        QTest::addColumn<QString>("failure");
        // 2^27 values of 8 bytes make 1073741824. The cast comes before the shift so that it is
        // done in 64 bits.
        QTest::newRow("2^27 values never written")
            << "Inputs"
            << "U238" << unwritten(hsize_t(1) << 27)
            << "dataset \"U238\": declares 1073741824 bytes of data but the file stores 0";
        // 2^31 values of 8 bytes make 17179869184. Neither the count nor the product fits a signed
        // 32-bit integer, so a narrowing in the size check would show here.
        QTest::newRow("2^31 values never written")
            << "Inputs"
            << "U238" << unwritten(hsize_t(1) << 31)
            << "dataset \"U238\": declares 17179869184 bytes of data but the file stores 0";
        // Partly stored data is refused as well: 1000 values declare 8000 bytes, and the one
        // written chunk of 100 holds 800.
        QTest::newRow("one chunk of ten written")
            << "Inputs"
            << "U238" << chunked(1000, 100, 100, false)
            << "dataset \"U238\": declares 8000 bytes of data but the file stores 800";
        // Just 4 values, 32 bytes, so the check can't be limited to large sizes.
        QTest::newRow("own time never written")
            << "Inputs"
            << "Pb|206_time" << unwritten(4)
            << "dataset \"Pb|206_time\": declares 32 bytes of data but the file stores 0";
        QTest::newRow("index time never written")
            << "Special"
            << "IndexTime" << unwritten(hsize_t(1) << 27)
            << "dataset \"IndexTime\": declares 1073741824 bytes of data but the file stores 0";
        // Values and own times are replaced together because their lengths must agree. Ten
        // thousand equal values declare 80000 bytes and shrink well under deflate, so comparing
        // the byte counts alone would refuse a good column.
        const Layout compressed = [](H5::Group &group, const std::string &name) {
            chunked(10000, 10000, 10000, true)(group, name);
            chunked(10000, 10000, 10000, true)(group, name + "_time");
            H5::DataSet set = group.openDataSet(name);
            const std::int32_t own = 0;
            // The old data set took its attributes with it when it was unlinked, so they are
            // written anew; 0 makes the column use its "_time" data.
            set.createAttribute("UsesIndexTime", H5::PredType::NATIVE_INT32, H5::DataSpace(H5S_SCALAR))
                .write(H5::PredType::NATIVE_INT32, &own);
            H5::StrType text(H5::PredType::C_S1, H5T_VARIABLE);
            text.setCset(H5T_CSET_UTF8);
            // An element of a variable-length string type is a pointer to characters, so write
            // gets the address of this pointer.
            const char *empty = "{}";
            set.createAttribute("Properties", text, H5::DataSpace(H5S_SCALAR)).write(text, &empty);
        };
        QTest::newRow("compressed column") << "Inputs"
                                           << "Pb|206" << compressed << QString();
    }

    void declaredSizesNeedStoredData()
    {
        QFETCH(QString, group);
        QFETCH(QString, dataSet);
        QFETCH(Layout, layout);
        QFETCH(QString, failure);
        const QString path = m_dir.filePath(QStringLiteral("declared.h5"));
        session::writeMinimalSession(path);
        // The group handle is released when the lambda returns, before editFile closes the file,
        // so the load finds it fully closed.
        session::editFile(path, [&](H5::H5File &file) {
            H5::Group parent = file.openGroup(group.toStdString());
            layout(parent, dataSet.toStdString());
        });
        const session::Report report = session::load(path);
        if (failure.isEmpty()) {
            QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.join(';')));
            // 10000 elements and not the original 4 show that the compressed column was read. The
            // cast gives both sides the same type, which QCOMPARE needs.
            QCOMPARE(Session().data()->timeSeries(QStringLiteral("Pb/206"), TimeSeriesData::tsInput)->data()->n_elem,
                     arma::uword(10000));
            return;
        }
        // Both arguments go in with one arg call, so a percent sign in the path isn't taken for a
        // place marker.
        QCOMPARE(report.errors, QStringList{QStringLiteral("Couldn't open session: %1, %2").arg(path, failure)});
    }
};

MIRELO_TEST(TestSessionChecksum)
#include "tst_sessionchecksum.moc"
