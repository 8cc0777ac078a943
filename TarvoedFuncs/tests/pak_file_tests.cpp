// The controller-pak save file (create, load with its checks, delete, room, description) and
// the check screen's prompt waits, on a fake pak behind the runtime's pak entries.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoed/funcs.hpp"
#include "tarvoed/tables.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// Runs the save-file, prompt, pak-check and manager routines against a fake controller pak held in
// C++ containers. PakTest keeps the files in slots; its doubles for the pak library calls read and
// change them, while others log message numbers, queue traffic and reads or answer button polls.
// CheckTest puts canned results in place of several pak routines to steer func_800980B0.
// ManagerTest goes back to the slots and feeds func_80095424 a button mask per frame. A test
// prepares slots, statuses or buttons first, then makes the call, then inspects memory and logs.
constexpr std::uint32_t kPfs0 = 0x800E2EC0u, kSiQueue = 0x800F1838u, kConfirm = 0x800C44E0u;
constexpr std::uint32_t kLabel = 0x80200000u, kExt = 0x80200010u, kBody = 0x80200100u, kNumber = 0x80200020u;
constexpr std::uint32_t kDst = 0x80200400u, kFree = 0x80200030u;
constexpr std::uint32_t kInputTrue = 0x7FFE, kInputFalse = 0x7FFD;

// One directory entry with its contents. Its index in slots is the file number that the pak calls
// hand around.
struct PakFile {
    std::uint32_t company, game;
    std::array<std::uint8_t, 16> name;
    std::array<std::uint8_t, 4> ext;
    std::vector<std::uint8_t> data;
};

struct PakTest : ::testing::Test {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    std::array<std::optional<PakFile>, 16> slots;
    std::vector<std::uint32_t> messages;      // message numbers fetched
    // A give is stored as 0xFFFFFFFF because the elements are unsigned; bus_balanced() casts back
    // to signed before adding.
    std::vector<std::uint32_t> bus;           // +1 take, -1 give, in order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;  // offset, size of each pak read
    std::vector<std::uint32_t> presses;       // buttons answered as pressed, in order of the polls
    // The free-space double reports this as it stands. It does not shrink when slots fill up, so a
    // test sets it separately from the files.
    std::uint32_t free_bytes = 0x4000;

    // Reads a stack argument of the call being faked. In o32 the fifth argument is at sp + 0x10,
    // the sixth at sp + 0x14, because the first 16 bytes are kept for a0 to a3.
    static std::uint32_t sp_word(std::uint8_t* r, cpu_context* c, std::uint32_t off) { return load_u32(r, reg_u32(c, sp) + off); }
    std::array<std::uint8_t, 16> name_at(std::uint32_t a) {
        std::array<std::uint8_t, 16> n{};
        for (std::uint32_t i = 0; i < 16; ++i) n[i] = load_u8(ram, a + i);
        return n;
    }
    std::array<std::uint8_t, 4> ext_at(std::uint32_t a) {
        std::array<std::uint8_t, 4> n{};
        for (std::uint32_t i = 0; i < 4; ++i) n[i] = load_u8(ram, a + i);
        return n;
    }

    // Installs the doubles, then lays down a label, an extension and a 192-byte body. Body byte i
    // is i * 7 cut to eight bits (byte 37 is 259 - 256 = 3), so a copy shifted by a few bytes does
    // not compare equal.
    PakTest() {
        TARVO_REPLACE(d, osRecvMesg_tarvo, [this](std::uint8_t*, cpu_context* c) {
            if (reg_u32(c, a0) == kSiQueue) bus.push_back(1);
        });
        TARVO_REPLACE(d, osSendMesg_tarvo, [this](std::uint8_t*, cpu_context* c) {
            if (reg_u32(c, a0) == kSiQueue) bus.push_back(static_cast<std::uint32_t>(-1));
        });
        TARVO_REPLACE(d, osPfsAllocateFile_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kPfs0);
            for (std::uint32_t s = 0; s < 16; ++s)
                if (!slots[s]) {
                    // The 0xEE filler makes file bytes that were allocated but not written stand
                    // out from zeros.
                    slots[s] = PakFile{reg_u32(c, a1), reg_u32(c, a2), name_at(reg_u32(c, a3)), ext_at(sp_word(r, c, 0x10)),
                                       std::vector<std::uint8_t>(sp_word(r, c, 0x14), 0xEE)};
                    store_u32(r, sp_word(r, c, 0x18), s);
                    set_ret(c, 0);
                    return;
                }
            set_ret(c, 8);
        });
        TARVO_REPLACE(d, osPfsReadWriteFile_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, a1), mode = reg_u32(c, a2), off = reg_u32(c, a3);
            const std::uint32_t size = sp_word(r, c, 0x10), buf = sp_word(r, c, 0x14);
            // Transfers must lie inside the file and be a multiple of 32 bytes, the pak's block
            // size. An absent file number gives the same error 5.
            if (s >= 16 || !slots[s] || off + size > slots[s]->data.size() || size % 32 != 0) {
                set_ret(c, 5);
                return;
            }
            // Rejected requests have already returned, so reads lists only the reads that
            // delivered data.
            if (mode != 1) reads.emplace_back(off, size);
            for (std::uint32_t i = 0; i < size; ++i) {
                if (mode == 1)
                    slots[s]->data[off + i] = load_u8(r, buf + i);
                else
                    store_u8(r, buf + i, slots[s]->data[off + i]);
            }
            set_ret(c, 0);
        });
        TARVO_REPLACE(d, osPfsFileState_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, a1), st = reg_u32(c, a2);
            if (s >= 16 || !slots[s]) {
                set_ret(c, 5);
                return;
            }
            // The offsets follow the library's OSPfsState: size, game code, a 16-bit company code,
            // then the extension at 10 and the name at 14, with no padding between them.
            store_u32(r, st + 0, static_cast<std::uint32_t>(slots[s]->data.size()));
            store_u32(r, st + 4, slots[s]->game);
            store_u16(r, st + 8, static_cast<std::uint16_t>(slots[s]->company));
            for (std::uint32_t i = 0; i < 4; ++i) store_u8(r, st + 10 + i, slots[s]->ext[i]);
            for (std::uint32_t i = 0; i < 16; ++i) store_u8(r, st + 14 + i, slots[s]->name[i]);
            set_ret(c, 0);
        });
        TARVO_REPLACE(d, osPfsFindFile_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            // Compares game code and name only; the company and extension arguments are ignored
            // here, unlike in the delete double below.
            for (std::uint32_t s = 0; s < 16; ++s)
                if (slots[s] && slots[s]->game == reg_u32(c, a2) && slots[s]->name == name_at(reg_u32(c, a3))) {
                    store_u32(r, sp_word(r, c, 0x14), s);
                    set_ret(c, 0);
                    return;
                }
            set_ret(c, 5);
        });
        TARVO_REPLACE(d, osPfsDeleteFile_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            // Company, game, name and extension must all agree, so a delete succeeds only if the
            // tested code passes on the full identity of the file. The company code is compared as
            // 16 bits.
            for (auto& f : slots)
                if (f && f->company == (reg_u32(c, a1) & 0xFFFF) && f->game == reg_u32(c, a2) &&
                    f->name == name_at(reg_u32(c, a3)) && f->ext == ext_at(sp_word(r, c, 0x10))) {
                    f.reset();
                    set_ret(c, 0);
                    return;
                }
            set_ret(c, 5);
        });
        TARVO_REPLACE(d, osPfsFreeBlocks_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a1), free_bytes);
            set_ret(c, 0);
        });
        TARVO_REPLACE(d, func_8003D038, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < 11; ++i) store_u8(r, reg_u32(c, a0) + i, static_cast<std::uint8_t>(0xF0 + i));
        });
        TARVO_REPLACE(d, func_8003D1A8);
        // The name format stands for "%s": the label as cut by the caller.
        TARVO_REPLACE(d, func_8000C160, [](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), 0x800C8D08u);
            std::uint32_t i = 0;
            for (; load_u8(r, reg_u32(c, a2) + i) != 0; ++i) store_u8(r, reg_u32(c, a0) + i, load_u8(r, reg_u32(c, a2) + i));
            store_u8(r, reg_u32(c, a0) + i, 0);
            // The result is the length without the terminating zero, as with sprintf.
            set_ret(c, i);
        });
        TARVO_REPLACE(d, func_8003DB94, [this](std::uint8_t*, cpu_context* c) {
            messages.push_back(reg_u32(c, a0));
            set_ret(c, 0x80210000u);
        });
        TARVO_REPLACE(d, func_800861C0);
        TARVO_REPLACE(d, func_80086078);
        TARVO_REPLACE(d, func_80086048);
        TARVO_REPLACE(d, func_8007838C);
        TARVO_REPLACE(d, func_800A7C4C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80220000u); });
        TARVO_REPLACE(d, func_800A5780);
        TARVO_REPLACE(d, func_8009A3E8, [this](std::uint8_t*, cpu_context* c) {
            const std::uint32_t b = reg_u32(c, a1);
            // A poll removes the first entry equal to its button, so one entry answers one poll.
            // The whole list is searched: when several buttons are waiting, the order in which the
            // code polls decides, not the order in the list.
            for (auto it = presses.begin(); it != presses.end(); ++it)
                if (*it == b) {
                    presses.erase(it);
                    set_ret(c, kInputTrue);
                    return;
                }
            // With the list empty, A counts as pressed, which ends a prompt that polls A. A prompt
            // that does not poll A needs an entry for one of its own buttons, or it goes on
            // waiting.
            set_ret(c, presses.empty() && b == 0x8000 ? kInputTrue : kInputFalse);
        });
        const char* label = "SAV 012.3";
        for (std::uint32_t i = 0; i < 10; ++i) store_u8(ram, kLabel + i, static_cast<std::uint8_t>(label[i]));
        store_u8(ram, kExt, 'A');
        for (std::uint32_t i = 0; i < 192; ++i) store_u8(ram, kBody + i, static_cast<std::uint8_t>(i * 7));
    }
    // Saves kBody and returns the routine's code, 0 on success. The length and the address for the
    // file number are the fifth and sixth arguments, so they are written to the stack before the
    // call.
    std::uint32_t save(std::uint32_t l = 192) {
        const std::uint32_t s = reg_u32(&ctx, sp);
        store_u32(ram, s + 0x10, l);
        store_u32(ram, s + 0x14, kNumber);
        return call_with_args(func_80096F34, ram, &ctx, 0, kLabel, kExt, kBody);
    }
    // Loads a file number into kDst and returns the routine's code. The logs keep growing from
    // call to call, so a test clears messages or reads when it wants only those of the next load.
    std::uint32_t load(std::uint32_t file, std::uint32_t l = 192) {
        store_u32(ram, reg_u32(&ctx, sp) + 0x10, l);
        return call_with_args(func_80096AB0, ram, &ctx, 0, file, kDst, 0);
    }
    // Takes and gives must alternate, beginning with a take and ending with a give. Depth 1 means
    // the queue's message is held; 2 would be a nested take and -1 a give without a take. An empty
    // log passes too.
    bool bus_balanced() {
        int depth = 0;
        for (std::uint32_t b : bus) {
            depth += static_cast<std::int32_t>(b);
            if (depth < 0 || depth > 1) return false;
        }
        return depth == 0;
    }
};

TEST_F(PakTest, A192ByteSaveMakesA256ByteFile) {
    EXPECT_EQ(save(), 0u);
    ASSERT_TRUE(slots[0]);
    const PakFile& f = *slots[0];
    EXPECT_EQ(f.data.size(), 256u);
    EXPECT_EQ(f.company, 0x5A37u);
    EXPECT_EQ(f.game, 0x4E4D5045u);
    // The file is a 32-byte header, the body from 32 to 223 and a 32-byte trailer from 224, which
    // fills 256 bytes exactly.
    for (std::uint32_t i = 0; i < 192; ++i) ASSERT_EQ(f.data[32 + i], static_cast<std::uint8_t>(i * 7)) << i;
    for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(f.data[224 + i], f.data[i]) << i;  // trailer = header
    // Label characters 4 and 8 end up at 15 and 18, three bytes apart instead of four, so the dot
    // between them is not stored.
    EXPECT_EQ(f.data[15], '0');
    EXPECT_EQ(f.data[18], '3');
    // The label is cut short for the name format during the save; the caller's text must have its
    // space at index 3 again afterwards.
    EXPECT_EQ(load_u8(ram, kLabel + 3), ' ');
    EXPECT_EQ(load_u8(ram, kNumber), 0u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(bus_balanced());
    // Loading it back gives the body and no message.
    EXPECT_EQ(load(0), 0u);
    for (std::uint32_t i = 0; i < 192; ++i) ASSERT_EQ(load_u8(ram, kDst + i), static_cast<std::uint8_t>(i * 7));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PakTest, FileSizeRoundsToPages) {
    struct Case {
        std::uint32_t l, size;
    };
    // Header and trailer add 64 bytes and the sum is rounded up to 256: 192 + 64 = 256 fits one
    // page, 224 + 64 = 288 needs two, and 480 + 64 = 544 needs three.
    for (const Case& k : {Case{0, 256}, Case{192, 256}, Case{224, 512}, Case{448, 512}, Case{480, 768}}) {
        slots = {};
        EXPECT_EQ(save(k.l), 0u);
        ASSERT_TRUE(slots[0]);
        EXPECT_EQ(slots[0]->data.size(), k.size) << k.l;
    }
}

TEST_F(PakTest, TrailerMismatchGives6AndMessage23WithoutReadingTheBody) {
    ASSERT_EQ(save(), 0u);
    // Offset 224 = 32 + 192 is the first trailer byte, so header and trailer now differ while the
    // body is intact.
    slots[0]->data[224] ^= 1;
    reads.clear();
    EXPECT_EQ(load(0), 6u);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{23, 20}));
    // The body starts at offset 32; a read there would mean the load went on after the mismatch.
    for (const auto& [off, size] : reads) EXPECT_NE(off, 32u);
    EXPECT_EQ(d.calls_of("func_800A5780").at(0).a[2], 0x80220000u);
    // The looked-up sound stays in this word, so later prompts can play it without another lookup.
    EXPECT_EQ(load_u32(ram, kConfirm), 0x80220000u);
}

TEST_F(PakTest, ChecksumCoversTheBodyAndHeaderBytesUpTo18) {
    ASSERT_EQ(save(), 0u);
    const std::vector<std::uint8_t> good = slots[0]->data;
    // One changed body bit leaves header and trailer equal, so only the checksum can catch it.
    slots[0]->data[32 + 5] ^= 0x40;
    EXPECT_EQ(load(0), 6u);
    slots[0]->data = good;
    // Both copies of byte 20 change alike, 224 + 20 being 244. They still match each other, and
    // the checksum does not take the byte in, so the load succeeds.
    slots[0]->data[20] ^= 0x40;   // header +20 and its trailer copy: not covered
    slots[0]->data[244] ^= 0x40;
    messages.clear();
    EXPECT_EQ(load(0), 0u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PakTest, MissingFileLoadsAs6AndDeletesAs0) {
    EXPECT_EQ(load(3), 6u);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{23, 20}));
    // The fake pak has nothing at number 3, yet the delete reports 0: a file that is already
    // absent counts as deleted, and no error reaches the caller.
    EXPECT_EQ(call_with_args(func_80097304, ram, &ctx, 0, 3), 0u);
    ASSERT_EQ(save(), 0u);
    EXPECT_EQ(call_with_args(func_80097304, ram, &ctx, 0, 0), 0u);
    EXPECT_FALSE(slots[0]);
}

TEST_F(PakTest, OversizedBodyIsRefused) {
    // The fake allocation has no size limit of its own, so the refusal comes from the tested
    // routine. A failed save gives 5 with message 22, a failed load 6 with message 23.
    EXPECT_EQ(save(0x8000), 5u);
    EXPECT_FALSE(slots[0]);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{22, 20}));
    messages.clear();
    EXPECT_EQ(load(0, 0x8000), 6u);
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{23, 20}));
}

TEST_F(PakTest, RoomCheck) {
    EXPECT_EQ(call_with_args(func_800973F8, ram, &ctx, 0, kFree), 0u);
    EXPECT_EQ(load_u32(ram, kFree), 0x4000u);
    // The fake still reports 0x4000 free bytes, but all 16 directory entries are taken. A new file
    // is impossible then, so the result is 8 and the free figure becomes 0.
    for (auto& f : slots) f = PakFile{1, 2, {}, {}, std::vector<std::uint8_t>(256)};
    EXPECT_EQ(call_with_args(func_800973F8, ram, &ctx, 0, kFree), 8u);
    EXPECT_EQ(load_u32(ram, kFree), 0u);
}

TEST_F(PakTest, DescriptionOfOwnForeignAndEmptySlots) {
    ASSERT_EQ(save(), 0u);
    const std::uint32_t label = 0x80200200u, ext = 0x80200220u, size = 0x80200230u;
    // Name bytes 12 to 14 hold pak character codes and supply the label's first three characters.
    // The remaining " 012.3" is not in the name bytes set here; it has to come from what the save
    // stored.
    slots[0]->name[12] = 0x1A;  // "A"
    slots[0]->name[13] = 0x1B;
    slots[0]->name[14] = 0x10;  // "0"
    slots[0]->ext = {0x1C, 0, 0, 0};
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, size);
    EXPECT_EQ(call_with_args(func_8009752C, ram, &ctx, 0, 0, label, ext), 0u);
    std::string text;
    for (std::uint32_t i = 0; i < 9; ++i) text += static_cast<char>(load_u8(ram, label + i));
    EXPECT_EQ(text, "AB0 012.3");
    EXPECT_EQ(load_u8(ram, ext), 'C');
    EXPECT_EQ(load_u8(ram, ext + 1), 0u);
    EXPECT_EQ(load_u32(ram, size), 256u);
    // In o32 the callee may overwrite its argument area, so the stack word is set afresh before
    // every call.
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, size);
    EXPECT_EQ(call_with_args(func_8009752C, ram, &ctx, 0, 5, label, ext), 0u);
    // The return value is 0 for all three kinds of slot. The size word tells them apart: the byte
    // count for the game's own file, -1 for an empty slot and 0 for a foreign file.
    EXPECT_EQ(load_u32(ram, size), 0xFFFFFFFFu);
    slots[1] = PakFile{0x1111, 0x22222222, {}, {}, std::vector<std::uint8_t>(256)};
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, size);
    EXPECT_EQ(call_with_args(func_8009752C, ram, &ctx, 0, 1, label, ext), 0u);
    EXPECT_EQ(load_u32(ram, size), 0u);
    EXPECT_EQ(load_u8(ram, label), 0u);
    EXPECT_EQ(load_u8(ram, ext), 0u);
}

TEST_F(PakTest, PakTextToAscii) {
    const std::uint32_t src = 0x80200300u, dst = 0x80200340u;
    const std::uint8_t codes[] = {0x10, 0x19, 0x1A, 0x33, 0x34, 0x42, 0x01, 0x0F, 0};
    for (std::uint32_t i = 0; i < sizeof codes; ++i) store_u8(ram, src + i, codes[i]);
    // Code 0x34 is translated through a table indexed by the code itself, so the entry sits at
    // base + 0x34. Digits (0x10 to 0x19) and letters (0x1A to 0x33) need no entry here; 0x42, 0x01
    // and 0x0F come out as spaces.
    store_u8(ram, 0x800C44B0u + 0x34, '!');
    for (std::uint32_t i = 0; i < 12; ++i) store_u8(ram, dst + i, 0xAA);
    // The zero code ends the text after 8 characters, and the rest is zeroed up to and including
    // index 10. A limit of 10 therefore writes 11 bytes, and byte 11 must survive.
    call_with_args(func_800977E0, ram, &ctx, dst, src, 10);
    const char expect[] = "09AZ!   ";
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(load_u8(ram, dst + i), static_cast<std::uint8_t>(expect[i])) << i;
    for (std::uint32_t i = 8; i <= 10; ++i) EXPECT_EQ(load_u8(ram, dst + i), 0u) << i;
    EXPECT_EQ(load_u8(ram, dst + 11), 0xAAu);
    for (std::uint32_t i = 0; i < 12; ++i) store_u8(ram, dst + i, 0xAA);
    call_with_args(func_800978A4, ram, &ctx, dst, src, 2, 3);  // n <= c: one zero at [c]
    // Character 2 is converted although n is only 2: here c = 3 sets the length, and the
    // destination needs c + 1 bytes.
    EXPECT_EQ(load_u8(ram, dst + 2), 'A');
    EXPECT_EQ(load_u8(ram, dst + 3), 0u);
    EXPECT_EQ(load_u8(ram, dst + 4), 0xAAu);
}

// ---- Prompt waits.

TEST_F(PakTest, PromptTakesTheFirstButtonInItsOrder) {
    const std::uint32_t quit = 0x80200500u, done = quit + 1, screen = quit + 2, manage = quit + 3;
    presses = {0x1000, 0x4000};  // start and B in the same frame: B is tested first
    call_with_args(func_80097A48, ram, &ctx, quit, done, screen, manage);
    EXPECT_EQ(load_u8(ram, manage), 1u);
    EXPECT_EQ(load_u8(ram, quit), 0u);
    EXPECT_EQ(load_u8(ram, done), 0u);
    EXPECT_EQ(load_u8(ram, screen), 10u);
    EXPECT_EQ(d.count("func_800A5780"), 1u);
    // A on the start-and-A prompt writes nothing.
    store_u8(ram, quit, 7);
    // The new list also drops the start press left over from the first prompt, which this prompt
    // would accept.
    presses = {0x8000};
    call_with_args(func_80097C84, ram, &ctx, quit);
    EXPECT_EQ(load_u8(ram, quit), 7u);
    EXPECT_EQ(d.count("func_800A7C4C"), 1u);  // the sound is looked up once
    EXPECT_EQ(d.count("func_800A5780"), 2u);
}

TEST_F(PakTest, BAndStartPromptIgnoresA) {
    const std::uint32_t screen = 0x80200500u, manage = screen + 1;
    int frames = 0;
    // Takes the place of the fixture's empty frame double. The prompt does not poll A, so the two
    // A entries stay in the list and keep it waiting; the third frame swaps in start, which ends
    // the loop.
    TARVO_REPLACE(d, func_8007838C, [&](std::uint8_t*, cpu_context*) {
        if (++frames == 3) presses = {0x1000};
    });
    presses = {0x8000, 0x8000};
    call_with_args(func_80097B90, ram, &ctx, screen, manage);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(load_u8(ram, screen), 13u);
    EXPECT_EQ(load_u8(ram, manage), 0u);
}

// ---- The pak check.

constexpr std::uint32_t kSavingEnabled = 0x8001A17Eu, kFirstCheck = 0x8001A154u, kSavedId = 0x80021F90u;
// kCurrentId is kPfs0 + 12, the id field inside the library's pak structure.
constexpr std::uint32_t kCurrentId = 0x800E2ECCu, kCheckStatus = 0x800E11A4u, kSlotCount = 0x800E61A7u;

// Fixture for func_800980B0. Listing and room check, which PakTest runs for real, are replaced by
// canned values here, so the contents of slots play no part; listing and room decide what the
// check finds.
struct CheckTest : PakTest {
    std::vector<std::uint32_t> statuses;     // results of the pak initialisation, in order (last repeats)
    // Uses the size convention of func_8009752C: -1 empty, 0 foreign, a byte count for the game's
    // own file.
    std::vector<std::int32_t> listing = std::vector<std::int32_t>(16, -1);  // size word per file number
    std::uint32_t room = 0x1000, controller = 1, repair = 0;
    std::vector<std::uint32_t> slot_files;   // file numbers put into slots
    CheckTest() {
        TARVO_REPLACE(d, func_800960EC, [this](std::uint8_t*, cpu_context* c) { set_ret(c, controller); });
        TARVO_REPLACE(d, func_80096284, [this](std::uint8_t*, cpu_context* c) {
            // Needs at least one entry, so a test must fill statuses before check() unless the
            // check stops before the pak is initialised.
            const std::uint32_t s = statuses.front();
            if (statuses.size() > 1) statuses.erase(statuses.begin());
            set_ret(c, s);
        });
        TARVO_REPLACE(d, func_80096344, [this](std::uint8_t*, cpu_context* c) { set_ret(c, repair); });
        TARVO_REPLACE(d, func_8009752C, [this](std::uint8_t* r, cpu_context* c) {
            store_u32(r, sp_word(r, c, 0x10), static_cast<std::uint32_t>(listing[reg_u32(c, a1)]));
            set_ret(c, 0);
        });
        TARVO_REPLACE(d, func_800973F8, [this](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a1), room);
            set_ret(c, 0);
        });
        TARVO_REPLACE(d, func_8003CC34);
        TARVO_REPLACE(d, func_8003CB6C, [this](std::uint8_t*, cpu_context* c) {
            // Files must be put into slots in sequence from 0 with no gaps, whatever their file
            // numbers are.
            EXPECT_EQ(reg_u32(c, a2), slot_files.size());
            slot_files.push_back(reg_u32(c, a1));
        });
        TARVO_REPLACE(d, func_8003CC1C, [](std::uint8_t* r, cpu_context*) { store_u8(r, kSlotCount, load_u8(r, kSlotCount) + 1); });
        TARVO_REPLACE(d, func_80097944);
        TARVO_REPLACE(d, func_800918D0);
        TARVO_REPLACE(d, func_80095424, [](std::uint8_t*, cpu_context* c) { set_ret(c, 3); });
        TARVO_REPLACE(d, func_80000DD0);
        store_u8(ram, kFirstCheck, 0);
        // The saved and current ids start out equal, which makes the inserted pak the game's own.
        // Changing a single byte turns it into another pak.
        for (std::uint32_t k = 0; k < 32; ++k) {
            store_u8(ram, kSavedId + k, static_cast<std::uint8_t>(k));
            store_u8(ram, kCurrentId + k, static_cast<std::uint8_t>(k));
        }
    }
    void check(std::uint32_t mode) { call_with_args(func_800980B0, ram, &ctx, mode); }
};

TEST_F(CheckTest, ModeOneWithTheGamesPakReadsOnceAndShowsNothing) {
    statuses = {0};
    store_u8(ram, kSavingEnabled, 1);
    check(1);
    EXPECT_EQ(d.count("func_80096284"), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(load_u8(ram, kSavingEnabled), 1u);
    EXPECT_EQ(d.count("func_8003CC34"), 0u);
    EXPECT_EQ(load_u16(ram, kCheckStatus), 0u);
}

TEST_F(CheckTest, ModeOneWithAnotherPakShowsPageOneAndStartTurnsSavingOff) {
    statuses = {0};
    // One differing byte of the 32 is enough for the pak to count as another one.
    store_u8(ram, kCurrentId + 5, 0x99);
    store_u8(ram, kSavingEnabled, 1);
    presses = {0x1000};
    check(1);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{4, 5, 3}));
    EXPECT_EQ(load_u8(ram, kSavingEnabled), 0u);
    EXPECT_EQ(d.count("func_8003CC34"), 1u);
    EXPECT_EQ(d.calls_of("func_800918D0").at(0).a[0], 1u);
    EXPECT_EQ(d.count("func_80086048"), 1u);
}

TEST_F(CheckTest, ModeZeroWithoutControllerDrawsTheScreenItemAndReturns) {
    // The check returns before the pak is initialised, which is why statuses can stay empty here.
    controller = 0;
    store_u8(ram, 0x800C4475u, 1);
    store_u32(ram, 0x8001F704u, 0x80300000u);
    store_u16(ram, 0x800C0A38u, 1);
    store_u32(ram, 0x8001A160u, 1000);
    check(0);
    EXPECT_EQ(load_u8(ram, 0x800C4475u), 0u);
    const CallList item = d.calls_of("func_80000DD0");
    ASSERT_EQ(item.size(), 1u);
    // The offset 2000 is the 1000 stored at 0x8001A160 times two, with the halfword at 0x800C0A38
    // set to 1.
    EXPECT_EQ(item[0].a[0], 0x80300000u + 2000u);
    EXPECT_EQ(item[0].a[1], 150u);
    EXPECT_EQ(item[0].a[2], 180u);
    EXPECT_EQ(item[0].a[3], 4u);
    EXPECT_EQ(d.count("func_80096284"), 0u);
    // No frame passes: this path draws its item once and returns instead of waiting for a button.
    EXPECT_EQ(d.count("func_8007838C"), 0u);
    EXPECT_EQ(load_u16(ram, kCheckStatus), 1u);
}

TEST_F(CheckTest, TwoGameFilesAndRoomGiveThreeSlotsWithoutAPage) {
    statuses = {0};
    listing[2] = 256;
    listing[7] = 256;
    check(0);
    EXPECT_EQ(slot_files, (std::vector<std::uint32_t>{2, 7}));
    // Two slots hold files 2 and 7, and the third is for a new file because room is left.
    EXPECT_EQ(load_u8(ram, kSlotCount), 3u);
    EXPECT_EQ(load_u8(ram, kSavingEnabled), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CheckTest, FirstCheckShowsTheNoticeOnceAndAdoptsThePak) {
    statuses = {0};
    store_u8(ram, kFirstCheck, 1);
    // The ids differ as in the mode 1 test, but on a first check this raises no warning: the
    // current id is copied over the saved one.
    store_u8(ram, kCurrentId + 3, 0x77);
    listing[0] = 256;
    check(0);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{4, 20}));
    EXPECT_EQ(load_u8(ram, kSavedId + 3), 0x77u);
    EXPECT_EQ(load_u8(ram, kSavingEnabled), 1u);
    EXPECT_EQ(slot_files, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(load_u8(ram, kFirstCheck), 0u);
}

TEST_F(CheckTest, DamagedPakWarningConfirmationAndRepair) {
    // Error 10 is answered three times and 0 from then on, so the pak is initialised again between
    // pages and after the repair. With repair left at 0 the repair itself succeeds.
    statuses = {10, 10, 10, 0};
    presses = {0x8000, 0x8000, 0x8000};  // A on page 8, A on page 11, A after the repair message
    listing[0] = 256;
    check(0);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{10, 11, 12, 24, 13, 3, 21, 19, 20}));
    EXPECT_EQ(d.count("func_80096344"), 1u);
    EXPECT_EQ(load_u8(ram, kSavingEnabled), 1u);
}

TEST_F(CheckTest, NoFileAndNoRoomShowsPageNineAndStartGoesOnWithoutSaving) {
    statuses = {0};
    // With no file listed and no room for one, there is nothing to save to; start is the button
    // that leaves without saving.
    room = 0;
    presses = {0x1000};
    check(0);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{14, 16, 28, 29, 17, 3}));
    EXPECT_EQ(load_u8(ram, kSavingEnabled), 0u);
    EXPECT_EQ(d.count("func_8003CC34"), 2u);  // the listing and the exit
}

// ---- The pak manager screen.

constexpr std::uint32_t kNoteStates = 0x800E0AC8u, kNoteResults = 0x800EBAA0u, kScreenActive = 0x800C445Au;

// Fixture for the real func_80095424 on top of the fake slots. Installing a double again replaces
// PakTest's version, so buttons come from frames here and presses is not used.
struct ManagerTest : PakTest {
    std::vector<std::uint32_t> frames;  // buttons held newly in each frame; A once they run out
    // Advanced by the frame double, so it is 0 during the first frame.
    int frame = -1;
    std::uint32_t heap = 0x80400000u;
    ManagerTest() {
        // Routines reached by console address (the empty console routine at 0x80003E30).
        tarvo::overlays::reset_for_tests();
        // The table is registered before the sections are prepared and loaded. The loaded range of
        // 0x100000 bytes from 0x80000400 takes in 0x80003E30.
        tarvoed::register_code_tables();
        tarvo::overlays::prepare_sections();
        tarvo::overlays::load_overlay_section(0x1000, 0x80000400, 0x100000);
        TARVO_REPLACE(d, func_800960EC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        TARVO_REPLACE(d, func_8007838C, [this](std::uint8_t*, cpu_context*) { ++frame; });
        TARVO_REPLACE(d, func_8009A3E8, [this](std::uint8_t*, cpu_context* c) {
            // A poll does not use up the press: polls in the same frame see the same mask, which
            // may hold several buttons. Before the first frame and after the last entry the mask
            // is A.
            const std::uint32_t mask = frame >= 0 && static_cast<std::size_t>(frame) < frames.size() ? frames[frame] : 0x8000u;
            set_ret(c, (mask & reg_u32(c, a1)) != 0 ? kInputTrue : kInputFalse);
        });
        TARVO_REPLACE(d, func_8009A17C, [](std::uint8_t*, cpu_context* c) { set_ret(c, kInputFalse); });
        TARVO_REPLACE(d, func_8009A258, [](std::uint8_t*, cpu_context* c) { set_ret(c, kInputFalse); });
        TARVO_REPLACE(d, func_80002F7C, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, heap);
            // A bump allocator: sizes are rounded up to 4096, so 0x1001 advances by 0x2000 and
            // blocks do not overlap. Nothing is handed back.
            heap += (reg_u32(c, a0) + 0xFFFu) & ~0xFFFu;
        });
        TARVO_REPLACE(d, func_80002E14);
        TARVO_REPLACE(d, func_800F3E00);
        TARVO_REPLACE(d, func_800F4088);
        TARVO_REPLACE(d, func_800F4100);
        TARVO_REPLACE(d, func_800F3FE8);
        TARVO_REPLACE(d, func_800F3F00);
        TARVO_REPLACE(d, func_8000114C);
        TARVO_REPLACE(d, func_80084C18);
        TARVO_REPLACE(d, func_80090704);
        TARVO_REPLACE(d, func_800909D4);
        TARVO_REPLACE(d, func_80096234);
        TARVO_REPLACE(d, os_noop_entry);
        TARVO_REPLACE(d, osViSetMode_tarvo);
        TARVO_REPLACE(d, osViSetSpecialFeatures_tarvo);
        TARVO_REPLACE(d, osViSwapBuffer_tarvo);
        TARVO_REPLACE(d, osViBlack_tarvo);
        TARVO_REPLACE(d, osPfsNumFiles_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            std::uint32_t n = 0;
            for (const auto& f : slots) n += f ? 1 : 0;
            store_u32(r, reg_u32(c, a1), 16);
            store_u32(r, reg_u32(c, a2), n);
            set_ret(c, 0);
        });
        store_u32(ram, 0x8001F704u, 0x80500000u);
        store_u32(ram, 0x8001A160u, 64);
    }
    std::uint32_t run() { return call_with_args(func_80095424, ram, &ctx); }
};

TEST_F(ManagerTest, NoNotesLeavesWithThreeOnA) {
    EXPECT_EQ(run(), 3u);
    EXPECT_EQ(load_u8(ram, kScreenActive), 0u);
    EXPECT_EQ(d.count("func_80002E14"), 2u);
    EXPECT_EQ(d.count("osPfsDeleteFile_tarvo"), 0u);
    // 5 is what the fake file-state call answers for an empty slot.
    for (std::uint32_t s = 0; s < 16; ++s) EXPECT_EQ(load_u32(ram, kNoteResults + 4 * s), 5u);
}

TEST_F(ManagerTest, DeletingANoteRaisesTheFreePagesAndMovesTheCursorOn) {
    slots[2] = PakFile{0x5A37, 0x4E4D5045, {}, {}, std::vector<std::uint8_t>(256)};
    // 768 bytes are three pages of 256, so deleting this file raises the ten free pages to 13.
    slots[5] = PakFile{0x1234, 0x11223344, {}, {}, std::vector<std::uint8_t>(768)};
    slots[5]->name[0] = 0x1A;
    free_bytes = 10 * 256;
    // Down to slot 2, down to slot 5, A (confirmation), up (first choice), A (delete), then A
    // from the exit item.
    frames = {0x0400, 0x0400, 0x8000, 0x0800, 0x8000, 0};
    EXPECT_EQ(run(), 3u);
    EXPECT_FALSE(slots[5]);
    EXPECT_TRUE(slots[2]);
    // A deleted note is marked -1, which keeps it apart from a slot that was empty from the start.
    EXPECT_EQ(load_u32(ram, kNoteResults + 4 * 5), 0xFFFFFFFFu);
    EXPECT_EQ(load_u16(ram, 0x800E11A4u), 0u);
    const CallList figures = d.calls_of("func_800F3F00");
    // The free-pages figure is redrawn with 13 after the delete.
    bool seen = false;
    for (const Call& c : figures) seen = seen || c.a[0] == 13u;
    EXPECT_TRUE(seen);
}

TEST_F(ManagerTest, CursorSkipsEmptySlotsAndWrapsToTheExitItem) {
    for (std::uint32_t s : {3u, 9u}) slots[s] = PakFile{1, 2, {}, {}, std::vector<std::uint8_t>(256)};
    // down: 3, down: 9, down: exit, up: 9, up: 3, up: exit, then A leaves.
    frames = {0x0400, 0x0400, 0x0400, 0x0800, 0x0800, 0x0800};
    // All ten blink colours get the same value, so the cursor's row can be recognised by colour in
    // whichever blink phase it is drawn.
    for (std::uint32_t k = 0; k < 10; ++k) store_u16(ram, 0x800C445Cu + 2 * k, 0x5555);
    std::vector<std::uint32_t> cursor;  // the row drawn in the blink colour, each frame
    TARVO_REPLACE(d, func_80094F50, [&](std::uint8_t*, cpu_context* c) {
        if (reg_u32(c, a2) == 0x5555u) cursor.push_back(reg_u32(c, a1));
    });
    EXPECT_EQ(run(), 3u);
    // Row 16, one past the last slot, is the exit item. The six presses give six rows; the frame
    // in which A leaves adds none.
    EXPECT_EQ(cursor, (std::vector<std::uint32_t>{3, 9, 16, 9, 3, 16}));
}

}  // namespace
