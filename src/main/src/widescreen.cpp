/*
 * Fits the game's picture to a wider screen by moving HUD positions apart and by adding or
 * rewriting display-list commands in RDRAM. The extern "C" functions at the end supply the current
 * widescreen factor where one is needed and forward to the namespace functions. Functions that
 * take a list position and return one give back the address where the caller must go on writing.
 * The state g links calls that belong together: begin_pass comes before align_rectangle, which
 * restore_align follows, and align_fullscreen is closed by end_fullscreen. Factors of 1 or less
 * add no commands.
 */
#include "pondpanic/widescreen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/events.hpp"
#include "pondpanic/native_routines.hpp"
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

namespace pondpanic::widescreen {
namespace {

// Renderer extended commands (opcode 0x64 once enabled by the control command on the F3DEX no-op).
constexpr std::uint32_t kControlW0 = 0x00515864;  // no-op opcode 0x00 with the extension magic
constexpr std::uint32_t kEnableExtendedW1 = 0x10000064;  // operation 1: opcode 0x64 is extended
// An extended command's first word is this opcode byte with one of the operation numbers below in
// its low bits.
constexpr std::uint32_t kExtended = 0x64000000;
constexpr std::uint32_t kExtTextureRect = 2;
constexpr std::uint32_t kExtScissorOrigins = 5;
constexpr std::uint32_t kExtRectAlign = 6;
constexpr std::uint32_t kExtPushScissor = 23;
constexpr std::uint32_t kExtPopScissor = 24;
// Origins for extended commands: 0 ties x to the left edge, 1024 to the right edge, and 2048
// leaves plain coordinates.
constexpr std::uint32_t kNoOrigin = 2048;
constexpr std::uint32_t kLeft = 0;
constexpr std::uint32_t kRight = 1024;

// Must equal what emit_alignment writes, 32 bytes of scissor plus 16 of alignment, since
// begin_measure reserves this much and end_measure fills it.
constexpr std::uint32_t kAlignBytes = 48;
constexpr std::uint32_t kRestoreBytes = 24;
constexpr std::uint32_t kStretchBytes = 32;
constexpr std::uint32_t kPopBytes = 8;

constexpr int kHudPositions = 30;
constexpr std::uint32_t kHudStride = 16;
// The table test is a range around the entries (an address up to 15 bytes before an entry counts).
constexpr std::uint32_t kHudRangeStart = 0x800E1199;
// 30 entries of 16 bytes plus the 15 bytes before the first make 495.
constexpr std::uint32_t kHudRangeSize = 495;
constexpr std::size_t kMaxListed = 32;
constexpr std::size_t kMaxTiles = 64;

// base is the game's own coordinate and value the one widen_positions stored last. While RDRAM
// still holds value, the widening is in force; another number there means the game has moved the
// entry.
struct HudPosition {
    bool adjusted = false;
    std::int16_t base = 0;
    std::int16_t value = 0;
};

// Corners in percent of the screen, as percent_box makes them.
struct Box {
    float x0, y0, x1, y1;
};

// A rectangle that align_rectangle tied to a side, kept so that end_measure can attach a later
// group to the same side.
struct Listed {
    Box box;
    std::uint32_t side;
};

// A background tile that fix_seams has handled in this frame. Its corners are quarter pixels taken
// from the record after trimming, and its command address lets join_neighbours patch the rectangle
// already in the list.
struct Tile {
    std::uint32_t command;  // address of its texture-rectangle command
    std::int32_t x0, y0, x1, y1;
    std::uint32_t image16, image4;
};

// What end_fullscreen has to undo: Align needs a neutral alignment and a scissor pop, Stretch
// needs the rectangles rewritten and a pop.
enum class Pending { None, Align, Stretch };

// State carried between calls. No lock guards it, so calls that touch it must not overlap.
struct State {
    std::array<HudPosition, kHudPositions> hud{};
    // Lets align_rectangle move rectangles; end_align clears it while wide_pass stays set, so the
    // rest of the pass can still be measured.
    bool align_images = false;  // flag A
    bool wide_pass = false;     // flag B
    bool hud_restore = false;
    Pending rect_restore = Pending::None;
    // First address after the widened scissor, where end_fullscreen begins its search.
    std::uint32_t stretch_from = 0;
    std::vector<Listed> listed;
    bool measuring = false;
    // Address of the 48 zeroed bytes that begin_measure set aside.
    std::uint32_t reserved = 0;
    Box bounds{};
    std::vector<Tile> tiles;
    // Frame counter value the tiles belong to; a different value empties the list.
    std::uint32_t tiles_frame = 0;
};

State g;

void put(std::uint8_t* rdram, std::uint32_t at, std::uint32_t w0, std::uint32_t w1) {
    store_u32(rdram, at, w0);
    store_u32(rdram, at + 4, w1);
}

// The masks keep a negative half from spilling into the other one: pair16(-160, 0) gives
// 0xFF600000.
std::uint32_t pair16(std::int32_t high, std::int32_t low) {
    return (static_cast<std::uint32_t>(high) & 0xFFFFu) << 16 | (static_cast<std::uint32_t>(low) & 0xFFFFu);
}

std::int32_t screen_width(const std::uint8_t* rdram) { return load_s32(rdram, screen_width_vram); }
std::int32_t screen_height(const std::uint8_t* rdram) { return load_s32(rdram, screen_height_vram); }

// Marker, scissor push and a widened scissor: 32 bytes.
std::uint32_t emit_widened_scissor(std::uint8_t* rdram, std::uint32_t p, std::uint32_t origin, std::int32_t left,
                                   std::int32_t right, std::int32_t bottom) {
    // The marker has to come first, because it turns opcode 0x64 into an extended command. The
    // push then saves the game's scissor before the wider one replaces it, so that a later pop
    // brings it back.
    put(rdram, p, kControlW0, kEnableExtendedW1);
    put(rdram, p + 8, kExtended | kExtPushScissor, 0);
    // The same origin goes into both fields, so the left and the right edge are measured from the
    // same place.
    put(rdram, p + 16, kExtended | kExtScissorOrigins, origin << 2 | origin << 14);
    put(rdram, p + 24, pair16(left, 0), pair16(right, bottom));
    return p + 32;
}

// The side alignment: the widened scissor from that side and a rectangle alignment to it (48 bytes).
std::uint32_t emit_alignment(std::uint8_t* rdram, std::uint32_t p, std::uint32_t side, double factor) {
    const std::int32_t w = screen_width(rdram);
    const std::int32_t h = screen_height(rdram);
    // Extra width on one side, in quarter pixels. For w = 320 and a factor of 1.5 it is 320, so
    // the scissor runs from -320 to 1600, which is 480 pixels.
    const auto e = static_cast<std::int32_t>(std::floor(w * 4.0 * (factor - 1.0) * 0.5));
    p = emit_widened_scissor(rdram, p, side, -e, e + 4 * w, 4 * h);
    // Corners tied to the right are offset by the full width, -1280 for w = 320, so that x = 1280
    // lands at 0 from the right origin. Left-tied corners need no offset.
    const std::uint32_t shift = side == kRight ? pair16(-4 * w, 0) : 0u;
    put(rdram, p, kExtended | kExtRectAlign, side | side << 12);
    put(rdram, p + 8, shift, shift);
    return p + 16;
}

// Neutral rectangle alignment and the scissor pop (24 bytes); the pop does not restore the alignment.
std::uint32_t emit_restore(std::uint8_t* rdram, std::uint32_t p) {
    put(rdram, p, kExtended | kExtRectAlign, kNoOrigin | kNoOrigin << 12);
    put(rdram, p + 8, 0, 0);
    put(rdram, p + 16, kExtended | kExtPopScissor, 0);
    return p + 24;
}

std::uint32_t emit_pop(std::uint8_t* rdram, std::uint32_t p) {
    put(rdram, p, kExtended | kExtPopScissor, 0);
    return p + 8;
}

// A rectangle record (quarter pixels) in percent of the screen; false when the screen has no size.
bool percent_box(const std::uint8_t* rdram, std::uint32_t rect, Box& out) {
    const std::int32_t w = screen_width(rdram);
    const std::int32_t h = screen_height(rdram);
    // Also keeps the divisions below away from zero.
    if (w <= 0 || h <= 0) return false;
    const float sw = static_cast<float>(w) * 4.0f;
    const float sh = static_cast<float>(h) * 4.0f;
    out.x0 = static_cast<float>(load_s32(rdram, rect + 0)) / sw * 100.0f;
    out.y0 = static_cast<float>(load_s32(rdram, rect + 4)) / sh * 100.0f;
    out.x1 = static_cast<float>(load_s32(rdram, rect + 8)) / sw * 100.0f;
    out.y1 = static_cast<float>(load_s32(rdram, rect + 12)) / sh * 100.0f;
    return true;
}

constexpr float kThird = 33.333332f;
constexpr float kTwoThirds = 66.666664f;

// Left (0), right (1024) or neither (-1).
std::int32_t side_of(const Box& b) {
    // The left side also asks for a box in the upper half: one from 5 to 20 percent across that
    // ends at 90 percent down stays where it is. The right side has no such limit.
    if (b.x0 < kThird && b.x1 < kTwoThirds && b.y1 <= 50.0f) return kLeft;
    if (b.x0 > kThird && b.x1 > kTwoThirds) return kRight;
    // A box from 10 to 80 percent fits neither test, so wide or centred pictures are not pulled to
    // a side.
    return -1;
}

bool is_texture_rect(std::uint32_t w0) { return (w0 >> 24) == 0xE4; }

// Rewrites the texture rectangle at `at` (0xE4 with its 0xB4 and 0xB3 halves) as the extended
// texture rectangle, which takes signed 16-bit corners.
void rewrite_as_extended(std::uint8_t* rdram, std::uint32_t at, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                         std::int32_t y1) {
    // All three values are read before the first write, since the new command lies over the old
    // one. Both forms take 24 bytes, so nothing after the rectangle has to move.
    const std::uint32_t tile = (load_u32(rdram, at + 4) >> 24) & 7u;
    const std::uint32_t st = load_u32(rdram, at + 12);
    const std::uint32_t steps = load_u32(rdram, at + 20);
    put(rdram, at, kExtended | kExtTextureRect, tile | kNoOrigin << 3 | kNoOrigin << 15);
    put(rdram, at + 8, pair16(x0, y0), pair16(x1, y1));
    put(rdram, at + 16, st, steps);
}

bool halves_follow(const std::uint8_t* rdram, std::uint32_t at, std::uint32_t end) {
    // The bound comes first, so the two half commands are read only when they lie wholly before
    // end.
    return at + 24 <= end && (load_u32(rdram, at + 8) >> 24) == 0xB4 && (load_u32(rdram, at + 16) >> 24) == 0xB3;
}

// Corners of a texture rectangle command (10.2, unsigned 12-bit fields).
void texture_rect_corners(const std::uint8_t* rdram, std::uint32_t at, std::int32_t& x0, std::int32_t& y0,
                          std::int32_t& x1, std::int32_t& y1) {
    // The first word holds the lower right corner and the second the upper left. Twelve bits reach
    // 4095 quarter pixels and cannot express a negative x, which is why widened rectangles need
    // the extended form.
    const std::uint32_t w0 = load_u32(rdram, at);
    const std::uint32_t w1 = load_u32(rdram, at + 4);
    x1 = static_cast<std::int32_t>((w0 >> 12) & 0xFFF);
    y1 = static_cast<std::int32_t>(w0 & 0xFFF);
    x0 = static_cast<std::int32_t>((w1 >> 12) & 0xFFF);
    y0 = static_cast<std::int32_t>(w1 & 0xFFF);
}

std::int16_t clamp16(long v) {
    return static_cast<std::int16_t>(std::clamp<long>(v, std::numeric_limits<std::int16_t>::min(),
                                                      std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

// Forgets the base positions as well, so the next widen_positions takes whatever RDRAM holds as
// the game's own values. Widened values still there would be widened again.
void reset_state() { g = State{}; }

void wait_for_swap(std::uint8_t* rdram, std::uint32_t framebuffer, const std::function<std::uint32_t()>& shown,
                   const std::function<void()>& yield) {
    // Unsigned subtraction from this start value keeps the count right when the counter wraps:
    // from 0xFFFFFFFF to 1 is 2.
    const std::uint32_t start = load_u32(rdram, retrace_counter_vram);
    // The masks drop the segment bits, so a cached and a physical address of one buffer compare
    // equal. The wait ends at the third retrace even if the buffer is still shown, so it cannot
    // hang while the counter advances.
    while ((shown() & 0x1FFFFFFFu) == (framebuffer & 0x1FFFFFFFu) &&
           load_u32(rdram, retrace_counter_vram) - start <= 2u)
        yield();
}

void scale_camera_planes(std::uint8_t* rdram, std::uint32_t camera, double factor) {
    // Written as a negated comparison so that a NaN factor is turned away too.
    if (!(factor > 1.0)) return;
    const auto k = static_cast<float>(factor);
    // Two planes of four floats, of which y is left alone. Stretching the view sideways by k turns
    // x*X + z*Z + d into x*X + k*z*Z + k*d, after which the normal is brought back to length 1.
    // The result replaces the input, so a second call on the same planes would widen them twice.
    for (const std::uint32_t plane : {camera + 152u, camera + 168u}) {
        const float x = load_f32(rdram, plane);
        const float z = load_f32(rdram, plane + 8) * k;
        const float len = std::sqrt(x * x + z * z);
        // A plane without an x or z part has no direction to normalise and would divide by zero.
        if (len == 0.0f) continue;
        store_f32(rdram, plane, x / len);
        store_f32(rdram, plane + 8, z / len);
        store_f32(rdram, plane + 12, load_f32(rdram, plane + 12) * k / len);
    }
}

void widen_positions(std::uint8_t* rdram, double factor) {
    std::int16_t lo = std::numeric_limits<std::int16_t>::max();
    std::int16_t hi = std::numeric_limits<std::int16_t>::min();
    for (int i = 0; i < kHudPositions; ++i) {
        HudPosition& p = g.hud[i];
        const std::int16_t now = load_s16(rdram, hud_positions_vram + kHudStride * i);
        // A position the game moved since the last widening becomes the new base.
        if (!(p.adjusted && now == p.value)) p.base = now;
        lo = std::min(lo, p.base);
        hi = std::max(hi, p.base);
    }
    // The centre comes from the bases, not from the stored values, so repeated calls do not drift.
    // With bases from 20 to 300 it is 160, and a factor of 1.5 moves the ends to -50 and 370.
    const float centre = (static_cast<float>(lo) + static_cast<float>(hi)) / 2.0f;
    for (int i = 0; i < kHudPositions; ++i) {
        HudPosition& p = g.hud[i];
        // At a factor of 1 or less the base is written back, which undoes an earlier widening.
        p.value = factor > 1.0 ? clamp16(std::lround((p.base - centre) * factor + centre)) : p.base;
        p.adjusted = true;
        store_u16(rdram, hud_positions_vram + kHudStride * i, static_cast<std::uint16_t>(p.value));
    }
}

// Turns a widened coordinate back into the game's own when the address names a HUD entry, and
// otherwise returns the value it was given.
std::int32_t base_position(std::uint8_t* rdram, std::uint32_t address, std::int32_t value) {
    if (address < kHudRangeStart || address - kHudRangeStart >= kHudRangeSize) return value;
    // The range reaches 15 bytes past the last entry; such an address names no entry.
    const std::uint32_t i = (address - kHudRangeStart) / kHudStride;
    // Offsets 480 to 494 give index 30, one past the array.
    if (i >= static_cast<std::uint32_t>(kHudPositions)) return value;
    const HudPosition& p = g.hud[i];
    // If RDRAM no longer holds the widened value, the game has written its own and there is
    // nothing to undo.
    if (p.adjusted && load_s16(rdram, hud_positions_vram + kHudStride * i) == p.value) return p.base;
    return value;
}

bool widen_background(std::uint8_t* rdram, tarvo::cpu_context* ctx, double factor, const RectangleBuilder& builder) {
    const std::uint32_t p = arg_u32(ctx, 0);
    const std::uint32_t rect = arg_u32(ctx, 1);
    const std::uint32_t image = arg_u32(ctx, 2);
    const std::uint32_t region = arg_u32(ctx, 3);
    // False means that neither RDRAM nor the registers have been changed, so the ordinary routine
    // can still draw the picture. True means the return register holds the new end of the list.
    if (!(factor > 1.0) || load_u8(rdram, no_background_widening_vram) != 0) return false;
    std::int32_t x0 = load_s32(rdram, rect + 0), y0 = load_s32(rdram, rect + 4);
    std::int32_t x1 = load_s32(rdram, rect + 8), y1 = load_s32(rdram, rect + 12);
    const std::int32_t w = load_s32(rdram, region + 0x1C);
    const std::int32_t h = load_s32(rdram, region + 0x14);
    // A picture within the normal width needs no widening.
    if (x0 >= 0 && x1 <= 4 * w) return false;
    const auto f = static_cast<std::int32_t>(std::floor(4.0 * w * (factor - 1.0) * 0.5));
    if (!(x1 > -f && y1 > 0 && x0 <= 4 * w + f && y0 <= 4 * h)) {
        set_ret(ctx, p);  // wholly outside the wide picture: nothing to draw
        return true;
    }
    // Cutting off the left part must advance the texture start by the same distance. Quarter
    // pixels times 1/1024 texel steps, shifted right by 7, give 1/32 texels: cutting 40 at a step
    // of 1024 adds 320, which is 10 texels.
    if (x0 < -f) {
        const std::int32_t ds = load_s16(rdram, rect + 0x1E);
        store_u32(rdram, rect + 0x14, load_u32(rdram, rect + 0x14) + static_cast<std::uint32_t>(((-f - x0) * ds) >> 7));
        x0 = -f;
    }
    if (y0 < 0) {
        const std::int32_t dt = load_s16(rdram, rect + 0x22);
        store_u32(rdram, rect + 0x18, load_u32(rdram, rect + 0x18) + static_cast<std::uint32_t>(((-y0) * dt) >> 7));
        y0 = 0;
    }
    // The right and bottom edges can be cut without touching the texture, whose start belongs to
    // the upper left corner.
    x1 = std::min(x1, 4 * w + f);
    y1 = std::min(y1, 4 * h);
    // The builder takes its corners from the record, so the clipped ones go there before it runs.
    store_u32(rdram, rect + 0, static_cast<std::uint32_t>(x0));
    store_u32(rdram, rect + 4, static_cast<std::uint32_t>(y0));
    store_u32(rdram, rect + 8, static_cast<std::uint32_t>(x1));
    store_u32(rdram, rect + 12, static_cast<std::uint32_t>(y1));
    // The list grows by 40 bytes beyond the builder's own output: 32 here and 8 for the pop at the
    // end.
    const std::uint32_t start = emit_widened_scissor(rdram, p, kNoOrigin, -f, 4 * w + f, 4 * h);
    // The builder reads the same stack words (mode, colour) as this routine's caller received.
    set_reg(ctx, a0, start);
    set_reg(ctx, a1, rect);
    set_reg(ctx, a2, image);
    set_reg(ctx, a3, region);
    builder(rdram, ctx);
    std::uint32_t end = ret_u32(ctx);
    // The builder's ordinary rectangle cannot hold a negative x, so the first one it wrote is
    // replaced. The corners are read from the record again, so that changes made to it while the
    // builder ran are kept.
    for (std::uint32_t at = start; at + 8 <= end; at += 8) {
        if (!is_texture_rect(load_u32(rdram, at)) || !halves_follow(rdram, at, end)) continue;
        rewrite_as_extended(rdram, at, load_s32(rdram, rect + 0), load_s32(rdram, rect + 4), load_s32(rdram, rect + 8),
                            load_s32(rdram, rect + 12));
        break;
    }
    end = emit_pop(rdram, end);
    set_ret(ctx, end);
    return true;
}

void begin_pass(double factor) {
    // Both flags start together, but end_align may drop the first one early. The list is emptied
    // so that end_measure cannot match a rectangle from an earlier pass.
    g.align_images = g.wide_pass = factor > 1.0;
    g.listed.clear();
}

void end_align() { g.align_images = false; }

void end_pass() {
    g.align_images = g.wide_pass = false;
    g.listed.clear();
}

std::uint32_t align_rectangle(std::uint8_t* rdram, std::uint32_t position, std::uint32_t rect, double factor) {
    if (!g.wide_pass) return position;
    Box b{};
    if (!percent_box(rdram, rect, b)) return position;
    // Measuring comes before the alignment test, so it works after end_align too. The rectangle
    // just widens the bounds, and the list is left as it is.
    if (g.measuring) {
        g.bounds.x0 = std::min(g.bounds.x0, b.x0);
        g.bounds.y0 = std::min(g.bounds.y0, b.y0);
        g.bounds.x1 = std::max(g.bounds.x1, b.x1);
        g.bounds.y1 = std::max(g.bounds.y1, b.y1);
        return position;
    }
    if (!g.align_images) return position;
    const std::int32_t side = side_of(b);
    if (side < 0) return position;
    // Beyond 32 entries a rectangle is still aligned but can no longer serve as a match in
    // end_measure.
    if (g.listed.size() < kMaxListed) g.listed.push_back({b, static_cast<std::uint32_t>(side)});
    // This is a flag and not a count, so restore_align must follow before the next rectangle is
    // aligned; otherwise two scissor pushes would meet a single pop.
    g.hud_restore = true;
    return emit_alignment(rdram, position, static_cast<std::uint32_t>(side), factor);
}

std::uint32_t restore_align(std::uint8_t* rdram, std::uint32_t position) {
    if (!g.hud_restore) return position;
    // Cleared first, so a second call adds no unmatched pop.
    g.hud_restore = false;
    return emit_restore(rdram, position);
}

// Sets aside room for an alignment in front of a group of rectangles whose extent is not known
// until they have been drawn. It needs at least one rectangle already aligned in this pass, since
// the group can only follow one of those.
void begin_measure(std::uint8_t* rdram) {
    if (!g.wide_pass || g.listed.empty()) return;
    const std::uint32_t head = load_u32(rdram, display_list_head_vram);
    // Zero words are no-ops, so the gap does no harm if end_measure leaves it unfilled.
    for (std::uint32_t i = 0; i < kAlignBytes; i += 4) store_u32(rdram, head + i, 0);
    store_u32(rdram, display_list_head_vram, head + kAlignBytes);
    g.reserved = head;
    g.measuring = true;
    // Inverted bounds let the first box set all four sides, and they stay inverted when nothing is
    // measured.
    g.bounds = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
}

void end_measure(std::uint8_t* rdram, double factor) {
    if (!g.measuring) return;
    g.measuring = false;
    const Box& m = g.bounds;
    // Nothing was measured, so the gap stays as no-ops.
    if (!(m.x0 <= m.x1 && m.y0 <= m.y1)) return;
    // The group may lie a little apart from its partner: up to 6 percent across and 3 percent up
    // or down still counts as touching.
    const Box near{m.x0 - 6.0f, m.y0 - 3.0f, m.x1 + 6.0f, m.y1 + 3.0f};
    for (const Listed& l : g.listed) {
        const bool overlaps = l.box.x0 < near.x1 && l.box.x1 > near.x0 && l.box.y0 < near.y1 && l.box.y1 > near.y0;
        // The whole group must lie on the partner's half. One from 40 to 60 percent matches
        // neither side and is not moved.
        const bool same_half = l.side == kLeft ? m.x1 < 50.0f : m.x0 > 50.0f;
        if (!overlaps || !same_half) continue;
        // Fills the reserved gap in front of the group; the restore goes at the current head,
        // behind it. Returning at the first match keeps one push to one pop.
        emit_alignment(rdram, g.reserved, l.side, factor);
        const std::uint32_t head = load_u32(rdram, display_list_head_vram);
        store_u32(rdram, display_list_head_vram, emit_restore(rdram, head));
        return;
    }
}

std::uint32_t align_fullscreen(std::uint8_t* rdram, std::uint32_t position, std::uint32_t rect, double factor) {
    if (!(factor > 1.0)) return position;
    // With this flag set, rectangles are tied to a side and not stretched, even outside a HUD
    // pass.
    if (load_u8(rdram, side_fullscreen_vram) != 0) {
        Box b{};
        if (!percent_box(rdram, rect, b)) return position;
        const std::int32_t side = side_of(b);
        if (side < 0) return position;
        g.rect_restore = Pending::Align;
        return emit_alignment(rdram, position, static_cast<std::uint32_t>(side), factor);
    }
    // Inside a HUD pass align_rectangle handles the rectangles, so they are not stretched here.
    if (g.wide_pass) return position;
    // One quarter of the screen in the rectangle's units: the full-screen pictures are drawn as
    // four quadrants of 2w by 2h quarter pixels.
    const std::int32_t w = screen_width(rdram);
    const std::int32_t h = screen_height(rdram);
    const std::int32_t x0 = load_s32(rdram, rect + 0), y0 = load_s32(rdram, rect + 4);
    const std::int32_t x1 = load_s32(rdram, rect + 8), y1 = load_s32(rdram, rect + 12);
    // On a 320 by 240 screen a quadrant is 640 by 480 units, with x0 at 0 or 640 and y0 at 0 or
    // 480. Other sizes and places are left alone.
    const bool quadrant = x1 - x0 == 2 * w && y1 - y0 == 2 * h && (x0 == 0 || x0 == 2 * w) && (y0 == 0 || y0 == 2 * h);
    if (!quadrant) return position;
    const auto e = static_cast<std::int32_t>(std::floor(w * 4.0 * (factor - 1.0) * 0.5));
    g.rect_restore = Pending::Stretch;
    // The rectangles themselves are not in the list yet, so this just opens the scissor and
    // remembers where they will begin. end_fullscreen rewrites them.
    g.stretch_from = emit_widened_scissor(rdram, position, kNoOrigin, -e, e + 4 * w, 4 * h);
    return g.stretch_from;
}

std::uint32_t end_fullscreen(std::uint8_t* rdram, std::uint32_t position, double factor) {
    // Taken and cleared at once, so a second call changes nothing.
    const Pending pending = g.rect_restore;
    g.rect_restore = Pending::None;
    if (pending == Pending::Align) return emit_restore(rdram, position);
    if (pending != Pending::Stretch) return position;
    // Half the width in quarter pixels, 640 for w = 320. At a factor of 1.5 a left quadrant from 0
    // to 640 becomes -320 to 640 and a right one 640 to 1600, so they still meet in the middle and
    // fill the widened scissor.
    const double centre = 2.0 * screen_width(rdram);
    for (std::uint32_t at = g.stretch_from; at + 8 <= position; at += 8) {
        if (!is_texture_rect(load_u32(rdram, at)) || !halves_follow(rdram, at, position)) continue;
        std::int32_t x0, y0, x1, y1;
        texture_rect_corners(rdram, at, x0, y0, x1, y1);
        const std::int32_t nx0 = static_cast<std::int32_t>(std::lround((x0 - centre) * factor + centre));
        const std::int32_t nx1 = static_cast<std::int32_t>(std::lround((x1 - centre) * factor + centre));
        rewrite_as_extended(rdram, at, nx0, y0, nx1, y1);
        // Together with the loop's own 8 this passes the 24 bytes just rewritten, whose data words
        // could otherwise be taken for commands.
        at += 16;
    }
    // Stretching sets no rectangle alignment, so the pop alone is enough.
    return emit_pop(rdram, position);
}

namespace {

// Record offsets of the rectangle's corners and of the low halves of its texture words.
constexpr std::uint32_t kS = 22, kT = 26, kDs = 30, kDt = 34;

// What the commands before a rectangle reveal. A zero address means that no such image was found,
// and tiles reaches 0xF when all four tile commands were seen, in whatever order.
struct SeamScan {
    std::uint32_t image16 = 0, image4 = 0;
    unsigned tiles = 0;  // one bit per tile command of the tiled backgrounds
};

void note_command(SeamScan& scan, std::uint32_t w0, std::uint32_t w1) {
    // The scan runs backwards, so keeping the first address found keeps the one set last before
    // the rectangle.
    if (w0 == 0xFD900000u && scan.image4 == 0) scan.image4 = w1;
    if (w0 == 0xFD100000u && scan.image16 == 0) scan.image16 = w1;
    if (w0 == 0xF2002002u && w1 == 0x01080080u) scan.tiles |= 1u;
    if (w0 == 0xF2002002u && w1 == 0x00080080u) scan.tiles |= 2u;
    if (w0 == 0xF5800500u && w1 == 0x01014050u) scan.tiles |= 4u;
    if (w0 == 0xF5101000u && w1 == 0x00014050u) scan.tiles |= 8u;
}

bool in_console_ram(std::uint32_t a) { return a >= 0x80000000u && a < 0x81000000u; }

// Reads back over at most 48 commands before the rectangle, into called lists.
SeamScan scan_back(const std::uint8_t* rdram, std::uint32_t position) {
    SeamScan scan;
    unsigned budget = 48;
    // The lower limit keeps at - 8 from leaving console RAM at its start.
    for (std::uint32_t at = position; budget > 0 && at >= 0x80000008u && in_console_ram(at - 8); --budget) {
        at -= 8;
        const std::uint32_t w0 = load_u32(rdram, at), w1 = load_u32(rdram, at + 4);
        // Commands before the previous rectangle belong to that one.
        if (is_texture_rect(w0)) break;
        if (w0 == 0x06000000u && in_console_ram(w1)) {
            // A called list is read backwards as well, so its end command is looked for first,
            // within 32 commands. If none is found, end stays 0 and the loop below does not run.
            std::uint32_t end = 0;
            for (std::uint32_t k = 0; k < 32 && in_console_ram(w1 + 8 * k + 7); ++k)
                if ((load_u32(rdram, w1 + 8 * k) >> 24) == 0xB8) {
                    end = w1 + 8 * k;
                    break;
                }
            // Stops at a budget of 1, because the outer loop's own decrement still follows the
            // continue; from 0 the unsigned count would wrap.
            for (std::uint32_t c = end; c > w1 && budget > 1; --budget) {
                c -= 8;
                note_command(scan, load_u32(rdram, c), load_u32(rdram, c + 4));
            }
            continue;
        }
        note_command(scan, w0, w1);
    }
    return scan;
}

// Lets the trimming and joining code serve both axes of a rectangle record.
struct Axis {
    std::uint32_t lo, hi, start, step;  // record offsets
};
constexpr Axis kAxisX{0, 8, kS, kDs};
constexpr Axis kAxisY{4, 12, kT, kDt};

// Trims one axis of a background tile to its texel window 0.5 .. 31.5.
void trim_to_window(std::uint8_t* rdram, std::uint32_t rect, const Axis& a) {
    // Edges are quarter pixels, u is in texels and k in texels per pixel. k must not be zero,
    // which fix_seams checks before calling.
    double lo = load_s32(rdram, rect + a.lo), hi = load_s32(rdram, rect + a.hi);
    double u = load_s16(rdram, rect + a.start) / 32.0;
    const double k = load_s16(rdram, rect + a.step) / 1024.0;
    const double first = (k > 0 ? 0.5 : 31.5) - u;
    const double e = first / k * 4.0 + lo;
    // The near edge moves inwards to a whole pixel and takes the texture start along. With lo = 0,
    // u = 0 and k = 1 the window begins at 2, so lo becomes 4 and u becomes 1. The 0.01 keeps
    // rounding errors from costing a pixel.
    if (lo + 0.01 < e) {
        const double nlo = std::ceil(e / 4.0 - 0.01) * 4.0;
        u += (nlo - lo) / 4.0 * k;
        lo = nlo;
    }
    // Continuing that example, the window ends at 126, so an edge at 128 comes back to 124. The
    // texture start is not affected by this edge.
    const double gedge = ((k > 0 ? 31.5 : 0.5) - u) / k * 4.0 + lo;
    if (hi - 0.01 > gedge) hi = std::floor(gedge / 4.0 + 0.01) * 4.0;
    store_u32(rdram, rect + a.lo, static_cast<std::uint32_t>(static_cast<std::int32_t>(lo)));
    store_u32(rdram, rect + a.hi, static_cast<std::uint32_t>(static_cast<std::int32_t>(hi)));
    store_u16(rdram, rect + a.start, static_cast<std::uint16_t>(std::lround(u * 32.0)));
}

// Pins a span that ends just past a power-of-two texel count to the last texel before it.
void pin_span(std::uint8_t* rdram, std::uint32_t rect, const Axis& a) {
    const std::int32_t step = load_s16(rdram, rect + a.step);
    const std::int32_t extent = load_s32(rdram, rect + a.hi) - load_s32(rdram, rect + a.lo);
    // Steps of exactly one texel per pixel are left alone, as are empty spans, which would divide
    // by zero below.
    if (step == 0 || step == 1024 || step == -1024 || extent <= 0) return;
    const double pixels = extent / 4.0;
    const double u0 = load_s16(rdram, rect + a.start) / 32.0;
    const double u1 = u0 + step / 1024.0 * pixels;
    const double lo = std::min(u0, u1), hi = std::max(u0, u1);
    // Finds the smallest power of two, from 8 up, that covers the span.
    double l = 8.0;
    while (l < hi - 0.001 && l < 65536.0) l *= 2.0;
    // Goes on only when the span starts inside the image and ends within its last texel.
    if (!(lo >= 0.0 && lo < l - 1.0 && l - 1.0 < hi && hi <= l + 0.01)) return;
    if (u0 <= u1) {
        // 64 pixels at a step of 512 run from texel 0 to 32. The new step is 31 / 64 * 1024 = 496,
        // so the span ends at 31.
        store_u16(rdram, rect + a.step, static_cast<std::uint16_t>(std::lround(((l - 1.0) - u0) / pixels * 1024.0)));
    } else {
        // A mirrored span begins at the far end, so its start is pulled back too: 32 down to 0
        // becomes 31 down to 0 with a step of -496.
        store_u16(rdram, rect + a.start, static_cast<std::uint16_t>(std::lround(32.0 * (l - 1.0))));
        store_u16(rdram, rect + a.step, static_cast<std::uint16_t>(std::lround((u1 - (l - 1.0)) / pixels * 1024.0)));
    }
}

// Texel n of a 32 x 32 tile image, 16-bit or 4-bit.
std::uint32_t texel(const std::uint8_t* rdram, std::uint32_t image, bool four_bit, std::uint32_t row, std::uint32_t col) {
    if (!four_bit) return load_u16(rdram, image + 2 * (32 * row + col));
    // Two texels share a byte, with the even column in the high half.
    const std::uint8_t b = load_u8(rdram, image + (32 * row + col) / 2);
    return col % 2 == 0 ? b >> 4 : b & 0xFu;
}

void set_texel(std::uint8_t* rdram, std::uint32_t image, bool four_bit, std::uint32_t row, std::uint32_t col,
               std::uint32_t v) {
    if (!four_bit) {
        store_u16(rdram, image + 2 * (32 * row + col), static_cast<std::uint16_t>(v));
        return;
    }
    const std::uint32_t at = image + (32 * row + col) / 2;
    // The byte is read first so that the neighbouring texel in its other half survives.
    const std::uint8_t b = load_u8(rdram, at);
    store_u8(rdram, at, static_cast<std::uint8_t>(col % 2 == 0 ? (b & 0x0F) | (v << 4) : (b & 0xF0) | (v & 0xF)));
}

// The earlier tile's last texels along the shared edge take this tile's first ones, so that the
// filtering on both sides of the seam reads the same colours.
void copy_edge(std::uint8_t* rdram, const Tile& from_tile, const Tile& into, bool columns) {
    for (const bool four_bit : {false, true}) {
        const std::uint32_t src = four_bit ? from_tile.image4 : from_tile.image16;
        const std::uint32_t dst = four_bit ? into.image4 : into.image16;
        // An image that was not found has address 0 and is skipped here. 2047 is the last byte of
        // a 16-bit tile, 32 * 32 * 2 bytes long.
        if (!in_console_ram(src) || !in_console_ram(dst + 2047)) continue;
        for (std::uint32_t n = 0; n < 32; ++n) {
            // The first column or row of the later tile goes into the last one of the earlier
            // tile. This changes the image in RDRAM itself, so other pictures drawn from it show
            // the new edge as well.
            if (columns) set_texel(rdram, dst, four_bit, n, 31, texel(rdram, src, four_bit, n, 0));
            else set_texel(rdram, dst, four_bit, 31, n, texel(rdram, src, four_bit, 0, n));
        }
    }
}

void set_texture_rect_edge(std::uint8_t* rdram, const Tile& t) {
    const std::uint32_t w0 = load_u32(rdram, t.command);
    // Keeps the opcode byte and replaces the lower right corner, which is in the first word; the
    // upper left corner in the second word stays.
    store_u32(rdram, t.command, (w0 & 0xFF000000u) | (static_cast<std::uint32_t>(t.x1) & 0xFFFu) << 12 |
                                    (static_cast<std::uint32_t>(t.y1) & 0xFFFu));
}

void join_neighbours(std::uint8_t* rdram, std::uint32_t rect, Tile& self) {
    for (Tile& c : g.tiles) {
        // A neighbour has the same extent on the other axis, starts before this tile and reaches
        // into it. Tiles that merely touch are not joined.
        const bool row = c.y0 == self.y0 && c.y1 == self.y1 && c.x1 > self.x0 && c.x1 <= self.x1 && c.x0 < self.x0;
        const bool column = c.x0 == self.x0 && c.x1 == self.x1 && c.y1 > self.y0 && c.y1 <= self.y1 && c.y0 < self.y0;
        if (!row && !column) continue;
        const Axis& a = row ? kAxisX : kAxisY;
        // The texture start must move by the distance between the old and the new edge. The new
        // one is rounded to a whole pixel: 126 becomes 128 and 125 becomes 124.
        const std::int32_t old_edge = row ? self.x0 : self.y0;
        // The shared edge on the whole pixel nearest to where the earlier tile ended.
        const std::int32_t edge = ((row ? c.x1 : c.y1) + 2) / 4 * 4;
        const double k = load_s16(rdram, rect + a.step) / 1024.0;
        // Moving the edge from 120 to 128 skips two pixels, so at half a texel per pixel the start
        // advances by one texel and the picture stays in place.
        const double u = load_s16(rdram, rect + a.start) / 32.0 + (edge - old_edge) / 4.0 * k;
        store_u16(rdram, rect + a.start, static_cast<std::uint16_t>(std::lround(u * 32.0)));
        store_u32(rdram, rect + a.lo, static_cast<std::uint32_t>(edge));
        (row ? self.x0 : self.y0) = edge;
        (row ? c.x1 : c.y1) = edge;
        // The earlier tile's stored corner is already updated, so its command can now be patched
        // to end where this tile begins.
        copy_edge(rdram, self, c, row);
        set_texture_rect_edge(rdram, c);
    }
}

}  // namespace

void fix_seams(std::uint8_t* rdram, std::uint32_t rect, std::uint32_t position, double factor) {
    if (!(factor > 1.0)) return;
    const std::int32_t w = screen_width(rdram);
    const std::int32_t h = screen_height(rdram);
    std::int32_t x0 = load_s32(rdram, rect + 0), y0 = load_s32(rdram, rect + 4);
    std::int32_t x1 = load_s32(rdram, rect + 8), y1 = load_s32(rdram, rect + 12);
    // A picture that covers the screen but stops up to one pixel short of the right edge is
    // extended to it: on a 320 wide screen x1 = 1276 becomes 1280. A lower edge already past the
    // screen is kept.
    if (x0 <= 0 && x1 >= 4 * w - 4 && y0 <= 0 && x1 < 4 * w && y1 >= 4 * h - 4) {
        x1 = 4 * w;
        y1 = std::max(y1, 4 * h);
        store_u32(rdram, rect + 8, static_cast<std::uint32_t>(x1));
        store_u32(rdram, rect + 12, static_cast<std::uint32_t>(y1));
    }
    const SeamScan scan = scan_back(rdram, position);
    // Both images, all four tile commands and nonzero steps are required, because trimming divides
    // by the step and edge copying needs the images.
    const bool tiled = scan.image16 != 0 && scan.image4 != 0 && scan.tiles == 0xFu && load_s16(rdram, rect + kDs) != 0 &&
                       load_s16(rdram, rect + kDt) != 0;
    if (!tiled) {
        pin_span(rdram, rect, kAxisX);
        pin_span(rdram, rect, kAxisY);
        return;
    }
    const std::uint32_t frame = load_u32(rdram, frame_counter_vram);
    // A new frame, or a position that is not behind the last tile, means the remembered command
    // addresses may no longer belong to this list, so they must not be patched.
    if (frame != g.tiles_frame || (!g.tiles.empty() && !(g.tiles.back().command < position))) g.tiles.clear();
    g.tiles_frame = frame;
    // The command address is the position itself, so the caller has to write this rectangle's
    // command exactly there for later tiles to patch it.
    Tile self{position, x0, y0, x1, y1, scan.image16, scan.image4};
    // Joining comes before trimming, since trimming moves edges inwards and could remove the
    // overlap by which neighbours are recognised.
    join_neighbours(rdram, rect, self);
    trim_to_window(rdram, rect, kAxisX);
    trim_to_window(rdram, rect, kAxisY);
    // Trimming changes the record and not self, so the final corners are read back for later tiles
    // to compare with.
    self.x0 = load_s32(rdram, rect + 0);
    self.y0 = load_s32(rdram, rect + 4);
    self.x1 = load_s32(rdram, rect + 8);
    self.y1 = load_s32(rdram, rect + 12);
    // Past 64 tiles a tile is still joined and trimmed but is not offered to later ones as a
    // neighbour.
    if (g.tiles.size() < kMaxTiles) g.tiles.push_back(self);
}

}  // namespace pondpanic::widescreen

using namespace pondpanic::widescreen;

extern "C" void wait_for_framebuffer_swap(std::uint8_t* rdram, std::uint32_t framebuffer) {
    // Yielding gives other game threads a chance to run during the wait.
    wait_for_swap(rdram, framebuffer, [] { return ostrel::osViGetCurrentFramebuffer(); },
                  [rdram] { yield_self(rdram); });
}

extern "C" void hud_scale_patch(std::uint8_t* rdram, std::uint32_t camera) {
    scale_camera_planes(rdram, camera, pondpanic::widescreen_factor());
}

extern "C" void widen_hud_positions(std::uint8_t* rdram) { widen_positions(rdram, pondpanic::widescreen_factor()); }

extern "C" std::int32_t base_hud_position(std::uint8_t* rdram, std::uint32_t address, std::int32_t value) {
    return base_position(rdram, address, value);
}

extern "C" std::uint32_t widen_background(std::uint8_t* rdram, tarvo::cpu_context* ctx) {
    // The qualified name selects the namespace function rather than this one. func_80091C5C does
    // the actual building of the rectangle, and a result of 0 leaves the drawing to the caller.
    return pondpanic::widescreen::widen_background(rdram, ctx, pondpanic::widescreen_factor(),
                                                   [](std::uint8_t* r, tarvo::cpu_context* c) { call_func(func_80091C5C, r, c); })
               ? 1u
               : 0u;
}

extern "C" void begin_hud_pass(std::uint8_t*) { begin_pass(pondpanic::widescreen_factor()); }
extern "C" void end_hud_align(std::uint8_t*) { end_align(); }
extern "C" void end_hud_pass(std::uint8_t*) { end_pass(); }

extern "C" std::uint32_t align_hud_rectangle(std::uint8_t* rdram, std::uint32_t position, std::uint32_t rect) {
    return align_rectangle(rdram, position, rect, pondpanic::widescreen_factor());
}

extern "C" std::uint32_t restore_hud_align(std::uint8_t* rdram, std::uint32_t position) {
    return restore_align(rdram, position);
}

extern "C" void begin_measure(std::uint8_t* rdram) { pondpanic::widescreen::begin_measure(rdram); }
extern "C" void end_measure(std::uint8_t* rdram) {
    pondpanic::widescreen::end_measure(rdram, pondpanic::widescreen_factor());
}

extern "C" std::uint32_t align_fullscreen_rect(std::uint8_t* rdram, std::uint32_t position, std::uint32_t rect) {
    return align_fullscreen(rdram, position, rect, pondpanic::widescreen_factor());
}

extern "C" std::uint32_t end_fullscreen_rect(std::uint8_t* rdram, std::uint32_t position) {
    return end_fullscreen(rdram, position, pondpanic::widescreen_factor());
}

extern "C" void fix_texture_rect_seams(std::uint8_t* rdram, std::uint32_t rect, std::uint32_t position) {
    fix_seams(rdram, rect, position, pondpanic::widescreen_factor());
}
