#pragma once
// UTF-8 encoding and decoding. Text that is not valid UTF-8, and code points that UTF-8
// cannot carry (surrogates, values past U+10FFFF), come out as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr char32_t utf8_replacement = 0xFFFD;

// Appends the UTF-8 form of `cp` to `out` (U+FFFD for a surrogate or a value past U+10FFFF).
inline void append_utf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = utf8_replacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The UTF-8 form of one code point.
inline std::string utf8(char32_t cp) {
    std::string out;
    append_utf8(out, cp);
    return out;
}

// Decodes the code point at `pos` (which must be below text.size()) and advances `pos` past
// it. An invalid, overlong or truncated sequence yields U+FFFD and consumes one byte.
inline char32_t utf8_next(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        ++pos;
        return utf8_replacement;
    }
    if (len > text.size() - pos) {
        ++pos;
        return utf8_replacement;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char cc = byte(pos + i);
        if ((cc & 0xC0) != 0x80) {
            ++pos;
            return utf8_replacement;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    constexpr char32_t min_for_length[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_length[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return utf8_replacement;
    }
    pos += len;
    return cp;
}

// Number of code points in `text`, counting each byte that utf8_next replaces as one.
inline std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) utf8_next(text, pos);
    return n;
}

}  // namespace tarvo
