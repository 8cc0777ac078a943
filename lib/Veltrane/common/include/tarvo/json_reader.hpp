#pragma once
// The one reader of JSON that comes from outside the program (settings, manifests, texture-pack
// databases, presets, input profiles): the document is built under a nesting limit that is
// enforced while it is parsed, so no value deeper than the limit ever exists. Copying,
// comparing or destroying a value recurses once per level; a limit of a few hundred levels is
// far beyond any real file and keeps that recursion small.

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

namespace json_detail {

// Builds the document as the library's own DOM parser does (later duplicate keys replace
// earlier ones), and stops the parse at the first array or object past the limit.
class LimitedDocumentBuilder {
public:
    using json = nlohmann::json;

    LimitedDocumentBuilder(json& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(value); }
    bool string(json::string_t& value) { return put(std::move(value)); }
    bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool key(json::string_t& name) {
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
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

    bool too_deep() const { return too_deep_; }
    const std::string& error() const { return error_; }

private:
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
        place(std::forward<Value>(value));
        return true;
    }
    bool open(json::value_t type) {
        if (stack_.size() >= max_depth_) {
            too_deep_ = true;
            return false;
        }
        stack_.push_back(place(json(type)));
        return true;
    }

    json& root_;
    std::size_t max_depth_;
    std::vector<json*> stack_;
    json* key_target_ = nullptr;
    bool too_deep_ = false;
    std::string error_;
};

template <typename Input>
bool read_limited_json(Input&& input, bool strict, nlohmann::json& out, std::string& error, std::string_view source,
                       bool* too_deep, std::size_t max_depth) {
    if (too_deep) *too_deep = false;
    nlohmann::json document;
    LimitedDocumentBuilder builder(document, max_depth);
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
        if (builder.too_deep()) {
            if (too_deep) *too_deep = true;
            error = std::string(source.empty() ? std::string_view("the document") : source) +
                    " nests arrays and objects deeper than " + std::to_string(max_depth) + " levels";
        } else {
            error = builder.error().empty() ? std::string("the document ends early") : builder.error();
        }
        return false;
    }
    out = std::move(document);
    return true;
}

}  // namespace json_detail

// Parses `text` as one JSON document (nothing but white space may follow it). False with
// `error` set when it does not parse (the JSON library's message) or nests deeper than
// `max_depth` (a message naming `source`, the file or entry the text came from, and the limit);
// `out` is then unchanged. `too_deep`, when given, tells the second failure from the first.
inline bool parse_json_text(std::string_view text, nlohmann::json& out, std::string& error, std::string_view source,
                            bool* too_deep = nullptr, std::size_t max_depth = kMaxJsonDepth) {
    return json_detail::read_limited_json(text, true, out, error, source, too_deep, max_depth);
}

// The same for bytes of a file held in memory.
inline bool parse_json_bytes(const std::vector<std::uint8_t>& bytes, nlohmann::json& out, std::string& error,
                             std::string_view source, bool* too_deep = nullptr,
                             std::size_t max_depth = kMaxJsonDepth) {
    return json_detail::read_limited_json(bytes, true, out, error, source, too_deep, max_depth);
}

// Reads one JSON value from the start of the stream; what follows it is not looked at.
inline bool parse_json_stream(std::istream& stream, nlohmann::json& out, std::string& error, std::string_view source,
                              bool* too_deep = nullptr, std::size_t max_depth = kMaxJsonDepth) {
    return json_detail::read_limited_json(stream, false, out, error, source, too_deep, max_depth);
}

}  // namespace tarvo
