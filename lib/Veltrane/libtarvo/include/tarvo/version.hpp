#pragma once
// The version record of the program and of mods: "major.minor.patch" with an optional
// suffix that begins with "-" or "+".

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

struct Version {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::string suffix;  // empty, or text beginning with '-' or '+', kept as written

    // "major.minor.patch" in decimal followed by the suffix unchanged.
    std::string to_string() const;

    // Parses text such as "0.1.17", "1.2.3-rc1" or "1.2.3+build". Each number is one or more
    // decimal digits (leading zeros allowed, no sign) with a value of at most 65535. Returns
    // false for any other text and leaves `out` untouched; never throws.
    static bool from_string(std::string_view text, Version& out);

    // Ordered by major, minor, patch; the suffix takes no part in the order or in equality.
    friend std::strong_ordering operator<=>(const Version& a, const Version& b) {
        if (auto c = a.major <=> b.major; c != 0) return c;
        if (auto c = a.minor <=> b.minor; c != 0) return c;
        return a.patch <=> b.patch;
    }
    friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

// The program's own version, set once at start-up (the runtime start copies it from its
// configuration) and read by the mod system and the configuration files.
void set_project_version(const Version& version);
Version get_project_version();

}  // namespace tarvo
