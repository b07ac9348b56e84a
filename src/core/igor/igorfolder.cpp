/*
 * Frees a folder's waves and, recursively, its subfolders, and finds a direct subfolder by name.
 * The parent pointer is a plain back link and is not deleted.
 */
#include "igorfolder.h"

#include "igorwave.h"

#include <stdexcept>

IgorFolder::~IgorFolder()
{
    for (auto &wave : waves)
        delete wave.second;
    for (IgorFolder *folder : subfolders)
        delete folder;
}

IgorFolder &IgorFolder::operator[](const std::string &folderName)
{
    for (IgorFolder *folder : subfolders) {
        if (folder->name == folderName)
            return *folder;
    }
    throw std::runtime_error("IgorFolder named \"" + folderName + "\" does not exist.");
}
