// Translated game functions, file 23 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include <bit>

#include "game_camera.hpp"

using namespace tarvo::kit;

// ---------------------------------------------------------------------------------------
// Script command interface: the target flag of a function-table command.

// v0 = the target flag of entry a0 of script_function_table (8-byte entries); a0 is left
// holding the entry's offset, 8 * a0, as the game's code leaves it.
TARVO_FUNC(func_8004A4C0) {
    const std::uint32_t offset = arg_u32(ctx, 0) * 8u;
    set_reg(ctx, a0, offset);
    set_ret(ctx, load_u8(rdram, 0x800BFBE4u + offset));
}

// ---------------------------------------------------------------------------------------
// Camera angles of an offset around a direction.

// The yaw of O (a2) around D (a1) about the up vector (sp+0x14) into a3 and the pitch
// difference into sp+0x10; a pitch beyond +-pi/2 is folded back, both are wrapped into
// [0, 2 pi) by one step. a0 (the settings) is not read.
TARVO_FUNC(func_80047550) {
    // argcheck: unused a0
    const std::uint32_t d = arg_u32(ctx, 1), o = arg_u32(ctx, 2), yaw_out = arg_u32(ctx, 3), pitch_out = arg_u32(rdram, ctx, 4),
                        up = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80064650, {d, o, up});
    float yaw = ret_f32(ctx);
    callv(rdram, ctx, func_800649D8, {d, o, up});
    float pitch = ret_f32(ctx);
    const float pi = std::bit_cast<float>(0x40490FDBu), two_pi = std::bit_cast<float>(0x40C90FDBu);
    if (abs_s(pitch) > std::bit_cast<float>(0x3FC90FDBu)) pitch = pitch < 0.0f ? neg_s(pi) - pitch : pi - pitch;
    auto wrap = [&](float a) { return a < 0.0f ? a + two_pi : (a >= two_pi ? a - two_pi : a); };
    yaw = wrap(yaw);
    pitch = wrap(pitch);
    store_f32(rdram, yaw_out, yaw);
    store_f32(rdram, pitch_out, pitch);
}

// ---------------------------------------------------------------------------------------
// Fixed-size tables of the game's data: 16-byte entries at 0x800BFA50, 8-byte entries at
// 0x800BFA90 and at 0x800BFBE0.

TARVO_FUNC(func_8004A450) { set_ret(ctx, 0x800BFA58u + arg_u32(ctx, 0) * 16u); }
TARVO_FUNC(func_8004A464) { set_ret(ctx, load_u32(rdram, 0x800BFA50u + arg_u32(ctx, 0) * 16u)); }
TARVO_FUNC(func_8004A478) { set_ret(ctx, load_u32(rdram, 0x800BFA54u + arg_u32(ctx, 0) * 16u)); }
TARVO_FUNC(func_8004A490) { set_ret(ctx, load_u8(rdram, 0x800BFA94u + arg_u32(ctx, 0) * 8u)); }
TARVO_FUNC(func_8004A4A4) { set_ret(ctx, load_u32(rdram, 0x800BFA90u + arg_u32(ctx, 0) * 8u)); }
TARVO_FUNC(func_8004A4D4) { set_ret(ctx, load_u32(rdram, 0x800BFBE0u + arg_u32(ctx, 0) * 8u)); }

// ---------------------------------------------------------------------------------------
// Camera visibility of a point and the applied target point.

namespace {
namespace cam = tarvoed::camera;

constexpr std::uint32_t kMinDistance = 0x800EB890u;  // tuning parameter 15
constexpr std::uint32_t kHoldLimit = 0x800EB8A0u;    // frames, signed halfword
constexpr std::uint32_t kFramePeriod = 0x800E1C14u;
constexpr std::uint32_t kReplaceMargin = 0x800C68B0u;  // double

cam::Vec3 vdiff(const cam::Vec3& a, const cam::Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The minimum distance of the camera: tuning parameter 15 plus the current set's clearance.
float min_distance(const std::uint8_t* rdram, std::uint32_t f) {
    return load_f32(rdram, kMinDistance) + load_f32(rdram, load_u32(rdram, f + cam::frame::kSettings) + 0x20);
}
}  // namespace

// v0 = 1 when P (a1) is closer to the eye (+0x44) than the minimum distance, or hidden by the
// line-of-sight tests that the flags (a2) select: bit 0 the eye's view (thick test with bit 2,
// else the ring test), bit 1 the node's view (+0x20).
TARVO_FUNC(func_800488A8) {
    const std::uint32_t f = arg_u32(ctx, 0), p = arg_u32(ctx, 1), flags = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const float d = cam::length(rdram, ctx, vdiff(cam::load_vec(rdram, p), cam::load_vec(rdram, f + cam::frame::kTarget)));
    if (d < min_distance(rdram, f)) {
        set_ret(ctx, 1);
        return;
    }
    if (flags & 1u) {
        set_reg(ctx, a0, f);
        set_reg(ctx, a1, f + cam::frame::kTarget);
        set_reg(ctx, a2, p);
        call_vram(rdram, ctx, (flags & 4u) ? 0x800486B8u : 0x80048868u);
        if (ret_u32(ctx) != 0) {
            set_ret(ctx, 1);
            return;
        }
    }
    if (flags & 2u) {
        set_ret(ctx, callv(rdram, ctx, func_80048678, {f, f + cam::frame::kPos, p}));
        return;
    }
    set_ret(ctx, 0);
}

// Q = a1 + the frame's +0x50 point; when Q is visible under the flags byte (a3), out (a2) = Q
// and v0 = 1, else v0 = 0 and out is left alone.
TARVO_FUNC(func_800489D8) {
    const std::uint32_t f = arg_u32(ctx, 0), point = arg_u32(ctx, 1), out = arg_u32(ctx, 2),
                        flags = arg_u32(ctx, 3) & 0xFFu;
    StackFrame frame(ctx, 0x30);
    const std::uint32_t q = frame.addr(0x18);
    const cam::Vec3 v = cam::add(cam::load_vec(rdram, point), cam::load_vec(rdram, f + cam::frame::kFocus));
    cam::store_vec(rdram, q, v);
    if (callv(rdram, ctx, func_800488A8, {f, q, flags}) != 0) {
        set_ret(ctx, 0);
        return;
    }
    cam::store_vec(rdram, out, v);
    set_ret(ctx, 1);
}

// v0 = 1 when Q (a1) may replace the held target point: none held, the hold time over, the held
// point not from a re-search, or Q lies farther from the node's old point than the held one by
// more than the margin (a NaN gives 1).
TARVO_FUNC(func_8004A120) {
    const std::uint32_t f = arg_u32(ctx, 0), q = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t p = load_u32(rdram, f + cam::frame::kControl);
    if (load_u32(rdram, p + cam::control::kMode) == 0) {
        set_ret(ctx, 1);
        return;
    }
    const float limit = load_f32(rdram, kFramePeriod) * (cvt_s_w(load_s16(rdram, kHoldLimit)) * cam::fbits(0x447A0000u));
    if (load_f32(rdram, p + cam::control::kStill) >= limit || (load_u8(rdram, p + cam::control::kFlags75) & 8u) == 0) {
        set_ret(ctx, 1);
        return;
    }
    const cam::Vec3 old = cam::load_vec(rdram, p + 0x10);
    const float a = cam::length(rdram, ctx, vdiff(cam::load_vec(rdram, q), old));
    const float b = cam::length(rdram, ctx, vdiff(cam::load_vec(rdram, p + 0x1C), old));
    const double da = a, db = b;
    set_ret(ctx, da <= load_f64(rdram, kReplaceMargin) + db ? 0 : 1);
}

// The aim of the point in a1, written into parameter set 1: runs the aim step with set 1 as the
// frame's current set and puts the current set back.
TARVO_FUNC(func_80049FF0) {
    const std::uint32_t f = arg_u32(ctx, 0), point = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t saved = load_u32(rdram, f + cam::frame::kSettings);
    store_u32(rdram, f + cam::frame::kSettings, load_u32(rdram, f + cam::frame::kBase));
    callv(rdram, ctx, func_80049F04, {f, point});
    store_u32(rdram, f + cam::frame::kSettings, saved);
}

// Makes X (a1) the applied target point: its aim goes into set 1 and the current set, the camera
// is placed, and the node's point and X are kept in the view parameters.
TARVO_FUNC(func_8004A02C) {
    const std::uint32_t f = arg_u32(ctx, 0), x = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t p = load_u32(rdram, f + cam::frame::kControl);
    store_u8(rdram, p + cam::control::kSearch, 0);
    callv(rdram, ctx, func_800303B8, {p});
    callv(rdram, ctx, func_80049FF0, {f, x});
    store_u32(rdram, p + cam::control::kMode, 1);
    cam::or_u8(rdram, p + cam::control::kFlags75, 4u);
    const std::uint32_t set1 = load_u32(rdram, f + cam::frame::kBase), cur = load_u32(rdram, f + cam::frame::kSettings);
    for (const std::uint32_t off : {0x28u, 0x30u, 0x18u, 0x1Cu}) store_u32(rdram, cur + off, load_u32(rdram, set1 + off));
    callv(rdram, ctx, func_8005A374, {f});
    cam::copy_words(rdram, p + 0x10, f + cam::frame::kPos, 12);
    cam::copy_words(rdram, p + 0x1C, x, 12);
}

// Clears the target state and places the camera afresh.
TARVO_FUNC(func_8004A2B4) {
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t p = load_u32(rdram, f + cam::frame::kControl);
    store_u32(rdram, p + cam::control::kMode, 0);
    callv(rdram, ctx, func_80030430, {p});
    callv(rdram, ctx, func_80030494, {p});
    cam::or_u8(rdram, p + cam::control::kFlags75, 4u);
    callv(rdram, ctx, func_8005A7A8, {f});
}

// ---------------------------------------------------------------------------------------
// Line-of-sight: neighbour cells, the two ring tests of fixed tuning, the thick test from the
// eye and the score order of candidates.

namespace {
constexpr std::uint32_t kRingRadiusA1 = 0x800EB858u, kRingRadiusB1 = 0x800EB85Cu, kRingCount1 = 0x800EB898u;
constexpr std::uint32_t kRingRadiusA2 = 0x800EB860u, kRingRadiusB2 = 0x800EB864u, kRingCount2 = 0x800EB89Au;

// The ring test with the radii and ray count of one tuning triple; a0..a2 pass through.
void ring_test(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node, std::uint32_t a, std::uint32_t b,
               std::uint32_t radius_a, std::uint32_t radius_b, std::uint32_t count) {
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, load_u32(rdram, radius_b));
    frame.set_arg(rdram, 5, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, count))));
    callv(rdram, ctx, func_800482F0, {node, a, b, load_u32(rdram, radius_a)});
}
}  // namespace

// v0 = 1 when cell a1 is in the neighbour list of cell a0.
TARVO_FUNC(func_80047D90) {
    const std::uint32_t cell = arg_u32(ctx, 0), other = arg_u32(ctx, 1);
    const std::uint32_t rec = load_u32(rdram, cell + 0x04);
    const std::uint32_t list = load_u32(rdram, rec + 0x28);
    const std::int32_t n = load_s32(rdram, rec + 0x2C);
    for (std::int32_t i = 0; i < n; ++i) {
        if (load_u32(rdram, list + 4u * static_cast<std::uint32_t>(i)) == other) {
            set_ret(ctx, 1);
            return;
        }
    }
    set_ret(ctx, 0);
}

// The ring test of tuning parameters 1 and 2 (count at 0x800EB898).
TARVO_FUNC(func_80048678) {
    ring_test(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), kRingRadiusA1, kRingRadiusB1, kRingCount1);
}

// The ring test of tuning parameters 3 and 4 (count at 0x800EB89A).
TARVO_FUNC(func_80048868) {
    ring_test(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), kRingRadiusA2, kRingRadiusB2, kRingCount2);
}

// Thick test from the eye E (a1) to a little beyond P (a2): the segment is lengthened by 0.35
// along E -> P and tested with the ring of tuning parameters 1 and 2.
TARVO_FUNC(func_800486B8) {
    const std::uint32_t node = arg_u32(ctx, 0), e = arg_u32(ctx, 1), p = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const cam::Vec3 ev = cam::load_vec(rdram, e);
    const cam::Vec3 d = vdiff(cam::load_vec(rdram, p), ev);
    const float len = cam::length(rdram, ctx, d) + cam::fbits(0x3EB33333u);
    const cam::Vec3 dir = cam::normalised(rdram, ctx, d);
    const std::uint32_t end = frame.addr(0x20);
    cam::store_vec(rdram, end, cam::add(ev, cam::scale(dir, len)));
    frame.set_arg(rdram, 4, load_u32(rdram, kRingRadiusB1));
    frame.set_arg(rdram, 5, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, kRingCount1))));
    set_ret(ctx, callv(rdram, ctx, func_800482F0, {node, e, end, load_u32(rdram, kRingRadiusA1)}));
}

// Candidate order by the score float at +0x0C: -1 less, 0 equal, 1 otherwise (NaN included).
TARVO_FUNC(func_80048EA4) {
    const float x = load_f32(rdram, arg_u32(ctx, 0) + 0x0C), y = load_f32(rdram, arg_u32(ctx, 1) + 0x0C);
    set_ret(ctx, x < y ? static_cast<std::uint32_t>(-1) : (x == y ? 0u : 1u));
}

// ---------------------------------------------------------------------------------------
// Target candidates: the aim of a point, the score of an offset against the reference aim, the
// acceptance of a candidate and the search over the candidate table.

namespace {
constexpr std::uint32_t kRefDistance = 0x800DD090u, kRefYaw = 0x800DD0A0u, kRefPitch = 0x800DD0A8u;
constexpr std::uint32_t kNearRadius = 0x800EB88Cu;  // tuning parameter 14
constexpr std::uint32_t kCandidates = 0x800F07B0u, kCandidateCount = 0x800BFA40u;
// The table runs up to the next data of the game at 0x800F17B0: 256 entries of 16 bytes.
constexpr std::uint32_t kCandidateCapacity = (0x800F17B0u - kCandidates) / 16u;

float score_fold(float x) { return x > cam::kPi() ? cam::kTwoPi() - x : x; }
float score_nint(float x) { return cvt_s_w(trunc_w(x + x) - trunc_w(x)); }
float score_abs(float x) { return cam::fbits(cam::ubits(x) & 0x7FFFFFFFu); }
}  // namespace

// Aims set 3 at P (a1): the aim direction of the frame, the yaw and pitch of P's offset from the
// frame's +0x50 point around it, and that offset's length as both distances.
TARVO_FUNC(func_80049F04) {
    const std::uint32_t f = arg_u32(ctx, 0), point = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x50);
    const std::uint32_t aim = frame.addr(0x20), offset = frame.addr(0x30), yaw = frame.addr(0x3C), pitch = frame.addr(0x40);
    callv(rdram, ctx, func_80059260, {f, aim});
    const cam::Vec3 d = vdiff(cam::load_vec(rdram, point), cam::load_vec(rdram, f + cam::frame::kFocus));
    const float len = cam::length(rdram, ctx, d);
    cam::store_vec(rdram, offset, d);
    const std::uint32_t set = load_u32(rdram, f + cam::frame::kSettings);
    frame.set_arg(rdram, 4, pitch);
    frame.set_arg(rdram, 5, f + cam::frame::kUp);
    callv(rdram, ctx, func_80047550, {set, aim, offset, yaw});
    const std::uint32_t cur = load_u32(rdram, f + cam::frame::kSettings);
    store_f32(rdram, cur + 0x18, len);
    store_f32(rdram, cur + 0x1C, len);
    store_u32(rdram, cur + 0x28, load_u32(rdram, yaw));
    store_u32(rdram, cur + 0x30, load_u32(rdram, pitch));
}

// f0 = the score of the offset E (a1, from the frame's +0x50 point) against the reference aim:
// yaw, pitch and distance differences at 0.01 resolution, weighted 1, 10 and 0.1; lower is closer.
TARVO_FUNC(func_80048A60) {
    const std::uint32_t f = arg_u32(ctx, 0), e = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0xB0);
    const std::uint32_t s = frame.addr(0x20), point = frame.addr(0xA0);
    const std::uint32_t cur = load_u32(rdram, f + cam::frame::kSettings);
    store_u32(rdram, s + 0x68, load_u32(rdram, cur + 0x68));
    store_u32(rdram, s + 0x6C, load_u32(rdram, cur + 0x6C));
    store_u8(rdram, s + 0x78, load_u8(rdram, cur + 0x78));
    cam::store_vec(rdram, point, cam::add(cam::load_vec(rdram, e), cam::load_vec(rdram, f + cam::frame::kFocus)));
    store_u32(rdram, f + cam::frame::kSettings, s);
    callv(rdram, ctx, func_80049F04, {f, point});
    store_u32(rdram, f + cam::frame::kSettings, cur);
    const float hundred = cam::fbits(0x42C80000u), hundredth = cam::fbits(0x3C23D70Au), tenth = cam::fbits(0x3DCCCCCDu);
    const float yaw = load_f32(rdram, s + 0x28), pitch = load_f32(rdram, s + 0x30), dist = load_f32(rdram, s + 0x18);
    const float q = pitch > cam::kPi() ? pitch - cam::kTwoPi() : pitch;
    const float a = score_nint(hundred * score_abs(score_fold(load_f32(rdram, kRefYaw)) - score_fold(yaw))) * hundredth;
    const float b = score_nint(hundred * score_abs(score_fold(load_f32(rdram, kRefPitch)) - q)) * tenth;
    const float c = (score_nint(hundred * score_abs(load_f32(rdram, kRefDistance) - dist)) * hundredth) * tenth;
    set_ret_f32(ctx, (b + a) + c);
}

// v0 = 1 when the candidate offset E (a1, score a2, reference score a3, mode sp+0x10) may be
// used: better than the frame's own position by at least 0.05 when mode bit 3 asks for it, far
// enough from the node, and clear of the frame's points +0x2C and +0x20 as the mode selects.
TARVO_FUNC(func_80048D14) {
    const std::uint32_t f = arg_u32(ctx, 0), e = arg_u32(ctx, 1), mode = arg_u32(rdram, ctx, 4);
    const float es = cam::fbits(arg_u32(ctx, 2)), ref = cam::fbits(arg_u32(ctx, 3));
    StackFrame frame(ctx, 0x30);
    const std::uint32_t q = frame.addr(0x18);
    const cam::Vec3 ev = cam::load_vec(rdram, e);
    cam::store_vec(rdram, q, cam::add(ev, cam::load_vec(rdram, f + cam::frame::kTarget)));
    if (mode & 8u) {
        if (es >= ref || ref - es < cam::fbits(0x3D4CCCCDu) || callv(rdram, ctx, func_8004A120, {f, q}) == 0) {
            set_ret(ctx, 0);
            return;
        }
    }
    if (cam::length(rdram, ctx, ev) < min_distance(rdram, f)) {
        set_ret(ctx, 0);
        return;
    }
    if ((mode & 4u) == 0 && callv(rdram, ctx, func_800473E4, {q, f + cam::frame::kWanted, load_u32(rdram, kNearRadius)}) != 0) {
        set_ret(ctx, 0);
        return;
    }
    if (!((mode & 4u) != 0 && (mode & 8u) == 0) &&
        callv(rdram, ctx, func_800473E4, {q, f + cam::frame::kPos, load_u32(rdram, kNearRadius)}) != 0) {
        set_ret(ctx, 0);
        return;
    }
    set_ret(ctx, 1);
}

// Target point search (a1 out, a2 mode): fills and sorts the candidate table and takes the first
// acceptable and visible candidate; v0 = 1 for the best one, 2 for a later one, 0 for none.
// The count is held to the table's capacity.
TARVO_FUNC(func_80049564) {
    const std::uint32_t f = arg_u32(ctx, 0), out = arg_u32(ctx, 1), mode = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t local = frame.addr(0x20);
    cam::store_vec(rdram, out, {0.0f, 0.0f, 0.0f});
    float s = 0.0f;
    if (mode & 8u) {
        const std::uint32_t from = f + ((mode & 4u) ? cam::frame::kPos : cam::frame::kWanted);
        cam::store_vec(rdram, local, vdiff(cam::load_vec(rdram, from), cam::load_vec(rdram, f + cam::frame::kFocus)));
        callv(rdram, ctx, func_80048A60, {f, local});
        s = ret_f32(ctx);
    }
    callv(rdram, ctx, func_80048EE4, {f, mode});
    std::uint32_t count = load_u16(rdram, kCandidateCount);
    if (count > kCandidateCapacity) count = kCandidateCapacity;
    callv(rdram, ctx, func_80016510, {kCandidates, count, 16u, 0x80048EA4u});
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t entry = kCandidates + 16u * i;
        frame.set_arg(rdram, 4, mode);
        if (callv(rdram, ctx, func_80048D14, {f, entry, load_u32(rdram, entry + 0x0C), cam::ubits(s)}) == 0) continue;
        if (callv(rdram, ctx, func_800489D8, {f, entry, out, mode}) == 0) continue;
        set_ret(ctx, i == 0 ? 1 : 2);
        return;
    }
    set_ret(ctx, 0);
}

// ---------------------------------------------------------------------------------------
// Candidate generation and the target steps of the camera pass.

namespace {
constexpr std::uint32_t kYawStepWide = 0x800EB868u, kYawStepFine = 0x800EB86Cu;  // tuning parameters 5, 6
constexpr std::uint32_t kCameraOptions = 0x800EB8D4u, kFrameStep = 0x800E1C0Cu;
constexpr std::uint32_t kSearchLimit = 0x800EB89Eu, kCheckLimit = 0x800EB89Cu, kBlockedLimit = 0x800EB8A2u;

// frame_step read as an unsigned word, as a single; `wrap` is the game's 2^32 for the sign.
float frame_step_f(const std::uint8_t* rdram, std::uint32_t wrap) {
    const std::int32_t w = load_s32(rdram, kFrameStep);
    double d = cvt_d_w(w);
    if (w < 0) d = d + load_f64(rdram, wrap);
    return cvt_s_d(d);
}
// frame_period x (frames x 1000.0): a limit counted in frames, in milliseconds.
float frames_limit(const std::uint8_t* rdram, std::uint32_t frames) {
    return load_f32(rdram, kFramePeriod) * (cvt_s_w(load_s16(rdram, frames)) * cam::fbits(0x447A0000u));
}
bool target_steps_allowed(const std::uint8_t* rdram, std::uint32_t p, std::uint32_t r, std::uint32_t flags) {
    return load_u32(rdram, p + cam::control::kMode) < 2u && (load_u32(rdram, r + 0x70) & flags) == 0 &&
           (load_u8(rdram, p + cam::control::kFlags74) & 2u) == 0;
}
// The search of the pass steps and its outcome: an applied point (marked as a re-search when
// asked) or the frame's own target search.
void search_and_apply(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t f, std::uint32_t p, std::uint32_t mode,
                      bool mark) {
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    if (callv(rdram, ctx, func_80049564, {f, local, mode}) != 0) {
        callv(rdram, ctx, func_8004A02C, {f, local});
        if (mark) cam::or_u8(rdram, p + cam::control::kFlags75, 8u);
    } else {
        callv(rdram, ctx, func_8004971C, {f});
    }
}
std::uint32_t near_mode(const std::uint8_t* rdram, std::uint32_t r) { return (cam::flags_b(rdram, r) & 0x0008u) == 0 ? 3u : 2u; }
}  // namespace

// Fills the candidate table (a1 mode): a yaw sweep around the frame's node at the reference
// aim's distance, each step giving the offset at the reference pitch, shorter ones along it
// (mode bit 2, and bit 3) and the offsets at three fixed pitches, each scored. The table holds
// 256 entries; a sweep that would write more stops when it is full.
TARVO_FUNC(func_80048EE4) {
    const std::uint32_t f = arg_u32(ctx, 0), mode = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x1A0);
    const std::uint32_t l = frame.addr(0x20), s = frame.addr(0x100);
    callv(rdram, ctx, func_800477CC, {load_u32(rdram, f + cam::frame::kObject), l});
    cam::copy_words(rdram, s, cam::kProbeSettings, 112);
    for (std::uint32_t i = 112; i < cam::settings::kSize; i += 4) store_u32(rdram, s + i, 0);  // beyond the copy
    store_u32(rdram, l + cam::frame::kSettings, s);
    callv(rdram, ctx, func_80059798, {l});
    const float r = cam::length(rdram, ctx, vdiff(cam::load_vec(rdram, f + cam::frame::kFocus), cam::load_vec(rdram, f + cam::frame::kProbe)));
    const float step = load_f32(rdram, (mode & 4u) ? kYawStepFine : kYawStepWide);
    const std::uint32_t n = static_cast<std::uint32_t>(trunc_w(cam::kTwoPi() / step));
    float yaw = load_f32(rdram, s + 0x28);
    const float pitch = load_f32(rdram, s + 0x30);
    const std::uint32_t v = load_u32(rdram, l + cam::frame::kControl);
    const std::uint32_t saved = load_u32(rdram, v + cam::control::kMode);
    store_u32(rdram, v + cam::control::kMode, 0);
    std::uint32_t k = 0;
    auto add_entry = [&](const cam::Vec3& off) {
        if (k >= kCandidateCapacity) return;
        const std::uint32_t entry = kCandidates + 16u * k;
        cam::store_vec(rdram, entry, off);
        callv(rdram, ctx, func_80048A60, {f, entry});
        store_f32(rdram, entry + 0x0C, ret_f32(ctx));
        ++k;
    };
    auto place = [&](float p) {
        store_f32(rdram, s + 0x30, p);
        cam::set_flags_b(rdram, s, cam::flags_b(rdram, s) | 0x0040u);
        callv(rdram, ctx, func_8005A7A8, {l});
        return vdiff(cam::load_vec(rdram, l + cam::frame::kWanted), cam::load_vec(rdram, l + cam::frame::kFocus));
    };
    const bool shorter = (load_u16(rdram, kCameraOptions) & 0x0040u) == 0 && (mode & 4u) != 0;
    for (std::uint32_t i = 0; i < n && k < kCandidateCapacity; ++i) {
        store_f32(rdram, s + 0x28, cam::wrap_positive(rdram, ctx, yaw));
        const cam::Vec3 off = place(pitch);
        add_entry(off);
        if (shorter) {
            const cam::Vec3 dir = cam::normalised(rdram, ctx, off);
            add_entry(cam::scale(dir, cam::fbits(0x3F000000u) * r));
            if (mode & 8u) add_entry(cam::scale(dir, cam::fbits(0x3EA8F5C3u) * r));
        }
        for (const std::uint32_t b : {0x00000000u, 0x3F490FDBu, 0xBF490FDBu}) add_entry(place(cam::fbits(b)));
        yaw = yaw + step;
    }
    store_u16(rdram, kCandidateCount, static_cast<std::uint16_t>(k));
    store_u32(rdram, v + cam::control::kMode, saved);
}

// Pass step: a target search when the tracking allows it.
TARVO_FUNC(func_80049E44) {
    const std::uint32_t f = arg_u32(ctx, 0);
    const std::uint32_t p = load_u32(rdram, f + cam::frame::kControl), r = load_u32(rdram, f + cam::frame::kSettings),
                        t = load_u32(rdram, f + cam::frame::kState);
    if (!target_steps_allowed(rdram, p, r, 0x3000u) || (load_u8(rdram, t + 0x168) & 3u) != 3u) return;
    store_f32(rdram, p + cam::control::kTimer64, 0.0f);
    search_and_apply(rdram, ctx, f, p, near_mode(rdram, r), false);
}

// Pass step: a re-search when the frame's point +0x2C is too close to the eye or hidden.
TARVO_FUNC(func_8004984C) {
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t p = load_u32(rdram, f + cam::frame::kControl), r = load_u32(rdram, f + cam::frame::kSettings),
                        t = load_u32(rdram, f + cam::frame::kState);
    if (!target_steps_allowed(rdram, p, r, 0x3000u)) return;
    const float d = cam::length(rdram, ctx, vdiff(cam::load_vec(rdram, f + cam::frame::kTarget), cam::load_vec(rdram, f + cam::frame::kPos)));
    if (d > load_f32(rdram, r + 0x20)) return;
    if ((load_u8(rdram, t + 0x168) & 1u) == 0 && (load_u8(rdram, p + cam::control::kFlags74) & 4u) == 0) return;
    if (callv(rdram, ctx, func_800488A8, {f, f + cam::frame::kWanted, 3u}) == 0) return;
    store_f32(rdram, p + cam::control::kTimer64, 0.0f);
    search_and_apply(rdram, ctx, f, p, near_mode(rdram, load_u32(rdram, f + cam::frame::kSettings)), true);
}

// Pass step: the timed search that a script requests (view byte +0x17C).
TARVO_FUNC(func_8004A314) {
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t p = load_u32(rdram, f + cam::frame::kControl);
    const float t = load_f32(rdram, p + cam::control::kTimer64) + frame_step_f(rdram, 0x800C68B8u);
    store_f32(rdram, p + cam::control::kTimer64, t);
    if (!(t >= frames_limit(rdram, kSearchLimit)) || (load_u16(rdram, kCameraOptions) & 0x0020u) != 0 ||
        load_u8(rdram, p + 0x17C) == 0)
        return;
    store_f32(rdram, p + cam::control::kTimer64, 0.0f);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t r = callv(rdram, ctx, func_80049564, {f, local, 11u});
    if (r == 0) return;
    if (r == 1) {
        callv(rdram, ctx, func_8004A2B4, {f});
    } else {
        callv(rdram, ctx, func_8004A02C, {f, local});
        const std::uint8_t b = load_u8(rdram, p + cam::control::kFlags75);
        store_u8(rdram, cam::kCloserCheck, static_cast<std::uint8_t>(b & 8u));
        store_u8(rdram, p + cam::control::kFlags75, static_cast<std::uint8_t>(b & ~8u));
    }
    store_u8(rdram, p + 0x17C, 0);
}

// Pass step: the timed check of the eye's view of the node. A view blocked for long enough
// falls back to the frame's own target search; a hidden point +0x2C is re-searched. While the
// blocking has not started, the collision geometry is left out of the tests when the camera has
// been still for ten frames or the node moves nearly along the line to the eye.
TARVO_FUNC(func_800499CC) {
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t p = load_u32(rdram, f + cam::frame::kControl), r = load_u32(rdram, f + cam::frame::kSettings),
                        t = load_u32(rdram, f + cam::frame::kState);
    if (!target_steps_allowed(rdram, p, r, 0x2008u)) return;
    const float checked = load_f32(rdram, p + cam::control::kTimer68) + frame_step_f(rdram, 0x800C68A0u);
    store_f32(rdram, p + cam::control::kTimer68, checked);
    if (checked < frames_limit(rdram, kCheckLimit)) return;
    store_f32(rdram, p + cam::control::kTimer68, 0.0f);
    if (load_f32(rdram, p + cam::control::kTimer6C) == 0.0f) {
        if (load_f32(rdram, p + cam::control::kStill) > load_f32(rdram, kFramePeriod) * cam::fbits(0x461C4000u)) {
            store_u8(rdram, cam::kCycleFlag, 0);
        } else {
            const std::uint32_t zero = frame.addr(0x18), w_at = frame.addr(0x28), v_at = t + 0xF8;
            cam::store_vec(rdram, zero, {0.0f, 0.0f, 0.0f});
            cam::store_vec(rdram, w_at, vdiff(cam::load_vec(rdram, f + cam::frame::kTarget), cam::load_vec(rdram, f + cam::frame::kPos)));
            const std::uint32_t tiny = 0x38D1B717u;
            if (callv(rdram, ctx, func_800473E4, {v_at, zero, tiny}) == 0 && callv(rdram, ctx, func_800473E4, {w_at, zero, tiny}) == 0) {
                const cam::Vec3 v = cam::normalised(rdram, ctx, cam::load_vec(rdram, v_at));
                const cam::Vec3 w = cam::normalised(rdram, ctx, cam::load_vec(rdram, w_at));
                const float c = (v.y * w.y + v.x * w.x) + v.z * w.z;
                if (abs_s(c) > cam::fbits(0x3F666666u)) store_u8(rdram, cam::kCycleFlag, 0);
            }
        }
    }
    if (callv(rdram, ctx, func_80048868, {f, f + cam::frame::kTarget, f + cam::frame::kPos}) == 0) {
        store_f32(rdram, p + cam::control::kTimer6C, 0.0f);
        return;
    }
    const float blocked = load_f32(rdram, p + cam::control::kTimer6C) + frame_step_f(rdram, 0x800C68A8u);
    store_f32(rdram, p + cam::control::kTimer6C, blocked);
    if (blocked > frames_limit(rdram, kBlockedLimit)) {
        store_f32(rdram, p + cam::control::kTimer6C, 0.0f);
        callv(rdram, ctx, func_8004971C, {f});
        return;
    }
    if (callv(rdram, ctx, func_800488A8, {f, f + cam::frame::kWanted, 3u}) == 0) return;
    store_f32(rdram, p + cam::control::kTimer64, 0.0f);
    store_f32(rdram, p + cam::control::kTimer6C, 0.0f);
    search_and_apply(rdram, ctx, f, p, 3u, true);
}

// The frame's own target search: mode 13 with the fine sweep option, else 5; a point found is
// held as found (state 2) in the view parameters.
TARVO_FUNC(func_8004971C) {
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t k = (load_u16(rdram, kCameraOptions) & 4u) ? 13u : 5u;
    if ((callv(rdram, ctx, func_80049564, {f, local, k}) & 0xFFu) == 0) return;
    const std::uint32_t p = load_u32(rdram, f + cam::frame::kControl);
    store_u32(rdram, p + cam::control::kMode, 2);
    cam::copy_words(rdram, p + 0x1C, local, 12);
}

// ---------------------------------------------------------------------------------------
// Angle wrapping and the radius test of two points.

// v0 = 1 when p (a0) and q (a1) lie within r (a2, float bits) of each other, NaN included.
TARVO_FUNC(func_800473E4) {
    const cam::Vec3 d = vdiff(cam::load_vec(rdram, arg_u32(ctx, 0)), cam::load_vec(rdram, arg_u32(ctx, 1)));
    const float r = cam::fbits(arg_u32(ctx, 2));
    set_ret(ctx, r * r < (d.y * d.y + d.x * d.x) + d.z * d.z ? 0 : 1);
}

// One step into (-pi, pi].
TARVO_FUNC(func_800475E4) {
    const float a = f12_f32(ctx);
    set_ret_f32(ctx, a > cam::kPi() ? a - cam::kTwoPi() : (a <= neg_s(cam::kPi()) ? a + cam::kTwoPi() : a));
}

// One step into [0, 2 pi).
TARVO_FUNC(func_80047668) {
    const float a = f12_f32(ctx);
    set_ret_f32(ctx, a < 0.0f ? a + cam::kTwoPi() : (a >= cam::kTwoPi() ? a - cam::kTwoPi() : a));
}

// Folds the pitch (a2) back within +-pi/2 and wraps it and the yaw (a1) into [0, 2 pi).
TARVO_FUNC(func_80047454) {
    // argcheck: unused a0
    const std::uint32_t yaw = arg_u32(ctx, 1), pitch = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    float p = load_f32(rdram, pitch);
    if (abs_s(p) > cam::fbits(0x3FC90FDBu)) p = p > 0.0f ? cam::kPi() - p : neg_s(cam::kPi()) - p;
    store_f32(rdram, pitch, p);
    store_f32(rdram, yaw, cam::wrap_positive(rdram, ctx, load_f32(rdram, yaw)));
    store_f32(rdram, pitch, cam::wrap_positive(rdram, ctx, load_f32(rdram, pitch)));
}

// ---------------------------------------------------------------------------------------
// Flag setter of the parameter sets.

// a0 the view record, a1..a3 the flag halfwords of sets 1, 2 and 3, sp+0x10 mode (1: set 3
// only, made current first), sp+0x14 on (nonzero sets, 0 clears), sp+0x18 the mask.
TARVO_FUNC(func_80046BF0) {
    const std::uint32_t p = arg_u32(ctx, 0), b = arg_u32(ctx, 1), c = arg_u32(ctx, 2), w = arg_u32(ctx, 3);
    const std::uint32_t mode = arg_u32(rdram, ctx, 4), on = arg_u32(rdram, ctx, 5), mask = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x20);
    auto change = [&](std::uint32_t at) {
        const std::uint16_t h = load_u16(rdram, at);
        store_u16(rdram, at, static_cast<std::uint16_t>(on != 0 ? (h | mask) : (h & ~mask)));
    };
    if (mode == 1) {
        callv(rdram, ctx, func_8003034C, {p});
        change(w);
        return;
    }
    change(b);
    change(c);
    change(w);
}

// ---------------------------------------------------------------------------------------
// Camera geometry: the node's two transform points, its tracking values and the view record's
// attached node, vector projection and the angle between two vectors, and the target point.

namespace {
constexpr std::uint32_t kVelocityLimit = 0x800EB874u;  // tuning parameter 8
constexpr std::uint32_t kMoveThreshold = 0x800EB87Cu;  // tuning parameter 10
constexpr std::uint32_t kSlopeThreshold = 0x800EB880u; // tuning parameter 11

// The node's view record (word +0x00 of the two-word record at body +0x08), or 0.
std::uint32_t view_record(const std::uint8_t* rdram, std::uint32_t node) {
    const std::uint32_t link = load_u32(rdram, load_u32(rdram, node + 0x04) + 0x08);
    return link != 0 ? load_u32(rdram, link) : 0u;
}
std::uint32_t tracking(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node) {
    return callv(rdram, ctx, func_80045B0C, {node});
}
}  // namespace

// Both transform points of node a0 become a1; the tracking record's +0xF8 vector is cleared and
// the node's draw list is chosen anew for the point.
TARVO_FUNC(func_80046CAC) {
    const std::uint32_t node = arg_u32(ctx, 0), point = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_8007D0B8, {load_u32(rdram, node + 0x24), point});
    callv(rdram, ctx, func_8007D0B8, {load_u32(rdram, node + 0x20), point});
    const std::uint32_t t = tracking(rdram, ctx, node);
    cam::store_vec(rdram, t + 0xF8, {0.0f, 0.0f, 0.0f});
    callv(rdram, ctx, func_80035124, {node, point});
}

// Rebuilds node a0's transforms looking from its point towards a1 with the up hint a2; a1 is
// kept in the view link's second record and the tracking record's +0x130 vector is cleared.
TARVO_FUNC(func_80046D1C) {
    const std::uint32_t node = arg_u32(ctx, 0), point = arg_u32(ctx, 1), hint = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x70);
    const std::uint32_t e = frame.addr(0x20), c = frame.addr(0x2C), a = frame.addr(0x38), b = frame.addr(0x44);
    const std::uint32_t t = tracking(rdram, ctx, node);
    const std::uint32_t link = load_u32(rdram, load_u32(rdram, node + 0x04) + 0x08);
    const std::uint32_t v = load_u32(rdram, link);
    const std::uint32_t s = callv(rdram, ctx, func_80031CA4, {link});
    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, node + 0x24), e});
    cam::copy_words(rdram, c, hint, 12);
    frame.set_arg(rdram, 4, a);
    frame.set_arg(rdram, 5, b);
    frame.set_arg(rdram, 6, c);
    callv(rdram, ctx, func_80067508, {v, node, e, point});
    callv(rdram, ctx, func_8007C6D4, {load_u32(rdram, node + 0x20), b, a, c});
    callv(rdram, ctx, func_8007C6D4, {load_u32(rdram, node + 0x24), b, a, c});
    cam::copy_words(rdram, s + 0x10, point, 12);
    cam::store_vec(rdram, t + 0x130, {0.0f, 0.0f, 0.0f});
}

// The weighted velocity of frame a0's view parameters (limit tuning parameter 8): into a1 (when
// given) with v0 = 1 when it is longer than tuning parameter 10, else a1 = 0 and v0 = 0.
TARVO_FUNC(func_80046E3C) {
    const std::uint32_t f = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    callv(rdram, ctx, func_8003099C, {load_u32(rdram, f + cam::frame::kControl), load_u32(rdram, kVelocityLimit), local});
    const cam::Vec3 vel = cam::load_vec(rdram, local);
    const bool moving = cam::length(rdram, ctx, vel) > load_f32(rdram, kMoveThreshold);
    if (out != 0) cam::store_vec(rdram, out, moving ? vel : cam::Vec3{0.0f, 0.0f, 0.0f});
    set_ret(ctx, moving ? 1u : 0u);
}

// The tracking record's slope (+0x120) of node a0 into a1 (when given) with v0 = 1 when it
// exceeds tuning parameter 11; otherwise a1 = 0.0 and v0 = 0.
TARVO_FUNC(func_80046F0C) {
    const std::uint32_t node = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (out != 0) store_f32(rdram, out, 0.0f);
    const std::uint32_t t = tracking(rdram, ctx, node);
    if (t != 0 && load_f32(rdram, t + 0x120) > load_f32(rdram, kSlopeThreshold)) {
        if (out != 0) store_f32(rdram, out, load_f32(rdram, t + 0x120));
        set_ret(ctx, 1);
        return;
    }
    set_ret(ctx, 0);
}

// The tracking record's ground normal (+0x34) of node a0 into a1 with v0 = 1 when it is valid
// (bit 0 of +0x04); otherwise v0 = 0 and a1 is left alone.
TARVO_FUNC(func_80046F8C) {
    const std::uint32_t node = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t t = tracking(rdram, ctx, node);
    if (t != 0 && (load_u32(rdram, t + 0x04) & 1u) != 0) {
        cam::copy_words(rdram, out, t + 0x34, 12);
        set_ret(ctx, 1);
        return;
    }
    set_ret(ctx, 0);
}

// v0 = the attached node (+0x284) of node a0's view record when it has one (bit 2 of +0x0C),
// else 0; a0 may be 0.
TARVO_FUNC(func_80047008) {
    const std::uint32_t node = arg_u32(ctx, 0);
    const std::uint32_t v = node != 0 ? view_record(rdram, node) : 0u;
    set_ret(ctx, v != 0 && (load_u32(rdram, v + 0x0C) & 4u) != 0 ? load_u32(rdram, v + 0x284) : 0u);
}

// a0 = v (a1) without its part along the unit normal n (a2).
TARVO_FUNC(func_80047060) {
    const std::uint32_t out = arg_u32(ctx, 0);
    const cam::Vec3 v = cam::load_vec(rdram, arg_u32(ctx, 1)), n = cam::load_vec(rdram, arg_u32(ctx, 2));
    const float d = (n.y * v.y + v.x * n.x) + n.z * v.z;
    if (d != 0.0f || d != d) cam::store_vec(rdram, out, {v.x - d * n.x, v.y - d * n.y, v.z - d * n.z});
    else cam::store_vec(rdram, out, v);
}

// f0 = the angle between u (a0) and v (a1), 0.0 when either is zero; a2 (when given) receives
// the unit axis v x u (left zero for parallel vectors).
TARVO_FUNC(func_8004711C) {
    const std::uint32_t axis = arg_u32(ctx, 2);
    const cam::Vec3 u = cam::load_vec(rdram, arg_u32(ctx, 0)), v = cam::load_vec(rdram, arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x28);
    if (cam::is_zero(v) || cam::is_zero(u)) {
        set_ret_f32(ctx, 0.0f);
        return;
    }
    const float vv = (v.y * v.y + v.x * v.x) + v.z * v.z, uu = (u.y * u.y + u.x * u.x) + u.z * u.z;
    float c = ((v.y * u.y + v.x * u.x) + v.z * u.z) / tarvoed::script::game_sqrt(rdram, ctx, vv * uu);
    if (axis != 0) {
        cam::Vec3 x{u.z * v.y - u.y * v.z, u.x * v.z - u.z * v.x, u.y * v.x - u.x * v.y};
        if (!cam::is_zero(x)) {
            const float l = cam::length(rdram, ctx, x);
            if (l != 0.0f) x = cam::scale(x, cam::fbits(0x3F800000u) / l);
        }
        cam::store_vec(rdram, axis, x);
    }
    if (c < cam::fbits(0xBF800000u)) c = cam::fbits(0xBF800000u);
    if (c > cam::fbits(0x3F800000u)) c = cam::fbits(0x3F800000u);
    set_fpr_f64(ctx, 12, cvt_d_s(c));
    call_func(func_800159F8, rdram, ctx);
    set_ret_f32(ctx, cvt_s_d(ret_f64(ctx)));
}

// The target's axes for frame a0: the view parameters' three stored vectors go to a1 and two
// locals, then the axes of the target's world transform (the current set's target, or the part
// its byte +0x78 selects) to the first local, a1 and a2 (when given); a1 ends negated. Without a
// target node the stored vectors are kept.
TARVO_FUNC(func_800476C8) {
    const std::uint32_t f = arg_u32(ctx, 0), dir = arg_u32(ctx, 1), out = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t a = frame.addr(0x18), b = frame.addr(0x24);
    const std::uint32_t p = load_u32(rdram, f + cam::frame::kControl);
    callv(rdram, ctx, func_80030718, {p, dir, a, b});
    const std::uint32_t r = load_u32(rdram, p + cam::control::kCurrent);
    std::uint32_t t = load_u32(rdram, r + cam::settings::kTarget);
    const std::uint8_t part = load_u8(rdram, r + cam::settings::kPart);
    if (part != 0xFF && t != 0) {
        const std::uint32_t table = load_u32(rdram, load_u32(rdram, load_u32(rdram, t + 0x04)) + 0x90);
        t = table != 0 ? load_u32(rdram, table + 20u * part) : 0u;
    }
    if (t != 0) callv(rdram, ctx, func_8007C9B4, {load_u32(rdram, t + 0x24), a, dir, b});
    if (out != 0) cam::copy_words(rdram, out, b, 12);
    cam::store_vec(rdram, dir, tarvoed::xform::negate(cam::load_vec(rdram, dir)));
}

// ---------------------------------------------------------------------------------------
// Camera frame update: the frame of a node's camera records, the behaviour pass, the found
// target point and the view record written from the current set.

namespace {
constexpr std::uint32_t kLastTarget = 0x800BFA30u;  // camera_last_target
constexpr std::uint32_t kFrameMoving = 0x80, kFrameVelocity = 0x84, kFrameTargetMoving = 0x90, kFrameTargetOffset = 0x94;

void or_u16(std::uint8_t* rdram, std::uint32_t at, std::uint32_t bits) {
    store_u16(rdram, at, static_cast<std::uint16_t>(load_u16(rdram, at) | bits));
}
}  // namespace

// Fills frame a1 (208 bytes, zeroed first) from node a0: its tracking and view records, view
// parameters and four sets, the node and its point; with a target, the own and the target's
// movement. A node without a view link or view record leaves those words 0.
TARVO_FUNC(func_800477CC) {
    const std::uint32_t node = arg_u32(ctx, 0), f = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t l = frame.addr(0x20);
    callv(rdram, ctx, func_800162C0, {f, 0, cam::frame::kSize});
    const std::uint32_t body = load_u32(rdram, node + 0x04);
    const std::uint32_t v = view_record(rdram, node);
    const std::uint32_t p = load_u32(rdram, body + 0x10);
    store_u32(rdram, f + cam::frame::kState, v != 0 ? load_u32(rdram, v + 0x150) : 0u);
    store_u32(rdram, f + cam::frame::kBody, v);
    store_u32(rdram, f + cam::frame::kControl, p);
    store_u32(rdram, f + cam::frame::kSettings, load_u32(rdram, p + cam::control::kCurrent));
    store_u32(rdram, f + cam::frame::kBase, load_u32(rdram, p + cam::control::kBase));
    store_u32(rdram, f + cam::frame::kDefaults, load_u32(rdram, p + cam::control::kDefaults));
    store_u32(rdram, f + cam::frame::kPending, load_u32(rdram, p + cam::control::kPending));
    store_u32(rdram, f + cam::frame::kObject, node);
    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, node + 0x24), f + cam::frame::kPos});
    const std::uint32_t target = load_u32(rdram, load_u32(rdram, p + cam::control::kCurrent) + cam::settings::kTarget);
    if (target == 0) return;
    const std::uint32_t moving = callv(rdram, ctx, func_80046E3C, {f, f + kFrameVelocity});
    store_u8(rdram, f + kFrameMoving, static_cast<std::uint8_t>(moving));
    if (callv(rdram, ctx, func_80047008, {target}) != 0) {
        const std::uint32_t tv = view_record(rdram, target);
        callv(rdram, ctx, func_8007D0EC, {tv + 0x2E0, l});
        callv(rdram, ctx, func_8007D0EC, {tv + 0x78, f + kFrameTargetOffset});
        const cam::Vec3 d = vdiff(cam::load_vec(rdram, l), cam::load_vec(rdram, f + kFrameTargetOffset));
        cam::store_vec(rdram, f + kFrameTargetOffset, d);
        store_u8(rdram, f + kFrameTargetMoving, cam::length(rdram, ctx, d) > load_f32(rdram, kMoveThreshold) ? 1u : 0u);
    } else {
        store_u8(rdram, f + kFrameTargetMoving, load_u8(rdram, f + kFrameMoving));
        cam::copy_words(rdram, f + kFrameTargetOffset, f + kFrameVelocity, 12);
    }
}

// Behaviour pass of node a0: set 3 made current, a frame filled, the four behaviour steps run,
// then with a base-set target the target search and the placing at a found point.
TARVO_FUNC(func_80047CE0) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0xF0);
    const std::uint32_t f = frame.addr(0x18);
    const std::uint32_t p = load_u32(rdram, load_u32(rdram, node + 0x04) + 0x10);
    callv(rdram, ctx, func_8003034C, {p});
    callv(rdram, ctx, func_800477CC, {node, f});
    store_u8(rdram, cam::kCycleFlag, 1);
    const std::uint32_t fb = cam::flags_b(rdram, load_u32(rdram, f + cam::frame::kSettings));
    store_u8(rdram, cam::kFixedView, (fb & 0x4000u) != 0 ? 1u : 0u);
    store_u8(rdram, cam::kTiltOff, (fb & 0x0020u) != 0 ? 1u : 0u);
    callv(rdram, ctx, func_80059798, {f});
    callv(rdram, ctx, func_800598C8, {f});
    callv(rdram, ctx, func_80059F04, {f});
    callv(rdram, ctx, func_8005A7A8, {f});
    if (load_u32(rdram, load_u32(rdram, f + cam::frame::kBase) + cam::settings::kTarget) == 0) return;
    callv(rdram, ctx, func_8004971C, {f});
    callv(rdram, ctx, func_800497C8, {f});
}

// With a found target point (view parameters +0x60 = 2), the node of frame a0 is moved there,
// turned towards the frame's aim, and the point applied.
TARVO_FUNC(func_800497C8) {
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t p = load_u32(rdram, f + cam::frame::kControl);
    if (load_u32(rdram, p + cam::control::kMode) != 2) return;
    const std::uint32_t node = load_u32(rdram, f + cam::frame::kObject);
    callv(rdram, ctx, func_80046CAC, {node, p + cam::control::kHeld});
    callv(rdram, ctx, func_80046D1C, {node, f + cam::frame::kAim, f + cam::frame::kUp});
    cam::copy_words(rdram, f + cam::frame::kPos, p + cam::control::kHeld, 12);
    callv(rdram, ctx, func_8004A02C, {f, p + cam::control::kHeld});
}

// Writes the view record of frame a0 from the current set and the frame's step values: the
// distances and turn rates (a zero rate becomes 0.001), the aim points and vectors, and the
// flag halfword with the bits that follow from others.
TARVO_FUNC(func_80047994) {
    const std::uint32_t f = arg_u32(ctx, 0);
    const std::uint32_t v = load_u32(rdram, f + cam::frame::kBody);
    if (v == 0) return;
    const std::uint32_t r = load_u32(rdram, f + cam::frame::kSettings), p = load_u32(rdram, f + cam::frame::kControl);
    const std::uint32_t one = 0x3F800000u;
    auto word = [&](std::uint32_t dst, std::uint32_t src) { store_u32(rdram, dst, load_u32(rdram, src)); };
    word(v + 0x26C, 0x800EB8CCu);
    word(v + 0x27C, 0x800EB8D0u);
    word(v + 0x208, r + 0x30);
    cam::copy_words(rdram, v + 0x20C, f + cam::frame::kAim, 24);
    word(v + 0x240, f + cam::frame::kStep1);
    for (const std::uint32_t off : {0x3Cu, 0x48u, 0x54u})
        if (load_f32(rdram, r + off) == 0.0f) store_u32(rdram, r + off, 0x3A83126Fu);
    word(v + 0x244, r + 0x3C);
    word(v + 0x248, r + 0x40);
    word(v + 0x250, f + cam::frame::kStep2);
    word(v + 0x254, r + 0x48);
    word(v + 0x258, r + 0x4C);
    word(v + 0x224, f + cam::frame::kStep3);
    word(v + 0x228, r + 0x54);
    word(v + 0x22C, r + 0x58);
    cam::copy_words(rdram, v + 0x260, f + cam::frame::kFocus, 12);
    cam::copy_words(rdram, v + 0x270, f + cam::frame::kUp, 12);
    const std::uint32_t fa = r + cam::settings::kFlagsA;
    if (load_u8(rdram, p + cam::control::kFlags74) & 2u) or_u16(rdram, fa, 0x0015u);
    if (load_u32(rdram, r + cam::settings::kTarget) == 0) cam::store_vec(rdram, v + 0x260, {0.0f, 0.0f, 0.0f});
    if (cam::flags_b(rdram, r) & 0x2000u) {
        or_u16(rdram, fa, 0x0004u);
        cam::store_vec(rdram, v + 0x260, {0.0f, 0.0f, 0.0f});
    }
    if (load_u16(rdram, fa) & 0x0080u) or_u16(rdram, fa, 0x0010u);
    if (load_u16(rdram, fa) & 0x0001u) {
        or_u16(rdram, fa, 0x0002u);
        store_u32(rdram, v + 0x26C, one);
    }
    if (load_u16(rdram, fa) & 0x0004u) {
        or_u16(rdram, fa, 0x0008u);
        store_u32(rdram, v + 0x26C, one);
    }
    if (load_u16(rdram, fa) & 0x0010u) {
        or_u16(rdram, fa, 0x0020u);
        store_u32(rdram, v + 0x27C, one);
    }
    store_u16(rdram, v + 0x25E, load_u16(rdram, fa));
    const std::uint32_t target = load_u32(rdram, r + cam::settings::kTarget);
    if (target != 0 && (load_u16(rdram, fa) & 0x0040u) != 0) {
        const std::uint32_t node = load_u32(rdram, f + cam::frame::kObject);
        store_u32(rdram, load_u32(rdram, load_u32(rdram, node + 0x04) + 0x20),
                  load_u32(rdram, load_u32(rdram, load_u32(rdram, target + 0x04) + 0x20)));
    }
    if (load_u8(rdram, f + kFrameMoving) == 0) {
        store_u32(rdram, v + 0x27C, one);
        store_u32(rdram, v + 0x26C, one);
    }
}

// ---------------------------------------------------------------------------------------
// Line of sight through the collision cells and the objects standing in them.

namespace {
// The cell of a scene node (the word behind its body's +0x20).
std::uint32_t cell_of(const std::uint8_t* rdram, std::uint32_t node) {
    return load_u32(rdram, load_u32(rdram, load_u32(rdram, node + 0x04) + 0x20));
}
// The body of an object-list entry's node (the node at entry +0x04, then its body at +0x04);
// the body's +0x14 word is its channel table.
std::uint32_t entry_record(const std::uint8_t* rdram, std::uint32_t entry) {
    return load_u32(rdram, load_u32(rdram, entry + 0x04) + 0x04);
}
}  // namespace

// v0 = 1 when an object of cell a2 blocks the segment a0 -> a1: one whose body has the rank of
// scene node a3's channel table (or bit 25 of its word +0x20) and a word +0x10.
TARVO_FUNC(func_80047DCC) {
    const std::uint32_t start = arg_u32(ctx, 0), end = arg_u32(ctx, 1), cell = arg_u32(ctx, 2), node = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t dir = frame.addr(0x18);
    cam::store_vec(rdram, dir, vdiff(cam::load_vec(rdram, end), cam::load_vec(rdram, start)));
    const std::uint32_t own = callv(rdram, ctx, func_800311CC, {load_u32(rdram, load_u32(rdram, node + 0x04) + 0x14)});
    for (std::uint32_t lc = load_u32(rdram, load_u32(rdram, cell + 0x04)); lc != 0; lc = load_u32(rdram, lc + 0x04)) {
        const std::uint32_t entry = load_u32(rdram, lc);
        const std::uint32_t obj = entry_record(rdram, entry);
        bool tested = (load_u32(rdram, obj + 0x20) & 0x02000000u) != 0;
        if (!tested) tested = callv(rdram, ctx, func_800311CC, {load_u32(rdram, obj + 0x14)}) == own;
        if (!tested || load_u32(rdram, obj + 0x10) == 0) continue;
        if (callv(rdram, ctx, func_800A1A5C, {start, dir, entry}) != 0) {
            set_ret(ctx, 1);
            return;
        }
    }
    set_ret(ctx, 0);
}

// v0 = 1 when the segment a1 -> a2 (snapped to the 0.001 grid) is blocked for frame a0: in the
// target's cell, the node's own cell and their neighbours, each once, by the collision geometry
// (while it is tested) and by the objects (unless the current set leaves them out).
TARVO_FUNC(func_80047EE0) {
    const std::uint32_t f = arg_u32(ctx, 0);
    const cam::Vec3 s0 = cam::load_vec(rdram, arg_u32(ctx, 1)), e0 = cam::load_vec(rdram, arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x48);
    if (s0.x == e0.x && s0.y == e0.y && s0.z == e0.z) {
        set_ret(ctx, 0);
        return;
    }
    const float k = cam::fbits(0x447A0000u);
    auto snap = [k](float x) { return cvt_s_w(trunc_w(x * k)) / k; };
    const std::uint32_t start = frame.addr(0x18), end = frame.addr(0x24), dir = frame.addr(0x30);
    const cam::Vec3 s{snap(s0.x), snap(s0.y), snap(s0.z)}, e{snap(e0.x), snap(e0.y), snap(e0.z)};
    cam::store_vec(rdram, start, s);
    cam::store_vec(rdram, end, e);
    const std::uint32_t node = load_u32(rdram, f + cam::frame::kObject), r = load_u32(rdram, f + cam::frame::kSettings);
    const std::uint32_t own = cell_of(rdram, node);
    const std::uint32_t target = load_u32(rdram, r + cam::settings::kTarget);
    const std::uint32_t other = target != 0 ? cell_of(rdram, target) : own;
    const bool objects = (cam::flags_b(rdram, r) & 0x0010u) == 0;
    auto blocked = [&](std::uint32_t c) {
        if (load_u8(rdram, cam::kCycleFlag) != 0) {
            cam::store_vec(rdram, dir, vdiff(e, s));
            if ((callv(rdram, ctx, func_800A1A5C, {start, dir, c}) & 0xFFu) != 0) return true;
        }
        return objects && callv(rdram, ctx, func_80047DCC, {start, end, c, node}) != 0;
    };
    auto result = [&](bool b) { set_ret(ctx, b ? 1u : 0u); };
    if (blocked(other)) return result(true);
    if (own != other && blocked(own)) return result(true);
    auto neighbours = [&](std::uint32_t c, auto&& visit) {
        const std::uint32_t rec = load_u32(rdram, c + 0x04);
        const std::uint32_t list = load_u32(rdram, rec + 0x28);
        const std::int32_t n = load_s32(rdram, rec + 0x2C);
        for (std::int32_t i = 0; i < n; ++i)
            if (visit(load_u32(rdram, list + 4u * static_cast<std::uint32_t>(i)))) return true;
        return false;
    };
    if (neighbours(other, [&](std::uint32_t c) { return c != own && blocked(c); })) return result(true);
    if (own != other && neighbours(own, [&](std::uint32_t c) {
            return c != other && callv(rdram, ctx, func_80047D90, {other, c}) == 0 && blocked(c);
        }))
        return result(true);
    result(false);
}

// Ring test of frame a0 from A (a1) to B (a2): n (sp+0x14) rays around the segment at radius
// a3 (float bits) at A and sp+0x10 at B; one ray is the plain segment test.
TARVO_FUNC(func_800482F0) {
    const std::uint32_t f = arg_u32(ctx, 0), a_at = arg_u32(ctx, 1), b_at = arg_u32(ctx, 2);
    const float ra = cam::fbits(arg_u32(ctx, 3)), rb = arg_f32(rdram, ctx, 4);
    const std::int32_t n = arg_s32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x58);
    if (n == 1) {
        set_ret(ctx, callv(rdram, ctx, func_80047EE0, {f, a_at, b_at}));
        return;
    }
    const cam::Vec3 a = cam::load_vec(rdram, a_at), b = cam::load_vec(rdram, b_at);
    const cam::Vec3 d = cam::normalised(rdram, ctx, vdiff(b, a));
    auto cross = [](const cam::Vec3& x, const cam::Vec3& y) {
        return cam::Vec3{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
    };
    cam::Vec3 p = cross(d, {0.0f, 0.0f, cam::fbits(0x3F800000u)});
    if (cam::is_zero(p)) p = cross(d, {cam::fbits(0x3F800000u), 0.0f, 0.0f});
    const std::uint32_t pa = frame.addr(0x18), rot = frame.addr(0x24), ai = frame.addr(0x34), bi = frame.addr(0x40);
    cam::store_vec(rdram, pa, cam::normalised(rdram, ctx, p));
    store_f32(rdram, rot, cam::kTwoPi() / cvt_s_w(n));
    cam::store_vec(rdram, rot + 4, d);
    for (std::int32_t i = 0; i < n; ++i) {
        const cam::Vec3 pv = cam::load_vec(rdram, pa);
        cam::store_vec(rdram, ai, {a.x + ra * pv.x, a.y + ra * pv.y, a.z + ra * pv.z});
        cam::store_vec(rdram, bi, {b.x + rb * pv.x, b.y + rb * pv.y, b.z + rb * pv.z});
        if (callv(rdram, ctx, func_80047EE0, {f, ai, bi}) != 0) {
            set_ret(ctx, 1);
            return;
        }
        callv(rdram, ctx, func_80068730, {rot, pa, pa});
    }
    set_ret(ctx, 0);
}
