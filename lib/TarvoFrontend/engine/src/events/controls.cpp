/*
 * Implements the two form controls, a one-line text field and a drop-down select, as elements that
 * react to events through process_default_action. That hook runs after the listeners of an event,
 * so a listener that stops the event also keeps the control from acting on it. The text field
 * funnels typing, pasting and erasing through edit(), which updates the text, the caret and the
 * "value" attribute before it sends "change". The select keeps its options in an inner box and
 * marks the chosen one with ":checked". Text positions are byte offsets that must lie on UTF-8
 * character starts.
 */
#include "tarvoui/engine/controls.hpp"

#include <algorithm>
#include <cmath>

#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/factory.hpp"
#include "tarvoui/engine/font_engine.hpp"

namespace tarvoui::engine {

void register_event_element_kinds() {
    register_element_kind("input", [](std::string_view tag) { return std::make_unique<ElementTextInput>(std::string(tag)); });
    register_element_kind("select", [](std::string_view tag) { return std::make_unique<ElementSelect>(std::string(tag)); });
}

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Moves back one whole UTF-8 character: one byte, then further while the byte there is a
// continuation byte (10xxxxxx). With the bytes 61 C3 A9, position 3 goes to 2, finds A9, and ends
// at 1. Position 0 stays 0.
std::size_t prev_boundary(const std::string& s, std::size_t pos) {
    if (pos == 0) return 0;
    --pos;
    while (pos > 0 && is_continuation(s[pos])) --pos;
    return pos;
}

std::size_t next_boundary(const std::string& s, std::size_t pos) {
    if (pos >= s.size()) return s.size();
    ++pos;
    while (pos < s.size() && is_continuation(s[pos])) ++pos;
    return pos;
}

// Clamps to the end of the string, then backs up to the start of the character that pos falls
// into. The end itself is a valid position, so it is returned without reading a byte there.
std::size_t snap_boundary(const std::string& s, std::size_t pos) {
    pos = std::min(pos, s.size());
    while (pos > 0 && pos < s.size() && is_continuation(s[pos])) --pos;
    return pos;
}

// Drops control characters (line breaks included): the field holds one line.
std::string printable(std::string_view in) {
    std::string out;
    for (std::size_t pos = 0; pos < in.size();) {
        const std::size_t start = pos;
        const char32_t cp = utf8_next(in, pos);
        // U+FFFD, the replacement character, is dropped along with the control characters.
        // Everything else is copied as its original bytes, from start to where utf8_next left pos.
        if (cp < 0x20 || cp == 0x7F || cp == 0xFFFD) continue;
        out.append(in.substr(start, pos - start));
    }
    return out;
}

// The content box in document coordinates, before any transform. Painting and caret placement both
// measure from it, so they have to keep using the same rectangle.
Rect content_rect(const Element& e) {
    const Vector2f p = e.absolute_offset(BoxArea::Content);
    const Vector2f s = e.box().content_size();
    return {p.x, p.y, s.x, s.y};
}

FontEngine* fonts_of(const Element& e) {
    Context* ctx = e.context();
    // Null when the element has no context or when the context's font metrics are not a
    // FontEngine. Callers have to handle that case.
    return ctx ? dynamic_cast<FontEngine*>(&ctx->font_metrics()) : nullptr;
}

} // namespace

// --- Text field ------------------------------------------------------------------------------------

bool ElementTextInput::is_password() const {
    const std::string* t = get_attribute("type");
    return t && *t == "password";
}

// A password shows one '*' per character, not per byte, so offsets into the shown text differ from
// offsets into text_ once a character takes several bytes. Three bytes 61 C3 A9 show as "**".
std::string ElementTextInput::display_text() const {
    if (!is_password()) return text_;
    return std::string(utf8_length(text_), '*');
}

// With extend the anchor stays where it was and the range between it and the caret becomes the
// selection. Without it both meet, which clears the selection.
void ElementTextInput::set_caret(std::size_t pos, bool extend) {
    caret_ = snap_boundary(text_, pos);
    if (!extend) anchor_ = caret_;
}

void ElementTextInput::on_attribute_change(const std::vector<std::string>& names) {
    // edit() writes the attribute itself after it has placed the caret. Without this guard that
    // write would come back here and filter and snap text that is already in place.
    if (setting_) return;
    if (std::find(names.begin(), names.end(), "value") == names.end()) return;
    const std::string* v = get_attribute("value");
    text_ = v ? printable(*v) : std::string{};
    // The new value may be shorter or have its characters at other offsets, so both ends of the
    // selection are moved to valid positions in it.
    caret_ = snap_boundary(text_, caret_);
    anchor_ = snap_boundary(text_, anchor_);
}

bool ElementTextInput::intrinsic_size(Vector2f& size) const {
    const ComputedValues& cv = computed();
    // The size does not depend on the text, so typing does not change it: a font size of 16 gives
    // a width of 160.
    size = {cv.font_size * 10.0f, cv.line_height};
    return true;
}

// The single way for user edits to change the text. The setting_ flag covers only the attribute
// write, and "change" goes out last so that its listeners see the text, caret and attribute
// already agreeing. Callers should not rely on the old selection afterwards, since it is collapsed
// to the caret here.
void ElementTextInput::edit(std::string text, std::size_t caret) {
    text_ = std::move(text);
    caret_ = anchor_ = snap_boundary(text_, caret);
    setting_ = true;
    set_attribute("value", text_);
    setting_ = false;
    EventParameters p;
    p["value"] = text_;
    dispatch_event(*this, "change", p, true);
}

void ElementTextInput::erase_selection() {
    const std::size_t b = selection_begin(), e = selection_end();
    if (b == e) return;
    std::string t = text_;
    // Works on a copy because edit() takes the complete new text. Offsets b and e are character
    // starts, so no character is cut in half.
    t.erase(b, e - b);
    edit(std::move(t), b);
}

void ElementTextInput::insert(std::string_view raw) {
    const std::string add = printable(raw);
    // Input that consists only of dropped characters, such as a lone line break, returns here: it
    // neither erases the selection nor sends "change".
    if (add.empty()) return;
    const std::size_t b = selection_begin(), e = selection_end();
    std::string t = text_;
    // Replaces the selected bytes, or inserts at the caret when b equals e. Typing "x" over bytes
    // 2 to 5 leaves the caret at 3.
    t.replace(b, e - b, add);
    edit(std::move(t), b + add.size());
}

// Turns a mouse x into a byte offset in text_. It walks the real text and the shown text side by
// side, because in a password field they advance by different byte counts. Without a font engine
// nothing can be measured and the caret goes to the end.
std::size_t ElementTextInput::caret_from_x(float x) const {
    FontEngine* fonts = fonts_of(*this);
    if (!fonts) return text_.size();
    const FontFaceHandle face = fonts->resolve(computed().font_request());
    const std::string shown = display_text();
    // Adding scroll_x_ converts from the visible part of the field to the whole line of text. The
    // value is the one the last paint_content settled on, which matches what the user sees.
    const float local = x - content_rect(*this).x + scroll_x_;
    // Walk the characters; the caret goes to the nearer edge of the one under x.
    std::size_t pos = 0, shown_pos = 0;
    float left = 0;
    while (pos < text_.size()) {
        const std::size_t next_shown = is_password() ? shown_pos + 1 : next_boundary(shown, shown_pos);
        const float right = fonts->string_width(face, std::string_view(shown).substr(0, next_shown),
                                                computed().letter_spacing);
        // Compares with the middle of the current character. With characters 10 wide and local at
        // 14, the first middle is 5 and is passed, the second is 15 and stops the walk, so the
        // caret lands after the first character.
        if (local < (left + right) / 2) break;
        left = right;
        shown_pos = next_shown;
        pos = next_boundary(text_, pos);
    }
    return pos;
}

void ElementTextInput::process_default_action(Event& event) {
    // dispatch_event offers default actions to the target's ancestors as well, so an event may
    // arrive here on behalf of a descendant. Only events aimed at the field itself are used.
    if (event.target() != this) return;
    const std::string& type = event.type();
    if (type == "textinput") {
        insert(event.get_string("text"));
        event.stop_propagation();
        return;
    }
    // The press has already given the field focus and ":active" if it could take them, since
    // process_mouse_button_down does that before it sends "mousedown". With shift held, the old
    // anchor stays and the click extends the selection.
    if (type == "mousedown" && event.get_int("button") == 0) {
        set_caret(caret_from_x(event.get_float("mouse_x")), event.get_int("shift_key") != 0);
        return;
    }
    if (type == "mousemove" && is_pseudo_class_set("active") && is_pseudo_class_set("focus")) {
        // Dragging with the button held selects.
        set_caret(caret_from_x(event.get_float("mouse_x")), true);
        return;
    }
    // Collapses the selection without moving the caret, so the field comes back with no selected
    // text when it regains focus.
    if (type == "blur") {
        anchor_ = caret_;
        return;
    }
    if (type != "keydown") return;
    using namespace input;
    const int key = event.get_int("key_identifier");
    const bool shift = event.get_int("shift_key") != 0;
    const bool ctrl = event.get_int("ctrl_key") != 0;
    SystemInterface* sys = get_system_interface();
    bool handled = true;
    switch (key) {
    case KI_LEFT:
        // With a selection and no shift, the arrow only drops the selection and puts the caret at
        // its near side. Otherwise it moves by one character, extending when shift is held.
        if (!shift && selection_begin() != selection_end()) set_caret(selection_begin());
        else set_caret(prev_boundary(text_, caret_), shift);
        break;
    case KI_RIGHT:
        if (!shift && selection_begin() != selection_end()) set_caret(selection_end());
        else set_caret(next_boundary(text_, caret_), shift);
        break;
    case KI_HOME: set_caret(0, shift); break;
    case KI_END: set_caret(text_.size(), shift); break;
    case KI_BACK:
        // With nothing selected, Backspace first selects the character before the caret by moving
        // the anchor, then shares the erase path. At the start of the text it does nothing, but
        // the key still counts as handled.
        if (selection_begin() == selection_end()) {
            if (caret_ == 0) break;
            anchor_ = prev_boundary(text_, caret_);
        }
        erase_selection();
        break;
    case KI_DELETE:
        if (selection_begin() == selection_end()) {
            if (caret_ >= text_.size()) break;
            anchor_ = next_boundary(text_, caret_);
        }
        erase_selection();
        break;
    case KI_A:
        // Without ctrl the letter keys are left unhandled. The typed character itself arrives
        // separately as a "textinput" event.
        if (!ctrl) { handled = false; break; }
        anchor_ = 0;
        caret_ = text_.size();
        break;
    case KI_C:
    case KI_X:
        if (!ctrl) { handled = false; break; }
        // A password is neither copied nor cut, though the key is still consumed. The copy has to
        // come before the erase below, which empties the selection.
        if (!is_password() && sys && selection_begin() != selection_end()) sys->set_clipboard_text(selected_text());
        if (key == KI_X && !is_password()) erase_selection();
        break;
    case KI_V:
        if (!ctrl) { handled = false; break; }
        if (sys) {
            std::string clip;
            sys->get_clipboard_text(clip);
            // Pasted text goes through insert(), so line breaks are dropped and the selection is
            // replaced just as with typing.
            insert(clip);
        }
        break;
    default: handled = false; break;
    }
    // Keys the field used do not also navigate.
    if (handled) event.stop_propagation();
}

void ElementTextInput::paint_content(PaintContext& pc) {
    FontEngine* fonts = pc.fonts();
    const Rect r = content_rect(*this);
    // Written as !(x > 0) so that a NaN size is rejected together with zero and negative ones.
    if (!fonts || !(r.width > 0) || !(r.height > 0)) return;
    const ComputedValues& cv = computed();
    const FontFaceHandle face = fonts->resolve(cv.font_request());
    const FontFaceMetrics m = fonts->metrics(face);
    const std::string shown = display_text();
    // Converts an offset in text_ to one in the shown text. In a password the byte offset becomes
    // a character count, since each character is shown as one byte.
    auto shown_offset = [&](std::size_t byte_pos) {
        if (!is_password()) return byte_pos;
        return utf8_length(std::string_view(text_).substr(0, byte_pos));
    };
    auto x_at = [&](std::size_t byte_pos) {
        return fonts->string_width(face, std::string_view(shown).substr(0, shown_offset(byte_pos)), cv.letter_spacing);
    };
    // Scrolls just enough to show the caret, keeping one pixel for its width. In a field 100 wide
    // with the caret at 150, scroll_x_ becomes 51 and the caret is drawn at 99. If the caret then
    // moves to 30, the test below sets scroll_x_ to 30 and the caret sits at the left edge.
    const float caret_x = x_at(caret_);
    // Keep the caret inside the field.
    if (caret_x - scroll_x_ > r.width - 1) scroll_x_ = caret_x - r.width + 1;
    if (caret_x - scroll_x_ < 0) scroll_x_ = caret_x;
    const float line_h = std::max(cv.line_height, m.ascent + m.descent);
    // Centres the line in the field, then the glyphs in the line. With a height of 20, a line of
    // 16, ascent 10 and descent 3, top is 2 below the field's top and the baseline 11.5 below
    // that.
    const float top = r.y + (r.height - line_h) / 2;
    const float baseline = top + (line_h - (m.ascent + m.descent)) / 2 + m.ascent;
    const bool focused = is_pseudo_class_set("focus");

    pc.push_clip(r);
    if (focused && selection_begin() != selection_end()) {
        // Filled before the text is drawn so that the glyphs stay on top. The colour is the text
        // colour at a third of its alpha, for example 85 instead of 255.
        const float x0 = x_at(selection_begin()) - scroll_x_, x1 = x_at(selection_end()) - scroll_x_;
        Colourb sel = cv.color;
        sel.a = static_cast<std::uint8_t>(sel.a / 3);
        pc.fill_rect({r.x + x0, top, x1 - x0, line_h}, sel);
    }
    pc.draw_text(face, shown, {r.x - scroll_x_, baseline}, cv.color, cv.letter_spacing);
    if (focused) pc.fill_rect({std::round(r.x + caret_x - scroll_x_), top, 1.0f, line_h}, cv.color);
    pc.pop_clip();
}

// --- Select ----------------------------------------------------------------------------------------

ElementSelect::ElementSelect(std::string tag) : Element(std::move(tag)) {
    // Builds the three fixed parts, which the other methods use without null checks. Adding them
    // does not trigger the move into the box, because on_child_added takes only children with the
    // tag "option".
    request_updates();
    value_el_ = append_child(make_element("selectvalue"), true);
    box_ = append_child(make_element("selectbox"), true);
    arrow_ = append_child(make_element("selectarrow"), true);
    // The box drops down under the select and stays out of the layout while closed.
    box_->set_property(PropertyId::Position, Property::keyword(kw::Absolute));
    box_->set_property(PropertyId::Top, Property::percent(100));
    box_->set_property(PropertyId::Left, Property::px(0));
    box_->set_property(PropertyId::MinWidth, Property::percent(100));
    box_->set_property(PropertyId::ZIndex, Property::number(100));
    box_->set_property(PropertyId::Display, Property::keyword(kw::DisplayNone));
    // The property alone takes effect when styles are next computed. Setting the computed value as
    // well keeps the box hidden until then.
    box_->computed_mutable().display = kw::DisplayNone;
}

// The children of the box are the options, and an index is the position among them. There is no
// separate list to keep in step.
std::size_t ElementSelect::option_count() const { return box_->child_count(); }

Element* ElementSelect::option(std::size_t index) const { return box_->child(index); }

int ElementSelect::index_of_option(const Element* e) const {
    for (std::size_t i = 0; i < option_count(); ++i) {
        if (option(i) == e) return static_cast<int>(i);
    }
    return -1;
}

// The selection is read back from the ":checked" state of the options, which select_index sets on
// at most one of them. Answers -1 when none is marked.
int ElementSelect::selected_index() const {
    for (std::size_t i = 0; i < option_count(); ++i) {
        if (option(i)->is_pseudo_class_set("checked")) return static_cast<int>(i);
    }
    return -1;
}

std::string ElementSelect::value() const {
    const std::string* v = get_attribute("value");
    return v ? *v : std::string{};
}

// Moves each added option into the box. The first one becomes selected because nothing is yet, and
// a later one with "selected" takes over: adding A, B with "selected" and then C ends with B. No
// "change" is sent for this.
void ElementSelect::on_child_added(Element* child) {
    if (child->is_internal() || child->tag() != "option") return;
    // Options live in the box.
    std::unique_ptr<Element> owned = remove_child(child);
    // remove_child hands over ownership. The element stays alive in owned until the box takes it.
    if (!owned) return;
    Element* opt = box_->append_child(std::move(owned));
    if (opt->has_attribute("selected") || selected_index() < 0) {
        select_index(static_cast<int>(option_count()) - 1, false);
    }
}

// An index past the end becomes -1, which clears the selection. All callers go through here so
// that the ":checked" marks, the shown text and the "value" attribute move together.
void ElementSelect::select_index(int index, bool notify) {
    if (index >= static_cast<int>(option_count())) index = -1;
    // Has to be read before the loop rewrites the marks, or it would compare the new selection
    // with itself. Choosing the current option again therefore sends no "change".
    const bool changed = index != selected_index();
    for (std::size_t i = 0; i < option_count(); ++i) {
        option(i)->set_pseudo_class("checked", static_cast<int>(i) == index);
    }
    std::string v;
    if (index >= 0) {
        if (const std::string* a = option(static_cast<std::size_t>(index))->get_attribute("value")) v = *a;
    }
    show_value_text();
    set_attribute("value", v);
    if (notify && changed) {
        EventParameters p;
        p["value"] = v;
        dispatch_event(*this, "change", p, true);
    }
}

void ElementSelect::show_value_text() {
    const int index = selected_index();
    const std::string text = index >= 0 ? option(static_cast<std::size_t>(index))->text_content() : std::string{};
    // Runs on updates too, so it leaves the tree alone when the text already matches.
    if (value_el_->child_count() > 0 && value_el_->text_content() == text) return;
    value_el_->remove_all_children();
    if (text.empty()) return;
    if (Document* d = owner_document()) {
        value_el_->append_child(d->create_text_node(text));
    } else {
        value_el_->append_child(std::make_unique<TextElement>(text));
    }
}

// Picks up a change to the selected option's text that happened after select_index ran.
void ElementSelect::on_update() { show_value_text(); }

// Selects the first option whose "value" attribute equals v. An option without the attribute is
// not matched, and no "change" is sent.
void ElementSelect::set_value(std::string_view v) {
    int found = -1;
    for (std::size_t i = 0; i < option_count(); ++i) {
        const std::string* a = option(i)->get_attribute("value");
        if (a && *a == v) {
            found = static_cast<int>(i);
            break;
        }
    }
    select_index(found, false);
    // select_index(-1) has just written an empty value, so the unmatched one is stored afterwards.
    // value() then answers v while selected_index() is -1.
    if (found < 0) set_attribute("value", v);
}

// The highlight is the keyboard's position in the open list and is separate from the selection
// until Enter or Space confirms it. Passing -1 matches no option and so clears every mark.
void ElementSelect::set_highlight(int index) {
    highlight_ = index;
    for (std::size_t i = 0; i < option_count(); ++i) {
        option(i)->set_pseudo_class("hover", static_cast<int>(i) == index);
    }
}

void ElementSelect::open() {
    if (open_) return;
    open_ = true;
    box_->set_property(PropertyId::Display, Property::keyword(kw::Block));
    value_el_->set_pseudo_class("checked", true);
    set_highlight(selected_index());
}

// Leaves the selection as it is, so Escape and loss of focus cancel the highlight only. Calling it
// on a closed list does nothing.
void ElementSelect::close() {
    if (!open_) return;
    open_ = false;
    box_->set_property(PropertyId::Display, Property::keyword(kw::DisplayNone));
    value_el_->set_pseudo_class("checked", false);
    set_highlight(-1);
}

void ElementSelect::process_default_action(Event& event) {
    const std::string& type = event.type();
    if (type == "click") {
        // Which option (if any) was clicked?
        for (Element* e = event.target(); e && e != this; e = e->parent()) {
            // The target may lie deeper than the option, such as an element inside it, so the walk
            // climbs until the parent is the box. A disabled option selects nothing and leaves the
            // list open, but the click is still used up.
            if (e->parent() == box_) {
                if (!e->has_attribute("disabled")) {
                    select_index(index_of_option(e), true);
                    close();
                    // Keyboard focus stays with the select, not with an option in the closed list.
                    focus_element(*this);
                }
                event.stop_propagation();
                return;
            }
        }
        if (open_) close();
        else open();
        event.stop_propagation();
        return;
    }
    // The target check matters because default actions also run on ancestors for events that do
    // not bubble: an option losing focus reaches this method too. ":active" is already set on the
    // box here, since a press marks its whole chain before it moves focus.
    if (type == "blur" && event.target() == this) {
        // Pressing an option may take focus for a moment; the click that follows decides.
        if (!box_->is_pseudo_class_set("active")) close();
        return;
    }
    if (type != "keydown") return;
    using namespace input;
    const int key = event.get_int("key_identifier");
    const int n = static_cast<int>(option_count());
    if (!open_) {
        // Enter (also what a controller's accept button sends) or Space opens the list.
        if (key == KI_SPACE || key == KI_RETURN || key == KI_NUMPADENTER) {
            open();
            event.stop_propagation();
        }
        // Other keys pass on unhandled while the list is closed, so arrows and Tab still move
        // focus.
        return;
    }
    // Finds the next enabled option in a direction, or stays put when there is none. With four
    // options, option 2 disabled and the highlight on 1, Down goes to 3, and Down again stays on
    // 3.
    auto step = [&](int from, int dir) {
        for (int i = from + dir; i >= 0 && i < n; i += dir) {
            if (!option(static_cast<std::size_t>(i))->has_attribute("disabled")) return i;
        }
        return from;
    };
    switch (key) {
    // With no highlight, Up starts from n and so tries the last option first, while Down starts
    // from -1 and tries the first.
    case KI_UP: set_highlight(step(highlight_ < 0 ? n : highlight_, -1)); break;
    case KI_DOWN: set_highlight(step(highlight_, 1)); break;
    case KI_RETURN:
    case KI_NUMPADENTER:
    case KI_SPACE:
        if (highlight_ >= 0) select_index(highlight_, true);
        close();
        break;
    case KI_ESCAPE: close(); break;
    // Keys the list does not use return before the stop below, so Tab still moves focus, and the
    // blur that follows closes the list.
    default: return;
    }
    event.stop_propagation();
}

} // namespace tarvoui::engine
