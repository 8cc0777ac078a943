#pragma once
// Form controls: the single-line text field ("input", type text or password) and the drop-down
// list ("select" with "option" children, shown through its inner "selectvalue", "selectbox" and
// "selectarrow" elements).
#include "tarvoui/engine/element.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/engine/paint.hpp"

#include <string>

namespace tarvoui::engine {

// Text field. Its text is the "value" attribute. Typing, Backspace/Delete, the arrow keys,
// Home/End (Shift extends the selection), Ctrl+A, Ctrl+C/X/V through the system interface's
// clipboard and mouse presses edit it; each edit sets "value" and sends a "change" event with a
// "value" parameter. Setting the attribute from outside sends no event. A password field
// ("type" password) shows '*' for every character and never copies to the clipboard.
class ElementTextInput final : public Element, public PaintHook, public DefaultActionHook {
public:
    explicit ElementTextInput(std::string tag = "input") : Element(std::move(tag)) {}

    const std::string& value() const { return text_; }
    bool is_password() const;
    // Caret and selection as byte offsets into the value (always on character boundaries).
    std::size_t caret() const { return caret_; }
    std::size_t selection_begin() const { return std::min(anchor_, caret_); }
    std::size_t selection_end() const { return std::max(anchor_, caret_); }
    std::string selected_text() const { return text_.substr(selection_begin(), selection_end() - selection_begin()); }
    void set_caret(std::size_t pos, bool extend_selection = false);
    // What the field shows (the value, or stars for a password).
    std::string display_text() const;

    void on_attribute_change(const std::vector<std::string>& names) override;
    bool intrinsic_size(Vector2f& size) const override;
    void paint_content(PaintContext& pc) override;
    void process_default_action(Event& event) override;

private:
    void edit(std::string text, std::size_t caret);
    void insert(std::string_view text);
    void erase_selection();
    std::size_t caret_from_x(float x) const;

    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    float scroll_x_ = 0;
    bool setting_ = false;
};

// Drop-down list. Options appended to the select move into its "selectbox"; the chosen one
// carries ":checked" and its text is shown in "selectvalue". A click on the select opens and
// closes the box ("selectvalue" has ":checked" while it is open), so do Enter and Space on the
// focused select; while open, Up/Down move the
// highlight (":hover"), Enter or Space choose, Escape closes; a click on an option chooses it.
// Choosing a different option sets "value" and sends "change" with a "value" parameter.
class ElementSelect final : public Element, public DefaultActionHook {
public:
    explicit ElementSelect(std::string tag = "select");

    // Selects the option whose "value" attribute equals value (none when no option has it),
    // without a change event.
    void set_value(std::string_view value);
    std::string value() const;
    // The option carrying ":checked", -1 for none.
    int selected_index() const;
    std::size_t option_count() const;
    Element* option(std::size_t index) const;
    bool is_open() const { return open_; }
    void open();
    void close();
    int highlighted_index() const { return highlight_; }

    Element* value_element() const { return value_el_; }
    Element* box_element() const { return box_; }
    Element* arrow_element() const { return arrow_; }

    void on_child_added(Element* child) override;
    // Keeps "selectvalue" showing the chosen option's text (options may get their text later).
    void on_update() override;
    void process_default_action(Event& event) override;

private:
    void show_value_text();
    void select_index(int index, bool notify);
    void set_highlight(int index);
    int index_of_option(const Element* e) const;

    Element* value_el_ = nullptr;
    Element* box_ = nullptr;
    Element* arrow_ = nullptr;
    int highlight_ = -1;
    bool open_ = false;
};

} // namespace tarvoui::engine
