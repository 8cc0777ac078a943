/*
 * Delivers queued UI events to mod callbacks that run as translated console functions. Each queued
 * record is checked against its context, its event is packed into 32-bit words, and those words go
 * into a frame on the console stack whose address the callback receives. Text payloads travel
 * separately, as a temporary copy in the runtime heap. The CPU context is put back after each
 * call, and the returned counts tell how many records ran or were dropped.
 */
#include "tarvoui/api/ui_callbacks.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <variant>

#include "tarvo/heap.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/rdram.hpp"
#include "tarvoui/ui_context.hpp"
#include "tarvoui/ui_events.hpp"

namespace tarvoui {
namespace {

namespace kit = tarvo::kit;

// The callback's frame: the 16-byte argument area its code may spill a0-a3 into, then the
// event record; a multiple of 8 so the callee's stack stays aligned.
constexpr std::uint32_t frame_size = 0x30;
// Offset 24 clears the 16-byte argument area and stays a multiple of 8, leaving 48 - 24 = 24
// bytes, or six words, for the record.
constexpr std::uint32_t record_offset = 0x18;
static_assert(record_offset + 4 * ui_callback_event_words <= frame_size);

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint32_t flag(bool b) { return b ? 1u : 0u; }

using Words = std::array<std::uint32_t, ui_callback_event_words>;

// The record's words; for a text event the text's address and length are filled in later.
Words event_words(const Event& event) {
  // Starts at zero, so words a payload does not use, and payload types without a branch below,
  // read as 0.
  Words w{};
  w[0] = static_cast<std::uint32_t>(event.type);
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, EventClick>) {
          w[1] = bits(p.x), w[2] = bits(p.y);
        } else if constexpr (std::is_same_v<P, EventFocus> || std::is_same_v<P, EventHover> ||
                             std::is_same_v<P, EventEnable>) {
          w[1] = flag(p.active);
        } else if constexpr (std::is_same_v<P, EventDrag>) {
          w[1] = bits(p.x), w[2] = bits(p.y), w[3] = static_cast<std::uint32_t>(p.phase);
        } else if constexpr (std::is_same_v<P, EventNavigate>) {
          w[1] = static_cast<std::uint32_t>(p.direction);
        } else if constexpr (std::is_same_v<P, EventMouseButton>) {
          w[1] = bits(p.x), w[2] = bits(p.y), w[3] = static_cast<std::uint32_t>(p.button), w[4] = flag(p.pressed);
        } else if constexpr (std::is_same_v<P, EventMenuAction>) {
          w[1] = static_cast<std::uint32_t>(p.action);
        }
      },
      event.payload);
  return w;
}

// A copy of a text payload in the runtime heap: its console address, or 0 when it does not fit.
std::uint32_t copy_text(std::uint8_t* rdram, const std::string& text) {
  // The limit keeps size + 1, which includes the terminator, from wrapping to 0 in 32 bits.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return 0;
  void* copy = tarvo::heap_alloc_ptr(rdram, static_cast<std::uint32_t>(text.size() + 1));
  if (copy == nullptr) return 0;
  const auto address = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(copy) - rdram) + tarvo::rdram_base_vram;
  for (std::size_t i = 0; i < text.size(); ++i)
    kit::store_u8(rdram, address + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(text[i]));
  kit::store_u8(rdram, address + static_cast<std::uint32_t>(text.size()), 0);
  return address;
}

// exchange returns the old value, so each warning prints once per process however many events are
// dropped.
std::atomic<bool> missing_reported{false};
std::atomic<bool> heap_reported{false};

}  // namespace

UiCallbackRun run_queued_ui_callbacks(std::uint8_t* rdram, tarvo::cpu_context* ctx) {
  UiCallbackRun run;
  // Returns before the queue is taken, so the events wait for a later call.
  if (has_open_context() || is_in_ui_frame()) {
    run.deferred = true;
    return run;
  }
  const std::vector<QueuedUICallback> records = take_queued_ui_callbacks();
  // A callback may change registers; each one starts from this copy, and the caller gets it back
  // at the end.
  const tarvo::cpu_context saved = *ctx;
  for (const QueuedUICallback& r : records) {
    const ContextId context{r.callback.context};
    // The resource may have gone away between queueing the event and this call.
    if (!context.holds_resource(r.resource)) {
      ++run.dropped;
      continue;
    }
    const tarvo::TranslatedFunc f = tarvo::lookup_function_at_vram(r.callback.callback);
    if (f == nullptr) {
      if (!missing_reported.exchange(true))
        std::fprintf(stderr, "[WARN] No function at 0x%08X for a mod's UI callback; its events are dropped\n",
                     r.callback.callback);
      ++run.dropped;
      continue;
    }
    Words words = event_words(r.event);
    std::uint32_t text = 0;
    if (const auto* t = std::get_if<EventText>(&r.event.payload)) {
      text = copy_text(rdram, t->text);
      if (text == 0) {
        if (!heap_reported.exchange(true))
          std::fprintf(stderr, "[WARN] The runtime heap cannot hold a text event for a mod's UI callback; dropped\n");
        ++run.dropped;
        continue;
      }
      words[1] = text;
      words[2] = static_cast<std::uint32_t>(t->text.size());
    }
    {
      kit::StackFrame frame(ctx, frame_size);
      const std::uint32_t record = frame.addr(record_offset);
      for (std::uint32_t i = 0; i < ui_callback_event_words; ++i) kit::store_u32(rdram, record + 4 * i, words[i]);
      kit::callv(rdram, ctx, f, {r.resource.id, record, r.callback.userdata, r.callback.context});
    }
    *ctx = saved;
    // The copy lives only for the call: a callback that needs the text later must copy it out.
    if (text != 0) tarvo::heap_free_ptr(rdram, rdram + (text - tarvo::rdram_base_vram));
    ++run.ran;
  }
  return run;
}

}  // namespace tarvoui
