/*
 * Builds small BPS patches byte by byte and checks what apply_bps_patch makes of them: the result
 * code, the bytes produced, and that the output stays untouched on a refusal. The Patch builder
 * chains header, actions and offsets, and finish() closes the patch with its footer. Two further
 * tests check how much memory a declared target size may claim, and the copy actions called
 * directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tarvo/bps_patch.hpp"
#include "tarvo/testing/largest_allocation.hpp"

namespace {

using tarvo::mods::apply_bps_patch;
using tarvo::mods::bps_malformed;
using tarvo::mods::bps_ok;
using tarvo::mods::bps_wrong_source;

struct Patch {
    std::vector<std::uint8_t> bytes;
    Patch() {
        for (char c : std::string("BPS1")) bytes.push_back(static_cast<std::uint8_t>(c));
    }
    // Writes seven bits at a time, lowest first, and marks the last byte with 0x80. The decrement
    // after a continued byte gives a number a single spelling: 200 becomes 0x48 and leaves 1,
    // which drops to 0 and ends as 0x80.
    Patch& number(std::uint64_t v) {
        for (;;) {
            const std::uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                bytes.push_back(0x80 | x);
                return *this;
            }
            bytes.push_back(x);
            --v;
        }
    }
    Patch& header(std::uint64_t source, std::uint64_t target) { return number(source).number(target).number(0); }
    // The length is stored less one, so it must be at least 1: action(3, 4) encodes 3 << 2 | 3 =
    // 15, the single byte 0x8F.
    Patch& action(std::uint32_t kind, std::uint64_t length) { return number(((length - 1) << 2) | kind); }
    Patch& delta(std::uint64_t magnitude, bool backwards) { return number((magnitude << 1) | (backwards ? 1 : 0)); }
    Patch& raw(std::initializer_list<std::uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    std::vector<std::uint8_t> finish(std::uint8_t footerByte = 0) {
        // The footer is appended to the builder's own bytes, so finish() is to be called once per
        // patch.
        bytes.insert(bytes.end(), 12, footerByte);
        return bytes;
    }
};

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

TEST(BpsPatchActions, EdgesOfTheFormat) {
    const std::vector<std::uint8_t> source = bytesOf("ABCDEFGH");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> patch;
        int result;
        std::string target;
    };
    // After action(0, 4) the output is ABCD. A target copy from offset 3 starts at D and goes on
    // reading bytes it has just written, hence DDDD; offset 4 names a byte not yet written. The
    // source copy of 4 from offset 6 would end at 10 in a source of 8.
    const std::vector<Case> cases = {
        {"no actions and an empty target", Patch().header(8, 0).finish(), bps_ok, ""},
        {"checksums are not verified", Patch().header(8, 0).finish(0xAB), bps_ok, ""},
        {"target copy at length - 1 with a run of 4 repeats the last byte",
         Patch().header(8, 8).action(0, 4).action(3, 4).delta(3, false).finish(), bps_ok, "ABCDDDDD"},
        {"target copy at the current length", Patch().header(8, 8).action(0, 4).action(3, 4).delta(4, false).finish(),
         bps_malformed, ""},
        {"source copy backwards past the start", Patch().header(8, 2).action(2, 2).delta(1, true).finish(),
         bps_malformed, ""},
        {"source copy moved past 64 bits",
         Patch().header(8, 2).action(2, 2).delta(std::numeric_limits<std::uint64_t>::max() >> 1, false).finish(),
         bps_malformed, ""},
        {"source copy whose end passes the source", Patch().header(8, 4).action(2, 4).delta(6, false).finish(),
         bps_malformed, ""},
        {"target copy moved backwards past the start",
         Patch().header(8, 8).action(0, 4).action(3, 4).delta(1, true).finish(), bps_malformed, ""},
        {"last action ends inside the footer", [] {
             Patch p;
             // Two literal bytes and the footer's 12 make exactly 14, so this run fits the patch
             // only if the footer is wrongly counted as data.
             p.header(8, 14).action(1, 14).raw({'a', 'b'});
             return p.finish();
         }(),
         bps_malformed, ""},
        {"a number of eleven bytes overflows", [] {
             Patch p;
             p.header(8, 8);
             p.bytes.insert(p.bytes.end(), 10, 0x7F);
             p.bytes.push_back(0x80);
             return p.finish();
         }(),
         bps_malformed, ""},
        {"another source size answers before any action", Patch().header(9, 8).raw({0xFF}).finish(), bps_wrong_source,
         ""},
        {"three bytes", std::vector<std::uint8_t>{'B', 'P', 'S'}, bps_malformed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 9 is a marker: a refused patch must leave the caller's vector as it was.
        std::vector<std::uint8_t> out = {9};
        ASSERT_EQ(apply_bps_patch(source, c.patch, out), c.result);
        if (c.result == bps_ok)
            EXPECT_EQ(std::string(out.begin(), out.end()), c.target);
        else
            EXPECT_EQ(out, std::vector<std::uint8_t>{9});
    }
}

TEST(BpsPatchActions, ADeclaredTargetReservesNoMoreThanTheInputsCanFill) {
    const std::vector<std::uint8_t> source = bytesOf("ABCDEFGH");
    // 200 MiB declared, four bytes written: the patch is refused without the 200 MiB.
    const auto patch = Patch().header(8, 200u << 20).action(0, 4).finish();
    std::vector<std::uint8_t> out;
    // Reset after the source and patch are built, so their own allocations do not count.
    tarvo::testing::reset_largest_allocation();
    EXPECT_EQ(apply_bps_patch(source, patch, out), bps_malformed);
    EXPECT_LT(tarvo::testing::largest_allocation(), std::size_t{1} << 20);
}

TEST(BpsPatchActions, CopyActionsLeaveTheTargetAloneOnFailure) {
    const std::vector<std::uint8_t> source = bytesOf("ABCD");
    std::vector<std::uint8_t> target = bytesOf("xy");
    std::uint64_t offset = 3;
    EXPECT_FALSE(tarvo::mods::bps_source_copy(source, offset, 0, 2, target, 10)) << "3 + 2 passes the source";
    EXPECT_EQ(offset, 3u);
    // Moves back 2, from 3 to 1, copies BC, and leaves the offset just past the copied bytes, at 3
    // again.
    EXPECT_TRUE(tarvo::mods::bps_source_copy(source, offset, (2 << 1) | 1, 2, target, 10));
    EXPECT_EQ(std::string(target.begin(), target.end()), "xyBC");
    EXPECT_EQ(offset, 3u);
    std::uint64_t targetOffset = 0;
    EXPECT_FALSE(tarvo::mods::bps_target_copy(targetOffset, 0, 7, target, 10)) << "the limit of 10 bytes";
    // From index 3, six bytes repeat the last C and fill the target from 4 to exactly the limit of
    // 10; the refused 7 would have made 11.
    EXPECT_TRUE(tarvo::mods::bps_target_copy(targetOffset, 3 << 1, 6, target, 10));
    EXPECT_EQ(std::string(target.begin(), target.end()), "xyBCCCCCCC");
}

}  // namespace
