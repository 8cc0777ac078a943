// The camera update pass: settings lookups and the setting function, focus and aim points,
// direction, pitch tilt, angle limits, orbit placement, the probe, step values, hold and yaw
// search, and the order of the pass.
#include <cmath>

#include "collision_fixture.hpp"

namespace {
using namespace collision_test;

// Both constants are floats, so the expected angles below are rounded in the same precision as the
// values read back from memory.
constexpr float kPi = 3.14159265f, kTwoPi = 6.2831855f;
// Addresses of globals in the emulated memory. SetUp gives kYawStep the value 0.1, while kOptions
// is read as a halfword of option bits. kFixedView is a byte that the tests set, and kTiltOff is a
// byte that the orbit placement writes.
constexpr std::uint32_t kFixedView = 0x800F28ECu, kYawStep = 0x800EB8C8u, kOptions = 0x800EB8D4u, kTiltOff = 0x800EB9BCu;
constexpr std::uint32_t kProbeSettings = 0x800DD078u, kCloser = 0x800C0650u, kResetRequest = 0x800E1B18u;

void put_vec(std::uint8_t* r, std::uint32_t a, float x, float y, float z) {
    store_f32(r, a, x);
    store_f32(r, a + 4, y);
    store_f32(r, a + 8, z);
}

// A camera frame with its control and four settings records; the wrapping steps and the vector
// helpers of the camera code stand in as their descriptions give them.
class CameraPassTest : public CollisionTest {
protected:
    // The four settings records lie 0x100 apart. The highest offset used in a record is 0x78, so a
    // write to one cannot spill into the next and a wrong choice of record shows up as a wrong
    // value.
    std::uint32_t f = 0x80300000u, c = 0x80301000u, defaults = 0x80302000u, base = 0x80302100u, pending = 0x80302200u,
                  current = 0x80302300u, state = 0x80303000u;
    void SetUp() override {
        // The control lists the records as defaults, base, pending, current. The settings lookups
        // receive the control and reach the records through these four words.
        store_u32(ram, c + 0x00, defaults);
        store_u32(ram, c + 0x04, base);
        store_u32(ram, c + 0x08, pending);
        store_u32(ram, c + 0x0C, current);
        // The frame points at the same four records in a different order: current, base, defaults,
        // pending from 0x0C on. Both sets must stay in agreement, because some tests enter through
        // the frame and others through the control.
        store_u32(ram, f + 0x00, state);
        store_u32(ram, f + 0x08, c);
        store_u32(ram, f + 0x0C, current);
        store_u32(ram, f + 0x10, base);
        store_u32(ram, f + 0x14, defaults);
        store_u32(ram, f + 0x18, pending);
        // The worked numbers for steering and for the yaw search count on this step: 1.0 moves to
        // 1.1, and two steps back from 1.0 give 0.8.
        store_f32(ram, kYawStep, 0.1f);
        // Brings an angle into [0, 2 pi) by adding or subtracting one turn. An input more than a
        // turn outside that range stays outside it.
        TARVO_REPLACE(doubles, func_80047668, [](std::uint8_t*, cpu_context* x) {
            const float a = f12_f32(x);
            set_ret_f32(x, a < 0.0f ? a + kTwoPi : (a >= kTwoPi ? a - kTwoPi : a));
        });
        // Brings a difference of angles into (-pi, pi], again by one turn at most, so that
        // steering takes the short way round. For example 6.1 becomes about -0.18.
        TARVO_REPLACE(doubles, func_800475E4, [](std::uint8_t*, cpu_context* x) {
            const float a = f12_f32(x);
            set_ret_f32(x, a > kPi ? a - kTwoPi : (a <= -kPi ? a + kTwoPi : a));
        });
        // Returns 1 when two points are no farther apart than the radius, comparing squares to
        // avoid a root. The radius is a float passed as raw bits in a2. The negated comparison
        // makes equality count as near, and a NaN distance too.
        TARVO_REPLACE(doubles, func_800473E4, [](std::uint8_t* r, cpu_context* x) {
            float d = 0;
            for (std::uint32_t k = 0; k < 3; ++k) {
                const float e = load_f32(r, reg_u32(x, a0) + 4 * k) - load_f32(r, reg_u32(x, a1) + 4 * k);
                d += e * e;
            }
            const float t = std::bit_cast<float>(reg_u32(x, a2));
            set_ret(x, !(d > t * t) ? 1 : 0);
        });
    }
    // The second flag halfword of a settings record, at 0x72. The first, called flags A in the
    // step test, sits just before it at 0x70. The setter replaces the whole halfword, so bits set
    // earlier are lost.
    void flags_b(std::uint32_t s, std::uint16_t v) { store_u16(ram, s + 0x72, v); }
    std::uint16_t flags_b(std::uint32_t s) const { return load_u16(ram, s + 0x72); }
};

TEST_F(CameraPassTest, SettingsLookupBySelectorAndFlags) {
    // The x values 1 to 4 label the four candidate addresses, so the returned float tells which
    // one was read.
    const std::uint32_t d = vec(1, 0, 0), p = vec(2, 0, 0), q = vec(3, 0, 0), r = vec(4, 0, 0);
    const struct {
        std::int32_t k;
        std::uint8_t f74, f75;
        // Selector -1 takes the first candidate whatever the flags are. Selector 1 looks at 0x74:
        // clear gives the second, bit 0x01 gives the third. Selectors 0 and 7 look at 0x75: clear
        // gives the second, bit 0x02 gives the fourth. The row with 7 shows that an unlisted
        // selector behaves like 0.
        float want;
    } cases[] = {{-1, 1, 2, 1}, {1, 0, 2, 2}, {1, 1, 0, 3}, {0, 1, 0, 2}, {0, 0, 2, 4}, {7, 0, 2, 4}};
    for (const auto& x : cases) {
        store_u8(ram, c + 0x74, x.f74);
        store_u8(ram, c + 0x75, x.f75);
        // The first four arguments travel in registers, so the fourth candidate and the selector
        // go on the stack, in that order.
        stack({r, static_cast<std::uint32_t>(x.k)});
        call(func_8005BED0, c, d, p, q);
        EXPECT_EQ(fpr_f32(&ctx, 0), x.want) << x.k << int(x.f74) << int(x.f75);
    }
}

TEST_F(CameraPassTest, SettingFunctionReturnsTheChosenFloat) {
    const std::uint32_t owner = 0x80310000u, info = 0x80310100u, ops = 0x80311008u, value = 0x80312000u;
    store_u32(ram, owner + 4, info);
    store_u32(ram, info + 0x10, c);
    store_u32(ram, ops - 8, 89);  // the command token's word holds the id
    // Distinct values at 0x5C make the returned float name its record: 1 defaults, 2 base, 3
    // pending, 4 current.
    store_f32(ram, defaults + 0x5C, 1);
    store_f32(ram, base + 0x5C, 2);
    store_f32(ram, pending + 0x5C, 3);
    store_f32(ram, current + 0x5C, 4);
    std::uint32_t selector = 0;
    // Stands in for the evaluation of the selector operand. It stores the selector at the address
    // in a2 and returns the position eight bytes on, as if the operand took one token.
    TARVO_REPLACE(doubles, func_80044120, [&selector](std::uint8_t* r, cpu_context* x) {
        store_u32(r, reg_u32(x, a2), selector);
        set_ret(x, reg_u32(x, a1) + 8);
    });
    auto run = [&](std::int32_t k) {
        selector = static_cast<std::uint32_t>(k);
        // The function must hand back the position after its operand, or the caller would evaluate
        // the selector again as the next command. It also leaves 8 in two places, the word at
        // value + 0x0C and register v1.
        const std::uint32_t next = call(func_8005BF30, owner, ops, value);
        EXPECT_EQ(next, ops + 8);
        EXPECT_EQ(load_u32(ram, value + 0x0C), 8u);
        EXPECT_EQ(reg_u32(&ctx, v1), 8u);
        return load_f32(ram, value);
    };
    EXPECT_EQ(run(0), 2.0f);  // base while the pending flag is clear
    store_u8(ram, c + 0x75, 2);
    EXPECT_EQ(run(0), 3.0f);
    EXPECT_EQ(run(1), 2.0f);  // 1 follows control + 0x74 bit 0x01
    store_u8(ram, c + 0x74, 1);
    // The pending bit in 0x75 is still set here, yet the answer is the current record's 4, so
    // selector 1 does not look at that bit.
    EXPECT_EQ(run(1), 4.0f);
    EXPECT_EQ(run(-1), 1.0f);
    const auto evals = doubles.calls_of("func_80044120");
    EXPECT_EQ(evals[0].a[0], owner);
    EXPECT_EQ(evals[0].a[1], ops);
    // The operand is evaluated into the result's own cell, so the selector has to be read from
    // there before the chosen float overwrites it.
    EXPECT_EQ(evals[0].a[2], value);
}

TEST_F(CameraPassTest, AngleRangeAndStepLimit) {
    // The routine reads the angle at a, and writes the stepped angle to x and the full signed
    // distance to the target to y. When it steers, it replaces the angle at a with the target.
    const std::uint32_t a = vec(0, 0, 0), x = a + 4, y = a + 8;
    const struct {
        float angle, centre, half, x, y, target;
    } cases[] = {{1.0f, 3.0f, 3.2f, 1.0f, -7, -7},           // half-range >= pi: passes
                 {1.0f, 1.2f, 0.0f, 1.1f, 0.2f, 1.2f},       // steer to the centre by one step
                 {1.0f, 1.05f, 0.0f, 1.05f, 0.05f, 1.05f},   // within a step: the target
                 {6.2f, 0.1f, 0.3f, 6.2f, 0.0f, 6.2f},       // a range across 0 accepts 6.2
                 {2.0f, 1.0f, 0.5f, 1.9f, -0.4999f, 1.5001f}};  // outside: the nearer end
    for (const auto& t : cases) {
        // Refills all three cells before each case. The -7 marks an output that was not written,
        // which is what the first row expects of y.
        put(a, t.angle, -7, -7);
        stack({bits(t.centre), bits(t.half)});
        call(func_80059A5C, 0, a, x, y);
        EXPECT_NEAR(load_f32(ram, x), t.x, 1e-5f) << t.angle << " " << t.centre;
        EXPECT_NEAR(load_f32(ram, y), t.y, 1e-4f) << t.angle << " " << t.centre;
        // A target of -7 means that the case makes no claim about the angle cell.
        if (t.target != -7) {
            EXPECT_NEAR(load_f32(ram, a), t.target, 1e-4f) << t.angle;
        }
    }
}

TEST_F(CameraPassTest, HeightClamp) {
    store_f32(ram, current + 0x60, 1.0f);
    store_f32(ram, current + 0x64, 5.0f);
    const std::uint32_t p = vec(0, 0, 9);
    call(func_8005A330, c, p);
    EXPECT_EQ(get(p)[2], 5.0f);
    put(p, 0, 0, -1);
    call(func_8005A330, c, p);
    EXPECT_EQ(get(p)[2], 1.0f);
    // A lower limit above the upper one: the lower test uses the z read before the upper clamp,
    // so a z above both keeps the upper limit and one between them takes the lower.
    store_f32(ram, current + 0x60, 6.0f);
    put(p, 0, 0, 9);
    call(func_8005A330, c, p);
    EXPECT_EQ(get(p)[2], 5.0f);
    // Here 5.5 is above the upper limit 5 and is clamped to it, but the 5.5 read earlier is also
    // below 6, so the lower limit is written last and wins. With 9 the second test fails and 5
    // stays.
    put(p, 0, 0, 5.5f);
    call(func_8005A330, c, p);
    EXPECT_EQ(get(p)[2], 6.0f);
}

TEST_F(CameraPassTest, OrbitDistanceLimits) {
    store_u32(ram, current + 0x68, 0x80320000u);  // a target
    store_f32(ram, current + 0x18, 2.0f);
    store_f32(ram, current + 0x1C, 4.0f);
    // Height limits this wide keep the z clamp out of the result, so the distance limits alone
    // decide where the camera lands.
    store_f32(ram, current + 0x60, -100);
    store_f32(ram, current + 0x64, 100);
    put(f + 0x50, 10, 0, 0);  // focus
    TARVO_REPLACE(doubles, func_80059260, [](std::uint8_t* r, cpu_context* x) { put_vec(r, reg_u32(x, a1), 1, 0, 0); });
    std::vector<std::vector<float>> offsets;
    // The offset is copied during the call, because the memory behind the pointer belongs to the
    // routine under test and may hold something else once it returns.
    TARVO_REPLACE(doubles, func_80059C88, [&offsets, this](std::uint8_t*, cpu_context* x) { offsets.push_back(get(reg_u32(x, a2))); });
    TARVO_REPLACE(doubles, func_80059DA4);
    const struct {
        // The focus is at x = 10 and the allowed distance is 2 to 4. A camera at 11 is pushed out
        // to 12, one at 13 stays, and one at 20 is pulled in to 14. At 10 the offset has no
        // length, so the supplied direction (1, 0, 0) is used and the result is 12.
        float x, want;
    } cases[] = {{11, 12}, {13, 13}, {20, 14}, {10, 12}};
    for (const auto& t : cases) {
        put(f + 0x20, t.x, 0, 0);
        put(f + 0xB8, 0, 0, 1);
        call(func_8005A374, f);
        EXPECT_NEAR(get(f + 0x2C)[0], t.want, 1e-5f) << t.x;
        // The vector at 0xAC is the move of this pass, the new position at 0x2C minus the old one
        // at 0x20.
        EXPECT_NEAR(get(f + 0xAC)[0], t.want - t.x, 1e-5f) << t.x;
    }
    // With a zero minimum the distance floor is 0.01.
    store_f32(ram, current + 0x18, 0.0f);
    put(f + 0x20, 10, 0, 0);
    call(func_8005A374, f);
    EXPECT_NEAR(get(f + 0x2C)[0], 10.01f, 1e-6f);
    // The orbit routines get the frame, direction and offset.
    const auto m = doubles.calls_of("func_80059C88");
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].a[0], f);
    EXPECT_EQ(offsets[0], (std::vector<float>{1, 0, 0}));  // camera minus focus
    // A fixed position: the control's point, tilt off set.
    flags_b(current, 0x2000);
    put(c + 0x34, 7, 8, 9);
    call(func_8005A374, f);
    EXPECT_EQ(get(f + 0x2C), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(load_u8(ram, kTiltOff), 1u);
}

TEST_F(CameraPassTest, FixedViewDefaultsAndTwoTargetDirection) {
    store_u8(ram, kFixedView, 1);
    const std::uint32_t out = vec(5, 5, 5);
    // The odd up vector shows which call writes it. The first call finds no direction in the
    // control, stores the default direction and up there, and leaves the frame's up alone.
    put(f + 0xB8, 3, 3, 3);
    call(func_80059260, f, out);
    EXPECT_EQ(get(out), (std::vector<float>{0, -1, 0}));
    EXPECT_EQ(get(c + 0x40), (std::vector<float>{0, -1, 0}));
    EXPECT_EQ(get(f + 0xB8), (std::vector<float>{3, 3, 3}));  // up kept
    EXPECT_EQ(get(c + 0x4C), (std::vector<float>{0, 0, 1}));
    // With a direction now in the control, the call normalises (0, 0, -4) to (0, 0, -1) and copies
    // the control's up, stored by the first call, into the frame.
    put(c + 0x40, 0, 0, -4);
    call(func_80059260, f, out);
    EXPECT_EQ(get(out), (std::vector<float>{0, 0, -1}));
    EXPECT_EQ(get(f + 0xB8), (std::vector<float>{0, 0, 1}));
    // Two targets at one focus point: the direction stays (0, 0, 0).
    store_u8(ram, kFixedView, 0);
    // A nonzero word at 0x6C marks a second target. The direction then runs from the first focus
    // at 0x50 to the second at 0x68.
    store_u32(ram, current + 0x6C, 0x80320000u);
    put(f + 0x50, 1, 1, 1);
    put(f + 0x68, 1, 1, 1);
    call(func_80059260, f, out);
    EXPECT_EQ(get(out), (std::vector<float>{0, 0, 0}));
    // The difference is (0, 3, 0), which has a length to divide by and becomes (0, 1, 0). The
    // equal points before it had none.
    put(f + 0x68, 1, 4, 1);
    call(func_80059260, f, out);
    EXPECT_EQ(get(out), (std::vector<float>{0, 1, 0}));
}

TEST_F(CameraPassTest, PitchTiltNeedsAContactAndALargerTilt) {
    store_u32(ram, current + 0x68, 0x80320000u);
    store_f32(ram, current + 0x30, 0.3f);
    TARVO_REPLACE(doubles, func_80046F8C, [](std::uint8_t*, cpu_context* x) { set_ret(x, 0); });
    EXPECT_EQ(call(func_8005A078, f, f + 0x2C), 0u);
    EXPECT_EQ(load_f32(ram, current + 0x30), 0.3f);
    EXPECT_EQ(doubles.count("func_80059260"), 0u);
}

TEST_F(CameraPassTest, ProbeUsesACopyOfTheSettings) {
    store_f32(ram, current + 0x18, 2.0f);
    store_f32(ram, current + 0x1C, 3.0f);
    // A minimum distance of 8 in the pending record would show up in the second probe if its
    // limits were not replaced by the current 2 and 3.
    store_f32(ram, pending + 0x18, 8.0f);
    store_f32(ram, pending + 0x28, 1.5f);
    store_f32(ram, current + 0x30, 0.25f);
    flags_b(current, 0x0002);
    std::vector<float> seen;
    std::uint32_t seen_flags = 0, seen_settings = 0;
    // Reads the settings while the probe runs, because the frame's settings pointer is back on the
    // current record afterwards. It also writes a tilt and a position, to show which of the two
    // outlives the probe.
    TARVO_REPLACE(doubles, func_8005A7A8, [&](std::uint8_t* r, cpu_context* x) {
        const std::uint32_t l = reg_u32(x, a0);
        seen_settings = load_u32(r, l + 0x0C);
        seen = {load_f32(r, seen_settings + 0x18), load_f32(r, seen_settings + 0x1C), load_f32(r, seen_settings + 0x28)};
        seen_flags = load_u16(r, seen_settings + 0x72);
        store_f32(r, seen_settings + 0x30, 9.0f);  // a tilt found during the probe
        put_vec(r, l + 0x2C, 4, 5, 6);
    });
    call(func_80059F04, f);
    EXPECT_EQ(seen_settings, kProbeSettings);
    EXPECT_EQ(seen, (std::vector<float>{2, 3, 0}));
    // The current record's 0x0002 is joined by 0x0040, which the probe adds to its copy. The
    // current record itself was given 0x0002 alone.
    EXPECT_EQ(seen_flags, 0x0042u);
    // The probed position is kept at 0x38, apart from the regular result at 0x2C.
    EXPECT_EQ(get(f + 0x38), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(load_f32(ram, current + 0x30), 0.25f);  // the real settings keep their centre
    EXPECT_EQ(load_u32(ram, f + 0x0C), current);
    // Pending settings in force: their values with the current distance limits.
    store_u8(ram, c + 0x75, 2);
    call(func_80059F04, f);
    EXPECT_EQ(seen, (std::vector<float>{2, 3, 1.5f}));
}

TEST_F(CameraPassTest, StepValues) {
    // Fixed values with flags A bit 0x80.
    store_u16(ram, current + 0x70, 0x80);
    store_f32(ram, current + 0x38, 1);
    store_f32(ram, current + 0x44, 2);
    store_f32(ram, current + 0x50, 3);
    call(func_8005A81C, f);
    EXPECT_EQ(load_f32(ram, f + 0xC4), 1.0f);
    EXPECT_EQ(load_f32(ram, f + 0xC8), 2.0f);
    EXPECT_EQ(load_f32(ram, f + 0xCC), 3.0f);
    EXPECT_EQ(doubles.count("func_80046E3C"), 0u);
    // Growing values: the second value divided or multiplied by the distance rest.
    store_u16(ram, current + 0x70, 0x01 | 0x10);  // no move value, no aim term
    store_u32(ram, current + 0x68, 0x80320000u);
    store_f32(ram, 0x800EB8B0u, 1.0f);  // turn factor
    store_f32(ram, 0x800EB8B4u, 100.0f);
    TARVO_REPLACE(doubles, func_80046E3C, [](std::uint8_t* r, cpu_context* x) { put_vec(r, reg_u32(x, a1), 0, 0, 0); });
    // A fixed angle of 0.6 with a turn factor of 1 makes 0.6 the value before any scaling by
    // distance.
    TARVO_REPLACE(doubles, func_8004711C, [](std::uint8_t*, cpu_context* x) { set_ret_f32(x, 0.6f); });
    TARVO_REPLACE(doubles, func_80046F0C, [](std::uint8_t* r, cpu_context* x) { store_f32(r, reg_u32(x, a1), 0.0f); });
    put(f + 0x50, 0, 0, 0);
    put(f + 0x2C, 0, 5, 0);
    const struct {
        // The distance rest is measured against the minimum. At 4 with a minimum of 5.5 the camera
        // is 1.5 too near, and 0.6 / 1.5 gives 0.4. With a minimum of 1 it is 3 beyond, and 0.6 *
        // 3 gives 1.8. A rest of 0 or 0.9 leaves 0.6 as it is, so a rest below 1 does not scale.
        float dist, min, want;
    } cases[] = {{4, 4, 0.6f}, {4, 5.5f, 0.4f}, {4, 1, 1.8f}, {4, 4.9f, 0.6f}};
    for (const auto& t : cases) {
        put(f + 0x20, t.dist, 0, 0);
        store_f32(ram, current + 0x18, t.min);
        call(func_8005A81C, f);
        EXPECT_NEAR(load_f32(ram, f + 0xC8), t.want, 1e-6f) << t.min;
        EXPECT_EQ(load_f32(ram, f + 0xC4), 0.0f);
        EXPECT_EQ(load_f32(ram, f + 0xCC), 0.0f);
    }
}

class SearchTest : public CameraPassTest {
protected:
    std::vector<std::uint32_t> answers;
    std::vector<float> tried;
    void SetUp() override {
        CameraPassTest::SetUp();
        TARVO_REPLACE(doubles, func_8005B318, [this](std::uint8_t*, cpu_context* x) {
            tried.push_back(std::bit_cast<float>(reg_u32(x, a1)));
            // An empty queue answers 0, a rejected trial, so an unexpected extra call cannot pass
            // for a success.
            const std::uint32_t a = answers.empty() ? 0u : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            set_ret(x, a);
        });
        TARVO_REPLACE(doubles, func_8004A120, [](std::uint8_t*, cpu_context* x) { set_ret(x, 0); });
        store_u32(ram, current + 0x68, 0x80320000u);
        // This is the stepped yaw that the angle limits leave in the frame, and it is the first
        // yaw the search tries.
        store_f32(ram, f + 0x78, 1.0f);
    }
    // The state is a signed byte: 0 for no search, 1 or -1 for the direction in use, and -2 after
    // giving up.
    std::int8_t search() const { return load_s8(ram, c + 0x76); }
};

TEST_F(SearchTest, NoYawLimitResetsTheSearch) {
    // 0xFE is -2 as a signed byte. A search that had given up starts afresh once the limited flag
    // at 0x74 is clear, and no trial is spent on it.
    store_u8(ram, c + 0x76, 0xFE);
    store_u8(ram, f + 0x74, 0);
    call(func_8005B840, f);
    EXPECT_EQ(search(), 0);
    EXPECT_TRUE(tried.empty());
}

TEST_F(SearchTest, FirstTrialFollowsTheRestOrRetriesTwoStepsAgainstIt) {
    store_u8(ram, f + 0x74, 1);
    store_f32(ram, f + 0x7C, 0.5f);
    answers = {1};
    call(func_8005B840, f);
    EXPECT_EQ(search(), 1);
    ASSERT_EQ(tried.size(), 1u);
    EXPECT_EQ(tried[0], 1.0f);
    // A large rest: the first trial fails, the retry two steps against the rest succeeds and the
    // state takes the opposite sign.
    store_u8(ram, c + 0x76, 0);
    // A rest of 3.1 is almost half a turn, so the other way round is nearly as short. After the
    // failure at 1.0 the retry goes to 1.0 - 2 * 0.1 = 0.8.
    store_f32(ram, f + 0x7C, 3.1f);
    tried.clear();
    answers = {0, 1};
    call(func_8005B840, f);
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_NEAR(tried[1], 0.8f, 1e-6f);
    EXPECT_EQ(search(), -1);
    // A failure otherwise gives up; a reported contact gives up at once.
    store_u8(ram, c + 0x76, 1);
    store_f32(ram, f + 0x7C, 0.5f);
    answers = {0};
    call(func_8005B840, f);
    EXPECT_EQ(search(), -2);
    store_u8(ram, c + 0x76, 0);
    // This byte in the state record reports the contact. It is checked before any trial, which is
    // why the list of tried yaws stays empty.
    store_u8(ram, state + 0x168, 1);
    tried.clear();
    call(func_8005B840, f);
    EXPECT_EQ(search(), -2);
    EXPECT_TRUE(tried.empty());
}

TEST_F(CameraPassTest, TrialIsRejectedWhenNearerTheReferencePoint) {
    const std::uint32_t obj = 0x80320000u;
    store_u32(ram, f + 0x1C, obj);
    put(f + 0x20, 0, 10, 0);
    put(c + 0x10, 0, 0, 0);
    store_f32(ram, current + 0x28, 0.5f);
    float trial_centre = 0;
    // The 99 stays in place unless the path routine is called, so it shows whether the trial got
    // that far.
    std::uint32_t path_mode = 99;
    TARVO_REPLACE(doubles, func_800477CC);
    TARVO_REPLACE(doubles, func_80059798);
    TARVO_REPLACE(doubles, func_8005A7A8, [&trial_centre](std::uint8_t* r, cpu_context* x) {
        const std::uint32_t f2 = reg_u32(x, a0);
        // Reads the yaw centre through the trial frame's settings pointer. It must be the
        // requested 2.0 there, while the current record keeps its 0.5.
        trial_centre = load_f32(r, load_u32(r, f2 + 0x0C) + 0x28);
        put_vec(r, f2 + 0x2C, 0, 5, 0);
        put_vec(r, f2 + 0xAC, 1, 2, 3);
    });
    TARVO_REPLACE(doubles, func_800488A8, [&path_mode](std::uint8_t*, cpu_context* x) {
        path_mode = reg_u32(x, a2);
        set_ret(x, 0);
    });
    store_u8(ram, kCloser, 1);
    EXPECT_EQ(call(func_8005B318, f, bits(2.0f)), 0u);
    EXPECT_EQ(trial_centre, 2.0f);
    EXPECT_EQ(load_f32(ram, current + 0x28), 0.5f);
    EXPECT_EQ(path_mode, 99u);
    // With the distance comparison switched off, the same nearer position goes on to the path
    // routine. That answers 0, the trial is accepted, and its position and move are copied into
    // the real frame.
    store_u8(ram, kCloser, 0);
    store_u8(ram, c + 0x75, 4);
    store_u32(ram, c + 0x60, 1);
    EXPECT_EQ(call(func_8005B318, f, bits(2.0f)), 1u);
    EXPECT_EQ(path_mode, 3u);
    EXPECT_EQ(get(f + 0x2C), (std::vector<float>{0, 5, 0}));
    EXPECT_EQ(get(f + 0xAC), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(doubles.calls_of("func_800477CC")[0].a[0], obj);
}

TEST_F(CameraPassTest, UpdatePassRunsOneCycleAndResetModeEndsAtZero) {
    store_u32(ram, current + 0x68, 0x80320000u);
    // Without a target here the copy would clear the current record's target, and the rest of the
    // pass would run as if there were none.
    store_u32(ram, base + 0x68, 0x80320000u);  // the reset copies the base settings
    store_u8(ram, kResetRequest, 1);
    store_u16(ram, kOptions, 0);
    TARVO_REPLACE(doubles, func_8005B930);
    TARVO_REPLACE(doubles, func_8002FE1C);
    TARVO_REPLACE(doubles, func_80059798);
    TARVO_REPLACE(doubles, func_800598C8);
    TARVO_REPLACE(doubles, func_80059F04);
    TARVO_REPLACE(doubles, func_8005A374);
    TARVO_REPLACE(doubles, func_8005A078, [](std::uint8_t*, cpu_context* x) { set_ret(x, 0); });
    TARVO_REPLACE(doubles, func_8005A81C);
    // The yaw search is replaced as well so that a call to it would be recorded. The expected list
    // below does not contain it.
    TARVO_REPLACE(doubles, func_8005B840);
    flags_b(base, 0x0040);
    call(func_8005B950, f);
    // The reset copied the base settings, then set its own values.
    EXPECT_EQ(load_f32(ram, current + 0x18), 2.0f);
    EXPECT_EQ(load_u16(ram, current + 0x70), 0x55u);
    EXPECT_EQ(load_u32(ram, c + 0x60), 0u);  // mode 4 falls back to 0 in the same pass
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_8005B930", "func_8002FE1C", "func_80059798", "func_800598C8",
                                                               "func_80059F04", "func_8005A374", "func_8005A078", "func_8005A81C"}));
    // The routines of the pass take the frame, except func_8002FE1C, which takes the control.
    for (const auto& x : doubles.calls()) EXPECT_EQ(x.a[0], x.name == "func_8002FE1C" ? c : f) << x.name;
    EXPECT_EQ(load_u8(ram, kCloser), 0u);
}

TEST_F(CameraPassTest, AnglesOfAnOffsetFoldAndWrap) {
    float yaw = 0, pitch = 0;
    TARVO_REPLACE(doubles, func_80064650, [&yaw](std::uint8_t*, cpu_context* x) { set_ret_f32(x, yaw); });
    TARVO_REPLACE(doubles, func_800649D8, [&pitch](std::uint8_t*, cpu_context* x) { set_ret_f32(x, pitch); });
    const std::uint32_t d = vec(1, 0, 0), o = vec(0, 1, 0), up = vec(0, 0, 1), out = vec(0, 0, 0);
    const struct {
        // A negative yaw gains one turn. A pitch beyond a quarter turn is folded back first: 2.0
        // becomes pi - 2.0, about 1.14, and -2.0 becomes about -1.14, which then wraps to about
        // 5.14. The last row wraps without folding.
        float yaw, pitch, want_yaw, want_pitch;
    } cases[] = {{-1.0f, 0.5f, kTwoPi - 1.0f, 0.5f}, {1.0f, 2.0f, 1.0f, kPi - 2.0f}, {1.0f, -2.0f, 1.0f, kTwoPi + (-kPi + 2.0f)},
                 {1.0f, -0.5f, 1.0f, kTwoPi - 0.5f}};
    for (const auto& t : cases) {
        yaw = t.yaw;
        pitch = t.pitch;
        // The fifth argument is the address for the pitch and the sixth is the up vector, which
        // both angle helpers must receive as their third argument.
        stack({out + 4, up});
        call(func_80047550, current, d, o, out);
        EXPECT_NEAR(load_f32(ram, out), t.want_yaw, 1e-5f) << t.yaw;
        EXPECT_NEAR(load_f32(ram, out + 4), t.want_pitch, 1e-5f) << t.pitch;
    }
    const auto c1 = doubles.calls_of("func_80064650");
    EXPECT_EQ((std::vector<std::uint32_t>{c1[0].a[0], c1[0].a[1], c1[0].a[2]}), (std::vector<std::uint32_t>{d, o, up}));
    const auto c2 = doubles.calls_of("func_800649D8");
    EXPECT_EQ((std::vector<std::uint32_t>{c2[0].a[0], c2[0].a[1], c2[0].a[2]}), (std::vector<std::uint32_t>{d, o, up}));
}

// Targets for the focus routines: objects with identity world transforms at given positions.
class FocusTest : public CameraPassTest {
protected:
    // Builds an object whose records all fit within 0x110 bytes of its address, so objects 0x10000
    // apart do not overlap. It returns that address, so a call can be stored directly as a target.
    std::uint32_t object(std::uint32_t at, float x, float y, float z) {
        store_u32(ram, at + 0x04, at + 0x40);        // object_info
        store_u32(ram, at + 0x40, at + 0x80);        // its first word: the record with the part table
        store_u32(ram, at + 0x40 + 0x08, 0x1234);    // a body cell: the history would apply
        store_u32(ram, at + 0x24, at + 0x100);       // world transform, kind 1
        store_u32(ram, at + 0x100, 1);
        put(at + 0x104, x, y, z);
        return at;
    }
    void SetUp() override {
        CameraPassTest::SetUp();
        // 0xFF stands for no part index. A value such as 1 makes the focus follow that part of the
        // target instead.
        store_u8(ram, current + 0x78, 0xFF);
        put(current + 0x0C, 0, 0, 1);  // focus offset
        // The history mean is (77, 0, 0), a point that no object here has, so a 77 in a result
        // shows that the history was used.
        TARVO_REPLACE(doubles, func_80030B04, [](std::uint8_t* r, cpu_context* x) {
            store_f32(r, reg_u32(x, a2), 77.0f);
            store_f32(r, reg_u32(x, a2) + 4, 0.0f);
            store_f32(r, reg_u32(x, a2) + 8, 0.0f);
        });
    }
};

TEST_F(FocusTest, HistoryForOneTargetBlendForTwo) {
    store_u32(ram, current + 0x68, object(0x80340000u, 1, 2, 3));
    call(func_80059798, f);
    // The point at 0x44 is direct, (1, 2, 3) plus the offset (0, 0, 1), while the one at 0x50 goes
    // through the history.
    EXPECT_EQ(get(f + 0x44), (std::vector<float>{1, 2, 4}));
    EXPECT_EQ(get(f + 0x50), (std::vector<float>{77, 0, 1}));  // the history mean plus the offset
    ASSERT_EQ(doubles.count("func_80030B04"), 1u);
    EXPECT_EQ(doubles.calls_of("func_80030B04")[0].a[0], c);
    // A second target: flag 0x0002 is set, both points are direct, blended by the factor.
    store_u32(ram, current + 0x6C, object(0x80350000u, 11, 2, 3));
    for (const float k : {0.0f, 1.0f, 0.5f}) {
        store_f32(ram, c + 0x58, k);
        call(func_80059798, f);
        // The targets are at x = 1 and x = 11, so a factor of 0.5 gives 6. The factors 0 and 1
        // give the first and the second target exactly.
        EXPECT_EQ(get(f + 0x50), (std::vector<float>{1 + 10 * k, 2, 4})) << k;
        EXPECT_EQ(get(f + 0x44), (std::vector<float>{1 + 10 * k, 2, 4})) << k;
    }
    EXPECT_EQ(flags_b(current) & 0x0002u, 0x0002u);
    // The count is still 1 from the single-target call, so none of the three blended calls asked
    // for the history.
    EXPECT_EQ(doubles.count("func_80030B04"), 1u);
    call(func_800598C8, f);  // two targets: the blended focus
    EXPECT_EQ(get(f + 0xA0), get(f + 0x50));
}

TEST_F(FocusTest, PartIndexSelectsThePartWithoutHistory) {
    const std::uint32_t t = object(0x80340000u, 1, 2, 3), part = object(0x80360000u, 5, 5, 5);
    const std::uint32_t table = 0x80370000u;
    // The part table is found through the target's record at 0x80, whose word at 0x90 points to
    // it.
    store_u32(ram, t + 0x80 + 0x90, table);
    store_u32(ram, table + 20, part);  // entry 1
    store_u8(ram, current + 0x78, 1);
    store_u32(ram, current + 0x68, t);
    call(func_80059798, f);
    EXPECT_EQ(get(f + 0x50), (std::vector<float>{5, 5, 6}));
    EXPECT_EQ(get(f + 0x44), (std::vector<float>{5, 5, 6}));
    // The body cell of the target is filled, so the history would have applied. The part index
    // alone rules it out.
    EXPECT_EQ(doubles.count("func_80030B04"), 0u);
    // The aim point: the focus plus the aim offset in the part's axes.
    put(current + 0x00, 0, 1, 0);
    call(func_800598C8, f);
    // The focus (5, 5, 6) plus (0, 1, 0). The part's transform is the identity, so its axes leave
    // the offset unchanged.
    EXPECT_EQ(get(f + 0xA0), (std::vector<float>{5, 6, 6}));
}

TEST_F(FocusTest, NoTargetGivesZeroPointsUnlessTheAimIsFixed) {
    // The nines make sure that the zeros expected below were written by the routines and not left
    // over from cleared memory.
    put(f + 0x50, 9, 9, 9);
    put(f + 0x44, 9, 9, 9);
    put(f + 0xA0, 9, 9, 9);
    call(func_80059798, f);
    EXPECT_EQ(get(f + 0x50), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(get(f + 0x44), (std::vector<float>{0, 0, 0}));
    call(func_800598C8, f);
    EXPECT_EQ(get(f + 0xA0), (std::vector<float>{0, 0, 0}));
    // Flag 0x1000 makes the aim point come from the control at 0x28, and this works without a
    // target.
    flags_b(current, 0x1000);
    put(c + 0x28, 4, 5, 6);
    call(func_800598C8, f);
    EXPECT_EQ(get(f + 0xA0), (std::vector<float>{4, 5, 6}));
}

TEST_F(CameraPassTest, HeldPositionSlidesTowardsTheFocus) {
    // The held point is the origin and the focus lies along x, so the placed position (3, 4, 0) is
    // projected onto that line: its x of 3 stays and its y of 4 is dropped.
    put(c + 0x1C, 0, 0, 0);
    put(f + 0x50, 10, 0, 0);
    put(f + 0x2C, 3, 4, 0);
    put(f + 0x20, 1, 1, 0);
    store_u8(ram, f + 0x90, 1);
    std::vector<float> adopted;
    TARVO_REPLACE(doubles, func_80049FF0, [&adopted, this](std::uint8_t*, cpu_context* x) { adopted = get(reg_u32(x, a1)); });
    call(func_8005B03C, f);
    EXPECT_EQ(get(f + 0x2C), (std::vector<float>{3, 0, 0}));
    // The move is recomputed from the slid position, (3, 0, 0) minus the old (1, 1, 0). Keeping
    // the earlier move would leave it at odds with the position at 0x2C.
    EXPECT_EQ(get(f + 0xAC), (std::vector<float>{2, -1, 0}));
    EXPECT_EQ(get(c + 0x1C), (std::vector<float>{3, 0, 0}));
    EXPECT_EQ(adopted, (std::vector<float>{3, 0, 0}));
    EXPECT_EQ(doubles.calls_of("func_80049FF0")[0].a[0], f);
    // Option bit 0x08: no sliding.
    store_u16(ram, kOptions, 0x08);
    // The first call advanced the held point to (3, 0, 0), so it is put back. The camera is then
    // expected exactly on it, with no part of (3, 4, 0) left.
    put(c + 0x1C, 0, 0, 0);
    put(f + 0x2C, 3, 4, 0);
    call(func_8005B03C, f);
    EXPECT_EQ(get(f + 0x2C), (std::vector<float>{0, 0, 0}));
}

TEST_F(CameraPassTest, PitchTiltFromTheSlopeUnderTheTarget) {
    store_u32(ram, current + 0x68, 0x80320000u);
    put(f + 0x50, 10, 0, 0);
    const std::uint32_t p = vec(0, 0, 0);
    TARVO_REPLACE(doubles, func_80046F8C, [](std::uint8_t* r, cpu_context* x) {
        put_vec(r, reg_u32(x, a1), 0, 0, 1);
        set_ret(x, 1);
    });
    TARVO_REPLACE(doubles, func_80059260, [](std::uint8_t* r, cpu_context* x) { put_vec(r, reg_u32(x, a1), 1, 0, 0); });
    TARVO_REPLACE(doubles, func_80047060, [](std::uint8_t* r, cpu_context* x) {
        for (std::uint32_t k = 0; k < 12; k += 4) store_u32(r, reg_u32(x, a0) + k, load_u32(r, reg_u32(x, a1) + k));
    });
    // The angle between the surface normal and the view direction is a quarter turn plus 0.25, so
    // the slope calls for a tilt of 0.25.
    TARVO_REPLACE(doubles, func_8004711C, [](std::uint8_t*, cpu_context* x) { set_ret_f32(x, 1.5707964f + 0.25f); });
    const struct {
        float centre, want;
        std::uint32_t changed;
    } cases[] = {{0.125f, 0.25f, 1}, {0.5f, 0.5f, 0}, {-0.125f, 0.125f, 1}};
    for (const auto& t : cases) {
        store_f32(ram, current + 0x30, t.centre);
        EXPECT_EQ(call(func_8005A078, f, p), t.changed) << t.centre;
        EXPECT_NEAR(load_f32(ram, current + 0x30), t.want, 1e-6f) << t.centre;
    }
    // With the pending settings in force their centre is compared, the current one written.
    store_u8(ram, c + 0x75, 2);
    store_f32(ram, pending + 0x30, 0.5f);
    // Compared with this 0.0 the tilt of 0.25 would count as larger and return 1. The expected 0
    // therefore shows that the pending 0.5 was used.
    store_f32(ram, current + 0x30, 0.0f);
    EXPECT_EQ(call(func_8005A078, f, p), 0u);
    const auto slope = doubles.calls_of("func_80046F8C");
    EXPECT_EQ(slope[0].a[0], 0x80320000u);
    const auto angle = doubles.calls_of("func_8004711C");
    EXPECT_EQ(get(angle[0].a[0]), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(angle[0].a[2], 0u);
}

TEST_F(CameraPassTest, YawAndPitchLimitsAndTheLimitedFlag) {
    float yaw = 1.0f;
    TARVO_REPLACE(doubles, func_80047550, [&yaw](std::uint8_t* r, cpu_context* x) {
        store_f32(r, reg_u32(x, a3), yaw);
        // The address for the pitch is the fifth argument, found at 0x10 above the stack pointer,
        // past the space kept for the four register arguments.
        store_f32(r, load_u32(r, reg_u32(x, sp) + 0x10), 0.2f);
    });
    // The yaw range is 0.7 to 1.7 and the pitch range is -1 to 1, so the measured 1.0 and 0.2 lie
    // inside and come back unchanged.
    store_f32(ram, current + 0x28, 1.2f);  // yaw centre
    store_f32(ram, current + 0x2C, 0.5f);
    store_f32(ram, current + 0x30, 0.0f);  // pitch centre
    store_f32(ram, current + 0x34, 1.0f);
    const std::uint32_t d = vec(1, 0, 0), o = vec(0, 1, 0), yaw_out = vec(0, 0, 0), pitch_out = yaw_out + 4;
    auto measure = [&] {
        stack({pitch_out});
        call(func_80059C88, f, d, o, yaw_out);
    };
    measure();  // inside both ranges
    EXPECT_EQ(load_u8(ram, f + 0x74), 0u);
    EXPECT_FLOAT_EQ(load_f32(ram, f + 0x78), 1.0f);
    EXPECT_FLOAT_EQ(load_f32(ram, pitch_out), 0.2f);
    const auto m = doubles.calls_of("func_80047550");
    EXPECT_EQ((std::vector<std::uint32_t>{m[0].a[0], m[0].a[1], m[0].a[2], m[0].a[3]}), (std::vector<std::uint32_t>{current, d, o, yaw_out}));
    // Re-aiming steers to the centres even though both angles are within range. The yaw output
    // becomes the target 1.2, the frame keeps the single step to 1.1 at 0x78 and the rest of 0.2
    // at 0x7C, and the flag at 0x74 is set. These are the three values the yaw search starts from.
    store_u8(ram, c + 0x75, 4);  // re-aim: both steered to their centres
    measure();
    EXPECT_EQ(load_u8(ram, f + 0x74), 1u);
    EXPECT_FLOAT_EQ(load_f32(ram, yaw_out), 1.2f);
    EXPECT_FLOAT_EQ(load_f32(ram, f + 0x78), 1.1f);
    EXPECT_FLOAT_EQ(load_f32(ram, f + 0x7C), 0.2f);
    EXPECT_FLOAT_EQ(load_f32(ram, pitch_out), 0.0f);
}

}  // namespace
