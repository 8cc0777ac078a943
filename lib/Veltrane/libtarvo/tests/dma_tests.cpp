/*
 * Runs DMA requests against a started game and compares console memory with the ROM or save bytes
 * they came from. SetUp installs a recorder as the completion poster, so a test can tell an
 * accepted request, which posts one message, from a refused one, which posts none. One test swaps
 * in the OS message layer to check when the completion becomes visible. The lane copy beneath
 * these transfers is also checked directly against a byte-by-byte model.
 */
#include "tarvo/dma.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "game_fixture.hpp"
#include "ostrel/messages.hpp"
#include "tarvo/lane_copy.hpp"
#include "tarvo/rdram.hpp"

using namespace tarvo;
using namespace tarvo::testing;
namespace fs = std::filesystem;

namespace {

struct Posted {
    std::uint32_t queue, message;
};
// Kept at file scope because record_post has no fixture to reach. SetUp must empty it, or posts
// from an earlier test would be counted.
std::vector<Posted> g_posted;
void record_post(std::uint32_t queue, std::uint32_t message) { g_posted.push_back({queue, message}); }

class Dma : public RunningGame {
protected:
    void SetUp() override {
        g_posted.clear();
        set_dma_completion_poster(record_post);
    }
    // Removes the poster before the base teardown, which must be called explicitly because this
    // override replaces it.
    void TearDown() override {
        set_dma_completion_poster(nullptr);
        RunningGame::TearDown();
    }
    // Returns bytes in console order, with the lane swap undone, so the result can be compared
    // directly with a ROM slice.
    std::vector<std::uint8_t> console_bytes(std::uint32_t vram, std::size_t n) const {
        std::vector<std::uint8_t> out(n);
        rdram_copy_out(ram, vram, out.data(), n);
        return out;
    }
};

constexpr std::uint32_t mq = 0x80200000u;

}  // namespace

TEST_F(Dma, OneByteToAnOddAddressLandsInItsLane) {
    start(0, 0, false);
    do_dma(ram, mq, 0x80100001u, pi_cart_base + 0x40, 1, 0);
    // Offset 0x100001 ^ 3 is 0x100002, so the byte lands there and its neighbours in the same host
    // word must stay zero.
    EXPECT_EQ(ram.rdram()[0x100002], rom[0x40]);
    EXPECT_EQ(ram.rdram()[0x100001], 0);
    EXPECT_EQ(ram.rdram()[0x100003], 0);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].queue, mq);
    EXPECT_EQ(g_posted[0].message, 0u);
}

// Aligned and not, short and past the short-copy limit (a whole-word 4 KiB goes to the vector routine).
TEST_F(Dma, ReadsOfAnyAlignmentCopyExactlyTheirBytes) {
    start(0, 0, false);
    struct Case {
        std::uint32_t vram, rom_offset, size;
    } cases[] = {{0x80100000u, 0x1000, 16},  {0x80100003u, 0x1001, 7},     {0x80100102u, 0x2003, 1},
                 {0x80101001u, 0x7, 0x803},  {0x80104000u, 0x4000, 0x1000}, {0x80106004u, 0x5008, 0x44}};
    for (const auto& c : cases) {
        // Paints the target plus four bytes on each side with 0xEE, so a copy that rounds out to
        // whole words is caught at either end.
        ram.put_bytes(c.vram - 4, std::vector<std::uint8_t>(c.size + 8, 0xEE));
        do_dma(ram, mq, c.vram, pi_cart_base + c.rom_offset, c.size, 0);
        EXPECT_EQ(console_bytes(c.vram, c.size),
                  std::vector<std::uint8_t>(rom.begin() + c.rom_offset, rom.begin() + c.rom_offset + c.size));
        EXPECT_EQ(console_bytes(c.vram - 4, 4), std::vector<std::uint8_t>(4, 0xEE));
        EXPECT_EQ(console_bytes(c.vram + c.size, 4), std::vector<std::uint8_t>(4, 0xEE));
    }
    EXPECT_EQ(g_posted.size(), std::size(cases));
}

TEST_F(Dma, RefusedRequestsWarnAndPostNothing) {
    start(0, 0, false);
    // In the "size wraps" row, 0x10 + 0xFFFFFFF8 is 8 in 32-bit arithmetic, which would look like
    // a valid ROM end, so the bounds check must not be fooled by the wrap. The last row starts two
    // bytes before 0xA0000000 and asks for four.
    struct Case {
        const char* what;
        std::uint32_t vram, phys, size, direction;
        const char* warning;
    } cases[] = {
        {"unknown read", 0x80100000u, 0x04000000u, 4, 0, "[WARN] PI DMA read from unknown region, phys address 0x04000000\n"},
        {"unknown write", 0x80100000u, 0x00000010u, 4, 1, "[WARN] PI DMA write to unknown region, phys address 0x00000010\n"},
        {"past the ROM end", 0x80100000u, pi_cart_base + static_cast<std::uint32_t>(rom_minimum_size), 0x200, 0,
         "[WARN] PI DMA read past the end of the ROM"},
        {"size wraps", 0x80100000u, pi_cart_base + 0x10, 0xFFFFFFF8u, 0, "[WARN] PI DMA read past the end of the ROM"},
        {"to console address 0", 0x00000000u, pi_cart_base, 4, 0, "[WARN] PI DMA read to invalid console address"},
        {"beyond committed RAM", 0x9FFFFFFEu, pi_cart_base, 4, 0, "[WARN] PI DMA read to invalid console address"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        do_dma(ram, mq, c.vram, c.phys, c.size, c.direction);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // rfind with position 0 is a starts-with test; several rows give only the beginning of the
        // warning.
        EXPECT_EQ(err.rfind(c.warning, 0), 0u) << c.what << ": " << err;
    }
    EXPECT_TRUE(g_posted.empty());
    // The refused reads must also leave their destination as it was, still zero.
    EXPECT_EQ(console_bytes(0x80100000u, 4), std::vector<std::uint8_t>(4, 0));
}

// Unlike the refused requests above, a write to the cartridge raises an exception instead of a
// warning, and it must not post either.
TEST_F(Dma, CartridgeWriteThrows) {
    start(0, 0, false);
    EXPECT_THROW(do_dma(ram, mq, 0x80100000u, pi_cart_base, 4, 1), std::runtime_error);
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(Dma, StartDmaForcesTheCartridgeRange) {
    start(3, 0, false);
    do_dma(ram, mq, 0x80100000u, pi_cart_base, 4, 0);  // prime nothing in SRAM
    // The do_dma call above has already posted, so the list is emptied to let the final count
    // cover only the two start calls.
    g_posted.clear();
    // The uncached address 0xB0000040 must reach ROM offset 0x40.
    EXPECT_EQ(pi_start_dma(ram, 0, 0xB0000040u, 0x80100000u, 8, mq), 0);
    EXPECT_EQ(console_bytes(0x80100000u, 8), std::vector<std::uint8_t>(rom.begin() + 0x40, rom.begin() + 0x48));
    // 0x08000000 is the save region for do_dma, but the start entry reads the cartridge there.
    ::testing::internal::CaptureStderr();
    // The call still returns 0 although the transfer is refused; the caller can tell only from the
    // completion that never arrives, which is why one post remains in the list.
    EXPECT_EQ(pi_start_dma(ram, 0, 0x08000000u, 0x80100000u, 8, mq), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("phys address 0x18000000"), std::string::npos);
    EXPECT_EQ(g_posted.size(), 1u);
}

TEST_F(Dma, CartRomInitWritesThreeFields) {
    start(0, 0, false);
    // The 0x55 fill exposes writes outside the intended fields.
    ram.put_bytes(cart_handle_vram, std::vector<std::uint8_t>(0x14, 0x55));
    EXPECT_EQ(cart_rom_init(ram), 0x80800000u);
    std::vector<std::uint8_t> expected(0x14, 0x55);
    // The expected changes are single zero bytes at 4 and 9 and the big-endian word 0xB0000000 at
    // 0xC.
    expected[4] = 0;
    expected[9] = 0;
    expected[0xC] = 0xB0;
    expected[0xD] = expected[0xE] = expected[0xF] = 0;
    EXPECT_EQ(console_bytes(cart_handle_vram, 0x14), expected);
}

TEST_F(Dma, LoadRomToRdramIsBoundsChecked) {
    start(0, 0, false);
    ASSERT_TRUE(load_rom_to_rdram(ram, 0x80000400u, pi_cart_base + 0x1000, 0x100000));
    EXPECT_EQ(console_bytes(0x80000400u, 16), std::vector<std::uint8_t>(rom.begin() + 0x1000, rom.begin() + 0x1010));
    // Checks the last 16 bytes of the 0x100000-byte copy: ROM offset 0x1000 + 0xFFFF0 is 0x100FF0.
    EXPECT_EQ(console_bytes(0x80000400u + 0xFFFF0, 16),
              std::vector<std::uint8_t>(rom.begin() + 0x100FF0, rom.begin() + 0x101000));
    ::testing::internal::CaptureStderr();
    // Three separate refusals: a full ROM length starting at 0x1000 runs 0x1000 bytes past the
    // end, 0x00001000 is not a cartridge address, and eight bytes from 0x7FFFFFFC begin below RAM
    // and cross its start.
    EXPECT_FALSE(load_rom_to_rdram(ram, 0x80000400u, pi_cart_base + 0x1000, rom.size()));
    EXPECT_FALSE(load_rom_to_rdram(ram, 0x80000400u, 0x00001000u, 4));
    EXPECT_FALSE(load_rom_to_rdram(ram, 0x7FFFFFFCu, pi_cart_base, 8));
    ::testing::internal::GetCapturedStderr();
    // This loader reports through its return value; even the successful call posts no completion.
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(Dma, SramReadAndWriteThroughTheSaveData) {
    start(3);
    ram.put_bytes(0x80300001u, {1, 2, 3, 4, 5});
    do_dma(ram, mq, 0x80300001u, pi_sram_base + 0x10, 5, 1);
    const auto data = get_save_data();
    ASSERT_EQ(data.size(), 32768u);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 0x10, data.begin() + 0x15), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    // Reads from one byte further into the save, to a differently aligned address, so 2, 3, 4 come
    // back only if both directions undo the lane swap.
    do_dma(ram, mq, 0x80300102u, pi_sram_base + 0x11, 3, 0);
    EXPECT_EQ(console_bytes(0x80300102u, 3), (std::vector<std::uint8_t>{2, 3, 4}));
    EXPECT_EQ(g_posted.size(), 2u);

    ::testing::internal::CaptureStderr();
    // Starts two bytes before the end of the 32768-byte save and asks for four, so the write is
    // refused and the post count stays at 2.
    do_dma(ram, mq, 0x80300000u, pi_sram_base + 32768 - 2, 4, 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("[WARN] Save write"), std::string::npos);
    EXPECT_EQ(g_posted.size(), 2u);
}

using DmaDeathTest = Dma;
// GoogleTest runs suites whose names end in DeathTest ahead of the others. EXPECT_EXIT evaluates
// its statement in a child process, so the exit does not end the test run.
TEST_F(DmaDeathTest, SramWithoutSramSaveTypeEndsTheProcess) {
    start(1, 0, false);
    EXPECT_EXIT(do_dma(ram, mq, 0x80300000u, pi_sram_base, 4, 0), ::testing::ExitedWithCode(1),
                "Attempted to use SRAM saving with other save type\nExiting with exit status '1'\\. Function do_dma");
}

TEST_F(DmaDeathTest, RawStartDmaStubEndsTheProcess) {
    EXPECT_EXIT(report_epi_raw_start_dma_called(), ::testing::ExitedWithCode(1),
                "Stub `osEPiRawStartDma_tarvo` function called!");
}

namespace {
// Adapts the two-argument poster to the OS layer. It only enqueues; the console queue changes when
// the external messages are drained.
void post_through_os_layer(std::uint32_t queue, std::uint32_t message) {
    ostrel::enqueue_external_message(queue, message, false, ostrel::EventKind::PI);
}
}  // namespace

// With the OS layer's poster installed, the requesting thread sees the completion only once the
// external messages are drained, never inside do_dma.
TEST_F(Dma, CompletionArrivesAtTheNextDrain) {
    start(0, 0, false);
    // Replaces the recorder that SetUp installed, so g_posted sees nothing in this test.
    set_dma_completion_poster(post_through_os_layer);
    ostrel::testing::reset_messages();
    constexpr std::uint32_t slots = 0x80200100u;
    ostrel::osCreateMesgQueue(ram, mq, slots, 4);
    // The completion message is 0, so the slot is seeded with a non-zero value to prove that the
    // drain really stored it.
    ram.put_words(slots, {0xFFFFFFFFu});

    do_dma(ram, mq, 0x80100000u, pi_cart_base, 4, 0);
    EXPECT_EQ(rdram_read_u32(ram, mq + ostrel::mesg_field::valid_count), 0u);
    ostrel::drain_external_messages(ram);
    EXPECT_EQ(rdram_read_u32(ram, mq + ostrel::mesg_field::valid_count), 1u);
    EXPECT_EQ(rdram_read_u32(ram, slots), 0u);

    ::testing::internal::CaptureStderr();
    // A refused request must leave nothing waiting, so the next drain keeps the count at 1.
    do_dma(ram, mq, 0x80100000u, 0x04000000u, 4, 0);
    ::testing::internal::GetCapturedStderr();
    ostrel::drain_external_messages(ram);
    EXPECT_EQ(rdram_read_u32(ram, mq + ostrel::mesg_field::valid_count), 1u);
    ostrel::testing::reset_messages();
}

// Every lane-copy kind the CPU runs, for every length 0..64 and a few longer ones that reach the
// wide loops, from every source and destination alignment: the image must equal what the byte
// rule (byte i at offset (vram + i) ^ 3) gives, and no byte outside the range may change.
TEST(LaneCopy, EveryKindLengthAndAlignmentMatchesTheByteRule) {
    std::vector<std::uint8_t> src(1200);
    // Because 7 is odd, the pattern repeats only every 256 bytes, so a byte taken from a nearby
    // wrong position differs. The longest read, 1030 bytes from offset 3, fits in the 1200.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 64; ++n) lengths.push_back(n);
    for (std::size_t n : {127u, 128u, 129u, 131u, 255u, 256u, 515u, 1030u}) lengths.push_back(n);
    constexpr std::uint32_t base_vram = 0x80000040u;  // host offset 0x40 of a small image
    for (LaneCopyKind kind : supported_lane_copy_kinds()) {
        for (std::size_t n : lengths) {
            for (std::uint32_t dst_align = 0; dst_align < 8; ++dst_align) {
                for (std::size_t src_align = 0; src_align < 4; ++src_align) {
                    // The image has 0x40 spare bytes in front and more than that behind the
                    // furthest write, so a wide store that overruns changes a 0xEE and shows up in
                    // the comparison.
                    std::vector<std::uint8_t> got(0x40 + 1100 + 0x40, 0xEE), want = got;
                    const std::uint32_t vram = base_vram + dst_align;
                    // Builds the expected image one byte at a time: with dst_align 1, byte 0 has
                    // offset 0x41 and goes to 0x41 ^ 3 = 0x42.
                    for (std::size_t i = 0; i < n; ++i)
                        want[rdram_offset(vram + static_cast<std::uint32_t>(i)) ^ 3u] = src[src_align + i];
                    copy_to_lanes_with(kind, got.data(), vram, src.data() + src_align, n);
                    ASSERT_EQ(got, want) << lane_copy_kind_name(kind) << " length " << n << " dst +" << dst_align
                                         << " src +" << src_align;
                }
            }
        }
    }
}

TEST_F(Dma, EveryShortLengthAtEveryAlignmentMatchesTheByteRule) {
    start(0, 0, false);
    for (std::uint32_t size = 0; size <= 64; ++size) {
        for (std::uint32_t dst_align = 0; dst_align < 4; ++dst_align) {
            for (std::uint32_t rom_align = 0; rom_align < 4; ++rom_align) {
                const std::uint32_t vram = 0x80100000u + dst_align, rom_offset = 0x1000 + rom_align;
                // Repainted for each case, since the previous transfer left its bytes here. The
                // window holds 4 guard bytes, up to 3 of alignment and 64 of data, leaving at
                // least 9 guard bytes behind.
                ram.put_bytes(0x80100000u - 4, std::vector<std::uint8_t>(80, 0xEE));
                do_dma(ram, mq, vram, pi_cart_base + rom_offset, size, 0);
                std::vector<std::uint8_t> want(80, 0xEE);
                std::copy(rom.begin() + rom_offset, rom.begin() + rom_offset + size, want.begin() + 4 + dst_align);
                ASSERT_EQ(console_bytes(0x80100000u - 4, 80), want)
                    << "size " << size << " dst +" << dst_align << " rom +" << rom_align;
            }
        }
    }
    // There are 65 sizes and 16 alignment pairs, so zero-length transfers must post a completion
    // too.
    EXPECT_EQ(g_posted.size(), 65u * 16u);
}
