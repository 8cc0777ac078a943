// Status reports and module ids, the object heaps, the game heaps, small record accessors and
// the record hooks.
#include "memory_fixture.hpp"

namespace {
using namespace memory_test;

// Base of three 8-byte slots: the code halfword at +0, the module byte at +2 and the key word at
// +4.
constexpr std::uint32_t kStatus = 0x800F17C8u;

class StatusTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    void SetUp() override {
        // The stop routine is replaced by a double that returns, so a fatal report can be counted
        // and the slots read afterwards. It must be passed -1.
        TARVO_REPLACE(doubles, func_80002BB0, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), 0xFFFFFFFFu); });
    }
    std::uint32_t code(std::uint32_t i) const { return load_u16(ram, kStatus + 8 * i); }
    std::uint32_t key(std::uint32_t i) const { return load_u32(ram, kStatus + 8 * i + 4); }
    std::size_t stops() const { return doubles.count("func_80002BB0"); }
};

// The id routine returns a byte counter and then advances it. Handing out id 0 also clears the
// status slots, and later ids leave them alone.
TEST_F(StatusTest, ModuleIdsAndTheFirstClear) {
    store_u32(ram, kStatus, 0x00050100u);
    store_u32(ram, kStatus + 4, 7);
    EXPECT_EQ(call(func_80077E90), 0u);
    EXPECT_EQ(code(0), 0u);
    EXPECT_EQ(key(0), 0u);
    EXPECT_EQ(call(func_80077E90), 1u);
    // Setting the counter byte to 255 makes the next call return 255 with code 9 kept; the call
    // after that wraps to 0 and clears again.
    store_u8(ram, 0x800C07B1u, 255);
    store_u16(ram, kStatus, 9);
    EXPECT_EQ(call(func_80077E90), 255u);
    EXPECT_EQ(code(0), 9u);
    EXPECT_EQ(call(func_80077E90), 0u) << "the counter wraps";
    EXPECT_EQ(code(0), 0u);
}

// The arguments are limit, module, key and code. A report is fatal when its code is below the
// limit.
TEST_F(StatusTest, ReportsFillSlotsAndStopWhenBelowTheLimit) {
    call(func_800781BC, 48, 3, 0, 60);
    // The same key reuses its slot, so code 61 and module 4 replace the first report and slot 1
    // stays empty. Key 0 is an ordinary key here.
    call(func_800781BC, 48, 4, 0, 61);
    EXPECT_EQ(code(0), 61u);
    EXPECT_EQ(load_u8(ram, kStatus + 2), 4u);
    EXPECT_EQ(code(1), 0u);
    EXPECT_EQ(stops(), 0u);
    call(func_800781BC, 29, 4, 0x10, 29);
    EXPECT_EQ(stops(), 0u) << "a code equal to the limit is not fatal";
    call(func_800781BC, 29, 4, 0x20, 28);
    EXPECT_EQ(stops(), 1u);
    // The fatal report was still stored, in the slot after keys 0 and 0x10.
    EXPECT_EQ(code(2), 28u);
    // A fourth key with three slots in use is fatal whatever its code.
    call(func_800781BC, 1, 4, 0x30, 100);
    EXPECT_EQ(stops(), 2u);
}

TEST_F(StatusTest, ReportUsesTheSlotTheFindRoutineGives) {
    std::vector<std::string> order;
    // This takes the place of the double from SetUp and logs the stop, so the comparison below
    // also proves that it happened exactly once.
    TARVO_REPLACE(doubles, func_80002BB0, [&](std::uint8_t*, cpu_context*) { order.push_back("stop"); });
    // The find routine is given the key and its answer is used as the slot address, so the report
    // must land in slot 0.
    TARVO_REPLACE(doubles, func_80077FD4, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x55u);
        set_ret(c, kStatus);
    });
    call(func_800781BC, 5, 1, 0x55, 4);
    EXPECT_EQ(order, std::vector<std::string>{"stop"});
    EXPECT_EQ(key(0), 0x55u);
}

TEST_F(StatusTest, QueryFindAndRemove) {
    // With a limit of 0 no code can be below it, so these reports only fill the slots.
    call(func_800781BC, 0, 1, 10, 100);
    call(func_800781BC, 0, 2, 20, 200);
    call(func_800781BC, 0, 3, 30, 300);
    EXPECT_EQ(call(func_80077EEC, 9, 20), 200u) << "another module id still gets the code";
    EXPECT_EQ(call(func_80077FD4, 30), kStatus + 16);
    // The table is full and 40 is not in it, so find returns 0. Once a slot is free, the same call
    // returns that slot for a new key.
    EXPECT_EQ(call(func_80077FD4, 40), 0u);
    // Removal closes the gap: key 30 moves from slot 2 down to slot 1, and the last slot is
    // cleared.
    call(func_80078054, 20);
    EXPECT_EQ(code(1), 300u);
    EXPECT_EQ(key(1), 30u);
    EXPECT_EQ(code(2), 0u);
    EXPECT_EQ(key(2), 0u);
    EXPECT_EQ(call(func_80077EEC, 2, 20), 0u);
    EXPECT_EQ(call(func_80077FD4, 40), kStatus + 16);
    // Removing an unknown key leaves slot 0 as it was.
    call(func_80078054, 99);
    EXPECT_EQ(code(0), 100u);
}

// Object heaps and game heaps, with the heap calls recorded.
class HeapUserTest : public MemoryTest {
protected:
    // Address the allocator double hands out. The double reads it at call time, so setting it to 0
    // in the middle of a test makes later allocations fail.
    std::uint32_t block = 0x80280000u;
    void SetUp() override {
        MemoryTest::SetUp();
        TARVO_REPLACE(doubles, func_8009BE94);
        TARVO_REPLACE(doubles, func_8009AD04, [this](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) != 0 ? block : 0); });
        // This double really fills guest memory, because the zeroing tests read the block back.
        TARVO_REPLACE(doubles, func_800162C0, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, static_cast<std::uint8_t>(reg_u32(c, a1)));
        });
        TARVO_REPLACE(doubles, func_8009B0AC);
        TARVO_REPLACE(doubles, func_800034F0);
        TARVO_REPLACE(doubles, func_8008498C);
        // Heap creation takes more than four arguments, so the later ones are read from the
        // caller's stack frame. An entry is added per creation, in the same order as the recorded
        // calls.
        TARVO_REPLACE(doubles, func_8009A948, [this](std::uint8_t* r, cpu_context* c) {
            stack.push_back({load_u32(r, reg_u32(c, sp) + 0x14), load_u32(r, reg_u32(c, sp) + 0x18)});
        });
        TARVO_REPLACE(doubles, func_8009ABDC);
        TARVO_REPLACE(doubles, func_8009ACCC);
        TARVO_REPLACE(doubles, func_8009BFE0);
        // A fixed id of 9 makes it visible wherever a routine passes on its registered module id.
        TARVO_REPLACE(doubles, func_80077E90, [](std::uint8_t*, cpu_context* c) { set_ret(c, 9); });
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;  // alignment and flags words
    std::vector<std::string> names() const { return doubles.call_names(); }
};

TEST_F(HeapUserTest, ObjectHeapsSetUpAndTakeDown) {
    // 255 stands here before registration, and the call replaces it with the id it was given.
    store_u8(ram, 0x800C09E0u, 255);
    call(func_8007E550);
    EXPECT_EQ(load_u8(ram, 0x800C09E0u), 9u);
    EXPECT_EQ(doubles.calls_of("func_8009BFE0")[0].a[0], 9u);
    EXPECT_EQ(doubles.calls_of("func_8009BFE0")[0].a[1], 2u);
    // The group table has one word per module id, so id 9 is at 9 * 4 = 36.
    store_u32(ram, kGroups + 36, 0x80270000u);
    call(func_8007E5B0, 4096);
    EXPECT_EQ(call(func_8007E608, 2048), 1u);
    // Entry 1 belongs to the second creation, heap 1 with 2048 bytes; the 4096-byte heap came
    // first.
    const auto creates = doubles.calls_of("func_8009A948");
    EXPECT_EQ(creates[1].a[0], 1u);
    EXPECT_EQ(creates[1].a[1], 9u);
    EXPECT_EQ(creates[1].a[2], 0x80270000u);
    EXPECT_EQ(creates[1].a[3], 2048u);
    EXPECT_EQ(stack[1].first & 0xFF, 1u);
    EXPECT_EQ(stack[1].second, 0u);
    EXPECT_EQ(load_u8(ram, 0x800F02F8u), 1u);
    // With the selected heap set to 0, the takedown below must still name heap 1, so it does not
    // take the number from this byte.
    store_u8(ram, 0x800F02F8u, 0);
    call(func_8007E664);
    EXPECT_EQ(load_u8(ram, 0x800F02F8u), 0u);
    for (const char* n : {"func_8009ABDC", "func_8009ACCC"}) {
        const auto c = doubles.calls_of(n)[0];
        EXPECT_EQ(c.a[0], 1u) << n;
        EXPECT_EQ(c.a[1], 9u) << n;
        EXPECT_EQ(c.a[2], 0x80270000u) << n;
    }
}

TEST_F(HeapUserTest, ObjectAllocationIsZeroedAndFreeClears) {
    store_u8(ram, 0x800C09E0u, 9);
    store_u8(ram, 0x800F02F8u, 1);
    // Fill the words at +0 and +8 beforehand: a request of 6 bytes clears the first word and the
    // upper half of the second, and must not reach +8.
    store_u32(ram, block, 0xFFFFFFFFu);
    store_u32(ram, block + 8, 0xFFFFFFFFu);
    EXPECT_EQ(call(func_8007E6B8, 6), block);
    EXPECT_EQ(load_u32(ram, block), 0u);
    EXPECT_EQ(load_u32(ram, block + 4) & 0xFFFF0000u, 0u);
    EXPECT_EQ(load_u32(ram, block + 8), 0xFFFFFFFFu);
    // The heap is selected by module id and by the current heap byte, 9 and 1, before the block is
    // requested.
    const auto sel = doubles.calls_of("func_8009BE94")[0];
    EXPECT_EQ(sel.a[0], 9u);
    EXPECT_EQ(sel.a[1], 1u);
    EXPECT_EQ(sel.a[2], 0u);
    EXPECT_EQ(doubles.calls_of("func_8009AD04")[0].a[1], 0u);
    const std::uint32_t word = 0x80100000u;
    store_u32(ram, word, block);
    // Free takes the address of the word that holds the pointer, so it can zero that word as well
    // as release the block.
    call(func_8007E7A0, word);
    EXPECT_EQ(doubles.calls_of("func_8009B0AC")[0].a[0], block);
    EXPECT_EQ(doubles.calls_of("func_8009B0AC")[0].a[1], 0u);
    EXPECT_EQ(load_u32(ram, word), 0u);
    // The word is now 0, so this call reports code 9 and does not reach the heap's free routine.
    call(func_8007E7A0, word);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].module, 5u);
    EXPECT_EQ(reports[0].code, 9u);
    EXPECT_EQ(doubles.count("func_8009B0AC"), 1u);
    EXPECT_EQ(names().back(), "func_80078054");
}

TEST_F(HeapUserTest, ObjectAllocationFailureStops) {
    store_u8(ram, 0x800C09E0u, 9);
    // Two ways to fail: first the heap is locked although a block is available, then it is
    // unlocked but the allocator returns 0. Both have to end in the same report and the same final
    // call.
    for (bool locked : {true, false}) {
        store_u8(ram, 0x800C09F0u, locked ? 1 : 0);
        block = locked ? 0x80280000u : 0;
        reports.clear();
        call(func_8007E6B8, 8);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].module, 5u);
        EXPECT_EQ(reports[0].id, 9u);
        EXPECT_EQ(reports[0].code, 6u);
        EXPECT_EQ(names().back(), "func_8008498C");
    }
    EXPECT_EQ(doubles.count("func_8009AD04"), 1u) << "a locked heap is not asked";
}

TEST_F(HeapUserTest, GameHeapAllocations) {
    store_u8(ram, 0x800C0A10u, 3);
    store_u8(ram, 0x800C0A11u, 255);
    // A size of 0 returns 0 before any other routine is called.
    EXPECT_EQ(call(func_80080184, 0), 0u);
    EXPECT_TRUE(names().empty());
    store_u32(ram, block, 0x12345678u);
    EXPECT_EQ(call(func_80080184, 4), block);
    EXPECT_EQ(load_u32(ram, block), 0u);
    // This allocator uses the selected heap byte as it stands, the next one adds 2 to it in byte
    // arithmetic, and the third uses heap 4 whatever is selected.
    EXPECT_EQ(doubles.calls_of("func_8009BE94")[0].a[1], 255u);
    EXPECT_EQ(call(func_80080218, 4), block);
    EXPECT_EQ(doubles.calls_of("func_8009BE94")[1].a[1], 1u) << "255 + 2 wraps to 1";
    store_u32(ram, block, 0x12345678u);
    EXPECT_EQ(call(func_800802B4, 4), block);
    // Unlike the first allocator, this one leaves the old contents in the block.
    EXPECT_EQ(load_u32(ram, block), 0x12345678u);
    EXPECT_EQ(doubles.calls_of("func_8009BE94")[2].a[1], 4u);
    // From here the allocator fails. The third routine hands the 0 back to its caller, while the
    // first prints a message and ends in func_8008498C.
    block = 0;
    EXPECT_EQ(call(func_800802B4, 4), 0u);
    call(func_80080184, 8);
    const auto msg = doubles.calls_of("func_800034F0")[0];
    EXPECT_EQ(msg.a[0], 0x800C7DB4u);
    EXPECT_EQ(msg.a[1], 0x800C7DD4u);
    EXPECT_EQ(msg.a[2], 204u);
    EXPECT_EQ(names().back(), "func_8008498C");
}

TEST_F(HeapUserTest, GameHeapSelectionAndRelease) {
    store_u8(ram, 0x800C0A10u, 255);
    call(func_8007FEE0);
    EXPECT_EQ(load_u8(ram, 0x800C0A10u), 9u);
    EXPECT_EQ(doubles.calls_of("func_8009BFE0")[0].a[1], 5u);
    // Heap number 5 and the special value 255 are accepted. The 6 that follows is reported with
    // code 2 and leaves the last accepted value, 255, in place.
    for (std::uint32_t n : {5u, 255u}) {
        call(func_80080044, n);
        EXPECT_EQ(load_u8(ram, 0x800C0A11u), n);
    }
    call(func_80080044, 6);
    EXPECT_EQ(load_u8(ram, 0x800C0A11u), 255u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].module, 4u);
    EXPECT_EQ(reports[0].code, 2u);
    EXPECT_EQ(reports[0].stack[3], 0x800C7DA0u);
    store_u32(ram, kGroups + 36, 0x80270000u);
    call(func_800800C8, 2);
    const auto c = doubles.calls_of("func_8009ACCC")[0];
    EXPECT_EQ(c.a[0], 2u);
    EXPECT_EQ(c.a[1], 9u);
    EXPECT_EQ(c.a[2], 0x80270000u);
}

TEST_F(HeapUserTest, GameHeapCreation) {
    store_u8(ram, 0x800C0A10u, 3);
    store_u32(ram, kGroups + 12, 0x80270000u);
    std::vector<std::uint8_t> fixed_flag;
    // This replaces the double from SetUp, so it has to record the stack words itself. It also
    // samples the fixed-area byte during the call, since that byte is 0 again by the time the
    // routine returns.
    TARVO_REPLACE(doubles, func_8009A948, [&](std::uint8_t* r, cpu_context* c) {
        stack.push_back({load_u32(r, reg_u32(c, sp) + 0x14), load_u32(r, reg_u32(c, sp) + 0x18)});
        fixed_flag.push_back(load_u8(r, 0x8001A3A4u));
    });
    // Heap 4 ignores the requested 77 bytes, takes 0xB5DC and is the one case with the byte set.
    // Heaps 2 and 3 are aligned to 8, the others here to 4. Heap 0x101 is cut to its low byte, 1.
    const struct {
        std::uint32_t n, size, want_size, align;
        std::uint8_t flag;
    } cases[] = {{2, 0x1000, 0x1000, 8, 0}, {3, 0x2000, 0x2000, 8, 0}, {4, 77, 0xB5DC, 4, 1}, {0, 0x3000, 0x3000, 4, 0},
                 {0x101, 0x40, 0x40, 4, 0}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& k = cases[i];
        call(func_8007FF34, k.n, k.size);
        const auto c = doubles.calls_of("func_8009A948").back();
        EXPECT_EQ(c.a[0], k.n & 0xFF) << "heap " << k.n;
        EXPECT_EQ(c.a[1], 3u);
        EXPECT_EQ(c.a[2], 0x80270000u);
        EXPECT_EQ(c.a[3], k.want_size) << "heap " << k.n;
        EXPECT_EQ(stack[i].first, k.align) << "heap " << k.n;
        EXPECT_EQ(stack[i].second, 13u);
        EXPECT_EQ(fixed_flag[i], k.flag) << "heap " << k.n;
        EXPECT_EQ(load_u8(ram, 0x8001A3A4u), 0u) << "the fixed-area byte is back to 0 after the call";
    }
}

TEST_F(HeapUserTest, RecordHooksAndTheOneTimeHeap) {
    EXPECT_EQ(call(func_80094CD0), 0x80094DBCu);
    // The stored word is the guest address of func_80094D5C, the record copy routine.
    EXPECT_EQ(load_u32(ram, 0x800C4424u), 0x80094D5Cu);
    // The two allocations get different addresses by size, so a 16-byte record cannot be mistaken
    // for the other kind.
    TARVO_REPLACE(doubles, func_80080184, [this](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 16 ? block : block + 0x40); });
    TARVO_REPLACE(doubles, func_800BF4E0, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0), 0); });
    // Put a nonzero value in the word so that its clearing by the initialiser is visible.
    store_u32(ram, block + 4, 7);
    EXPECT_EQ(call(func_80094D10), block);
    EXPECT_EQ(doubles.calls_of("func_800BF4E0")[0].a[0], block + 4);
    EXPECT_EQ(load_u32(ram, block + 4), 0u);
    EXPECT_EQ(load_u32(ram, block + 8), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, block + 12), 0xFFFFFFFFu);
    EXPECT_EQ(call(func_80094DD0), block + 0x40);
    // The second kind of record starts with the halfwords 0xFFFF and 0 in its first word.
    EXPECT_EQ(load_u32(ram, block + 0x40), 0xFFFF0000u);

    // 255 means not registered yet. The second call finds 9 there and must not ask for another id.
    store_u8(ram, 0x800C4430u, 255);
    call(func_80094E50);
    call(func_80094E50);
    EXPECT_EQ(load_u8(ram, 0x800C4430u), 9u);
    EXPECT_EQ(doubles.count("func_80077E90"), 1u);
    store_u32(ram, kGroups + 36, 0x80270000u);
    call(func_80094EA4);
    // The heap is created by the first call only; the repeat must not create it again.
    call(func_80094EA4);
    EXPECT_EQ(doubles.count("func_8009A948"), 1u);
    EXPECT_EQ(doubles.calls_of("func_8009BFE0")[0].a[2], 100000u);
    const auto cr = doubles.calls_of("func_8009A948")[0];
    EXPECT_EQ(cr.a[1], 9u);
    EXPECT_EQ(cr.a[2], 0x80270000u);
    EXPECT_EQ(cr.a[3], 1024u);
    EXPECT_EQ(stack[0], (std::pair<std::uint32_t, std::uint32_t>{4, 13}));
    EXPECT_EQ(doubles.calls_of("func_8009BE94")[0].a[0], 9u);
}

TEST_F(HeapUserTest, RecordCopyReadsThroughTheFirstWord) {
    // The double adds 1 to each word it copies, so a value that went through it differs from one
    // copied directly.
    TARVO_REPLACE(doubles, func_80087E6C, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < 36; i += 4) store_u32(r, reg_u32(c, a0) + i, load_u32(r, reg_u32(c, a1) + i) + 1);
    });
    const std::uint32_t src = 0x80100000u, dst = 0x80100020u, inner = 0x80100040u;
    // The first word of the source is a pointer. The routine must pass on its target, so the
    // destination starts with 0x99 + 1 = 0x9A and not with the address.
    ram.put_words(src, {inner, 2, 3, 4});
    store_u32(ram, inner, 0x99);
    call(func_80094D5C, dst, src);
    EXPECT_EQ(doubles.calls_of("func_80087E6C")[0].a[1], inner);
    EXPECT_EQ(load_u32(ram, dst), 0x9Au);
    // The other words come straight from the source record, without the added 1, although the
    // double writes 36 bytes.
    EXPECT_EQ(load_u32(ram, dst + 4), 2u);
    EXPECT_EQ(load_u32(ram, dst + 12), 4u);
}

TEST_F(MemoryTest, RecordAccessors) {
    const std::uint32_t r = 0x80100000u;
    // 0xCDCDCDCD counts as no record, just like 0. The value left in a0 tells the two apart, 1 for
    // the pattern and 0 for null, and is checked as part of the result.
    set_reg(&ctx, a0, 0xCDCDCDCDu);
    EXPECT_TRUE(call_checked(func_80094C10, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), 0u);
    EXPECT_EQ(reg_u32(&ctx, a0), 1u);
    EXPECT_EQ(call(func_80094C10, 0), 0u);
    EXPECT_EQ(reg_u32(&ctx, a0), 0u);
    EXPECT_EQ(call(func_80094C10, r), 1u);
    // Setter and getter i share the word at 4 * i, so both arrays must stay in the same order.
    const TranslatedFunc setters[] = {func_80094C34, func_80094C44, func_80094C54, func_80094C64};
    const TranslatedFunc getters[] = {func_80094C2C, func_80094C3C, func_80094C4C, func_80094C5C};
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Values with the top bit set show that a getter returns the word sign-extended to 64
        // bits.
        call(setters[i], r, 0x80000000u + i);
        EXPECT_EQ(load_u32(ram, r + 4 * i), 0x80000000u + i);
        EXPECT_EQ(reg_s64(&ctx, v0) == 0, false);
        EXPECT_EQ(call(getters[i], r), 0x80000000u + i);
        EXPECT_EQ(reg_s64(&ctx, v0), static_cast<std::int32_t>(0x80000000u + i)) << "sign-extended";
    }
    // These two set the upper and lower halfword of one word and drop higher bits: 0x12345 leaves
    // 0x2345 and 0x18000 leaves 0x8000.
    call(func_80094E04, r, 0x12345);
    call(func_80094E14, r, 0x18000);
    EXPECT_EQ(load_u32(ram, r), 0x23458000u);
    EXPECT_EQ(call(func_80094E0C, r), 0x8000u);
    // The halfword getter zero-extends, so 0x8000 stays positive.
    EXPECT_EQ(reg_s64(&ctx, v0), 0x8000);
    // Flag tests through the record's +0xC pointer.
    const std::uint32_t flags = 0x80100100u;
    store_u16(ram, flags + 2, 0x0005);
    // Every bit of the mask must be set: 5 passes against 5, but 7 fails because bit 1 is clear.
    // The mask is cut to 16 bits, so 0x10000 becomes 0, which passes even with a null pointer. For
    // a nonzero mask, 0 and 0xFFFFFFFF both mean that there are no flags.
    const struct {
        std::uint32_t ptr, mask, want;
    } cases[] = {{flags, 0x0005, 1}, {flags, 0x0007, 0}, {flags, 0x10000, 1}, {0, 0, 1}, {0, 1, 0}, {0xFFFFFFFFu, 1, 0}};
    for (const auto& c : cases) {
        store_u32(ram, r + 0xC, c.ptr);
        EXPECT_EQ(call(func_80094C6C, r, c.mask), c.want) << std::hex << c.ptr << " " << c.mask;
    }
    // This variant is given the flags address itself, not a record that points to it.
    EXPECT_EQ(call(func_80094E1C, flags, 0), 1u);
}

}  // namespace
