// Cartridge reads, the asset read and both decompressors (fed by small encoders here).
#include <random>

#include "boot_cartridge.hpp"
#include "gamedata_fixture.hpp"

namespace {
using namespace gamedata_test;
using boot_cartridge::BitWriter;
using boot_cartridge::encode_bits;

// Encoder for the block format: header, 32-bit flag words, 16-bit back references, bytes.
std::vector<std::uint8_t> encode_block(const std::vector<std::uint8_t>& in) {
    std::vector<std::uint32_t> flags;
    std::vector<std::uint16_t> refs;
    std::vector<std::uint8_t> table;
    int nbits = 0;
    auto flag = [&](bool b) {
        // Flags fill a word from bit 31 down. The 33rd flag finds nbits at 32, opens a second word
        // and lands in its bit 31.
        if (nbits % 32 == 0) flags.push_back(0);
        if (b) flags.back() |= 1u << (31 - nbits % 32);
        ++nbits;
    };
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t best = 0, best_d = 0;
        // The search stops at 4096 because distance minus one has to fit 12 bits, and at 273
        // because that is 255 + 18, the longest count a table byte can hold. A match may run past
        // i, so a distance of 1 describes a run.
        for (std::size_t d = 1; d <= 4096 && d <= i; ++d) {
            std::size_t n = 0;
            while (n < 273 && i + n < in.size() && in[i + n - d] == in[i + n]) ++n;
            if (n > best) best = n, best_d = d;
        }
        if (best >= 3) {
            flag(false);
            if (best <= 17) {
                // Counts 3 to 17 become 1 to 15 in the top four bits, so 3 bytes from distance 1
                // give 0x1000. The value 0 there is left free to mark the long form.
                refs.push_back(static_cast<std::uint16_t>(((best - 2) << 12) | (best_d - 1)));
            } else {
                refs.push_back(static_cast<std::uint16_t>(best_d - 1));
                // Long counts share this table with the literal bytes, so they must be pushed in
                // the order the flags are met. A count of 20 is stored as 2.
                table.push_back(static_cast<std::uint8_t>(best - 18));
            }
            i += best;
        } else {
            flag(true);
            table.push_back(in[i++]);
        }
    }
    std::vector<std::uint8_t> out;
    auto word = [&](std::uint32_t w) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(w >> s));
    };
    const std::uint32_t refs_off = 16 + 4 * static_cast<std::uint32_t>(flags.size());
    const std::uint32_t table_off = refs_off + 2 * static_cast<std::uint32_t>(refs.size());
    word(0);
    word(static_cast<std::uint32_t>(in.size()));
    word(refs_off);
    word(table_off);
    for (std::uint32_t f : flags) word(f);
    for (std::uint16_t r : refs) out.push_back(static_cast<std::uint8_t>(r >> 8)), out.push_back(static_cast<std::uint8_t>(r));
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

std::vector<std::uint8_t> sample_data(std::uint32_t seed, std::size_t n) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v;
    while (v.size() < n) {
        if (!v.empty() && rng() % 3 == 0) {
            const std::size_t d = 1 + rng() % std::min<std::size_t>(v.size(), 300), len = 1 + rng() % 40;
            for (std::size_t k = 0; k < len && v.size() < n; ++k) v.push_back(v[v.size() - d]);
        } else {
            v.push_back(static_cast<std::uint8_t>(rng() % 6 == 0 ? rng() : 'a' + rng() % 4));
        }
    }
    return v;
}

using CartTest = GameDataTest;

TEST_F(CartTest, BlockingAndNonWaitingReads) {
    cart.put(0x1000, {1, 2, 3, 4, 5, 6, 7, 8});
    call(func_80002748, 0x1000, 0x1008, 0x80100000u, 0);
    ASSERT_EQ(dmas.size(), 1u);
    EXPECT_EQ(dmas[0].cart, 0x1000u);
    EXPECT_EQ(dmas[0].size, 8u);
    EXPECT_EQ(dmas[0].request, 0x8001D288u);
    EXPECT_EQ(dmas[0].queue, 0x8001D268u);
    EXPECT_EQ(bytes(0x80100000u, 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The last argument is the reverse of the receive flag: 0 above gives 1, and 1 here gives 0.
    // The receive call is made in both cases.
    call(func_80002748, 0x1000, 0x1004, 0x80100010u, 1);
    EXPECT_EQ(recv_flags, (std::vector<std::uint32_t>{1, 0}));  // blocking, then not
    EXPECT_EQ(doubles.call_names(),
              (std::vector<std::string>{"osPiStartDma_tarvo", "osRecvMesg_tarvo", "osPiStartDma_tarvo", "osRecvMesg_tarvo"}));
}

TEST_F(CartTest, UnalignedDestinationReadsTheHeadThroughTheStack) {
    std::vector<std::uint8_t> data(32);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x40 + i);
    cart.put(0x2000, data);
    // The destination is 3 bytes short of 0x80100008, so 3 bytes go through an aligned buffer and
    // the other 17 are read straight to their place from 0x2003.
    call(func_800016B4, 0x80100005u, 0x2000, 20);
    ASSERT_EQ(dmas.size(), 2u);
    EXPECT_EQ(dmas[0].size, 3u);
    EXPECT_EQ(dmas[0].dst & 7u, 0u);
    EXPECT_EQ(dmas[1].cart, 0x2003u);
    EXPECT_EQ(dmas[1].dst, 0x80100008u);
    EXPECT_EQ(dmas[1].size, 17u);
    EXPECT_EQ(bytes(0x80100005u, 20), std::vector<std::uint8_t>(data.begin(), data.begin() + 20));
    dmas.clear();
    call(func_800016B4, 0x80100040u, 0x2000, 8);
    ASSERT_EQ(dmas.size(), 1u);
}

TEST_F(CartTest, BitStreamEdgeCaseGivesFourBytes) {
    BitWriter w;
    // A 1 bit and a byte make a literal. A 0 bit, a 10-bit field and a 5-bit field make a copy,
    // where count field 1 adds three bytes to the one literal. A zero 10-bit field ends the
    // stream, with no count after it.
    w.put(1, 1);
    w.put(0x5A, 8);
    w.put(0, 1);
    w.put(1, 10);
    w.put(1, 5);
    w.put(0, 1);
    w.put(0, 10);
    ram.put_bytes(0x80100000u, w.finish());
    call(func_80001230, 0x80100000u, 0x80200000u, 0x80100100u);
    EXPECT_EQ(bytes(0x80200000u, 5), (std::vector<std::uint8_t>{0x5A, 0x5A, 0x5A, 0x5A, 0}));
    EXPECT_EQ(load_u32(ram, 0x80100100u), 4u);
}

TEST_F(CartTest, BitStreamRoundTrips) {
    for (std::uint32_t seed = 0; seed < 8; ++seed) {
        const auto data = sample_data(seed, 200 + 400 * seed);
        ram.put_bytes(0x80100000u, encode_bits(data));
        call(func_80001548, 0x80100000u, 0x80200000u);
        EXPECT_EQ(bytes(0x80200000u, data.size()), data) << seed;
    }
}

TEST_F(CartTest, BlockFormatRoundTripsAndTakesLongCountsFromTheByteTable) {
    for (std::uint32_t seed = 0; seed < 8; ++seed) {
        auto data = sample_data(100 + seed, 300 + 500 * seed);
        data.insert(data.end(), 100, 'z');  // a run needing the byte-table count
        const auto enc = encode_block(data);
        ram.put_bytes(0x80100000u, enc);
        // The marker goes in just past the expected end before decoding, so a final copy that
        // overruns the size in the header is noticed.
        store_u8(ram, 0x80200000u + static_cast<std::uint32_t>(data.size()), 0xEE);
        call(func_800035A0, 0x80100000u, 0x80200000u);
        EXPECT_EQ(bytes(0x80200000u, data.size()), data) << seed;
        EXPECT_EQ(load_u8(ram, 0x80200000u + static_cast<std::uint32_t>(data.size())), 0xEEu);
    }
    // Entry 0x0000: count = byte + 18 from one byte back.
    const std::vector<std::uint8_t> hand = {0, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 20, 0, 0, 0, 24,
                                            0x80, 0, 0, 0, 0, 0, 0, 0, 0x33, 2};
    // Flag word 0x80000000 gives one literal, 0x33, then a reference. Table byte 2 makes that
    // reference 2 + 18 = 20 bytes, which with the literal fills the stated size of 21.
    ram.put_bytes(0x80100400u, hand);
    call(func_800035A0, 0x80100400u, 0x80200800u);
    EXPECT_EQ(bytes(0x80200800u, 21), std::vector<std::uint8_t>(21, 0x33));
}

TEST_F(CartTest, AssetReadsPlainAndCompressed) {
    start_heap();
    const std::vector<std::uint8_t> plain = {9, 8, 7, 6, 5};
    cart.put(0x693750 + 0x100, plain);
    call(func_80001768, 0x80100000u, 0x100, 5);
    EXPECT_EQ(bytes(0x80100000u, 5), plain);
    const auto data = sample_data(42, 700);
    const auto enc = encode_bits(data);
    cart.put_word(0x693750 + 0x400, static_cast<std::uint32_t>(enc.size()));
    cart.put(0x693750 + 0x404, enc);
    const std::uint32_t top = load_u32(ram, kHeapTop);
    // Bit 0x40000000 asks for decompression and the remaining 0x400 is the offset from 0x693750.
    // The word there gives the length of the packed data that follows.
    call(func_80001768, 0x80180000u, 0x40000400u, 700);
    EXPECT_EQ(bytes(0x80180000u, data.size()), data);
    EXPECT_EQ(load_u32(ram, kHeapTop), top);  // the compressed copy was freed
    // An unchanged top alone would also fit a read that took no heap at all; the raised peak shows
    // that memory was taken and given back.
    EXPECT_GT(load_u32(ram, kPeakTop), top);
}

TEST_F(CartTest, SectionTwoIsReadAndMarked) {
    cart.put(0xCC000 - 4, {1, 2, 3, 4});
    call(func_80000B30);
    ASSERT_EQ(dmas.size(), 1u);
    EXPECT_EQ(dmas[0].cart, 0xC0B10u);
    EXPECT_EQ(dmas[0].dst, 0x800F2900u);
    EXPECT_EQ(dmas[0].size, 0xCC000u - 0xC0B10u);
    call(func_80000B64);
    EXPECT_EQ(load_u8(ram, 0x800F2900u), 254u);
    // The marks run to offset 46559, which is 240 bytes beyond the 46320 (0xB4F0) that the
    // transfer covers.
    EXPECT_EQ(load_u8(ram, 0x800F2900u + 46559), 254u);
    EXPECT_EQ(load_u8(ram, 0x800F2900u + 46560), 0u);
}

}  // namespace
