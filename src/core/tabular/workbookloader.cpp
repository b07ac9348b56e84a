/*
 * Loads the file-format library when a worksheet is first asked for and calls its exported reader
 * through a function pointer. currentWorksheet runs loadReader once and keeps the outcome,
 * function or error text, for later calls. libraryPath builds the path from the folder of the
 * binary this code sits in.
 */
#include "tabular/workbookloader.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>
#include <mutex>
#include <stdexcept>

namespace {

struct LoadedReader
{
    WorkbookLoader::SheetReader read = nullptr;
    QString error;
};

LoadedReader loadReader()
{
    // The library stays loaded for the rest of the process: worksheets it made may outlive any handle.
    QLibrary library(WorkbookLoader::libraryPath());
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    LoadedReader loaded;
    if (!library.load()) {
        loaded.error = library.errorString();
        return loaded;
    }
    loaded.read = reinterpret_cast<WorkbookLoader::SheetReader>(library.resolve(WorkbookLoader::sheetReaderName));
    if (!loaded.read)
        loaded.error = library.errorString();
    return loaded;
}

} // namespace

QString WorkbookLoader::libraryPath()
{
    Dl_info info{};
    QString folder;
    // dladdr names the binary that contains this function's address; if it fails, folder stays
    // empty and the bare file name is left to the loader's own search.
    if (dladdr(reinterpret_cast<void *>(&WorkbookLoader::libraryPath), &info) != 0 && info.dli_fname)
        folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return folder.isEmpty() ? QStringLiteral("libmirelo_formats.so") : folder + QStringLiteral("/libmirelo_formats.so");
}

std::unique_ptr<XlsxWorksheet> WorkbookLoader::currentWorksheet(const QString &path)
{
    static std::once_flag once;
    static LoadedReader reader;
    // A failed load is kept as well: later calls throw with the same error text and do not try
    // again.
    std::call_once(once, [] { reader = loadReader(); });
    if (!reader.read)
        throw std::runtime_error(
            QStringLiteral("Could not load the workbook reader: %1").arg(reader.error).toStdString());
    return std::unique_ptr<XlsxWorksheet>(reader.read(path));
}
