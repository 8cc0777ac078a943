/*
 * Parses style sheet text into rules and finds the rules that match an element. StyleSheet::parse
 * blanks comments, then splits the text into selector lists and declaration blocks and reports
 * what it skips. Each selector becomes a rule of its own, filed by add_rule under one key of its
 * last compound. matching_rules looks up an element's keys, runs the full selector match on those
 * candidates and returns them weakest first, the order the cascade relies on.
 */
#include "tarvoui/engine/style_sheet.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "tarvoui/engine/element.hpp"

namespace tarvoui::engine {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Bytes from 0x80 up count as letters, so names in UTF-8 stay in one piece.
bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Splits at top-level separators (outside parentheses, brackets and quotes).
std::vector<std::string_view> split_top(std::string_view s, char sep) {
  // The pieces are views into s, and there is at least one: "a,b(c,d)" gives "a" and "b(c,d)",
  // while a trailing separator adds an empty piece. The declaration parser skips empty pieces; the
  // selector parser rejects them.
  std::vector<std::string_view> out;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') quote = c;
    else if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') --depth;
    else if (c == sep && depth == 0) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(s.substr(start));
  return out;
}

// An id counts 10000, each class, pseudo-class or attribute 100, a tag or pseudo-element 1. So
// div.a.b#x gives 10000 + 200 + 1 = 10201. A :not() adds only the weight of its argument.
int compound_specificity(const CompoundSelector& c) {
  int s = 0;
  if (!c.id.empty()) s += 10000;
  s += 100 * static_cast<int>(c.classes.size() + c.pseudo_classes.size() + c.attributes.size());
  if (!c.tag.empty()) s += 1;
  if (c.pseudo_element) s += 1;
  for (const auto& n : c.nots) s += compound_specificity(n);
  return s;
}

// Reads one compound from s[i] and leaves i on the first character that cannot belong to it; the
// caller decides whether that character is allowed. On false, out may be partly filled and must be
// dropped.
bool parse_compound(std::string_view s, std::size_t& i, CompoundSelector& out) {
  const std::size_t start = i;
  if (i < s.size() && s[i] == '*') {
    ++i;
  } else {
    std::size_t j = i;
    while (j < s.size() && ident_char(s[j])) ++j;
    // The name may be empty, as in ".a"; an empty tag matches every tag.
    out.tag = lower(s.substr(i, j - i));
    i = j;
  }
  while (i < s.size()) {
    const char c = s[i];
    if (c == '#' || c == '.') {
      std::size_t j = i + 1;
      while (j < s.size() && ident_char(s[j])) ++j;
      if (j == i + 1) return false;
      std::string name(s.substr(i + 1, j - i - 1));
      if (c == '#') out.id = std::move(name);
      else out.classes.push_back(std::move(name));
      i = j;
    } else if (c == '[') {
      const auto close = s.find(']', i);
      if (close == std::string_view::npos) return false;
      std::string_view body = trim(s.substr(i + 1, close - i - 1));
      AttributeSelector a;
      if (const auto eq = body.find('='); eq != std::string_view::npos) {
        a.name = lower(trim(body.substr(0, eq)));
        std::string_view v = trim(body.substr(eq + 1));
        // Quotes are stripped only as a matching pair; the length test keeps a lone quote from
        // counting as both ends.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        // Tells [name=""], which needs an empty value, from [name], which accepts whatever the
        // attribute holds.
        a.has_value = true;
        a.value = std::string(v);
      } else {
        a.name = lower(body);
      }
      if (a.name.empty()) return false;
      out.attributes.push_back(std::move(a));
      i = close + 1;
    } else if (c == ':') {
      ++i;
      // One or two colons are treated alike, so :before and ::before both mark a pseudo-element.
      if (i < s.size() && s[i] == ':') ++i;
      std::size_t j = i;
      while (j < s.size() && ident_char(s[j])) ++j;
      const std::string name = lower(s.substr(i, j - i));
      if (name.empty()) return false;
      i = j;
      if (name == "not") {
        if (i >= s.size() || s[i] != '(') return false;
        const auto close = s.find(')', i);
        if (close == std::string_view::npos) return false;
        std::string_view inner = trim(s.substr(i + 1, close - i - 1));
        std::size_t k = 0;
        CompoundSelector n;
        // The argument must be a single compound that uses up all of the text, so :not(a b) is
        // refused.
        if (!parse_compound(inner, k, n) || k != inner.size()) return false;
        out.nots.push_back(std::move(n));
        i = close + 1;
      } else if (name == "before" || name == "after") {
        out.pseudo_element = true;
      } else {
        out.pseudo_classes.push_back(name);
      }
    } else {
      break;
    }
  }
  // False when nothing was read, for instance at '+', so that parse_selector never loops without
  // moving on.
  return i > start;
}

// Parts are stored left to right, and each combinator describes the link to the part before it. In
// "a > b c", b gets Child and c gets Descendant; the one on the first part is never consulted.
bool parse_selector(std::string_view s, Selector& out) {
  s = trim(s);
  if (s.empty()) return false;
  std::size_t i = 0;
  auto comb = CompoundSelector::Combinator::Descendant;
  while (i < s.size()) {
    CompoundSelector c;
    if (!parse_compound(s, i, c)) return false;
    c.combinator = comb;
    out.parts.push_back(std::move(c));
    bool space = false;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) { ++i; space = true; }
    comb = CompoundSelector::Combinator::Descendant;
    if (i < s.size() && s[i] == '>') {
      comb = CompoundSelector::Combinator::Child;
      ++i;
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      // A '>' at the end has no right-hand side.
      if (i >= s.size()) return false;
    } else if (!space && i < s.size()) {
      return false;  // an unexpected character such as '+' or '~'
    }
  }
  out.specificity = 0;
  for (const auto& p : out.parts) out.specificity += compound_specificity(p);
  return true;
}

// Matches the parts of a selector, the last against an element and the others against its
// ancestors. Each (part, ancestor) pair is tried at most once: the results are kept, and for
// every part the depth from which no ancestor can match it any more, so a deep tree and a long
// chain of descendant parts cost parts times depth, not every path through the ancestors.
class SelectorMatch {
public:
  // chain[0] is the element itself and the last entry is the root. The three vectors belong to the
  // caller, so their memory is reused from one match to the next.
  SelectorMatch(const std::vector<CompoundSelector>& parts, const Element& e,
                std::vector<const Element*>& chain, std::vector<std::uint8_t>& memo, std::vector<std::size_t>& none_from)
      : parts_(parts), chain_(chain), memo_(memo), none_from_(none_from) {
    chain_.clear();
    for (const Element* p = &e; p; p = p->parent()) chain_.push_back(p);
    memo_.assign(parts_.size() * chain_.size(), kUnknown);
    none_from_.assign(parts_.size(), chain_.size());
  }

  // Whether parts [0, idx] match with part idx at chain_[k].
  bool at(std::size_t idx, std::size_t k) {
    // One row per part, one column per chain entry. The reference stays valid through the
    // recursion because memo_ is resized only in the constructor.
    std::uint8_t& m = memo_[idx * chain_.size() + k];
    if (m == kUnknown) m = compute(idx, k) ? kYes : kNo;
    return m == kYes;
  }

private:
  static constexpr std::uint8_t kUnknown = 0, kNo = 1, kYes = 2;

  bool compute(std::size_t idx, std::size_t k) {
    if (!parts_[idx].matches(*chain_[k])) return false;
    if (idx == 0) return true;
    // A child link allows exactly one candidate, the direct parent; at the root there is none.
    if (parts_[idx].combinator == CompoundSelector::Combinator::Child)
      return k + 1 < chain_.size() && at(idx - 1, k + 1);
    // Exclusive upper end of the ancestors still worth trying for the previous part. With six
    // entries and k = 2, entries 3, 4 and 5 are tried; if all fail, the limit drops to 3 and later
    // calls stop there.
    std::size_t& limit = none_from_[idx - 1];
    for (std::size_t j = k + 1; j < limit; ++j)
      if (at(idx - 1, j)) return true;
    limit = std::min(limit, k + 1);  // nothing from k + 1 up matches part idx - 1
    return false;
  }

  const std::vector<CompoundSelector>& parts_;
  std::vector<const Element*>& chain_;
  std::vector<std::uint8_t>& memo_;
  std::vector<std::size_t>& none_from_;
};

int line_of(std::string_view text, std::size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), '\n'));
}

}  // namespace

// Empty tag and id fields match anything, while every listed class, pseudo-class and attribute
// must hold. Attribute values are compared exactly. Text elements and pseudo-element selectors
// never match.
bool CompoundSelector::matches(const Element& e) const {
  if (pseudo_element || e.is_text()) return false;
  if (!tag.empty() && tag != e.tag()) return false;
  if (!id.empty() && id != e.id()) return false;
  for (const auto& c : classes)
    if (!e.is_class_set(c)) return false;
  for (const auto& p : pseudo_classes)
    if (!e.is_pseudo_class_set(p)) return false;
  for (const auto& a : attributes) {
    const std::string* v = e.get_attribute(a.name);
    if (!v || (a.has_value && *v != a.value)) return false;
  }
  for (const auto& n : nots)
    if (n.matches(e)) return false;
  return true;
}

bool Selector::matches(const Element& e) const {
  // The last part is tested first, so most work is saved when the element itself does not fit. A
  // single part needs no ancestor chain.
  if (parts.empty() || !parts.back().matches(e)) return false;
  if (parts.size() == 1) return true;
  // Scratch space reused by every match on this thread (matching never re-enters itself).
  thread_local std::vector<const Element*> chain;
  thread_local std::vector<std::uint8_t> memo;
  thread_local std::vector<std::size_t> none_from;
  SelectorMatch match(parts, e, chain, memo, none_from);
  return match.at(parts.size() - 1, 0);
}

// All or nothing: one bad selector rejects the whole list, and out is left untouched because the
// results are gathered in sels first.
bool parse_selector_list(std::string_view text, std::vector<Selector>& out) {
  std::vector<Selector> sels;
  for (auto part : split_top(text, ',')) {
    Selector s;
    if (!parse_selector(part, s)) return false;
    sels.push_back(std::move(s));
  }
  for (auto& s : sels) out.push_back(std::move(s));
  return true;
}

// A bad declaration is reported and skipped while the others are kept. Results are appended to
// out, and errors may be null.
void parse_declaration_block(std::string_view text, std::vector<Declaration>& out, std::vector<std::string>* errors) {
  for (auto decl : split_top(text, ';')) {
    decl = trim(decl);
    if (decl.empty()) continue;
    // Only the first colon separates name from value, so a value may contain further colons.
    const auto colon = decl.find(':');
    if (colon == std::string_view::npos) {
      if (errors) errors->push_back("declaration without a value: " + std::string(decl));
      continue;
    }
    const auto name = trim(decl.substr(0, colon));
    const auto value = trim(decl.substr(colon + 1));
    if (!parse_declaration(name, value, out) && errors)
      errors->push_back("invalid declaration: " + std::string(name) + ": " + std::string(value));
  }
}

// Never returns null: whatever cannot be parsed is reported and skipped. errors may be null.
std::shared_ptr<StyleSheet> StyleSheet::parse(std::string_view text, std::string_view source_name,
                                              std::vector<StyleSheetError>* errors) {
  auto sheet = std::make_shared<StyleSheet>();
  sheet->source_ = source_name;
  // Comments become blanks of the same length so that offsets (and lines) stay right.
  std::string clean(text);
  for (std::size_t i = 0; i + 1 < clean.size(); ++i) {
    if (clean[i] == '/' && clean[i + 1] == '*') {
      const auto end = clean.find("*/", i + 2);
      // An unclosed comment runs to the end of the text.
      const std::size_t stop = end == std::string::npos ? clean.size() : end + 2;
      for (std::size_t k = i; k < stop; ++k)
        if (clean[k] != '\n') clean[k] = ' ';
      i = stop - 1;
    }
  }
  auto report = [&](std::size_t offset, std::string message) {
    if (errors) errors->push_back({std::string(source_name), line_of(clean, offset), std::move(message)});
  };
  std::string_view s = clean;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= s.size()) break;
    if (s[i] == '@') {
      // At-rules are not supported: skip a statement or a whole block.
      const auto semi = s.find(';', i);
      const auto brace = s.find('{', i);
      // A '{' before the next ';' means the at-rule has a block, whose nested braces are counted
      // to find its end. If the block never closes, i lands beyond the text and the loop ends.
      if (brace != std::string_view::npos && (semi == std::string_view::npos || brace < semi)) {
        int depth = 0;
        std::size_t k = brace;
        for (; k < s.size(); ++k) {
          if (s[k] == '{') ++depth;
          else if (s[k] == '}' && --depth == 0) break;
        }
        report(i, "unsupported at-rule skipped");
        i = k + 1;
      } else {
        report(i, "unsupported at-rule skipped");
        i = semi == std::string_view::npos ? s.size() : semi + 1;
      }
      continue;
    }
    const auto open = s.find('{', i);
    if (open == std::string_view::npos) {
      report(i, "rule without a body");
      break;
    }
    const auto close = s.find('}', open);
    // A missing '}' makes the body run to the end of the text.
    const std::size_t body_end = close == std::string_view::npos ? s.size() : close;
    const std::string_view selector_text = s.substr(i, open - i);
    const std::string_view body = s.substr(open + 1, body_end - open - 1);
    std::vector<Selector> selectors;
    if (!parse_selector_list(selector_text, selectors)) {
      report(i, "invalid selector: " + std::string(trim(selector_text)));
    } else {
      std::vector<Declaration> decls;
      std::vector<std::string> errs;
      parse_declaration_block(body, decls, &errs);
      // Declaration errors carry the line of the opening brace, not that of the declaration.
      for (auto& e : errs) report(open, std::move(e));
      // Each selector of a list gets its own rule and its own copy of the declarations, because
      // each has its own specificity.
      for (auto& sel : selectors) {
        StyleRule r;
        r.selector = std::move(sel);
        r.declarations = decls;
        sheet->add_rule(std::move(r));
      }
    }
    // Reached after a bad selector too, so its body is skipped as well.
    i = body_end + 1;
  }
  return sheet;
}

// The order is the position in this sheet, replacing whatever the rule carried before. Rules added
// later therefore win ties in specificity.
void StyleSheet::add_rule(StyleRule rule) {
  rule.order = static_cast<std::uint32_t>(rules_.size());
  rules_.push_back(std::move(rule));
  index_rule(static_cast<std::uint32_t>(rules_.size() - 1));
}

// One key is enough, since an element that matches must have it: "div.a#x" is filed under id x
// alone. The selector must have at least one part.
void StyleSheet::index_rule(std::uint32_t index) {
  const CompoundSelector& subject = rules_[index].selector.parts.back();
  if (subject.pseudo_element) return;  // never matches
  if (!subject.id.empty()) by_id_[subject.id].push_back(index);
  else if (!subject.classes.empty()) by_class_[subject.classes.front()].push_back(index);
  else if (!subject.tag.empty()) by_tag_[subject.tag].push_back(index);
  else universal_.push_back(index);
}

// Works on a copy, so neither input sheet changes.
std::shared_ptr<StyleSheet> StyleSheet::combine(const StyleSheet& other) const {
  auto out = std::make_shared<StyleSheet>(*this);
  out->merge(other);
  return out;
}

// Rules are added again one by one to get new order numbers and index entries; on equal
// specificity the other sheet's rules win.
void StyleSheet::merge(const StyleSheet& other) {
  if (source_.empty()) source_ = other.source_;
  for (const auto& r : other.rules_) add_rule(r);
}

// The buckets only narrow the candidates; each still goes through the full match. The pointers
// refer into rules_, so they must not be kept across add_rule or merge.
void StyleSheet::matching_rules(const Element& e, std::vector<const StyleRule*>& out) const {
  out.clear();
  auto take = [&](const std::vector<std::uint32_t>& list) {
    for (auto idx : list) {
      const StyleRule& r = rules_[idx];
      if (r.selector.matches(e)) out.push_back(&r);
    }
  };
  if (!e.id().empty())
    if (auto it = by_id_.find(e.id()); it != by_id_.end()) take(it->second);
  for (const auto& c : e.classes())
    if (auto it = by_class_.find(c); it != by_class_.end()) take(it->second);
  if (auto it = by_tag_.find(e.tag()); it != by_tag_.end()) take(it->second);
  take(universal_);
  // Order numbers are unique within a sheet, so no two rules compare equal and the result does not
  // depend on the order in which the buckets were visited.
  std::sort(out.begin(), out.end(), [](const StyleRule* a, const StyleRule* b) {
    if (a->selector.specificity != b->selector.specificity) return a->selector.specificity < b->selector.specificity;
    return a->order < b->order;
  });
}

}  // namespace tarvoui::engine
