// Translated game functions, file 40 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_calls.hpp"
#include "game_video.hpp"

using namespace tarvo::kit;
namespace gv = tarvoed::video;

// ---------------------------------------------------------------------------------------
// Video-mode presets: screen size, the TV system's mode record handed to the OS layer, then
// its position and scale registers rewritten from the user's picture offsets.

namespace {

struct Preset {
    std::uint32_t record, width, height, a, b, c, d;
    bool high;
    std::int32_t k;         // width term of x_scale
    std::int32_t y_term;    // high resolution: height term of y_scale; low: the y_scale itself
    bool unblack;
};

std::uint32_t scale_of(std::int32_t size, std::int32_t term, float span) {
    const float v = static_cast<float>(size + term) / span * 1024.0f;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

void run_preset(std::uint8_t* rdram, cpu_context* ctx, const Preset& p) {
    StackFrame frame(ctx, 0x20);
    store_u32(rdram, gv::kScreenWidth, p.width);
    store_u32(rdram, gv::kScreenHeight, p.height);
    store_u32(rdram, gv::kCurrentViMode, p.record);
    callv(rdram, ctx, osViSetMode_tarvo, {p.record});
    if (p.high) callv(rdram, ctx, osViSetSpecialFeatures_tarvo, {gv::kFeaturesFilterOff});
    else call_func(func_800906D4, rdram, ctx);
    const std::int32_t x = load_s8(rdram, p.high ? gv::kOffsetHiX : gv::kOffsetLoX);
    const std::int32_t y = load_s8(rdram, p.high ? gv::kOffsetHiY : gv::kOffsetLoY);
    const std::int32_t w = load_s32(rdram, gv::kScreenWidth), h = load_s32(rdram, gv::kScreenHeight);
    const std::uint32_t r = p.record;
    store_u32(rdram, r + gv::kViWidth, static_cast<std::uint32_t>(w));
    store_u32(rdram, r + gv::kViOrigin1, static_cast<std::uint32_t>(2 * w));
    store_u32(rdram, r + gv::kViOrigin2, static_cast<std::uint32_t>(2 * w));
    store_u32(rdram, r + gv::kViHStart, ((p.a + x) << 16) | (p.b + x));
    store_u32(rdram, r + gv::kViXScale, scale_of(w, p.k, 640.0f));
    const std::uint32_t vstart = ((p.c + 2 * y) << 16) | (p.d + 2 * y);
    store_u32(rdram, r + gv::kViVStart1, vstart);
    store_u32(rdram, r + gv::kViVStart2, vstart);
    const std::uint32_t yscale = p.high ? scale_of(h, p.y_term, 240.0f) : static_cast<std::uint32_t>(p.y_term);
    store_u32(rdram, r + gv::kViYScale1, yscale);
    store_u32(rdram, r + gv::kViYScale2, yscale);
    store_u32(rdram, gv::kScreenPixels, static_cast<std::uint32_t>(w * h));
    if (p.unblack) callv(rdram, ctx, osViBlack_tarvo, {0});
    if (load_u8(rdram, gv::kStateByte5D) == 0) store_u8(rdram, gv::kStateByte51, 0);
    if (load_u8(rdram, gv::kAdjustActive) == 0) store_u8(rdram, gv::kPresetCounter, 10);
}

}  // namespace

// VI special features for low resolution: the dither filter follows the user setting.
TARVO_FUNC(func_800906D4) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, osViSetSpecialFeatures_tarvo,
          {load_u8(rdram, gv::kDitherFilterOff) != 0 ? gv::kFeaturesFilterOff : gv::kFeaturesFilterOn});
}

// Low resolution, 300 x 224: NTSC, MPAL (leaves the black state alone), PAL.
TARVO_FUNC(func_80090704) { run_preset(rdram, ctx, {gv::kViModeNtsc, 300, 224, 123, 744, 43, 498, false, 12, 994, true}); }
TARVO_FUNC(func_80090874) { run_preset(rdram, ctx, {gv::kViModeMpal, 300, 224, 123, 744, 43, 498, false, 12, 994, false}); }
TARVO_FUNC(func_800909D4) { run_preset(rdram, ctx, {gv::kViModePal, 300, 224, 135, 756, 45, 594, false, 12, 823, true}); }
// High resolution, 400 x 300: NTSC, MPAL, PAL.
TARVO_FUNC(func_80090B44) { run_preset(rdram, ctx, {gv::kViModeNtsc, 400, 300, 131, 740, 45, 499, true, 24, 15, true}); }
TARVO_FUNC(func_80090DC4) { run_preset(rdram, ctx, {gv::kViModeMpal, 400, 300, 131, 740, 45, 499, true, 24, 15, true}); }
TARVO_FUNC(func_80091044) { run_preset(rdram, ctx, {gv::kViModePal, 400, 300, 142, 751, 53, 589, true, 24, -33, true}); }

namespace {
// The preset of the given size for the console's TV system.
void preset_for(std::uint8_t* rdram, cpu_context* ctx, bool low) {
    const std::uint32_t tv = load_u32(rdram, gv::kTvType);
    if (low) call_func(tv == 1 ? func_80090704 : tv == 0 ? func_800909D4 : func_80090874, rdram, ctx);
    else call_func(tv == 1 ? func_80090B44 : tv == 0 ? func_80091044 : func_80090DC4, rdram, ctx);
}
}  // namespace

// Runs the preset of the requested size (1 low, anything else high) for the TV system.
TARVO_FUNC(func_8009196C) {
    StackFrame frame(ctx, 0x18);
    preset_for(rdram, ctx, load_s8(rdram, gv::kModeRequest) == 1);
}

// ---------------------------------------------------------------------------------------
// Resolution switch and picture position.

// Arms the resolution switch for size a0; v0 = 1.
TARVO_FUNC(func_800918D0) {
    store_u8(rdram, gv::kSwitchBusy, 1);
    store_u8(rdram, gv::kSwitchStep, 1);
    store_u8(rdram, gv::kModeRequest, static_cast<std::uint8_t>(arg_u32(ctx, 0)));
    set_ret(ctx, 1);
}

// Step 2 of the switch: mode record restored, screen black and cleared, screen resized.
TARVO_FUNC(func_800918F0) {
    StackFrame frame(ctx, 0x18);
    call_func(func_80084FFC, rdram, ctx);
    callv(rdram, ctx, osViBlack_tarvo, {1});
    call_func(func_8008EBF0, rdram, ctx);
    const bool low = load_s8(rdram, gv::kModeRequest) == 1;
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
        store_u8(rdram, gv::kSwitchBusy, 0);
    } else if (s == 8) {
        call_func(func_80091A18, rdram, ctx);
        next = 0;
    }
    store_u8(rdram, gv::kSwitchStep, next);
}

// Saves the four picture offsets; the second restores them.
TARVO_FUNC(func_8008FFBC) {
    for (std::uint32_t i = 0; i < 4; ++i) store_u8(rdram, gv::kSavedOffsets + i, load_u8(rdram, gv::kOffsetLoX + i));
}
TARVO_FUNC(func_80090000) {
    for (std::uint32_t i = 0; i < 4; ++i) store_u8(rdram, gv::kOffsetLoX + i, load_u8(rdram, gv::kSavedOffsets + i));
}

// One frame of picture-position adjustment with controller 0: the stick moves the picture of
// the current size, Z centres it, B brings back the saved offsets; the preset is reapplied.
TARVO_FUNC(func_80090044) {
    StackFrame frame(ctx, 0x40);
    const std::uint32_t x_at = frame.addr(0x30), y_at = frame.addr(0x38);
    store_u8(rdram, gv::kAdjustActive, 1);
    bool centre = false;
    double dx = 0.0, dy = 0.0;
    if (callv(rdram, ctx, func_8009A334, {0, 0x4000}) == 0x7FFEu) {
        call_func(func_80090000, rdram, ctx);
    } else if (callv(rdram, ctx, func_8009A334, {0, 0x2000}) == 0x7FFEu) {
        centre = true;
    } else {
        callv(rdram, ctx, func_800992C4, {0, 1, x_at});
        callv(rdram, ctx, func_800992C4, {0, 2, y_at});
        double X = load_f64(rdram, x_at), Y = load_f64(rdram, y_at);
        const double x_min = load_f64(rdram, gv::kCalXMin), x_max = load_f64(rdram, gv::kCalXMax);
        const double y_min = load_f64(rdram, gv::kCalYMin), y_max = load_f64(rdram, gv::kCalYMax);
        if (X < x_min) X = x_min;
        if (X > x_max) X = x_max;
        if (Y < y_min) Y = y_min;
        if (Y > y_max) Y = y_max;
        const double bias = load_f64(rdram, gv::kCalBias);
        dx = ((X + x_max) * 2.0) / load_f64(rdram, gv::kCalXDiv) - bias;
        dy = ((Y + y_max) * 2.0) / load_f64(rdram, gv::kCalYDiv) - bias;
    }
    store_u8(rdram, gv::kMarkersPending, 1);
    const bool high = load_s32(rdram, gv::kScreenWidth) == 400;
    const std::uint32_t ox = high ? gv::kOffsetHiX : gv::kOffsetLoX, oy = high ? gv::kOffsetHiY : gv::kOffsetLoY;
    if (centre) {
        store_u8(rdram, ox, 0);
        store_u8(rdram, oy, 0);
    } else {
        store_u8(rdram, oy, static_cast<std::uint8_t>(load_s8(rdram, oy) + trunc_w(2.0 * dy)));
        store_u8(rdram, ox, static_cast<std::uint8_t>(load_s8(rdram, ox) + trunc_w(2.0 * dx)));
        const std::int32_t y = load_s8(rdram, oy), x = load_s8(rdram, ox);
        if (y >= 13) store_u8(rdram, oy, 12);
        else if (y <= -13) store_u8(rdram, oy, static_cast<std::uint8_t>(-12));
        if (x >= 25) store_u8(rdram, ox, 24);
        else if (x <= -25) store_u8(rdram, ox, static_cast<std::uint8_t>(-24));
    }
    preset_for(rdram, ctx, !high);
    store_u8(rdram, gv::kAdjustActive, 0);
}

// ---------------------------------------------------------------------------------------
// Camera records.

namespace {
void copy_bytes_by_word(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t src, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; i += 4) store_u32(rdram, dst + i, load_u32(rdram, src + i));
}
float sine_entry(const std::uint8_t* rdram, std::int32_t k) { return load_f32(rdram, gv::kSineTable + 4 * (static_cast<std::uint32_t>(k) & 0x7F)); }
}  // namespace

// Creates a zeroed camera of kind a1 with the active transform and stores its address at a0.
TARVO_FUNC(func_80093900) {
    const std::uint32_t out = arg_u32(ctx, 0);
    const std::int32_t kind = arg_s32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t cam = callv(rdram, ctx, func_80080184, {gv::kCameraSize});
    store_u32(rdram, out, cam);
    if (cam == 0) return;
    store_u32(rdram, cam + gv::kCamKind, static_cast<std::uint32_t>(kind));
    callv(rdram, ctx, func_8007A938, {cam + gv::kCamTransform});
    if (kind == 100 || kind == 101) {
        store_f32(rdram, cam + gv::kCamFovX, 1.0f);
        store_f32(rdram, cam + gv::kCamFovY, 1.0f);
    } else if (kind == 102 || kind == 103) {
        store_f32(rdram, cam + gv::kCamFovX, 0.7853982f);
        store_f32(rdram, cam + gv::kCamFovY, 0.7853982f);
    }
    store_f32(rdram, cam + gv::kCamNear, 1.0f);
    store_f32(rdram, cam + gv::kCamFar, 256.0f);
    store_f32(rdram, cam + gv::kCamAspect, load_f32(rdram, cam + gv::kCamFovY) / load_f32(rdram, cam + gv::kCamFovX));
}

// Wobble of the field of view (degrees, at a0) and the aspect (at a1) over the camera time.
TARVO_FUNC(func_800939DC) {
    const std::uint32_t f = arg_u32(ctx, 0), a = arg_u32(ctx, 1);
    const std::int32_t k = trunc_w(load_f32(rdram, gv::kCameraTime) * 2.0f * 20.371832f) & 0x7F;
    store_f32(rdram, f, load_f32(rdram, f) + sine_entry(rdram, k) * -1.9f);
    store_f32(rdram, a, load_f32(rdram, a) + sine_entry(rdram, k) * 0.1f);
}

// Shake of the field of view and the aspect, from a random phase added to the camera time.
TARVO_FUNC(func_80093A98) {
    const std::uint32_t f = arg_u32(ctx, 0), a = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    call_func(func_80016670, rdram, ctx);
    const std::int32_t r = static_cast<std::int32_t>(ret_u32(ctx));
    const float u = static_cast<float>(static_cast<double>(r) / load_f64(rdram, gv::kShakeDivisor) +
                                       static_cast<double>(load_f32(rdram, gv::kCameraTime)));
    const std::int32_t k = trunc_w(u * 35.0f * 20.371832f);
    store_f32(rdram, f, load_f32(rdram, f) + sine_entry(rdram, k + 32) * -0.1f);
    store_f32(rdram, a, load_f32(rdram, a) + sine_entry(rdram, k) * 0.006f);
}

// Copies the whole camera a1 to a0.
TARVO_FUNC(func_800944F8) { copy_bytes_by_word(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), gv::kCameraSize); }

// near := 0.25; far := a2 (f32 bits), or 100000.0 for a zero of either sign.
TARVO_FUNC(func_8009454C) {
    const std::uint32_t cam = arg_u32(ctx, 0), far_bits = arg_u32(ctx, 2);
    store_f32(rdram, cam + gv::kCamNear, 0.25f);
    if ((far_bits & 0x7FFFFFFFu) == 0) store_f32(rdram, cam + gv::kCamFar, 100000.0f);
    else store_u32(rdram, cam + gv::kCamFar, far_bits);
}

// Copies the camera's transform to a1; the second copies a1 into it.
TARVO_FUNC(func_80094594) { copy_bytes_by_word(rdram, arg_u32(ctx, 1), arg_u32(ctx, 0) + gv::kCamTransform, gv::kTransformSize); }
TARVO_FUNC(func_800945E0) { copy_bytes_by_word(rdram, arg_u32(ctx, 0) + gv::kCamTransform, arg_u32(ctx, 1), gv::kTransformSize); }

// fov_x := a1, aspect := a2, fov_y := a1 x a2 (f32 bits).
TARVO_FUNC(func_8009462C) {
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
std::uint32_t view_projection(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t vp, std::uint32_t view, std::uint32_t copy) {
    callv(rdram, ctx, func_800834A8, {vp, view, copy});
    return load_u32(rdram, copy + gv::kViewProjection);
}
}  // namespace

// Binds camera a2 to view (a0, a1) and derives its projection.
TARVO_FUNC(func_80094660) {
    const std::uint32_t vp = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 0)));
    const std::uint32_t view = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 1)));
    const std::uint32_t cam = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x90);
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
    const std::uint32_t view = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    const float u = std::bit_cast<float>(arg_u32(ctx, 2)), v = std::bit_cast<float>(arg_u32(ctx, 3));
    const float c = std::bit_cast<float>(arg_u32(rdram, ctx, 4));
    const float w = static_cast<float>(load_u32(rdram, view + 0x0C)), h = static_cast<float>(load_u32(rdram, view + 0x08));
    const float sx = u * w, sy = v * h;
    const float d = (w / 640.0f) * c;
    const std::uint32_t cam = load_u32(rdram, load_u32(rdram, view + gv::kViewProjection));
    const std::int32_t kind = load_s32(rdram, cam + gv::kCamKind);
    if (kind < 100 || kind > 103) {
        store_f32(rdram, out, 0.0f);
        store_f32(rdram, out + 4, 0.0f);
        store_f32(rdram, out + 8, 0.0f);
        return;
    }
    const float t = kind >= 102 ? load_f32(rdram, cam + gv::kCamFocal) : 0.1f;
    const float dx = sx - load_f32(rdram, cam + gv::kCamCentreX), dy = sy - load_f32(rdram, cam + gv::kCamCentreY);
    const float scx = load_f32(rdram, cam + gv::kCamScaleX), scy = load_f32(rdram, cam + gv::kCamScaleY);
    float px, py, pz;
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
    const std::uint32_t copy = frame.addr(0x18), inverse = frame.addr(0x70), point = frame.addr(0xC8);
    store_f32(rdram, point, px);
    store_f32(rdram, point + 4, py);
    store_f32(rdram, point + 8, pz);
    callv(rdram, ctx, func_80094594, {cam, copy});
    callv(rdram, ctx, func_8007AF24, {inverse, copy});
    callv(rdram, ctx, func_8007A988, {out, inverse, point});
}

// ---------------------------------------------------------------------------------------
// Sine table and effect settings.

namespace {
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
    store_u64(rdram, kWaveAmpZ, 0);
    const float base[3] = {0.3f, 0.3f, 3.0f};
    for (std::uint32_t i = 0; i < 3; ++i) {
        store_f32(rdram, kColorBase + 4 * i, base[i]);
        store_f32(rdram, kColorSwing + 4 * i, 0.1f);
    }
    store_u32(rdram, kEffectWords, 1);
    store_u64(rdram, kEffectWords + 4, 0);
    store_u8(rdram, kEffectFlagA, 0);
    store_u8(rdram, kEffectFlagB, 0);
}

TARVO_FUNC(func_800929F0) { store_u8(rdram, kEffectFlagA, static_cast<std::uint8_t>(arg_u32(ctx, 0))); }
TARVO_FUNC(func_800929FC) { set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, kEffectFlagA)))); }
TARVO_FUNC(func_80092A08) { store_u8(rdram, kEffectFlagB, static_cast<std::uint8_t>(arg_u32(ctx, 0))); }
TARVO_FUNC(func_80092A14) { set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s8(rdram, kEffectFlagB)))); }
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
    store_u32(rdram, kRippleWord, 0);
    store_u32(rdram, kWaveMeshCount, 0);
}
