// The scheduler thread, the graphics task and the frame's two ends.
#include "system_fixture.hpp"

namespace {
using namespace system_test;

// Open the first display, begin a frame and end it: the first frame renders into
// framebuffer 0 and the task carries buffer 0's display list.
TEST_F(SystemTest, FirstDisplayFrameBeginAndEnd) {
    stub_all(doubles, {MODES_S(func_800850EC), MODES_S(func_8008D598)});
    // A result of 0 lets the start-up go on; the failure test below returns 0x17FFF from the same
    // function.
    TARVO_REPLACE(doubles, func_800A2C7C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_8007E6B8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80600000u); });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> thread_stack;  // stack top and priority
    TARVO_REPLACE(doubles, osCreateThread_tarvo, [&](std::uint8_t* r, cpu_context* c) {
        // Stack top and priority are the fifth and sixth arguments of osCreateThread, which the
        // MIPS calling convention passes at sp+0x10 and sp+0x14. They are copied during the call
        // because later calls may overwrite those stack slots.
        thread_stack.emplace_back(load_u32(r, reg_u32(c, sp) + 0x10), load_u32(r, reg_u32(c, sp) + 0x14));
    });
    // The buffer set: 100 main, 50 sub, 10 matrix, 20 vertex entries, 4 KiB of RDP output.
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 4);
    call(func_800838C0, 100, 50, 10, 20);
    const auto allocs = calls_of("func_80080184");
    ASSERT_EQ(allocs.size(), 5u);
    // Each buffer is larger than the count asked for: 100 main commands become 300 of 8 bytes, 50
    // sub commands 250, 10 matrices 18 of 64 bytes, and 20 vertices 84 of 16 bytes. The 200 added
    // sub commands are the backward part that the room check below insists on.
    EXPECT_EQ(allocs[0].a[0], 300u * 8);
    EXPECT_EQ(allocs[1].a[0], 250u * 8);
    EXPECT_EQ(allocs[2].a[0], 18u * 64);
    EXPECT_EQ(allocs[3].a[0], 84u * 16);
    EXPECT_EQ(allocs[4].a[0], 4096u + 8);
    const std::uint32_t main_list = load_u32(ram, kDlBuffers);
    EXPECT_EQ(main_list, 0x80500000u);
    EXPECT_EQ(load_u32(ram, 0x800E6154u) % 16, 0u);

    const std::uint32_t desc = 0x80100000u, out = 0x80100100u;
    // The words at +0x1C and +0x20 are the size, 320 by 240. The 1 at +0x30 asks for the display
    // to be registered in the table; with 0 there the table keeps its old entry.
    ram.put_words(desc, {0, 0, 0, 0, 0, 0, 0, 320, 240, 16, 0, 0, 1});
    store_u32(ram, 0x800C0A20u, 1);
    store_u32(ram, 0x800C0A24u, 1);
    store_u32(ram, 0x80021FC8u, 0x80400000u);
    EXPECT_EQ(call(func_80083070, desc, out), 1u);
    EXPECT_EQ(load_u32(ram, kModeFlags), 0x10u);
    EXPECT_EQ(load_u32(ram, kDisplayTable), 0x80600000u);
    EXPECT_EQ(load_u32(ram, 0x80600000u + 0x04), 320u);
    EXPECT_EQ(load_u32(ram, 0x80600000u + 0x18), 0x80400000u);
    // Both halfwords are twice a descriptor value, 2 * 320 = 640 and 2 * 240 = 480. That is half
    // the size in the quarter-pixel units of an N64 viewport.
    EXPECT_EQ(load_u16(ram, 0x80600000u + 0x40), 640u);
    EXPECT_EQ(load_u16(ram, 0x80600000u + 0x4A), 480u);
    // The pending mark is dropped only once start-up has worked. When a step fails it stays at 1.
    EXPECT_EQ(load_u32(ram, 0x800C0A20u), 0u);
    EXPECT_EQ(load_u32(ram, kGfxTask), 1u);
    EXPECT_EQ(load_u32(ram, kGfxTask + 0x10), 0x80018D20u);
    EXPECT_EQ(load_u32(ram, kGfxTask + 0x38), 0x800CA210u);
    EXPECT_EQ(load_u32(ram, kRspState), 3u);
    // Both indexes start at 1, so that the first flip at frame begin brings drawing to framebuffer
    // 0.
    EXPECT_EQ(load_s16(ram, kDrawFb), 1);
    EXPECT_EQ(load_s16(ram, kDisplayFb), 1);
    EXPECT_EQ(calls_of("osViSwapBuffer_tarvo").back().a[0], fb(1));
    // One message is put into each done queue in advance. The first frame blocks on both queues,
    // and without these messages it would wait for a frame that was never started.
    EXPECT_EQ(sends(), (std::vector<std::uint32_t>{kFrameDoneQ, kTaskDoneQ}));
    // The two threads, with their stacks and priorities on the stack.
    const auto threads = calls_of("osCreateThread_tarvo");
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0].a[0], 0x800CB010u);
    EXPECT_EQ(threads[0].a[1], 13u);
    // This entry is func_800846E0, the scheduler loop that SchedulerTest runs directly.
    EXPECT_EQ(threads[0].a[2], 0x800846E0u);
    EXPECT_EQ(threads[1].a[2], 0x80084030u);
    EXPECT_EQ(thread_stack, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x800E0AA0u, 13}, {0x800F28B0u, 9}}));
    const auto starts = calls_of("osStartThread_tarvo");
    // Start order is the reverse of creation order: the scheduler thread, 0x800CB010, is created
    // first and started second.
    EXPECT_EQ(starts[0].a[0], 0x800CAE20u);
    EXPECT_EQ(starts[1].a[0], 0x800CB010u);
    const auto routes = calls_of("osSetEventMesg_tarvo");
    EXPECT_EQ(routes[0].a[0], 4u);
    // The messages 888, 999 and 666 are what the scheduler loop tells events apart by: SP done, DP
    // done and retrace. They must match the values that loop compares with.
    EXPECT_EQ(routes[0].a[2], 888u);
    EXPECT_EQ(routes[1].a[0], 9u);
    EXPECT_EQ(routes[1].a[2], 999u);
    const auto vi = calls_of("osViSetEvent_tarvo");
    EXPECT_EQ(vi.back().a[0], kEventQ);
    EXPECT_EQ(vi.back().a[1], 666u);
    EXPECT_EQ(calls_of("osViSetSpecialFeatures_tarvo")[0].a[0], 0x56u);

    store_u32(ram, kRetrace, 0x5000);
    EXPECT_EQ(call(func_80083698, 0), 1u);
    EXPECT_EQ(load_s16(ram, kDrawFb), 0);
    EXPECT_EQ(cmd(main_list, 0, 0), 0xBC000006u);
    // The list needs a physical address, so the cached base 0x80000000 is taken off the
    // framebuffer pointer.
    EXPECT_EQ(cmd(main_list, 2, 1), fb(0) - 0x80000000u);
    EXPECT_EQ(cmd(main_list, 3, 0), 0x06000000u);
    EXPECT_EQ(cmd(main_list, 3, 1), 0x01000000u);
    // The address is offset 400 + 1592 = 1992, the last 8-byte slot of the 2000-byte sub buffer.
    // The backward part starts there and works down towards the forward commands.
    EXPECT_EQ(calls_of("func_8008D598")[0].a[0], load_u32(ram, kSubBuffers) + 8 * 50 + 1592);
    EXPECT_EQ(call(func_80083678), 1u);
    EXPECT_EQ(load_u32(ram, kGfxTask), 1u);
    EXPECT_EQ(load_u32(ram, kGfxTask + 0x10), 0x80018D20u);
    EXPECT_EQ(load_u32(ram, kGfxTask + 0x30), main_list);
    // Six commands of 8 bytes give 48: four from frame begin at indexes 0 to 3 and the two closing
    // ones at 4 and 5. A size taken before the closing commands would cut off the end of the list.
    EXPECT_EQ(load_u32(ram, kGfxTask + 0x34), 48u);
    // The limit lies 1024 bytes before the end of the 4096-byte output area.
    EXPECT_EQ(load_u32(ram, kGfxTask + 0x2C), load_u32(ram, kGfxTask + 0x28) + 4096 - 1024);
    EXPECT_EQ(cmd(main_list, 4, 0), 0xE9000000u);
    EXPECT_EQ(cmd(main_list, 5, 0), 0xB8000000u);
    EXPECT_EQ(sends().back(), kReadyQ);
    const auto recvs = calls_of("osRecvMesg_tarvo");
    // The task-done message is awaited before the frame-done one, and the 1 makes the receive
    // block. These are the two messages that start-up placed in the queues.
    EXPECT_EQ(recvs[0].a[0], kTaskDoneQ);
    EXPECT_EQ(recvs[0].a[2], 1u);
    EXPECT_EQ(recvs[1].a[0], kFrameDoneQ);
}

TEST_F(SystemTest, FailedStartUpStepKeepsTheFirstOpenPending) {
    TARVO_REPLACE(doubles, func_800A2C7C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x17FFF); });
    store_u32(ram, 0x800C0A20u, 1);
    // A stale pointer is placed in the table so that the check below can tell a cleared entry from
    // one that was never touched.
    store_u32(ram, kDisplayTable, 0x80123456u);
    EXPECT_EQ(call(func_80083070, 0x80100000u, 0x80100100u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800C0A20u), 1u);
    EXPECT_EQ(load_u32(ram, kDisplayTable), 0u);
    // The failed open also leaves a 1 in the caller's descriptor, at +0x28.
    EXPECT_EQ(load_u32(ram, 0x80100028u), 1u);
}

TEST_F(SystemTest, LaterOpensRefreshTheVideoMode) {
    stub_all(doubles, {MODES_S(func_800854BC), MODES_S(func_80085350)});
    TARVO_REPLACE(doubles, func_8007E6B8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80600000u); });
    // A non-zero entry marks display 0 as in use. The call still returns 1, but the caller's index
    // reads 0xFFFF, and the mode refresh gets the same -1 widened to a word.
    store_u32(ram, kDisplayTable, 0x80700000u);
    // Filling the first word with ones makes the zeroing of the record visible, since untouched
    // memory could already read 0.
    store_u32(ram, 0x80600000u, 0xFFFFFFFFu);
    EXPECT_EQ(call(func_80083070, 0x80100000u, 0x80100100u), 1u);
    EXPECT_EQ(load_u16(ram, 0x80100100u), 0xFFFFu) << "display 0 is taken";
    EXPECT_EQ(load_u32(ram, 0x80600000u), 0u) << "the record is zeroed";
    EXPECT_EQ(load_u32(ram, kDisplayTable), 0x80700000u) << "a descriptor with +0x30 of 0 is not registered";
    ASSERT_EQ(calls_of("func_800854BC").size(), 1u);
    EXPECT_EQ(calls_of("func_800854BC")[0].a[0], 0x80100000u);
    EXPECT_EQ(calls_of("func_800854BC")[0].a[1], 0xFFFFFFFFu);
    EXPECT_TRUE(calls_of("func_80085350").empty());
}

TEST_F(SystemTest, FirstSetUpInDirectMode) {
    stub_all(doubles, {MODES_S(func_800850EC), MODES_S(func_80084998)});
    // The table holds 4-byte pointers, so +8 is display 2. The call passes 0x10002, and only the
    // low halfword, 2, picks the entry.
    store_u32(ram, kDisplayTable + 8, 0x80600000u);
    store_u32(ram, 0x80600070u, 0x77);
    store_u32(ram, kModeFlags, 0x8);
    EXPECT_EQ(call(func_80085350, 0x80100000u, 0x10002), 1u);
    const auto queues = calls_of("osCreateMesgQueue_tarvo");
    ASSERT_EQ(queues.size(), 3u);
    EXPECT_EQ(queues[0].a[0], 0x800E3068u);
    EXPECT_EQ(queues[0].a[1], 0x80600050u);
    // Eight messages of 4 bytes fill the record from +0x50 up to +0x70, where the word used as the
    // retrace message begins. A longer queue would overwrite that word.
    EXPECT_EQ(queues[0].a[2], 8u);
    EXPECT_EQ(calls_of("osViSetEvent_tarvo")[0].a[1], 0x77u);
    EXPECT_EQ(calls_of("os_noop_entry")[0].a[0], 254u);
    const auto routes = calls_of("osSetEventMesg_tarvo");
    EXPECT_EQ(routes[0].a[1], 0x800E31C8u);
    EXPECT_EQ(routes[1].a[1], 0x800E8278u);
    EXPECT_TRUE(calls_of("func_80084998").empty());
    EXPECT_EQ(names().back(), "osViSetSpecialFeatures_tarvo");
}

TEST_F(SystemTest, DirectModeFrameBeginTakesTwoRetracesWhenTheQueueIsFull) {
    store_u32(ram, kModeFlags, 0x8);
    store_u32(ram, kDisplayTable, 0x80600000u);
    for (std::uint32_t count : {8u, 3u}) {
        // These two words are the valid count and the capacity of the queue at 0x800E3068. At 8 of
        // 8 the frame begin takes a second message, while at 3 of 8 one receive is enough.
        store_u32(ram, 0x800E3070u, count);
        store_u32(ram, 0x800E3078u, 8);
        // Calls are recorded across both rounds, so the number of receives is measured as a
        // difference.
        const std::size_t before = calls_of("osRecvMesg_tarvo").size();
        call(func_80083698, 0);
        const auto recvs = calls_of("osRecvMesg_tarvo");
        EXPECT_EQ(recvs.size() - before, count == 8 ? 2u : 1u);
        EXPECT_EQ(recvs.back().a[1], 0x80600070u);
        EXPECT_EQ(recvs.back().a[2], 1u);
    }
    EXPECT_EQ(calls_of("osViSwapBuffer_tarvo")[0].a[0], fb(0));
}

class FrameBeginTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        stub_all(doubles, {MODES_S(func_8008D598)});
        store_u32(ram, kDlBuffers, 0x80500000u);
        store_u32(ram, kSubBuffers, 0x80510000u);
        store_u32(ram, kMtxBuffers, 0x80520000u);
        store_u32(ram, kVtxBuffers, 0x80530000u);
        // The half-size is not a whole number on purpose. The quad test expects corners at 2 and
        // -2, which is truncation toward zero; rounding down would give -3 on the negative side.
        store_f32(ram, 0x800C3D30u, 2.5f);
    }
};

TEST_F(FrameBeginTest, TwoBeginsInOneRetraceWait) {
    store_u32(ram, kRetrace, 0x7000);
    int yields = 0;
    // The yield hook plays the part of the retrace interrupt. Without the increment, the wait in
    // the second begin would see the counter stand still and never end.
    doubles.replace_yield([&](std::uint8_t* r, cpu_context*) {
        ++yields;
        store_u32(r, kRetrace, load_u32(r, kRetrace) + 1);
    });
    call(func_800839EC);
    EXPECT_EQ(yields, 0) << "the first frame does not wait";
    call(func_800839EC);
    EXPECT_EQ(yields, 1);
    // The remembered count is the one at which the second begin was let through, 0x7000 plus the
    // single yield.
    EXPECT_EQ(load_u32(ram, 0x800C0A54u), 0x7001u);
    EXPECT_EQ(load_s16(ram, kDrawFb), 0) << "flipped twice";
    EXPECT_EQ(load_u32(ram, kMainCursor), 0x80500000u);
    EXPECT_EQ(load_u32(ram, kSubCursor), 0x80510000u);
    EXPECT_EQ(load_u32(ram, kVtxCursor), 0x80530000u);
}

TEST_F(FrameBeginTest, GroundQuadsAndHeldFramebuffer) {
    store_u32(ram, kRetrace, 0x7100);
    store_u32(ram, kFbHold, 1);
    // Starting from 1 makes an unwanted flip show up as 0, which a default of 0 could not be told
    // apart from.
    store_u16(ram, kDrawFb, 1);
    call(func_800839EC);
    EXPECT_EQ(load_s16(ram, kDrawFb), 1);
    // Two quads of four corners each: the first lies flat in z = 0 and the second in y = 0.
    const std::int16_t want[8][3] = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}, {-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};
    for (std::uint32_t i = 0; i < 8; ++i)
        for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(load_s16(ram, 0x800C0AA8u + 16 * i + 2 * k), want[i][k]) << i << " " << k;
}

TEST_F(FrameBeginTest, RoomCheckAcceptsExactCapacity) {
    store_u32(ram, 0x800DFD48u, 100);
    store_u32(ram, 0x800DD480u, 50);
    store_u32(ram, 0x800E3084u, 10);
    store_u32(ram, 0x800DFE58u, 20);
    store_u32(ram, kSubBack, 0x80510000u + 400 + 1600);
    // Each cursor stands exactly at its capacity: 800 / 8 = 100 commands, 400 / 8 = 50, 640 / 64 =
    // 10 matrices and 320 / 16 = 20 vertices. The cases then push one cursor at a time a single
    // element further, which must be refused.
    const std::uint32_t main = 0x80500000u + 800, sub = 0x80510000u + 400, mtx = 0x80520000u + 640, vtx = 0x80530000u + 320;
    const struct {
        std::uint32_t m, s, x, v, want;
    } cases[] = {{main, sub, mtx, vtx, 1}, {main + 8, sub, mtx, vtx, 0}, {main, sub + 8, mtx, vtx, 0},
                 {main, sub, mtx + 64, vtx, 0}, {main, sub, mtx, vtx + 16, 0}};
    for (const auto& c : cases) EXPECT_EQ(call(func_80083F5C, c.m, c.s, c.x, c.v), c.want);
    // With the back pointer at offset 1600 and the forward cursor at 400, 1200 bytes remain, which
    // is 150 commands and too few. The earlier value left exactly 1600 bytes, or 200 commands.
    store_u32(ram, kSubBack, 0x80510000u + 1600);
    EXPECT_EQ(call(func_80083F5C, main, sub, mtx, vtx), 0u) << "the backward part needs 200 commands of room";
}

TEST_F(FrameBeginTest, ViewListCloseAndFrameTime) {
    TARVO_REPLACE(doubles, func_8008D630);
    store_u32(ram, kSubCursor, 0x80510100u);
    store_u32(ram, kMainCursor, 0x80500100u);
    store_u32(ram, kSubStart, 0x80510040u);
    // Closing a view puts the end command 0xB8 into the sub list and then a 0x06 command into the
    // main list that points at the start of that view's commands, 0x80510040. Each cursor moves on
    // by one 8-byte command.
    call(func_80087D88);
    EXPECT_EQ(cmd(0x80510100u, 0, 0), 0xB8000000u);
    EXPECT_EQ(load_u32(ram, kSubCursor), 0x80510108u);
    EXPECT_EQ(cmd(0x80500100u, 0, 0), 0x06000000u);
    EXPECT_EQ(cmd(0x80500100u, 0, 1), 0x80510040u);
    EXPECT_EQ(load_u32(ram, kMainCursor), 0x80500108u);
    EXPECT_EQ(doubles.call_names(), std::vector<std::string>{"func_8008D630"});
    store_f32(ram, 0x800C3D20u, 1.5f);
    store_u32(ram, 0x800C3D24u, 9);
    // The first float argument goes in register f12, so it is set by hand and the function is
    // called through call_checked. The sum 1.5 + 0.25 = 1.75 is exact in binary, so comparing for
    // equality is sound.
    set_fpr_f32(&ctx, 12, 0.25f);
    EXPECT_TRUE(call_checked(func_80087EE8, ram, &ctx));
    EXPECT_EQ(ret_f32(&ctx), 1.75f);
    EXPECT_EQ(load_f32(ram, 0x800F0778u), 0.25f);
    EXPECT_EQ(load_u32(ram, 0x800C3D24u), 10u);
}

// Starting the next graphics task.
TEST_F(SystemTest, TaskStartCases) {
    TARVO_REPLACE(doubles, func_800B243C);
    store_u32(ram, kDlBuffers, 0x80500000u);
    store_u16(ram, kDisplayFb, 1);
    // Nothing ready.
    store_u32(ram, kRspState, 9);
    EXPECT_EQ(call(func_80084430), 0u);
    EXPECT_EQ(load_u32(ram, kRspState), 3u);
    // Ready, but the target framebuffer (0) is on screen: put back.
    ready_result = 0;
    shown_fb = fb(0);
    EXPECT_EQ(call(func_80084430), 1u);
    // The ready message was already taken when the framebuffer turned out to be on screen. It must
    // go back to the queue, or the frame would be lost to the next try.
    EXPECT_EQ(sends(), std::vector<std::uint32_t>{kReadyQ});
    EXPECT_TRUE(calls_of("osSpTaskStartGo_tarvo").empty());
    // Started: the display index flips, the swap is pending, a blanked frame draws nothing.
    shown_fb = fb(1);
    // With this byte set, the frame's list is overwritten from its first command with just the two
    // closing ones. The task still runs and completes, so the threads waiting for it are released.
    store_u8(ram, 0x800BF943u, 1);
    store_u32(ram, kSwapClear, 1);
    EXPECT_EQ(call(func_80084430), 0u);
    EXPECT_EQ(load_s16(ram, kDisplayFb), 0);
    EXPECT_EQ(load_u32(ram, kRspState), 1u);
    EXPECT_EQ(load_u32(ram, kSwapClear), 0u);
    EXPECT_EQ(cmd(0x80500000u, 0, 0), 0xE9000000u);
    EXPECT_EQ(cmd(0x80500000u, 1, 0), 0xB8000000u);
    EXPECT_EQ(calls_of("osSpTaskStartGo_tarvo")[0].a[0], kGfxTask);
    EXPECT_EQ(names().back(), "func_800B243C");
    // Held framebuffer: the same one again, the swap not re-armed.
    store_u32(ram, kFbHold, 1);
    store_u32(ram, kSwapClear, 1);
    shown_fb = 0;
    call(func_80084430);
    EXPECT_EQ(load_s16(ram, kDisplayFb), 0);
    EXPECT_EQ(load_u32(ram, kSwapClear), 1u);
    // The hold toggle flips the hold at every start.
    store_u16(ram, 0x800C4564u, 1);
    // The toggle acts before the target is chosen: the hold goes from 1 to 0, and the same call
    // already flips the display index from 0 to 1.
    call(func_80084430);
    EXPECT_EQ(load_u32(ram, kFbHold), 0u);
    EXPECT_EQ(load_s16(ram, kDisplayFb), 1);
}

TEST_F(SystemTest, DpDoneSwapsOnceAndReleasesTheFrame) {
    TARVO_REPLACE(doubles, func_800864F4);
    store_u16(ram, kDisplayFb, 1);
    call(func_8008464C);
    call(func_8008464C);
    ASSERT_EQ(calls_of("osViSwapBuffer_tarvo").size(), 1u);
    EXPECT_EQ(calls_of("osViSwapBuffer_tarvo")[0].a[0], fb(1));
    // The second call makes no further swap but still sends its message, so a thread waiting for
    // the end of the frame is released each time.
    EXPECT_EQ(sends(), (std::vector<std::uint32_t>{kFrameDoneQ, kFrameDoneQ}));
    EXPECT_TRUE(calls_of("func_800864F4").empty());
    store_u8(ram, 0x800C0CC0u, 1);
    call(func_8008464C);
    EXPECT_EQ(calls_of("func_800864F4").size(), 1u);
    // This byte overrides the one at 0x800C0CC0: with both set, func_800864F4 is not called again
    // and the total stays at 1.
    store_u8(ram, 0x800C0640u, 1);
    call(func_8008464C);
    EXPECT_EQ(calls_of("func_800864F4").size(), 1u);
}

// The scheduler loop, with the task start and the audio routines as recording stand-ins.
class SchedulerTest : public SystemTest {
protected:
    std::uint32_t audio_due = 0, audio_waiting = 0, audio_done = 0, yielded = 0;
    void SetUp() override {
        SystemTest::SetUp();
        stub_all(doubles, {MODES_S(func_80095314), MODES_S(func_800A696C), MODES_S(func_800A6888), MODES_S(func_80084624),
                           MODES_S(func_800845EC), MODES_S(func_8008464C), MODES_S(func_80084430)});
        TARVO_REPLACE(doubles, func_800A6D60, [this](std::uint8_t*, cpu_context* c) { set_ret(c, audio_due); });
        TARVO_REPLACE(doubles, func_800A67F0, [this](std::uint8_t*, cpu_context* c) { set_ret(c, audio_waiting); });
        TARVO_REPLACE(doubles, func_800A682C, [this](std::uint8_t*, cpu_context* c) { set_ret(c, audio_done); });
        TARVO_REPLACE(doubles, os_zero_entry, [this](std::uint8_t*, cpu_context* c) { set_ret(c, yielded); });
    }
    // Runs the loop over the queued messages; returns the calls it made, without the receives.
    std::vector<std::string> run(std::initializer_list<std::uint32_t> msgs) {
        const std::size_t from = doubles.calls().size();
        events.assign(msgs);
        // The loop does not return by itself. Escape is the exception that brings control back to
        // the test once the queued messages are used up.
        EXPECT_THROW(call_with_args(func_800846E0, ram, &ctx), Escape);
        std::vector<std::string> v;
        for (std::size_t i = from; i < doubles.calls().size(); ++i)
            if (doubles.calls()[i].name != "osRecvMesg_tarvo") v.push_back(doubles.calls()[i].name);
        return v;
    }
    // The states as these tests use them: 1 is graphics running, 3 idle, 4 graphics asked to
    // yield, 5 audio alone, 6 audio after graphics has completed and 7 audio while a yielded
    // graphics task waits.
    std::uint32_t state() const { return load_u32(ram, kRspState); }
};

TEST_F(SchedulerTest, RetraceInIdleTriesTheNextTask) {
    store_u32(ram, kRspState, 3);
    store_u32(ram, kRetrace, 41);
    EXPECT_EQ(run({666}), (std::vector<std::string>{"func_80095314", "osSendMesg_tarvo", "func_800A6D60", "func_80084430",
                                                    "func_800A67F0"}));
    EXPECT_EQ(load_u32(ram, kRetrace), 42u);
    EXPECT_EQ(load_u32(ram, 0x800C0A58u), 1u);
    EXPECT_EQ(sends(), std::vector<std::uint32_t>{kRelayQ});
    EXPECT_EQ(state(), 3u);
    // With audio due, the same retrace message takes the idle scheduler to state 5 instead of
    // leaving it in 3.
    audio_due = 1;
    run({666});
    EXPECT_EQ(state(), 5u);
}

TEST_F(SchedulerTest, AudioInterruptsTheGraphicsTask) {
    store_u32(ram, kRspState, 1);
    audio_due = 1;
    // The running task is only asked to give way here. The audio task has to wait for the SP done
    // message, because the RSP is still busy until then.
    EXPECT_EQ(run({666}).back(), "os_noop_entry");
    EXPECT_EQ(state(), 4u);
    // SP done in 4: not yielded, so the graphics task completed; the audio task starts.
    EXPECT_EQ(run({888}), (std::vector<std::string>{"os_zero_entry", "func_80084624", "func_800A696C"}));
    EXPECT_EQ(state(), 6u);
    // SP done in 6: the audio part is retired and the next graphics task tried.
    EXPECT_EQ(run({888}), (std::vector<std::string>{"func_800A6888", "func_800A67F0", "func_80084430"}));
}

TEST_F(SchedulerTest, YieldedTaskResumesAfterTheAudio) {
    store_u32(ram, kRspState, 4);
    yielded = 1;
    run({888});
    EXPECT_EQ(state(), 7u);
    audio_done = 0;
    // While func_800A682C answers 0, another audio task is started and the state stays at 7. Only
    // an answer of 1 brings the yielded graphics task back, through func_800845EC.
    EXPECT_EQ(run({888}), (std::vector<std::string>{"func_800A682C", "func_800A6888", "func_800A696C"}));
    EXPECT_EQ(state(), 7u);
    audio_done = 1;
    EXPECT_EQ(run({888}), (std::vector<std::string>{"func_800A682C", "func_800A6888", "func_800845EC"}));
    EXPECT_EQ(state(), 1u);
}

TEST_F(SchedulerTest, GraphicsDoneAndAudioStates) {
    store_u32(ram, kRspState, 1);
    audio_waiting = 1;
    EXPECT_EQ(run({888}), (std::vector<std::string>{"func_80084624", "func_800A67F0", "func_800A696C"}));
    EXPECT_EQ(state(), 5u);
    audio_done = 1;
    audio_waiting = 0;
    EXPECT_EQ(run({888}), (std::vector<std::string>{"func_800A682C", "func_800A6888", "func_80084430"}));
    EXPECT_EQ(state(), 5u) << "the task-start stand-in leaves the state";
}

TEST_F(SchedulerTest, OtherMessagesAndStatesAreIgnored) {
    for (std::uint32_t s : {2u, 3u, 0u, 8u}) {
        store_u32(ram, kRspState, s);
        // Neither SP done in a state that expects none nor an unknown message such as 123 may
        // cause a call or change the state.
        EXPECT_TRUE(run({888, 123}).empty()) << s;
        EXPECT_EQ(state(), s);
    }
    EXPECT_EQ(run({999}), std::vector<std::string>{"func_8008464C"});
}

TEST_F(SchedulerTest, ResetParksTheThread) {
    struct IdleReached {};
    stub_all(doubles, {MODES_S(func_800006E8)});
    // The parked thread would idle forever, so the idle hook throws. Its own exception type tells
    // parking apart from the Escape of a loop that ran out of messages.
    doubles.replace(&tarvo::kit::testing::idle_key, "idle", [](std::uint8_t*, cpu_context*) { throw IdleReached{}; });
    events.assign({555, 666});
    EXPECT_THROW(call_with_args(func_800846E0, ram, &ctx), IdleReached);
    EXPECT_EQ(names(), (std::vector<std::string>{"osRecvMesg_tarvo", "func_800006E8", "osViBlack_tarvo", "os_noop_entry", "idle"}));
    EXPECT_EQ(calls_of("osViBlack_tarvo")[0].a[0], 1u);
    // The retrace message behind the reset is still queued, which proves that the loop received
    // nothing after 555.
    EXPECT_EQ(events.size(), 1u);
}

}  // namespace
