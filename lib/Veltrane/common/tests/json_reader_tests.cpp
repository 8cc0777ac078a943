#include "tarvo/json_reader.hpp"
#include "tarvo/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string nested(char open, char close, std::size_t depth, const std::string& inner = "") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"k\":") : std::string(1, open);
    text += inner.empty() ? (open == '{' ? std::string("0") : std::string()) : inner;
    text += std::string(depth, close);
    return text;
}

struct DepthCase {
    const char* name;
    std::string text;
    bool accepted;
};

TEST(JsonReader, NestingIsLimitedWhileParsing) {
    const DepthCase cases[] = {
        {"arrays at the limit", nested('[', ']', tarvo::kMaxJsonDepth), true},
        {"arrays one past the limit", nested('[', ']', tarvo::kMaxJsonDepth + 1), false},
        {"objects at the limit", nested('{', '}', tarvo::kMaxJsonDepth), true},
        {"objects one past the limit", nested('{', '}', tarvo::kMaxJsonDepth + 1), false},
        // Far deeper than a recursive copy or destruction of a document could survive.
        {"arrays 100000 deep", nested('[', ']', 100000), false},
        {"arrays 100000 deep, never closed", std::string(100000, '['), false},
        {"arrays mixed with objects", nested('[', ']', 200, nested('{', '}', 100)), false},
    };
    for (const DepthCase& c : cases) {
        nlohmann::json out = "untouched";
        std::string error;
        const bool ok = tarvo::parse_json_text(c.text, out, error, "pack/qx64.json");
        EXPECT_EQ(ok, c.accepted) << c.name << ": " << error;
        if (c.accepted) continue;
        EXPECT_EQ(out, "untouched") << c.name;
        EXPECT_EQ(error, "pack/qx64.json nests arrays and objects deeper than 256 levels") << c.name;
    }
}

// The memory a document takes once built is bounded too: a text far smaller than the limit can
// build far more than it (an empty object is two bytes of text and a map once built).
TEST(JsonReader, MemoryIsLimitedWhileParsing) {
    tarvo::JsonLimits limits;
    limits.max_bytes = 1u << 20;
    std::string objects = "[";
    for (int i = 0; i < 20000; ++i) objects += "{},";
    objects += "{}]";
    std::string strings = "[\"" + std::string(2u << 20, 'x') + "\"]";
    std::string members = "{";
    for (int i = 0; i < 20000; ++i) members += "\"k" + std::to_string(i) + "\":0,";
    members += "\"end\":0}";
    for (const std::string* text : {&objects, &strings, &members}) {
        nlohmann::json out;
        std::string error;
        bool past_limit = false;
        EXPECT_FALSE(tarvo::parse_json_text(*text, out, error, "big.json", &past_limit, limits));
        EXPECT_TRUE(past_limit);
        EXPECT_EQ(error, "big.json would take more than 1 MiB of memory");
    }
    nlohmann::json out;
    std::string error;
    bool past_limit = true;
    EXPECT_TRUE(tarvo::parse_json_text("[{},{}]", out, error, "small.json", &past_limit, limits)) << error;
    EXPECT_FALSE(past_limit);
}

TEST(JsonReader, DocumentsReadAsTheLibraryReadsThem) {
    const std::string text =
        R"({"b":[1,-2,3.5,18446744073709551615,"x",true,null,{}],"a":{"k":"first","k":"last"},"e":[]})";
    nlohmann::json out;
    std::string error;
    ASSERT_TRUE(tarvo::parse_json_text(text, out, error, "x.json")) << error;
    EXPECT_EQ(out, nlohmann::json::parse(text));
    EXPECT_EQ(out["a"]["k"], "last");
    EXPECT_TRUE(out["b"][0].is_number_unsigned());
    EXPECT_TRUE(out["b"][1].is_number_integer());
    EXPECT_TRUE(out["b"][2].is_number_float());
    EXPECT_EQ(out["b"][3].get<std::uint64_t>(), 18446744073709551615ull);
}

TEST(JsonReader, ErrorsCarryTheLibraryMessage) {
    struct Case {
        const char* text;
        const char* part;
    } cases[] = {
        {"{\"a\":}", "parse error"},
        {"[1] [2]", "parse error"},  // a document is one value
        {"1e999", "number overflow"},
        {"", "parse error"},
    };
    for (const Case& c : cases) {
        nlohmann::json out;
        std::string error;
        EXPECT_FALSE(tarvo::parse_json_text(c.text, out, error, "x.json")) << c.text;
        EXPECT_NE(error.find(c.part), std::string::npos) << c.text << ": " << error;
    }
}

// Where a document that does not parse is said to go wrong, counted by hand in each text: a
// whole token that does not belong there at its first byte, a token that cannot be read at the
// byte where it goes wrong, each with that byte's own line and column (from 1). The same from a
// stream.
TEST(JsonReader, ErrorsArePlacedAtTheirOwnByteLineAndColumn) {
    struct Case {
        const char* what;
        std::string text;
        std::string place;
    };
    const Case cases[] = {
        {"a line feed inside a string", "{\"a\":\"abc\n", "byte 9, line 1, column 10"},
        {"a line feed inside a string on line 3", "{\n\n\"a\":\"abc\n\"}", "byte 11, line 3, column 9"},
        {"a number of two digits where a comma belongs", "[1 23]", "byte 3, line 1, column 4"},
        {"a number after a line feed", "[1\n  234]", "byte 5, line 2, column 3"},
        {"a string where a colon belongs", "{\"key\" \"value\"}", "byte 7, line 1, column 8"},
        {"a literal where a key belongs", "{\n true}", "byte 3, line 2, column 2"},
        {"a bare word", "[pond]", "byte 1, line 1, column 2"},
        {"a misspelt literal", "[\ntrux]", "byte 5, line 2, column 4"},
        {"a control character in a string", "[\"a\x01\"]", "byte 3, line 1, column 4"},
        {"a byte that is no UTF-8", "[\"a\xff\"]", "byte 3, line 1, column 4"},
        {"cut short after a line feed", "[1,\n", "byte 4, line 2, column 1"},
        {"cut short inside a string", "{\"a\":\"abc", "byte 9, line 1, column 10"},
        {"a number too large", "[0,\n 1e999]", "byte 5, line 2, column 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json out;
        std::string error;
        EXPECT_FALSE(tarvo::parse_json_text(c.text, out, error, "x.json"));
        if (error.starts_with("number overflow"))
            EXPECT_TRUE(error.ends_with(" (at " + c.place + ")")) << error;
        else
            EXPECT_TRUE(error.starts_with("parse error at " + c.place + ": ")) << error;
        std::istringstream stream(c.text);
        std::string from_stream;
        EXPECT_FALSE(tarvo::parse_json_stream(stream, out, from_stream, "x.json"));
        EXPECT_EQ(from_stream, error);
    }
}

// The text an error quotes from the file is short and shows every byte that is no printable
// text as an escape.
TEST(JsonReader, QuotedTextIsShortAndEscaped) {
    struct Case {
        const char* what;
        std::string text;
        std::string quoted;  // as the message quotes it
    };
    const Case cases[] = {
        {"a short string", "[\"abc\n", "'\"abc\\x0A'"},
        {"raw bytes", "[\"a\xff\xfe", "'\"a\\xFF'"},
        {"well-formed UTF-8 kept", "[\"caf\xc3\xa9\x01", "'\"caf\xc3\xa9\\x01'"},
        {"an overlong form escaped", "[\"a\xe0\x80", "'\"a\\xE0\\x80'"},
        {"a backslash", "[tr\\", "'[tr\\x5C'"},  // all read since a string or number began
        {"a string of 1 MiB", "[\"" + std::string(1u << 20, 'x') + "\n",
         "'\"" + std::string(31, 'x') + "..." + std::string(15, 'x') + "\\x0A'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json out;
        std::string error;
        EXPECT_FALSE(tarvo::parse_json_text(c.text, out, error, "x.json"));
        EXPECT_NE(error.find("last read: " + c.quoted), std::string::npos) << error.substr(0, 300);
        EXPECT_LT(error.size(), 300u);
    }
}

// A NUL byte is no white space and no end of the text: the text is refused at it, from a
// string, from bytes and, when the value is not yet whole, from a stream.
TEST(JsonReader, ANulByteIsRefusedWhereItStands) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string text;
        std::string said;  // the whole message
        bool stream_accepts;  // a stream reads one value and looks no further
    };
    const Case cases[] = {
        {"after a whole document, then more text", "{\"name\":\"Pond\"}\0{\"x\":1}"s,
         "parse error at byte 15, line 1, column 16: syntax error while parsing value - unexpected NUL byte; "
         "expected end of input",
         true},
        {"after a document and a line feed", "[1]\n\0"s,
         "parse error at byte 4, line 2, column 1: syntax error while parsing value - unexpected NUL byte; "
         "expected end of input",
         true},
        {"where a value belongs", "{\"a\":\0 1}"s,
         "parse error at byte 5, line 1, column 6: syntax error while parsing value - unexpected NUL byte; "
         "expected '[', '{', or a literal",
         false},
        {"after a number in an array", "[1\0, 2]"s,
         "parse error at byte 2, line 1, column 3: syntax error while parsing array - unexpected NUL byte; "
         "expected ']'",
         false},
        {"as the whole text", "\0"s,
         "parse error at byte 0, line 1, column 1: syntax error while parsing value - unexpected NUL byte; "
         "expected '[', '{', or a literal",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json out = "unchanged";
        std::string error;
        EXPECT_FALSE(tarvo::parse_json_text(c.text, out, error, "mod.json"));
        EXPECT_EQ(error, c.said);
        EXPECT_EQ(out, "unchanged");
        const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        std::string from_bytes;
        EXPECT_FALSE(tarvo::parse_json_bytes(bytes, out, from_bytes, "mod.json"));
        EXPECT_EQ(from_bytes, c.said);
        std::istringstream stream(c.text);
        std::string from_stream;
        EXPECT_EQ(tarvo::parse_json_stream(stream, out, from_stream, "mod.json"), c.stream_accepts);
        if (!c.stream_accepts) {
            EXPECT_EQ(from_stream, c.said);
        }
    }
    // Escaped, a NUL is a character of a string like any other.
    nlohmann::json out;
    std::string error;
    ASSERT_TRUE(tarvo::parse_json_text("[\"a\\u0000b\"]", out, error, "mod.json")) << error;
    EXPECT_EQ(out[0].get<std::string>(), "a\0b"s);
}

// A long quote is cut between characters: whatever character of two, three or four bytes
// stands across either cut, the quote is well-formed UTF-8 with nothing escaped but the line
// feed that ends the string, and its two parts are the start and the end of the text read.
TEST(JsonReader, ALongQuoteIsCutBetweenCharacters) {
    const std::string characters[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x90\xb8"};
    for (const std::string& character : characters) {
        // The token quoted is the string read so far: its quote mark, the text, the line feed.
        for (std::size_t before = 24; before < 36; ++before) {
            for (std::size_t after = 10; after < 20; ++after) {
                const std::string text =
                    std::string(before, 'a') + character + std::string(200, 'm') + character + std::string(after, 'z');
                const std::string token = "\"" + text;
                SCOPED_TRACE(std::to_string(character.size()) + "-byte characters, " + std::to_string(before) +
                             " bytes before the first, " + std::to_string(after) + " after the last");
                nlohmann::json out;
                std::string error;
                ASSERT_FALSE(tarvo::parse_json_text("[" + token + "\n", out, error, "x.json"));
                const std::size_t open = error.find("last read: '");
                ASSERT_NE(open, std::string::npos) << error;
                ASSERT_TRUE(error.ends_with("\\x0A'")) << error;
                const std::string quote = error.substr(open + 12, error.size() - open - 12 - 5);
                std::size_t pos = 0;
                while (pos < quote.size()) ASSERT_NE(tarvo::utf8_next(quote, pos), tarvo::utf8_replacement) << quote;
                EXPECT_EQ(quote.find("\\x"), std::string::npos) << quote;
                const std::size_t dots = quote.find("...");
                ASSERT_NE(dots, std::string::npos) << quote;
                const std::string head = quote.substr(0, dots), tail = quote.substr(dots + 3);
                EXPECT_TRUE(token.starts_with(head)) << quote;
                EXPECT_TRUE(token.ends_with(tail)) << quote;
                EXPECT_GE(head.size(), 29u) << quote;
                EXPECT_GE(tail.size(), 12u) << quote;
            }
        }
    }
}

TEST(JsonReader, StreamReadsOneValueAndKeepsTheLimit) {
    std::istringstream two("{\"a\":1} trailing");
    nlohmann::json out;
    std::string error;
    ASSERT_TRUE(tarvo::parse_json_stream(two, out, error, "settings.json")) << error;
    EXPECT_EQ(out, nlohmann::json({{"a", 1}}));

    std::istringstream deep(nested('[', ']', 5000));
    EXPECT_FALSE(tarvo::parse_json_stream(deep, out, error, "settings.json"));
    EXPECT_EQ(error, "settings.json nests arrays and objects deeper than 256 levels");
}

}  // namespace
