// Delivery of mods' UI callbacks: registered through the native, queued by element events,
// run on the console thread in queue order with the element, event record, user data and
// context, dropped when their context, element or code is gone, and never inside the UI frame.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "runtime_test_support.hpp"
#include "ui_test_support.hpp"
#include "tarvo/heap.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoui/api/mod_api.hpp"
#include "tarvoui/api/ui_callbacks.hpp"
#include "tarvoui/element.hpp"
#include "tarvoui/ui_context.hpp"

namespace {

using namespace tarvoui;
namespace kit = tarvo::kit;
using tarvo::kit::testing::ConsoleRam;

constexpr std::uint32_t stack_top = 0x80200000u;
constexpr std::uint32_t heap_vram = 0x81000000u;
constexpr std::uint32_t first_fn = 0x80F00000u;
constexpr std::uint32_t second_fn = 0x80F00010u;
constexpr std::uint32_t unloaded_fn = 0x80F00020u;

struct Delivered {
  int fn;
  std::uint32_t a0, a1, a2, a3, sp;
  std::array<std::uint32_t, ui_callback_event_words> words;
  std::string text;
};
std::vector<Delivered> g_delivered;
// Work a callback does on top of recording (queue further events, for one).
void (*g_during_callback)() = nullptr;

void record(int fn, std::uint8_t* rdram, tarvo::cpu_context* ctx) {
  Delivered d{fn, kit::reg_u32(ctx, kit::a0), kit::reg_u32(ctx, kit::a1), kit::reg_u32(ctx, kit::a2),
              kit::reg_u32(ctx, kit::a3), kit::reg_u32(ctx, kit::sp), {}, {}};
  for (std::uint32_t i = 0; i < ui_callback_event_words; ++i) d.words[i] = kit::load_u32(rdram, d.a1 + 4 * i);
  if (d.words[0] == static_cast<std::uint32_t>(EventType::Text)) {
    for (std::uint32_t i = 0; i < d.words[2]; ++i) d.text += static_cast<char>(kit::load_u8(rdram, d.words[1] + i));
    EXPECT_EQ(kit::load_u8(rdram, d.words[1] + d.words[2]), 0u) << "text is NUL-terminated";
  }
  g_delivered.push_back(d);
  // Registers a callback leaves behind must not reach the game.
  kit::set_reg(ctx, kit::v0, 0xDEAD);
  kit::set_reg(ctx, kit::a0, 0xBEEF);
  kit::set_reg(ctx, kit::t0, 0xF00D);
  if (g_during_callback != nullptr) g_during_callback();
}
extern "C" void ui_test_first_callback(std::uint8_t* rdram, tarvo::cpu_context* ctx) { record(1, rdram, ctx); }
extern "C" void ui_test_second_callback(std::uint8_t* rdram, tarvo::cpu_context* ctx) { record(2, rdram, ctx); }

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

class UiCallbacks : public uitest::RuntimeFixture {
protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    tarvo::overlays::add_loaded_function(first_fn, &ui_test_first_callback);
    tarvo::overlays::add_loaded_function(second_fn, &ui_test_second_callback);
    ASSERT_TRUE(tarvo::init_tarvo_heap(ram, heap_vram));
    set_ui_callback_consumer(true);
    take_queued_ui_callbacks();
    g_delivered.clear();
    g_during_callback = nullptr;
    cpu = kit::testing::make_context(stack_top);
    kit::set_reg(&cpu, kit::a0, 0x1111);
    kit::set_reg(&cpu, kit::v0, 0x2222);
    context = create_context();
  }
  void TearDown() override {
    g_during_callback = nullptr;
    set_ui_callback_consumer(false);
    tarvo::reset_tarvo_heap_for_tests();
    RuntimeFixture::TearDown();
  }
  Element* make_element() {
    uitest::Open open(context);
    return context.create_element<Element>(context.get_root_element());
  }
  // Registers through the mod native, with the context open as a mod would have it.
  void register_callback(Element* e, std::uint32_t fn, std::uint32_t userdata) {
    std::size_t n = 0;
    const ModExport* exports = ui_exports(n);
    ModNative native = nullptr;
    for (std::size_t i = 0; i < n; ++i)
      if (std::string_view(exports[i].name) == "tarvoui_register_callback") native = exports[i].native;
    ASSERT_NE(native, nullptr);
    uitest::Open open(context);
    tarvo::cpu_context mod = kit::testing::make_context(stack_top);
    kit::set_reg(&mod, kit::a0, e->get_resource_id().id);
    kit::set_reg(&mod, kit::a1, fn);
    kit::set_reg(&mod, kit::a2, userdata);
    native(ram, &mod);
  }
  void fire(Element* e, const Event& event) {
    uitest::Open open(context);
    e->handle_event(event);
  }
  UiCallbackRun drain() { return run_queued_ui_callbacks(ram, &cpu); }

  ConsoleRam ram;
  tarvo::cpu_context cpu{};
  ContextId context;
};

TEST_F(UiCallbacks, RunInQueueOrderOnceEachWithElementEventUserDataAndContext) {
  Element* a = make_element();
  Element* b = make_element();
  register_callback(a, first_fn, 7);
  register_callback(a, second_fn, 9);
  register_callback(b, first_fn, 8);

  struct Case {
    Element* element;
    Event event;
    std::array<std::uint32_t, ui_callback_event_words> words;  // text: address and length not compared
  };
  const std::vector<Case> cases = {
      {a, Event::click(1.5f, -2.0f), {1, bits(1.5f), bits(-2.0f), 0, 0}},
      {b, Event::focus(true), {2, 1, 0, 0, 0}},
      {b, Event::hover(false), {3, 0, 0, 0, 0}},
      {b, Event::enable(true), {4, 1, 0, 0, 0}},
      {b, Event::drag(3.0f, 4.0f, DragPhase::End), {5, bits(3.0f), bits(4.0f), 3, 0}},
      {b, Event::text("pond, 4 bytes+"), {6, 0, 0, 0, 0}},
      {b, Event::update(), {7, 0, 0, 0, 0}},
      {b, Event::navigate(NavDirection::Left), {8, 3, 0, 0, 0}},
      {b, Event::mouse_button(5.0f, 6.0f, MouseButton::Middle, true), {9, bits(5.0f), bits(6.0f), 2, 1}},
      {b, Event::menu_action(MenuAction::TabRight), {10, 6, 0, 0, 0}},
  };
  for (const Case& c : cases) fire(c.element, c.event);
  const tarvo::cpu_context before = cpu;

  const UiCallbackRun run = drain();
  EXPECT_EQ(run.ran, cases.size() + 1);  // a's click reaches both of its callbacks
  EXPECT_EQ(run.dropped, 0u);
  ASSERT_EQ(g_delivered.size(), cases.size() + 1);

  // a's two callbacks in registration order, then b's events in the order they came.
  EXPECT_EQ(g_delivered[0].fn, 1);
  EXPECT_EQ(g_delivered[0].a2, 7u);
  EXPECT_EQ(g_delivered[1].fn, 2);
  EXPECT_EQ(g_delivered[1].a2, 9u);
  EXPECT_EQ(g_delivered[1].words, cases[0].words);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Delivered& d = g_delivered[i == 0 ? 0 : i + 1];
    SCOPED_TRACE(i);
    EXPECT_EQ(d.a0, cases[i].element->get_resource_id().id);
    EXPECT_EQ(d.a3, context.slot_id);
    if (i > 0) {
      EXPECT_EQ(d.fn, 1);
      EXPECT_EQ(d.a2, 8u);
    }
    // The record lies on a frame below the caller's stack pointer.
    EXPECT_LT(d.sp, stack_top);
    EXPECT_GE(d.a1, d.sp + 16);
    EXPECT_LE(d.a1 + 4 * ui_callback_event_words, stack_top);
    if (cases[i].event.type == EventType::Text) {
      EXPECT_EQ(d.words[0], 6u);
      EXPECT_EQ(d.text, "pond, 4 bytes+");
      EXPECT_GE(d.words[1], heap_vram);
    } else {
      EXPECT_EQ(d.words, cases[i].words);
    }
  }
  // The caller's registers come back as they were.
  EXPECT_EQ(0, std::memcmp(&before, &cpu, sizeof cpu));

  // Once each: nothing is left for a second run.
  g_delivered.clear();
  EXPECT_EQ(drain().ran, 0u);
  EXPECT_TRUE(g_delivered.empty());
}

TEST_F(UiCallbacks, EventsQueuedByACallbackWaitForTheNextRun) {
  static Element* element = nullptr;
  static ContextId ctx;
  element = make_element();
  ctx = context;
  register_callback(element, first_fn, 1);
  fire(element, Event::click(0, 0));
  g_during_callback = [] {
    g_during_callback = nullptr;
    uitest::Open open(ctx);
    element->handle_event(Event::navigate(NavDirection::Up));
  };
  EXPECT_EQ(drain().ran, 1u);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(queued_ui_callback_count(), 1u);
  EXPECT_EQ(drain().ran, 1u);
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[1].words[0], static_cast<std::uint32_t>(EventType::Navigate));
}

TEST_F(UiCallbacks, CallbacksWhoseElementContextOrCodeIsGoneAreDropped) {
  Element* kept = make_element();
  Element* destroyed = make_element();
  Element* orphan = make_element();
  register_callback(kept, first_fn, 1);
  register_callback(destroyed, first_fn, 2);
  register_callback(orphan, unloaded_fn, 3);
  fire(destroyed, Event::click(0, 0));
  fire(kept, Event::click(0, 0));
  fire(orphan, Event::click(0, 0));
  {
    uitest::Open open(context);
    context.destroy_resource(destroyed);
  }
  UiCallbackRun run = drain();
  EXPECT_EQ(run.ran, 1u);
  EXPECT_EQ(run.dropped, 2u);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].a2, 1u);

  // The whole context goes: its queued callbacks are dropped.
  const ResourceId kept_id = kept->get_resource_id();
  fire(kept, Event::click(0, 0));
  destroy_all_contexts();
  run = drain();
  EXPECT_EQ(run.ran, 0u);
  EXPECT_EQ(run.dropped, 1u);
  // A record naming a context that never existed is dropped the same way.
  ASSERT_TRUE(queue_ui_callback(kept_id, Event::click(0, 0), UICallback{0x0ABCDEFu, first_fn, 4}));
  EXPECT_EQ(drain().dropped, 1u);
  EXPECT_EQ(g_delivered.size(), 1u);
}

TEST_F(UiCallbacks, NothingRunsInsideTheUiFrameOrWithAContextOpen) {
  static Element* element = nullptr;
  static tarvo::cpu_context* frame_cpu = nullptr;
  static std::uint8_t* frame_ram = nullptr;
  static UiCallbackRun inside;
  static ContextId ctx;
  element = make_element();
  ctx = context;
  frame_cpu = &cpu;
  frame_ram = ram;
  register_callback(element, first_fn, 5);
  // An element event handled during the frame, under the UI mutex, and an attempt to run the
  // callbacks from there: the event is queued, nothing runs.
  post_to_ui_frame([] {
    {
      uitest::Open open(ctx);
      element->handle_event(Event::click(1, 1));
    }
    inside = run_queued_ui_callbacks(frame_ram, frame_cpu);
  });
  frame();
  EXPECT_TRUE(inside.deferred);
  EXPECT_EQ(inside.ran, 0u);
  EXPECT_TRUE(g_delivered.empty());
  EXPECT_EQ(queued_ui_callback_count(), 1u);

  // A console thread that holds a context open defers too.
  {
    uitest::Open open(context);
    const UiCallbackRun run = drain();
    EXPECT_TRUE(run.deferred);
    EXPECT_TRUE(g_delivered.empty());
  }
  // Outside the frame, with no context open, the callback runs.
  const UiCallbackRun run = drain();
  EXPECT_FALSE(run.deferred);
  EXPECT_EQ(run.ran, 1u);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].a2, 5u);
}

}  // namespace
