/*
 * Converts UTF-8 to UTF-16 strictly and passes thread name, priority and sleep requests on to the
 * platform layer. The conversion doubles as the check on a thread name, and a priority level
 * indexes a table, with an unknown level treated as normal.
 */
#include "qx64/textures/utilities.hpp"

#include "tarvo/platform/platform.hpp"
#include "tarvo/platform/thread_priority.hpp"
#include "tarvo/utf8.hpp"

namespace win32 {

std::u16string Utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > 0x7FFFFFFF) {
        throw std::overflow_error("Input string too long: size_t-length doesn't fit into int.");
    }
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes (four bytes become two units), so this
    // covers the whole result.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t at = pos;
        const char32_t cp = tarvo::utf8_next(utf8, pos);
        // The decoder stands U+FFFD for a bad sequence and consumes one byte; a real U+FFFD
        // takes three.
        if (cp == tarvo::utf8_replacement && pos - at != 3) {
            throw Utf8ConversionException("Invalid UTF-8 sequence found in input string.",
                                          Utf8ConversionException::NoUnicodeTranslation);
        }
        if (cp >= 0x10000) {
            // A surrogate pair carries ten bits in each half: U+1F600 gives v = 0xF600, so 0xD83D
            // and then 0xDE00.
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

}  // namespace win32

namespace QX64 {

void setCurrentThreadName(std::string_view name) {
    win32::Utf8ToUtf16(name);  // rejects names that are not UTF-8
    tarvo::platform::set_current_thread_name(name);
}

std::int32_t threadPriorityForLevel(std::uint32_t level) {
    constexpr std::int32_t Priorities[] = {-15, -2, -1, 0, 1, 2};
    return level < 6 ? Priorities[level] : 0;
}

void setCurrentThreadPriority(std::uint32_t level) {
    using tarvo::platform::ThreadPriority;
    // Same order as Priorities above, with the normal level at index 3 in both; change the two
    // tables together.
    constexpr ThreadPriority Levels[] = {ThreadPriority::Idle,   ThreadPriority::Lowest,      ThreadPriority::BelowNormal,
                                         ThreadPriority::Normal, ThreadPriority::AboveNormal, ThreadPriority::Highest};
    tarvo::platform::set_current_thread_priority(level < 6 ? Levels[level] : ThreadPriority::Normal);
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    // Widened before the multiplication, since 32 bits would overflow from 4295 ms on.
    tarvo::platform::sleep_ns(static_cast<std::uint64_t>(milliseconds) * 1000000u);
}

}  // namespace QX64
