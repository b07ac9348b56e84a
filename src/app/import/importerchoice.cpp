/*
 * Finds an importer for a file by creating the candidates one after another and letting each
 * created one judge the file itself, the last to agree winning.
 */
#include "import/importerchoice.h"

#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"

#include <memory>

AbstractImporter *chooseImporter(const QString &path, const QString &skipNamesContaining)
{
    std::unique_ptr<AbstractImporter> chosen;
    // A QMap iterates its keys in ascending order: upper-case initials before lower-case ones.
    const auto candidates = Plugins().importerMetaData();
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        if (!skipNamesContaining.isEmpty() && it.key().contains(skipNamesContaining))
            continue;
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(it.value().name));
        if (!importer)
            continue;
        // The path goes in first: correctFormat() takes no argument and judges the file set here.
        importer->setFileName(path);
        if (importer->correctFormat())
            chosen = std::move(importer);
    }
    return chosen.release();
}
