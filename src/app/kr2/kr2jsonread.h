#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

// Typed member reads of the controller's records: the JSON library's conversions, with its errors.
namespace kr2json {

int readInt(const nlohmann::json &json, const char *key);
float readFloat(const nlohmann::json &json, const char *key);
// Any JSON number; a boolean is a type error.
double readDouble(const nlohmann::json &json, const char *key);
double asDouble(const nlohmann::json &value);
bool readBool(const nlohmann::json &json, const char *key);
QString readText(const nlohmann::json &json, const char *key);
// The member, which must be an array.
const nlohmann::json &readArray(const nlohmann::json &json, const char *key);

template <typename T, typename Reader>
std::vector<T> readList(const nlohmann::json &json, const char *key, Reader reader)
{
    std::vector<T> list;
    for (const nlohmann::json &element : readArray(json, key))
        list.push_back(reader(element));
    return list;
}

} // namespace kr2json
