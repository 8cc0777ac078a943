/*
 * Drives the framebuffer manager directly, with no display list, and checks the records it keeps
 * in two address spaces. One set describes framebuffers in console RAM, found by address and
 * updated through references that get returns; the other describes which TMEM words hold
 * framebuffer texels and which tile copy stands for them. Tests often write record fields by hand
 * after creating them, in place of the drawing that would fill them. Order matters throughout:
 * write stamps, endFrame and stored hashes change what later calls return.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <xxhash.h>

#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/vi.hpp"

namespace {

using QX64::Framebuffer;
using QX64::FramebufferManager;
using QX64::TileCopyKey;
using QX64::TMEMFramebufferRange;

// Sorts the pairs, so that the tests compare which words are recorded and not the order in which
// the manager happens to store the pieces.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges(const FramebufferManager& m) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const TMEMFramebufferRange& r : m.tmemRanges) out.emplace_back(r.start, r.end);
    std::sort(out.begin(), out.end());
    return out;
}

TileCopyKey key(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom,
                std::uint32_t lineTexels, std::uint8_t siz = 2, std::uint8_t fmt = 0) {
    TileCopyKey k;
    k.address = 0x100000;
    k.siz = siz;
    k.fmt = fmt;
    k.left = left;
    k.top = top;
    k.right = right;
    k.bottom = bottom;
    k.lineTexels = lineTexels;
    return k;
}

TEST(FramebufferManager, GetGrowsHeightsAndRestartsThemOnANewShape) {
    FramebufferManager m;
    // At 320 pixels of two bytes a row is 640 bytes, which is the stride the addressEnd check
    // below multiplies by the height.
    Framebuffer& fb = m.get(0x100000, 2, 320, 100);
    EXPECT_TRUE(fb.widthChanged);  // a new record starts at width 0
    m.get(0x100000, 2, 320, 200);
    // Asking for 150 rows after 200 must not shrink the record: frameHeight, maxHeight and height
    // all keep the largest request made with this shape.
    Framebuffer& again = m.get(0x100000, 2, 320, 150);
    EXPECT_FALSE(again.widthChanged);
    EXPECT_FALSE(again.sizChanged);
    EXPECT_EQ(again.frameHeight, 200u);
    EXPECT_EQ(again.maxHeight, 200u);
    EXPECT_EQ(again.height, 200u);
    EXPECT_EQ(again.addressEnd, 0x100000u + 640u * 200u);

    // A new width makes the old row count meaningless, so the heights restart at 50 although 200
    // was larger. The change of pixel size below does the same, with rows of 640 * 4 = 2560 bytes.
    Framebuffer& wider = m.get(0x100000, 2, 640, 50);
    EXPECT_TRUE(wider.widthChanged);
    EXPECT_EQ(wider.frameHeight, 50u);
    EXPECT_EQ(wider.maxHeight, 50u);
    Framebuffer& deeper = m.get(0x100000, 3, 640, 40);
    EXPECT_TRUE(deeper.sizChanged);
    EXPECT_EQ(deeper.height, 40u);
    EXPECT_EQ(deeper.addressEnd, 0x100000u + 2560u * 40u);
    EXPECT_EQ(m.framebuffers.size(), 1u);  // matched by address alone
}

TEST(FramebufferManager, LatestOverlappingIsTheOneWrittenLast) {
    FramebufferManager m;
    Framebuffer& a = m.get(0x100000, 2, 320, 240);
    // The test goes on using a after this call, so creating a record must leave references to
    // earlier ones valid. The two overlap: a spans 0x100000 to 0x125800 and b spans 0x110000 to
    // 0x135800.
    Framebuffer& b = m.get(0x110000, 2, 320, 240);
    b.writeStamp = m.nextWriteStamp();
    a.writeStamp = m.nextWriteStamp();
    EXPECT_EQ(m.findLatestOverlapping(0x110000, 0x110100), &a);  // a reaches past 0x110000 too
    // The range starts exactly at the end of a. Ends are exclusive, so only b is hit although a
    // carries the later stamp.
    EXPECT_EQ(m.findLatestOverlapping(0x100000 + 640 * 240, 0x100000 + 640 * 240 + 4), &b);
    EXPECT_EQ(m.findLatestOverlapping(0x200000, 0x200100), nullptr);
    // Marks the other records that touch the range, never the one passed in, which would otherwise
    // match its own addresses.
    m.markOverlapping(a, a.address, a.addressEnd);
    EXPECT_TRUE(b.overlapped);
    EXPECT_FALSE(a.overlapped);
}

TEST(FramebufferManager, ClearingTMEMWrapsAndCutsRecords) {
    FramebufferManager m;
    m.recordFramebufferTMEM(0x100000, 490, 20, 511, false, false);  // [490, 510)
    m.recordFramebufferTMEM(0x100000, 0, 16, 511, false, false);    // [0, 16)
    m.clearTMEMRange(500, 20, 511);                                 // [500, 512) and [0, 8)
    // The clear takes ten words off the end of the first record and eight off the start of the
    // second, so each is trimmed and neither disappears.
    EXPECT_EQ(ranges(m), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{8, 16}, {490, 500}}));

    FramebufferManager cut;
    cut.recordFramebufferTMEM(0x100000, 100, 100, 511, false, true);
    cut.tmemRanges[0].key = key(0, 0, 8, 8, 8);
    cut.tmemRanges[0].tileCopyId = 7;
    // Clears [120, 140) out of the middle of [100, 200), which splits one record in two. Both
    // pieces keep the tile copy id and the drawn-area flag, but the key described the uncut copy,
    // so it becomes invalid in each.
    cut.clearTMEMRange(120, 20, 511);
    ASSERT_EQ(ranges(cut), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{100, 120}, {140, 200}}));
    for (const TMEMFramebufferRange& r : cut.tmemRanges) {
        EXPECT_EQ(r.tileCopyId, 7u);
        EXPECT_FALSE(r.key.valid());
        EXPECT_TRUE(r.readsDrawnArea);
    }
    cut.clearTMEMRange(0, 4096, 511);  // longer than TMEM: everything goes
    EXPECT_TRUE(cut.tmemRanges.empty());
}

TEST(FramebufferManager, RGBA32RecordsTakeTheUpperHalfToo) {
    FramebufferManager m;
    std::vector<std::size_t> created{99};
    // The start is masked to the lower half, 260 & 255 = 4, giving [4, 20), and a twin is recorded
    // 256 words higher. The 99 already in created must vanish: the list is emptied first and then
    // receives the indices of the new records.
    m.recordFramebufferTMEM(0x100000, 260, 16, 255, true, false, &created);
    EXPECT_EQ(ranges(m), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 20}, {260, 276}}));
    EXPECT_EQ(created, (std::vector<std::size_t>{0, 1}));
    // A load of zero words adds no record, yet it still empties created, so a caller cannot
    // mistake old indices for new ones.
    m.recordFramebufferTMEM(0x100000, 0, 0, 511, false, false, &created);
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(m.tmemRanges.size(), 2u);
}

TEST(FramebufferManager, TileCopyIdsAreReusedInLaterFramesBySize) {
    FramebufferManager m;
    const std::uint64_t first = m.acquireTileCopyId(100, 50);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(m.acquireTileCopyId(97, 40), 2u);  // same frame: still in use
    m.endFrame();
    EXPECT_EQ(m.acquireTileCopyId(97, 40), first);  // both round up to 128 x 64
    EXPECT_EQ(m.tileCopies[first].requestWidth, 97u);
    // Id 2 is free in this frame but its copy is 128 x 64, too narrow for 200 texels, so a third
    // id is made.
    EXPECT_EQ(m.acquireTileCopyId(200, 50), 3u);     // another size
    m.endFrame();
    // Made after endFrame, when frame use alone no longer holds any id back. The record can still
    // lead a later tile lookup to the first copy, so that id must not be handed out for other
    // contents.
    m.recordFramebufferTMEM(0x100000, 0, 8, 511, false, false);
    m.tmemRanges[0].tileCopyId = first;
    m.tmemRanges[0].key = key(0, 0, 8, 8, 8);
    EXPECT_EQ(m.acquireTileCopyId(100, 50), 2u);  // a TMEM record still carries the first id
}

TEST(FramebufferManager, FindsTheTileCopyThatCoversATile) {
    FramebufferManager m;
    m.recordFramebufferTMEM(0x100000, 0, 64, 511, false, true);
    // The key's rectangle is 48 - 16 = 32 texels wide and 24 - 8 = 16 high, which are the sizes
    // the lookup returns. Its line of 32 two-byte texels is 64 bytes, the figure other views must
    // match.
    m.tmemRanges[0].key = key(16, 8, 48, 24, 32);
    m.tmemRanges[0].tileCopyId = 5;

    auto r = m.findTMEMTileCopy(0, 64, 32, 2, 0, false, 0);
    EXPECT_EQ(r.tileCopyId, 5u);
    EXPECT_EQ(r.width, 32u);
    EXPECT_EQ(r.height, 16u);
    EXPECT_FALSE(r.needsReinterpretation);
    EXPECT_TRUE(r.readsDrawnArea);
    EXPECT_TRUE(m.findTMEMTileCopy(0, 64, 32, 2, 5, false, 0).tileCopyId == 5u);  // colour read as depth
    EXPECT_FALSE(m.findTMEMTileCopy(0, 64, 32, 2, 5, false, 0).needsReinterpretation);
    EXPECT_TRUE(m.findTMEMTileCopy(0, 64, 32, 2, 3, false, 0).needsReinterpretation);

    // An 8-bit view of the 16-bit copy: twice the texels per line and twice the width.
    r = m.findTMEMTileCopy(0, 64, 64, 1, 0, false, 0);
    EXPECT_EQ(r.tileCopyId, 5u);
    EXPECT_EQ(r.width, 64u);
    EXPECT_TRUE(r.needsReinterpretation);
    // An 8-bit line of 48 texels is 48 bytes against the copy's 64, so rows would drift apart and
    // the copy is refused. Id 0 means no copy, which is why real ids start at 1.
    EXPECT_EQ(m.findTMEMTileCopy(0, 64, 48, 1, 0, false, 0).tileCopyId, 0u);  // lines do not agree
    EXPECT_EQ(m.findTMEMTileCopy(0, 80, 32, 2, 0, false, 0).tileCopyId, 0u);  // not covered

    // RGBA32 needs the upper-half twin.
    EXPECT_EQ(m.findTMEMTileCopy(0, 64, 32, 3, 0, false, 0).tileCopyId, 0u);
    // Drops only the drawn-area flags; the records themselves need not go.
    m.clearTMEMReads();
    EXPECT_FALSE(m.findTMEMTileCopy(0, 64, 32, 2, 0, false, 0).readsDrawnArea);
}

TEST(FramebufferManager, PaletteReadFromTheDrawnAreaIsNoticed) {
    FramebufferManager m;
    m.recordFramebufferTMEM(0x100000, 256 + 48, 16, 511, false, true);  // palette 3 of a 4-bit tile
    // Palettes of 4-bit tiles are 16 words each from word 256, so palette 3 is [304, 320), exactly
    // the recorded range, while palette 2 ends at 304 and misses it. Without a palette in use, the
    // last check, the upper half is not looked at.
    EXPECT_TRUE(m.findTMEMTileCopy(0, 32, 64, 0, 2, true, 3).readsDrawnArea);
    EXPECT_FALSE(m.findTMEMTileCopy(0, 32, 64, 0, 2, true, 2).readsDrawnArea);
    EXPECT_TRUE(m.findTMEMTileCopy(0, 32, 64, 1, 2, true, 0).readsDrawnArea);  // 8-bit: the whole upper half
    EXPECT_FALSE(m.findTMEMTileCopy(0, 32, 64, 1, 2, false, 0).readsDrawnArea);
}

TEST(FramebufferManager, TileCopyHashesTellRangesAndOffsetsApart) {
    FramebufferManager m;
    m.recordFramebufferTMEM(0x100000, 0, 64, 511, false, false);
    m.recordFramebufferTMEM(0x100000, 128, 64, 511, false, false);
    for (auto& r : m.tmemRanges) r.tileCopyId = 3;
    // Both records carry id 3, so the hash covers two ranges. Moving the offset by 8, or by 128 to
    // the start of the second range, must change it, as must an id that no record has.
    const std::uint64_t a = m.tileCopyTMEMHash(3, 0);
    EXPECT_EQ(a, m.tileCopyTMEMHash(3, 0));
    EXPECT_NE(a, m.tileCopyTMEMHash(3, 8));
    EXPECT_NE(a, m.tileCopyTMEMHash(3, 128));
    EXPECT_NE(a, m.tileCopyTMEMHash(4, 0));
}

TEST(FramebufferManager, CPUWritesAreFoundAndLargeOnesRemoveTheRecord) {
    std::vector<std::uint8_t> ram(0x20000, 0);
    FramebufferManager m;
    Framebuffer& a = m.get(0x1000, 2, 32, 16);
    // A row is 32 * 2 = 64 bytes, so 1024 bytes count as drawn. The field is set by hand because
    // nothing draws here, and the byte changed at offset 10 below lies inside that area.
    a.drawnBytes = 64 * 16;
    Framebuffer& b = m.get(0x8000, 2, 32, 16);
    b.drawnBytes = 64 * 16;
    m.storeRAMHashes(ram);
    EXPECT_TRUE(a.ramHashStored);
    std::vector<std::uint32_t> changed;
    // Nothing was written since the hashes were stored, so no address may be reported.
    m.detectCPUWrites(ram, changed, false);
    EXPECT_TRUE(changed.empty());

    ram[0x1000 + 10] = 1;
    ram[0x8000 + 10] = 1;
    m.detectCPUWrites(ram, changed, true);
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{0x1000, 0x8000}));
    EXPECT_FALSE(a.ramHashStored);

    // a: 10 pixels (20 bytes) of 1024 drawn; b: 128 pixels (256 bytes), a quarter.
    std::vector<QX64::FramebufferOperation> ops;
    std::vector<std::uint32_t> removed;
    // The callback stands in for the upload and returns the number of changed pixels. Few changes
    // in a produce a copy from RAM into its target; b has too large a share changed, so its
    // address goes to removed and it gets no operation.
    m.uploadCPUWrites(
        changed, [](Framebuffer& fb) { return std::pair<std::uint64_t, std::uint32_t>{fb.address, fb.address == 0x1000 ? 10 : 128}; },
        true, ops, removed);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, QX64::FramebufferOperation::RAMToTarget);
    EXPECT_EQ(ops[0].address, 0x1000u);
    EXPECT_EQ(removed, std::vector<std::uint32_t>{0x8000});
    // No record exists at 0x9999, and such an address must be passed over without disturbing the
    // others.
    m.removeFramebuffers({0x8000, 0x9999});
    EXPECT_EQ(m.find(0x8000), nullptr);
    EXPECT_NE(m.find(0x1000), nullptr);

    // A record reaching past the end of console memory hashes only what lies inside.
    Framebuffer& edge = m.get(0x1FF00, 2, 32, 16);
    // The record claims 4096 bytes from 0x1FF00, but memory ends at 0x20000, so 0x100 bytes are
    // hashed. Without the cut the hash would read past the vector.
    edge.drawnBytes = 4096;
    edge.frameHeight = 16;
    m.storeRAMHashes(ram);
    EXPECT_EQ(edge.ramHash, XXH3_64bits(ram.data() + 0x1FF00, 0x100));
}

TEST(FramebufferManager, RAMCopiesTakeTheDrawnBytes) {
    std::vector<std::uint8_t> ram(0x2000, 7);
    FramebufferManager m;
    m.get(0x100, 2, 8, 4).drawnBytes = 64;
    m.get(0x1FF0, 2, 8, 4).drawnBytes = 64;  // reaches past the image
    std::vector<std::pair<std::uint32_t, std::size_t>> copies;
    // The index 3 is handed through to the callback unchanged. The second record starts 16 bytes
    // before the end of the image, so its span holds 16 bytes and not 64.
    m.storeRAMCopies([&](std::uint32_t index, std::uint32_t address, std::span<const std::uint8_t> bytes) {
        EXPECT_EQ(index, 3u);
        copies.emplace_back(address, bytes.size());
    }, ram, 3);
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x100, 64}, {0x1FF0, 16}}));
}

TEST(FramebufferManager, FrameCountersResetAndDrawKindIsTheLargestCounter) {
    FramebufferManager m;
    Framebuffer& fb = m.get(0x1000, 2, 32, 16);
    // Counters 1 and 2 tie at 5 and the lower index wins. After the reset all are zero, and the
    // same rule gives 0.
    fb.addDrawCounts({1, 5, 5, 2});
    EXPECT_EQ(fb.drawKind(), 1u);
    m.resetFrameCounters();
    EXPECT_EQ(fb.frameHeight, 0u);
    EXPECT_EQ(fb.drawKind(), 0u);
}

TEST(FramebufferManager, PresentedFramebufferFallsBackToTheOrigin) {
    QX64::VI vi;
    vi.status = 2;          // 16-bit
    vi.width = 320;
    vi.origin = 0x100280;   // one line in: the framebuffer starts a line earlier
    vi.hRegion = (108u << 16) | 748u;
    vi.vRegion = (37u << 16) | 511u;
    vi.xTransform = 0x200;
    vi.yTransform = 0x400;
    FramebufferManager m;
    const std::uint32_t a = vi.framebufferAddress();
    // With equal addresses the two candidates could not be told apart, and the checks below would
    // prove nothing.
    if (a == vi.origin) GTEST_SKIP() << "this VI shows the framebuffer at its origin";
    EXPECT_EQ(m.findPresentedFramebuffer(vi), a);
    // With a record at the origin only, the origin is chosen. It must also match the pixel size:
    // setting siz to 3 against a 16-bit VI sends the search back to the computed address.
    Framebuffer& atOrigin = m.get(vi.origin, vi.pixelSize(), vi.framebufferSize().width, 100);
    EXPECT_EQ(m.findPresentedFramebuffer(vi), vi.origin);
    atOrigin.siz = 3;
    EXPECT_EQ(m.findPresentedFramebuffer(vi), a);
    m.get(a, 2, 320, 10);
    EXPECT_EQ(m.findPresentedFramebuffer(vi), a);
}

}  // namespace

namespace {

TEST(FramebufferManager, PresentedHeightShrinksToTheShownLines) {
    QX64::VI vi;
    vi.status = 2;
    vi.width = 320;
    vi.origin = 0x100000;
    vi.hRegion = (108u << 16) | 748u;
    vi.vRegion = (37u << 16) | 511u;  // 474 half lines: 237 lines shown
    vi.xTransform = 0x200;
    vi.yTransform = 0x400;
    ASSERT_EQ(vi.framebufferSize(), (QX64::VISize{320, 240}));
    // A known height is held between the 237 lines shown and the VI's 240: 230 rises to 237, 238
    // stays, 241 drops to 240. A height of 0 means nothing is known, and the VI's own 240 is used.
    const struct {
        std::uint32_t maxHeight, expected;
    } cases[] = {{0, 240}, {230, 237}, {238, 238}, {241, 240}};
    for (const auto& c : cases) {
        QX64::FramebufferManager m;
        // Overwrites maxHeight, which get has just set to 10, so each case tests exactly its own
        // height.
        m.get(m.findPresentedFramebuffer(vi), 2, 320, 10).maxHeight = c.maxHeight;
        EXPECT_EQ(m.presentedSize(vi), (std::pair<std::uint32_t, std::uint32_t>{320, c.expected})) << c.maxHeight;
    }
    QX64::FramebufferManager none;
    EXPECT_EQ(none.presentedSize(vi), (std::pair<std::uint32_t, std::uint32_t>{320, 240}));
}

}  // namespace
