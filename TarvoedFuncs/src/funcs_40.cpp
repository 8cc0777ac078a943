// Translated game functions, file 40 of the table order (50 per file).
#include <cmath>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_calls.hpp"
#include "game_rects.hpp"
#include "game_video.hpp"

using namespace tarvo::kit;
namespace gv = tarvoed::video;

// ---------------------------------------------------------------------------------------
// Video-mode presets: screen size, the TV system's mode record handed to the OS layer, then
// its position and scale registers rewritten from the user's picture offsets.

namespace {

// One row of numbers for run_preset. a and b are the start and end packed into the horizontal
// start register, c and d the same for the vertical one. The vertical pair counts half lines,
// which is why the user's vertical offset is doubled before it is added.
struct Preset {
    std::uint32_t record, width, height, a, b, c, d;
    bool high;
    std::int32_t k;         // width term of x_scale
    std::int32_t y_term;    // high resolution: height term of y_scale; low: the y_scale itself
    // When false, run_preset leaves out the osViBlack(0) call, so a screen blacked out earlier
    // stays black after the preset has run.
    bool unblack;
};

// Fixed-point scale with ten fraction bits, so 1024 means 1.0. For the 300-wide preset (300 + 12)
// / 640 x 1024 = 499.2, stored as 499; for 400 wide (400 + 24) / 640 x 1024 = 678.4, stored as
// 678. The detour through a signed 64-bit integer keeps the conversion defined for a negative
// value as well.
std::uint32_t scale_of(std::int32_t size, std::int32_t term, float span) {
    const float v = static_cast<float>(size + term) / span * 1024.0f;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

// Applies a preset in a fixed order: globals first, then the OS calls on the record, then the
// rewrite of the record's registers. The width and height are read back from the globals further
// down, so they must be stored before anything else here uses them. The record is edited in place,
// so the picture offsets end up in the shared mode record and not in a private copy.
void run_preset(std::uint8_t* rdram, cpu_context* ctx, const Preset& p) {
    StackFrame frame(ctx, 0x20);
    store_u32(rdram, gv::kScreenWidth, p.width);
    store_u32(rdram, gv::kScreenHeight, p.height);
    store_u32(rdram, gv::kCurrentViMode, p.record);
    callv(rdram, ctx, osViSetMode_tarvo, {p.record});
    // The 400-wide presets turn the dither filter off whatever the user chose; the 300-wide ones
    // go through func_800906D4, which consults the setting.
    if (p.high) callv(rdram, ctx, osViSetSpecialFeatures_tarvo, {gv::kFeaturesFilterOff});
    else call_func(func_800906D4, rdram, ctx);
    // The offsets are signed bytes, and each resolution has its own pair, so moving the picture in
    // one size leaves the other size where it was.
    const std::int32_t x = load_s8(rdram, p.high ? gv::kOffsetHiX : gv::kOffsetLoX);
    const std::int32_t y = load_s8(rdram, p.high ? gv::kOffsetHiY : gv::kOffsetLoY);
    const std::int32_t w = load_s32(rdram, gv::kScreenWidth), h = load_s32(rdram, gv::kScreenHeight);
    const std::uint32_t r = p.record;
    store_u32(rdram, r + gv::kViWidth, static_cast<std::uint32_t>(w));
    // Bytes from one line to the next with 16-bit pixels: 600 for a width of 300. Both fields get
    // the same value.
    store_u32(rdram, r + gv::kViOrigin1, static_cast<std::uint32_t>(2 * w));
    store_u32(rdram, r + gv::kViOrigin2, static_cast<std::uint32_t>(2 * w));
    // Adding x to both ends shifts the window without changing its width. With a = 123, b = 744
    // and x = 5 the ends become 128 and 749, packed as 0x008002ED. Each sum must stay positive and
    // below 65536, because a negative low half would spill ones into the upper half through the
    // OR. The limits of +-24 in func_80090044 ensure this for the presets below.
    store_u32(rdram, r + gv::kViHStart, ((p.a + x) << 16) | (p.b + x));
    store_u32(rdram, r + gv::kViXScale, scale_of(w, p.k, 640.0f));
    // The offset counts twice here, so y = -12 turns 43 and 498 into 19 and 474. Together with the
    // limits in func_80090044 this gives both axes the same reach of 24 register units.
    const std::uint32_t vstart = ((p.c + 2 * y) << 16) | (p.d + 2 * y);
    store_u32(rdram, r + gv::kViVStart1, vstart);
    store_u32(rdram, r + gv::kViVStart2, vstart);
    // The high-resolution presets compute the scale from the height: (300 + 15) / 240 x 1024 =
    // 1344, or 1139 with the PAL term of -33. The low-resolution presets carry the finished value,
    // 994 or 823, in y_term.
    const std::uint32_t yscale = p.high ? scale_of(h, p.y_term, 240.0f) : static_cast<std::uint32_t>(p.y_term);
    store_u32(rdram, r + gv::kViYScale1, yscale);
    store_u32(rdram, r + gv::kViYScale2, yscale);
    // 67200 pixels for 300 x 224 and 120000 for 400 x 300.
    store_u32(rdram, gv::kScreenPixels, static_cast<std::uint32_t>(w * h));
    if (p.unblack) callv(rdram, ctx, osViBlack_tarvo, {0});
    if (load_u8(rdram, gv::kStateByte5D) == 0) store_u8(rdram, gv::kStateByte51, 0);
    // The counter restarts at 10 for an ordinary preset change. func_80090044 reapplies the preset
    // on each frame of the adjustment and raises kAdjustActive around it, which keeps those calls
    // from restarting the counter.
    if (load_u8(rdram, gv::kAdjustActive) == 0) store_u8(rdram, gv::kPresetCounter, 10);
}

}  // namespace

// VI special features for low resolution: the dither filter follows the user setting.
TARVO_FUNC(func_800906D4) {
    StackFrame frame(ctx, 0x18);
    // The stored flag is inverted: a nonzero byte means the filter is off.
    callv(rdram, ctx, osViSetSpecialFeatures_tarvo,
          {load_u8(rdram, gv::kDitherFilterOff) != 0 ? gv::kFeaturesFilterOff : gv::kFeaturesFilterOn});
}

// Low resolution, 300 x 224: NTSC, MPAL (leaves the black state alone), PAL.
TARVO_FUNC(func_80090704) { run_preset(rdram, ctx, {gv::kViModeNtsc, 300, 224, 123, 744, 43, 498, false, 12, 994, true}); }
TARVO_FUNC(func_80090874) { run_preset(rdram, ctx, {gv::kViModeMpal, 300, 224, 123, 744, 43, 498, false, 12, 994, false}); }
// PAL has a taller window and a smaller scale, which come to about the same number of source
// lines: (594 - 45) / 2 x 823 / 1024 is about 221, and (498 - 43) / 2 x 994 / 1024 for NTSC is
// about 221 too. Change the window and the scale together.
TARVO_FUNC(func_800909D4) { run_preset(rdram, ctx, {gv::kViModePal, 300, 224, 135, 756, 45, 594, false, 12, 823, true}); }
// High resolution, 400 x 300: NTSC, MPAL, PAL.
TARVO_FUNC(func_80090B44) { run_preset(rdram, ctx, {gv::kViModeNtsc, 400, 300, 131, 740, 45, 499, true, 24, 15, true}); }
// The numbers equal those of the NTSC row and the record alone differs. Unlike the low-resolution
// MPAL preset, this one does lift the black screen.
TARVO_FUNC(func_80090DC4) { run_preset(rdram, ctx, {gv::kViModeMpal, 400, 300, 131, 740, 45, 499, true, 24, 15, true}); }
// The y term is negative because the PAL window has more lines to fill: 267 / 240 x 1024 gives
// 1139 against 1344 for NTSC, so each source line is stretched further.
TARVO_FUNC(func_80091044) { run_preset(rdram, ctx, {gv::kViModePal, 400, 300, 142, 751, 53, 589, true, 24, -33, true}); }

namespace {
// The preset of the given size for the console's TV system.
void preset_for(std::uint8_t* rdram, cpu_context* ctx, bool low) {
    // 1 selects NTSC and 0 PAL; any other value falls through to MPAL.
    const std::uint32_t tv = load_u32(rdram, gv::kTvType);
    if (low) call_func(tv == 1 ? func_80090704 : tv == 0 ? func_800909D4 : func_80090874, rdram, ctx);
    else call_func(tv == 1 ? func_80090B44 : tv == 0 ? func_80091044 : func_80090DC4, rdram, ctx);
}
}  // namespace

// Runs the preset of the requested size (1 low, anything else high) for the TV system.
TARVO_FUNC(func_8009196C) {
    StackFrame frame(ctx, 0x18);
    // A request byte of 0 counts as high resolution. func_80091A18 resets the request to 0, so
    // this has to run before the switch is closed; func_80091A2C calls it on step 3 and closes on
    // step 8.
    preset_for(rdram, ctx, load_s8(rdram, gv::kModeRequest) == 1);
}

// ---------------------------------------------------------------------------------------
// Resolution switch and picture position.

// Arms the resolution switch for size a0; v0 = 1.
TARVO_FUNC(func_800918D0) {
    // Nothing changes on screen yet: the step byte set to 1 makes func_80091A2C start work on its
    // next call. Arming again in the middle of a switch starts the sequence over with the new
    // size. Only the low byte of a0 is kept.
    store_u8(rdram, gv::kSwitchBusy, 1);
    store_u8(rdram, gv::kSwitchStep, 1);
    store_u8(rdram, gv::kModeRequest, static_cast<std::uint8_t>(arg_u32(ctx, 0)));
    set_ret(ctx, 1);
}

// Step 2 of the switch: mode record restored, screen black and cleared, screen resized.
TARVO_FUNC(func_800918F0) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80084FFC, rdram, ctx);
    // Blacking out comes before the clear and the resize, so the picture is hidden while the size
    // globals and the framebuffers change. The preset run on the following step may lift the black
    // again.
    callv(rdram, ctx, osViBlack_tarvo, {1});
    call_func(func_8008EBF0, rdram, ctx);
    const bool low = load_s8(rdram, gv::kModeRequest) == 1;
    // These are the sizes that the preset of step 3 stores once more. They are set early because
    // func_8008597C is given them right below.
    store_u32(rdram, gv::kScreenWidth, low ? 300 : 400);
    store_u32(rdram, gv::kScreenHeight, low ? 224 : 300);
    callv(rdram, ctx, func_8008597C, {load_u32(rdram, gv::kScreenWidth), load_u32(rdram, gv::kScreenHeight)});
}

// The switch is over.
TARVO_FUNC(func_80091A18) {
    store_u8(rdram, gv::kSwitchBusy, 0);
    store_u8(rdram, gv::kModeRequest, 0);
}

// One step of the resolution switch per frame; the framebuffers are cleared on every step.
TARVO_FUNC(func_80091A2C) {
    // The sequence takes eight calls. Step 1 only clears the framebuffers, 2 blacks out and
    // resizes, 3 applies the preset, 4 to 6 only clear, 7 drops the busy flag and 8 ends the
    // switch. Step 0 is idle and returns before the clear, so an idle frame is left alone.
    const std::uint8_t s = load_u8(rdram, gv::kSwitchStep);
    if (s == 0) return;
    StackFrame frame(ctx, 0x18);
    call_func(func_8008EBF0, rdram, ctx);
    std::uint8_t next = static_cast<std::uint8_t>(s + 1);
    if (s == 2) {
        call_func(func_800918F0, rdram, ctx);
    } else if (s == 3) {
        call_func(func_8009196C, rdram, ctx);
    } else if (s == 7) {
        // Busy falls one step before the request byte is cleared, so for one frame the request is
        // still readable with the busy flag already at 0.
        store_u8(rdram, gv::kSwitchBusy, 0);
    } else if (s == 8) {
        call_func(func_80091A18, rdram, ctx);
        next = 0;
    }
    // Written after the step's own calls, so this value wins over anything they store in the step
    // byte. Step 8 writes 0, which parks the sequence.
    store_u8(rdram, gv::kSwitchStep, next);
}

// Saves the four picture offsets; the second restores them.
TARVO_FUNC(func_8008FFBC) {
    // The loop relies on the four offsets being consecutive bytes from kOffsetLoX on, and on the
    // saved copy having the same order. Both resolutions are saved at once.
    for (std::uint32_t i = 0; i < 4; ++i) store_u8(rdram, gv::kSavedOffsets + i, load_u8(rdram, gv::kOffsetLoX + i));
}
TARVO_FUNC(func_80090000) {
    for (std::uint32_t i = 0; i < 4; ++i) store_u8(rdram, gv::kOffsetLoX + i, load_u8(rdram, gv::kSavedOffsets + i));
}

// One frame of picture-position adjustment with controller 0: the stick moves the picture of
// the current size, Z centres it, B brings back the saved offsets; the preset is reapplied.
TARVO_FUNC(func_80090044) {
    // The frame takes one of three paths: B restores the saved offsets, Z asks for centring, and
    // otherwise the stick is read. B is tested first and wins if both are held. All paths meet at
    // the store of the offsets and the reapplied preset, so the picture follows within the same
    // call.
    StackFrame frame(ctx, 0x40);
    // Two 8-byte slots on the game stack that receive the stick axes as doubles. They lie side by
    // side, 0x30 and 0x38, and must not overlap.
    const std::uint32_t x_at = frame.addr(0x30), y_at = frame.addr(0x38);
    store_u8(rdram, gv::kAdjustActive, 1);
    bool centre = false;
    double dx = 0.0, dy = 0.0;
    if (callv(rdram, ctx, func_8009A334, {0, 0x4000}) == 0x7FFEu) {
        // dx and dy stay 0 on this path, so the restored offsets still pass through the addition
        // and the limits below but do not move.
        call_func(func_80090000, rdram, ctx);
    } else if (callv(rdram, ctx, func_8009A334, {0, 0x2000}) == 0x7FFEu) {
        centre = true;
    } else {
        callv(rdram, ctx, func_800992C4, {0, 1, x_at});
        callv(rdram, ctx, func_800992C4, {0, 2, y_at});
        double X = load_f64(rdram, x_at), Y = load_f64(rdram, y_at);
        const double x_min = load_f64(rdram, gv::kCalXMin), x_max = load_f64(rdram, gv::kCalXMax);
        const double y_min = load_f64(rdram, gv::kCalYMin), y_max = load_f64(rdram, gv::kCalYMax);
        // The limits are applied before the mapping, so a stick that reaches beyond its calibrated
        // range cannot move the picture faster than one at the edge.
        if (X < x_min) X = x_min;
        if (X > x_max) X = x_max;
        if (Y < y_min) Y = y_min;
        if (Y > y_max) Y = y_max;
        const double bias = load_f64(rdram, gv::kCalBias);
        // Shifts the axis by its maximum, scales it and subtracts the bias, which turns a
        // symmetric range into one around zero. If the calibration were x_max = 80, divisor 160
        // and bias 1, a centred stick would give 160 / 160 - 1 = 0 and a full one 320 / 160 - 1 =
        // 1.
        dx = ((X + x_max) * 2.0) / load_f64(rdram, gv::kCalXDiv) - bias;
        dy = ((Y + y_max) * 2.0) / load_f64(rdram, gv::kCalYDiv) - bias;
    }
    store_u8(rdram, gv::kMarkersPending, 1);
    // The current size is taken from the screen width and not from the request byte, which is 0
    // outside a switch.
    const bool high = load_s32(rdram, gv::kScreenWidth) == 400;
    const std::uint32_t ox = high ? gv::kOffsetHiX : gv::kOffsetLoX, oy = high ? gv::kOffsetHiY : gv::kOffsetLoY;
    if (centre) {
        store_u8(rdram, ox, 0);
        store_u8(rdram, oy, 0);
    } else {
        // The movement is twice the mapped stick value, truncated toward zero, so a deflection
        // worth less than one unit leaves the offset alone. The sum passes through a byte before
        // it is limited, so one step has to stay small enough to remain within -128..127.
        store_u8(rdram, oy, static_cast<std::uint8_t>(load_s8(rdram, oy) + trunc_w(2.0 * dy)));
        store_u8(rdram, ox, static_cast<std::uint8_t>(load_s8(rdram, ox) + trunc_w(2.0 * dx)));
        const std::int32_t y = load_s8(rdram, oy), x = load_s8(rdram, ox);
        // Vertical offsets stay within -12..12 and horizontal ones within -24..24. run_preset
        // doubles the vertical value, and the smaller limit makes up for that. The limits also
        // keep its packed register halves positive.
        if (y >= 13) store_u8(rdram, oy, 12);
        else if (y <= -13) store_u8(rdram, oy, static_cast<std::uint8_t>(-12));
        if (x >= 25) store_u8(rdram, ox, 24);
        else if (x <= -25) store_u8(rdram, ox, static_cast<std::uint8_t>(-24));
    }
    preset_for(rdram, ctx, !high);
    // Cleared after the preset has run: run_preset looks at this flag to decide whether to restart
    // its counter.
    store_u8(rdram, gv::kAdjustActive, 0);
}

// ---------------------------------------------------------------------------------------
// Camera records.

namespace {
// Moves whole words, so n is meant to be a multiple of 4; a remainder would be rounded up to a
// full word. The copy runs upward, so a destination that starts inside the source range would read
// words it has already overwritten.
void copy_bytes_by_word(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t src, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; i += 4) store_u32(rdram, dst + i, load_u32(rdram, src + i));
}
// The mask wraps any index onto the 128 entries, negative ones included: -1 reads entry 127 and
// 130 reads entry 2. Callers may therefore pass a phase that grows without limit.
float sine_entry(const std::uint8_t* rdram, std::int32_t k) { return load_f32(rdram, gv::kSineTable + 4 * (static_cast<std::uint32_t>(k) & 0x7F)); }
}  // namespace

// Creates a zeroed camera of kind a1 with the active transform and stores its address at a0.
TARVO_FUNC(func_80093900) {
    const std::uint32_t out = arg_u32(ctx, 0);
    const std::int32_t kind = arg_s32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    // The address is stored for the caller before it is tested, so a failed allocation leaves 0 at
    // a0 and nothing else is touched.
    const std::uint32_t cam = callv(rdram, ctx, func_80080184, {gv::kCameraSize});
    store_u32(rdram, out, cam);
    if (cam == 0) return;
    store_u32(rdram, cam + gv::kCamKind, static_cast<std::uint32_t>(kind));
    callv(rdram, ctx, func_8007A938, {cam + gv::kCamTransform});
    // The two field-of-view words mean different things by kind. func_80093B8C uses them as plain
    // size factors for 100 and 101, hence 1.0, and as angles in radians for 102 and 103, where
    // 0.7853982 is a quarter of pi, or 45 degrees.
    if (kind == 100 || kind == 101) {
        store_f32(rdram, cam + gv::kCamFovX, 1.0f);
        store_f32(rdram, cam + gv::kCamFovY, 1.0f);
    } else if (kind == 102 || kind == 103) {
        store_f32(rdram, cam + gv::kCamFovX, 0.7853982f);
        store_f32(rdram, cam + gv::kCamFovY, 0.7853982f);
    }
    store_f32(rdram, cam + gv::kCamNear, 1.0f);
    store_f32(rdram, cam + gv::kCamFar, 256.0f);
    // The aspect is defined as fov_y / fov_x, which is 1 for the equal defaults above.
    // func_8009462C keeps the same relation from the other side, by computing fov_y from the
    // aspect.
    store_f32(rdram, cam + gv::kCamAspect, load_f32(rdram, cam + gv::kCamFovY) / load_f32(rdram, cam + gv::kCamFovX));
}

// Wobble of the field of view (degrees, at a0) and the aspect (at a1) over the camera time.
TARVO_FUNC(func_800939DC) {
    const std::uint32_t f = arg_u32(ctx, 0), a = arg_u32(ctx, 1);
    // 20.371832 is 128 / 2 pi and turns an angle into a table index. The factor 2 makes the wobble
    // complete one turn whenever the camera time advances by pi.
    const std::int32_t k = trunc_w(load_f32(rdram, gv::kCameraTime) * 2.0f * 20.371832f) & 0x7F;
    // Both values are changed in place and swing in opposite directions: at a table value of 1 the
    // field of view loses 1.9 degrees while the aspect gains 0.1. func_80093B8C passes
    // temporaries, so the camera itself does not drift.
    store_f32(rdram, f, load_f32(rdram, f) + sine_entry(rdram, k) * -1.9f);
    store_f32(rdram, a, load_f32(rdram, a) + sine_entry(rdram, k) * 0.1f);
}

// Shake of the field of view and the aspect, from a random phase added to the camera time.
TARVO_FUNC(func_80093A98) {
    // The output addresses are fetched before the random call, which is free to overwrite the
    // argument registers.
    const std::uint32_t f = arg_u32(ctx, 0), a = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    call_func(func_80016670, rdram, ctx);
    const std::int32_t r = static_cast<std::int32_t>(ret_u32(ctx));
    // The random number is divided in double precision and added to the time before rounding to
    // single. The factor 35 below spreads small differences in this sum over many table entries.
    const float u = static_cast<float>(static_cast<double>(r) / load_f64(rdram, gv::kShakeDivisor) +
                                       static_cast<double>(load_f32(rdram, gv::kCameraTime)));
    const std::int32_t k = trunc_w(u * 35.0f * 20.371832f);
    // An index 32 entries ahead is a quarter turn of the 128-entry table, so the field of view and
    // the aspect do not peak together. The amplitudes are small: 0.1 degree and 0.006.
    store_f32(rdram, f, load_f32(rdram, f) + sine_entry(rdram, k + 32) * -0.1f);
    store_f32(rdram, a, load_f32(rdram, a) + sine_entry(rdram, k) * 0.006f);
}

// Copies the whole camera a1 to a0.
TARVO_FUNC(func_800944F8) { copy_bytes_by_word(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), gv::kCameraSize); }

// near := 0.25; far := a2 (f32 bits), or 100000.0 for a zero of either sign.
TARVO_FUNC(func_8009454C) {
    const std::uint32_t cam = arg_u32(ctx, 0), far_bits = arg_u32(ctx, 2);
    store_f32(rdram, cam + gv::kCamNear, 0.25f);
    // The mask drops the sign bit, so 0x80000000, the pattern of -0.0, also selects the default
    // distance. Any other pattern is stored bit for bit, without a range check.
    if ((far_bits & 0x7FFFFFFFu) == 0) store_f32(rdram, cam + gv::kCamFar, 100000.0f);
    else store_u32(rdram, cam + gv::kCamFar, far_bits);
}

// Copies the camera's transform to a1; the second copies a1 into it.
TARVO_FUNC(func_80094594) { copy_bytes_by_word(rdram, arg_u32(ctx, 1), arg_u32(ctx, 0) + gv::kCamTransform, gv::kTransformSize); }
TARVO_FUNC(func_800945E0) { copy_bytes_by_word(rdram, arg_u32(ctx, 0) + gv::kCamTransform, arg_u32(ctx, 1), gv::kTransformSize); }

// fov_x := a1, aspect := a2, fov_y := a1 x a2 (f32 bits).
TARVO_FUNC(func_8009462C) {
    // The three fields are kept consistent, for example 0.8 x 0.75 = 0.6 for fov_y. For kinds 101
    // and 103 func_80093B8C later replaces fov_y with a value of its own. Nothing is derived here,
    // so the projection keeps its old shape until that function runs.
    const std::uint32_t cam = arg_u32(ctx, 0);
    const float fov = std::bit_cast<float>(arg_u32(ctx, 1)), aspect = std::bit_cast<float>(arg_u32(ctx, 2));
    store_f32(rdram, cam + gv::kCamFovX, fov);
    store_f32(rdram, cam + gv::kCamAspect, aspect);
    store_f32(rdram, cam + gv::kCamFovY, fov * aspect);
}

// Stores fov_x at a1 and the aspect at a2.
TARVO_FUNC(func_8009464C) {
    const std::uint32_t cam = arg_u32(ctx, 0);
    store_u32(rdram, arg_u32(ctx, 1), load_u32(rdram, cam + gv::kCamFovX));
    store_u32(rdram, arg_u32(ctx, 2), load_u32(rdram, cam + gv::kCamAspect));
}

// The view's projection block is found through a copy of its record (the copy routine is the
// game's only way to the view from a viewport and view id).
namespace {
// `copy` is scratch space supplied by the caller, and the two callers below leave 0x78 bytes for
// it. The record is a copy, but the pointer read from it leads to the shared projection block, so
// a write through the result changes the view itself.
std::uint32_t view_projection(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t vp, std::uint32_t view, std::uint32_t copy) {
    callv(rdram, ctx, func_800834A8, {vp, view, copy});
    return load_u32(rdram, copy + gv::kViewProjection);
}
}  // namespace

// Binds camera a2 to view (a0, a1) and derives its projection.
TARVO_FUNC(func_80094660) {
    // The ids are 16-bit and are widened with their sign, so 0xFFFF is passed on as -1.
    const std::uint32_t vp = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 0)));
    const std::uint32_t view = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 1)));
    const std::uint32_t cam = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x90);
    // The first word of the projection block holds the bound camera; func_800946CC and
    // func_800942F4 read it from there. The camera is bound before its projection is derived.
    store_u32(rdram, view_projection(rdram, ctx, vp, view, frame.addr(0x18)), cam);
    callv(rdram, ctx, func_80093B8C, {vp, view, cam});
}

// Stores the camera bound to view (a0, a1) at a2.
TARVO_FUNC(func_800946CC) {
    const std::uint32_t vp = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 0)));
    const std::uint32_t view = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 1)));
    const std::uint32_t out = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x90);
    store_u32(rdram, out, load_u32(rdram, view_projection(rdram, ctx, vp, view, frame.addr(0x18))));
}

// World point under the screen point (u, v) of view a0 (fractions of its size, f32 bits in a2
// and a3) at depth parameter c (stack word), written to a1; (0, 0, 0) for a view whose camera
// is of no known kind.
TARVO_FUNC(func_800942F4) {
    // Here a0 is the address of a view record, not an id as in func_80094660. The centre, scale
    // and focal fields used below are filled in by func_80093B8C, so the view must have been
    // derived before this gives a meaningful point.
    const std::uint32_t view = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    const float u = std::bit_cast<float>(arg_u32(ctx, 2)), v = std::bit_cast<float>(arg_u32(ctx, 3));
    // The fifth argument lies on the caller's stack and is read before this function opens its own
    // frame.
    const float c = std::bit_cast<float>(arg_u32(rdram, ctx, 4));
    const float w = static_cast<float>(load_u32(rdram, view + 0x0C)), h = static_cast<float>(load_u32(rdram, view + 0x08));
    const float sx = u * w, sy = v * h;
    // The depth parameter is scaled by the view width relative to 640, so c = 1 in a 320-wide view
    // gives d = 0.5.
    const float d = (w / 640.0f) * c;
    const std::uint32_t cam = load_u32(rdram, load_u32(rdram, view + gv::kViewProjection));
    const std::int32_t kind = load_s32(rdram, cam + gv::kCamKind);
    // This check precedes the frame and the arithmetic, so an unknown kind costs nothing more than
    // the three stores.
    if (kind < 100 || kind > 103) {
        store_f32(rdram, out, 0.0f);
        store_f32(rdram, out + 4, 0.0f);
        store_f32(rdram, out + 8, 0.0f);
        return;
    }
    // func_80093B8C sets the focal length of kinds 100 and 101 to 0, so a fixed 0.1 takes its
    // place for them.
    const float t = kind >= 102 ? load_f32(rdram, cam + gv::kCamFocal) : 0.1f;
    const float dx = sx - load_f32(rdram, cam + gv::kCamCentreX), dy = sy - load_f32(rdram, cam + gv::kCamCentreY);
    const float scx = load_f32(rdram, cam + gv::kCamScaleX), scy = load_f32(rdram, cam + gv::kCamScaleY);
    float px, py, pz;
    // Undoes the screen mapping: the distance from the view centre is divided by the scale and by
    // d. With d = 0.5 the offsets are doubled and pz becomes t x 1.5 / 0.5 = 3t. A zero d has its
    // own branch because d is a divisor in all three lines; there the point gets z = 0.
    if (d != 0.0f) {
        px = dx / (scx * d);
        py = dy / (scy * d);
        pz = t * ((1.0f + d) / d);
    } else {
        px = dx / scx;
        py = dy / scy;
        pz = 0.0f;
    }
    StackFrame frame(ctx, 0xD8);
    // Three areas in one frame: 0x58 bytes for the copied transform, 0x58 for the inverse and 12
    // for the point, ending at 0xD4 of 0xD8. A larger transform would run into its neighbour.
    const std::uint32_t copy = frame.addr(0x18), inverse = frame.addr(0x70), point = frame.addr(0xC8);
    store_f32(rdram, point, px);
    store_f32(rdram, point + 4, py);
    store_f32(rdram, point + 8, pz);
    // The camera's transform is copied out first, so the inversion works on the copy and the
    // camera stays as it was. The point computed above is in camera space; the last call takes it
    // through the second matrix and leaves the result at `out`.
    callv(rdram, ctx, func_80094594, {cam, copy});
    callv(rdram, ctx, func_8007AF24, {inverse, copy});
    callv(rdram, ctx, func_8007A988, {out, inverse, point});
}

// ---------------------------------------------------------------------------------------
// Sine table and effect settings.

namespace {
// The amplitudes lie in memory in the order x, z, y, not x, y, z. func_80092930 depends on z and y
// being neighbours.
constexpr std::uint32_t kWaveAmpX = 0x800E30C4u, kWaveAmpZ = 0x800E30C8u, kWaveAmpY = 0x800E30CCu;
constexpr std::uint32_t kColorBase = 0x800E6148u, kColorSwing = 0x800EBAE8u, kEffectWords = 0x800DFD30u;
constexpr std::uint32_t kEffectFlagA = 0x800DFD78u, kEffectFlagB = 0x800F077Eu;
constexpr std::uint32_t kWaveMeshCount = 0x800C4364u, kRippleWord = 0x800C4368u;
constexpr std::uint32_t kSineStepBits = 0x3D490FDBu;  // 2 pi / 128
}  // namespace

// Initial effect settings for a new scene, after the sine table.
TARVO_FUNC(func_80092930) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80092A74, rdram, ctx);
    store_f32(rdram, kWaveAmpX, 1.0f);
    // One 64-bit store zeroes the z and y amplitudes together, so a new scene sways along x only
    // until func_80092A4C sets other values.
    store_u64(rdram, kWaveAmpZ, 0);
    // Base and swing are on the 0..255 colour scale that func_80093634 writes. 0.3 +- 0.1
    // truncates to 0 and 3.0 +- 0.1 to 2 or 3, so the starting colours are close to black.
    const float base[3] = {0.3f, 0.3f, 3.0f};
    for (std::uint32_t i = 0; i < 3; ++i) {
        store_f32(rdram, kColorBase + 4 * i, base[i]);
        store_f32(rdram, kColorSwing + 4 * i, 0.1f);
    }
    store_u32(rdram, kEffectWords, 1);
    // Clears the second and third effect words in one store, giving 1, 0, 0.
    store_u64(rdram, kEffectWords + 4, 0);
    store_u8(rdram, kEffectFlagA, 0);
    store_u8(rdram, kEffectFlagB, 0);
}

TARVO_FUNC(func_800929F0) { store_u8(rdram, kEffectFlagA, static_cast<std::uint8_t>(arg_u32(ctx, 0))); }
// The byte comes back sign-extended: a stored 0xFF reads as -1, not 255.
TARVO_FUNC(func_800929FC) { set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, kEffectFlagA)))); }
TARVO_FUNC(func_80092A08) { store_u8(rdram, kEffectFlagB, static_cast<std::uint8_t>(arg_u32(ctx, 0))); }
TARVO_FUNC(func_80092A14) { set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, kEffectFlagB)))); }
// Bit 0 alone, as 0 or 1; func_80092A14 returns the whole byte.
TARVO_FUNC(func_80092A20) { set_ret(ctx, load_u8(rdram, kEffectFlagB) & 1u); }

// effect_words := a0, a1, a2.
TARVO_FUNC(func_80092A30) {
    store_u32(rdram, kEffectWords, arg_u32(ctx, 0));
    store_u32(rdram, kEffectWords + 4, arg_u32(ctx, 1));
    store_u32(rdram, kEffectWords + 8, arg_u32(ctx, 2));
}

// Wave amplitudes from the three words at a0: x = P[0], z = P[1], y = P[2].
TARVO_FUNC(func_80092A4C) {
    const std::uint32_t p = arg_u32(ctx, 0);
    store_u32(rdram, kWaveAmpZ, load_u32(rdram, p + 4));
    store_u32(rdram, kWaveAmpX, load_u32(rdram, p));
    store_u32(rdram, kWaveAmpY, load_u32(rdram, p + 8));
}

// Builds the 128-entry sine table; the angle advances in single precision. The game calls the
// double-precision routine at 0x800169B0 here; the table's readers treat it as a sine, while the
// routine's own description makes it the cosine. The call stays where the game's call goes.
TARVO_FUNC(func_80092A74) {
    StackFrame frame(ctx, 0x20);
    const float step = std::bit_cast<float>(kSineStepBits);
    float angle = 0.0f;
    // The routine takes its double in register f12 and leaves the result in f0. The angle is a
    // running sum, so rounding builds up along the table; computing i x step instead would give
    // slightly different entries.
    for (std::uint32_t i = 0; i < 128; ++i) {
        set_fpr_f64(ctx, 12, static_cast<double>(angle));
        call_func(func_800169B0, rdram, ctx);
        store_f32(rdram, gv::kSineTable + 4 * i, static_cast<float>(fpr_f64(ctx, 0)));
        angle = angle + step;
    }
}

// Sine table again, and the wave and ripple state cleared.
TARVO_FUNC(func_80093608) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80092A74, rdram, ctx);
    // A zero word here makes func_800931E8 build its mesh and list again. A mesh count of 0
    // forgets the registered arrays, so the next func_80092AE8 call for an array takes its
    // coordinates at that moment as the new rest position.
    store_u32(rdram, kRippleWord, 0);
    store_u32(rdram, kWaveMeshCount, 0);
}

// ---------------------------------------------------------------------------------------
// The screen-rectangle emitter: texture load, render mode, colour and one texture rectangle,
// with the widescreen patches of the game program at its entry, exit and before the rectangle.

namespace gr = tarvoed::rects;

// These hooks are weak symbols: a build without the patches links with their addresses null. Each
// call must therefore stay behind its null test, and the code has to work with the hook left out.
extern "C" std::uint32_t align_fullscreen_rect(std::uint8_t* rdram, std::uint32_t position, std::uint32_t rect)
    __attribute__((weak));
extern "C" std::uint32_t end_fullscreen_rect(std::uint8_t* rdram, std::uint32_t position) __attribute__((weak));
extern "C" void fix_texture_rect_seams(std::uint8_t* rdram, std::uint32_t rect, std::uint32_t position)
    __attribute__((weak));
extern "C" std::uint32_t widen_background(std::uint8_t* rdram, ::tarvo::cpu_context* ctx) __attribute__((weak));
extern "C" std::uint32_t align_hud_rectangle(std::uint8_t* rdram, std::uint32_t position, std::uint32_t rect)
    __attribute__((weak));
extern "C" std::uint32_t restore_hud_align(std::uint8_t* rdram, std::uint32_t position) __attribute__((weak));

namespace {

// Writes one 8-byte display-list command and returns the address after it. Callers must keep the
// returned value, or the next command overwrites this one.
std::uint32_t emit(std::uint8_t* rdram, std::uint32_t p, std::uint32_t w0, std::uint32_t w1) {
    store_u32(rdram, p, w0);
    store_u32(rdram, p + 4, w1);
    return p + 8;
}

// The zero byte after the opcode makes this a call, not a jump: the graphics processor returns to
// the command after it when the list ends.
std::uint32_t emit_call(std::uint8_t* rdram, std::uint32_t p, std::uint32_t list) { return emit(rdram, p, 0x06000000u, list); }

// Resets the game's own record of the render state to the template. It goes with a call of the
// reset list in each place it is used, so that the record matches what that list leaves behind.
void refresh_render_state(std::uint8_t* rdram, std::uint32_t slot) {
    for (std::uint32_t i = 0; i < gr::kRenderStateSize; i += 4)
        store_u32(rdram, slot + i, load_u32(rdram, gr::kRenderStateTemplate + i));
}

// A texture rectangle takes three commands: corners, texture start and steps. Corners are 12-bit
// quarter pixels, the lower right in the first word: (1200, 896), or pixel (300, 224), gives
// 0xE44B0380. The masks cut off higher bits and do not clamp, so a coordinate below 0 or above
// 4095 would wrap; func_80091AF0 clips beforehand for that reason.
std::uint32_t emit_texture_rect(std::uint8_t* rdram, std::uint32_t p, std::uint32_t r, std::uint32_t steps) {
    const std::uint32_t ulx = load_u32(rdram, r + gr::kUlx), uly = load_u32(rdram, r + gr::kUly);
    const std::uint32_t lrx = load_u32(rdram, r + gr::kLrx), lry = load_u32(rdram, r + gr::kLry);
    p = emit(rdram, p, 0xE4000000u | (lrx & 0xFFFu) << 12 | (lry & 0xFFFu), (ulx & 0xFFFu) << 12 | (uly & 0xFFFu));
    p = emit(rdram, p, 0xB4000000u, load_u32(rdram, r + gr::kS) << 16 | (load_u32(rdram, r + gr::kT) & 0xFFFFu));
    return emit(rdram, p, 0xB3000000u, steps);
}

// Keeps the low byte without limiting the value: 255.9 gives 255, but 256.0 gives 0.
std::uint32_t fog_byte(float v) { return static_cast<std::uint32_t>(trunc_l(v)) & 0xFFu; }

}  // namespace

TARVO_FUNC(func_80091C5C) {
    // a0 is the display-list position, a1 the rectangle, a2 the image or a mode-dependent number,
    // a3 the region. The fifth argument holds the mode in its low 16 bits and flags above. The
    // return value is the position after the last command written, which the caller must store or
    // continue from.
    const std::uint32_t r = arg_u32(ctx, 1), image = arg_u32(ctx, 2), region = arg_u32(ctx, 3);
    std::uint32_t f = arg_u32(rdram, ctx, 4);
    const std::uint32_t colour = arg_u32(rdram, ctx, 5);
    std::uint32_t p = arg_u32(ctx, 0);
    if (align_fullscreen_rect != nullptr) p = align_fullscreen_rect(rdram, p, r);
    StackFrame frame(ctx, 0x28);
    // The body is a lambda so that its early returns still reach the closing hook and the return
    // value below. Returning from the function itself would lose the position and skip the hook
    // that pairs with the one at the entry.
    [&] {
        if (load_u8(rdram, gr::kNodeDrawOption) != 0) return;
        // The alpha is a global, so this override also holds for later draws until something
        // writes it again.
        if (colour & 8u) store_u16(rdram, gr::kDrawAlpha, 255);
        // The global fog switch adds depth fog to a request that did not ask for it, unless the
        // caller chose a fog colour of its own.
        if (!(f & gr::kFogColor) && load_u32(rdram, gr::kFogOn) != 0) f |= gr::kDepthFog;
        if (load_u8(rdram, gr::kTexrectNoReset) != 0) f |= gr::kNoReset;
        // Without an image only the plain values 7, 11 and 12 may go on. The comparison takes in
        // the whole word, flags included, so 7 with a flag added above does not pass and the
        // function writes nothing here.
        if (!(image != 0 || f == 7 || f == 11 || f == 12)) return;
        if (!(f & gr::kNoModeDl)) {
            const std::uint32_t low = f & 0xFFu;
            // Modes 7, 11 and 12 read `image` as a number and not as the address of a texture, so
            // loading it would be meaningless. A caller that has loaded the texture itself uses
            // the no-load flag and still gets the base list.
            if (!(low == 7 || low == 11 || low == 12 || (f & gr::kNoLoad))) {
                frame.set_arg(rdram, 4, 0);
                frame.set_arg(rdram, 5, 1);
                frame.set_arg(rdram, 6, load_u8(rdram, gr::kRenderResetSlot));
                frame.set_arg(rdram, 7, 1);
                p = callv(rdram, ctx, func_8008AEAC, {p, image, region, 0});
            }
            p = emit_call(rdram, p, gr::kBaseList);
        }
        const float z = load_f32(rdram, r + gr::kZ);
        // These commands set the values that the fogged and depth-tested lists rely on, so they
        // come before the list chosen in the switch. 0xF8 sets the fog colour and 0xEE a single
        // depth for the whole primitive.
        if (f & (gr::kAlt | gr::kDepthFog | gr::kFogColor)) {
            if (f & gr::kFogColor) {
                p = emit(rdram, p, 0xF8000000u,
                         fog_byte(load_f32(rdram, gr::kFogRed)) << 24 | fog_byte(load_f32(rdram, gr::kFogGreen)) << 16 |
                             fog_byte(load_f32(rdram, gr::kFogBlue)) << 8 | load_u8(rdram, gr::kFogAlpha));
            } else {
                p = emit(rdram, p, 0xEE000000u, static_cast<std::uint32_t>(trunc_w(z)) << 16);
            }
            if (f & gr::kDepthFog) {
                // The fog strength is a straight line over the depth, limited to 0..255. With base
                // 0, slope 255 and z = 16384 it is 0.5 x 255 = 127.5, stored as 127. It replaces
                // the low byte of the fog colour word and leaves red, green and blue alone.
                float a = static_cast<float>(load_s16(rdram, gr::kFogBase)) +
                          z / 32768.0f * static_cast<float>(load_s16(rdram, gr::kFogSlope));
                if (a > 255.0f) a = 255.0f;
                if (a < 0.0f) a = 0.0f;
                p = emit(rdram, p, 0xF8000000u,
                         (load_u32(rdram, gr::kFogColorWord) & ~0xFFu) | (static_cast<std::uint32_t>(trunc_w(a)) & 0xFFu));
            }
        }
        const std::uint32_t m = f & 0xFFFFu;
        // These mode numbers draw no rectangle. Commands already written stay in the list, and the
        // reset at the end is skipped.
        if (m == 0 || m > 12 || m == 6) return;
        // The caller has already set the render mode, so most cases then write their colour alone.
        // The opaque branch of mode 3 and modes 10 and 11 call their list regardless.
        const bool t = (f & gr::kNoModeDl) != 0;
        // Many cases choose between three lists: depth fog, the alternative without it, and plain.
        // `g` separates plain from the other two and `depth` decides between those.
        const bool g = (f & (gr::kAlt | gr::kDepthFog)) != 0;
        const bool depth = (f & gr::kDepthFog) != 0;
        const std::uint32_t alpha = load_u16(rdram, gr::kDrawAlpha);
        auto list = [&](std::uint32_t l) { p = emit_call(rdram, p, l); };
        // Sets the environment colour to black with the draw alpha in its low byte. The alpha is a
        // 16-bit value, so it has to stay at 255 or less; anything higher would spill into blue.
        auto alpha_colour = [&] { p = emit(rdram, p, 0xFB000000u, alpha); };
        auto mode8 = [&] {
            if (!t) list(g ? (depth ? 0x800C4130u : 0x800C4160u) : 0x800C4190u);
            alpha_colour();
        };
        switch (m) {
        case 1:
            if (!t) list(0x800C3E80u);
            break;
        case 2:
            if (!t)
                list(f & gr::kAlt ? 0x800C3ED8u : depth ? 0x800C3F08u : (f & gr::kFogColor) ? 0x800C3F38u : 0x800C3EA8u);
            break;
        case 3:
            // Alpha 254 and 255 count as opaque and need no environment colour. Lower values share
            // the translucent path with mode 8, which is why that path is a lambda of its own.
            if (alpha >= 254) list(g ? (depth ? 0x800C4088u : 0x800C40C0u) : 0x800C40F8u);
            else mode8();
            break;
        case 4:
            if (!t) list(g ? (depth ? 0x800C3F68u : 0x800C3F98u) : 0x800C3FC8u);
            alpha_colour();
            break;
        case 5:
            if (!t) list(f & gr::kAlt ? 0x800C41C0u : 0x800C41F0u);
            alpha_colour();
            break;
        case 7:
            if (!t) list(0x800C4218u);
            // For this mode `image` is the complete colour word. func_80090420 passes its pulsing
            // alpha here, which gives black bars of varying strength.
            p = emit(rdram, p, 0xFB000000u, image);
            break;
        case 8:
            mode8();
            break;
        case 9: {
            const std::uint32_t red = load_u8(rdram, gr::kEnvColorRgb), green = load_u8(rdram, gr::kEnvColorRgb + 1),
                                blue = load_u8(rdram, gr::kEnvColorRgb + 2), a8 = alpha & 0xFFu;
            const std::uint32_t word = red << 24 | green << 16 | blue << 8 | a8;
            const bool on = load_u8(rdram, gr::kEnvColorOn) != 0;
            // With the cache off, the colour is sent on each draw. With it on, a command is
            // written only if the colour changed, was forced, or was marked stale. Drawing (10,
            // 20, 30, 255) twice in a row sends it once; a draw in between with the colour
            // switched off marks the cache stale, and the next draw sends it again even though the
            // bytes match.
            if (load_u8(rdram, gr::kEnvColorCacheOn) == 0) {
                if (on) p = emit(rdram, p, 0xFB000000u, word);
            } else if (!on) {
                store_u8(rdram, gr::kEnvColorStale, 1);
            } else {
                const std::uint32_t cached[4] = {red, green, blue, a8};
                bool differs = load_u8(rdram, gr::kEnvColorForce) != 0 || load_u8(rdram, gr::kEnvColorStale) != 0;
                for (std::uint32_t i = 0; i < 4; ++i) differs = differs || load_u8(rdram, gr::kEnvColorCache + i) != cached[i];
                if (differs) {
                    store_u8(rdram, gr::kEnvColorStale, 0);
                    // The cache must be updated together with the command, or the next comparison
                    // would be made against a colour that is no longer set.
                    for (std::uint32_t i = 0; i < 4; ++i) store_u8(rdram, gr::kEnvColorCache + i, static_cast<std::uint8_t>(cached[i]));
                    p = emit(rdram, p, 0xFB000000u, word);
                }
            }
            if (!t) list(g ? (depth ? 0x800C3FF8u : 0x800C4028u) : 0x800C4058u);
            break;
        }
        case 10:
            // The same list as the plain form of mode 8, but called even when the no-mode flag is
            // set.
            list(0x800C4190u);
            alpha_colour();
            break;
        case 11:
            list(image == 1 ? 0x800C42A0u : 0x800C4278u);
            break;
        case 12:
            if (!t) list(0x800C4248u);
            p = emit(rdram, p, 0xFA000000u,
                     static_cast<std::uint32_t>(load_u8(rdram, gr::kMode12Color)) << 24 |
                         static_cast<std::uint32_t>(load_u8(rdram, gr::kMode12Color + 1)) << 16 |
                         static_cast<std::uint32_t>(load_u8(rdram, gr::kMode12Color + 2)) << 8 | (image & 0xFFu));
            break;
        default:
            break;
        }
        if (m == 1) {
            // Mode 1 ignores the rectangle's own steps. In copy mode four pixels are handled at a
            // time, so the horizontal step is 4.0 (0x1000 with ten fraction bits) for one texel
            // per pixel, and the vertical one is 1.0.
            p = emit_texture_rect(rdram, p, r, 0x1000u << 16 | 0x0400u);
        } else {
            // The hook gets the rectangle before its words are read, so whatever it adjusts there
            // is picked up by the commands that follow.
            if (fix_texture_rect_seams != nullptr) fix_texture_rect_seams(rdram, r, p);
            p = emit_texture_rect(rdram, p, r,
                                  load_u32(rdram, r + gr::kDsdx) << 16 | (load_u32(rdram, r + gr::kDtdy) & 0xFFFFu));
        }
        p = emit(rdram, p, 0xE7000000u, 0);
        // The pipe sync above has to come before the reset list changes the render mode. With the
        // no-reset flag the mode stays in force, and the state record is left alone to match.
        if (!(f & gr::kNoReset)) {
            p = emit_call(rdram, p, gr::kResetList);
            refresh_render_state(rdram, load_u8(rdram, gr::kRenderResetSlot) != 0 ? gr::kRenderStateSlot1 : gr::kRenderStateSlot0);
        }
    }();
    // Runs after drawn and skipped rectangles alike, so an alignment begun by the entry hook is
    // always given its end.
    if (end_fullscreen_rect != nullptr) p = end_fullscreen_rect(rdram, p);
    set_ret(ctx, p);
}

// Pipe sync and the reset list at the display-list head; render-state slot 1 from the template.
TARVO_FUNC(func_8009289C) {
    std::uint32_t p = load_u32(rdram, gr::kDisplayListHead);
    p = emit(rdram, p, 0xE7000000u, 0);
    p = emit_call(rdram, p, gr::kResetList);
    store_u32(rdram, gr::kDisplayListHead, p);
    // Slot 1 is refreshed whatever the reset-slot byte says, unlike the emitter above, which picks
    // the slot by it.
    refresh_render_state(rdram, gr::kRenderStateSlot1);
}

// A call of the reset list at the display-list head; render-state slot 1 from the template.
TARVO_FUNC(func_80091BE0) {
    std::uint32_t p = load_u32(rdram, gr::kDisplayListHead);
    p = emit_call(rdram, p, gr::kResetList);
    store_u32(rdram, gr::kDisplayListHead, p);
    refresh_render_state(rdram, gr::kRenderStateSlot1);
}

// ---------------------------------------------------------------------------------------
// Rectangle and sprite drawing on the emitter.

// A rectangle clipped to the region; the wide-window patch may draw it itself.
TARVO_FUNC(func_80091AF0) {
    const std::uint32_t list = arg_u32(ctx, 0), r = arg_u32(ctx, 1), image = arg_u32(ctx, 2), region = arg_u32(ctx, 3);
    const std::uint32_t mode = arg_u32(rdram, ctx, 4), colour = arg_u32(rdram, ctx, 5);
    // The patch reads this function's own registers and stack words, untouched so far.
    if (widen_background != nullptr && widen_background(rdram, ctx) == 1) return;
    // Rectangle corners are in quarter pixels and the region size in whole ones, hence the factor
    // 4.
    const std::int32_t w = load_s32(rdram, region + gr::kRegionWidth) * 4;
    const std::int32_t h = load_s32(rdram, region + gr::kRegionHeight) * 4;
    const std::int32_t ulx = load_s32(rdram, r + gr::kUlx), uly = load_s32(rdram, r + gr::kUly);
    const std::int32_t lrx = load_s32(rdram, r + gr::kLrx), lry = load_s32(rdram, r + gr::kLry);
    // A rectangle wholly outside returns the list position it was given, so the caller can store
    // the result in either case.
    if (lrx <= 0 || lry <= 0 || ulx > w || uly > h) {
        set_ret(ctx, list);
        return;
    }
    // Cutting the left edge must move the texture start by the same distance, or the image would
    // slide. The product has 2 + 10 fraction bits and S has 5, so it is shifted by 7. For ulx =
    // -40 (10 pixels) and a step of 1024 (1 texel per pixel), 40960 >> 7 = 320, which is 10
    // texels. The change is made in the caller's rectangle.
    if (ulx < 0) {
        store_u32(rdram, r + gr::kUlx, 0);
        store_u32(rdram, r + gr::kS, load_u32(rdram, r + gr::kS) +
                                         static_cast<std::uint32_t>((-ulx * load_s32(rdram, r + gr::kDsdx)) >> 7));
    }
    if (uly < 0) {
        store_u32(rdram, r + gr::kUly, 0);
        store_u32(rdram, r + gr::kT, load_u32(rdram, r + gr::kT) +
                                         static_cast<std::uint32_t>((-uly * load_s32(rdram, r + gr::kDtdy)) >> 7));
    }
    // The right and lower edges need no texture correction, because the texture is followed from
    // the upper left corner.
    if (lrx > w) store_u32(rdram, r + gr::kLrx, static_cast<std::uint32_t>(w));
    if (lry > h) store_u32(rdram, r + gr::kLry, static_cast<std::uint32_t>(h));
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, mode);
    frame.set_arg(rdram, 5, colour);
    set_ret(ctx, callv(rdram, ctx, func_80091C5C, {list, r, image, region}));
}

// A sprite stretched over a part of the region given in percent, drawn bottom-up.
TARVO_FUNC(func_800912C4) {
    const std::uint32_t region = arg_u32(ctx, 0);
    const float left = arg_f32(rdram, ctx, 1), top = arg_f32(rdram, ctx, 2), right = arg_f32(rdram, ctx, 3);
    const float bottom = arg_f32(rdram, ctx, 4);
    const std::uint32_t sprite = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t rect = frame.addr(0x30);
    // Four list and buffer positions are handed over in the argument registers. A result of 0 ends
    // the draw before anything is written.
    set_reg(ctx, a0, load_u32(rdram, gr::kMainListCursor));
    set_reg(ctx, a1, load_u32(rdram, gr::kDisplayListHead));
    set_reg(ctx, a2, load_u32(rdram, gr::kMtxCursor));
    set_reg(ctx, a3, load_u32(rdram, gr::kVtxCursor));
    call_func(func_80083F5C, rdram, ctx);
    if (reg_u32(ctx, v0) == 0) return;
    const float wf = static_cast<float>(static_cast<double>(load_u32(rdram, region + gr::kRegionWidth) * 4u));
    const float hf = static_cast<float>(static_cast<double>(load_u32(rdram, region + gr::kRegionHeight) * 4u));
    // Percent of the region in quarter pixels: 25 percent of a 300-wide region is 1200 x 25 / 100
    // = 300, or pixel 75.
    const std::int32_t ulx = trunc_w(wf * left / 100.0f), uly = trunc_w(hf * top / 100.0f);
    const std::int32_t lrx = trunc_w(wf * right / 100.0f), lry = trunc_w(hf * bottom / 100.0f);
    store_u32(rdram, rect + gr::kUlx, static_cast<std::uint32_t>(ulx));
    store_u32(rdram, rect + gr::kUly, static_cast<std::uint32_t>(uly));
    store_u32(rdram, rect + gr::kLrx, static_cast<std::uint32_t>(lrx));
    store_u32(rdram, rect + gr::kLry, static_cast<std::uint32_t>(lry));
    store_f32(rdram, rect + gr::kZ, 0.0f);
    // An empty or reversed area stops here, before any texture load is added to the list. A
    // percentage that is not a number fails the comparison too.
    if (!(c_lt(left, right) && c_lt(top, bottom))) return;
    frame.set_arg(rdram, 4, 0);
    frame.set_arg(rdram, 5, 1);
    frame.set_arg(rdram, 6, 1);
    frame.set_arg(rdram, 7, 1);
    store_u32(rdram, gr::kDisplayListHead,
              callv(rdram, ctx, func_8008AEAC, {load_u32(rdram, gr::kDisplayListHead), sprite, region, 0}));
    // Read after the load call. The factor 8 brings the bounds to the 5 fraction bits of S and T,
    // so a bound of 256 becomes 2048, or 64 texels.
    const std::int32_t c0 = load_s16(rdram, gr::kTexelLeft) * 8, r0 = load_s16(rdram, gr::kTexelTop) * 8;
    const std::int32_t c1 = load_s16(rdram, gr::kTexelRight) * 8, r1 = load_s16(rdram, gr::kTexelBottom) * 8;
    store_u32(rdram, rect + gr::kS, static_cast<std::uint32_t>(c0));
    // The texture starts at the bottom row, and the vertical step below is negative; the two
    // together draw the sprite bottom-up. Changing one without the other would read outside the
    // image.
    store_u32(rdram, rect + gr::kT, static_cast<std::uint32_t>(r1));
    // The width keeps its quarter pixels while the height is cut to whole ones. Either can be 0
    // for a very thin area, and both are divisors below, so the draw ends there. The head already
    // includes the texture load by then.
    const float w = static_cast<float>(lrx - ulx) * 0.25f;
    const std::int32_t h = (lry - uly) / 4;
    if (w == 0.0f || h == 0) return;
    // Texture units per pixel; the factor 32 below brings them to the ten fraction bits of the
    // step. 64 texels over 128 pixels give 2048 / 128 = 16 and a step of 512, half a texel per
    // pixel. The halved-size flags double the step to make up for a texture of half the size.
    float sx = static_cast<float>(c1 - c0) / w;
    if (load_u32(rdram, gr::kHalfWidth) == 1) sx = sx + sx;
    float sy = static_cast<float>(r1 - r0) / static_cast<float>(h);
    if (load_u32(rdram, gr::kHalfHeight) == 1) sy = sy + sy;
    store_u32(rdram, rect + gr::kDsdx, static_cast<std::uint32_t>(trunc_w(sx * 32.0f)));
    store_u32(rdram, rect + gr::kDtdy, static_cast<std::uint32_t>(trunc_w(sy * -32.0f)));
    std::uint32_t header = load_u32(rdram, sprite + 0x1C);
    // If the direct pointer is 0, the header is reached by following three pointers from offset
    // 0x20.
    if (header == 0) header = load_u32(rdram, load_u32(rdram, load_u32(rdram, sprite + 0x20)));
    std::uint32_t mode = 0x4000000Au;
    // Four bits of the header choose the draw mode. 0x300 uses the cached environment colour of
    // mode 9, 0x400 uses mode 4, and the rest, 0x500 among them, uses mode 10.
    switch (load_u16(rdram, header + 0x12) & 0xF00u) {
    case 0x300:
        mode = 0x40000009u;
        if (load_u8(rdram, gr::kEnvColorCacheOn) != 0) mode = load_u8(rdram, gr::kEnvColorForce) != 0 ? 0x48000009u : 0x58000009u;
        break;
    case 0x400:
        mode = 0x40000004u;
        break;
    case 0x500:
        // The sprite's own alpha multiplies the current one: 128 x 255 / 255 = 128, and 128 x 128
        // / 255 = 64. The result is left in the global, where the emitter picks it up and later
        // draws find it as well.
        store_u16(rdram, gr::kDrawAlpha,
                  static_cast<std::uint16_t>(trunc_w(static_cast<float>(load_u16(rdram, header + 0x14)) *
                                                     static_cast<float>(load_u16(rdram, gr::kDrawAlpha)) / 255.0f)));
        break;
    default:
        break;
    }
    std::uint32_t p = load_u32(rdram, gr::kDisplayListHead);
    // The two alignment hooks enclose the emitter call, and each may add commands of its own. The
    // position is passed through all three, and the head is stored once at the end.
    if (align_hud_rectangle != nullptr) p = align_hud_rectangle(rdram, p, rect);
    frame.set_arg(rdram, 4, mode);
    frame.set_arg(rdram, 5, 0);
    p = callv(rdram, ctx, func_80091C5C, {p, rect, sprite, region});
    if (restore_hud_align != nullptr) p = restore_hud_align(rdram, p);
    store_u32(rdram, gr::kDisplayListHead, p);
}

// The four bars shown while the picture position is adjusted; their brightness pulses.
TARVO_FUNC(func_80090420) {
    const std::uint32_t region = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t rect = frame.addr(0x28);
    const float wf = static_cast<float>(static_cast<double>(load_u32(rdram, region + gr::kRegionWidth) * 4u));
    const float hf = static_cast<float>(static_cast<double>(load_u32(rdram, region + gr::kRegionHeight) * 4u));
    // In quarter pixels. For a 300 x 224 region the frame runs from (120, 134) to (1100, 826), and
    // a bar 20 units thick is 5 pixels.
    const std::int32_t x0 = trunc_w(wf * 0.1f), y0 = trunc_w(hf * 0.15f);
    const std::int32_t x1 = trunc_w(wf * 0.9f + 20.0f), y1 = trunc_w(hf * 0.9f + 20.0f);
    store_f32(rdram, rect + gr::kZ, 0.0f);
    store_u32(rdram, rect + gr::kS, 0);
    store_u32(rdram, rect + gr::kT, 0);
    store_u32(rdram, rect + gr::kDsdx, 1);
    store_u32(rdram, rect + gr::kDtdy, 1);
    // Top, right, bottom and left. The bars leave a gap of one unit at the corners and do not
    // overlap, because a translucent colour drawn twice would show as a darker corner.
    const std::int32_t bars[4][4] = {{x0, y0, x1, y0 + 20},
                                     {x1 - 20, y0 + 21, x1, y1 - 1},
                                     {x0, y1 - 20, x1 - 21, y1},
                                     {x0, y0 + 21, x0 + 20, y1 - 21}};
    for (const auto& b : bars) {
        // Fills the four corner words by position, so it relies on them being the first four words
        // of the rectangle in the order left, top, right, bottom.
        for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, rect + 4 * i, static_cast<std::uint32_t>(b[i]));
        frame.set_arg(rdram, 4, 7);
        frame.set_arg(rdram, 5, 0);
        store_u32(rdram, gr::kDisplayListHead,
                  callv(rdram, ctx, func_80091C5C,
                        {load_u32(rdram, gr::kDisplayListHead), rect, load_u32(rdram, gr::kMarkerAlpha), region}));
    }
    const std::int32_t a = load_s32(rdram, gr::kMarkerAlpha) + load_s32(rdram, gr::kMarkerAlphaStep);
    store_u32(rdram, gr::kMarkerAlpha, static_cast<std::uint32_t>(a));
    // When the value leaves 90..180, the step changes sign and the value is mirrored back. From
    // 178 with step 5 the sum is 183; the step becomes -5 and 183 - 10 = 173 is stored, one step
    // down from 178. The pulse thus never rests on a value outside the range.
    if (a < 90 || a > 180) {
        const std::int32_t step = -load_s32(rdram, gr::kMarkerAlphaStep);
        store_u32(rdram, gr::kMarkerAlphaStep, static_cast<std::uint32_t>(step));
        store_u32(rdram, gr::kMarkerAlpha, static_cast<std::uint32_t>(a + 2 * step));
    }
}

// The first mesh-part word of sprite `index` in the sprite bank, or 0.
TARVO_FUNC(func_800917B0) {
    const std::int32_t index = arg_s32(ctx, 0);
    // Game addresses have the top bit set, so a pointer without it is treated as damaged or not
    // loaded. The check covers 0 too, so entries that may be 0 are tested for that first.
    auto valid = [](std::uint32_t p) { return (p & 0x80000000u) != 0; };
    // A bad pointer reports a message and yields 0; an absent entry or object yields 0 without a
    // message. The caller sees the same result for both.
    auto fail = [&](std::uint32_t message) {
        callv(rdram, ctx, func_800034F0, {message});
        set_ret(ctx, 0);
    };
    const std::uint32_t header = load_u32(rdram, gr::kSpriteBank);
    if (!valid(header)) return fail(0x800C8808u);
    const std::uint32_t bank = load_u32(rdram, header);
    if (!valid(bank)) return fail(0x800C8848u);
    const std::uint32_t table = load_u32(rdram, bank + 0x10);
    if (!valid(table)) return fail(0x800C8870u);
    if (index > static_cast<std::int32_t>(load_u16(rdram, table + 4))) return set_ret(ctx, 0);
    const std::uint32_t entry = load_u32(rdram, load_u32(rdram, table) + 16u * static_cast<std::uint32_t>(index) + 4);
    if (entry == 0) return set_ret(ctx, 0);
    if (!valid(entry)) return fail(0x800C88A4u);
    const std::uint32_t object = load_u32(rdram, entry);
    if (object == 0) return set_ret(ctx, 0);
    if (!valid(object)) return fail(0x800C88C8u);
    // Accepts an object with exactly one part, of type 128, the mesh type that for_each_mesh also
    // looks for. Anything else gives 0.
    if (load_s32(rdram, object + 0x38) == 1 && load_u32(rdram, load_u32(rdram, object + 0x0C)) == 128)
        return set_ret(ctx, load_u32(rdram, load_u32(rdram, load_u32(rdram, object + 0x10))));
    set_ret(ctx, 0);
}

// ---------------------------------------------------------------------------------------
// Vertex waves, the screen ripple grid and the camera projection.

extern "C" void widen_hud_positions(std::uint8_t* rdram) __attribute__((weak));
extern "C" std::int32_t base_hud_position(std::uint8_t* rdram, std::uint32_t address, std::int32_t value)
    __attribute__((weak));
extern "C" void hud_scale_patch(std::uint8_t* rdram, std::uint32_t camera) __attribute__((weak));

namespace {
// Each registration takes 20 bytes: the vertex array's address, its count and three pointers to
// the saved x, y and z values.
constexpr std::uint32_t kWavePhase = 0x800C4360u, kWaveMeshes = 0x800E8290u, kWaveMeshSize = 20, kWaveMeshMax = 100;
constexpr std::uint32_t kFrameCounter = 0x800E1BBCu, kGlobalScale = 0x800C3D30u;
constexpr std::uint32_t kRippleDl = 0x800DD2A0u, kRippleVertices = 0x800E11A8u, kRippleCounter = 0x800C43F0u;
constexpr std::uint32_t kOverlayImage = 0x80021FD0u, kRippleSegment = 0x800E31B4u;
constexpr std::uint32_t kProjectionMtx = 0x800C43B0u, kModelviewMtxPhysical = 0x000C4370u;
constexpr std::uint32_t kCameraLast = 0x800CB210u, kNearBase = 0x800C3CF0u, kFarBase = 0x800C3CF4u;
constexpr std::uint32_t kWobbleOn = 0x800C3D5Eu, kShakeOn = 0x800C3D5Fu;
constexpr std::uint32_t kProjDepthA = 0x800EBA9Cu, kProjDepthB = 0x800DFD2Cu, kProjDepthC = 0x800F187Cu;
constexpr std::uint32_t kProjectionDirty = 0x800C3E18u;
constexpr float kSineIndexScale = 20.371832f;  // 128 / 2 pi

// The angle is in radians and is cut to an entry without interpolation, so neighbouring angles
// within about 0.049 share a value.
float table_sine(const std::uint8_t* rdram, float a) { return sine_entry(rdram, trunc_w(a * kSineIndexScale)); }

std::uint8_t low_byte_unsigned(float v) { return static_cast<std::uint8_t>(trunc_l(v)); }

float frame_counter_f(const std::uint8_t* rdram) { return static_cast<float>(load_u32(rdram, kFrameCounter)); }

// Runs `f(vertex array, count)` on every mesh part (type 128) with vertices of the model object.
template <typename F> void for_each_mesh(std::uint8_t* rdram, std::uint32_t object, F&& f) {
    // The type and part arrays run in parallel. Parts of another type, without vertices or without
    // an array are skipped, so callbacks get a nonzero count and address.
    for (std::int32_t i = 0; i < load_s32(rdram, object + 0x38); ++i) {
        const std::uint32_t k = 4u * static_cast<std::uint32_t>(i);
        if (load_u32(rdram, load_u32(rdram, object + 0x0C) + k) != 128) continue;
        const std::uint32_t part = load_u32(rdram, load_u32(rdram, object + 0x10) + k);
        const std::uint32_t count = load_u32(rdram, part + 0x0C), vertices = load_u32(rdram, part + 0x04);
        if (count != 0 && vertices != 0) f(vertices, count);
    }
}
}  // namespace

// Registers a vertex array for the position wave (saving its rest coordinates), or sways it.
TARVO_FUNC(func_80092AE8) {
    const std::uint32_t v = arg_u32(ctx, 0), n = arg_u32(ctx, 1);
    const std::int32_t count = load_s32(rdram, kWaveMeshCount);
    // A linear search by vertex address. Ending at k == count means the array is new, and k is
    // then the index of the free entry.
    std::int32_t k = 0;
    while (k < count && load_u32(rdram, kWaveMeshes + kWaveMeshSize * static_cast<std::uint32_t>(k)) != v) ++k;
    const std::uint32_t entry = kWaveMeshes + kWaveMeshSize * static_cast<std::uint32_t>(k);
    if (k == count) {
        // With 100 arrays registered, further ones are left out and simply do not move.
        if (k >= static_cast<std::int32_t>(kWaveMeshMax)) return;
        StackFrame frame(ctx, 0x20);
        store_u32(rdram, kWaveMeshCount, static_cast<std::uint32_t>(k + 1));
        store_u32(rdram, entry, v);
        store_u32(rdram, entry + 4, n);
        // One array of 16-bit values per axis, 2 bytes per vertex. The vertices themselves take 16
        // bytes with x, y and z at offsets 0, 2 and 4. The first call for an array only saves; the
        // movement starts with the second.
        for (std::uint32_t axis = 0; axis < 3; ++axis)
            store_u32(rdram, entry + 8 + 4 * axis, callv(rdram, ctx, func_80080184, {2 * n}));
        for (std::uint32_t i = 0; i < n; ++i)
            for (std::uint32_t axis = 0; axis < 3; ++axis)
                store_u16(rdram, load_u32(rdram, entry + 8 + 4 * axis) + 2 * i, load_u16(rdram, v + 16 * i + 2 * axis));
        return;
    }
    const float g = load_f32(rdram, kGlobalScale);
    const float ax = load_f32(rdram, kWaveAmpX) * g * 1.2f;
    const float ay = load_f32(rdram, kWaveAmpY) * g * 1.2f;
    const float az = load_f32(rdram, kWaveAmpZ) * g * 1.2f;
    const float p = load_f32(rdram, kWavePhase);
    const std::uint32_t sx = load_u32(rdram, entry + 8), sy = load_u32(rdram, entry + 12), sz = load_u32(rdram, entry + 16);
    // Positions are computed from the saved rest coordinates, not from the current ones, so the
    // wave cannot accumulate. The saved arrays hold as many values as the count at registration,
    // so later calls must not pass a larger n.
    for (std::uint32_t i = 0; i < n; ++i) {
        const float x0 = load_s16(rdram, sx + 2 * i), y0 = load_s16(rdram, sy + 2 * i), z0 = load_s16(rdram, sz + 2 * i);
        const std::uint32_t at = v + 16 * i;
        // Each axis moves by the sine of the other two rest coordinates plus the phase, so nearby
        // vertices move almost alike and the surface stays connected. With ax = 12, a sine of 0.5
        // and x0 = 100 the result is 106.
        store_u16(rdram, at + 0, static_cast<std::uint16_t>(trunc_w(ax * table_sine(rdram, y0 + z0 + p) + x0)));
        store_u16(rdram, at + 2, static_cast<std::uint16_t>(trunc_w(ay * table_sine(rdram, z0 + x0 + p) + y0)));
        store_u16(rdram, at + 4, static_cast<std::uint16_t>(trunc_w(az * table_sine(rdram, y0 + x0 + p) + z0)));
    }
}

// The position wave over every mesh part of the model object at a0.
TARVO_FUNC(func_80092E14) {
    const std::uint32_t object = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    // 0.08 radians per frame, so a full sway takes about 79 frames. The colour wave and the ripple
    // write the same phase word, so it has to be set immediately before the meshes are processed.
    store_f32(rdram, kWavePhase, frame_counter_f(rdram) * 0.05f * 1.6f);
    for_each_mesh(rdram, object, [&](std::uint32_t v, std::uint32_t n) { callv(rdram, ctx, func_80092AE8, {v, n}); });
}

// The colour wave: vertex colours pulse about their base, within 0..255.
TARVO_FUNC(func_80093634) {
    const std::uint32_t object = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t c = 0; c < 3; ++c) {
        const std::uint32_t swing = kColorSwing + 4 * c, base = kColorBase + 4 * c;
        // Shrinks the swing until base +- swing fits a byte: base 200 with swing 100 becomes swing
        // 55. The reduced swing is written back and stays. This matters because the bytes below
        // are stored without a limit and would wrap.
        if (load_f32(rdram, swing) + load_f32(rdram, base) > 255.0f) store_f32(rdram, swing, 255.0f - load_f32(rdram, base));
        if (load_f32(rdram, base) - load_f32(rdram, swing) < 0.0f) store_f32(rdram, swing, load_f32(rdram, base));
    }
    call_func(func_800B3AA4, rdram, ctx);
    store_f32(rdram, kWavePhase, 3.0f * fpr_f32(ctx, 0));
    const float phase = load_f32(rdram, kWavePhase);
    for_each_mesh(rdram, object, [&](std::uint32_t v, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t at = v + 16 * i;
            // The phase depends on the vertex position, so the pulse travels across the model and
            // does not light it evenly. Bytes 12 to 14 are written; byte 15, the alpha, is left
            // alone.
            const float a = (static_cast<float>(load_s16(rdram, at)) + static_cast<float>(load_s16(rdram, at + 2)) +
                             static_cast<float>(load_s16(rdram, at + 4))) * 0.03f + phase;
            const float s = table_sine(rdram, a);
            for (std::uint32_t c = 0; c < 3; ++c)
                store_u8(rdram, at + 12 + c,
                         low_byte_unsigned(load_f32(rdram, kColorSwing + 4 * c) * s + load_f32(rdram, kColorBase + 4 * c)));
        }
    });
}

// Builds the 6 x 5 ripple mesh in the screen's 4:3 proportions and its display list.
TARVO_FUNC(func_80092F00) {
    const float g = load_f32(rdram, kGlobalScale);
    // Half the width and half the height of the grid. With a global scale of 1000 the columns are
    // at -750, -450, -150, 150, 450 and 750, the rows at -550, -275, 0, 275 and 550, all at z =
    // -1000.
    const float hx = 0.75f * g, hy = 0.55f * g;
    for (std::uint32_t r = 0; r < 5; ++r) {
        for (std::uint32_t c = 0; c < 6; ++c) {
            const std::uint32_t v = kRippleVertices + 16 * (6 * r + c);
            store_u16(rdram, v + 0, static_cast<std::uint16_t>(trunc_w(static_cast<float>(c) * hx * 2.0f / 5.0f - hx)));
            store_u16(rdram, v + 2, static_cast<std::uint16_t>(trunc_w(static_cast<float>(r) * hy * 2.0f / 4.0f - hy)));
            store_u16(rdram, v + 4, static_cast<std::uint16_t>(trunc_w(-g)));
            store_u16(rdram, v + 6, 0);
            store_u32(rdram, v + 8, 0);
            store_u32(rdram, v + 12, 0xFFFFFFFFu);
        }
    }
    std::uint32_t p = kRippleDl;
    p = emit(rdram, p, 0xB6000000u, 0x00033000u);
    p = emit(rdram, p, 0xE7000000u, 0);
    // Subtracting 0x80000000 turns the game address into a physical one.
    p = emit(rdram, p, 0xBC000406u, load_u32(rdram, kOverlayImage) - 0x80000000u);
    p = emit(rdram, p, 0x01030040u, kProjectionMtx);
    p = emit(rdram, p, 0x01020040u, kModelviewMtxPhysical);
    p = emit(rdram, p, 0xE7000000u, 0);
    p = emit(rdram, p, 0xBC000006u | ((static_cast<std::uint32_t>(load_u16(rdram, kRippleSegment)) << 10) & 0xFFFC00u),
             kRippleVertices);
    // Loads all 30 vertices at once: 30 << 10 is 0x7800, and 30 x 16 - 1 is 0x1DF. A different
    // grid size needs a different word here.
    p = emit(rdram, p, 0x040079DFu, kRippleVertices);
    p = emit(rdram, p, 0xE7000000u, 0);
    // Two triangles for each of the 20 cells, with vertex indices doubled as the command expects.
    // The first cell uses (0, 7, 6) and (0, 1, 7), written as 0xB1000E0C and 0x0000020E. The
    // highest index is 18 + 4 + 7 = 29, the last vertex loaded.
    for (std::uint32_t r = 0; r < 4; ++r) {
        for (std::uint32_t c = 0; c < 5; ++c) {
            const std::uint32_t a = 6 * r + c;
            p = emit(rdram, p, 0xB1000000u | (2 * a) << 16 | (2 * (a + 7)) << 8 | 2 * (a + 6),
                     (2 * a) << 16 | (2 * (a + 1)) << 8 | 2 * (a + 7));
        }
    }
    p = emit(rdram, p, 0xE7000000u, 0);
    emit(rdram, p, 0xB8000000u, 0);
}

// Recolours the ripple mesh with two nested sine waves and appends the commands that draw it.
TARVO_FUNC(func_800931E8) {
    const std::uint32_t list = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    store_u32(rdram, kRippleCounter, load_u32(rdram, kRippleCounter) + 1);
    // Builds the mesh while the ripple word is 0. This must come before the loop, which reads the
    // vertex positions.
    if (load_u32(rdram, kRippleWord) == 0) call_func(func_80092F00, rdram, ctx);
    store_f32(rdram, kWavePhase, frame_counter_f(rdram) * 0.05f);
    const float phase = load_f32(rdram, kWavePhase);
    const float n = static_cast<float>(load_s32(rdram, kRippleCounter));
    // The colour moves between two ends as j goes from 0 to 1: red from 30 down to 0, green from 0
    // up to 30, blue from 25 to 50. At j = 0.5 the bytes are 15, 15 and 37.
    const float low[3] = {30.0f, 0.0f, 25.0f}, span[3] = {-30.0f, 30.0f, 25.0f};
    for (std::uint32_t r = 0; r < 5; ++r) {
        for (std::uint32_t c = 0; c < 6; ++c) {
            const std::uint32_t v = kRippleVertices + 16 * (6 * r + c);
            std::int32_t xi = load_s16(rdram, v);
            // The hook can supply another x for the wave than the one stored, so a widened mesh
            // need not stretch the colour pattern.
            if (base_hud_position != nullptr) xi = base_hud_position(rdram, v, xi);
            const float x = static_cast<float>(xi), y = static_cast<float>(load_s16(rdram, v + 2));
            const float s1 = table_sine(rdram, x + y + n * 0.01f);
            // The result of the first sine shifts the angle of the second, which breaks up the
            // regular stripes a single wave would show.
            const float s2 = table_sine(rdram, s1 + x * 3.6f + y * 3.0231f + 1.2f * phase);
            const float j = (s2 + 1.0f) * 0.5f;
            for (std::uint32_t ch = 0; ch < 3; ++ch) {
                store_u8(rdram, v + 12 + ch, low_byte_unsigned(low[ch] + span[ch] * j));
                // The two middle vertices of the grid have no red. The store follows the channel's
                // own, so it wins.
                if (r == 2 && (c == 2 || c == 3)) store_u8(rdram, v + 12, 0);
            }
        }
    }
    if (widen_hud_positions != nullptr) widen_hud_positions(rdram);
    std::uint32_t p = list;
    // The render mode is set here, in the caller's list, because the stored mesh list does not set
    // it. The reset list after the mesh puts the normal state back, and the state record is
    // refreshed with it.
    p = emit(rdram, p, 0xB7000000u, 0x00000204u);
    p = emit(rdram, p, 0xB6000000u, 0x00000001u);
    p = emit(rdram, p, 0xB900031Du, 0x0F0A4000u);
    p = emit(rdram, p, 0xFC627FFFu, 0xFFFFFC38u);
    p = emit(rdram, p, 0xBA001402u, 0x00100000u);
    p = emit_call(rdram, p, kRippleDl);
    p = emit(rdram, p, 0xE7000000u, 0);
    p = emit_call(rdram, p, gr::kResetList);
    refresh_render_state(rdram, load_u8(rdram, gr::kRenderResetSlot) != 0 ? gr::kRenderStateSlot1 : gr::kRenderStateSlot0);
    set_ret(ctx, p);
}

namespace {
float call_sinf(std::uint8_t* rdram, cpu_context* ctx, float a) {
    // Single-precision calls take their argument in f12 and return in f0; the wrapper hides this
    // convention from the projection code.
    set_fpr_f32(ctx, 12, a);
    call_func(func_80003B30, rdram, ctx);
    return fpr_f32(ctx, 0);
}
float call_cosf(std::uint8_t* rdram, cpu_context* ctx, float a) {
    set_fpr_f32(ctx, 12, a);
    call_func(func_80003660, rdram, ctx);
    return fpr_f32(ctx, 0);
}
// Four words for a plane: the normal and a constant, so the plane is where x px + y py + z pz + d
// = 0.
void store_plane(std::uint8_t* rdram, std::uint32_t at, float x, float y, float z, float d) {
    store_f32(rdram, at, x);
    store_f32(rdram, at + 4, y);
    store_f32(rdram, at + 8, z);
    store_f32(rdram, at + 12, d);
}
}  // namespace

// Derives camera a2 (or the last one) for view (a0, a1): its screen mapping and side planes,
// the view's projection matrix and the list that loads it.
TARVO_FUNC(func_80093B8C) {
    const std::uint32_t vp = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 0)));
    const std::uint32_t view = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 1)));
    std::uint32_t cam = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0xE0);
    const std::uint32_t fov_local = frame.addr(0x20), aspect_local = frame.addr(0x24);
    const std::uint32_t vp_copy = frame.addr(0x28), view_copy = frame.addr(0x68);
    // Cleared before the lookups, so the flag is down even when a missing viewport or view ends
    // the function early.
    store_u32(rdram, kProjectionDirty, 0);
    if (callv(rdram, ctx, func_80083270, {vp, vp_copy}) == 0) return;
    if (callv(rdram, ctx, func_800834A8, {vp, view, view_copy}) == 0) return;
    // A nonzero camera becomes the remembered one, and a later call with 0 derives that camera
    // again. A call with 0 therefore needs an earlier one with a real camera.
    if (cam != 0) store_u32(rdram, kCameraLast, cam);
    else cam = load_u32(rdram, kCameraLast);
    const float w = static_cast<float>(load_u32(rdram, view_copy + 0x0C));
    const float h = static_cast<float>(load_u32(rdram, view_copy + 0x08));
    const float left = static_cast<float>(load_u32(rdram, view_copy + 0x28));
    const float top = static_cast<float>(load_u32(rdram, view_copy + 0x20));
    const float sx = load_f32(rdram, vp_copy + 0x08), sy = load_f32(rdram, vp_copy + 0x0C);
    // The centre is in screen pixels. func_800942F4 subtracts it from a screen point before
    // dividing by the scales stored below.
    store_f32(rdram, cam + gv::kCamCentreX, left + w * 0.5f);
    store_f32(rdram, cam + gv::kCamCentreY, top + h * 0.5f);
    const std::int32_t kind = load_s32(rdram, cam + gv::kCamKind);
    const std::uint32_t planes = cam + gv::kCamPlanes;
    if (kind == 100 || kind == 101) {
        const float fov_x = load_f32(rdram, cam + gv::kCamFovX);
        store_f32(rdram, cam + gv::kCamFocal, 0.0f);
        // Kind 101 takes fov_x for both axes and ignores the view's size. Kind 100 relates the
        // view's width and height to the two reference sizes at the start of the view record. The
        // scales are negative in both, so screen and camera axes run in opposite directions.
        if (kind == 101) {
            store_f32(rdram, cam + gv::kCamFovY, fov_x);
            store_f32(rdram, cam + gv::kCamScaleX, -(1.0f / (sx * fov_x)));
            store_f32(rdram, cam + gv::kCamScaleY, -(1.0f / (sy * load_f32(rdram, cam + gv::kCamFovY))));
        } else {
            const float r0 = static_cast<float>(load_u32(rdram, view_copy + 0x00));
            const float r1 = static_cast<float>(load_u32(rdram, view_copy + 0x04));
            store_f32(rdram, cam + gv::kCamScaleX, -(w / (sx * (fov_x * r1))));
            store_f32(rdram, cam + gv::kCamScaleY, -(h / (sy * (load_f32(rdram, cam + gv::kCamFovY) * r0))));
        }
        // Size of the view in camera units. The scales are negative, so x and y are too, and -x /
        // 2 is a positive distance. With w = 300 and a scale of -1 the side planes lie at x = 150
        // and x = -150. These planes are parallel, as there is no perspective here.
        const float x = w / load_f32(rdram, cam + gv::kCamScaleX), y = h / load_f32(rdram, cam + gv::kCamScaleY);
        store_plane(rdram, planes, -1.0f, 0.0f, 0.0f, -x / 2.0f);
        store_plane(rdram, planes + 16, 1.0f, 0.0f, 0.0f, -x / 2.0f);
        store_plane(rdram, planes + 32, 0.0f, -1.0f, 0.0f, -y / 2.0f);
        store_plane(rdram, planes + 48, 0.0f, 1.0f, 0.0f, -y / 2.0f);
    } else if (kind == 102 || kind == 103) {
        const float half_x = load_f32(rdram, cam + gv::kCamFovX) / 2.0f;
        // The cotangent of half the angle turns half a width into a focal length: at 90 degrees it
        // is 1, so a half width of 150 gives a focal length of 150.
        const float cot = 1.0f / (call_sinf(rdram, ctx, half_x) / call_cosf(rdram, ctx, half_x));
        float d;
        // Kind 102 measures the focal length from the reference width at offset 0x04 and keeps the
        // camera's own fov_y. Kind 103 measures it from the view's width and derives fov_y from
        // the height, so its picture follows the shape of the view.
        if (kind == 102) {
            const float r1 = static_cast<float>(load_u32(rdram, view_copy + 0x04));
            const float focal = cot * (sx * r1 * 0.5f);
            store_f32(rdram, cam + gv::kCamFocal, focal);
            store_f32(rdram, cam + gv::kCamScaleX, (w / r1) * -(1.0f / sx));
            const float half_y = load_f32(rdram, cam + gv::kCamFovY) / 2.0f;
            const float tan_y = call_sinf(rdram, ctx, half_y) / call_cosf(rdram, ctx, half_y);
            d = h / (tan_y * 2.0f * load_f32(rdram, cam + gv::kCamFocal));
        } else {
            const float focal = cot * (sx * w * 0.5f);
            store_f32(rdram, cam + gv::kCamFocal, focal);
            set_fpr_f64(ctx, 12, static_cast<double>((sy * h) / (2.0f * focal)));
            call_func(func_80015C58, rdram, ctx);
            store_f32(rdram, cam + gv::kCamFovY, static_cast<float>(2.0 * fpr_f64(ctx, 0)));
            store_f32(rdram, cam + gv::kCamScaleX, -(1.0f / sx));
            d = 1.0f / sy;
        }
        store_f32(rdram, cam + gv::kCamScaleY, -d);
        // Read back from the camera because kind 103 has just replaced fov_y.
        const float hx = load_f32(rdram, cam + gv::kCamFovX) / 2.0f, hy = load_f32(rdram, cam + gv::kCamFovY) / 2.0f;
        const float cx = call_cosf(rdram, ctx, hx), sxn = call_sinf(rdram, ctx, hx);
        const float cy = call_cosf(rdram, ctx, hy), syn = call_sinf(rdram, ctx, hy);
        // The side planes pass through the eye, so their constant is 0. At a half angle of 45
        // degrees the first normal is (-0.707, 0, -0.707), and the point (1, 0, -1) lies exactly
        // on that plane: the camera looks along negative z. The vertical pair is stored in the
        // opposite order to that of kinds 100 and 101.
        store_plane(rdram, planes, -cx, 0.0f, -sxn, 0.0f);
        store_plane(rdram, planes + 16, cx, 0.0f, -sxn, 0.0f);
        store_plane(rdram, planes + 32, 0.0f, cy, -syn, 0.0f);
        store_plane(rdram, planes + 48, 0.0f, -cy, -syn, 0.0f);
    }
    if (hud_scale_patch != nullptr) hud_scale_patch(rdram, cam);
    // Field of view in degrees and aspect, held in stack slots so that the wobble and shake can
    // change them by address. Both effects add up when both are on, and the camera's own fields
    // keep their steady values.
    store_f32(rdram, fov_local, load_f32(rdram, cam + gv::kCamFovY) * 57.29578f);
    store_f32(rdram, aspect_local, w / h);
    if (load_u8(rdram, kWobbleOn) != 0) callv(rdram, ctx, func_800939DC, {fov_local, aspect_local});
    if (load_u8(rdram, kShakeOn) != 0) callv(rdram, ctx, func_80093A98, {fov_local, aspect_local});
    const std::uint32_t proj = load_u32(rdram, view_copy + gv::kViewProjection);
    const float g = load_f32(rdram, kGlobalScale);
    // The near and far distances come from two globals times the global scale, not from the
    // camera's own near and far fields.
    frame.set_arg_f32(rdram, 4, load_f32(rdram, kNearBase) * g);
    frame.set_arg_f32(rdram, 5, g * load_f32(rdram, kFarBase));
    frame.set_arg_f32(rdram, 6, 1.0f);
    // Writes the fixed-point matrix at 0x48 of the projection block and its normalising factor at
    // 0xC8. The next call fills 0x88 with the float form that the depth values below are read
    // from, so the order of the two matters.
    callv(rdram, ctx, func_80003960, {proj + 0x48, proj + 0xC8, load_u32(rdram, fov_local), load_u32(rdram, aspect_local)});
    callv(rdram, ctx, func_8000C288, {proj + 0x88, proj + 0x48});
    const std::uint32_t norm = load_u16(rdram, proj + 0xC8);
    // Two to the power of the low five bits of the factor: 3 gives 8, and 33 gives 2, since 33 &
    // 31 is 1.
    const float d = std::ldexp(1.0f, static_cast<int>(norm & 31u));
    // Three elements of the float matrix that starts at 0x88: row 2 column 2, row 3 column 2 and
    // row 2 column 3, the ones that turn a camera depth into a projected one.
    store_f32(rdram, kProjDepthA, load_f32(rdram, proj + 0xB0) / d);
    store_f32(rdram, kProjDepthB, load_f32(rdram, proj + 0xC0) / d);
    store_f32(rdram, kProjDepthC, load_f32(rdram, proj + 0xB4) / d);
    store_f32(rdram, proj + 0x08, -0.007813459f);
    store_u32(rdram, proj + 0x0C, load_u32(rdram, kOverlayImage) - 0x80000000u);
    const std::uint32_t q = callv(rdram, ctx, func_80085564,
                                  {proj + 0x10, static_cast<std::uint32_t>(load_s16(rdram, view_copy + 0x6E))});
    // Appends three commands where the call above left off: the normalising factor, the load of
    // the matrix at 0x48 and the end of the list. The list refers to the matrix by address, so the
    // block must stay in place for as long as the list may be run.
    store_u32(rdram, q, 0xBC00000Eu);
    store_u32(rdram, q + 4, norm);
    store_u32(rdram, q + 8, 0x01030040u);
    store_u32(rdram, q + 12, proj + 0x48);
    store_u32(rdram, q + 16, 0xB8000000u);
    store_u32(rdram, q + 20, 0);
    call_func(os_noop_entry, rdram, ctx);
}
