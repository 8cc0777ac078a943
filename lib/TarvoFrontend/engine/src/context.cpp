/*
 * Owns the documents of one UI context and brings them up to date. update() first moves the smooth
 * scrolls on, then takes each shown document through element updates, styles and layout, in that
 * order because restyling can call for a new layout. Focus, hover and the smooth-scroll list hold
 * raw pointers into the document trees, so they are cleared before a document goes or when an
 * element is removed. The order of documents_ is the stacking order, with the front document last.
 */
#include "tarvoui/engine/context.hpp"

#include <algorithm>
#include <cmath>

#include "tarvoui/engine/layout.hpp"
#include "tarvoui/engine/markup.hpp"

namespace tarvoui::engine {

void run_document_load_hooks(Document& d);

namespace {
FontMetrics& default_metrics() {
  static FixedFontMetrics m;
  return m;
}
}  // namespace

Context::Context(std::string name, Vector2f dimensions)
    : name_(std::move(name)), dimensions_(dimensions), metrics_(&default_metrics()) {}

Context::~Context() {
  focus_ = hover_ = nullptr;
  smooth_scrolls_.clear();
  documents_.clear();
}

void Context::set_dimensions(Vector2f d) {
  if (d == dimensions_) return;
  dimensions_ = d;
  for (auto& doc : documents_) doc->mark_layout_dirty();
}

void Context::set_density_independent_pixel_ratio(float ratio) {
  // The negated comparison also catches NaN; an unusable ratio falls back to 1.
  if (!(ratio > 0.0f) || !std::isfinite(ratio)) ratio = 1.0f;
  if (ratio == dp_ratio_) return;
  dp_ratio_ = ratio;
  // The ratio is an input of compute_styles, so a new one needs a restyle and not just a layout.
  invalidate_all();
}

void Context::set_font_metrics(FontMetrics* metrics) {
  metrics_ = metrics ? metrics : &default_metrics();
  for (auto& doc : documents_) doc->mark_layout_dirty();
}

Document* Context::create_document(std::string_view tag) {
  auto doc = std::make_unique<Document>(this, std::string(tag.empty() ? "body" : tag));
  Document* raw = doc.get();
  documents_.push_back(std::move(doc));
  // Runs while the document is still empty: for loaded markup, the header, styles and content come
  // after the hooks.
  run_document_load_hooks(*raw);
  return raw;
}

Document* Context::load_document_from_markup(std::string_view markup, std::string_view source) {
  Document* d = create_document("body");
  d->process_header(source);
  // Gather <style> blocks first; the rest is the body's content.
  std::string body;
  std::string sheet_text;
  std::size_t i = 0;
  while (i < markup.size()) {
    const auto open = markup.find("<style", i);
    if (open == std::string_view::npos) {
      body.append(markup.substr(i));
      break;
    }
    body.append(markup.substr(i, open - i));
    const auto gt = markup.find('>', open);
    const auto close = gt == std::string_view::npos ? gt : markup.find("</style>", gt);
    // An unclosed style block ends the scan, and the text from its opening tag on reaches neither
    // body nor sheet.
    if (close == std::string_view::npos) break;
    sheet_text.append(markup.substr(gt + 1, close - gt - 1));
    sheet_text += '\n';
    i = close + 8;
  }
  if (!sheet_text.empty()) {
    auto own = StyleSheet::parse(sheet_text, source);
    // Combined rather than replaced, so the rules of the sheet already set are kept.
    d->set_style_sheet(d->style_sheet()->combine(*own));
  }
  // Strip a wrapping <body>…</body> (and anything outside it) when present.
  std::string_view content = body;
  if (const auto b = content.find("<body"); b != std::string_view::npos) {
    const auto gt = content.find('>', b);
    const auto e = content.rfind("</body>");
    // For a plain body tag around Hi, gt is 5 and e is 8, so two characters from index 6 are kept.
    // With no closing tag after gt, the content runs to the end.
    if (gt != std::string_view::npos) content = content.substr(gt + 1, (e == std::string_view::npos || e < gt ? content.size() : e) - gt - 1);
  }
  parse_markup_fragment(content, *d);
  return d;
}

void Context::unload_document(Document* document) {
  auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& d) { return d.get() == document; });
  if (it == documents_.end()) return;
  if (focus_ && (focus_ == document || document->is_ancestor_of(focus_))) focus_ = nullptr;
  if (hover_ && (hover_ == document || document->is_ancestor_of(hover_))) hover_ = nullptr;
  std::erase_if(smooth_scrolls_, [&](Element* e) { return e == document || document->is_ancestor_of(e); });
  documents_.erase(it);
}

void Context::pull_to_front(Document* d) {
  auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& p) { return p.get() == d; });
  if (it == documents_.end()) return;
  // Keeps the order of the others: pulling A in A B C gives B C A.
  std::rotate(it, it + 1, documents_.end());
}

void Context::push_to_back(Document* d) {
  auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& p) { return p.get() == d; });
  if (it == documents_.end()) return;
  // Pushing C in A B C gives C A B.
  std::rotate(documents_.begin(), it, it + 1);
}

void Context::add_smooth_scroll(Element* e) {
  if (std::find(smooth_scrolls_.begin(), smooth_scrolls_.end(), e) == smooth_scrolls_.end()) smooth_scrolls_.push_back(e);
}

void Context::update() {
  // Smooth scrolls cover a third of the remaining way per update and stop within half a pixel.
  for (std::size_t i = 0; i < smooth_scrolls_.size();) {
    Element* e = smooth_scrolls_[i];
    ScrollState& s = e->scroll_mutable();
    if (!s.smooth) {
      smooth_scrolls_.erase(smooth_scrolls_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const Vector2f d = s.smooth_target - s.offset;
    if (std::abs(d.x) < 0.5f && std::abs(d.y) < 0.5f) {
      s.smooth = false;
      e->move_scroll(s.smooth_target);
      smooth_scrolls_.erase(smooth_scrolls_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const Vector2f was = s.offset;
    // With 90 pixels left the steps are 30, 20, 13.3 and so on; move_scroll clamps to the scroll
    // range.
    e->move_scroll(s.offset + Vector2f{d.x / 3.0f, d.y / 3.0f});
    if (s.offset == was) {
      // Held by the scroll range (the content shrank): stop here.
      s.smooth = false;
      smooth_scrolls_.erase(smooth_scrolls_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  for (auto& doc : documents_) {
    // A hidden document keeps its dirty flags, and show() marks its style dirty, so it catches up
    // in the next update.
    if (!doc->is_shown()) continue;
    run_element_updates(*doc);
    // The result of compute_styles decides whether a layout follows, so a restyle alone does not
    // force one.
    if (doc->style_dirty() && compute_styles(*doc, dp_ratio_)) doc->mark_layout_dirty();
    if (doc->layout_dirty()) layout_document(*doc, dimensions_, *metrics_);
    doc->clear_dirty();
  }
}

void Context::invalidate_all() {
  for (auto& doc : documents_) doc->mark_style_dirty();
}

void Context::on_element_removed(Element* e) {
  if (focus_ == e) focus_ = nullptr;
  if (hover_ == e) hover_ = nullptr;
  std::erase(smooth_scrolls_, e);
}

}  // namespace tarvoui::engine
