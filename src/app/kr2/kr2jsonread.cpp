/*
 * Looks members up with at(), which throws for a missing key, and converts them with the library's
 * own type checks.
 */
#include "kr2/kr2jsonread.h"

namespace kr2json {

namespace {
[[noreturn]] void typeError(const nlohmann::json &value, const char *expected)
{
    // 302 is the library's id for a type mismatch, so handlers see the same kind of error as from
    // get().
    throw nlohmann::json::type_error::create(
        302, std::string("type must be ") + expected + ", but is " + value.type_name(), &value);
}
} // namespace

int readInt(const nlohmann::json &json, const char *key)
{
    // The library converts other numbers as well: 2.7 reads as 2.
    return json.at(key).get<int>();
}

float readFloat(const nlohmann::json &json, const char *key)
{
    return json.at(key).get<float>();
}

double asDouble(const nlohmann::json &value)
{
    if (!value.is_number())
        typeError(value, "number");
    return value.get<double>();
}

double readDouble(const nlohmann::json &json, const char *key)
{
    return asDouble(json.at(key));
}

bool readBool(const nlohmann::json &json, const char *key)
{
    return json.at(key).get<bool>();
}

QString readText(const nlohmann::json &json, const char *key)
{
    return QString::fromStdString(json.at(key).get<std::string>());
}

const nlohmann::json &readArray(const nlohmann::json &json, const char *key)
{
    // The returned reference points into json, which must outlive its use.
    const nlohmann::json &value = json.at(key);
    if (!value.is_array())
        typeError(value, "array");
    return value;
}

} // namespace kr2json
