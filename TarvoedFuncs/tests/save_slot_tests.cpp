// Save slots on the controller pak: the slot table, the buffer state and the load, write and
// delete operations against a scripted pak layer, including a pak pulled mid-operation and a
// pak that never stops asking to try again.
#include <deque>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// The table is packed tightly: names take 10 bytes per slot, and the file byte of a fourth slot
// would fall on the counter at kFiles + 3. The buffer of 192 bytes starts at an odd address right
// after the state byte, and kLoaded is its last byte.
constexpr std::uint32_t kNames = 0x800E6180u, kNamesCopy = 0x800C061Cu, kFiles = 0x800E61A4u, kCounter = 0x800E61A7u,
                        kTableWord = 0x800E61A0u, kState = 0x800BF800u, kBuffer = 0x800BF801u, kLoaded = 0x800BF8C0u,
                        kPak = 0x8001A17Eu, kSecondName = 0x800C6190u;

// The doubles play a pak layer that answers from scripted queues, while the slot table and the
// buffer live in emulated memory where the tests set and check them.
class SaveSlotTest : public ModesTest {
protected:
    // The pak state that the next refreshes report (the last value repeats).
    std::deque<std::uint8_t> pak_after_refresh{1};
    // Result 0 means success. Other values either ask for another attempt or end the operation,
    // depending on the value and on the call.
    std::deque<std::uint32_t> read_results, delete_results, create_results;
    std::uint8_t created_file = 9;

    // The last value stays in the queue and repeats, so {4, 0} is one retry followed by success
    // and {2} is an endless retry. The queue must not be empty.
    static std::uint32_t next(std::deque<std::uint32_t>& q) {
        const std::uint32_t r = q.front();
        if (q.size() > 1) q.pop_front();
        return r;
    }

    void SetUp() override {
        store_u8(ram, kPak, 1);
        TARVO_REPLACE(doubles, func_800980B0, [this](std::uint8_t* r, cpu_context*) {
            // A refresh is the point where the scripted pak can vanish: it overwrites the presence
            // byte that the code under test reads.
            store_u8(r, kPak, pak_after_refresh.front());
            if (pak_after_refresh.size() > 1) pak_after_refresh.pop_front();
        });
        TARVO_REPLACE(doubles, func_80096AB0, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), 192u);
            set_ret(c, next(read_results));
        });
        TARVO_REPLACE(doubles, func_80097304, [this](std::uint8_t*, cpu_context* c) { set_ret(c, next(delete_results)); });
        TARVO_REPLACE(doubles, func_80096F34, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, sp);
            EXPECT_EQ(load_u32(r, s + 0x10), 192u);
            const std::uint32_t res = next(create_results);
            // The sixth argument, at sp + 0x14, points to where the new file number goes. It is
            // written on success only, so a failed create leaves the slot's byte alone.
            if (res == 0) store_u8(r, load_u32(r, s + 0x14), created_file);
            set_ret(c, res);
        });
        read_results = {0};
        delete_results = {0};
        create_results = {0};
        // Slots start in use, with files 1, 2 and 3. Table indices count from 0 while most slot
        // operations take 1 to 3, so slot number 2 is index 1 here.
        for (std::uint32_t i = 0; i < 3; ++i) use_slot(i, static_cast<std::uint8_t>(i + 1));
    }
    void use_slot(std::uint32_t i, std::uint8_t file) {
        for (std::uint32_t k = 0; k < 9; ++k) store_u8(ram, kNames + 10 * i + k, static_cast<std::uint8_t>('A' + i));
        store_u8(ram, kNames + 10 * i + 9, 0);
        store_u8(ram, kFiles + i, file);
    }
    // An empty slot holds nine bytes of 33, a terminator and file -1. Tests free a slot by storing
    // that same -1 as 0xFF.
    void expect_empty(std::uint32_t i) {
        for (std::uint32_t k = 0; k < 9; ++k) EXPECT_EQ(load_u8(ram, kNames + 10 * i + k), 33u) << "slot " << i;
        EXPECT_EQ(load_u8(ram, kNames + 10 * i + 9), 0u);
        EXPECT_EQ(load_s8(ram, kFiles + i), -1) << "slot " << i;
    }
    void expect_all_empty() {
        for (std::uint32_t i = 0; i < 3; ++i) expect_empty(i);
        EXPECT_EQ(load_u8(ram, kCounter), 0u);
    }
};

TEST_F(SaveSlotTest, NamedSlotIsWrittenToBothTables) {
    // Eleven letters are longer than the field, so the name is cut to nine, MARLOWDRA, and the
    // tenth byte is the terminator.
    ram.put_bytes(0x80200000u, {'M', 'A', 'R', 'L', 'O', 'W', 'D', 'R', 'A', 'K', 'E', 0});
    // This function takes a zero-based index, so 1 addresses the second slot. Only the low byte of
    // 0x1234 fits in the file table.
    call(func_8003CB6C, 1, 0x1234u, 0x80200000u);
    for (const std::uint32_t t : {kNames, kNamesCopy}) {
        for (std::uint32_t k = 0; k < 9; ++k) EXPECT_EQ(load_u8(ram, t + 10 + k), std::uint8_t("MARLOWDRA"[k]));
        EXPECT_EQ(load_u8(ram, t + 19), 0u);
    }
    EXPECT_EQ(load_u8(ram, kFiles + 1), 0x34u);
    EXPECT_EQ(load_u8(ram, kFiles + 2), 3u) << "the next slot is untouched";
    call(func_8003CB6C, 3, 7, 0x80200000u);  // no fourth slot
    // This address is also the counter, so an unchecked index of 3 would leave 7 in it.
    EXPECT_EQ(load_u8(ram, kFiles + 3), 0u);
}

TEST_F(SaveSlotTest, CounterWrapsAndResetClearsTable) {
    store_u8(ram, kCounter, 254);
    EXPECT_EQ(call(func_8003CC1C), 255u);
    EXPECT_EQ(call(func_8003CC1C), 0u);
    store_u8(ram, kCounter, 5);
    store_u32(ram, kTableWord, 77);
    // A reset clears the table word as well, unlike the clearing after a lost pak, which keeps it.
    call(func_8003CC34);
    expect_all_empty();
    EXPECT_EQ(load_u32(ram, kTableWord), 0u);
}

TEST_F(SaveSlotTest, StartUpTakesThePakOrNoPakStep) {
    stub_all(doubles, {MODES_S(func_8007838C), MODES_S(func_80098028), MODES_S(func_80097944)});
    for (const std::uint8_t pak : {1, 0}) {
        // A new set of doubles for each pass keeps its call list down to that pass, so the whole
        // order of calls can be compared.
        Doubles d;
        stub_all(d, {MODES_S(func_8003CC34), MODES_S(func_8007838C), MODES_S(func_80098028), MODES_S(func_80097944),
                     MODES_S(func_800980B0)});
        store_u8(ram, kPak, pak);
        EXPECT_EQ(call(func_8003CCDC), 1u);
        const std::vector<std::string> want = {"func_8003CC34", "func_8007838C", "func_8007838C", "func_80098028",
                                               pak ? "func_800980B0" : "func_80097944"};
        EXPECT_EQ(d.call_names(), want);
        // Start-up refreshes with argument 0, while the later refresh function passes 1.
        if (pak) { EXPECT_EQ(d.calls_of("func_800980B0")[0].a[0], 0u); }
    }
}

TEST_F(SaveSlotTest, RefreshReturnsCounterOrClearsTable) {
    store_u8(ram, kCounter, 0xFE);
    store_u32(ram, kTableWord, 5);
    // The byte 0xFE is sign-extended to -2. A caller that expects 0 to 255 would misread counters
    // from 128 up.
    EXPECT_EQ(call(func_8003CD40), 0xFFFFFFFEu) << "the counter as a signed byte";
    EXPECT_EQ(doubles.calls_of("func_800980B0")[0].a[0], 1u);
    // The pak is present when the call starts and gone after the refresh, which empties the slots
    // and the counter and returns 0.
    pak_after_refresh = {0};
    EXPECT_EQ(call(func_8003CD40), 0u);
    expect_all_empty();
    EXPECT_EQ(load_u32(ram, kTableWord), 5u);
    use_slot(0, 1);
    const std::size_t refreshes = doubles.count("func_800980B0");
    EXPECT_EQ(call(func_8003CD40), 0u) << "no pak: nothing to refresh";
    // The presence byte is already 0 from the step before, so the function returns without asking
    // the pak again.
    EXPECT_EQ(doubles.count("func_800980B0"), refreshes);
}

TEST_F(SaveSlotTest, SlotInUseNeedsPakAndFile) {
    // Index 1 is slot number 2. The numbers 0 and 4 lie outside the table and must be refused,
    // since 4 would read the counter as a file number.
    store_u8(ram, kFiles + 1, 0xFF);
    EXPECT_EQ(call(func_8003D674, 1), 1u);
    EXPECT_EQ(call(func_8003D674, 2), 0u);
    EXPECT_EQ(call(func_8003D674, 0), 0u);
    EXPECT_EQ(call(func_8003D674, 4), 0u);
    store_u8(ram, kPak, 0);
    EXPECT_EQ(call(func_8003D674, 1), 0u);
}

TEST_F(SaveSlotTest, LoadRetriesUntilReadOrGivenUp) {
    // For reads, 1, 2 and 3 lead to another attempt and 6 ends the load. The case {3, 1, 0}
    // therefore takes three reads, and {2, 6} fails on the second.
    const struct {
        std::deque<std::uint32_t> reads;
        std::uint32_t result, attempts;
    } cases[] = {{{0}, 1, 1}, {{3, 1, 0}, 1, 3}, {{6}, 0, 1}, {{2, 6}, 0, 2}};
    for (const auto& k : cases) {
        Doubles d;
        TARVO_REPLACE(d, func_800980B0);
        std::vector<std::array<std::uint32_t, 4>> seen;
        // The queue is copied because next() removes entries and the case table is const.
        std::deque<std::uint32_t> reads = k.reads;
        TARVO_REPLACE(d, func_80096AB0, [&](std::uint8_t* r, cpu_context* c) {
            seen.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), load_u32(r, reg_u32(c, sp) + 0x10)});
            set_ret(c, next(reads));
        });
        store_u8(ram, kState, 255);
        // The read double puts nothing in the buffer, so a 0 found here later was stored by the
        // load itself. After a failed load the state and this byte keep their old values.
        store_u8(ram, kLoaded, 4);
        EXPECT_EQ(call(func_8003D6A0, 2), k.result);
        ASSERT_EQ(seen.size(), k.attempts);
        for (const auto& s : seen) EXPECT_EQ(s, (std::array<std::uint32_t, 4>{0, 2, kBuffer, 192}));
        EXPECT_EQ(d.calls()[0].a[3], 0u);
        EXPECT_EQ(load_u8(ram, kState), k.result ? 0u : 255u);
        EXPECT_EQ(load_u8(ram, kLoaded), k.result ? 0u : 4u);
    }
}

TEST_F(SaveSlotTest, UnusedSlotIsNotTouched) {
    store_u8(ram, kFiles + 2, 0xFF);
    EXPECT_EQ(call(func_8003D6A0, 3), 0u);
    EXPECT_EQ(call(func_8003D2D8, 3), 0u);
    EXPECT_EQ(call(func_8003D7E8, 3), 0u);
    // The pak is present, yet a free slot ends all three operations before even a refresh is made.
    EXPECT_TRUE(doubles.calls().empty());
}

// Writing deletes the old file first and then creates a new one, each with its own retries. The
// operation has to remember that the delete is done, or a repeated create would delete again.
TEST_F(SaveSlotTest, WriteReplacesTheOldFile) {
    delete_results = {4, 0};  // the first delete asks to try again
    create_results = {1, 0};  // so does the first create
    created_file = 12;
    EXPECT_EQ(call(func_8003D45C, 2), 1u);
    EXPECT_EQ(doubles.count("func_80097304"), 2u) << "the deleted file is not deleted again";
    for (const auto& c : doubles.calls_of("func_80097304")) {
        EXPECT_EQ(c.a[0], 0u);
        EXPECT_EQ(c.a[1], 2u);
    }
    const auto creates = doubles.calls_of("func_80096F34");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].a[0], 0u);
    EXPECT_EQ(creates[0].a[1], kNames + 10);
    // The names are passed by address: the slot's own name in the table and a second, fixed one.
    EXPECT_EQ(creates[0].a[2], kSecondName);
    EXPECT_EQ(creates[0].a[3], kBuffer);
    // The slot now holds the number that the create call reported, which need not be the old one.
    EXPECT_EQ(load_u8(ram, kFiles + 1), 12u);
}

TEST_F(SaveSlotTest, WriteToFreeSlotCreatesAndFailsAboveTwo) {
    store_u8(ram, kFiles + 0, 0xFF);
    // For a create, 3 ends the operation at once, although the same value makes a read try again.
    create_results = {3};
    EXPECT_EQ(call(func_8003D45C, 1), 0u);
    EXPECT_EQ(doubles.count("func_80097304"), 0u);
    EXPECT_EQ(doubles.count("func_80096F34"), 1u);
    store_u8(ram, kPak, 0);
    EXPECT_EQ(call(func_8003D45C, 1), 0u) << "no pak";
    EXPECT_EQ(doubles.count("func_80096F34"), 1u);
}

TEST_F(SaveSlotTest, DeleteEmptiesTheSlot) {
    // Two retries and a success make three calls. They carry the file number, which equals the
    // slot number only because of how SetUp fills the table.
    delete_results = {1, 1, 0};
    EXPECT_EQ(call(func_8003D7E8, 3), 1u);
    EXPECT_EQ(doubles.count("func_80097304"), 3u);
    EXPECT_EQ(doubles.calls_of("func_80097304")[0].a[1], 3u);
    expect_empty(2);
    EXPECT_EQ(load_s8(ram, kFiles + 0), 1) << "other slots kept";
}

TEST_F(SaveSlotTest, PulledPakClearsTheWholeTable) {
    const struct {
        const char* name;
        TranslatedFunc f;
    } ops[] = {{"load", func_8003D6A0}, {"write", func_8003D45C}, {"delete", func_8003D2D8}};
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        // The previous operation emptied the table and used up the refresh script, so the state is
        // rebuilt for each one.
        for (std::uint32_t i = 0; i < 3; ++i) use_slot(i, static_cast<std::uint8_t>(i + 1));
        store_u8(ram, kPak, 1);
        store_u8(ram, kCounter, 3);
        // Each result asks for another attempt, so the operation is still retrying when the second
        // refresh reports the pak gone. That must end the loop and clear every slot, not just the
        // one in use.
        read_results = {2};
        delete_results = {2};
        create_results = {1};
        pak_after_refresh = {1, 0};  // the pak goes away at the second refresh
        EXPECT_EQ(call(op.f, 1), 0u);
        expect_all_empty();
    }
}

// A damaged pak that answers "try again" for ever: every operation gives up after a bounded
// number of attempts and reports failure, keeping the slot.
TEST_F(SaveSlotTest, EndlessRetryIsBounded) {
    // One-entry queues repeat for ever, and the pak stays present, so the operations can end only
    // through their own limit on attempts.
    read_results = {2};
    delete_results = {2};
    create_results = {1};
    EXPECT_EQ(call(func_8003D6A0, 1), 0u);
    EXPECT_EQ(call(func_8003D2D8, 1), 0u);
    EXPECT_EQ(call(func_8003D45C, 1), 0u);
    // With the slot free there is nothing to delete, so this write gets to the create loop. The
    // write to slot 1 above meets the endless delete first.
    store_u8(ram, kFiles + 1, 0xFF);
    EXPECT_EQ(call(func_8003D45C, 2), 0u);
    EXPECT_LE(doubles.count("func_80096AB0"), 64u);
    // Two operations, the delete and the write to slot 1, use this call, hence twice the limit of
    // 64.
    EXPECT_LE(doubles.count("func_80097304"), 128u);
    EXPECT_LE(doubles.count("func_80096F34"), 64u);
    // The file is kept: giving up says nothing about whether it is still on the pak.
    EXPECT_EQ(load_s8(ram, kFiles + 0), 1);
}

TEST_F(SaveSlotTest, BufferStateAndChecks) {
    EXPECT_EQ(call(func_8003D954), 255u);
    EXPECT_EQ(load_u8(ram, kState), 255u);
    TARVO_REPLACE(doubles, func_8007DE74, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x100u); });
    EXPECT_EQ(call(func_8003CFF4), 0u) << "empty buffer: no unpack";
    EXPECT_EQ(doubles.count("func_8007DE74"), 0u);
    // The lambda reads check by reference, so the later assignment changes its answer. Only the
    // low byte counts: 0x201 gives 1 and is accepted, 2 is refused.
    std::uint32_t check = 0x201;
    TARVO_REPLACE(doubles, func_8007DE48, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kBuffer);
        set_ret(c, check);
    });
    EXPECT_EQ(call(func_8003CFB0), 1u) << "low byte 1 accepts";
    EXPECT_EQ(load_u8(ram, kState), 0u);
    // State 0 now lets the unpack call happen. Its result 0x100 is cut to the low byte, so the
    // function returns 0 although the full word is not zero.
    EXPECT_EQ(call(func_8003CFF4), 0u) << "low byte of the unpack result is 0";
    EXPECT_EQ(doubles.calls_of("func_8007DE74").at(0).a[0], kBuffer);
    store_u8(ram, kState, 255);
    check = 2;
    EXPECT_EQ(call(func_8003CFB0), 0u);
    // A refused check leaves the buffer marked empty.
    EXPECT_EQ(load_u8(ram, kState), 255u);
    EXPECT_EQ(call(func_8003CFEC), 1u);
    EXPECT_EQ(call(func_8003D030), 0u);
}

TEST_F(SaveSlotTest, BufferCopiesToAnyAlignment) {
    // Multiplying by the odd number 7 gives 192 different bytes, so a byte that is shifted or
    // copied twice cannot go unnoticed.
    for (std::uint32_t i = 0; i < 192; ++i) store_u8(ram, kBuffer + i, static_cast<std::uint8_t>(i * 7 + 1));
    // The guard byte sits right behind the target and shows whether the copy writes more than 192
    // bytes.
    store_u8(ram, 0x80200003u + 192, 0xEE);
    // Source and target both start at odd addresses, with remainders 1 and 3 modulo 4, so they
    // cannot be brought to word alignment together.
    call(func_8003D808, 0x80200003u);
    for (std::uint32_t i = 0; i < 192; ++i) ASSERT_EQ(load_u8(ram, 0x80200003u + i), static_cast<std::uint8_t>(i * 7 + 1));
    EXPECT_EQ(load_u8(ram, 0x80200003u + 192), 0xEEu);
}

}  // namespace
