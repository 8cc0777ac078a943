/*
 * Sets up console RAM and doubles for testing the system layer without real threads, queues or
 * video hardware. Messages come from the events deque, and an empty deque throws Escape, the way
 * out of a scheduler loop that would otherwise wait forever. Sends are only recorded, and
 * allocations come from a rising address. A test fills events, runs the code, catches Escape and
 * then reads the recorded calls and RAM.
 */
#pragma once
// Fixture for the game's system layer: the console-OS entries it calls are recording
// stand-ins, the framebuffers and the buffer set sit at fixed test addresses.

#include <deque>

#include "modes_fixture.hpp"

namespace system_test {

using namespace modes_test;

constexpr std::uint32_t kFbBase = 0x80300000u, kFbPixels = 0x12C00u;  // 320 x 240
constexpr std::uint32_t kRspState = 0x800C0B3Cu, kModeFlags = 0x800C0B38u;
constexpr std::uint32_t kDisplayFb = 0x800C0A3Au, kDrawFb = 0x800C0A38u, kFbHold = 0x800C0A34u, kSwapClear = 0x800C0A30u;
constexpr std::uint32_t kRetrace = 0x800C0A50u, kGfxTask = 0x800CA188u;
constexpr std::uint32_t kFrameDoneQ = 0x800EBA60u, kTaskDoneQ = 0x800CA1D0u, kReadyQ = 0x800CA1F0u, kEventQ = 0x800CB1E8u;
constexpr std::uint32_t kRelayQ = 0x800CAFF8u;
constexpr std::uint32_t kMainCursor = 0x800C0A3Cu, kSubCursor = 0x800C0A40u, kSubBack = 0x800E0DCCu;
constexpr std::uint32_t kMtxCursor = 0x800C0A48u, kVtxCursor = 0x800C0A4Cu, kSubStart = 0x800C0A44u;
constexpr std::uint32_t kDlBuffers = 0x800F1850u, kSubBuffers = 0x800E3064u, kMtxBuffers = 0x800E1910u, kVtxBuffers = 0x800F17E4u;
constexpr std::uint32_t kDisplayTable = 0x800EBA7Cu;
constexpr std::uint32_t kScreenW = 0x8001A1B0u, kScreenH = 0x8001A1B4u;

struct Escape {};  // thrown by a stand-in to leave an endless loop

class SystemTest : public ModesTest {
protected:
    std::deque<std::uint32_t> events;  // messages the scheduler's queue hands out
    std::uint32_t shown_fb = 0;        // what osViGetCurrentFramebuffer answers
    // -1 reports an empty queue, so by default nothing is ready; a test sets 0 to report a
    // message.
    std::int32_t ready_result = -1;    // osRecvMesg result for the ready queue (no-block)
    std::uint32_t next_alloc = 0x80500000u;

    void SetUp() override {
        // The code under test reads the framebuffer base and size from these cells, so they must
        // agree with fb().
        store_u32(ram, 0x8001F704u, kFbBase);
        store_u32(ram, 0x8001A160u, kFbPixels);
        stub_all(doubles, {MODES_S(osCreateMesgQueue_tarvo), MODES_S(osViSetEvent_tarvo), MODES_S(osSetEventMesg_tarvo),
                           MODES_S(osCreateThread_tarvo), MODES_S(osStartThread_tarvo), MODES_S(osViSwapBuffer_tarvo),
                           MODES_S(osSendMesg_tarvo), MODES_S(osViSetSpecialFeatures_tarvo), MODES_S(os_noop_entry),
                           MODES_S(osSpTaskStartGo_tarvo), MODES_S(osViBlack_tarvo), MODES_S(osViSetMode_tarvo)});
        TARVO_REPLACE(doubles, osViGetCurrentFramebuffer_tarvo, [this](std::uint8_t*, cpu_context* c) { set_ret(c, shown_fb); });
        // Answers by queue address. The event queue must be read with blocking and the ready queue
        // without. Other queues succeed at once and write no message.
        TARVO_REPLACE(doubles, osRecvMesg_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t q = reg_u32(c, a0);
            if (q == kEventQ) {
                EXPECT_EQ(reg_u32(c, a2), 1u);
                if (events.empty()) throw Escape{};
                store_u32(r, reg_u32(c, a1), events.front());
                events.pop_front();
                set_ret(c, 0);
            } else if (q == kReadyQ) {
                EXPECT_EQ(reg_u32(c, a2), 0u);
                set_ret(c, static_cast<std::uint32_t>(ready_result));
            } else {
                set_ret(c, 0);
            }
        });
        // Hands out addresses in order and rounds the size up to 16, so 0x11 bytes advance the
        // next address by 0x20. Nothing is given back.
        TARVO_REPLACE(doubles, func_80080184, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, next_alloc);
            next_alloc += (reg_u32(c, a0) + 15) & ~15u;
        });
    }
    // A pixel takes two bytes, so buffer 1 starts 0x25800 bytes after buffer 0.
    std::uint32_t fb(std::uint32_t i) const { return kFbBase + 2 * i * kFbPixels; }
    // Queues named by the sends recorded so far, in order.
    std::vector<std::uint32_t> sends() const {
        std::vector<std::uint32_t> v;
        for (const auto& c : doubles.calls_of("osSendMesg_tarvo")) {
            EXPECT_EQ(c.a[1], 0u);
            EXPECT_EQ(c.a[2], 0u) << "sends never block";
            v.push_back(c.a[0]);
        }
        return v;
    }
    // Reads one word of a display list: commands are 8 bytes, so word is 0 or 1.
    std::uint32_t cmd(std::uint32_t at, int i, int word) const { return load_u32(ram, at + 8 * i + 4 * word); }
};

}  // namespace system_test
