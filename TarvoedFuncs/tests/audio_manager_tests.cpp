// The audio manager: set-up and field lengths, the frame builder and task retirement, the
// length hysteresis, the sample DMA cache, the command ring, cartridge reads, effect presets and
// the audio lock.
#include <bit>

#include "audio_manager_fixture.hpp"

namespace {
using namespace audio_mgr_test;

// Runs the audio manager's routines on a console RAM image and checks the records they leave at
// fixed addresses. SetupTest fills the configuration and performs the set-up, which builds the
// buffer lists, task records and command ring; the frame and DMA tests run that set-up first and
// start from its lists. The ring, cartridge read, effect and lock tests need just the base
// fixture. Library calls are replaced by doubles that record their arguments, or serve cartridge
// bytes from a host map.
constexpr std::uint32_t kSynthCfg = 0x80120000u;
constexpr std::uint32_t kConfig = 0x800E1A88u, kReady = 0x800C46F0u, kFrameSamples = 0x800C46F4u;
constexpr std::uint32_t kMax = 0x800C46F8u, kMin = 0x800C46FCu, kFieldRate = 0x800C4708u;
constexpr std::uint32_t kHyst = 0x800C470Cu, kAiQueued = 0x800C4704u;
// An output entry is 8 bytes: data pointer, then length in frames. A task is 28 bytes: next link,
// command list at +8, command count at +0xC, output entry at +0x10, field stamp at +0x14 and
// last-of-field flag at +0x18.
constexpr std::uint32_t kOut = 0x800DB0C0u, kTasks = 0x800CB8A0u;
constexpr std::uint32_t kHead = 0x800DB12Cu, kFree = 0x800DB130u, kTail = 0x800DB134u;
constexpr std::uint32_t kFieldCount = 0x800DB138u, kDmaCount = 0x800DB13Cu;
constexpr std::uint32_t kDmaState = 0x800DB148u, kUsed = 0x800DB14Cu, kDmaFree = 0x800DB150u;
// A DMA buffer record is 20 bytes: next and previous links, cartridge address at +8 and data
// pointer at +0x10.
constexpr std::uint32_t kBufs = 0x800DB154u, kRing = 0x800DBD70u;

// The default configuration as the audio start-up asks for it.
void fill_config(MgrTest& t) {
    // The fill happens only while this word is non-zero, and the routine clears it, so it must be
    // set before the call.
    store_u32(t.ram, 0x800C4720u, 1);
    t.call(func_800A72A0);
}

struct SetupTest : MgrTest {
    SetupTest() {
        fill_config(*this);
        TARVO_REPLACE(d, func_80004AB0, [](std::uint8_t* r, cpu_context* c) {
            // The library keeps the configured rate at the driver's +0x44.
            store_u32(r, reg_u32(c, a0) + 0x44, load_u32(r, reg_u32(c, a1) + 0x18));
        });
        TARVO_REPLACE(d, osCreateMesgQueue_tarvo);
    }
    void run(std::uint32_t rate, std::uint32_t tv) {
        store_u32(ram, 0x8001A150u, rate);
        store_u32(ram, 0x80000300u, tv);
        call(func_800A634C, kSynthCfg);
    }
};

TEST_F(SetupTest, ConfigurationIsFilledOnlyWhenAskedFor) {
    EXPECT_EQ(load_u32(ram, 0x800C4720u), 0u);
    EXPECT_EQ(load_u32(ram, kConfig + 0x1C), 22050u);
    EXPECT_EQ(load_u32(ram, kConfig + 0x38), 6u);
    // A marker value: if the second call filled the configuration again, 22050 would replace it.
    store_u32(ram, kConfig + 0x1C, 1);
    call(func_800A72A0);
    EXPECT_EQ(load_u32(ram, kConfig + 0x1C), 1u);
}

TEST_F(SetupTest, FieldLengthsFromRateAndTvType) {
    struct Case {
        std::uint32_t rate, tv, frame, max, min;
        float per_field, field_rate;
    };
    // The frame length is the next multiple of 16 strictly above the field's samples: 22050/60 =
    // 367.5 gives 368 and 22050/50 = 441 gives 448. An exact multiple still moves up, so 21120/60
    // = 352 gives 368. Min and max are the multiples of 160 on either side, 320 and 480.
    for (const Case& c : {Case{22050, 1, 368, 480, 320, 367.5f, 60.0f}, Case{22050, 0, 448, 480, 320, 441.0f, 50.0f},
                          Case{21120, 1, 368, 480, 320, 352.0f, 60.0f}}) {
        SCOPED_TRACE(c.rate * 10 + c.tv);
        run(c.rate, c.tv);
        EXPECT_EQ(load_u32(ram, kFrameSamples), c.frame);
        EXPECT_EQ(load_u32(ram, kMax), c.max);
        EXPECT_EQ(load_u32(ram, kMin), c.min);
        EXPECT_EQ(load_f32(ram, 0x800C4700u), c.per_field);
        EXPECT_EQ(load_f32(ram, kFieldRate), c.field_rate);
    }
}

TEST_F(SetupTest, BuildsListsBuffersTaskRecordAndRing) {
    run(22050, 1);
    // The routine the library calls to set up sample DMA; the DMA tests call it directly.
    EXPECT_EQ(load_u32(ram, kSynthCfg + 0x10), 0x800A6F88u);
    EXPECT_EQ(load_u32(ram, kSynthCfg + 0x18), 22050u);
    const auto init = d.calls_of("func_80004AB0");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].a[0], 0x800DB0E0u);
    EXPECT_EQ(init[0].a[1], kSynthCfg);
    // 64 DMA buffers of 1024 bytes, then 4 output buffers of (q + 1) x 640 bytes, all pool 2.
    ASSERT_EQ(allocs.size(), 68u);
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(allocs[i].size, 1024u);
    // With q = 368/160 = 2 the size is 3 x 640 = 1920 bytes, room for the 480-frame maximum at 4
    // bytes a frame.
    for (std::size_t i = 64; i < 68; ++i) EXPECT_EQ(allocs[i].size, 1920u);
    for (const Alloc& a : allocs) EXPECT_EQ(a.zone, 2u);
    EXPECT_EQ(load_u32(ram, kBufs + 20 * 63 + 0x10), allocs[63].addr);
    EXPECT_EQ(load_u32(ram, kOut + 8 * 3), allocs[67].addr);
    // Free list of DMA buffers: 0 -> 1 -> ... -> 63.
    EXPECT_EQ(load_u32(ram, kDmaFree), kBufs);
    EXPECT_EQ(load_u32(ram, kUsed), 0u);
    EXPECT_EQ(load_u32(ram, kBufs + 4), 0u);
    // Both directions are checked at the far end: record 62 points on to 63, 63 points back to 62,
    // and 63 has no next.
    EXPECT_EQ(load_u32(ram, kBufs + 20 * 62), kBufs + 20 * 63);
    EXPECT_EQ(load_u32(ram, kBufs + 20 * 63 + 4), kBufs + 20 * 62);
    EXPECT_EQ(load_u32(ram, kBufs + 20 * 63), 0u);
    // Frame tasks: all eleven on the free list, the queue empty.
    EXPECT_EQ(load_u32(ram, kFree), kTasks);
    EXPECT_EQ(load_u32(ram, kTasks + 28 * 9), kTasks + 28 * 10);
    EXPECT_EQ(load_u32(ram, kTasks + 28 * 10), 0u);
    EXPECT_EQ(load_u32(ram, kHead), 0u);
    EXPECT_EQ(load_u32(ram, kTail), 0u);
    const auto q = d.calls_of("osCreateMesgQueue_tarvo");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].a[0], 0x800DBD54u);
    EXPECT_EQ(q[0].a[1], 0x800DBC54u);
    // One message slot for each of the 64 DMA buffers; the 64 x 4 bytes of slots lie directly
    // before the queue itself.
    EXPECT_EQ(q[0].a[2], 64u);
    // The RSP task record.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> task = {
        {0x00, 2}, {0x04, 0}, {0x08, 0x80017E30u}, {0x0C, 208}, {0x10, 0x80017F00u}, {0x14, 4096}, {0x18, 0x8001BC40u},
        {0x1C, 2048}};
    for (auto [off, v] : task) EXPECT_EQ(load_u32(ram, 0x800CB860u + off), v) << off;
    // The ring over 63200 bytes, reserve 2600 words, empty.
    EXPECT_EQ(load_u32(ram, kRing + 0x00), 3u);
    // An empty ring has its write pointer at the start and its read pointer at the end. 0x800CB9E0
    // + 63200 = 0x800DB0C0, where the output entries begin.
    EXPECT_EQ(load_u32(ram, kRing + 0x04), 0x800CB9E0u);
    EXPECT_EQ(load_u32(ram, kRing + 0x08), 0x800DB0C0u);
    EXPECT_EQ(load_u32(ram, kRing + 0x14), 2600u);
    EXPECT_EQ(load_u32(ram, kReady), 1u);
}

// ---- Frame builder and task retirement.

struct FrameTest : SetupTest {
    std::vector<std::uint32_t> built_lists;
    FrameTest() {
        // The set-up comes first, because the builder takes its tasks, buffers and ring space from
        // the lists made there.
        run(22050, 1);
        TARVO_REPLACE(d, func_80006BFC, [this](std::uint8_t* r, cpu_context* c) {
            // A field is built in parts of 160 frames, whatever its total length.
            EXPECT_EQ(reg_u32(c, a3), 160u);
            built_lists.push_back(reg_u32(c, a0));
            // The count goes to the address passed in a1, which the tests below find to be inside
            // the task record.
            store_u32(r, reg_u32(c, a1), 100);  // 100 commands
        });
        TARVO_REPLACE(d, osRecvMesg_tarvo);
        TARVO_REPLACE(d, os_noop_entry);
    }
};

TEST_F(FrameTest, A480FrameFieldMakesThreeTasksAndOnlyTheLastDoublesItsBuffer) {
    const std::uint32_t count_before = load_u32(ram, kFieldCount);
    EXPECT_EQ(call(func_800A6AF0, 480), 1u);
    const auto lists = d.calls_of("func_80006BFC");
    ASSERT_EQ(lists.size(), 3u);
    const std::uint32_t out = kOut + 8 * 0;
    const std::uint32_t data = load_u32(ram, out);
    for (std::size_t i = 0; i < 3; ++i) {
        // Each part starts 160 frames x 4 bytes = 640 bytes after the one before. The mask strips
        // the segment bits from the console address.
        EXPECT_EQ(lists[i].a[2], (data & 0x1FFFFFFFu) + 640 * static_cast<std::uint32_t>(i));  // physical
        EXPECT_EQ(lists[i].a[1], kTasks + 28 * static_cast<std::uint32_t>(i) + 0x0C);
    }
    EXPECT_EQ(load_u32(ram, out + 4), 480u);
    EXPECT_EQ(load_u32(ram, kFieldCount), count_before + 1);  // the DMA bookkeeping step
    std::uint32_t t = load_u32(ram, kHead);
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_NE(t, 0u);
        EXPECT_EQ(load_u32(ram, t + 0x10), out);
        // The stamp is the count after this build's increment; the ready check compares it with
        // the current count.
        EXPECT_EQ(load_u32(ram, t + 0x14), count_before + 1);
        EXPECT_EQ(load_u32(ram, t + 0x18), i == 2 ? 1u : 0u);
        t = load_u32(ram, t);
    }
    EXPECT_EQ(load_u32(ram, kTail), kTasks + 56);
    // Samples: 0x1234 and 0xC000 (which wraps when doubled) across the whole 1920-byte buffer.
    for (std::uint32_t off = 0; off < 1920; off += 4) {
        // The two channels get different values so that both are seen to be doubled.
        store_u16(ram, data + off, 0x1234);
        store_u16(ram, data + off + 2, 0xC000);
    }
    TARVO_REPLACE(d, func_800A7194);
    // Each call retires the oldest task. The first two lack the last-of-field flag and must leave
    // the samples alone, since the buffer is shared by all three.
    call(func_800A6888);
    call(func_800A6888);
    EXPECT_EQ(load_u16(ram, data), 0x1234u);
    call(func_800A6888);
    // Start, middle and last frame of the 1920 bytes. 0x1234 doubles to 0x2468, and 0xC000 to
    // 0x18000, of which 16 bits remain.
    for (std::uint32_t off : {0u, 960u, 1916u}) {
        EXPECT_EQ(load_u16(ram, data + off), 0x2468u) << off;
        EXPECT_EQ(load_u16(ram, data + off + 2), 0x8000u) << off;
    }
    EXPECT_EQ(load_u32(ram, kHead), 0u);
    EXPECT_EQ(load_u32(ram, kTail), 0u);
    const auto freed_blocks = d.calls_of("func_800A7194");
    ASSERT_EQ(freed_blocks.size(), 3u);
    // The first list built is the first one freed, the order in which the ring's blocks were laid
    // down.
    EXPECT_EQ(freed_blocks[0].a[1], built_lists[0]);
}

TEST_F(FrameTest, StartTakesOldestTaskAndReadyWaitsForTheNextStep) {
    TARVO_REPLACE(d, osSpTaskStartGo_tarvo);
    call(func_800A6AF0, 320);
    // The task's stamp still equals the field count, so it is not ready; raising the count by one
    // below makes it so.
    EXPECT_EQ(call(func_800A67F0), 0u);  // built in this step
    store_u32(ram, kFieldCount, load_u32(ram, kFieldCount) + 1);
    EXPECT_EQ(call(func_800A67F0), 1u);
    call(func_800A696C);
    const std::uint32_t head = load_u32(ram, kHead);
    EXPECT_EQ(load_u32(ram, 0x800CB860u + 0x30), load_u32(ram, head + 8));
    // 100 commands x 8 bytes.
    EXPECT_EQ(load_u32(ram, 0x800CB860u + 0x34), 800u);
    const auto go = d.calls_of("osSpTaskStartGo_tarvo");
    ASSERT_EQ(go.size(), 1u);
    EXPECT_EQ(go[0].a[0], 0x800CB860u);
    // Reads the flag of the head task. 320 frames make two tasks and the flag sits on the second.
    EXPECT_EQ(call(func_800A682C), 0u);  // first of two: no end flag
}

TEST_F(FrameTest, RunningOutOfTasksShortensTheFieldAndFlagsTheTail) {
    for (int i = 0; i < 3; ++i) call(func_800A6AF0, 480);  // 9 of 11 tasks
    // Two tasks are left for a field that needs three, so two parts are built, 9 + 2 = 11, and the
    // third is dropped.
    call(func_800A6AF0, 480);
    EXPECT_EQ(d.count("func_80006BFC"), 11u);
    EXPECT_EQ(load_u32(ram, kFree), 0u);
    // The flag moves to the last task that was built; without it no task of this field would
    // trigger the doubling step.
    EXPECT_EQ(load_u32(ram, load_u32(ram, kTail) + 0x18), 1u);
}

TEST_F(FrameTest, FrameStepHandsBufferOverUnderTheLockAndBuilds) {
    // 800 bytes still queued are 200 frames at 4 bytes each, the value checked at kAiQueued.
    TARVO_REPLACE(d, osAiGetLength_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 800); });
    TARVO_REPLACE(d, osAiSetNextBuffer_tarvo);
    TARVO_REPLACE(d, func_800AA4E8);
    TARVO_REPLACE(d, func_800AA510);
    TARVO_REPLACE(d, func_800A9FE4);
    TARVO_REPLACE(d, func_800ABCF8);
    TARVO_REPLACE(d, func_800A79AC);
    // Equal to the field rate set up by run, so the length choice takes its first form: 200 queued
    // frames are not short, and 320 is chosen.
    store_f64(ram, 0x800C9188u, 60.0);
    store_u32(ram, 0x800C4714u, 7);  // play count
    store_u32(ram, 0x800C4710u, 7);  // build count
    store_u32(ram, kOut + 8 * 0 + 4, 320);
    EXPECT_EQ(call(func_800A6D60), 0u);
    EXPECT_EQ(load_u32(ram, kAiQueued), 200u);
    EXPECT_EQ(load_u32(ram, 0x800C4718u), 320u);
    const auto ai = d.calls_of("osAiSetNextBuffer_tarvo");
    ASSERT_EQ(ai.size(), 1u);
    // The play count goes from 7 to 8 before it picks the buffer. The length is 320 frames x 4
    // bytes = 1280.
    EXPECT_EQ(ai[0].a[0], load_u32(ram, kOut));  // buffer 8 mod 4
    EXPECT_EQ(ai[0].a[1], 1280u);
    const std::vector<std::string> order = {"func_800AA4E8", "func_800A9FE4", "func_800ABCF8", "func_800A79AC",
                                            "func_800AA510"};
    // Keeps just the calls named in the order list, so calls to other doubles do not disturb the
    // comparison.
    std::vector<std::string> seen;
    for (const auto& c : d.calls())
        for (const auto& n : order)
            if (c.name == n) seen.push_back(n);
    EXPECT_EQ(seen, order);
    EXPECT_EQ(d.calls_of("func_800A9FE4")[0].a[0], 320u);
    EXPECT_EQ(d.calls_of("func_800ABCF8")[0].a[0], 320u);
    // 320 frames are built as two parts of 160.
    EXPECT_EQ(d.count("func_80006BFC"), 2u);  // built outside the lock, after it
    // With the ready word at 0 the step does nothing: the hand-over count below stays at 1.
    store_u32(ram, kReady, 0);
    EXPECT_EQ(call(func_800A6D60), 0u);
    EXPECT_EQ(d.count("osAiSetNextBuffer_tarvo"), 1u);
}

TEST_F(SetupTest, LengthHysteresis) {
    run(22050, 1);
    struct Step {
        std::int32_t queued;
        std::uint32_t expect, hyst;
    };
    // Field rate equal to the constant: short queue gives one big field, then two small ones.
    store_f64(ram, 0x800C9188u, 60.0);
    store_u32(ram, kHyst, 0);
    // 180 is not yet short but 179 is. The count of 2 then forces two fields of 320, even with 10
    // frames queued, before another 480 can follow.
    for (const Step& s : {Step{180, 320, 0}, Step{179, 480, 2}, Step{10, 320, 1}, Step{10, 320, 0}, Step{10, 480, 2}}) {
        store_u32(ram, kAiQueued, static_cast<std::uint32_t>(s.queued));
        EXPECT_EQ(call(func_800A69C8), s.expect);
        EXPECT_EQ(load_u32(ram, kHyst), s.hyst);
    }
    // Not equal: 480 while fewer than 61 frames wait; from 61 on one 320 then three 480.
    store_f64(ram, 0x800C9188u, 50.0);
    // The first part ends with the count at 2, which would otherwise carry over into this one.
    store_u32(ram, kHyst, 0);
    // The count of 3 set at 61 forces three fields of 480, though 100 frames wait; the next call
    // may choose 320 again.
    for (const Step& s : {Step{60, 480, 0}, Step{61, 320, 3}, Step{100, 480, 2}, Step{100, 480, 1}, Step{100, 480, 0},
                          Step{100, 320, 3}}) {
        store_u32(ram, kAiQueued, static_cast<std::uint32_t>(s.queued));
        EXPECT_EQ(call(func_800A69C8), s.expect);
        EXPECT_EQ(load_u32(ram, kHyst), s.hyst);
    }
}

TEST_F(SetupTest, BufferHandOffTrailsTheBuildByThreeSteps) {
    run(22050, 1);
    TARVO_REPLACE(d, osAiGetLength_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(d, osAiSetNextBuffer_tarvo);
    store_f64(ram, 0x800C9188u, 60.0);
    EXPECT_EQ(call(func_800A6AB0), kOut);  // built: buffer 0
    const std::uint32_t word = 0x80130000u;
    // Each step raises the play count before use, so the steps take buffers 1, 2, 3 and then 4 mod
    // 4 = 0.
    for (std::uint32_t step = 1; step <= 4; ++step) call(func_800A6C68, word);
    const auto ai = d.calls_of("osAiSetNextBuffer_tarvo");
    ASSERT_EQ(ai.size(), 4u);
    EXPECT_EQ(ai[3].a[0], load_u32(ram, kOut));  // buffer 0 on the fourth hand-off
    EXPECT_EQ(ai[0].a[0], load_u32(ram, kOut + 8));
    // Each hand-off stores the length of its buffer here; the last one leaves the 480 frames of
    // buffer 0.
    EXPECT_EQ(load_u32(ram, word), 480u);
}

// ---- Sample DMA cache.

struct DmaTest : SetupTest {
    DmaTest() {
        run(22050, 1);
        back_dma_with_rom();
        std::uint32_t state_word = 0x80130000u;
        // The set-up routine returns the address of the request routine and stores the cache
        // state's address in the word it is given.
        EXPECT_EQ(call(func_800A6F88, state_word), 0x800A6DE4u);
        EXPECT_EQ(load_u32(ram, state_word), kDmaState);
    }
    std::uint32_t request(std::uint32_t addr, std::uint32_t len) { return call(func_800A6DE4, addr, len); }
};

TEST_F(DmaTest, MissIssuesOneDmaAndHitsShareTheWindow) {
    const std::uint32_t first = request(0x00200000u, 100);
    ASSERT_EQ(dmas.size(), 1u);
    EXPECT_EQ(dmas[0].io, 0x800DB654u);
    EXPECT_EQ(dmas[0].cart, 0x00200000u);
    // A miss reads a full buffer of 1024 bytes, however little was asked for.
    EXPECT_EQ(dmas[0].size, 1024u);
    EXPECT_EQ(dmas[0].queue, 0x800DBD54u);
    EXPECT_EQ(dmas[0].priority, 0u);
    EXPECT_EQ(dmas[0].direction, 0u);
    EXPECT_EQ(dmas[0].ram, load_u32(ram, kBufs + 0x10));
    // The caller receives a physical address, without segment bits.
    EXPECT_EQ(first, load_u32(ram, kBufs + 0x10) & 0x1FFFFFFFu);
    // 0x100 + 0x300 = 0x400 ends exactly at the end of the 1024-byte window and still counts as a
    // hit.
    EXPECT_EQ(request(0x00200100u, 0x300), first + 0x100);
    EXPECT_EQ(dmas.size(), 1u);
    EXPECT_EQ(load_u32(ram, kDmaCount), 1u);
    // The field step receives one message for each DMA started since the last step, without
    // blocking, and then clears the count.
    call(func_800A6FC4);
    EXPECT_EQ(d.count("osRecvMesg_tarvo"), 1u);
    EXPECT_EQ(d.calls_of("osRecvMesg_tarvo")[0].a[0], 0x800DBD54u);
    EXPECT_EQ(d.calls_of("osRecvMesg_tarvo")[0].a[2], 0u);
    EXPECT_EQ(load_u32(ram, kDmaCount), 0u);
}

TEST_F(DmaTest, OddAddressIsServedFromTheEvenOneBelow) {
    const std::uint32_t p = request(0x00200001u, 8);
    EXPECT_EQ(dmas.at(0).cart, 0x00200000u);
    EXPECT_EQ(load_u32(ram, kBufs + 0x08), 0x00200000u);
    // The cartridge address is rounded down to even, and the byte dropped is added back to the
    // returned pointer.
    EXPECT_EQ(p, (load_u32(ram, kBufs + 0x10) & 0x1FFFFFFFu) + 1);
}

TEST_F(DmaTest, RequestPastTheWindowInsertsANewBufferAfterIt) {
    request(0x00200000u, 16);
    // The start lies inside the first window, but 1000 + 100 = 1100 exceeds 1024, so the whole
    // request is a miss. The new window begins at the requested address, not at the end of the old
    // one.
    request(0x00200000u + 1000, 100);  // ends past 1024
    ASSERT_EQ(dmas.size(), 2u);
    EXPECT_EQ(dmas[1].cart, 0x00200000u + 1000);
    // Each DMA in a field uses its own 24-byte message record, here the second.
    EXPECT_EQ(dmas[1].io, 0x800DB654u + 24);
    const std::uint32_t a = load_u32(ram, kUsed);
    const std::uint32_t b = load_u32(ram, a);
    EXPECT_EQ(load_u32(ram, a + 8), 0x00200000u);
    EXPECT_EQ(load_u32(ram, b + 8), 0x00200000u + 1000);
    // The used list is kept in ascending cartridge order, so a lower address goes in front and the
    // old head's back link must follow.
    request(0x00100000u, 16);  // below every buffer: becomes the first
    EXPECT_EQ(load_u32(ram, load_u32(ram, kUsed) + 8), 0x00100000u);
    EXPECT_EQ(load_u32(ram, load_u32(ram, kUsed)), a);
    EXPECT_EQ(load_u32(ram, a + 4), load_u32(ram, kUsed));
}

TEST_F(DmaTest, BufferIsReleasedAfterTheAgeLimit) {
    store_u32(ram, kFieldCount, 10);
    request(0x00200000u, 16);  // stamped 10
    // Each call tests the age against the current count and then raises it, so five calls see 10
    // to 14 and the buffer survives them all.
    for (std::uint32_t seen = 10; seen <= 14; ++seen) {  // not yet older than 10 + 1 + 3
        call(func_800A6FC4);
        EXPECT_NE(load_u32(ram, kUsed), 0u) << seen;
    }
    call(func_800A6FC4);  // sees 15
    EXPECT_EQ(load_u32(ram, kUsed), 0u);
    EXPECT_EQ(load_u32(ram, kDmaFree), kBufs + 20);  // the rest of the free list stays first
    EXPECT_EQ(load_u32(ram, kBufs + 20), kBufs);     // and the released buffer follows its head
}

TEST_F(DmaTest, EmptyFreeListAnswersWithoutDma) {
    // Cuts off the free list by hand, as if all buffers were in use.
    store_u32(ram, kDmaFree, 0);
    EXPECT_EQ(request(0x00200000u, 16), 0u);  // the used list's first record (none)
    EXPECT_TRUE(dmas.empty());
}

// ---- Command ring.

struct RingTest : MgrTest {
    // The memory address is deliberately not a multiple of 4, so that the rounding of both ends
    // shows.
    static constexpr std::uint32_t kR = 0x80140000u, kMem = 0x80150002u;
    void init(std::uint32_t size, std::uint32_t unit) {
        const std::uint32_t sp_now = reg_u32(&ctx, sp);
        // The fifth argument goes on the stack; the manager's own ring holds the same 3 in its
        // first word.
        store_u32(ram, sp_now + 0x10, 3);
        call(func_800A70D0, kR, kMem, size, unit);
    }
    std::uint32_t w(std::uint32_t off) { return load_u32(ram, kR + off); }
};

TEST_F(RingTest, LayoutAllocateCommitAndFree) {
    init(1000, 10);
    // The start is rounded up and the end down: 0x80150002 becomes 0x80150004, and 0x801503EA
    // becomes 0x801503E8.
    EXPECT_EQ(w(0x0C), 0x80150004u);
    EXPECT_EQ(w(0x10), (kMem + 1000) & ~3u);
    // The unit is in commands of two words, so 10 commands reserve 20 words.
    EXPECT_EQ(w(0x14), 20u);
    const std::uint32_t b = call(func_800A7124, kR);
    // One word ahead of the block is kept for its size, so the data starts 4 bytes after the
    // ring's start.
    EXPECT_EQ(b, 0x80150008u);
    call(func_800A7160, kR, 13);
    // 13 bytes are rounded up to 4 words, and the write pointer moves on by those 16 bytes.
    EXPECT_EQ(load_u32(ram, b - 4), 4u);
    EXPECT_EQ(w(0x04), b + 16);
    call(func_800A7194, kR, b);  // the only block
    // Freeing the last block puts both pointers back to the empty layout, which makes the whole
    // ring available again.
    EXPECT_EQ(w(0x04), w(0x0C));
    EXPECT_EQ(w(0x08), w(0x10));
}

TEST_F(RingTest, WrapsWhenTheReserveNoLongerFitsBeforeTheEnd) {
    init(1000, 10);  // reserve 20 words
    const std::uint32_t b1 = call(func_800A7124, kR);
    call(func_800A7160, kR, 400);
    const std::uint32_t b2 = call(func_800A7124, kR);
    call(func_800A7160, kR, 540);  // 11 words left before the end
    call(func_800A7194, kR, b1);  // read pointer past b1: free space wraps
    // Freeing a block moves the read pointer to its end, which is the size word of the next block.
    EXPECT_EQ(w(0x08), b1 + 400);
    std::uint32_t x = 0x80160000u, y = 0x80160004u;
    call(func_800A7220, kR, x, y);
    // The two free stretches are reported in commands: 48 bytes before the end make 12 words or 6
    // commands, and 404 bytes at the start make 101 words or 50 commands.
    EXPECT_EQ(load_u32(ram, x), ((w(0x10) - w(0x04)) >> 2) >> 1);
    EXPECT_EQ(load_u32(ram, y), ((w(0x08) - w(0x0C)) >> 2) >> 1);
    EXPECT_EQ(call(func_800A71C4, kR), 1u);  // wrapped, then 100 words fit before the read pointer
    EXPECT_EQ(w(0x04), w(0x0C));
    (void)b2;
}

// ---- Cartridge reads.

struct ReadTest : MgrTest {
    static constexpr std::uint32_t kDst = 0x80170000u;
    ReadTest() {
        back_dma_with_rom();
        for (std::uint32_t i = 0; i < 64; ++i) rom[0x1000 + i] = static_cast<std::uint8_t>(0xA0 + i);
        // The source bytes run from 0xA0 to 0xDF, so 0xEE marks a byte that was not written.
        for (std::uint32_t i = 0; i < 64; ++i) store_u8(ram, kDst + i, 0xEE);
    }
};

TEST_F(ReadTest, UnalignedDestinations) {
    struct Case {
        std::uint32_t m, len;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> dmas;  // (cart, size)
    };
    // A destination off an 8-byte boundary gets its first bytes through a bounce buffer. For
    // offset 4, an 8-byte DMA supplies 4 bytes and the other 16 go directly from 0x1004. For
    // offset 3, the 8 - 3 = 5 head bytes are the whole request, so no second DMA follows.
    for (const Case& c : {Case{0, 20, {{0x1000, 20}}}, Case{4, 20, {{0x1000, 8}, {0x1004, 16}}},
                          Case{3, 5, {{0x1000, 8}}}}) {
        SCOPED_TRACE(c.m);
        dmas.clear();
        for (std::uint32_t i = 0; i < 64; ++i) store_u8(ram, kDst + i, 0xEE);
        call(func_800A857C, 0x1000, 0x1000 + c.len, kDst + c.m);
        ASSERT_EQ(dmas.size(), c.dmas.size());
        for (std::size_t i = 0; i < dmas.size(); ++i) {
            EXPECT_EQ(dmas[i].cart, c.dmas[i].first);
            EXPECT_EQ(dmas[i].size, c.dmas[i].second);
            EXPECT_EQ(dmas[i].io, 0x800DBDB0u);
            EXPECT_EQ(dmas[i].queue, 0x800DBDD0u);
        }
        // The bounce buffer, not the destination, receives the first DMA; the checks on either
        // side show that its surplus bytes are not copied out.
        if (c.m != 0) { EXPECT_EQ(dmas[0].ram, 0x800C51D0u); }
        for (std::uint32_t i = 0; i < c.len; ++i) EXPECT_EQ(load_u8(ram, kDst + c.m + i), 0xA0 + i) << i;
        EXPECT_EQ(load_u8(ram, kDst + c.m + c.len), 0xEEu);
        if (c.m != 0) { EXPECT_EQ(load_u8(ram, kDst + c.m - 1), 0xEEu); }
    }
    const auto waits = d.calls_of("osRecvMesg_tarvo");
    ASSERT_FALSE(waits.empty());
    for (const auto& w : waits) {
        EXPECT_EQ(w.a[0], 0x800DBDD0u);
        EXPECT_EQ(w.a[1], 0u);
        // A flag of 1 makes the receive block, so the data is in place when the read returns.
        EXPECT_EQ(w.a[2], 1u);
    }
}

TEST_F(ReadTest, EmptyReadStillWaitsAndNoWaitFlagPolls) {
    // Start equals end: a DMA of size 0 is still issued, so that the wait has a message to
    // receive.
    call(func_800A857C, 0x1000, 0x1000, kDst);
    ASSERT_EQ(dmas.size(), 1u);
    EXPECT_EQ(dmas[0].size, 0u);
    EXPECT_EQ(d.count("osRecvMesg_tarvo"), 1u);
    // The fourth argument of 1 turns the blocking receive into a poll.
    call(func_800A84DC, 0x1000, 0x1010, kDst, 1);
    EXPECT_EQ(d.calls_of("osRecvMesg_tarvo").back().a[2], 0u);
    TARVO_REPLACE(d, osCreateMesgQueue_tarvo);
    call(func_800A84B0);
    const auto q = d.calls_of("osCreateMesgQueue_tarvo");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].a[0], 0x800DBDD0u);
    EXPECT_EQ(q[0].a[1], 0x800DBDC8u);
    EXPECT_EQ(q[0].a[2], 1u);
}

// ---- Effect presets.

struct EffectTest : MgrTest {
    static constexpr std::uint32_t kLive = 0x80180000u, kEffect = 0x80181000u;
    EffectTest() {
        store_u32(ram, 0x800C54D0u, kLive);
        // A section is 8 words, so two sections occupy words 2 to 17, after the count and the
        // length.
        store_u32(ram, kLive + 0, 2);      // two sections
        store_u32(ram, kLive + 4, 1000);   // length
        store_f64(ram, 0x800C91B0u, 3.0);  // drain = 3 x 1000 / 100 / 10 = 3 fields
        store_f64(ram, 0x800C91B8u, 100.0);
        store_f64(ram, 0x800C91C0u, 10.0);
        for (std::uint32_t p = 0; p < 10; ++p)
            for (std::uint32_t k = 0; k < 66; ++k) store_u32(ram, 0x800C4750u + 264 * p + 4 * k, 100 * p + k);
        // The effect is looked up on the driver with both indices 0, and the handle returned must
        // come back in each parameter call.
        TARVO_REPLACE(d, func_800077E0, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0x800DB0E0u);
            EXPECT_EQ(reg_u32(c, a1), 0u);
            EXPECT_EQ(reg_u32(c, a2), 0u);
            set_ret(c, kEffect);
        });
        TARVO_REPLACE(d, func_80007850);
    }
    std::uint32_t live(std::uint32_t k) { return load_u32(ram, kLive + 4 * k); }
};

TEST_F(EffectTest, SwitchAppliesPresetZeroThenWaitsThenTheWantedPreset) {
    // The request is just recorded; the change itself happens over the following field steps.
    EXPECT_EQ(call(func_800A7988, 3), 1u);
    call(func_800A79AC);
    EXPECT_EQ(live(2), 2u);  // preset 0, section 0
    EXPECT_EQ(live(17), 17u);
    EXPECT_EQ(live(18), 0u);  // beyond the two sections
    const auto applied = d.calls_of("func_80007850");
    // 2 sections x 8 words = 16 parameters, each sent with its word index as the id and the
    // address of its live copy.
    ASSERT_EQ(applied.size(), 16u);
    EXPECT_EQ(applied[0].a[0], 0x800DB0E0u);
    EXPECT_EQ(applied[0].a[1], kEffect);
    EXPECT_EQ(applied[0].a[2], 2u);
    EXPECT_EQ(applied[0].a[3], kLive + 8);
    EXPECT_EQ(applied[15].a[2], 17u);
    // trunc(3) + 1, and the wait routine already ran once in this field.
    EXPECT_EQ(load_u32(ram, 0x800C51ACu), 3u);
    EXPECT_EQ(load_u32(ram, 0x800C51B0u), 0u);
    // The routine to run at the next step is kept here; 0 means that none is pending.
    EXPECT_EQ(load_u32(ram, 0x800C51A0u), 0x800A77ECu);
    // These three steps use up the count with preset 0 still live, and the step after them applies
    // preset 3. Word k of preset p is 100p + k, so 302 proves where the value came from.
    for (int field = 0; field < 3; ++field) {
        call(func_800A79AC);
        EXPECT_EQ(live(2), 2u);
    }
    call(func_800A79AC);
    EXPECT_EQ(live(2), 302u);
    EXPECT_EQ(live(17), 317u);
    EXPECT_EQ(live(0), 2u);  // count and length never copied
    EXPECT_EQ(live(1), 1000u);
    EXPECT_EQ(load_u32(ram, 0x800C51A0u), 0u);
    EXPECT_EQ(d.count("func_80007850"), 32u);
    call(func_800A79AC);
    EXPECT_EQ(d.count("func_80007850"), 32u);  // idle
}

TEST_F(EffectTest, OutOfRangeRequestsAreIgnoredAndZeroRepeats) {
    // Valid presets are 0 to 9. The call returns 1 for a bad number too, so the request word is
    // what shows the refusal.
    for (std::uint32_t bad : {10u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call(func_800A7988, bad), 1u);
        EXPECT_EQ(load_u32(ram, 0x800C51B0u), 0u);
    }
    call(func_800A7988, 0);
    call(func_800A79AC);
    call(func_800A79AC);
    EXPECT_EQ(d.count("func_80007850"), 32u);  // preset 0 again at every field
    // A request for preset 0 stays pending, unlike the switch to preset 3, which clears this word.
    EXPECT_EQ(load_u32(ram, 0x800C51B0u), 1u);
}

// ---- Audio lock.

struct LockTest : MgrTest {
    std::uint32_t thread = 5;
    std::vector<std::pair<std::uint32_t, char>> queue_ops;  // queue, 's'end / 'r'eceive
    LockTest() {
        // All three queues have a single slot, so each can hold one token.
        TARVO_REPLACE(d, osCreateMesgQueue_tarvo, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a2), 1u); });
        TARVO_REPLACE(d, osGetThreadId_tarvo, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0u);
            set_ret(c, thread);
        });
        // The doubles return at once and just log, so the order of operations is tested without
        // real blocking.
        TARVO_REPLACE(d, osSendMesg_tarvo, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), 0u);
            EXPECT_EQ(reg_u32(c, a2), 1u);
            queue_ops.emplace_back(reg_u32(c, a0), 's');
        });
        TARVO_REPLACE(d, osRecvMesg_tarvo, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a2), 1u);
            queue_ops.emplace_back(reg_u32(c, a0), 'r');
        });
    }
};

TEST_F(LockTest, FreshLockIsHeldOnceAndIsRecursivePerThread) {
    const std::uint32_t l = call(func_800ABD60);
    ASSERT_NE(l, 0u);
    EXPECT_EQ(allocs.at(0).size, 100u);
    EXPECT_EQ(allocs.at(0).zone, 2u);
    EXPECT_EQ(load_u32(ram, l + 0), 5u);
    EXPECT_EQ(load_u32(ram, l + 4), 1u);
    const auto created = d.calls_of("osCreateMesgQueue_tarvo");
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(created[0].a[0], l + 0x24);
    EXPECT_EQ(created[0].a[1], l + 0x3C);
    EXPECT_EQ(created[1].a[0], l + 0x44);
    EXPECT_EQ(created[2].a[0], l + 0x08);
    EXPECT_EQ(created[2].a[1], l + 0x20);
    using Ops = std::vector<std::pair<std::uint32_t, char>>;
    // The token put in +0x24 is taken out again at once, which makes the creator the holder.
    // Tokens remain in +0x08 and +0x44.
    EXPECT_EQ(queue_ops, (Ops{{l + 0x24, 's'}, {l + 0x08, 's'}, {l + 0x24, 'r'}, {l + 0x44, 's'}}));
    queue_ops.clear();
    // The holder entering again raises the depth without touching a queue; waiting for its own
    // token would block it forever.
    call(func_800ABE10, l);
    call(func_800ABE10, l);
    EXPECT_EQ(load_u32(ram, l + 4), 3u);
    call(func_800ABE88, l);
    call(func_800ABE88, l);
    EXPECT_EQ(load_u32(ram, l + 4), 1u);
    EXPECT_TRUE(queue_ops.empty());
    // The third release matches the hold from creation. It clears the holder to -1 before another
    // thread can use the lock, and returns the token to +0x24.
    call(func_800ABE88, l);
    EXPECT_EQ(load_u32(ram, l + 4), 0u);
    EXPECT_EQ(load_s32(ram, l + 0), -1);
    EXPECT_EQ(queue_ops, (Ops{{l + 0x44, 'r'}, {l + 0x24, 's'}}));
    // Another thread waits for the token and becomes the holder at depth 1.
    thread = 9;
    call(func_800ABE10, l);
    EXPECT_EQ(load_u32(ram, l + 0), 9u);
    EXPECT_EQ(load_u32(ram, l + 4), 1u);
}

TEST_F(LockTest, GlobalWrappers) {
    // Makes the allocation return 0, so the lock pointer stays 0 and an error is reported.
    allocs_left = 0;
    call(func_800AA4B0);
    EXPECT_EQ(load_u32(ram, 0x800C5220u), 0u);
    const auto errs = d.calls_of("func_800B1DF0");
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].a[0], 8u);
    EXPECT_EQ(errs[0].a[1], 0x800C92D0u);
    // With no lock allocated, both wrappers return without any queue operation.
    call(func_800AA4E8);
    call(func_800AA510);
    EXPECT_TRUE(queue_ops.empty());
    allocs_left = 1;
    call(func_800AA4B0);
    const std::uint32_t l = load_u32(ram, 0x800C5220u);
    ASSERT_NE(l, 0u);
    call(func_800AA4E8);
    // Creation already counts as one hold, so the first enter gives depth 2, and two releases are
    // needed to free the lock.
    EXPECT_EQ(load_u32(ram, l + 4), 2u);
    call(func_800AA510);
    call(func_800AA510);
    EXPECT_EQ(load_u32(ram, l + 4), 0u);
}

}  // namespace
