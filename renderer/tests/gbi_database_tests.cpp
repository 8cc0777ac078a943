/*
 * Checks the table of known microcode builds and the detection that looks them up by segment hash.
 * A text row and a data row each list the builds that share those bytes, and the build common to
 * both is the one detected. The early tests pin the descriptions, flags and rows; the last gives
 * every row in a copy of the database a hash of generated bytes and runs each build through
 * GBIManager. The built-in database is shared and sorted in place, so that test changes its own
 * copy.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include <xxhash.h>
#include <set>
#include <string>

#include "qx64/gbi.hpp"

namespace {

using QX64::GBIDatabase;
using QX64::GBIDescription;
using QX64::GBIUCode;

TEST(GBIDatabase, DescriptionsPerFamily) {
    std::map<GBIUCode, int> counts;
    std::set<std::string> names;
    for (const GBIDescription* d : GBIDatabase::descriptions()) {
        ++counts[d->ucode];
        // Builds are looked up by name, so a second one with the same name could not be found;
        // insert reports it by returning false.
        EXPECT_TRUE(names.insert(d->name).second) << "duplicate " << d->name;
    }
    EXPECT_EQ(GBIDatabase::descriptions().size(), 111u);
    const std::map<GBIUCode, int> expected = {
        {GBIUCode::Unsupported, 17}, {GBIUCode::F3D, 14},   {GBIUCode::F3DGE007, 1}, {GBIUCode::F3DPD, 1},
        {GBIUCode::F3DWaveRace, 1},  {GBIUCode::F3DEX, 30}, {GBIUCode::F3DEX2, 29},  {GBIUCode::F3DZEX2, 3},
        {GBIUCode::S2DEX, 4},        {GBIUCode::S2DEX2, 8}, {GBIUCode::L3DEX2, 3},
    };
    // The expected counts add up to the 111 above. Comparing whole maps also catches a family that
    // is not listed.
    EXPECT_EQ(counts, expected);
    // The tables' order, to which the signature rows refer.
    EXPECT_EQ(GBIDatabase::descriptions().front()->name, std::string("2.0D, 04-01-96 (F3D SDK 2.0E)"));
    // One entry from the middle besides the two ends shows an insertion that would shift the
    // indexes.
    EXPECT_EQ(GBIDatabase::descriptions()[66]->name, std::string("F3DEX2.fifo 2.08 (POSLIGHT)"));
    EXPECT_EQ(GBIDatabase::descriptions().back()->name, std::string("ZSortp 0.33"));
}

TEST(GBIDatabase, FlagsFollowTheNames) {
    // The flags do not follow from a single letter: H sets hVariant for the F3DEX2 builds but not
    // for F3DZEX2 2.06H, and posLight is set for 2.08I and 2.08J as well as for the name that
    // spells it out. Both Rej and ReJ count as rej.
    struct Case {
        const char* name;
        bool lx, noN, rej, hVariant, posLight;
    } cases[] = {
        {"F3DLX 0.95", true, false, false, false, false},
        {"F3DLP 1.21.Rej", true, false, true, false, false},
        {"F3DFLX2.fifo 2.03F.ReJ", true, false, true, false, false},
        {"F3DLX.NoN 1.23", true, true, false, false, false},
        {"F3DEX.NoN 1.22 (Variant)", false, true, false, false, false},
        {"F3DEX2.fifo 2.04H", false, false, false, true, false},
        {"F3DEX2.NoN.fifo 2.08H", false, true, false, true, false},
        {"F3DZEX2.NoN.fifo 2.06H", false, true, false, false, false},
        {"F3DEX2.fifo 2.08 (POSLIGHT)", false, false, false, false, true},
        {"F3DZEX2.NoN.fifo 2.08I", false, true, false, false, true},
        {"F3DZEX2.NoN.fifo 2.08J", false, true, false, false, true},
        {"F3DEX2.fifo 2.08", false, false, false, false, false},
        {"2.0D, 04-01-96 (F3D.NoN SDK 2.0E)", false, true, false, false, false},
        {"ZSortp 0.33", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GBIDescription* d = GBIDatabase::findDescription(c.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->flags.lx, c.lx);
        EXPECT_EQ(d->flags.noN, c.noN);
        EXPECT_EQ(d->flags.rej, c.rej);
        EXPECT_EQ(d->flags.hVariant, c.hVariant);
        EXPECT_EQ(d->flags.posLight, c.posLight);
    }
    int hVariants = 0, posLights = 0;
    for (const GBIDescription* d : GBIDatabase::descriptions()) {
        // A bool adds 0 or 1. The totals of 2 and 3 equal the cases above that set these flags, so
        // no other build carries them.
        hVariants += d->flags.hVariant;
        posLights += d->flags.posLight;
    }
    EXPECT_EQ(hVariants, 2);
    EXPECT_EQ(posLights, 3);
    EXPECT_EQ(GBIDatabase::findDescription("F3DEX2.fifo 9.99"), nullptr);
}

TEST(GBIDatabase, KnownRowsAreBuiltInAndSortedByTheFirstManager) {
    {
        // Building a manager is what sorts the shared database, and the result stays after the
        // manager is gone.
        QX64::GBIManager manager;
    }
    const GBIDatabase& db = GBIDatabase::builtIn();
    EXPECT_TRUE(db.sorted);
    for (const auto* list : {&db.textHashes, &db.dataHashes, &db.extraDataHashes}) {
        // The order is by size alone; rows of equal size may stand in any order.
        EXPECT_TRUE(std::is_sorted(list->begin(), list->end(), [](const auto& a, const auto& b) { return a.size < b.size; }));
    }
    // Searches row by row, since the lists are sorted by size and not by hash.
    const auto find = [](const std::vector<QX64::GBISegmentHash>& rows, std::uint64_t hash) -> const QX64::GBISegmentHash* {
        for (const auto& r : rows) {
            if (r.hash == hash) return &r;
        }
        return nullptr;
    };
    const auto* f3dex2Text = find(db.textHashes, 0xCF55FAE288BFE48Dull);
    ASSERT_NE(f3dex2Text, nullptr);
    EXPECT_EQ(f3dex2Text->size, 0x1390u);
    ASSERT_EQ(f3dex2Text->gbis.size(), 1u);
    EXPECT_EQ(f3dex2Text->gbis[0], GBIDatabase::findDescription("F3DEX2.fifo 2.08"));
    const auto* s2dex2Text = find(db.textHashes, 0x7F6DEA6A33FF67BDull);
    ASSERT_NE(s2dex2Text, nullptr);
    // Three builds share this text segment, so the text alone cannot name the build and the data
    // row has to decide.
    EXPECT_EQ(s2dex2Text->gbis.size(), 3u);
    EXPECT_EQ(db.textHashes.size(), 94u);
    EXPECT_EQ(db.dataHashes.size(), 105u);
    ASSERT_EQ(db.extraDataHashes.size(), 1u);
    EXPECT_EQ(db.extraDataHashes[0].hash, 0x56A837AB6D5BB446ull);
    EXPECT_EQ(db.extraDataHashes[0].gbis[0], GBIDatabase::findDescription("L3DEX2.fifo 2.06"));
    ASSERT_NE(find(db.dataHashes, 0x58F659DEBA493C69ull), nullptr);
    EXPECT_EQ(find(db.dataHashes, 0x58F659DEBA493C69ull)->gbis[0], GBIDatabase::findDescription("L3DEX2.fifo 2.05"));
    // No built-in row is a probe: detections print nothing on standard output.
    for (const auto* list : {&db.textHashes, &db.dataHashes, &db.extraDataHashes}) {
        for (const auto& r : *list) EXPECT_NE(r.hash, QX64::GBISegmentHash::ProbeHash);
    }
}

// Every build is reachable through exactly one text row and one data row.
TEST(GBIDatabase, EveryDescriptionHasOneTextAndOneDataRow) {
    const GBIDatabase& db = GBIDatabase::builtIn();
    std::map<const GBIDescription*, int> text, data;
    for (const auto& r : db.textHashes) {
        for (const auto* d : r.gbis) ++text[d];
    }
    // Both data lists go into one count, so a build found in each of them would give 2 and fail.
    for (const auto* list : {&db.dataHashes, &db.extraDataHashes}) {
        for (const auto& r : *list) {
            for (const auto* d : r.gbis) ++data[d];
        }
    }
    for (const GBIDescription* d : GBIDatabase::descriptions()) {
        SCOPED_TRACE(d->name);
        // The map's operator[] gives 0 for a build that no row mentions, so a missing row fails
        // here too.
        EXPECT_EQ(text[d], 1);
        EXPECT_EQ(data[d], 1);
    }
}

// Detection over the whole database: every row keeps its size and candidates, and each row's
// digest is that of a segment made up for it, so that each build can be presented in turn.
TEST(GBIDatabase, DetectionNamesEveryBuild) {
    GBIDatabase db = GBIDatabase::builtIn();
    // The copy may carry the flag of a database already sorted; clearing it makes sortOnce do its
    // work. Sorting has to come before the hashes are stamped, because a row's index is also its
    // seed.
    db.sorted = false;
    db.sortOnce();  // rows in the order the manager walks them
    constexpr std::uint32_t RamSize = 1u << 20, TextAt = 0x10000, DataAt = 0x40000;
    std::vector<std::uint8_t> ram(RamSize);
    // Segment contents per row: bytes from a generator seeded by the row's place.
    const auto fill = [&ram](std::uint32_t at, std::uint32_t size, std::uint32_t seed) {
        // The standard fixes the output of mt19937, so the same seed rebuilds the same bytes later
        // and no segment has to be stored. The seed bases lie 1000 apart, more than any list has
        // rows, so no two rows share a seed.
        std::mt19937 rng(seed);
        for (std::uint32_t i = 0; i < size; ++i) ram[at + i] = static_cast<std::uint8_t>(rng());
    };
    const auto stamp = [&](std::vector<QX64::GBISegmentHash>& rows, std::uint32_t at, std::uint32_t seedBase) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            fill(at, rows[i].size, seedBase + static_cast<std::uint32_t>(i));
            // Must be the same hash, over the same number of bytes, as detection computes from
            // RAM.
            rows[i].hash = XXH3_64bits(ram.data() + at, rows[i].size);
        }
    };
    stamp(db.textHashes, TextAt, 1000);
    stamp(db.dataHashes, DataAt, 2000);
    stamp(db.extraDataHashes, DataAt, 3000);

    const auto rowOf = [](const std::vector<QX64::GBISegmentHash>& rows, const GBIDescription* d) -> int {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (std::find(rows[i].gbis.begin(), rows[i].gbis.end(), d) != rows[i].gbis.end()) return static_cast<int>(i);
        }
        return -1;
    };
    // Built after stamping, so that it works with the made-up hashes.
    QX64::GBIManager manager(db, QX64::GBIFamilyRoutines{});
    int detected = 0;
    for (const GBIDescription* d : GBIDatabase::descriptions()) {
        SCOPED_TRACE(d->name);
        const int t = rowOf(db.textHashes, d);
        const int m = rowOf(db.dataHashes, d);
        const int x = rowOf(db.extraDataHashes, d);
        ASSERT_GE(t, 0);
        // A build's data row may be in either list, but one of them must have it.
        ASSERT_TRUE(m >= 0 || x >= 0);
        // Rewrites just this row's bytes. Remains of a longer segment may follow them, but they do
        // not enter this row's hash.
        fill(TextAt, db.textHashes[static_cast<std::size_t>(t)].size, 1000 + static_cast<std::uint32_t>(t));
        if (m >= 0) {
            fill(DataAt, db.dataHashes[static_cast<std::size_t>(m)].size, 2000 + static_cast<std::uint32_t>(m));
        } else {
            fill(DataAt, db.extraDataHashes[static_cast<std::size_t>(x)].size, 3000 + static_cast<std::uint32_t>(x));
        }
        // Captured in each round so that the manager's own message can be shown if no build is
        // found.
        testing::internal::CaptureStderr();
        QX64::GBI* gbi = manager.detectGBI(ram.data(), TextAt, DataAt, ram.size());
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(gbi, nullptr) << err;
        ASSERT_NE(manager.detectedDescription(), nullptr);
        EXPECT_EQ(std::string(manager.detectedDescription()->name), std::string(d->name));
        EXPECT_EQ(gbi, &manager.record(d->ucode));
        // Builds of one family share a record, so its flags must be set anew at each detection and
        // not remain from the build before.
        EXPECT_EQ(gbi->flags, d->flags);
        ++detected;
    }
    EXPECT_EQ(detected, 111);
}

}  // namespace
