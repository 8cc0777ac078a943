#pragma once
// Unsigned fields of the files a texture pack or the user brings (pack databases, presets): a
// value that does not fit is refused with the library's error, naming the field, the value and
// why, never converted out of range.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace QX64 {

// A non-negative integer that fits `Unsigned`. `field` names the key in the messages, when given.
template <typename Unsigned>
Unsigned unsignedOf(const nlohmann::json& value, const char* field = nullptr) {
    using json = nlohmann::json;
    const std::string where = field == nullptr ? std::string() : "\"" + std::string(field) + "\": ";
    const auto refuse = [&](const std::string& why) {
        throw json::type_error::create(302, where + "type must be an unsigned number, but is number " + value.dump() +
                                                ", which " + why,
                                       &value);
    };
    const auto tooLarge = [&] {
        throw json::out_of_range::create(406,
                                         where + "number " + value.dump() + " is too large for its field (at most " +
                                             std::to_string(std::numeric_limits<Unsigned>::max()) + ")",
                                         &value);
    };
    if (value.is_number_integer()) {
        if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) refuse("is negative");
        const std::uint64_t v = value.get<std::uint64_t>();
        if (v > std::numeric_limits<Unsigned>::max()) tooLarge();
        return static_cast<Unsigned>(v);
    }
    if (value.is_number_float()) {
        // An integer past 2^64 is read as a float, as are 1e20 and 2.5; none is converted.
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) refuse("is not an integer");
        if (d < 0) refuse("is negative");
        if (d >= 0x1p64 || static_cast<std::uint64_t>(d) > std::numeric_limits<Unsigned>::max()) tooLarge();
        refuse("is not written as an integer");
    }
    throw json::type_error::create(302, where + "type must be an unsigned number, but is " + value.type_name(),
                                   &value);
}

// The unsigned field under `key`, `fallback` when missing.
template <typename Unsigned>
void readUnsigned(const nlohmann::json& object, const char* key, Unsigned& out, Unsigned fallback) {
    const auto it = object.find(key);
    out = it == object.end() ? fallback : unsignedOf<Unsigned>(*it, key);
}

}  // namespace QX64
