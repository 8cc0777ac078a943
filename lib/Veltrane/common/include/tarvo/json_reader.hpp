#pragma once
// The one reader of JSON that comes from outside the program (settings, manifests, texture-pack
// databases, presets, input profiles): the document is built under a nesting limit and a
// memory limit that are enforced while it is parsed, so no value deeper than the limit ever
// exists and no document takes more memory than the limit. Copying, comparing or destroying a
// value recurses once per level; a limit of a few hundred levels is far beyond any real file
// and keeps that recursion small.

#include <cstddef>
#include <cstdint>
#include <istream>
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
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        // The library counts the byte it stopped at from 1; the offset of that byte is kept.
        error_offset_ = position == 0 ? 0 : position - 1;
        return false;
    }

    bool too_deep() const { return too_deep_; }
    bool too_large() const { return too_large_; }
    const std::string& error() const { return error_; }
    std::size_t error_offset() const { return error_offset_; }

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
    std::size_t error_offset_ = 0;
};

// The library's message for a document it could not read, with the offset of the byte where
// the reader stopped: "[json.exception.parse_error.101] parse error at line 1, column 7: syntax
// error ..." becomes "parse error at byte 6, line 1, column 7: syntax error ...". A file cut
// short stops at its length.
inline std::string describe_parse_failure(const std::string& library_message, std::size_t offset) {
    std::string_view text = library_message;
    if (text.starts_with("[json.exception.")) {
        const std::size_t close = text.find("] ");
        if (close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    const std::string at_byte = "byte " + std::to_string(offset);
    constexpr std::string_view kPlace = "parse error at ";
    if (text.starts_with(kPlace)) {
        return std::string(kPlace) + at_byte + ", " + std::string(text.substr(kPlace.size()));
    }
    return std::string(text) + " (at " + at_byte + ")";
}

template <typename Input>
bool read_limited_json(Input&& input, bool strict, nlohmann::json& out, std::string& error, std::string_view source,
                       bool* past_limit, const JsonLimits& limits) {
    if (past_limit) *past_limit = false;
    nlohmann::json document;
    LimitedDocumentBuilder builder(document, limits);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(std::forward<Input>(input), &builder, nlohmann::json::input_format_t::json,
                                       strict);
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
        } else {
            error = builder.error().empty() ? std::string("the document ends early")
                                            : describe_parse_failure(builder.error(), builder.error_offset());
        }
        return false;
    }
    out = std::move(document);
    return true;
}

}  // namespace json_detail

// Parses `text` as one JSON document (nothing but white space may follow it). False with
// `error` set when it does not parse (the JSON library's reason, with the offset of the byte
// where reading stopped), nests deeper than the depth
// limit or would take more memory than the memory limit (a message naming `source`, the file or
// entry the text came from, and the limit); `out` is then unchanged. `past_limit`, when given,
// tells the last two failures from the first.
inline bool parse_json_text(std::string_view text, nlohmann::json& out, std::string& error, std::string_view source,
                            bool* past_limit = nullptr, const JsonLimits& limits = {}) {
    return json_detail::read_limited_json(text, true, out, error, source, past_limit, limits);
}

// The same for bytes of a file held in memory.
inline bool parse_json_bytes(const std::vector<std::uint8_t>& bytes, nlohmann::json& out, std::string& error,
                             std::string_view source, bool* past_limit = nullptr, const JsonLimits& limits = {}) {
    return json_detail::read_limited_json(bytes, true, out, error, source, past_limit, limits);
}

// Reads one JSON value from the start of the stream; what follows it is not looked at.
inline bool parse_json_stream(std::istream& stream, nlohmann::json& out, std::string& error, std::string_view source,
                              bool* past_limit = nullptr, const JsonLimits& limits = {}) {
    return json_detail::read_limited_json(stream, false, out, error, source, past_limit, limits);
}

}  // namespace tarvo
