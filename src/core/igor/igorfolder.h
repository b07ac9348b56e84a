// A data folder of a packed experiment: variables, strings, waves and subfolders.
#pragma once

#include "mirelocore.h"

#include <map>
#include <string>
#include <vector>

class IgorWave;

// Owns its subfolders and waves, so it is not copyable.
class MIRELO_CORE_EXPORT IgorFolder
{
public:
    IgorFolder() = default;
    IgorFolder(const IgorFolder &) = delete;
    IgorFolder &operator=(const IgorFolder &) = delete;
    ~IgorFolder();

    // The first subfolder of that name; std::runtime_error when there is none.
    IgorFolder &operator[](const std::string &folderName);

    std::string name;
    std::string path;
    std::vector<IgorFolder *> subfolders;
    IgorFolder *parent = nullptr;
    std::map<std::string, double> variables;
    std::map<std::string, std::string> strings;
    std::map<std::string, IgorWave *> waves;
};
