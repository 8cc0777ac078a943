/*
 * Checks the UTF-8 helpers in both directions against tables of byte strings, then against each
 * other. The encoding table sits on the edges where the byte count changes, the decoding table on
 * malformed input. A final loop encodes and decodes each scalar value.
 */
#include "tarvo/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, EncodesEachLengthAndReplacesWhatUtf8CannotCarry) {
    struct Case {
        char32_t cp;
        std::string want;
    };
    // U+0000 needs the counted constructor, since a plain "\0" literal would convert to an empty
    // string. 0x7FF is the last two-byte value: 0xC0|0x1F, 0x80|0x3F gives DF BF.
    const Case cases[] = {
        {0x00, std::string(1, '\0')},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x2701, "\xE2\x9C\x81"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, "\xEF\xBF\xBD"},  // surrogates
        {0xDBFF, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},  // past the last code point
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tarvo::utf8(c.cp), c.want) << std::hex << static_cast<unsigned>(c.cp);
        // The existing "x" must survive, so appending cannot overwrite the string.
        std::string appended = "x";
        tarvo::append_utf8(appended, c.cp);
        EXPECT_EQ(appended, "x" + c.want) << std::hex << static_cast<unsigned>(c.cp);
    }
}

TEST(Utf8, DecodesAndReplacesInvalidSequencesByteByByte) {
    struct Case {
        std::string text;
        std::u32string want;
    };
    const Case cases[] = {
        {"Ab", U"Ab"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x9C\x81", U"\u2701"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"\xC3", U"\uFFFD"},                          // truncated
        {"\xE2\x9C", U"\uFFFD\uFFFD"},                // truncated, then a lone continuation
        {"\xC0\x80", U"\uFFFD\uFFFD"},                // overlong
        {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},      // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},      // surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xC3z", U"\uFFFDz"},                        // continuation missing
        {"\xFFz", U"\uFFFDz"},
        {"\x80", U"\uFFFD"},
    };
    for (const Case& c : cases) {
        std::u32string got;
        // No increment here: the loop ends only because utf8_next moves pos forward, by one byte
        // on invalid input.
        for (std::size_t pos = 0; pos < c.text.size();) got += tarvo::utf8_next(c.text, pos);
        EXPECT_EQ(got, c.want) << c.text;
        EXPECT_EQ(tarvo::utf8_length(c.text), c.want.size()) << c.text;
    }
}

TEST(Utf8, EveryScalarValueRoundTrips) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates encode as U+FFFD, so they could not come back as themselves.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string s = tarvo::utf8(cp);
        std::size_t pos = 0;
        ASSERT_EQ(tarvo::utf8_next(s, pos), cp);
        // The decoder must consume the whole encoding, not just return the right value.
        ASSERT_EQ(pos, s.size());
    }
}

}  // namespace
