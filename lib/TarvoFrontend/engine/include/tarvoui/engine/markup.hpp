#pragma once
// Inner-markup fragments: text, character entities (named, decimal and hex), elements
// with attributes (quoted or bare), self-closing tags such as <br/>, and comments.
// Unknown end tags are ignored and unclosed elements are closed at the end, so any
// input yields a tree. Nesting is capped at 256 levels (deeper elements become siblings).

#include <string>
#include <string_view>

#include "tarvoui/engine/element.hpp"

namespace tarvoui::engine {

// Parses markup and appends the resulting nodes to parent (elements are made through
// the element kinds registry). A "style" attribute is parsed as local properties.
void parse_markup_fragment(std::string_view markup, Element& parent);

// Replaces &amp; &lt; &gt; &quot; &apos; &nbsp; and &#...; references.
std::string decode_entities(std::string_view text);
// The inverse for text content: & < > and " become references.
std::string escape_markup(std::string_view text);

}  // namespace tarvoui::engine
