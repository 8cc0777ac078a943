/*
 * Exposes the UI toolkit to mods as native functions that read their arguments from the console's
 * registers and stack and write results back to them. A typical call turns a handle into a style
 * or element, checks any console address it was given, forwards to the widget's method and returns
 * a handle or value in v0. Contexts come first: widgets are created in one, and the handle for the
 * root means the root element of the context concerned. Bad arguments caught here end the program
 * through mod_fatal, while misuse of contexts goes to context_error. The tables at the end pair
 * the functions with their export names, and register_ui_exports hands them to the mod system.
 */
#include "tarvoui/api/mod_api.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <variant>

#include "ostrel/error.hpp"
#include "tarvo/heap.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/rdram.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/radio.hpp"
#include "tarvoui/elements/slider.hpp"
#include "tarvoui/elements/text_input.hpp"
#include "tarvoui/ui_context.hpp"
#include "tarvoui/ui_runtime.hpp"
#include "mod_api_support.hpp"

namespace tarvoui {

namespace kit = tarvo::kit;
using tarvo::cpu_context;

namespace api_detail {

// Shows the text to the user, then exits with status 1, recording the export's name and the line
// the caller passed. The callers' checks have no return path after this call; they count on it not
// coming back.
void mod_fatal(const char* export_name, int line, std::string_view text) {
  message_box(text);
  ostrel::exit_with_status("lib/TarvoFrontend/tarvoui/src/api/mod_api", line, export_name, 1);
}

// Whether `count` bytes from `address` lie inside the committed console RAM. An address just past
// the end passes with a count of 0 only.
bool console_range_valid_impl(std::uint32_t address, std::uint64_t count) {
  // Must come before the subtraction, which is unsigned and would turn an address below the base
  // into a huge offset.
  if (address < tarvo::rdram_base_vram) return false;
  const std::uint64_t offset = address - tarvo::rdram_base_vram;
  // Compares the count with the room left instead of adding it to the offset, so a very large
  // 64-bit count cannot wrap round and pass. The first test keeps that subtraction from going
  // below zero.
  return offset <= tarvo::rdram_committed_size && count <= tarvo::rdram_committed_size - offset;
}

// The root handle stands for no stored resource; it is answered with the root element of the
// context open on the calling thread. Other handles are looked up and may name a plain style as
// well as an element, which is why callers that need an element use resolve_element.
Style* resolve_style(std::uint32_t handle) {
  if (handle == handle_root) return get_current_context().get_root_element();
  return ContextId::get_resource(ResourceId{handle});
}

// Like resolve_style, but ends the program with the caller's text for the empty handle, for a
// handle that resolves to null and for a style that is no element. The cast at the end is valid
// only because of the is_element test.
Element* resolve_element(std::uint32_t handle, const char* export_name, int line, std::string_view failure) {
  if (handle == handle_none) mod_fatal(export_name, line, failure);
  Style* s = resolve_style(handle);
  if (s == nullptr || !s->is_element()) mod_fatal(export_name, line, failure);
  return static_cast<Element*>(s);
}

// Differs from resolve_element in two ways: the empty handle is allowed and means no parent, and
// the root is that of the context passed in, not of the one open on the thread.
Element* resolve_parent(ContextId context, std::uint32_t handle) {
  if (handle == handle_none) return nullptr;
  if (handle == handle_root) return context.get_root_element();
  Style* s = ContextId::get_resource(ResourceId{handle});
  // A style cannot hold children.
  if (!s->is_element()) context_error(ContextErrorType::GetResourceFailed);
  return static_cast<Element*>(s);
}

}  // namespace api_detail

using namespace api_detail;

namespace {

// Argument positions for arg and farg. They are not the register names kit::a0 to kit::a3, which
// go to kit::reg_u32; the two sets must not be mixed.
constexpr int a0 = 0, a1 = 1, a2 = 2, a3 = 3;

// Positions 0 to 3 are register arguments and need no check. From 4 on the value lies on the
// caller's stack at sp + 4 * i, so position 6 is at sp + 24, and sp is under the mod's control:
// the four bytes are checked before they are loaded.
std::uint32_t arg(const std::uint8_t* rdram, const cpu_context* ctx, int i) {
  if (i >= 4) {
    const std::uint32_t address = kit::reg_u32(ctx, kit::sp) + 4u * static_cast<std::uint32_t>(i);
    if (!console_range_valid_impl(address, 4)) {
      mod_fatal("tarvoui", __LINE__, "Fatal error in mod - stack argument outside console memory");
    }
  }
  return kit::arg_u32(rdram, ctx, i);
}
// Floats arrive as raw bits in integer slots, so the bits are reinterpreted, not converted:
// 0x3F800000 gives 1.0.
float farg(const std::uint8_t* rdram, const cpu_context* ctx, int i) { return std::bit_cast<float>(arg(rdram, ctx, i)); }
void ret(cpu_context* ctx, std::uint32_t v) { kit::set_reg(ctx, kit::v0, v); }

// Toward zero through a 64-bit integer, keeping the low 32 bits; NaN gives 0 and values beyond
// the 64-bit range the nearest end (a plain cast of those would be undefined).
std::uint32_t truncate_to_u32(double v) {
  if (std::isnan(v)) return 0;
  // A double cannot hold this number and rounds it to 2^63, which is the first value the 64-bit
  // cast could not take; hence the comparison below is `>=`.
  constexpr double limit = 9223372036854775807.0;
  // The low half of the largest 64-bit integer is 0xFFFFFFFF; that of the smallest, in the next
  // case, is 0.
  if (v >= limit) return static_cast<std::uint32_t>(std::numeric_limits<std::int64_t>::max());
  if (v <= -limit) return static_cast<std::uint32_t>(std::numeric_limits<std::int64_t>::min());
  // Examples: 2.75 gives 2, -1.9 gives 0xFFFFFFFF (the low bits of -1), and 4294967298.5 gives 2.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

// Colours are passed by address, not by value: four consecutive bytes, handed to the colour in
// address order.
engine::Colourb colour_arg(const std::uint8_t* rdram, std::uint32_t address) {
  if (!console_range_valid_impl(address, 4)) {
    mod_fatal("tarvoui", __LINE__, "Fatal error in mod - colour argument outside console memory");
  }
  return engine::Colourb{kit::load_u8(rdram, address), kit::load_u8(rdram, address + 1), kit::load_u8(rdram, address + 2),
                         kit::load_u8(rdram, address + 3)};
}

// Checks the context first (errors 6 and 7), then resolves the parent, then builds.
template <typename T, typename... Args>
ResourceId create_widget(std::uint32_t context_handle, std::uint32_t parent_handle, Args&&... args) {
  // The id is obtained first because the widget's constructor takes it. The context then receives
  // the finished widget through a unique_ptr and owns it; callers that need the object again look
  // it up by the returned id.
  ContextId context{context_handle};
  const ResourceId id = context.check_create(true);
  Element* parent = resolve_parent(context, parent_handle);
  context.add_resource(id, std::make_unique<T>(id, parent, std::forward<Args>(args)...));
  return id;
}

// --- Contexts ----------------------------------------------------------------------------------

void tarvoui_create_context(std::uint8_t*, cpu_context* ctx) {
  // The calling thread must have no context open: open() of the new one reports it.
  ContextId open = ContextId::close_current();
  // close_current also serves as the query for an open context. If there was one, it has just been
  // closed, so it is opened again before the error is reported.
  if (open.slot_id != handle_none) {
    open.open();
    context_error(ContextErrorType::OpenWithoutClose);
  }
  const ContextId created = create_context();
  ret(ctx, created.slot_id);
}
void tarvoui_open_context(std::uint8_t*, cpu_context* ctx) { ContextId{kit::reg_u32(ctx, kit::a0)}.open(); }
void tarvoui_close_context(std::uint8_t*, cpu_context* ctx) { ContextId{kit::reg_u32(ctx, kit::a0)}.close(); }
void tarvoui_context_root(std::uint8_t*, cpu_context* ctx) { ret(ctx, handle_root); }
void tarvoui_show_context(std::uint8_t*, cpu_context* ctx) { show_context(ContextId{kit::reg_u32(ctx, kit::a0)}); }
void tarvoui_hide_context(std::uint8_t*, cpu_context* ctx) { hide_context(ContextId{kit::reg_u32(ctx, kit::a0)}); }
// Any non-zero second argument switches capturing on; the mouse variant below reads its flag the
// same way.
void tarvoui_set_context_captures_input(std::uint8_t*, cpu_context* ctx) {
  ContextId{kit::reg_u32(ctx, kit::a0)}.set_captures_input(kit::reg_u32(ctx, kit::a1) != 0);
}
void tarvoui_set_context_captures_mouse(std::uint8_t*, cpu_context* ctx) {
  ContextId{kit::reg_u32(ctx, kit::a0)}.set_captures_mouse(kit::reg_u32(ctx, kit::a1) != 0);
}

// --- Creating ----------------------------------------------------------------------------------

void tarvoui_create_style(std::uint8_t*, cpu_context* ctx) {
  // A style has no parent, so the context makes it directly instead of through create_widget.
  ret(ctx, ContextId{kit::reg_u32(ctx, kit::a0)}.create_style()->get_resource_id().id);
}
void tarvoui_create_element(std::uint8_t* rdram, cpu_context* ctx) {
  ret(ctx, create_widget<Element>(arg(rdram, ctx, a0), arg(rdram, ctx, a1)).id);
}
// Takes the parent in a0 and the child in a1. The parent may be the root handle. Naming a child
// that the parent does not hold is fatal, not ignored.
void tarvoui_destroy_element(std::uint8_t* rdram, cpu_context* ctx) {
  const std::uint32_t parent_handle = arg(rdram, ctx, a0);
  const std::uint32_t child = arg(rdram, ctx, a1);
  Style* parent = resolve_style(parent_handle);
  if (parent == nullptr || !parent->is_element()) {
    mod_fatal("tarvoui_destroy_element", __LINE__,
              "Fatal error in mod - attempted to remove child from non-element or element not found in context");
  }
  if (!static_cast<Element*>(parent)->remove_child(ResourceId{child}, true)) {
    mod_fatal("tarvoui_destroy_element", __LINE__, "Fatal error in mod - attempted to remove child from wrong parent");
  }
}
void tarvoui_create_button(std::uint8_t* rdram, cpu_context* ctx) {
  const std::uint32_t c = arg(rdram, ctx, a0), p = arg(rdram, ctx, a1);
  // The text is read before the widget is built, so a string that runs out of console RAM stops
  // the call with nothing created. The label below keeps the same order.
  const std::string text = string_arg(rdram, arg(rdram, ctx, a2));
  const auto style = static_cast<ButtonStyle>(arg(rdram, ctx, a3));
  ret(ctx, create_widget<Button>(c, p, text, style, 72u).id);
}
void tarvoui_create_label(std::uint8_t* rdram, cpu_context* ctx) {
  const std::uint32_t c = arg(rdram, ctx, a0), p = arg(rdram, ctx, a1);
  const std::string text = string_arg(rdram, arg(rdram, ctx, a2));
  const auto style = static_cast<LabelStyle>(arg(rdram, ctx, a3));
  ret(ctx, create_widget<Label>(c, p, text, style).id);
}
// Text and password fields are the same widget; they differ only in the flag passed last, true
// here and false for the password field.
void tarvoui_create_textinput(std::uint8_t* rdram, cpu_context* ctx) {
  ret(ctx, create_widget<TextInput>(arg(rdram, ctx, a0), arg(rdram, ctx, a1), true).id);
}
void tarvoui_create_passwordinput(std::uint8_t* rdram, cpu_context* ctx) {
  ret(ctx, create_widget<TextInput>(arg(rdram, ctx, a0), arg(rdram, ctx, a1), false).id);
}
void tarvoui_create_labelradio(std::uint8_t* rdram, cpu_context* ctx) {
  const std::uint32_t c = arg(rdram, ctx, a0), p = arg(rdram, ctx, a1);
  // `options` is the address of an array of `count` 32-bit string addresses. With a count of 0 the
  // address is not looked at. The size is worked out in 64 bits, since 0x40000000 entries would
  // come to 0 bytes in 32.
  const std::uint32_t options = arg(rdram, ctx, a2), count = arg(rdram, ctx, a3);
  // The whole list must lie in console RAM before anything is made.
  if (count != 0 && !console_range_valid_impl(options, 4ull * count)) {
    mod_fatal("tarvoui_create_labelradio", __LINE__, "Fatal error in mod - radio option list outside console memory");
  }
  const ResourceId id = create_widget<Radio>(c, p);
  auto* radio = static_cast<Radio*>(ContextId::get_resource(id));
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entry 2 is read at options + 8. The range check above covered the array alone; string_arg
    // checks each string as it is reached, when the radio already exists.
    radio->add_option(string_arg(rdram, kit::load_u32(rdram, options + 4u * i)));
  }
  ret(ctx, id.id);
}
void tarvoui_create_slider(std::uint8_t* rdram, cpu_context* ctx) {
  const std::uint32_t c = arg(rdram, ctx, a0), p = arg(rdram, ctx, a1);
  const auto type = static_cast<SliderType>(arg(rdram, ctx, a2));
  // Only `min` still fits in a register; the other three come from the stack at sp + 16, sp + 20
  // and sp + 24. All are fetched before the slider is made, so a bad stack pointer is caught
  // first.
  const float min = farg(rdram, ctx, a3), max = farg(rdram, ctx, 4), step = farg(rdram, ctx, 5), value = farg(rdram, ctx, 6);
  const ResourceId id = create_widget<Slider>(c, p, type);
  auto* slider = static_cast<Slider*>(ContextId::get_resource(id));
  // Limits and step are set before the value, so that set_value meets the range the mod asked for
  // and not the slider's initial one.
  slider->set_min_value(min);
  slider->set_max_value(max);
  slider->set_step_value(step);
  slider->set_value(value);
  ret(ctx, id.id);
}

// --- Style setters -------------------------------------------------------------------------------

#define TARVOUI_LENGTH_SETTER(name)                                                        \
  void tarvoui_##name(std::uint8_t* rdram, cpu_context* ctx) {                             \
    resolve_style(arg(rdram, ctx, a0))->name(farg(rdram, ctx, a1), static_cast<Unit>(arg(rdram, ctx, a2))); \
  }
// For setters without a value, such as the automatic sizes and margins; the handle is the sole
// argument.
#define TARVOUI_PLAIN_SETTER(name) \
  void tarvoui_##name(std::uint8_t* rdram, cpu_context* ctx) { resolve_style(arg(rdram, ctx, a0))->name(); }
// The second argument is the address of the colour's four bytes, which colour_arg checks and
// reads.
#define TARVOUI_COLOUR_SETTER(name)                                               \
  void tarvoui_##name(std::uint8_t* rdram, cpu_context* ctx) {                    \
    Style* s = resolve_style(arg(rdram, ctx, a0));                                \
    s->name(colour_arg(rdram, arg(rdram, ctx, a1)));                              \
  }
// The second argument is cast to `type` as it stands, so the numbers mods pass are the
// enumerators' own values: reordering one of these enums changes what existing mods get.
#define TARVOUI_ENUM_SETTER(name, type) \
  void tarvoui_##name(std::uint8_t* rdram, cpu_context* ctx) { \
    resolve_style(arg(rdram, ctx, a0))->name(static_cast<type>(arg(rdram, ctx, a1))); \
  }
// For plain numbers without a unit; the second argument holds the float's bits.
#define TARVOUI_FLOAT_SETTER(name) \
  void tarvoui_##name(std::uint8_t* rdram, cpu_context* ctx) { resolve_style(arg(rdram, ctx, a0))->name(farg(rdram, ctx, a1)); }

// Each line defines one export named after the style method it calls: set_visibility gives
// tarvoui_set_visibility. The handle may be a style, an element or the root. Length setters take
// the float's bits in a1 and its unit in a2. A setter added here also needs its entry in
// element_exports and a new count in the assertion below that table. set_font_weight goes through
// the enum form only to pass its number as an unsigned integer.
TARVOUI_ENUM_SETTER(set_visibility, Visibility)
TARVOUI_ENUM_SETTER(set_position, Position)
TARVOUI_LENGTH_SETTER(set_left)
TARVOUI_LENGTH_SETTER(set_top)
TARVOUI_LENGTH_SETTER(set_right)
TARVOUI_LENGTH_SETTER(set_bottom)
TARVOUI_LENGTH_SETTER(set_width)
TARVOUI_PLAIN_SETTER(set_width_auto)
TARVOUI_LENGTH_SETTER(set_height)
TARVOUI_PLAIN_SETTER(set_height_auto)
TARVOUI_LENGTH_SETTER(set_min_width)
TARVOUI_LENGTH_SETTER(set_min_height)
TARVOUI_LENGTH_SETTER(set_max_width)
TARVOUI_LENGTH_SETTER(set_max_height)
TARVOUI_LENGTH_SETTER(set_padding)
TARVOUI_LENGTH_SETTER(set_padding_left)
TARVOUI_LENGTH_SETTER(set_padding_top)
TARVOUI_LENGTH_SETTER(set_padding_right)
TARVOUI_LENGTH_SETTER(set_padding_bottom)
TARVOUI_LENGTH_SETTER(set_margin)
TARVOUI_LENGTH_SETTER(set_margin_left)
TARVOUI_LENGTH_SETTER(set_margin_top)
TARVOUI_LENGTH_SETTER(set_margin_right)
TARVOUI_LENGTH_SETTER(set_margin_bottom)
TARVOUI_PLAIN_SETTER(set_margin_auto)
TARVOUI_PLAIN_SETTER(set_margin_left_auto)
TARVOUI_PLAIN_SETTER(set_margin_top_auto)
TARVOUI_PLAIN_SETTER(set_margin_right_auto)
TARVOUI_PLAIN_SETTER(set_margin_bottom_auto)
TARVOUI_LENGTH_SETTER(set_border_width)
TARVOUI_LENGTH_SETTER(set_border_left_width)
TARVOUI_LENGTH_SETTER(set_border_top_width)
TARVOUI_LENGTH_SETTER(set_border_right_width)
TARVOUI_LENGTH_SETTER(set_border_bottom_width)
TARVOUI_LENGTH_SETTER(set_border_radius)
TARVOUI_LENGTH_SETTER(set_border_top_left_radius)
TARVOUI_LENGTH_SETTER(set_border_top_right_radius)
TARVOUI_LENGTH_SETTER(set_border_bottom_left_radius)
TARVOUI_LENGTH_SETTER(set_border_bottom_right_radius)
TARVOUI_COLOUR_SETTER(set_background_color)
TARVOUI_COLOUR_SETTER(set_border_color)
TARVOUI_COLOUR_SETTER(set_border_left_color)
TARVOUI_COLOUR_SETTER(set_border_top_color)
TARVOUI_COLOUR_SETTER(set_border_right_color)
TARVOUI_COLOUR_SETTER(set_border_bottom_color)
TARVOUI_COLOUR_SETTER(set_color)
TARVOUI_ENUM_SETTER(set_cursor, Cursor)
TARVOUI_FLOAT_SETTER(set_opacity)
TARVOUI_ENUM_SETTER(set_display, Display)
TARVOUI_ENUM_SETTER(set_justify_content, JustifyContent)
TARVOUI_FLOAT_SETTER(set_flex_grow)
TARVOUI_FLOAT_SETTER(set_flex_shrink)
TARVOUI_PLAIN_SETTER(set_flex_basis_auto)
TARVOUI_LENGTH_SETTER(set_flex_basis)
TARVOUI_ENUM_SETTER(set_flex_direction, FlexDirection)
TARVOUI_ENUM_SETTER(set_align_items, AlignItems)
TARVOUI_ENUM_SETTER(set_overflow, Overflow)
TARVOUI_ENUM_SETTER(set_overflow_x, Overflow)
TARVOUI_ENUM_SETTER(set_overflow_y, Overflow)
TARVOUI_LENGTH_SETTER(set_font_size)
TARVOUI_LENGTH_SETTER(set_letter_spacing)
TARVOUI_LENGTH_SETTER(set_line_height)
TARVOUI_ENUM_SETTER(set_font_style, FontStyle)
TARVOUI_ENUM_SETTER(set_font_weight, std::uint32_t)
TARVOUI_ENUM_SETTER(set_text_align, TextAlign)
TARVOUI_LENGTH_SETTER(set_gap)
TARVOUI_LENGTH_SETTER(set_row_gap)
TARVOUI_LENGTH_SETTER(set_column_gap)
TARVOUI_ENUM_SETTER(set_drag, Drag)
TARVOUI_ENUM_SETTER(set_tab_index, TabIndex)

#undef TARVOUI_LENGTH_SETTER
#undef TARVOUI_PLAIN_SETTER
#undef TARVOUI_COLOUR_SETTER
#undef TARVOUI_ENUM_SETTER
#undef TARVOUI_FLOAT_SETTER

void tarvoui_set_text(std::uint8_t* rdram, cpu_context* ctx) {
  // The element is resolved before the string is read, so with both wrong the message is the one
  // about the element.
  Element* e = resolve_element(arg(rdram, ctx, a0), "tarvoui_set_text", __LINE__,
                               "Fatal error in mod - attempted to set text of non-element or element not found in context");
  e->set_text(string_arg(rdram, arg(rdram, ctx, a1)));
}

// --- Input values --------------------------------------------------------------------------------

constexpr std::string_view get_value_failure =
    "Fatal error in mod - attempted to get value of non-element or element not found in context";
constexpr std::string_view set_value_failure =
    "Fatal error in mod - attempted to set value of non-element or element not found in context";

// Returns the value as an unsigned integer whichever number type the widget holds; floating values
// are cut by truncate_to_u32. A value that is none of the three types gives 0.
void tarvoui_get_input_value_u32(std::uint8_t* rdram, cpu_context* ctx) {
  Element* e = resolve_element(arg(rdram, ctx, a0), "tarvoui_get_input_value_u32", __LINE__, get_value_failure);
  const ElementValue v = e->get_input_value();
  std::uint32_t out = 0;
  if (const auto* u = std::get_if<std::uint32_t>(&v)) out = *u;
  else if (const auto* f = std::get_if<float>(&v)) out = truncate_to_u32(*f);
  else if (const auto* d = std::get_if<double>(&v)) out = truncate_to_u32(*d);
  ret(ctx, out);
}
void tarvoui_get_input_value_float(std::uint8_t* rdram, cpu_context* ctx) {
  Element* e = resolve_element(arg(rdram, ctx, a0), "tarvoui_get_input_value_float", __LINE__, get_value_failure);
  const ElementValue v = e->get_input_value();
  float out = 0.0f;
  // Integers above 2^24 may be rounded: 16777217 comes out as 16777216.
  if (const auto* u = std::get_if<std::uint32_t>(&v)) out = static_cast<float>(*u);
  else if (const auto* f = std::get_if<float>(&v)) out = *f;
  else if (const auto* d = std::get_if<double>(&v)) out = static_cast<float>(*d);
  // A float result goes back in floating-point register 0, not in v0.
  kit::set_fpr_f32(ctx, 0, out);
}
// Returns the console address of a new copy of the text, or 0 on failure. An empty text still gets
// its one byte for the terminator, so 0 does not mean empty. The copy is left allocated for the
// mod; nothing here frees it.
void tarvoui_get_input_text(std::uint8_t* rdram, cpu_context* ctx) {
  Element* e = resolve_element(
      arg(rdram, ctx, a0), "tarvoui_get_input_text", __LINE__,
      "Fatal error in mod - attempted to get input text of non-element or element not found in context");
  const std::string text = e->get_input_text();
  // No room in the heap (or a text longer than it could ever hold): nothing is written.
  if (text.size() >= 0xFFFFFFFFu) {
    ret(ctx, 0);
    return;
  }
  // The size test above keeps this sum within 32 bits: the longest text let through has 0xFFFFFFFE
  // bytes and asks for 0xFFFFFFFF.
  void* copy = tarvo::heap_alloc_ptr(rdram, static_cast<std::uint32_t>(text.size() + 1));
  if (copy == nullptr) {
    ret(ctx, 0);
    return;
  }
  // The heap answers with a host pointer. Its distance from the start of RAM plus the base address
  // is the address the mod can use.
  const auto address =
      static_cast<std::uint32_t>(static_cast<std::uint8_t*>(copy) - rdram) + tarvo::rdram_base_vram;
  for (std::size_t i = 0; i < text.size(); ++i) {
    kit::store_u8(rdram, address + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(text[i]));
  }
  // The bytes were written without a terminator, which strings in console RAM need: string_arg,
  // for one, finds their end by it.
  kit::store_u8(rdram, address + static_cast<std::uint32_t>(text.size()), 0);
  ret(ctx, address);
}
void tarvoui_set_input_value_u32(std::uint8_t* rdram, cpu_context* ctx) {
  Element* e = resolve_element(arg(rdram, ctx, a0), "tarvoui_set_input_value_u32", __LINE__, set_value_failure);
  // The type is named outright so that the value is stored as an integer; the float setter below
  // does the same for float. The getters above choose their conversion by that stored type.
  e->set_input_value(ElementValue(std::in_place_type<std::uint32_t>, arg(rdram, ctx, a1)));
}
void tarvoui_set_input_value_float(std::uint8_t* rdram, cpu_context* ctx) {
  Element* e = resolve_element(arg(rdram, ctx, a0), "tarvoui_set_input_value_float", __LINE__, set_value_failure);
  e->set_input_value(ElementValue(std::in_place_type<float>, farg(rdram, ctx, a1)));
}
void tarvoui_set_input_text(std::uint8_t* rdram, cpu_context* ctx) {
  Element* e = resolve_element(
      arg(rdram, ctx, a0), "tarvoui_set_input_text", __LINE__,
      "Fatal error in mod - attempted to set input text of non-element or element not found in context");
  e->set_input_text(string_arg(rdram, arg(rdram, ctx, a1)));
}

// --- Navigation and callbacks --------------------------------------------------------------------

constexpr std::string_view nav_failure =
    "Fatal error in mod - attempted to set navigation on non-element or element not found in context";

// Shared start of the navigation setters. `name` and `line` come from the calling export, so that
// a failure is recorded under that export and not under this helper.
Element* nav_element(std::uint8_t* rdram, cpu_context* ctx, const char* name, int line) {
  get_current_context();  // error 5 before the element is looked at
  return resolve_element(arg(rdram, ctx, a0), name, line, nav_failure);
}
void tarvoui_set_nav_auto(std::uint8_t* rdram, cpu_context* ctx) {
  nav_element(rdram, ctx, "tarvoui_set_nav_auto", __LINE__)->set_nav_auto(static_cast<NavDirection>(arg(rdram, ctx, a1)));
}
void tarvoui_set_nav_none(std::uint8_t* rdram, cpu_context* ctx) {
  nav_element(rdram, ctx, "tarvoui_set_nav_none", __LINE__)->set_nav_none(static_cast<NavDirection>(arg(rdram, ctx, a1)));
}
// Arguments are the element, the direction and the target, in that order. The target must be an
// element too, and the empty handle is fatal; removing a link has its own export,
// tarvoui_set_nav_none.
void tarvoui_set_nav(std::uint8_t* rdram, cpu_context* ctx) {
  Element* e = nav_element(rdram, ctx, "tarvoui_set_nav", __LINE__);
  Element* target = resolve_element(
      arg(rdram, ctx, a2), "tarvoui_set_nav", __LINE__,
      "Fatal error in mod - attempted to set element navigation to non-element or target element not found in context");
  e->set_nav(static_cast<NavDirection>(arg(rdram, ctx, a1)), target);
}
void tarvoui_register_callback(std::uint8_t* rdram, cpu_context* ctx) {
  // The callback is registered together with the id of the context open now, so a mod must have
  // one open when it calls this. The last two arguments are passed on as they are.
  const ContextId open = get_current_context();
  Element* e = resolve_element(
      arg(rdram, ctx, a0), "tarvoui_register_callback", __LINE__,
      "Fatal error in mod - attempted to register callback on non-element or element not found in context");
  e->register_callback(open.slot_id, arg(rdram, ctx, a1), arg(rdram, ctx, a2));
}

// Makes the name and the pointer from one token, so the two cannot drift apart.
#define TARVOUI_EXPORT(name) {#name, &name}

// The functions mods can reach by name. One that is defined above but not entered here is not
// registered.
const ModExport element_exports[] = {
    TARVOUI_EXPORT(tarvoui_create_context),
    TARVOUI_EXPORT(tarvoui_open_context),
    TARVOUI_EXPORT(tarvoui_close_context),
    TARVOUI_EXPORT(tarvoui_context_root),
    TARVOUI_EXPORT(tarvoui_show_context),
    TARVOUI_EXPORT(tarvoui_hide_context),
    TARVOUI_EXPORT(tarvoui_set_context_captures_input),
    TARVOUI_EXPORT(tarvoui_set_context_captures_mouse),
    TARVOUI_EXPORT(tarvoui_create_style),
    TARVOUI_EXPORT(tarvoui_create_element),
    TARVOUI_EXPORT(tarvoui_destroy_element),
    TARVOUI_EXPORT(tarvoui_create_button),
    TARVOUI_EXPORT(tarvoui_create_label),
    TARVOUI_EXPORT(tarvoui_create_textinput),
    TARVOUI_EXPORT(tarvoui_create_passwordinput),
    TARVOUI_EXPORT(tarvoui_create_labelradio),
    TARVOUI_EXPORT(tarvoui_create_slider),
    TARVOUI_EXPORT(tarvoui_set_visibility),
    TARVOUI_EXPORT(tarvoui_set_position),
    TARVOUI_EXPORT(tarvoui_set_left),
    TARVOUI_EXPORT(tarvoui_set_top),
    TARVOUI_EXPORT(tarvoui_set_right),
    TARVOUI_EXPORT(tarvoui_set_bottom),
    TARVOUI_EXPORT(tarvoui_set_width),
    TARVOUI_EXPORT(tarvoui_set_width_auto),
    TARVOUI_EXPORT(tarvoui_set_height),
    TARVOUI_EXPORT(tarvoui_set_height_auto),
    TARVOUI_EXPORT(tarvoui_set_min_width),
    TARVOUI_EXPORT(tarvoui_set_min_height),
    TARVOUI_EXPORT(tarvoui_set_max_width),
    TARVOUI_EXPORT(tarvoui_set_max_height),
    TARVOUI_EXPORT(tarvoui_set_padding),
    TARVOUI_EXPORT(tarvoui_set_padding_left),
    TARVOUI_EXPORT(tarvoui_set_padding_top),
    TARVOUI_EXPORT(tarvoui_set_padding_right),
    TARVOUI_EXPORT(tarvoui_set_padding_bottom),
    TARVOUI_EXPORT(tarvoui_set_margin),
    TARVOUI_EXPORT(tarvoui_set_margin_left),
    TARVOUI_EXPORT(tarvoui_set_margin_top),
    TARVOUI_EXPORT(tarvoui_set_margin_right),
    TARVOUI_EXPORT(tarvoui_set_margin_bottom),
    TARVOUI_EXPORT(tarvoui_set_margin_auto),
    TARVOUI_EXPORT(tarvoui_set_margin_left_auto),
    TARVOUI_EXPORT(tarvoui_set_margin_top_auto),
    TARVOUI_EXPORT(tarvoui_set_margin_right_auto),
    TARVOUI_EXPORT(tarvoui_set_margin_bottom_auto),
    TARVOUI_EXPORT(tarvoui_set_border_width),
    TARVOUI_EXPORT(tarvoui_set_border_left_width),
    TARVOUI_EXPORT(tarvoui_set_border_top_width),
    TARVOUI_EXPORT(tarvoui_set_border_right_width),
    TARVOUI_EXPORT(tarvoui_set_border_bottom_width),
    TARVOUI_EXPORT(tarvoui_set_border_radius),
    TARVOUI_EXPORT(tarvoui_set_border_top_left_radius),
    TARVOUI_EXPORT(tarvoui_set_border_top_right_radius),
    TARVOUI_EXPORT(tarvoui_set_border_bottom_left_radius),
    TARVOUI_EXPORT(tarvoui_set_border_bottom_right_radius),
    TARVOUI_EXPORT(tarvoui_set_background_color),
    TARVOUI_EXPORT(tarvoui_set_border_color),
    TARVOUI_EXPORT(tarvoui_set_border_left_color),
    TARVOUI_EXPORT(tarvoui_set_border_top_color),
    TARVOUI_EXPORT(tarvoui_set_border_right_color),
    TARVOUI_EXPORT(tarvoui_set_border_bottom_color),
    TARVOUI_EXPORT(tarvoui_set_color),
    TARVOUI_EXPORT(tarvoui_set_cursor),
    TARVOUI_EXPORT(tarvoui_set_opacity),
    TARVOUI_EXPORT(tarvoui_set_display),
    TARVOUI_EXPORT(tarvoui_set_justify_content),
    TARVOUI_EXPORT(tarvoui_set_flex_grow),
    TARVOUI_EXPORT(tarvoui_set_flex_shrink),
    TARVOUI_EXPORT(tarvoui_set_flex_basis_auto),
    TARVOUI_EXPORT(tarvoui_set_flex_basis),
    TARVOUI_EXPORT(tarvoui_set_flex_direction),
    TARVOUI_EXPORT(tarvoui_set_align_items),
    TARVOUI_EXPORT(tarvoui_set_overflow),
    TARVOUI_EXPORT(tarvoui_set_overflow_x),
    TARVOUI_EXPORT(tarvoui_set_overflow_y),
    TARVOUI_EXPORT(tarvoui_set_text),
    TARVOUI_EXPORT(tarvoui_set_font_size),
    TARVOUI_EXPORT(tarvoui_set_letter_spacing),
    TARVOUI_EXPORT(tarvoui_set_line_height),
    TARVOUI_EXPORT(tarvoui_set_font_style),
    TARVOUI_EXPORT(tarvoui_set_font_weight),
    TARVOUI_EXPORT(tarvoui_set_text_align),
    TARVOUI_EXPORT(tarvoui_set_gap),
    TARVOUI_EXPORT(tarvoui_set_row_gap),
    TARVOUI_EXPORT(tarvoui_set_column_gap),
    TARVOUI_EXPORT(tarvoui_set_drag),
    TARVOUI_EXPORT(tarvoui_set_tab_index),
    TARVOUI_EXPORT(tarvoui_get_input_value_u32),
    TARVOUI_EXPORT(tarvoui_get_input_value_float),
    TARVOUI_EXPORT(tarvoui_get_input_text),
    TARVOUI_EXPORT(tarvoui_set_input_value_u32),
    TARVOUI_EXPORT(tarvoui_set_input_value_float),
    TARVOUI_EXPORT(tarvoui_set_input_text),
    TARVOUI_EXPORT(tarvoui_set_nav_auto),
    TARVOUI_EXPORT(tarvoui_set_nav_none),
    TARVOUI_EXPORT(tarvoui_set_nav),
    TARVOUI_EXPORT(tarvoui_register_callback),
};
// Stops the build when an entry is added or dropped without the number being changed with it.
static_assert(std::size(element_exports) == 98);

#undef TARVOUI_EXPORT

}  // namespace

// Reads a zero-terminated string in two passes: the first finds the length, the second copies. The
// bytes are taken as they are, without any change of encoding, and a zero first byte gives an
// empty string.
std::string string_arg(const std::uint8_t* rdram, std::uint32_t address) {
  std::size_t length = 0;
  for (;;) {
    // Checked before each load, with length + 1 to include the byte about to be read. A string
    // without a terminator therefore ends in the fatal error at the end of RAM and is not read
    // past it.
    if (!console_range_valid_impl(address, length + 1)) {
      mod_fatal("tarvoui", __LINE__, "Fatal error in mod - string argument runs outside console memory");
    }
    if (kit::load_u8(rdram, address + static_cast<std::uint32_t>(length)) == 0) break;
    ++length;
  }
  std::string out;
  out.reserve(length + 1);
  // Needs no check of its own: the first pass has covered these addresses.
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(static_cast<char>(kit::load_u8(rdram, address + static_cast<std::uint32_t>(i))));
  }
  return out;
}

// The public form of the check, which the code here and in image_api.cpp calls directly as
// console_range_valid_impl.
bool console_range_valid(std::uint32_t address, std::uint64_t count) { return console_range_valid_impl(address, count); }

// The table has static storage, so the pointer stays valid while the program runs. It leaves out
// the texture exports, which ui_image_exports returns.
const ModExport* ui_exports(std::size_t& count) {
  count = std::size(element_exports);
  return element_exports;
}

// Registers both tables, so one call is enough; the image exports need no separate call.
void register_ui_exports() {
  for (const ModExport& e : element_exports) tarvo::register_base_export(e.name, e.native);
  register_ui_image_exports();
}

}  // namespace tarvoui
