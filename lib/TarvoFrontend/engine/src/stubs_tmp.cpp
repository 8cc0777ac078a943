// Temporary definitions so the skeleton links; replaced by the real passes.
#include "tarvoui/engine/colour.hpp"
#include "tarvoui/engine/dump.hpp"
#include "tarvoui/engine/layout.hpp"
#include "tarvoui/engine/markup.hpp"
#include "tarvoui/engine/property.hpp"
#include "tarvoui/engine/style_sheet.hpp"

namespace tarvoui::engine {
std::string Property::to_string() const { return {}; }
// Gives Invalid for every name.
PropertyId property_id(std::string_view) { return PropertyId::Invalid; }
// Rejects every declaration and leaves the output list untouched.
bool parse_declaration(std::string_view, std::string_view, std::vector<Declaration>&) { return false; }
void parse_declaration_block(std::string_view, std::vector<Declaration>&, std::vector<std::string>*) {}
void parse_markup_fragment(std::string_view, Element&) {}
// Returns a plain copy: characters with a meaning in markup are not replaced.
std::string escape_markup(std::string_view t) { return std::string(t); }
// Ignores the text and reports no errors; the result is a new empty sheet, never null, so callers
// can dereference it.
std::shared_ptr<StyleSheet> StyleSheet::parse(std::string_view, std::string_view, std::vector<StyleSheetError>*) { return std::make_shared<StyleSheet>(); }
// The result carries over no rules from either sheet.
std::shared_ptr<StyleSheet> StyleSheet::combine(const StyleSheet&) const { return std::make_shared<StyleSheet>(); }
void compute_styles(Document&, float) {}
void layout_document(Document&, Vector2f, FontMetrics&) {}
std::string dump_boxes(const Element&, const DumpOptions&) { return {}; }
}  // namespace tarvoui::engine
