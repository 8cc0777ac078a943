#pragma once
// Small utilities the renderer's threads and file code share: naming the calling thread and
// setting its priority, sleeping, and strict UTF-8 to UTF-16 conversion for wide-text host calls.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace win32 {

// A conversion that met bytes that are not UTF-8; errorCode is the host's error code.
class Utf8ConversionException : public std::runtime_error {
public:
    // The error code of a sequence that is not UTF-8.
    static constexpr std::uint32_t NoUnicodeTranslation = 1113;
    Utf8ConversionException(const std::string& message, std::uint32_t code)
        : std::runtime_error(message), errorCode(code) {}
    std::uint32_t errorCode;
};

// Converts strictly: an invalid, overlong, surrogate or truncated sequence throws
// Utf8ConversionException; input longer than 0x7FFFFFFF bytes throws std::overflow_error.
// Zero bytes are ordinary characters.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace win32

namespace QX64 {

// Names the calling thread (the host keeps at most 15 bytes). Names must be valid UTF-8:
// conversion errors propagate.
void setCurrentThreadName(std::string_view name);

// Levels 0 idle, 1 lowest, 2 below normal, 3 normal, 4 above normal, 5 highest; any other
// level is normal. The result is not checked: a refused change leaves the thread as it was.
void setCurrentThreadPriority(std::uint32_t level);
// The host priority a level maps to, from idle (-15) through lowest (-2) to highest (2).
std::int32_t threadPriorityForLevel(std::uint32_t level);

void sleepMilliseconds(std::uint32_t milliseconds);

}  // namespace QX64
