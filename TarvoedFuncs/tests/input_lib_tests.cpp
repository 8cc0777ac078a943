// The input library: start-up, opening and releasing devices, the per-frame sampling with its
// stick conditioning and history, and the queries.
#include <bit>
#include <cmath>

#include "modes_fixture.hpp"

namespace {

using namespace modes_test;

constexpr std::uint32_t kReady = 0x800C4500u, kSlotCount = 0x800C4502u, kOpenCount = 0x800C4504u, kMask = 0x800C450Cu;
constexpr std::uint32_t kCounter = 0x800C4510u, kHistLen = 0x800C4514u, kLastError = 0x800CB560u;
// The three tables lie 0x40 bytes apart, which leaves each one room for sixteen pointer words
// indexed by device number. A closed slot reads 0 in the descriptor table.
constexpr std::uint32_t kDescs = 0x800CB568u, kSamples = 0x800CB5A8u, kHists = 0x800CB5E8u;
constexpr std::uint32_t kModuleByte = 0x800C4430u, kMemModule = 0x800C4520u, kViewFlip = 0x800C45E8u;
constexpr std::uint32_t kPad = 0x80250000u;  // the pad record the fetch hands back
// The library's answers: 0x7FFE for yes, 0x7FFD for no, 0x7FFF for a refused call. A refusal can
// leave its cause in kLastError, but a bad axis number does not.
constexpr std::uint32_t T = 0x7FFEu, F = 0x7FFDu, E = 0x7FFFu;

// The doubles capture the fixture and read its members at each call, so a test can change an
// answer halfway through, such as opening device 0 with a good probe and the others with a bad
// one.
class InputLibTest : public ModesTest {
protected:
    std::uint32_t next_alloc = 0x80300000u;
    int fail_alloc_at = -1;  // index of the allocation that returns 0
    int allocs = 0;
    std::uint32_t probe_answer = T;
    std::uint32_t heap_pending = 0;

    void SetUp() override {
        store_u8(ram, kModuleByte, 0x21);
        store_u8(ram, kMemModule, 0x05);
        TARVO_REPLACE(doubles, func_8009BE94, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0x21u);
            EXPECT_EQ(reg_u32(c, a1), 0u);
            EXPECT_EQ(reg_u32(c, a2), 0u);
        });
        TARVO_REPLACE(doubles, func_8009AD04, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), 0u);
            // The counter also moves on a failed request, so an index fails once until the test
            // resets the count. The default of -1 never matches because counting starts at 0.
            if (allocs++ == fail_alloc_at) return set_ret(c, 0);
            set_ret(c, next_alloc);
            // Sizes are rounded up to 16 bytes, so a request for 20 moves the next block on by 32
            // and blocks never overlap.
            next_alloc += (reg_u32(c, a0) + 15) & ~15u;
        });
        TARVO_REPLACE(doubles, func_8009B0AC, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a1), 0u); });
        TARVO_REPLACE(doubles, func_80077EEC, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0x05u);
            EXPECT_EQ(reg_u32(c, a1), 0u);
            set_ret(c, heap_pending);
        });
        TARVO_REPLACE(doubles, func_80078054, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), 0u); });
        // This replacement has no body because only its record matters: HeapErrorIsReported reads
        // the arguments and the stack pointer from it.
        doubles.replace(reinterpret_cast<const void*>(&func_800781BC), "func_800781BC");
        TARVO_REPLACE(doubles, func_800963A0, [this](std::uint8_t*, cpu_context* c) { set_ret(c, probe_answer); });
        // Every device gets the same pad record, so frame() has to fill only one. The device
        // number must stay below 4.
        TARVO_REPLACE(doubles, func_800969C8, [](std::uint8_t*, cpu_context* c) {
            EXPECT_LT(reg_u32(c, a0), 4u);
            set_ret(c, kPad);
        });
    }
    void start(std::uint32_t length = 2) { EXPECT_EQ(call(func_80098F60, length), 0u); }
    // The order is fixed: enabling a slot that was not opened is refused with 0x100C. Opening
    // answers the device number itself, enabling answers 0.
    void open_enable(std::uint32_t d) {
        EXPECT_EQ(call(func_80099640, d), d);
        EXPECT_EQ(call(func_80099CB8, d), 0u);
    }
    std::uint32_t sample(std::uint32_t d) const { return load_u32(ram, kSamples + 4 * d); }
    std::uint32_t desc(std::uint32_t d) const { return load_u32(ram, kDescs + 4 * d); }
    // One frame with the pad reading buttons, x, y.
    void frame(std::uint16_t buttons, std::int8_t x = 0, std::int8_t y = 0) {
        // The pad record is a 16-bit button word followed by two signed stick bytes. All of it is
        // rewritten each frame because sampling writes the conditioned stick back into it.
        store_u16(ram, kPad, buttons);
        store_u8(ram, kPad + 2, static_cast<std::uint8_t>(x));
        store_u8(ram, kPad + 3, static_cast<std::uint8_t>(y));
        EXPECT_EQ(call(func_80099020, 1), 0u);
    }
};

TEST_F(InputLibTest, StartUpOnceAndNotReadyErrors) {
    EXPECT_EQ(call(func_80099C0C), E);
    EXPECT_EQ(load_u32(ram, kLastError), 0x1001u);
    // A junk word in the table shows that start-up clears the descriptors instead of relying on
    // zeroed memory.
    store_u32(ram, kDescs, 0x1234u);
    start(2);
    EXPECT_EQ(load_u32(ram, kDescs), 0u);
    EXPECT_EQ(load_u16(ram, kReady), 1u);
    EXPECT_EQ(call(func_80099C0C), 4u);
    start(7);
    EXPECT_EQ(load_s16(ram, kHistLen), 2) << "a second start keeps the first length";
}

TEST_F(InputLibTest, DeviceNumbersAndSlotStates) {
    start();
    EXPECT_EQ(call(func_80099640, 0x10), E);
    EXPECT_EQ(load_u32(ram, kLastError), 0x1005u);
    EXPECT_EQ(call(func_80099640, 0x10000), 0u) << "bits above 15 are ignored";
    const std::uint32_t d0 = desc(0);
    // 0x10000 was cut down to 0 above, so device 0 is already open here. A second open is refused
    // with 0x100F and must leave the existing descriptor in place.
    EXPECT_EQ(call(func_80099640, 0), E);
    EXPECT_EQ(load_u32(ram, kLastError), 0x100Fu);
    EXPECT_EQ(desc(0), d0);
    // These defaults have the same magnitudes as the limits traced in
    // StickConditioningAndDirections: the clamp at 100 and the smallest deflection that survives,
    // 5.
    EXPECT_EQ(load_s32(ram, d0 + 0x10), -100);
    EXPECT_EQ(load_s32(ram, d0 + 0x2C), -5);
    EXPECT_EQ(load_u16(ram, d0 + 0x06), 16u);
    EXPECT_EQ(load_u16(ram, d0 + 0x0C), 2u);
    EXPECT_EQ(load_u16(ram, kOpenCount), 1u);
    EXPECT_EQ(call(func_80099C3C, 0), T);
    EXPECT_EQ(call(func_80099C3C, 1), F);
    EXPECT_EQ(load_u32(ram, kLastError), 0x100Cu);
    EXPECT_EQ(call(func_80099CB8, 1), E);
    EXPECT_EQ(load_u32(ram, kLastError), 0x100Cu);
    // A failed probe does not fail the open. The slot is taken, but its state is 1 instead of 2
    // and func_80099C3C answers no for it.
    probe_answer = F;
    EXPECT_EQ(call(func_80099640, 1), 1u);
    EXPECT_EQ(load_u16(ram, desc(1) + 0x0C), 1u);
    EXPECT_EQ(call(func_80099C3C, 1), F);
    EXPECT_EQ(call(func_80099CB8, 0), 0u);
    EXPECT_EQ(call(func_80099D38, 0), 0u);
    // Disabling needs an enabled device, so the second attempt is refused with 0x1002. Device 0 is
    // then enabled again, so the release below meets one enabled and one merely opened device.
    EXPECT_EQ(call(func_80099D38, 0), E);
    EXPECT_EQ(load_u32(ram, kLastError), 0x1002u);
    EXPECT_EQ(call(func_80099CB8, 0), 0u);
    EXPECT_EQ(call(func_80099434), 0u);
    // Two devices were opened with three blocks each, which makes six frees. The slots that were
    // never opened add none.
    EXPECT_EQ(calls_of("func_8009B0AC").size(), 6u);
    for (std::uint32_t d = 0; d < 4; ++d) {
        EXPECT_EQ(desc(d), 0u);
        EXPECT_EQ(call(func_80099D38, d), E);
        EXPECT_EQ(load_u32(ram, kLastError), 0x1002u);
    }
}

TEST_F(InputLibTest, FailedAllocationsLeaveSlotClosed) {
    for (int failing = 0; failing < 3; ++failing) {
        // Clearing the ready word lets start() run in full again; otherwise the second start would
        // return early and leave the tables as they were.
        store_u16(ram, kReady, 0);
        start();
        allocs = 0;
        fail_alloc_at = failing;
        // The record keeps growing over the loop, so frees are counted as a difference from this
        // point.
        const auto frees_before = calls_of("func_8009B0AC").size();
        EXPECT_EQ(call(func_80099640, 2), E);
        EXPECT_EQ(load_u32(ram, kLastError), 0x1010u);
        EXPECT_EQ(desc(2), 0u);
        EXPECT_EQ(sample(2), 0u);
        // An open that fails on allocation n must give back the n blocks it already had. A failure
        // at index 2, for example, needs two frees.
        EXPECT_EQ(calls_of("func_8009B0AC").size() - frees_before, static_cast<std::size_t>(failing));
    }
}

TEST_F(InputLibTest, HeapErrorIsReported) {
    start();
    heap_pending = 1;
    call(func_80099640, 0);
    const auto reports = calls_of("func_800781BC");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ((std::vector<std::uint32_t>{reports[0].a[0], reports[0].a[1], reports[0].a[2], reports[0].a[3]}),
              (std::vector<std::uint32_t>{2, 0x21, 0, 1}));
    // Only four arguments travel in registers. The others lie in the caller's frame from sp + 0x10
    // on, above the 16 bytes the calling convention reserves for a0 to a3.
    EXPECT_EQ(load_u32(ram, reports[0].sp + 0x10), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, reports[0].sp + 0x14), 255u);
    EXPECT_EQ(load_u32(ram, reports[0].sp + 0x18), 255u);
    EXPECT_EQ(load_u32(ram, reports[0].sp + 0x1C), 0u);
    call(func_80099434);
    EXPECT_EQ(calls_of("func_800781BC").back().a[3], 18u);
}

TEST_F(InputLibTest, StickConditioningAndDirections) {
    struct Case {
        std::int8_t x, y;
        std::uint32_t flip;
        std::int32_t sx, sy;
        std::uint32_t dir;
        std::int8_t pad_x;
    };
    // Traced by row: 4 is cut to 0; 5 survives but sets no direction, which needs 6; 120 and -128
    // are clamped to 100 and -100. Raw y is negated, so 30 becomes -30 and sets bit 0x4. With the
    // view flip, x of -30 is sampled as 30 while the pad record keeps -30, so the flip touches
    // only the sample.
    const Case cases[] = {
        {4, 0, 0, 0, 0, 0, 0},        {5, 0, 0, 5, 0, 0, 5},   {6, 0, 0, 6, 0, 0x2, 6},
        {120, 0, 0, 100, 0, 0x2, 100}, {-128, 0, 0, -100, 0, 0x1, -100},
        {0, 30, 0, 0, -30, 0x4, 0},   {0, -30, 0, 0, 30, 0x8, 0}, {-30, 0, 1, 30, 0, 0x2, -30},
    };
    start();
    open_enable(0);
    for (const Case& k : cases) {
        store_u32(ram, kViewFlip, k.flip);
        frame(0x8000, k.x, k.y);
        EXPECT_EQ(load_s32(ram, sample(0) + 0x18), k.sx) << int(k.x);
        EXPECT_EQ(load_s32(ram, sample(0) + 0x14), k.sy) << int(k.y);
        EXPECT_EQ(load_u32(ram, sample(0) + 0x00), k.dir) << int(k.x);
        EXPECT_EQ(load_s8(ram, kPad + 2), k.pad_x) << "written back into the pad record";
        EXPECT_EQ(load_u32(ram, sample(0) + 0x04), 0x8000u);
    }
}

TEST_F(InputLibTest, HistoryWalksAndSaturates) {
    start(2);
    open_enable(0);
    const std::uint32_t h = load_u32(ram, kHists);
    const std::uint16_t buttons[] = {0x1, 0x2, 0x4};
    // With a length of 2 the write position goes 0, 1, 0 and the third frame overwrites entry 0.
    // The count stops at 2, while the frame number at +0x08 runs on to 3.
    const std::uint32_t expect_pos[] = {0, 1, 0}, expect_count[] = {1, 2, 2}, entry[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        frame(buttons[i]);
        EXPECT_EQ(load_u16(ram, sample(0) + 0x0C), expect_pos[i]);
        EXPECT_EQ(load_u16(ram, sample(0) + 0x0E), expect_count[i]);
        EXPECT_EQ(load_u32(ram, h + 16 * entry[i] + 4), buttons[i]);
        EXPECT_EQ(load_u32(ram, sample(0) + 0x08), static_cast<std::uint32_t>(i + 1));
    }
    EXPECT_EQ(load_u32(ram, kCounter), 3u);
}

TEST_F(InputLibTest, UnprobedDeviceEndsThePass) {
    start();
    open_enable(0);
    // Device 0 was opened while the probe still succeeded. Devices 1 to 3 are enabled too, but
    // with a failed probe they are not fetched, so the frame makes one fetch.
    probe_answer = F;
    for (std::uint32_t d = 1; d < 4; ++d) open_enable(d);
    frame(0x10);
    EXPECT_EQ(calls_of("func_800969C8").size(), 1u);
    EXPECT_EQ(load_u32(ram, sample(0) + 4), 0x10u);
    EXPECT_EQ(load_u16(ram, sample(1) + 0x0E), 0u);
    // A disabled device keeps its sample.
    EXPECT_EQ(call(func_80099D38, 0), 0u);
    frame(0x20);
    EXPECT_EQ(load_u32(ram, sample(0) + 4), 0x10u);
}

TEST_F(InputLibTest, ButtonQueriesAcrossFrames) {
    start();
    EXPECT_EQ(call(func_8009A334, 0, 0x8000), E);
    EXPECT_EQ(load_u32(ram, kLastError), 0x1002u);
    open_enable(0);
    frame(0x8000);
    EXPECT_EQ(call(func_8009A334, 0, 0x8000), T);
    EXPECT_EQ(call(func_8009A3E8, 0, 0x8000), F) << "one sample is not enough for an edge";
    // A mask with a bit outside the 16-bit button word is refused, unlike device numbers, whose
    // high bits are dropped.
    EXPECT_EQ(call(func_8009A334, 0, 0x10000), E);
    EXPECT_EQ(load_u32(ram, kLastError), 0x1004u);
    EXPECT_EQ(call(func_8009A334, 0, 0), T);
    store_u32(ram, kLastError, 0);
    // held for three frames, starting at frame 2
    frame(0);
    const std::uint16_t pad[] = {0x8000, 0x8000, 0x8000, 0};
    // The edges compare the two newest samples. Up then down answers pressed only at index 0, and
    // down then up answers released only at index 3; the held frames between them are neither.
    const std::uint32_t held[] = {T, T, T, F}, pressed[] = {T, F, F, F}, released[] = {F, F, F, T};
    for (int i = 0; i < 4; ++i) {
        frame(pad[i]);
        EXPECT_EQ(call(func_8009A334, 0, 0x8000), held[i]) << i;
        EXPECT_EQ(call(func_8009A3E8, 0, 0x8000), pressed[i]) << i;
        EXPECT_EQ(call(func_8009A4E8, 0, 0x8000), released[i]) << i;
    }
    EXPECT_EQ(call(func_8009A3E8, 0, 0), T) << "mask 0 with two samples";
    EXPECT_EQ(call(func_8009A4E8, 0, 0), T);
    EXPECT_EQ(load_u32(ram, kLastError), 0u) << "successful queries leave the error word";
}

TEST_F(InputLibTest, DirectionQueries) {
    start();
    open_enable(0);
    frame(0, -50, 0);
    EXPECT_EQ(call(func_80099DB4, 0), T);
    EXPECT_EQ(call(func_80099FC4, 0), F);
    frame(0, 0, 50);
    EXPECT_EQ(call(func_80099DB4, 0), F);
    EXPECT_EQ(call(func_80099EBC, 0), T);
    EXPECT_EQ(call(func_8009A17C, 0), T);
    EXPECT_EQ(call(func_8009A5E8, 0, 0x1), T) << "left was given up";
    // Both axes move in one frame, so bits 0x2 and 0x8 are set together; raw y of -50 is sampled
    // as 50.
    frame(0, 50, -50);
    EXPECT_EQ(call(func_80099E38, 0), T);
    EXPECT_EQ(call(func_80099F40, 0), T);
    EXPECT_EQ(call(func_8009A0A0, 0), T);
    EXPECT_EQ(call(func_8009A258, 0), T);
    EXPECT_EQ(call(func_8009A5E8, 0, 0x4), T);
    // Left was already absent in the previous sample, so its release is reported for one frame
    // only.
    EXPECT_EQ(call(func_8009A5E8, 0, 0x1), F);
}

TEST_F(InputLibTest, StickFractionPerAxis) {
    store_u64(ram, 0x800C8DD0u, std::bit_cast<std::uint64_t>(2.0));
    store_u64(ram, 0x800C8DD8u, std::bit_cast<std::uint64_t>(2.0));
    start();
    open_enable(0);
    frame(0, 50, 50);
    const std::uint32_t out = 0x80260000u;
    // The result is a big-endian double, with its high word at out and its low word at out + 4.
    auto result = [&] {
        return std::bit_cast<double>((std::uint64_t{load_u32(ram, out)} << 32) | load_u32(ram, out + 4));
    };
    EXPECT_EQ(call(func_800992C4, 0, 1, out), 0u);
    EXPECT_DOUBLE_EQ(result(), 0.5);
    EXPECT_EQ(call(func_800992C4, 0, 2, out), 0u);
    // Raw y of 50 is sampled as -50, and -50 over the full deflection of 100 gives -0.5. Axis 8 is
    // accepted but yields NaN.
    EXPECT_DOUBLE_EQ(result(), -0.5);
    EXPECT_EQ(call(func_800992C4, 0, 8, out), 0u);
    EXPECT_TRUE(std::isnan(result()));
    store_u32(ram, kLastError, 0x55);
    // Axis 3 is not taken as 1 and 2 combined. Both bad numbers are refused without touching the
    // error word, which the 0x55 marker proves.
    for (std::uint32_t bad : {0u, 3u}) {
        EXPECT_EQ(call(func_800992C4, 0, bad, out), E);
        EXPECT_EQ(load_u32(ram, kLastError), 0x55u);
    }
}

}  // namespace
