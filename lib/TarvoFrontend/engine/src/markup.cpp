/*
 * Turns markup text into a tree of elements under a given root, and converts between plain text
 * and its entity-encoded form. The parser makes one left-to-right pass: characters gather in a
 * buffer, and a comment, a complete end tag or a complete start tag first flushes that buffer into
 * the innermost open element. A stack of open elements decides where the next node goes. Malformed
 * input is kept as text or skipped, so parsing has no failure result.
 */
#include "tarvoui/engine/markup.hpp"

#include <cctype>
#include <charconv>
#include <vector>

#include "tarvo/utf8.hpp"
#include "tarvoui/engine/factory.hpp"

namespace tarvoui::engine {
namespace {

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

// Elements nested deeper than this become siblings at this depth, so that hostile markup
// cannot make the tree (and every recursive pass over it) arbitrarily deep.
constexpr std::size_t kMaxDepth = 256;

bool is_void_tag(std::string_view t) { return t == "br" || t == "img" || t == "input" || t == "hr"; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Extends a text node that is already last, so text on either side of a comment ends up in one
// node instead of two.
void append_text(Element& parent, std::string text) {
  if (text.empty()) return;
  const std::size_t n = parent.child_count();
  if (n > 0) {
    Element* last = parent.child(n - 1);
    if (last->is_text()) {
      auto* t = static_cast<TextElement*>(last);
      t->set_text(t->text() + text);
      return;
    }
  }
  parent.append_child(std::make_unique<TextElement>(std::move(text)));
}

}  // namespace

// An unrecognised entity stays as written: only its ampersand is emitted and the scan resumes
// right after it, so later rounds copy the rest.
std::string decode_entities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const auto semi = s.find(';', i + 1);
    // The distance is the name length plus one, so names of up to 11 characters are tried. A
    // semicolon further off does not turn a lone ampersand into an entity.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += '&';
      continue;
    }
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    bool ok = true;
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name == "nbsp") tarvo::append_utf8(out, 0xA0);
    else if (name.size() >= 2 && name[0] == '#') {
      std::uint32_t cp = 0;
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const char* b = name.data() + (hex ? 2 : 1);
      const char* e = name.data() + name.size();
      // The digits must fill the whole name: "#65" gives 65, "#6x" stops early and is rejected,
      // and a number too large for 32 bits comes back as an error.
      auto [p, ec] = std::from_chars(b, e, cp, hex ? 16 : 10);
      if (ec != std::errc() || p != e || b == e) ok = false;
      else tarvo::append_utf8(out, cp == 0 ? tarvo::utf8_replacement : cp);  // "&#0;" is no character
    } else {
      ok = false;
    }
    if (!ok) {
      out += '&';
      continue;
    }
    // Lands on the semicolon, which the loop's own increment then steps over.
    i = semi;
  }
  return out;
}

// Works in a single pass, so the ampersands it emits are not escaped again. Apostrophes stay as
// they are, so the result suits element text and double-quoted attribute values.
std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Adds to whatever root already holds. Elements still open at the end of the input need no closing
// step, since each was attached to its parent when its start tag was read.
void parse_markup_fragment(std::string_view s, Element& root) {
  std::vector<Element*> stack{&root};
  std::string text;
  std::size_t i = 0;
  // Decoding waits until here, after tags have been recognised, so an encoded '<' cannot start a
  // tag. It must run before the stack changes, because the text belongs to the element open at
  // that moment.
  auto flush_text = [&] {
    if (!text.empty()) append_text(*stack.back(), decode_entities(text));
    text.clear();
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c != '<') {
      text += c;
      ++i;
      continue;
    }
    if (s.substr(i, 4) == "<!--") {
      const auto end = s.find("-->", i + 4);
      flush_text();
      // An unterminated comment swallows the rest of the input.
      i = end == std::string_view::npos ? s.size() : end + 3;
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '/') {
      std::size_t j = i + 2;
      while (j < s.size() && name_char(s[j])) ++j;
      const std::string name = lower(s.substr(i + 2, j - i - 2));
      const auto gt = s.find('>', j);
      if (name.empty() || gt == std::string_view::npos) {
        text += c;
        ++i;
        continue;
      }
      flush_text();
      // Searches from the innermost element outwards and closes the match with everything opened
      // inside it. Index 0, the root, is not tested, and a name that matches nothing leaves the
      // stack alone.
      for (std::size_t k = stack.size(); k-- > 1;) {
        if (stack[k]->tag() == name) {
          stack.resize(k);
          break;
        }
      }
      i = gt + 1;
      continue;
    }
    // A start tag needs a letter right after '<'; anything else is text.
    if (i + 1 >= s.size() || !std::isalpha(static_cast<unsigned char>(s[i + 1]))) {
      text += c;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < s.size() && name_char(s[j])) ++j;
    const std::string tag = lower(s.substr(i + 1, j - i - 1));
    std::vector<std::pair<std::string, std::string>> attrs;
    bool self_close = false, closed = false;
    while (j < s.size()) {
      while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      if (j >= s.size()) break;
      if (s[j] == '>') { closed = true; ++j; break; }
      if (s[j] == '/' && j + 1 < s.size() && s[j + 1] == '>') { self_close = closed = true; j += 2; break; }
      std::size_t k = j;
      while (k < s.size() && !std::isspace(static_cast<unsigned char>(s[k])) && s[k] != '=' && s[k] != '>' && s[k] != '/') ++k;
      // A stray '=' or a '/' that does not end the tag gives an empty name. Stepping over it keeps
      // the loop moving.
      if (k == j) { ++j; continue; }
      std::string name = lower(s.substr(j, k - j));
      std::string value;
      j = k;
      while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      if (j < s.size() && s[j] == '=') {
        ++j;
        while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
          const char q = s[j];
          const auto end = s.find(q, j + 1);
          // Without a closing quote the value runs to the end of the input, so the tag counts as
          // unterminated.
          const std::size_t stop = end == std::string_view::npos ? s.size() : end;
          value = decode_entities(s.substr(j + 1, stop - j - 1));
          j = end == std::string_view::npos ? s.size() : end + 1;
        } else {
          std::size_t v = j;
          while (v < s.size() && !std::isspace(static_cast<unsigned char>(s[v])) && s[v] != '>') ++v;
          // Unquoted values may contain slashes, but one right before '>' is given back so that
          // the next round sees a self-closing tag: "b/" then yields "b".
          if (v > j && s[v - 1] == '/' && v < s.size() && s[v] == '>') --v;
          value = decode_entities(s.substr(j, v - j));
          j = v;
        }
      }
      attrs.emplace_back(std::move(name), std::move(value));
    }
    if (!closed) {
      // An unterminated tag is kept as text.
      text.append(s.substr(i));
      break;
    }
    flush_text();
    auto e = make_element(tag);
    for (auto& [k, v] : attrs) e->set_attribute(k, v);
    Element* raw = stack.back()->append_child(std::move(e));
    // Pushing makes the following nodes children of this element. The depth limit counts the
    // root's entry as well.
    if (!self_close && !is_void_tag(tag) && stack.size() < kMaxDepth) stack.push_back(raw);
    i = j;
  }
  flush_text();
}

}  // namespace tarvoui::engine
