// The game's system layer: its threads and queues, the graphics task, the frame's display-list
// buffers and cursors, displays and views, video modes. Console addresses and record offsets,
// one name per address; other files' names are noted beside them.
#pragma once

#include <cstdint>

#include "game_calls.hpp"
#include "game_words.hpp"

namespace tarvoed::frame {

using namespace tarvo::kit;

// Threads and message queues.
inline constexpr std::uint32_t kSchedThread = 0x800CB010u, kEffectThread = 0x800CAE20u;
inline constexpr std::uint32_t kSchedStack = 0x800E0AA0u, kEffectStack = 0x800F28B0u;
inline constexpr std::uint32_t kFrameDoneQueue = 0x800EBA60u, kFrameDoneMsgs = 0x800CA1C8u;
inline constexpr std::uint32_t kTaskDoneQueue = 0x800CA1D0u, kTaskDoneMsgs = 0x800CA1CCu;
inline constexpr std::uint32_t kTaskReadyQueue = 0x800CA1F0u, kTaskReadyMsgs = 0x800CA1E8u;
inline constexpr std::uint32_t kSchedEventQueue = 0x800CB1E8u, kSchedEventMsgs = 0x800CB1C0u;
inline constexpr std::uint32_t kRetraceRelayQueue = 0x800CAFF8u, kRetraceRelayMsgs = 0x800CAFD0u;
// The direct-mode queues and the display's own retrace queue (its message count at +0x08,
// its capacity at +0x10).
inline constexpr std::uint32_t kDisplayRetraceQueue = 0x800E3068u;
inline constexpr std::uint32_t kDirectSpQueue = 0x800E31C8u, kDirectSpMsgs = 0x800F1820u;
inline constexpr std::uint32_t kDirectDpQueue = 0x800E8278u, kDirectDpMsgs = 0x800F17B0u;
inline constexpr std::uint32_t kMsgRetrace = 666, kMsgSpDone = 888, kMsgDpDone = 999, kMsgReset = 555;
inline constexpr std::uint32_t kEventSp = 4, kEventDp = 9;

// The graphics task (OSTask) and the yield buffer.
inline constexpr std::uint32_t kGfxTask = 0x800CA188u, kYieldBuffer = 0x800CA210u, kYieldBufferWord = 0x800F2544u;

// Scheduler state and framebuffer bookkeeping.
inline constexpr std::uint32_t kRspState = 0x800C0B3Cu, kGfxModeFlags = 0x800C0B38u;
inline constexpr std::uint32_t kModeDirect = 0x8, kModeScheduler = 0x10;
inline constexpr std::uint32_t kDisplayFbIndex = 0x800C0A3Au, kDrawFbIndex = 0x800C0A38u;  // signed halfwords
inline constexpr std::uint32_t kFbHold = 0x800C0A34u, kSwapPendingClear = 0x800C0A30u, kFbHoldToggle = 0x800C4564u;
inline constexpr std::uint32_t kRetraceCounter = 0x800C0A50u, kRetraceCounterB = 0x800C0A58u;
inline constexpr std::uint32_t kRspDlIndex = 0x800CA180u, kCpuDlIndex = 0x800CA182u;  // halfwords
inline constexpr std::uint32_t kFramebufferBase = 0x8001F704u, kFramebufferPixels = 0x8001A160u;
inline constexpr std::uint32_t kBlankFrameA = 0x800C3D65u, kBlankFrameB = 0x800BF943u;  // bytes
inline constexpr std::uint32_t kPixelProbeOn = 0x800C0CC0u, kPixelProbeOff = 0x800C0640u;  // bytes

// The frame's buffer set: tables of buffer addresses (word per index), cursors, capacities.
inline constexpr std::uint32_t kDlBuffers = 0x800F1850u, kSubDlBuffers = 0x800E3064u;
inline constexpr std::uint32_t kMtxBuffers = 0x800E1910u, kVtxBuffers = 0x800F17E4u;
inline constexpr std::uint32_t kMainCursor = 0x800C0A3Cu, kSubCursor = 0x800C0A40u, kSubBackCursor = 0x800E0DCCu;
inline constexpr std::uint32_t kMtxCursor = 0x800C0A48u, kVtxCursor = 0x800C0A4Cu, kSubStart = 0x800C0A44u;
inline constexpr std::uint32_t kMainCapacity = 0x800DFD48u, kSubCapacity = 0x800DD480u;
inline constexpr std::uint32_t kMtxCapacity = 0x800E3084u, kVtxCapacity = 0x800DFE58u;
inline constexpr std::uint32_t kRdpOutputBuffer = 0x800E6154u, kRdpOutputSize = 0x800F2624u;
inline constexpr std::uint32_t kRootDlAddress = 0x80021FD0u, kGroundQuads = 0x800C0AA8u;
// The world scale factor (also `global_scale`).
inline constexpr std::uint32_t kWorldScale = 0x800C3D30u;
inline constexpr std::uint32_t kFrameRetraceMark = 0x800C0A54u;
inline constexpr std::uint32_t kFrameTimeTotal = 0x800C3D20u, kFrameCount = 0x800C3D24u, kFrameTimeLast = 0x800F0778u;

// Displays and views.
inline constexpr std::uint32_t kDisplayTable = 0x800EBA7Cu;
inline constexpr std::uint32_t kDisplayFirstOpen = 0x800C0A20u, kVideoFirstInit = 0x800C0A24u;
inline constexpr std::uint32_t kZbufferAddress = 0x80021FC8u;
// GameDisplay.
inline constexpr std::uint32_t kDispHeight = 0x00, kDispWidth = 0x04, kDispZbuffer = 0x18, kDispDescWidth = 0x1C,
                               kDispDescHeight = 0x20, kDispBpp = 0x24, kDispViewport = 0x40, kDispViewportT = 0x48,
                               kDispRetraceMsg = 0x70, kDispViews = 0x74, kDispClearColour = 0x7C;
// GameView.
inline constexpr std::uint32_t kViewOrgRow = 0x10, kViewOrgCol = 0x18, kViewTop = 0x20, kViewBottom = 0x24, kViewLeft = 0x28,
                               kViewRight = 0x2C, kViewXOffset = 0x58, kViewYOffset = 0x5C, kViewFbAddress = 0x60,
                               kViewStride = 0x64, kViewCamera = 0x68, kViewDisplay = 0x6C, kViewId = 0x6E,
                               kViewViewport = 0x70, kViewViewportT = 0x78;
inline constexpr std::uint32_t kDisplayRecordSize = 128, kViewRecordSize = 128, kDisplayDescSize = 60, kViewDescSize = 112;

// The screen size (also `screen_width`, `screen_height`).
inline constexpr std::uint32_t kScreenWidth = 0x8001A1B0u, kScreenHeight = 0x8001A1B4u;

// Video modes.
inline constexpr std::uint32_t kTvType = 0x80000300u, kViModePtr = 0x800E31E0u, kViModeBootCopy = 0x80026018u;
inline constexpr std::uint32_t kViModeNtsc = 0x8001A4E0u, kViModePal = 0x8001A940u, kViModeMpal = 0x8001ADA0u;

inline std::uint32_t display_record(const std::uint8_t* rdram, std::int32_t index) {
    return load_u32(rdram, kDisplayTable + 4u * static_cast<std::uint32_t>(index));
}
// Display index and slot of a view id (division rounding toward zero).
inline std::int32_t view_display(std::int32_t id) { return id / 2; }
inline std::int32_t view_slot(std::int32_t id) { return id - 2 * (id / 2); }
inline std::uint32_t view_record(const std::uint8_t* rdram, std::int32_t id) {
    return load_u32(rdram, display_record(rdram, view_display(id)) + kDispViews + 4u * static_cast<std::uint32_t>(view_slot(id)));
}
// Framebuffer `index` (16-bit pixels).
inline std::uint32_t framebuffer(const std::uint8_t* rdram, std::int32_t index) {
    return load_u32(rdram, kFramebufferBase) + 2u * (static_cast<std::uint32_t>(index) * load_u32(rdram, kFramebufferPixels));
}
inline std::uint32_t draw_framebuffer(const std::uint8_t* rdram) { return framebuffer(rdram, load_s16(rdram, kDrawFbIndex)); }
inline std::uint32_t cpu_dl_index(const std::uint8_t* rdram) { return load_u16(rdram, kCpuDlIndex); }
inline std::uint32_t buffer_of(const std::uint8_t* rdram, std::uint32_t table) { return load_u32(rdram, table + 4 * cpu_dl_index(rdram)); }
// A ring of one: the increment is undone when the new value, as a signed halfword, is above 0.
inline void ring_step(std::uint8_t* rdram, std::uint32_t index_addr) {
    const std::uint16_t next = static_cast<std::uint16_t>(load_u16(rdram, index_addr) + 1);
    store_u16(rdram, index_addr, next);
    if (static_cast<std::int16_t>(next) > 0) store_u16(rdram, index_addr, 0);
}
// Appends one two-word command at *cursor.
inline void put_cmd(std::uint8_t* rdram, std::uint32_t& cursor, std::uint32_t w0, std::uint32_t w1) {
    store_u32(rdram, cursor, w0);
    store_u32(rdram, cursor + 4, w1);
    cursor += 8;
}
using words::copy_words;
inline void zero_words(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t bytes) {
    for (std::uint32_t i = 0; i < bytes; i += 4) store_u32(rdram, dst + i, 0);
}

}  // namespace tarvoed::frame
