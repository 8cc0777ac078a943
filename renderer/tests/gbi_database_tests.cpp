#include <gtest/gtest.h>

#include <map>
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
        EXPECT_TRUE(names.insert(d->name).second) << "duplicate " << d->name;
    }
    EXPECT_EQ(GBIDatabase::descriptions().size(), 111u);
    const std::map<GBIUCode, int> expected = {
        {GBIUCode::Unsupported, 17}, {GBIUCode::F3D, 14},   {GBIUCode::F3DGE007, 1}, {GBIUCode::F3DPD, 1},
        {GBIUCode::F3DWaveRace, 1},  {GBIUCode::F3DEX, 30}, {GBIUCode::F3DEX2, 29},  {GBIUCode::F3DZEX2, 3},
        {GBIUCode::S2DEX, 4},        {GBIUCode::S2DEX2, 8}, {GBIUCode::L3DEX2, 3},
    };
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(GBIDatabase::descriptions().front()->name, std::string("2.0D, 04-01-96 (F3D.NoN SDK Unknown)"));
    EXPECT_EQ(GBIDatabase::descriptions().back()->name, std::string("L3DEX2.fifo 2.08"));
}

TEST(GBIDatabase, FlagsFollowTheNames) {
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
        hVariants += d->flags.hVariant;
        posLights += d->flags.posLight;
    }
    EXPECT_EQ(hVariants, 2);
    EXPECT_EQ(posLights, 3);
    EXPECT_EQ(GBIDatabase::findDescription("F3DEX2.fifo 9.99"), nullptr);
}

TEST(GBIDatabase, KnownRowsAreBuiltInAndSortedByTheFirstManager) {
    {
        QX64::GBIManager manager;
    }
    const GBIDatabase& db = GBIDatabase::builtIn();
    EXPECT_TRUE(db.sorted);
    for (const auto* list : {&db.textHashes, &db.dataHashes, &db.extraDataHashes}) {
        EXPECT_TRUE(std::is_sorted(list->begin(), list->end(), [](const auto& a, const auto& b) { return a.size < b.size; }));
    }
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
    EXPECT_EQ(s2dex2Text->gbis.size(), 3u);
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

}  // namespace
