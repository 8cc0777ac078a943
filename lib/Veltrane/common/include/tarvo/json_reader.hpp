#pragma once
// The one reader of JSON that comes from outside the program (settings, manifests, texture-pack
// databases, presets, input profiles): the document is built under a nesting limit and a
// memory limit that are enforced while it is parsed, so no value deeper than the limit ever
// exists and no document takes more memory than the limit. Copying, comparing or destroying a
// value recurses once per level; a limit of a few hundred levels is far beyond any real file
// and keeps that recursion small.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvo {

// Deepest nesting of arrays and objects that a document read from outside may have.
inline constexpr std::size_t kMaxJsonDepth = 256;
// Most memory a document read from outside may take once built. A document takes up to some
// thirty times its text ("[{},{},...]"), so a limit on the text alone does not bound it; the
// reader counts what each value costs as it builds it. A real texture-pack database of
// 100,000 entries (some 17 MiB of text) takes about 80 MiB.
inline constexpr std::size_t kMaxJsonBytes = 128u << 20;

struct JsonLimits {
    std::size_t max_depth = kMaxJsonDepth;
    std::size_t max_bytes = kMaxJsonBytes;
};

// Bytes of a file as a message quotes them: printable text and well-formed UTF-8 as they are,
// every other byte as \xHH; a long run shows its first and last bytes around "...". Used for
// every name or text from a file or a pack that goes into a message, so that no control byte
// reaches the terminal and no name makes a line of its own.
inline std::string quote_bytes(std::string_view bytes) {
    constexpr std::size_t kHead = 32, kTail = 16;
    auto is_continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    // The length of the well-formed UTF-8 character of several bytes at `i`, else 0.
    auto character = [&](std::string_view part, std::size_t i) -> std::size_t {
        const auto c = static_cast<unsigned char>(part[i]);
        const std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                                   : c >= 0xE0 && c <= 0xEF ? 3
                                   : c >= 0xF0 && c <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || i + length > part.size()) return 0;
        const auto second = static_cast<unsigned char>(part[i + 1]);
        const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        if (second < low || second > high) return 0;
        for (std::size_t j = 2; j < length; ++j)
            if (!is_continuation(static_cast<unsigned char>(part[i + j]))) return 0;
        return length;
    };
    auto escape = [&](std::string_view part) {
        std::string out;
        for (std::size_t i = 0; i < part.size();) {
            const auto c = static_cast<unsigned char>(part[i]);
            if (const std::size_t length = character(part, i); length != 0) {
                out.append(part.substr(i, length));
                i += length;
            } else if (c >= 0x20 && c < 0x7F && c != '\\') {
                out.push_back(static_cast<char>(c));
                ++i;
            } else {
                static constexpr char kHex[] = "0123456789ABCDEF";
                out += "\\x";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
                ++i;
            }
        }
        return out;
    };
    if (bytes.size() <= kHead + kTail + 3) return escape(bytes);
    // Cut between characters, not inside one.
    std::size_t head = kHead;
    while (head > 0 && is_continuation(static_cast<unsigned char>(bytes[head]))) --head;
    std::size_t tail = bytes.size() - kTail;
    while (tail < bytes.size() && is_continuation(static_cast<unsigned char>(bytes[tail]))) ++tail;
    return escape(bytes.substr(0, head)) + "..." + escape(bytes.substr(tail));
}

namespace json_detail {

// Builds the document as the library's own DOM parser does (later duplicate keys replace
// earlier ones), and stops the parse at the first array or object past the limit.
class LimitedDocumentBuilder {
public:
    using json = nlohmann::json;

    LimitedDocumentBuilder(json& root, const JsonLimits& limits) : root_(root), limits_(limits) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(value); }
    bool string(json::string_t& value) {
        if (!charge(kStringCost + value.size())) return false;
        return put(std::move(value));
    }
    bool binary(json::binary_t& value) {
        if (!charge(kStringCost + value.size())) return false;
        return put(json::binary(std::move(value)));
    }
    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool key(json::string_t& name) {
        if (!charge(kMemberCost + name.size())) return false;
        key_target_ = &(*stack_.back())[name];
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& e) {
        error_ = e.what();
        error_position_ = position;
        error_token_ = last_token;
        return false;
    }

    bool too_deep() const { return too_deep_; }
    bool too_large() const { return too_large_; }
    const std::string& error() const { return error_; }
    // The library's count of bytes read when it stopped (the byte it stopped at counts, and so
    // does the end of the input), and its text of the token it was reading.
    std::size_t error_position() const { return error_position_; }
    const std::string& error_token() const { return error_token_; }

private:
    // What values cost once built, roughly and never less than the library's own layout: the
    // value itself (with room for its array's growth), an object's map, a member's tree node
    // and key, a string's buffer.
    static constexpr std::size_t kValueCost = 32;
    static constexpr std::size_t kObjectCost = 64;
    static constexpr std::size_t kArrayCost = 32;
    static constexpr std::size_t kMemberCost = 96;
    static constexpr std::size_t kStringCost = 32;

    bool charge(std::size_t bytes) {
        if (bytes > limits_.max_bytes - used_) {
            too_large_ = true;
            return false;
        }
        used_ += bytes;
        return true;
    }
    template <typename Value>
    json* place(Value&& value) {
        if (stack_.empty()) {
            root_ = json(std::forward<Value>(value));
            return &root_;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            top.get_ref<json::array_t&>().emplace_back(std::forward<Value>(value));
            return &top.get_ref<json::array_t&>().back();
        }
        *key_target_ = json(std::forward<Value>(value));
        return key_target_;
    }
    template <typename Value>
    bool put(Value&& value) {
        if (!charge(kValueCost)) return false;
        place(std::forward<Value>(value));
        return true;
    }
    bool open(json::value_t type) {
        if (stack_.size() >= limits_.max_depth) {
            too_deep_ = true;
            return false;
        }
        if (!charge(kValueCost + (type == json::value_t::object ? kObjectCost : kArrayCost))) return false;
        stack_.push_back(place(json(type)));
        return true;
    }

    json& root_;
    JsonLimits limits_;
    std::size_t used_ = 0;
    std::vector<json*> stack_;
    json* key_target_ = nullptr;
    bool too_deep_ = false;
    bool too_large_ = false;
    std::string error_;
    std::size_t error_position_ = 0;
    std::string error_token_;
};

// What the parser has read of its input: the count, and the line of each of the last few
// bytes, so that an error is placed by line and column without the input being kept.
class ReadTracker {
public:
    void take(unsigned char byte) {
        kept_[count_ % kKept] = {byte, line_, line_start_};
        if (byte == 0 && first_nul_ == kNone) first_nul_ = count_;
        ++count_;
        if (byte == '\n') {
            ++line_;
            line_start_ = count_;
        }
    }
    std::size_t count() const { return count_; }
    // The offset of the first NUL byte read, or kNone. The library takes a NUL byte outside a
    // string for the end of the input.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t first_nul() const { return first_nul_; }
    // The byte at `offset`, its line (from 1) and the offset where that line starts; the
    // place after the last byte read has the line the next byte would have (and byte 0).
    // False for a byte no longer kept.
    bool at(std::size_t offset, unsigned char& byte, std::size_t& line, std::size_t& line_start) const {
        if (offset == count_) {
            byte = 0;
            line = line_;
            line_start = line_start_;
            return true;
        }
        if (offset > count_ || count_ - offset > kKept) return false;
        const Byte& b = kept_[offset % kKept];
        byte = b.byte;
        line = b.line;
        line_start = b.line_start;
        return true;
    }

private:
    struct Byte {
        unsigned char byte = 0;
        std::size_t line = 1;
        std::size_t line_start = 0;
    };
    // The parser looks at most one byte past the one it stops at.
    static constexpr std::size_t kKept = 4;
    Byte kept_[kKept];
    std::size_t count_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;
    std::size_t first_nul_ = kNone;
};

// An input iterator over bytes that tells a tracker each byte the parser takes.
template <typename Base>
class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    TrackingIterator() = default;
    TrackingIterator(Base base, ReadTracker* tracker) : base_(std::move(base)), tracker_(tracker) {}
    char operator*() const { return static_cast<char>(*base_); }
    TrackingIterator& operator++() {
        tracker_->take(static_cast<unsigned char>(*base_));
        ++base_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return base_ == other.base_; }

private:
    Base base_{};
    ReadTracker* tracker_ = nullptr;
};

// The library's message for a document it could not read, placed at the byte where the fault
// is, with that byte's own line and column (from 1): a token the library could not read is
// placed at the byte where it went wrong, a whole token that does not belong there at its first
// byte. "[json.exception.parse_error.101] parse error at line 1, column 7: syntax error ..."
// becomes "parse error at byte 6, line 1, column 7: syntax error ..."; a file cut short stops
// at its length. The token the library quotes is quoted short and escaped.
inline std::string describe_parse_failure(const std::string& library_message, std::size_t position,
                                          const std::string& token_text, const ReadTracker& read) {
    std::string_view text = library_message;
    if (text.starts_with("[json.exception.")) {
        const std::size_t close = text.find("] ");
        if (close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    const std::size_t count = read.count();
    // The byte the library stopped at (the end of the input counts as one more byte), and the
    // token's last byte.
    const std::size_t stop = std::min(position == 0 ? 0 : position - 1, count);
    const std::size_t last = stop < count ? stop : (count == 0 ? 0 : count - 1);
    unsigned char last_byte = 0;
    std::size_t line = 1, line_start = 0;
    const bool last_known = read.at(last, last_byte, line, line_start);
    // The library's text of what it read last writes each control character as "<U+00XX>".
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::string token;
    for (std::size_t i = 0; i < token_text.size(); ++i) {
        if (i + 8 <= token_text.size() && token_text.compare(i, 5, "<U+00") == 0 && token_text[i + 7] == '>' &&
            hex(token_text[i + 5]) >= 0 && hex(token_text[i + 5]) < 2 && hex(token_text[i + 6]) >= 0) {
            token.push_back(static_cast<char>(hex(token_text[i + 5]) * 16 + hex(token_text[i + 6])));
            i += 7;
        } else {
            token.push_back(token_text[i]);
        }
    }
    const std::string_view quoted = "; last read: '";
    const bool unreadable_token = text.find(std::string(quoted) + token_text + "'") != std::string_view::npos;
    // How long the whole token was that does not belong where it stands (its text goes back
    // only to the last string or number the library began).
    std::size_t token_length = token_text.size();
    if (const std::size_t u = text.find(" - unexpected "); u != std::string_view::npos) {
        const std::string_view name = text.substr(u + 14);
        if (name.starts_with("true literal") || name.starts_with("null literal"))
            token_length = 4;
        else if (name.starts_with("false literal"))
            token_length = 5;
        else if (name.starts_with("'"))
            token_length = 1;
        else if (name.starts_with("end of input"))
            token_length = 0;
    }
    std::size_t place = stop;
    if (!unreadable_token && token_length != 0 && token_length <= last + 1) place = last + 1 - token_length;
    std::size_t place_line = 0, place_line_start = 0;
    unsigned char unused = 0;
    bool placed = false;
    if (place == stop) {
        placed = read.at(stop, unused, place_line, place_line_start);
    } else if (last_known) {
        // A token lies on one line: the line of its last byte.
        placed = true;
        place_line = line;
        place_line_start = line_start;
    }
    std::string at = "byte " + std::to_string(place);
    if (placed)
        at += ", line " + std::to_string(place_line) + ", column " + std::to_string(place - place_line_start + 1);

    std::string rest(text);
    if (const std::size_t q = rest.rfind("'" + token_text + "'"); !token_text.empty() && q != std::string::npos)
        rest.replace(q, token_text.size() + 2, "'" + quote_bytes(token) + "'");
    constexpr std::string_view kPlace = "parse error at ";
    if (rest.starts_with(kPlace)) {
        // The library's own line and column go: they count a line feed as the next line's.
        const std::size_t colon = rest.find(": ", kPlace.size());
        const std::string reason = colon == std::string::npos ? std::string() : rest.substr(colon + 2);
        return std::string(kPlace) + at + ": " + reason;
    }
    return rest + " (at " + at + ")";
}

// A NUL byte outside a string ends the library's reading as the end of the input does, though
// the text may go on after it: a JSON text holds no NUL byte, so the text is refused at that
// byte. `library_message` is the library's for where it stopped ("... unexpected end of input;
// expected ..."), said of the byte, or the reason itself.
inline std::string describe_nul_byte(std::string_view library_message, const ReadTracker& read) {
    std::string reason(library_message);
    if (const std::size_t p = reason.find("parse error at "); p != std::string::npos) {
        const std::size_t colon = reason.find(": ", p);
        reason.erase(0, colon == std::string::npos ? reason.size() : colon + 2);
    }
    constexpr std::string_view kEnd = "unexpected end of input";
    if (const std::size_t e = reason.find(kEnd); e != std::string::npos)
        reason.replace(e, kEnd.size(), "unexpected NUL byte");
    const std::size_t offset = read.first_nul();
    std::string at = "byte " + std::to_string(offset);
    unsigned char byte = 0;
    std::size_t line = 1, line_start = 0;
    if (read.at(offset, byte, line, line_start))
        at += ", line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
    return "parse error at " + at + ": " + reason;
}

template <typename Iterator>
bool read_limited_json(Iterator first, Iterator last, bool strict, nlohmann::json& out, std::string& error,
                       std::string_view source, bool* past_limit, const JsonLimits& limits) {
    if (past_limit) *past_limit = false;
    nlohmann::json document;
    LimitedDocumentBuilder builder(document, limits);
    ReadTracker read;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(TrackingIterator<Iterator>(std::move(first), &read),
                                       TrackingIterator<Iterator>(std::move(last), &read), &builder,
                                       nlohmann::json::input_format_t::json, strict);
    } catch (const nlohmann::json::exception& e) {
        // Raised by the library outside the SAX events (an invalid input adapter and the like).
        error = e.what();
        return false;
    }
    if (!ok) {
        const std::string name(source.empty() ? std::string_view("the document") : source);
        if (builder.too_deep()) {
            if (past_limit) *past_limit = true;
            error = name + " nests arrays and objects deeper than " + std::to_string(limits.max_depth) + " levels";
        } else if (builder.too_large()) {
            if (past_limit) *past_limit = true;
            error = name + " would take more than " + std::to_string(limits.max_bytes >> 20) + " MiB of memory";
        } else if (read.first_nul() != ReadTracker::kNone &&
                   builder.error().find("unexpected end of input") != std::string::npos) {
            error = describe_nul_byte(builder.error(), read);
        } else {
            error = builder.error().empty() ? std::string("the document ends early")
                                            : describe_parse_failure(builder.error(), builder.error_position(),
                                                                     builder.error_token(), read);
        }
        return false;
    }
    if (strict && read.first_nul() != ReadTracker::kNone) {
        // The document was whole before the NUL byte; the text goes on.
        error = describe_nul_byte("syntax error while parsing value - unexpected NUL byte; expected end of input",
                                  read);
        return false;
    }
    out = std::move(document);
    return true;
}

}  // namespace json_detail

// Parses `text` as one JSON document (nothing but white space may follow it, and a NUL byte is
// no white space). False with `error` set when it does not parse (the JSON library's reason,
// with the offset of the byte where reading stopped), nests deeper than the depth limit or
// would take more memory than the memory limit (a message naming `source`, the file or
// entry the text came from, and the limit); `out` is then unchanged. `past_limit`, when given,
// tells the last two failures from the first.
inline bool parse_json_text(std::string_view text, nlohmann::json& out, std::string& error, std::string_view source,
                            bool* past_limit = nullptr, const JsonLimits& limits = {}) {
    return json_detail::read_limited_json(text.data(), text.data() + text.size(), true, out, error, source,
                                          past_limit, limits);
}

// The same for bytes of a file held in memory.
inline bool parse_json_bytes(const std::vector<std::uint8_t>& bytes, nlohmann::json& out, std::string& error,
                             std::string_view source, bool* past_limit = nullptr, const JsonLimits& limits = {}) {
    return json_detail::read_limited_json(bytes.data(), bytes.data() + bytes.size(), true, out, error, source,
                                          past_limit, limits);
}

// Reads one JSON value from the start of the stream; what follows it is not looked at.
inline bool parse_json_stream(std::istream& stream, nlohmann::json& out, std::string& error, std::string_view source,
                              bool* past_limit = nullptr, const JsonLimits& limits = {}) {
    return json_detail::read_limited_json(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>(),
                                          false, out, error, source, past_limit, limits);
}

}  // namespace tarvo
