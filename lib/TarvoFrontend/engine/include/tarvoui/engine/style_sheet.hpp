#pragma once
// Style sheets: parsing, selectors with specificity, and rule lookup for the cascade.
//
// Selectors: type, *, #id, .class, [attr], [attr=value], :pseudo-class (hover, active,
// focus, checked, disabled and any other name set on an element), :not(compound),
// :before/:after (never match: no generated content), descendant and child (>)
// combinators, and comma-separated lists.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarvoui/engine/fwd.hpp"
#include "tarvoui/engine/property.hpp"

namespace tarvoui::engine {

struct AttributeSelector {
  std::string name;
  bool has_value = false;
  std::string value;
};

struct CompoundSelector {
  std::string tag;  // empty: any
  std::string id;
  std::vector<std::string> classes;
  std::vector<std::string> pseudo_classes;
  std::vector<AttributeSelector> attributes;
  std::vector<CompoundSelector> nots;
  bool pseudo_element = false;  // :before / :after
  enum class Combinator : std::uint8_t { Descendant, Child } combinator = Combinator::Descendant;  // to the left

  bool matches(const Element& e) const;
};

struct Selector {
  std::vector<CompoundSelector> parts;  // left to right; the last one is the subject
  int specificity = 0;                  // ids*10000 + (classes, attributes, pseudo)*100 + types
  bool matches(const Element& e) const;
};

struct StyleRule {
  Selector selector;
  std::vector<Declaration> declarations;
  std::uint32_t order = 0;  // position in the sheet; later wins on equal specificity
};

struct StyleSheetError {
  std::string source;
  int line = 0;
  std::string message;
};

class StyleSheet {
public:
  StyleSheet() = default;
  // Parses a whole sheet. Bad declarations and bad rules are skipped (with an error
  // recorded) and everything else is kept.
  static std::shared_ptr<StyleSheet> parse(std::string_view text, std::string_view source_name = {},
                                           std::vector<StyleSheetError>* errors = nullptr);

  // A new sheet holding this sheet's rules and then other's (other's win ties).
  std::shared_ptr<StyleSheet> combine(const StyleSheet& other) const;
  // Appends other's rules to this sheet.
  void merge(const StyleSheet& other);

  const std::vector<StyleRule>& rules() const { return rules_; }
  const std::string& source() const { return source_; }

  // The rules whose selectors match e, in cascade order (specificity, then order).
  void matching_rules(const Element& e, std::vector<const StyleRule*>& out) const;

private:
  void add_rule(StyleRule rule);
  void index_rule(std::uint32_t index);

  std::string source_;
  std::vector<StyleRule> rules_;
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_id_, by_class_, by_tag_;
  std::vector<std::uint32_t> universal_;
};

// Parses a selector list; false on a syntax error.
bool parse_selector_list(std::string_view text, std::vector<Selector>& out);
// Parses "a: b; c: d" as found in a style attribute or a rule body.
void parse_declaration_block(std::string_view text, std::vector<Declaration>& out,
                             std::vector<std::string>* errors = nullptr);

}  // namespace tarvoui::engine
