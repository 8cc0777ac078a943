// The UI natives that mod code calls: registration, argument reading from the register file
// and console RAM, handle rules, the image natives, and the fatal ends of misuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/heap.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoui/api/mod_api.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/radio.hpp"
#include "tarvoui/elements/slider.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/element.hpp"
#include "tarvoui/ui_context.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace tarvoui;
namespace kit = tarvo::kit;
using tarvo::kit::testing::ConsoleRam;

// Each test acts as mod code would: the fixture writes arguments into registers and console RAM,
// finds the native by name in the two export tables, runs it, and reads the result from the
// register file. The handles one call returns are passed to the next, so a context has to be
// opened before elements are made in it. RAM and registers are shared by the calls of one test.
// Misuse runs inside EXPECT_EXIT, in a child process, so what it opens or creates is not seen by
// the statements that follow.
constexpr std::uint32_t strings = 0x80100000u;
// Base of the stack arguments that call() writes, 1 MiB above the strings so that the two areas do
// not overlap.
constexpr std::uint32_t stack = 0x80200000u;

class ModApi : public uitest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    engine::initialise();
    // The texture test expects its first id to be 0, so ids handed out by an earlier test must be
    // forgotten here.
    reset_mod_textures_for_tests();
    // The result is dropped on purpose: images still queued from before would spoil the checks on
    // the queue's size.
    take_queued_images();
    // EXPECT_EXIT matches its pattern against the child's stderr, so the box text has to go there.
    // The BOX<...> frame lets a pattern pin where the message starts and ends. A string_view need
    // not end in a zero, hence the printed length.
    set_message_box_shower([](std::string_view text) {
      std::fprintf(stderr, "BOX<%.*s>\n", static_cast<int>(text.size()), text.data());
    });
    // Has to be the address call() uses for its later arguments, otherwise the natives would look
    // for them elsewhere.
    ctx = tarvo::kit::testing::make_context(stack);
  }
  void TearDown() override {
    set_message_box_shower(nullptr);
    take_queued_images();
    UiFixture::TearDown();
  }
  // Searches both tables from front to back; each table function returns its first entry and
  // writes the count into n. ADD_FAILURE is used because FAIL() returns without a value, which a
  // function returning a pointer cannot do.
  static ModNative native(std::string_view name) {
    using Table = const ModExport* (*)(std::size_t&);
    for (Table table : {Table(&ui_exports), Table(&ui_image_exports)}) {
      std::size_t n = 0;
      const ModExport* e = table(n);
      for (std::size_t i = 0; i < n; ++i)
        if (e[i].name == name) return e[i].native;
    }
    ADD_FAILURE() << "no native " << name;
    return nullptr;
  }
  // Calls a native with the first four arguments in a0..a3; returns v0.
  std::uint32_t call(std::string_view name, std::vector<std::uint32_t> args = {}) {
    // Registers without an argument here are not cleared and keep what earlier calls left in them.
    for (std::size_t i = 0; i < args.size() && i < 4; ++i) kit::set_reg(&ctx, kit::a0 + static_cast<int>(i), args[i]);
    // The MIPS convention leaves the first 16 stack bytes to a0..a3, so the fifth argument (i = 4)
    // goes to stack + 16 and the slider's seventh (i = 6) to stack + 24.
    for (std::size_t i = 4; i < args.size(); ++i) kit::store_u32(ram, stack + 4u * static_cast<std::uint32_t>(i), args[i]);
    native(name)(ram, &ctx);
    // A native that returns a float leaves it in a floating point register instead; such a test
    // ignores this value and reads ctx.
    return kit::reg_u32(&ctx, kit::v0);
  }
  // Returns the address so that the call can stand directly in an argument list. Two strings
  // needed at once must get different addresses, or the second overwrites the first.
  std::uint32_t text(const std::string& s, std::uint32_t at = strings) {
    ram.put_string(at, s);
    return at;
  }
  // Arguments travel as 32-bit words, so a float is passed by its bit pattern: 50.0f becomes
  // 0x42480000, not 50.
  static std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

  ConsoleRam ram;
  tarvo::cpu_context ctx{};
};

TEST_F(ModApi, RegistersEveryNativeInOrder) {
  std::size_t n = 0, m = 0;
  const ModExport* e = ui_exports(n);
  const ModExport* img = ui_image_exports(m);
  // ASSERT rather than EXPECT, because the fixed indexes below, up to 97, would read past the end
  // of a shorter table.
  ASSERT_EQ(n, 98u);
  ASSERT_EQ(m, 5u);
  // Samples at fixed positions: an entry added or dropped ahead of one of them shifts it and fails
  // here.
  EXPECT_STREQ(e[0].name, "tarvoui_create_context");
  EXPECT_STREQ(e[16].name, "tarvoui_create_slider");
  EXPECT_STREQ(e[76].name, "tarvoui_set_text");
  EXPECT_STREQ(e[88].name, "tarvoui_get_input_value_u32");
  EXPECT_STREQ(e[97].name, "tarvoui_register_callback");
  EXPECT_STREQ(img[0].name, "tarvoui_create_texture_rgba32");
  EXPECT_STREQ(img[4].name, "tarvoui_set_imageview_texture");
  register_ui_exports();
  // Compares function pointers, so a name registered with another native fails even though the
  // lookup finds something.
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(tarvo::overlays::get_base_export(e[i].name), e[i].native) << e[i].name;
  for (std::size_t i = 0; i < m; ++i) EXPECT_EQ(tarvo::overlays::get_base_export(img[i].name), img[i].native) << img[i].name;
}

TEST_F(ModApi, ContextsAndElements) {
  EXPECT_EQ(call("tarvoui_context_root"), handle_root);
  const std::uint32_t c = call("tarvoui_create_context");
  // Creating a context must not leave it open: the next open would then end the process, as the
  // misuse test shows.
  EXPECT_EQ(ContextId::close_current().slot_id, handle_none) << "left closed";
  call("tarvoui_open_context", {c});
  // As a parent, handle_none gives an element that hangs nowhere, while handle_root below stands
  // for the context's root element.
  const std::uint32_t loose = call("tarvoui_create_element", {c, handle_none});
  Element* e = ContextId::get_element(ResourceId{loose});
  EXPECT_EQ(e->get_parent(), nullptr);
  const std::uint32_t box = call("tarvoui_create_element", {c, handle_root});
  EXPECT_EQ(ContextId::get_element(ResourceId{box})->get_parent(), ContextId{c}.get_root_element());

  // A string across a word boundary, and a colour's four bytes in order.
  const std::uint32_t label = call("tarvoui_create_label", {c, box, text("Pond life", strings + 3), 1});
  ContextId{c}.process_updates();
  EXPECT_EQ(ContextId::get_element(ResourceId{label})->base()->text_content(), "Pond life");
  // Four different bytes, so any swapped channel would show. Offset 0x40 is clear of the label's
  // text, which ends at offset 12.
  ram.put_bytes(strings + 0x40, {0x11, 0x22, 0x33, 0x44});
  call("tarvoui_set_background_color", {label, strings + 0x40});
  const auto& p = ContextId::get_element(ResourceId{label})->properties().at(engine::PropertyId::BackgroundColor);
  EXPECT_EQ(*p.as_colour(), (engine::Colourb{0x11, 0x22, 0x33, 0x44}));
  // The last argument selects the unit; 2 has to come out as percent.
  call("tarvoui_set_width", {label, bits(50.0f), 2});
  EXPECT_EQ(ContextId::get_element(ResourceId{label})->properties().at(engine::PropertyId::Width).unit, engine::Unit::Percent);

  // Radio options in array order; an empty list gives none.
  ram.put_words(strings + 0x80, {text("one", strings + 0x100), text("two", strings + 0x110)});
  // The options are an array of string addresses with its length passed separately. The second
  // radio reuses the same array with length 0, so only the length may decide how many are read.
  auto* radio = static_cast<Radio*>(ContextId::get_element(ResourceId{call("tarvoui_create_labelradio", {c, box, strings + 0x80, 2})}));
  ASSERT_EQ(radio->get_options().size(), 2u);
  auto* empty = static_cast<Radio*>(ContextId::get_element(ResourceId{call("tarvoui_create_labelradio", {c, box, strings + 0x80, 0})}));
  EXPECT_TRUE(empty->get_options().empty());
  radio->set_input_value(ElementValue(std::in_place_type<std::uint32_t>, 1u));
  // The value was stored as the integer 1 and must be converted to 1.0f. Passing its bits through
  // would give about 1.4e-45 instead.
  call("tarvoui_get_input_value_float", {radio->get_resource_id().id});
  EXPECT_FLOAT_EQ(kit::fpr_f32(&ctx, 0), 1.0f);

  // The slider gets its range and step before its value, so the value snaps to the new step.
  const std::uint32_t s = call("tarvoui_create_slider", {c, box, 0, bits(0.0f), bits(10.0f), bits(0.1f), bits(2.7f)});
  auto* slider = static_cast<Slider*>(ContextId::get_element(ResourceId{s}));
  // With a step of 1 the value would have become 3. The tolerance is there because 2.7f and 0.1f
  // are not exact once widened to double.
  EXPECT_NEAR(slider->get_value(), 2.7, 1e-6);
  // The fraction is cut off, not rounded: 2.7 gives 2.
  EXPECT_EQ(call("tarvoui_get_input_value_u32", {s}), 2u);
  EXPECT_EQ(call("tarvoui_get_input_value_u32", {box}), 0u) << "a plain element has no value";
  // The minimum goes down first so that -2.5 lies within the range when it is set.
  slider->set_min_value(-10.0);
  slider->set_step_value(0.5);
  slider->set_value(-2.5);
  // -2.5 is cut to -2, whose low 32 bits are 0xFFFFFFFE. Converting a negative float straight to
  // an unsigned type is undefined in C++, so the value has to pass through a signed integer.
  EXPECT_EQ(call("tarvoui_get_input_value_u32", {s}), 0xFFFFFFFEu) << "toward zero, low 32 bits";
  call("tarvoui_set_input_value_u32", {label, 7});  // ignored by a label

  // Input text: a copy in the tarvo heap, just the terminating zero without a value.
  ASSERT_TRUE(tarvo::init_tarvo_heap(ram, 0x81000000u));
  // The native returns an address in console RAM, so even an empty text needs an allocation: one
  // byte holding the zero. An address of 0 would mean that no copy was made.
  const std::uint32_t copy = call("tarvoui_get_input_text", {box});
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(kit::load_u8(ram, copy), 0);
  call("tarvoui_set_input_text", {box, text("typed")});
  EXPECT_EQ(ram.get_string(call("tarvoui_get_input_text", {box})), "typed");
  tarvo::reset_tarvo_heap_for_tests();

  // The label, radios and slider were created under box and go with it. The loose element never
  // had a parent, so the root ends up with no children.
  call("tarvoui_destroy_element", {handle_root, box});
  EXPECT_TRUE(ContextId{c}.get_root_element()->get_children().empty());
  call("tarvoui_close_context", {c});
}

TEST_F(ModApi, CreatingInTheWrongContextEndsWithItsError) {
  // Both contexts are made in the parent process and are closed again, so every case below starts
  // with none open and can use their handles.
  const std::uint32_t a = call("tarvoui_create_context");
  const std::uint32_t b = call("tarvoui_create_context");
  EXPECT_EXIT(
      {
        call("tarvoui_open_context", {a});
        call("tarvoui_create_element", {b, handle_none});
      },
      ::testing::ExitedWithCode(1),
      "BOX<Fatal error in mod - Attempted to create a UI resource in a different UI context than the one that's open.>");
  // Context a exists, but the open above happened only in that child process, so here no context
  // is open.
  EXPECT_EXIT(call("tarvoui_create_button", {a, handle_none, text("x"), 0}), ::testing::ExitedWithCode(1),
              "Attempted to create a UI resource with no open UI context");
  // This native is not told a context and takes the open one, which is why the message differs
  // from the one for creating.
  EXPECT_EXIT(call("tarvoui_register_callback", {handle_root, 0x80001000u, 0}), ::testing::ExitedWithCode(1),
              "Attempted to get the current UI context with no UI context open");
  // The child hangs under one but is removed through two: the parent argument must be the real
  // parent, not just any element of the context.
  EXPECT_EXIT(
      {
        call("tarvoui_open_context", {a});
        const std::uint32_t one = call("tarvoui_create_element", {a, handle_root});
        const std::uint32_t two = call("tarvoui_create_element", {a, handle_root});
        const std::uint32_t child = call("tarvoui_create_element", {a, one});
        call("tarvoui_destroy_element", {two, child});
      },
      ::testing::ExitedWithCode(1), "BOX<Fatal error in mod - attempted to remove child from wrong parent>");
  // Creating a context opens it for a while, so it collides with a, which is still open.
  EXPECT_EXIT(
      {
        call("tarvoui_open_context", {a});
        call("tarvoui_create_context");
      },
      ::testing::ExitedWithCode(1), "Attempted to open a UI context without closing another UI context");
  EXPECT_EXIT(
      {
        call("tarvoui_open_context", {a});
        const std::uint32_t e = call("tarvoui_create_element", {a, handle_root});
        call("tarvoui_set_nav", {e, 1, handle_none});
      },
      ::testing::ExitedWithCode(1),
      "attempted to set element navigation to non-element or target element not found in context");
  // A style is a valid resource of the open context, so this reaches the check for non-elements
  // and not merely the one for an unknown handle.
  EXPECT_EXIT(
      {
        call("tarvoui_open_context", {a});
        const std::uint32_t style = call("tarvoui_create_style", {a});
        call("tarvoui_get_input_value_u32", {style});
      },
      ::testing::ExitedWithCode(1), "attempted to get value of non-element or element not found in context");
  // The pattern goes on past the line break: the name of the native that failed has to follow the
  // message.
  EXPECT_EXIT(
      {
        call("tarvoui_open_context", {a});
        call("tarvoui_set_text", {handle_none, text("x")});
      },
      ::testing::ExitedWithCode(1),
      "attempted to set text of non-element or element not found in context.*\n.*Function tarvoui_set_text");
}

TEST_F(ModApi, TexturesReadTheirBytesAndNeverReuseIds) {
  // A 2x1 texture reads exactly 8 bytes: the left pixel's RGBA, then the right one's.
  ram.put_bytes(strings, {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE});
  // 2 * 1 * 4 = 8 bytes are wanted; a read that goes too far would bring in the 0xEE bytes behind
  // them.
  EXPECT_EQ(call("tarvoui_create_texture_rgba32", {strings, 2, 1}), 0u);
  // Taking the images also empties the queue, so the next take holds only what was queued after
  // this one.
  std::vector<ImageFromBytes> queued = take_queued_images();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].name, "?/mod_api/0");
  EXPECT_TRUE(queued[0].rgba);
  EXPECT_EQ(queued[0].width, 2u);
  EXPECT_EQ(queued[0].height, 1u);
  EXPECT_EQ(queued[0].bytes, (std::vector<char>{1, 2, 3, 4, 5, 6, 7, 8}));

  EXPECT_EQ(call("tarvoui_create_texture_image_bytes", {strings, 0}), 1u) << "an empty file still gets an id";
  for (std::uint32_t i = 2; i <= 5; ++i) EXPECT_EQ(call("tarvoui_create_texture_image_bytes", {strings, 4}), i);
  queued = take_queued_images();
  // One empty file and four of 4 bytes, ids 1 to 5; index 1 is therefore the texture with id 2.
  ASSERT_EQ(queued.size(), 5u);
  EXPECT_EQ(queued[1].bytes, (std::vector<char>{1, 2, 3, 4}));
  // False marks the bytes as an image file still to be decoded, unlike the raw pixels above.
  EXPECT_FALSE(queued[1].rgba);
  // Destroys the newest id, the one a simple count of live textures would hand out again; the next
  // texture must still get 6.
  call("tarvoui_destroy_texture", {5});
  EXPECT_EQ(call("tarvoui_create_texture_image_bytes", {strings, 4}), 6u);
  EXPECT_EXIT(call("tarvoui_destroy_texture", {5}), ::testing::ExitedWithCode(1),
              "BOX<Fatal error in mod - attempted to destroy texture that doesn't exist!>(.|\n)*"
              "Function tarvoui_destroy_texture");

  // Image views name the texture; an unknown id is accepted.
  const std::uint32_t c = call("tarvoui_create_context");
  call("tarvoui_open_context", {c});
  // No texture 77 was ever created: the view only builds its source name from the number.
  const std::uint32_t view = call("tarvoui_create_imageview", {c, handle_root, 77});
  EXPECT_EQ(*ContextId::get_element(ResourceId{view})->base()->get_attribute("src"), "?/mod_api/77");
  call("tarvoui_set_imageview_texture", {view, 3});
  EXPECT_EQ(*ContextId::get_element(ResourceId{view})->base()->get_attribute("src"), "?/mod_api/3");
  EXPECT_EXIT(call("tarvoui_set_imageview_texture", {handle_none, 3}), ::testing::ExitedWithCode(1),
              "BOX<Fatal error in mod - attempted to set texture of non-element>");
  call("tarvoui_close_context", {c});
}

// Sizes whose byte count does not fit 32 bits (a 32-bit product would wrap to a small copy),
// zero sizes and pixels outside console RAM end the process before anything is copied.
TEST_F(ModApi, BadTextureSizesAreRefusedBeforeCopying) {
  struct Case {
    std::uint32_t address, width, height;
    const char* text;
  };
  // The two address cases test both ends of the range. From 0x9FFFFFFC there are 4 bytes left
  // before 0xA0000000, room for one pixel of the two, so checking only the start address would not
  // be enough.
  const Case cases[] = {
      {strings, 0x10000, 0x10000, "invalid dimensions"},  // 2^34 bytes, 0 in 32 bits
      {strings, 0x40000001, 1, "invalid dimensions"},     // 4 * width wraps to 4
      {strings, 0, 16, "invalid dimensions"},
      {strings, 16, 0, "invalid dimensions"},
      {0x9FFFFFFCu, 2, 1, "outside console memory"},
      {0x00001000u, 1, 1, "outside console memory"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(call("tarvoui_create_texture_rgba32", {c.address, c.width, c.height}), ::testing::ExitedWithCode(1),
                c.text)
        << c.width << "x" << c.height;
  }
  // 0x9FFFFFF0 + 0x20 = 0xA0000010, so the last 16 bytes lie outside.
  EXPECT_EXIT(call("tarvoui_create_texture_image_bytes", {0x9FFFFFF0u, 0x20}), ::testing::ExitedWithCode(1),
              "outside console memory");
  EXPECT_TRUE(take_queued_images().empty());
}

}  // namespace
