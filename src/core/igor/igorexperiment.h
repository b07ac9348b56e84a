// Reader of packed experiment files (".pxp") into a tree of data folders.
#pragma once

#include "igorfolder.h"
#include "mirelocore.h"

#include <string>

// Keeps the variables, the waves of 32-bit floats, 64-bit floats and texts, and the folder
// structure; other records are passed over. Owns the whole tree, so it is not copyable.
class MIRELO_CORE_EXPORT IgorExperiment
{
public:
    // Reads the whole file; throws std::runtime_error on a file that cannot be read or is malformed.
    explicit IgorExperiment(const std::string &path);
    IgorExperiment(const IgorExperiment &) = delete;
    IgorExperiment &operator=(const IgorExperiment &) = delete;

    // Writes the contents of folder to the standard output, indented by indent spaces, with its
    // subfolders (indented by 2 more) when recursive is set.
    void printFolderStructure(const IgorFolder &folder, unsigned int indent, bool recursive) const;
    void printStructure() const;

    IgorFolder root;
};
