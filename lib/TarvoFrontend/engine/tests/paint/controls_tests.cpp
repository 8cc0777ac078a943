// Text fields and selects driven through the context's input functions.
#include "tarvoui/engine/controls.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "paint_test_support.hpp"

#include <gtest/gtest.h>

using namespace tarvoui::engine;
using namespace tarvoui::engine::input;

namespace {

// Stands in for the platform during these tests: the clock never moves, the clipboard is a plain
// string a test can seed or read, and each cursor name handed over is kept in order.
class FakeSystem final : public SystemInterface {
public:
    double elapsed_time() override { return 0; }
    void set_clipboard_text(const std::string& t) override { clipboard = t; }
    void get_clipboard_text(std::string& t) override { t = clipboard; }
    // Appends instead of overwriting, so a cursor sent twice in a row would show up as an extra
    // entry.
    void set_mouse_cursor(const std::string& name) override { cursors.push_back(name); }
    std::string clipboard;
    std::vector<std::string> cursors;
};

// Every test gets a fresh context and one shown document. Input goes through the small helpers
// below, which call the same process functions a host program would.
class ControlsTest : public ::testing::Test {
protected:
    // The system interface is in place before initialise(), and the document is created only after
    // it.
    void SetUp() override {
        set_system_interface(&system);
        initialise();
        doc = ctx.create_document();
        place(*doc, 0, 0, 300, 300);
        doc->show();
    }
    // Runs before the fixture's members are destroyed, so the context and the fake system still
    // exist during shutdown().
    void TearDown() override { shutdown(); }
    // Writes straight into the computed style and the box, as layout would. The offset is relative
    // to the parent: a list at y 20 inside a select at y 10 starts at y 30.
    static void place(Element& e, float x, float y, float w, float h) {
        e.computed_mutable().display = kw::Block;
        e.box_mutable().offset = {x, y};
        e.box_mutable().size = {w, h};
    }
    void type(std::string_view text) { process_text_input(ctx, text); }
    void key(KeyIdentifier k, int mods = 0) { process_key_down(ctx, k, mods); }
    // Button events carry no position, so the move has to come first; press and release then act
    // where the mouse last was.
    void click(float x, float y) {
        process_mouse_move(ctx, x, y, 0);
        process_mouse_button_down(ctx, 0, 0);
        process_mouse_button_up(ctx, 0, 0);
    }
    // These tests place boxes by hand and run no update, so the box's display that the
    // select sets as a local property is copied to its computed value here.
    static void sync_box(ElementSelect& s) {
        s.box_element()->computed_mutable().display = s.is_open() ? kw::Block : kw::DisplayNone;
    }

    FakeSystem system;
    Context ctx{"controls", {300, 300}};
    Document* doc = nullptr;
};

} // namespace

// One field goes through all the steps, and each step starts from the text, caret and selection
// the previous one left. Reordering or removing a row changes what the later rows must expect.
TEST_F(ControlsTest, TextInputEditsSelectsAndPastes) {
    auto* field = dynamic_cast<ElementTextInput*>(doc->append_child(doc->create_element("input")));
    ASSERT_NE(field, nullptr);
    std::vector<std::string> changes;
    add_event_callback(*field, "change", [&](Event& e) { changes.push_back(e.get_string("value")); });
    // Text and keys go to the focused element, so without this the steps would never reach the
    // field.
    ASSERT_TRUE(focus_element(*field));

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* value;
        // Counted in UTF-8 bytes, not letters: "é" takes two, so the end of "héllo" is 6 and not
        // 5.
        std::size_t caret;
    };
    // Two rows traced: from "héll" with the caret at 5, two lefts go to 4 and 3, and "X" lands
    // after "é", giving "héXll" and caret 4. Later, in "éXll", right steps over both bytes of "é"
    // to 2, shift-end selects "Xll", and "!" replaces it, leaving "é!" with the caret at 3.
    const Step steps[] = {
        {"type", [&] { type("héllo"); }, "héllo", 6},
        {"backspace", [&] { key(KI_BACK); }, "héll", 5},
        {"left twice, type", [&] { key(KI_LEFT); key(KI_LEFT); type("X"); }, "héXll", 4},
        {"home, delete", [&] { key(KI_HOME); key(KI_DELETE); }, "éXll", 0},
        {"shift-end selects, type replaces", [&] { key(KI_RIGHT); key(KI_END, KM_SHIFT); type("!"); }, "é!", 3},
        {"newline is ignored", [&] { type("\n"); }, "é!", 3},
        {"select all, copy, end, paste", [&] { key(KI_A, KM_CTRL); key(KI_C, KM_CTRL); key(KI_END); key(KI_V, KM_CTRL); },
         "é!é!", 6},
        {"ctrl-x cuts the selection", [&] { key(KI_HOME); key(KI_RIGHT, KM_SHIFT); key(KI_X, KM_CTRL); }, "!é!", 0},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(field->value(), s.value) << s.what;
        EXPECT_EQ(field->caret(), s.caret) << s.what;
        // The attribute has to follow each edit, so code reading "value" from the element sees the
        // same text as value().
        EXPECT_EQ(*field->get_attribute("value"), s.value) << s.what;
    }
    // The cut in the last step replaced the "é!" that the earlier copy had put there.
    EXPECT_EQ(system.clipboard, "é");
    // The first change already carries the whole word, so one text input call gives one change and
    // not one per letter.
    EXPECT_EQ(changes.front(), "héllo");
    EXPECT_EQ(changes.back(), "!é!");

    // Setting the value from outside sends no change.
    const std::size_t before = changes.size();
    field->set_attribute("value", "abc");
    EXPECT_EQ(field->value(), "abc");
    EXPECT_EQ(changes.size(), before);
    // Keys the field uses do not move focus away.
    key(KI_LEFT);
    EXPECT_EQ(get_focus_element(ctx), field);
}

// The clipboard is seeded with "keep" so that a copy of anything, even the mask, would be noticed.
TEST_F(ControlsTest, PasswordFieldHidesAndNeverCopies) {
    auto* field = dynamic_cast<ElementTextInput*>(doc->append_child(doc->create_element("input")));
    field->set_attribute("type", "password");
    focus_element(*field);
    system.clipboard = "keep";
    type("sécret");
    // One star per letter: "sécret" has six letters but seven bytes.
    EXPECT_EQ(field->display_text(), "******");
    key(KI_A, KM_CTRL);
    key(KI_C, KM_CTRL);
    EXPECT_EQ(system.clipboard, "keep");
    // Cut must leave the text alone as well, or the selected password would be lost without having
    // been copied.
    key(KI_X, KM_CTRL);
    EXPECT_EQ(field->value(), "sécret");
}

TEST_F(ControlsTest, GoldenTextFieldWithCaret) {
    CpuRenderer render(120, 30);
    set_render_interface(&render);
    FontEngine fonts;
    ASSERT_TRUE(fonts.load_face(paint_test::font_path("DejaVuSans.ttf")));
    ctx.set_font_metrics(&fonts);
    place(*doc, 0, 0, 120, 30);
    auto* field = dynamic_cast<ElementTextInput*>(doc->append_child(doc->create_element("input")));
    place(*field, 4, 4, 112, 22);
    // No layout runs here to carry style over to the box, so the 1px border and 3px padding are
    // written twice: here for the style and below for the box. The two must agree when either is
    // changed.
    auto& cv = field->computed_mutable();
    cv.font_family = "DejaVu Sans";
    cv.font_size = 14;
    cv.line_height = 16;
    cv.color = {20, 20, 20, 255};
    cv.background_color = {250, 250, 250, 255};
    for (int i = 0; i < 4; ++i) {
        cv.border_width[i] = 1;
        cv.border_color[i] = {90, 120, 220, 255};
        cv.padding[i] = Length::px(3);
    }
    field->box_mutable().border = {1, 1, 1, 1};
    field->box_mutable().padding = {3, 3, 3, 3};
    focus_element(*field);
    type("Type here");
    // Two shift-lefts select the final "re" and leave the caret before it, at byte 7 of 9, so the
    // golden image covers a field with a selection.
    key(KI_LEFT, KM_SHIFT);
    key(KI_LEFT, KM_SHIFT);
    render.clear({60, 60, 60, 255});
    render_context(ctx, render);
    EXPECT_TRUE(paint_test::matches_golden(render.target(), "text_field_caret"));
    // The font engine is a local and dies before the context does, so the context must let go of
    // it first.
    ctx.set_font_metrics(nullptr);
}

TEST_F(ControlsTest, SelectOpensMovesWithKeysAndCommits) {
    auto* select = dynamic_cast<ElementSelect*>(doc->append_child(doc->create_element("select")));
    ASSERT_NE(select, nullptr);
    place(*select, 10, 10, 100, 20);
    select->computed_mutable().tab_index = 1;
    const char* values[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        auto opt = doc->create_element("option");
        opt->set_attribute("value", values[i]);
        opt->append_child(doc->create_text_node(std::string("Option ") + values[i]));
        select->append_child(std::move(opt));
    }
    ASSERT_EQ(select->option_count(), 3u);
    // The select's own value element and box exist by now but are not counted as children.
    EXPECT_EQ(select->child_count(), 0u); // the options moved into the box
    // With the select at (10, 10) the box covers x 10..110 and y 30..90, and option i starts at y
    // 30 + 20 * i. The clicks below rely on these numbers.
    place(*select->box_element(), 0, 20, 100, 60);
    for (int i = 0; i < 3; ++i) place(*select->option(static_cast<std::size_t>(i)), 0, 20.0f * i, 100, 20);
    // place() made the box visible, but the select starts closed, so its display is put back to
    // none.
    select->box_element()->computed_mutable().display = kw::DisplayNone;

    std::vector<std::string> changes;
    add_event_callback(*select, "change", [&](Event& e) { changes.push_back(e.get_string("value")); });
    // Choosing from code updates the index, the :checked option and the shown text, yet sends no
    // "change".
    select->set_value("b");
    EXPECT_EQ(select->selected_index(), 1);
    EXPECT_TRUE(select->option(1)->is_pseudo_class_set("checked"));
    EXPECT_EQ(select->value_element()->text_content(), "Option b");
    EXPECT_TRUE(changes.empty());

    // A click opens; "selectvalue" shows it with :checked.
    click(50, 20);
    sync_box(*select);
    EXPECT_TRUE(select->is_open());
    EXPECT_TRUE(select->value_element()->is_pseudo_class_set("checked"));
    EXPECT_EQ(get_focus_element(ctx), select);
    // The highlight starts at the chosen option, index 1, so one step down reaches 2. It moves
    // apart from the selection, which stays put until Enter.
    key(KI_DOWN);
    EXPECT_EQ(select->highlighted_index(), 2);
    key(KI_DOWN); // stays on the last
    EXPECT_EQ(select->highlighted_index(), 2);
    EXPECT_EQ(get_focus_element(ctx), select); // the arrow did not navigate away
    // Enter commits the highlight: the list closes, :checked moves from option 1 to option 2, and
    // one "change" goes out.
    key(KI_RETURN);
    EXPECT_FALSE(select->is_open());
    EXPECT_FALSE(select->value_element()->is_pseudo_class_set("checked"));
    EXPECT_EQ(select->selected_index(), 2);
    EXPECT_EQ(*select->get_attribute("value"), "c");
    EXPECT_TRUE(select->option(2)->is_pseudo_class_set("checked"));
    EXPECT_FALSE(select->option(1)->is_pseudo_class_set("checked"));
    EXPECT_EQ(changes, (std::vector<std::string>{"c"}));

    // Enter opens it too; Escape closes without a change; a click on an option chooses it.
    sync_box(*select);
    key(KI_RETURN);
    EXPECT_TRUE(select->is_open());
    key(KI_ESCAPE);
    EXPECT_FALSE(select->is_open());
    click(50, 20);
    sync_box(*select);
    // Moves the highlight from 2 to 1. Escape then drops it, so the selected index is still 2.
    key(KI_UP);
    key(KI_ESCAPE);
    sync_box(*select);
    EXPECT_EQ(select->selected_index(), 2);
    click(50, 20);
    sync_box(*select);
    click(50, 30 + 10); // first option (box at y 30..90)
    EXPECT_EQ(select->selected_index(), 0);
    EXPECT_FALSE(select->is_open());
    // Just the two commits are heard; opening, moving the highlight and Escape add nothing.
    EXPECT_EQ(changes, (std::vector<std::string>{"c", "a"}));
}

TEST_F(ControlsTest, HoverHandsTheElementsCursorToTheSystemInterface) {
    Element* button = doc->append_child(doc->create_element("div"));
    place(*button, 0, 0, 50, 50);
    button->computed_mutable().cursor = "pointer";
    Element* inner = button->append_child(doc->create_element("div"));
    place(*inner, 0, 0, 10, 10);
    inner->computed_mutable().cursor = "pointer";
    process_mouse_move(ctx, 20, 20, 0);
    process_mouse_move(ctx, 5, 5, 0); // same cursor: not sent again
    process_mouse_move(ctx, 100, 100, 0);
    // Three moves give two entries: the inner element asks for the same cursor as its parent, and
    // leaving both for the document sends one more.
    EXPECT_EQ(system.cursors, (std::vector<std::string>{"pointer", ""}));
}

TEST_F(ControlsTest, MousePlacesTheCaretAndDragSelects) {
    FontEngine fonts;
    ASSERT_TRUE(fonts.load_face(paint_test::font_path("DejaVuSans.ttf")));
    ctx.set_font_metrics(&fonts);
    auto* field = dynamic_cast<ElementTextInput*>(doc->append_child(doc->create_element("input")));
    place(*field, 10, 10, 200, 20);
    field->computed_mutable().font_size = 16;
    field->set_attribute("value", "abcdef");
    // Resolved from the field's own font request, so the width measured here is the one the field
    // uses to place its letters.
    const FontFaceHandle face = fonts.resolve(field->computed().font_request());
    const float after_abc = 10 + fonts.string_width(face, "abc", 0);
    // One pixel past the gap after "abc" is still closer to that gap than to the one after "d", so
    // the caret should land at 3.
    process_mouse_move(ctx, after_abc + 1, 15, 0);
    process_mouse_button_down(ctx, 0, 0);
    EXPECT_EQ(get_focus_element(ctx), field);
    EXPECT_EQ(field->caret(), 3u);
    // Still inside the field but well past the last letter, so the moving end goes to 6 while the
    // pressed end stays at 3.
    process_mouse_move(ctx, 190, 15, 0);
    process_mouse_button_up(ctx, 0, 0);
    EXPECT_EQ(field->selected_text(), "def");
    ctx.set_font_metrics(nullptr);
}
