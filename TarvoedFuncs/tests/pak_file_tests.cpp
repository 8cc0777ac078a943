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
#include "tarvoed/funcs.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

constexpr std::uint32_t kPfs0 = 0x800E2EC0u, kSiQueue = 0x800F1838u, kConfirm = 0x800C44E0u;
constexpr std::uint32_t kLabel = 0x80200000u, kExt = 0x80200010u, kBody = 0x80200100u, kNumber = 0x80200020u;
constexpr std::uint32_t kDst = 0x80200400u, kFree = 0x80200030u;
constexpr std::uint32_t kInputTrue = 0x7FFE, kInputFalse = 0x7FFD;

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
    std::vector<std::uint32_t> bus;           // +1 take, -1 give, in order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;  // offset, size of each pak read
    std::vector<std::uint32_t> presses;       // buttons answered as pressed, in order of the polls
    std::uint32_t free_bytes = 0x4000;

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
            if (s >= 16 || !slots[s] || off + size > slots[s]->data.size() || size % 32 != 0) {
                set_ret(c, 5);
                return;
            }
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
            store_u32(r, st + 0, static_cast<std::uint32_t>(slots[s]->data.size()));
            store_u32(r, st + 4, slots[s]->game);
            store_u16(r, st + 8, static_cast<std::uint16_t>(slots[s]->company));
            for (std::uint32_t i = 0; i < 4; ++i) store_u8(r, st + 10 + i, slots[s]->ext[i]);
            for (std::uint32_t i = 0; i < 16; ++i) store_u8(r, st + 14 + i, slots[s]->name[i]);
            set_ret(c, 0);
        });
        TARVO_REPLACE(d, osPfsFindFile_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t s = 0; s < 16; ++s)
                if (slots[s] && slots[s]->game == reg_u32(c, a2) && slots[s]->name == name_at(reg_u32(c, a3))) {
                    store_u32(r, sp_word(r, c, 0x14), s);
                    set_ret(c, 0);
                    return;
                }
            set_ret(c, 5);
        });
        TARVO_REPLACE(d, osPfsDeleteFile_tarvo, [this](std::uint8_t* r, cpu_context* c) {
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
            for (auto it = presses.begin(); it != presses.end(); ++it)
                if (*it == b) {
                    presses.erase(it);
                    set_ret(c, kInputTrue);
                    return;
                }
            set_ret(c, presses.empty() && b == 0x8000 ? kInputTrue : kInputFalse);
        });
        const char* label = "SAV 012.3";
        for (std::uint32_t i = 0; i < 10; ++i) store_u8(ram, kLabel + i, static_cast<std::uint8_t>(label[i]));
        store_u8(ram, kExt, 'A');
        for (std::uint32_t i = 0; i < 192; ++i) store_u8(ram, kBody + i, static_cast<std::uint8_t>(i * 7));
    }
    std::uint32_t save(std::uint32_t l = 192) {
        const std::uint32_t s = reg_u32(&ctx, sp);
        store_u32(ram, s + 0x10, l);
        store_u32(ram, s + 0x14, kNumber);
        return call_with_args(func_80096F34, ram, &ctx, 0, kLabel, kExt, kBody);
    }
    std::uint32_t load(std::uint32_t file, std::uint32_t l = 192) {
        store_u32(ram, reg_u32(&ctx, sp) + 0x10, l);
        return call_with_args(func_80096AB0, ram, &ctx, 0, file, kDst, 0);
    }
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
    for (std::uint32_t i = 0; i < 192; ++i) ASSERT_EQ(f.data[32 + i], static_cast<std::uint8_t>(i * 7)) << i;
    for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(f.data[224 + i], f.data[i]) << i;  // trailer = header
    EXPECT_EQ(f.data[15], '0');
    EXPECT_EQ(f.data[18], '3');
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
    for (const Case& k : {Case{0, 256}, Case{192, 256}, Case{224, 512}, Case{448, 512}, Case{480, 768}}) {
        slots = {};
        EXPECT_EQ(save(k.l), 0u);
        ASSERT_TRUE(slots[0]);
        EXPECT_EQ(slots[0]->data.size(), k.size) << k.l;
    }
}

TEST_F(PakTest, TrailerMismatchGives6AndMessage23WithoutReadingTheBody) {
    ASSERT_EQ(save(), 0u);
    slots[0]->data[224] ^= 1;
    reads.clear();
    EXPECT_EQ(load(0), 6u);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{23, 20}));
    for (const auto& [off, size] : reads) EXPECT_NE(off, 32u);
    EXPECT_EQ(d.calls_of("func_800A5780").at(0).a[2], 0x80220000u);
    EXPECT_EQ(load_u32(ram, kConfirm), 0x80220000u);
}

TEST_F(PakTest, ChecksumCoversTheBodyAndHeaderBytesUpTo18) {
    ASSERT_EQ(save(), 0u);
    const std::vector<std::uint8_t> good = slots[0]->data;
    slots[0]->data[32 + 5] ^= 0x40;
    EXPECT_EQ(load(0), 6u);
    slots[0]->data = good;
    slots[0]->data[20] ^= 0x40;   // header +20 and its trailer copy: not covered
    slots[0]->data[244] ^= 0x40;
    messages.clear();
    EXPECT_EQ(load(0), 0u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PakTest, MissingFileLoadsAs6AndDeletesAs0) {
    EXPECT_EQ(load(3), 6u);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{23, 20}));
    EXPECT_EQ(call_with_args(func_80097304, ram, &ctx, 0, 3), 0u);
    ASSERT_EQ(save(), 0u);
    EXPECT_EQ(call_with_args(func_80097304, ram, &ctx, 0, 0), 0u);
    EXPECT_FALSE(slots[0]);
}

TEST_F(PakTest, OversizedBodyIsRefused) {
    EXPECT_EQ(save(0x8000), 5u);
    EXPECT_FALSE(slots[0]);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{22, 20}));
}

TEST_F(PakTest, RoomCheck) {
    EXPECT_EQ(call_with_args(func_800973F8, ram, &ctx, 0, kFree), 0u);
    EXPECT_EQ(load_u32(ram, kFree), 0x4000u);
    for (auto& f : slots) f = PakFile{1, 2, {}, {}, std::vector<std::uint8_t>(256)};
    EXPECT_EQ(call_with_args(func_800973F8, ram, &ctx, 0, kFree), 8u);
    EXPECT_EQ(load_u32(ram, kFree), 0u);
}

TEST_F(PakTest, DescriptionOfOwnForeignAndEmptySlots) {
    ASSERT_EQ(save(), 0u);
    const std::uint32_t label = 0x80200200u, ext = 0x80200220u, size = 0x80200230u;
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
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, size);
    EXPECT_EQ(call_with_args(func_8009752C, ram, &ctx, 0, 5, label, ext), 0u);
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
    store_u8(ram, 0x800C44B0u + 0x34, '!');
    for (std::uint32_t i = 0; i < 12; ++i) store_u8(ram, dst + i, 0xAA);
    call_with_args(func_800977E0, ram, &ctx, dst, src, 10);
    const char expect[] = "09AZ!   ";
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(load_u8(ram, dst + i), static_cast<std::uint8_t>(expect[i])) << i;
    for (std::uint32_t i = 8; i <= 10; ++i) EXPECT_EQ(load_u8(ram, dst + i), 0u) << i;
    EXPECT_EQ(load_u8(ram, dst + 11), 0xAAu);
    for (std::uint32_t i = 0; i < 12; ++i) store_u8(ram, dst + i, 0xAA);
    call_with_args(func_800978A4, ram, &ctx, dst, src, 2, 3);  // n <= c: one zero at [c]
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
    presses = {0x8000};
    call_with_args(func_80097C84, ram, &ctx, quit);
    EXPECT_EQ(load_u8(ram, quit), 7u);
    EXPECT_EQ(d.count("func_800A7C4C"), 1u);  // the sound is looked up once
    EXPECT_EQ(d.count("func_800A5780"), 2u);
}

TEST_F(PakTest, BAndStartPromptIgnoresA) {
    const std::uint32_t screen = 0x80200500u, manage = screen + 1;
    int frames = 0;
    TARVO_REPLACE(d, func_8007838C, [&](std::uint8_t*, cpu_context*) {
        if (++frames == 3) presses = {0x1000};
    });
    presses = {0x8000, 0x8000};
    call_with_args(func_80097B90, ram, &ctx, screen, manage);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(load_u8(ram, screen), 13u);
    EXPECT_EQ(load_u8(ram, manage), 0u);
}

}  // namespace
