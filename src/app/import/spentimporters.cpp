/*
 * Passes ownership of importers between threads through a list under one lock.
 */
#include "import/spentimporters.h"

#include "plugins/abstractimporter.h"

SpentImporters::SpentImporters() = default;

// Defined here because destroying the list's unique_ptrs needs the complete AbstractImporter type.
SpentImporters::~SpentImporters() = default;

void SpentImporters::add(std::unique_ptr<AbstractImporter> importer)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_importers.push_back(std::move(importer));
}

std::vector<std::unique_ptr<AbstractImporter>> SpentImporters::take()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::unique_ptr<AbstractImporter>> taken;
    taken.swap(m_importers);
    return taken;
}
