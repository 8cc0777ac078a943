// The command list: chunked fetching, dispatch through the game's table and its failure, and
// the buffer and parameter commands.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/testing/regex.hpp"
#include "asp_harness.hpp"

namespace {

using namespace asp_test;

// Runs short command lists through the microcode and checks the bytes they leave in DMEM and
// console RAM. A test may pass its own MicrocodeData, which sets the DMEM contents the run starts
// from: dispatch entries, buffer contents or guard bytes that show stray writes. A return value of
// 1 from run_task is the normal end of a list, and 3 is an unknown jump target. Buffer offsets in
// commands count from DMEM 0x5C0, and segment n is kept at 0x320 + 4 x n.
class CommandListTest : public ::testing::Test {
protected:
    // DMEM is one global that outlives a test, while ConsoleRam is a member and so is new for each
    // one.
    void SetUp() override { clear_dmem(); }
    ConsoleRam ram;
};

// A short list that leaves a mark in console RAM: fill a buffer through a load, move part of
// it, save it.
std::vector<Command> marking_commands() {
    // The load puts 0x40 bytes at 0x5C0, the move copies the first 16 to 0x5E0, and the save
    // writes 0x60 bytes to 0x100400. Saved bytes 0x20-0x2F therefore repeat bytes 0x00-0x0F, which
    // shows that the move ran between load and save.
    return {
        cmd(op_segment, 0, 0, halves(0x0300, 0x0000) | 0x00000000u),      // segment 3 = 0x000000
        cmd(op_segment, 0, 0, 0x05100000u),                                 // segment 5 = 0x100000
        cmd(op_setbuff, 0, 0x0000, halves(0x0100, 0x0040)),
        cmd(op_load, 0, 0, 0x05000000u),
        cmd(op_move, 0, 0x0000, halves(0x0020, 0x0010)),
        cmd(op_setbuff, 0, 0x0000, halves(0x0000, 0x0060)),
        cmd(op_save, 0, 0, 0x05000400u),
    };
}

TEST_F(CommandListTest, FortyOneCommandsInTwoTransfersActLikeAShortList) {
    for (std::uint32_t i = 0; i < 0x40; ++i) tarvo::rdram_write_u8(ram, 0x80100000 + i, static_cast<std::uint8_t>(0xA0 + i));
    ASSERT_EQ(run_task(ram, marking_commands()), 1u);
    const auto short_result = ram_bytes(ram, 0x80100400, 0x60);

    // A second RAM image, so that the long list cannot pass on bytes the short one saved.
    ConsoleRam ram2;
    for (std::uint32_t i = 0; i < 0x40; ++i) tarvo::rdram_write_u8(ram2, 0x80100000 + i, static_cast<std::uint8_t>(0xA0 + i));
    // 34 no-ops plus the 7 marking commands make 41, or 328 bytes: one full chunk of 320 and a
    // second of 8. Only the save falls into the second chunk.
    std::vector<Command> list(34, cmd(op_noop, 0, 0, 0));
    for (const Command& c : marking_commands()) list.push_back(c);
    ASSERT_EQ(list.size(), 41u);
    clear_dmem();
    ASSERT_EQ(run_task(ram2, list), 1u);
    EXPECT_EQ(ram_bytes(ram2, 0x80100400, 0x60), short_result);
    // The 41st command came in a second transfer of 8 bytes to 0x380; the rest of the first
    // chunk is still there.
    const Command last = list.back();
    EXPECT_EQ(tarvo::rsp::dmem_u32(dmem(), 0x380), last.w0);
    EXPECT_EQ(tarvo::rsp::dmem_u32(dmem(), 0x384), last.w1);
    // Slot 1 of the chunk buffer: a second transfer longer than the 8 bytes left would have
    // overwritten it.
    EXPECT_EQ(tarvo::rsp::dmem_u32(dmem(), 0x388), list[1].w0);
    // The moved bytes: source 0x5C0.. (16 bytes) to 0x5E0.
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(short_result[0x20 + i], 0xA0 + i);
}

TEST_F(CommandListTest, UnknownJumpTargetPrintsTheTargetAndARegisterDumpAndExits3) {
    MicrocodeData data;
    data.u16(0x010 + 2 * 20, 0x1000);      // opcode 20 dispatches to an unknown target
    data.u16(0x010 + 2 * 21, 0x0118);      // low 12 bits with bit 12 set: the no-op handler
    // The first command shows that a replaced table entry is used and that the list goes on after
    // it; the second one fails.
    const std::vector<Command> list = {
        cmd(21, 0, 0, 0),
        cmd(0x80 | 20, 0x12, 0x3456, 0x789ABCDEu),  // bit 31 of the opcode is ignored
        cmd(op_segment, 0, 0, 0x01ABCDEFu),          // never runs
    };
    ::testing::internal::CaptureStdout();
    const std::uint32_t reason = run_task(ram, list, data);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(reason, 3u);
    // Only the predictable registers are fixed: r1 is the jump target, r24 and r25 are the failing
    // command's two words, with the opcode byte 0x80 | 20 = 0x94 still unmasked, and r27 is 8,
    // equal to the size of the one command not run. The others may hold any value.
    EXPECT_TRUE(std::regex_match(out, std::regex(std::string(
        "Unhandled jump target 0x1000 in microcode aspMain_run, coming from \\[TarvoedFuncs/aspMain_rsp:[0-9]+\\]\n"
        "Register dump: r0  = 00000000 r1  = 00001000 r2  = [0-9A-F]{8} r3  = [0-9A-F]{8} r4  = [0-9A-F]{8} "
        "r5  = 000010C0 r6  = [0-9A-F]{8} r7  = [0-9A-F]{8}\n"
        "               r8  = [0-9A-F]{8} r9  = [0-9A-F]{8} r10 = [0-9A-F]{8} r11 = [0-9A-F]{8} r12 = [0-9A-F]{8} "
        "r13 = [0-9A-F]{8} r14 = [0-9A-F]{8} r15 = [0-9A-F]{8}\n"
        "               r16 = [0-9A-F]{8} r17 = [0-9A-F]{8} r18 = [0-9A-F]{8} r19 = [0-9A-F]{8} r20 = [0-9A-F]{8} "
        "r21 = [0-9A-F]{8} r22 = [0-9A-F]{8} r23 = [0-9A-F]{8}\n"
        "               r24 = 94123456 r25 = 789ABCDE r26 = [0-9A-F]{8} r27 = 00000008 r28 = [0-9A-F]{8} "
        "r29 = [0-9A-F]{8} r30 = 00000000 r31 = [0-9A-F]{8}\n"))))
        << out;
    // The command after the failing one did not run.
    EXPECT_EQ(tarvo::rsp::dmem_u32(dmem(), 0x324), 0u);
}

TEST_F(CommandListTest, AnEmptyListRunsNothing) {
    // The chunk buffer holds a set-segment command left by the microcode data; it must not run.
    MicrocodeData data;
    // If it ran, it would store 0x00ABCDEF for segment 2 at 0x328, the word checked below.
    const Command stale = cmd(op_segment, 0, 0, 0x02ABCDEFu);
    for (int i = 0; i < 4; ++i) {
        // DMEM words are stored high byte first, so byte 0 takes the top 8 bits.
        data.bytes[0x380 + i] = static_cast<std::uint8_t>(stale.w0 >> (24 - 8 * i));
        data.bytes[0x384 + i] = static_cast<std::uint8_t>(stale.w1 >> (24 - 8 * i));
    }
    EXPECT_EQ(run_task(ram, {}, data), 1u);
    EXPECT_EQ(tarvo::rsp::dmem_u32(dmem(), 0x328), 0u);
}

TEST_F(CommandListTest, SetSegmentIsUnmaskedAndResolvesAddresses) {
    // Segment 16 goes to 0x320 + 64 = 0x360, past the sixteen ordinary entries. A number masked to
    // four bits would have changed segment 0 instead.
    ASSERT_EQ(run_task(ram, {cmd(op_segment, 0, 0, 0x10ABCDEFu), cmd(op_segment, 0, 0, 0x0F123456u)}), 1u);
    // Segment 16 lies on the input and output buffer addresses.
    EXPECT_EQ(tarvo::rsp::dmem_u32(dmem(), 0x360), 0x00ABCDEFu);
    EXPECT_EQ(tarvo::rsp::dmem_u32(dmem(), 0x35C), 0x00123456u);
    // Segment 0 is 0 after the first chunk even when the microcode data says otherwise.
    MicrocodeData data;
    data.u16(0x320, 0x1234);
    ASSERT_EQ(run_task(ram, {cmd(op_noop, 0, 0, 0)}, data), 1u);
    EXPECT_EQ(tarvo::rsp::dmem_u32(dmem(), 0x320), 0u);
}

TEST_F(CommandListTest, ClearBufferAndDmemMoveWorkInWholeBlocks) {
    struct Case {
        std::uint16_t offset, count;
        std::uint32_t bytes;
    };
    // Counts round up to 16 but start offsets are not aligned: offset 6 with count 16 clears
    // exactly 0x5C6-0x5D5.
    const Case clears[] = {{0x000, 0, 0}, {0x000, 1, 16}, {0x000, 17, 32}, {0x006, 16, 16}};
    for (const Case& c : clears) {
        MicrocodeData data;
        // The 0xEE fill begins 16 bytes before the buffer and runs past the longest clear, so a
        // write on either side shows.
        for (std::uint32_t i = 0x5B0; i < 0x620; ++i) data.bytes[i] = 0xEE;
        ASSERT_EQ(run_task(ram, {cmd(op_clear, 0, c.offset, c.count)}, data), 1u);
        for (std::uint32_t a = 0x5B0; a < 0x620; ++a) {
            const std::uint32_t start = 0x5C0 + c.offset;
            const bool cleared = a >= start && a < start + c.bytes;
            EXPECT_EQ(dmem_byte(a), cleared ? 0 : 0xEE) << "count " << c.count << " address " << a;
        }
    }
    // A count of 20 moves 32 bytes, so bytes 20-31 arrive too; those after them stay 0 from the
    // data image.
    const Case moves[] = {{0, 0, 0}, {0, 16, 16}, {0, 20, 32}};
    for (const Case& c : moves) {
        MicrocodeData data;
        for (std::uint32_t i = 0; i < 0x40; ++i) data.bytes[0x5C0 + i] = static_cast<std::uint8_t>(i + 1);
        ASSERT_EQ(run_task(ram, {cmd(op_move, 0, 0x0000, halves(0x0100, c.count))}, data), 1u);
        for (std::uint32_t i = 0; i < 0x40; ++i) {
            EXPECT_EQ(dmem_byte(0x6C0 + i), i < c.bytes ? i + 1 : 0) << "count " << c.count << " byte " << i;
        }
    }
    // Overlapping forward move: each block reads what the previous block wrote.
    MicrocodeData data;
    for (std::uint32_t i = 0; i < 16; ++i) data.bytes[0x5C0 + i] = static_cast<std::uint8_t>(i + 1);
    // The 48 bytes go as three blocks, 0x5C0 to 0x5D0, 0x5D0 to 0x5E0 and 0x5E0 to 0x5F0, so the
    // first 16 bytes spread over all 64. Reading the whole source first would leave zeros from
    // 0x5E0 on.
    ASSERT_EQ(run_task(ram, {cmd(op_move, 0, 0x0000, halves(0x0010, 48))}, data), 1u);
    for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(dmem_byte(0x5C0 + i), (i % 16) + 1) << i;
}

TEST_F(CommandListTest, BufferAddressesWrapAtTheEndOfDmem) {
    // Clear from 0xFF8 (offset 0xA38): the second half of the block lands on 0x000-0x007.
    ASSERT_EQ(run_task(ram, {cmd(op_clear, 0, 0x0A38, 16)}), 1u);
    for (std::uint32_t a = 0xFF8; a < 0x1008; ++a) EXPECT_EQ(dmem_byte(a), 0) << a;
    EXPECT_EQ(dmem_s16(0x00C), mix_k);  // the constant vector past the cleared bytes
    // Move from 0x5C0 to 0xFFC: bytes 4-15 continue at 0x000.
    MicrocodeData data;
    for (std::uint32_t i = 0; i < 16; ++i) data.bytes[0x5C0 + i] = static_cast<std::uint8_t>(0x30 + i);
    // 0x5C0 + 0xA3C = 0xFFC, so four bytes fit before the end and the other twelve go to
    // 0x000-0x00B.
    ASSERT_EQ(run_task(ram, {cmd(op_move, 0, 0x0000, halves(0x0A3C, 16))}, data), 1u);
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(dmem_byte(0xFFC + i), 0x30 + i) << i;
}

TEST_F(CommandListTest, SetBuffersAndSetVolumeStoreTheirParameters) {
    // With flags 0 the third value is a count and is stored as given, 0x150. With flag 0x08 all
    // three are buffer offsets and get 0x5C0 added, as in 0x50 to 0x610.
    ASSERT_EQ(run_task(ram, {cmd(op_setbuff, 0, 0x0010, halves(0x0020, 0x0150)),
                             cmd(op_setbuff, 0x08, 0x0030, halves(0x0040, 0x0050))}),
              1u);
    EXPECT_EQ(dmem_s16(0x360), 0x5D0);
    EXPECT_EQ(dmem_s16(0x362), 0x5E0);
    EXPECT_EQ(dmem_s16(0x364), 0x150);
    EXPECT_EQ(dmem_s16(0x36A), 0x5F0);
    EXPECT_EQ(dmem_s16(0x36C), 0x600);
    EXPECT_EQ(dmem_s16(0x36E), 0x610);

    struct Case {
        std::uint8_t flags;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> stores;
    };
    // Bit 0x08 wins over the lower bits, so 0x0E acts like 0x08 and the 0x1234 half is stored
    // nowhere. Without it, 0x04 picks a single store and its absence a group of three; 0x02 picks
    // which address or group.
    const Case cases[] = {
        {0x08, {{0x37C, 0x1111}, {0x37E, 0x5678}}},
        {0x0E, {{0x37C, 0x1111}, {0x37E, 0x5678}}},
        {0x06, {{0x366, 0x1111}}},
        {0x04, {{0x368, 0x1111}}},
        {0x02, {{0x370, 0x1111}, {0x372, 0x1234}, {0x374, 0x5678}}},
        {0x00, {{0x376, 0x1111}, {0x378, 0x1234}, {0x37A, 0x5678}}},
    };
    for (const Case& c : cases) {
        MicrocodeData data;
        // Halves not listed in the case must still read 0xCCCC, so a store to a wrong address
        // fails as well as a missing one.
        for (std::uint32_t a = 0x366; a < 0x380; ++a) data.bytes[a] = 0xCC;
        ASSERT_EQ(run_task(ram, {cmd(op_setvol, c.flags, 0x1111, 0x12345678u)}, data), 1u);
        for (std::uint32_t a = 0x366; a < 0x380; a += 2) {
            std::uint16_t expect = 0xCCCC;
            for (const auto& s : c.stores)
                if (s.first == a) expect = s.second;
            EXPECT_EQ(static_cast<std::uint16_t>(dmem_s16(a)), expect) << "flags " << int(c.flags) << " address " << a;
        }
    }
}

TEST_F(CommandListTest, SetLoopSharesBytesWithTheLeftRamp) {
    ASSERT_EQ(run_task(ram, {cmd(op_segment, 0, 0, 0x02100000u), cmd(op_setloop, 0, 0, 0x02000020u)}), 1u);
    // Segment 2 is 0x100000, so the loop address 0x02000020 is stored already resolved, as
    // 0x00100020.
    EXPECT_EQ(tarvo::rsp::dmem_u32(dmem(), 0x370), 0x00100020u);
    ASSERT_EQ(run_task(ram, {cmd(op_segment, 0, 0, 0x02100000u), cmd(op_setloop, 0, 0, 0x02000020u),
                             cmd(op_setvol, 0x02, 0x4444, 0x55556666u)}),
              1u);
    // The later command wins: the volume halves at 0x370 and 0x372 replace the loop address, so a
    // list must set the loop after the ramp if it needs the loop.
    EXPECT_EQ(tarvo::rsp::dmem_u32(dmem(), 0x370), 0x44445555u);
}

TEST_F(CommandListTest, LoadSaveCodebookAndInterleave) {
    // Each source byte is its index xor 0x5A, so a wrong source offset gives wrong values, not
    // just wrong positions.
    for (std::uint32_t i = 0; i < 0x100; ++i) tarvo::rdram_write_u8(ram, 0x80100000 + i, static_cast<std::uint8_t>(i ^ 0x5A));
    // Count 0: load and save do nothing; codebook length 0 moves nothing.
    MicrocodeData data;
    for (std::uint32_t a = 0x4C0; a < 0x4E0; ++a) data.bytes[a] = 0x77;
    for (std::uint32_t a = 0x5C0; a < 0x5E0; ++a) data.bytes[a] = 0x77;
    ASSERT_EQ(run_task(ram, {cmd(op_setbuff, 0, 0, halves(0, 0)), cmd(op_load, 0, 0, 0x00100000u),
                             cmd(op_save, 0, 0, 0x00100080u), cmd(op_codebook, 0, 0, 0x00100000u)},
                       data),
              1u);
    EXPECT_EQ(dmem_byte(0x5C0), 0x77);
    EXPECT_EQ(dmem_byte(0x4C0), 0x77);
    // The save with count 0 left the source pattern in place; otherwise 0x77 from the buffer would
    // be here.
    EXPECT_EQ(tarvo::rdram_read_u8(ram, 0x80100080), 0x80 ^ 0x5A);
    // Codebook of 20 bytes, an odd buffer count.
    ASSERT_EQ(run_task(ram, {cmd(op_codebook, 0, 20, 0x00100010u), cmd(op_setbuff, 0, 0x40, halves(0, 3)),
                             cmd(op_load, 0, 0, 0x00100000u)},
                       data),
              1u);
    // Exactly 20 bytes arrive, not 24: bytes 20-23 keep the 0x77 fill. The source starts at index
    // 0x10, so the first byte is 0x10 ^ 0x5A = 0x4A.
    for (std::uint32_t i = 0; i < 24; ++i) EXPECT_EQ(dmem_byte(0x4C0 + i), i < 20 ? ((0x10 + i) ^ 0x5A) : 0x77) << i;
    // Offset 0x40 puts the load at 0x600, beyond the 0x77 fill, so the byte after the three loaded
    // ones is 0.
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(dmem_byte(0x600 + i), i < 3 ? (i ^ 0x5A) : 0) << i;

    // Interleave of 1..8 and -1..-8.
    MicrocodeData inter;
    for (int i = 0; i < 8; ++i) {
        inter.u16(0x5C0 + 2 * i, static_cast<std::uint16_t>(i + 1));
        inter.u16(0x5D0 + 2 * i, static_cast<std::uint16_t>(-(i + 1)));
    }
    // The count of 16 is bytes per input: 8 samples from each side give 16 samples, 32 bytes, at
    // 0x6C0.
    ASSERT_EQ(run_task(ram, {cmd(op_setbuff, 0, 0, halves(0x0100, 16)), cmd(op_interleave, 0, 0, halves(0x0000, 0x0010))},
                       inter),
              1u);
    std::vector<std::int16_t> expect;
    // The input named first leads each pair: 1, -1, 2, -2 and so on.
    for (int i = 0; i < 8; ++i) {
        expect.push_back(static_cast<std::int16_t>(i + 1));
        expect.push_back(static_cast<std::int16_t>(-(i + 1)));
    }
    EXPECT_EQ(dmem_samples(0x6C0, 16), expect);
    // Count 0 does nothing.
    ASSERT_EQ(run_task(ram, {cmd(op_setbuff, 0, 0, halves(0x0200, 0)), cmd(op_interleave, 0, 0, halves(0x0000, 0x0010))},
                       inter),
              1u);
    // Output offset 0x200 means 0x7C0, which the data image leaves at 0, so even one written pair
    // would show.
    EXPECT_EQ(dmem_samples(0x7C0, 2), (std::vector<std::int16_t>{0, 0}));
}

}  // namespace
