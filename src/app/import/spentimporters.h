#pragma once

#include <memory>
#include <mutex>
#include <vector>

class AbstractImporter;

// The importers a one-step import run hands over: added by the run's worker, taken by the GUI thread
// once the run has finished. Its own lock orders the two threads' use of the list.
class SpentImporters
{
public:
    SpentImporters();
    ~SpentImporters();
    SpentImporters(const SpentImporters &) = delete;
    SpentImporters &operator=(const SpentImporters &) = delete;

    void add(std::unique_ptr<AbstractImporter> importer);
    // Everything added so far; the list is empty afterwards.
    std::vector<std::unique_ptr<AbstractImporter>> take();

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<AbstractImporter>> m_importers;
};
