/*
 * Runs microcode detection against a synthetic console RAM image and checks which GBI record comes
 * back, how it is filled and what is printed. A test first fills the database with rows, mostly
 * hashed from chosen ranges of the image, and then builds a manager, because construction sorts
 * those rows. Detection hashes the text and data segments, looks for a build that both matched
 * rows list, and returns the record of that build's family. Marker handlers and global counters
 * show which setup code ran and how often. The fixture owns the image and the database, so both
 * outlive the manager in the test body.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <xxhash.h>

#include "qx64/gbi.hpp"

namespace {

using QX64::GBI;
using QX64::GBIDatabase;
using QX64::GBIManager;
using QX64::GBISegmentHash;
using QX64::GBIUCode;

// Uses EXPECT because ASSERT cannot leave a function that returns a value. An unknown name
// therefore fails the test but still hands null to the caller.
const QX64::GBIDescription* desc(const char* name) {
    const QX64::GBIDescription* d = GBIDatabase::findDescription(name);
    EXPECT_NE(d, nullptr) << name;
    return d;
}

// Marker handlers: each installed entry is recognisable by the function it holds.
void rdpHandler(QX64::State*, QX64::DisplayList**) {}
void noopHandler(QX64::State*, QX64::DisplayList**) {}
void triangleHandler(QX64::State*, QX64::DisplayList**) {}
void familyHandler(QX64::State*, QX64::DisplayList**) {}
void extendedDispatch(QX64::State*, QX64::DisplayList**) {}

// Counters are global because the setup routines are free functions and a captureless lambda,
// which cannot reach the fixture. SetUp zeroes them so that counts do not carry over between
// tests.
int familySetups[QX64::GBIUCodeCount];
int extendedTableSetups = 0;
// One instantiation per family gives each its own counter slot. It also leaves two traces in the
// record: a handler at 0x01, an opcode the common setup does not touch, and the family's number
// under key 0x100.
template <GBIUCode U>
void familySetup(GBI& gbi) {
    ++familySetups[static_cast<int>(U)];
    gbi.map[0x01] = familyHandler;
    gbi.constants[0x100] = static_cast<std::uint32_t>(U);
}

// Four families get a setup routine here; the other entries keep their default, so a test that
// detects another family must not expect family handlers.
QX64::GBIFamilyRoutines routines() {
    QX64::GBIFamilyRoutines r;
    r.common.rdp.fill(rdpHandler);
    r.common.noop = noopHandler;
    r.common.triangle = triangleHandler;
    r.familySetup[static_cast<int>(GBIUCode::F3D)] = familySetup<GBIUCode::F3D>;
    r.familySetup[static_cast<int>(GBIUCode::F3DEX2)] = familySetup<GBIUCode::F3DEX2>;
    r.familySetup[static_cast<int>(GBIUCode::S2DEX2)] = familySetup<GBIUCode::S2DEX2>;
    r.familySetup[static_cast<int>(GBIUCode::L3DEX2)] = familySetup<GBIUCode::L3DEX2>;
    r.setupExtendedTable = [] { ++extendedTableSetups; };
    r.extendedDispatch = extendedDispatch;
    return r;
}

// A console RAM image with random "microcode" segments; rows are made from its own bytes.
class GBIManagerTest : public testing::Test {
protected:
    // Segment starts are multiples of eight, so address masking leaves them unchanged. They lie
    // far enough apart for the row sizes used here: the largest text row, 0x1800 bytes at 0x1000,
    // ends at 0x2800, well before Data.
    static constexpr std::uint32_t Text = 0x1000, Data = 0x8000, OtherText = 0x10000, OtherData = 0x18000;

    void SetUp() override {
        ram_.resize(0x20000);
        // The fixed seed gives the same bytes on every run, so digests and match results are
        // repeatable, while different ranges still hash differently.
        std::mt19937 rng(1234);
        for (auto& b : ram_) b = static_cast<std::uint8_t>(rng());
        std::memset(familySetups, 0, sizeof(familySetups));
        extendedTableSetups = 0;
    }
    // Hashes the image bytes as stored, without undoing the word swizzle, so a row matches only if
    // detection hashes the same raw bytes.
    std::uint64_t digest(std::uint32_t offset, std::uint32_t size) const { return XXH3_64bits(ram_.data() + offset, size); }
    // The range must lie inside the image, since nothing here checks offset plus size against it.
    GBISegmentHash rowAt(std::uint32_t offset, std::uint32_t size, std::vector<const QX64::GBIDescription*> gbis) const {
        return {size, digest(offset, size), std::move(gbis)};
    }
    // Writes text into the image in the console's byte order.
    void writeConsoleBytes(std::uint32_t address, const std::string& text) {
        // The image holds 32-bit words in little-endian order, so console byte n sits at n ^ 3.
        // For address 0x8010 the first character goes to 0x8013 and the fourth to 0x8010.
        for (std::size_t k = 0; k < text.size(); ++k) ram_[(address + k) ^ 3] = static_cast<std::uint8_t>(text[k]);
    }
    // A whole aligned word needs no address change, but a halfword must swap places with its
    // neighbour: the one for 0x8414 is stored at 0x8416.
    void writeWord(std::uint32_t address, std::uint32_t value) { std::memcpy(&ram_[address], &value, 4); }
    void writeHalf(std::uint32_t address, std::uint16_t value) { std::memcpy(&ram_[address ^ 2], &value, 2); }

    // Captures both streams around the call, so expected diagnostics stay out of the test log and
    // can be compared exactly. Both captures end before returning, as gtest allows just one per
    // stream at a time.
    GBI* detect(GBIManager& m, std::uint32_t text, std::uint32_t data, std::string* errors = nullptr,
                std::string* output = nullptr) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        GBI* g = m.detectGBI(ram_.data(), text, data, ram_.size());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        if (errors) *errors = err;
        if (output) *output = out;
        return g;
    }

    std::vector<std::uint8_t> ram_;
    GBIDatabase db_;
};

TEST_F(GBIManagerTest, CommonHandlersInBothLayouts) {
    GBI dl, raw;
    // Filled before the common setup to prove that it leaves opcodes outside its own ranges alone.
    dl.map[0x01] = familyHandler;
    raw.map[0x01] = familyHandler;
    const auto r = routines();
    QX64::GBI::setupCommon(dl, true, r.common);
    QX64::GBI::setupCommon(raw, false, r.common);
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(op);
        // The raw layout uses the low six bits of the command byte: 0xE4 & 0x3F is 0x24 and 0xFF &
        // 0x3F is 0x3F, so the same 28 RDP commands appear in both ranges. Direct triangle
        // commands exist only in the raw layout, and the no-op entry only in the display list one.
        const QX64::GBIInstruction dlExpected = op >= 0xE4 ? rdpHandler : op == 0x00 ? noopHandler : op == 0x01 ? familyHandler : nullptr;
        const QX64::GBIInstruction rawExpected = (op >= 0x24 && op <= 0x3F) ? rdpHandler
                                                 : (op >= 0x08 && op <= 0x0F) ? triangleHandler
                                                 : op == 0x01                 ? familyHandler
                                                                              : nullptr;
        EXPECT_EQ(dl.map[op], dlExpected);
        EXPECT_EQ(raw.map[op], rawExpected);
    }
}

TEST_F(GBIManagerTest, ConstructionPreparesNothingButTheExtendedTable) {
    GBIManager m(db_, routines());
    GBIManager second(db_, routines());
    EXPECT_EQ(extendedTableSetups, 2);  // on every construction
    EXPECT_EQ(m.getExtendedCommandHandler(), extendedDispatch);
    for (std::size_t u = 0; u < QX64::GBIUCodeCount; ++u) {
        const GBI& g = m.record(static_cast<GBIUCode>(u));
        EXPECT_FALSE(g.isSetUp());
        EXPECT_EQ(g.taskStartHook, nullptr);
        EXPECT_TRUE(g.constants.empty());
        EXPECT_EQ(g.flags, QX64::GBIFlags{});
        for (auto h : g.map) EXPECT_EQ(h, nullptr);
    }
    EXPECT_EQ(m.detectedDescription(), nullptr);
}

TEST_F(GBIManagerTest, DefaultGBIIsTheRawRdpRecordSetUpOnce) {
    GBIManager m(db_, routines());
    GBI& first = m.getDefaultGBI();
    EXPECT_EQ(first.ucode, GBIUCode::RDP);
    EXPECT_EQ(first.map[0x24], rdpHandler);
    EXPECT_EQ(first.map[0x08], triangleHandler);
    // Null here shows that the raw layout was chosen; the display list layout would have put the
    // RDP handler in this slot.
    EXPECT_EQ(first.map[0xE4], nullptr);
    first.map[0x24] = familyHandler;  // a second call must not install again
    GBI& second = m.getDefaultGBI();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.map[0x24], familyHandler);
}

TEST_F(GBIManagerTest, TextMatchWithoutDataMatchIsReportedWithTheName) {
    db_.textHashes = {rowAt(Text, 0x1390, {desc("F3DEX2.fifo 2.08")})};
    // This digest is not computed from the image, so the data segment matches no row although the
    // text segment does.
    db_.dataHashes = {{0x420, 0x1234, {desc("F3DEX2.fifo 2.08")}}};
    writeConsoleBytes(Data + 0x10, std::string("RSP Gfx ucode F3DEX       fifo 2.08  Yoshitaka Yasumoto 1999 Nintendo.\n"));
    // The text size is stored as a base and a length minus one: 0x1000 + 0x38F + 1 gives the
    // reported 0x1390. The data size at 0x380 is printed as it stands.
    writeWord(Data + 0x410, 0x1000);
    writeHalf(Data + 0x414, 0x38F);
    writeHalf(Data + 0x380, 0x420);
    GBIManager m(db_, routines());
    std::string errors;
    EXPECT_EQ(detect(m, Text, Data, &errors), nullptr);
    EXPECT_EQ(errors,
              "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"
              "Detected name in data: RSP Gfx ucode F3DEX       fifo 2.08  Yoshitaka Yasumoto 1999 Nintendo.\n"
              "Detected text size is 0x1390\n"
              "Estimated data size is 0x420\n");
    EXPECT_EQ(m.detectedDescription(), nullptr);
}

TEST_F(GBIManagerTest, NameDiagnosticCases) {
    // The cases cover a name that starts mid-word, one ended by a control character, no name at
    // all, a name with a known size location, and one without. The fourth reads its size from
    // 0x31C rather than 0x410: 0x1800 + 0xBF + 1 is 0x18C0.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"xxRSP\n", "Detected name in data: RSP\n"},
        {"RSP!\x05", "Detected name in data: RSP!\n"},  // four bytes: no sizes
        {"no name here\n", ""},
        {"RSP S2DEX  fifo 2.05  Yoshitaka Yasumoto\x0A", "Detected name in data: RSP S2DEX  fifo 2.05  Yoshitaka Yasumoto\nDetected text size is 0x18C0\n"},
        {"RSP S2DEX 1.07\n", "Detected name in data: RSP S2DEX 1.07\n"},
    };
    writeWord(Data + 0x31C, 0x1800);
    writeHalf(Data + 0x320, 0xBF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Zeroing also removes random bytes that could spell a name of their own.
        std::memset(&ram_[Data], 0, 0x300);  // keeps the words above
        writeConsoleBytes(Data + 0x40, c.text);
        testing::internal::CaptureStderr();
        GBIManager::reportMicrocodeName(ram_.data(), Data, ram_.size());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST_F(GBIManagerTest, NameAtTheEndOfTheImageStopsAtTheEnd) {
    // Eight bytes remain before the end of the image. The name takes console bytes 2 to 6 and
    // leaves a single zero, so neither the scan nor a size lookup has room to go further.
    const std::uint32_t last = static_cast<std::uint32_t>(ram_.size()) - 8;
    std::memset(&ram_[last], 0, 8);
    writeConsoleBytes(last + 2, "RSPab");
    testing::internal::CaptureStderr();
    GBIManager::reportMicrocodeName(ram_.data(), last, ram_.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Detected name in data: RSPab\n");
}

TEST_F(GBIManagerTest, RowsSharingNoBuildAreReported) {
    // Both segments match a row, but the two build lists are disjoint. This must give a different
    // message from a segment that matches nothing.
    db_.textHashes = {rowAt(Text, 0x1390, {desc("F3DEX2.fifo 2.08")})};
    db_.dataHashes = {rowAt(Data, 0x420, {desc("F3DEX2.fifo 2.07")})};
    GBIManager m(db_, routines());
    std::string errors;
    EXPECT_EQ(detect(m, Text, Data, &errors), nullptr);
    EXPECT_EQ(errors,
              "Unable to find a GBI that is shared between the text and data segment. Is the GBI database configured "
              "incorrectly?\n");
}

TEST_F(GBIManagerTest, UnsupportedBuildGetsOnlyTheCommonHandlersEveryTime) {
    db_.textHashes = {rowAt(Text, 0x1000, {desc("ZSortp 0.33")})};
    db_.dataHashes = {rowAt(Data, 0x400, {desc("ZSortp 0.33")})};
    GBIManager m(db_, routines());
    GBI* g = detect(m, Text, Data);
    ASSERT_EQ(g, &m.record(GBIUCode::Unsupported));
    EXPECT_EQ(g->ucode, GBIUCode::Unsupported);
    EXPECT_EQ(g->map[0xE4], rdpHandler);
    EXPECT_EQ(g->map[0x00], noopHandler);
    EXPECT_EQ(g->map[0x01], nullptr);
    EXPECT_EQ(g->flags, desc("ZSortp 0.33")->flags);
    // Clearing an entry makes a repeated installation visible: it comes back only if the next
    // detection runs the common setup again.
    g->map[0xE4] = nullptr;
    EXPECT_EQ(detect(m, Text, Data), g);
    EXPECT_EQ(g->map[0xE4], rdpHandler);  // not set up, so installed again
    for (int n : familySetups) EXPECT_EQ(n, 0);
}

TEST_F(GBIManagerTest, SameFamilyIsSetUpOnceWhileItsFlagsFollowTheBuild) {
    db_.textHashes = {rowAt(Text, 0x1390, {desc("F3DEX2.fifo 2.08")}),
                      rowAt(OtherText, 0x1390, {desc("F3DEX2.fifo 2.08 (POSLIGHT)")})};
    db_.dataHashes = {rowAt(Data, 0x420, {desc("F3DEX2.fifo 2.08")}),
                      rowAt(OtherData, 0x420, {desc("F3DEX2.fifo 2.08 (POSLIGHT)")})};
    GBIManager m(db_, routines());
    GBI* first = detect(m, Text, Data);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ucode, GBIUCode::F3DEX2);
    EXPECT_FALSE(first->flags.posLight);
    EXPECT_EQ(first->map[0x01], familyHandler);
    EXPECT_EQ(first->map[0xE4], rdpHandler);
    EXPECT_EQ(first->constants.at(0x100), static_cast<std::uint32_t>(GBIUCode::F3DEX2));
    EXPECT_EQ(m.detectedDescription(), desc("F3DEX2.fifo 2.08"));

    // Records belong to families, not builds, so this call returns the same object and overwrites
    // its flags. The check that posLight is false must therefore come before it.
    GBI* second = detect(m, OtherText, OtherData);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(second->flags.posLight);
    EXPECT_EQ(familySetups[static_cast<int>(GBIUCode::F3DEX2)], 1);
    EXPECT_EQ(m.detectedDescription(), desc("F3DEX2.fifo 2.08 (POSLIGHT)"));
}

TEST_F(GBIManagerTest, LastTextCandidateSharedWithTheDataRowIsChosen) {
    // With 2.06 alone in the data row, the later text candidate 2.07 is passed over. Once the data
    // row lists 2.05 and 2.07, both are shared and the later one wins.
    db_.textHashes = {rowAt(Text, 0x18C0, {desc("S2DEX2.fifo 2.05"), desc("S2DEX2.fifo 2.06"), desc("S2DEX2.fifo 2.07")})};
    db_.dataHashes = {rowAt(Data, 0x390, {desc("S2DEX2.fifo 2.06")})};
    GBIManager m(db_, routines());
    GBI* g = detect(m, Text, Data);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ucode, GBIUCode::S2DEX2);
    EXPECT_EQ(m.detectedDescription(), desc("S2DEX2.fifo 2.06"));

    // The manager sees this edit because it works on the fixture's database. Changing just the
    // build list keeps the size order and digests valid.
    db_.dataHashes[0].gbis = {desc("S2DEX2.fifo 2.05"), desc("S2DEX2.fifo 2.07")};
    detect(m, Text, Data);
    EXPECT_EQ(m.detectedDescription(), desc("S2DEX2.fifo 2.07"));
}

TEST_F(GBIManagerTest, ExtraDataRowIsFoundInItsOwnPass) {
    // The data segment of 2.06 starts differently from 2.05's listed row; only the extra row knows it.
    db_.textHashes = {rowAt(Text, 0x1190, {desc("L3DEX2.fifo 2.05"), desc("L3DEX2.fifo 2.06")})};
    db_.dataHashes = {rowAt(OtherData, 0x3F0, {desc("L3DEX2.fifo 2.05")})};
    db_.extraDataHashes = {rowAt(Data, 0x3F0, {desc("L3DEX2.fifo 2.06")})};
    GBIManager m(db_, routines());
    ASSERT_NE(detect(m, Text, Data), nullptr);
    EXPECT_EQ(m.detectedDescription(), desc("L3DEX2.fifo 2.06"));
    ASSERT_NE(detect(m, Text, OtherData), nullptr);
    EXPECT_EQ(m.detectedDescription(), desc("L3DEX2.fifo 2.05"));
}

TEST_F(GBIManagerTest, RowsAreSortedSoEachSizeHashesItsOwnPrefix) {
    // Given out of order; sorting makes the incremental digests line up with each row's size.
    db_.textHashes = {rowAt(Text, 0x1800, {desc("F3DEX 1.23")}), rowAt(Text + 0x100, 0x200, {}),
                      rowAt(Text, 0x1000, {desc("2.0D, 04-01-96 (F3D SDK 2.0E)")})};
    db_.dataHashes = {rowAt(Data, 0x800, {desc("F3DEX 1.23"), desc("2.0D, 04-01-96 (F3D SDK 2.0E)")})};
    GBIManager m(db_, routines());
    EXPECT_TRUE(db_.sorted);
    EXPECT_EQ(db_.textHashes[0].size, 0x200u);
    EXPECT_EQ(db_.textHashes[2].size, 0x1800u);
    ASSERT_NE(detect(m, Text, Data), nullptr);
    // Both rows of the segment match; the later (larger) one wins.
    EXPECT_EQ(m.detectedDescription(), desc("F3DEX 1.23"));
}

TEST_F(GBIManagerTest, ProbeRowsPrintAtEveryDetectionAndNeverSelect) {
    // The probe row is larger and its build is also in the data row, so it would win under the
    // last-match rule if it could select. Getting 1.23 shows that it cannot.
    db_.textHashes = {rowAt(Text, 0x1000, {desc("F3DEX 1.23")}), {0x1200, GBISegmentHash::ProbeHash, {desc("F3DEX 1.21")}}};
    db_.dataHashes = {rowAt(Data, 0x800, {desc("F3DEX 1.23"), desc("F3DEX 1.21")})};
    GBIManager m(db_, routines());
    char expected[64];
    std::snprintf(expected, sizeof(expected), "HASH: 0x%016llXULL SIZE: 0x1200\n",
                  static_cast<unsigned long long>(digest(Text, 0x1200)));
    for (int i = 0; i < 2; ++i) {
        std::string out;
        ASSERT_NE(detect(m, Text, Data, nullptr, &out), nullptr);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(m.detectedDescription(), desc("F3DEX 1.23"));
    }
}

TEST_F(GBIManagerTest, SegmentsAtTheImageEndAreNotReadPastIt) {
    const std::uint32_t nearEnd = static_cast<std::uint32_t>(ram_.size()) - 0x400;
    // From 0x1FC00 the 0x200 row ends at 0x1FE00, inside the image, but the 0x1000 row would end
    // at 0x20C00, past 0x20000, and has to be skipped. With eight bytes left, neither row fits.
    db_.textHashes = {rowAt(nearEnd, 0x200, {desc("F3DEX 1.23")}), {0x1000, 0x5555, {desc("F3DEX 1.23")}}};
    db_.dataHashes = {rowAt(Data, 0x800, {desc("F3DEX 1.23")})};
    GBIManager m(db_, routines());
    ASSERT_NE(detect(m, nearEnd, Data), nullptr);  // the small row fits and matches
    std::string errors;
    EXPECT_EQ(detect(m, static_cast<std::uint32_t>(ram_.size()) - 8, Data, &errors), nullptr);
    EXPECT_NE(errors.find("Unable to find a matching GBI"), std::string::npos);
}

TEST_F(GBIManagerTest, AddressesAreMaskedToEightByteMultiples) {
    db_.textHashes = {rowAt(Text, 0x1000, {desc("F3DEX 1.23")})};
    db_.dataHashes = {rowAt(Data, 0x800, {desc("F3DEX 1.23")})};
    GBIManager m(db_, routines());
    // The extra bits must drop out at both ends: 0x80001007 becomes 0x1000 and 0x05008003 becomes
    // 0x8000.
    EXPECT_NE(detect(m, Text | 0x80000007u, Data | 0x05000003u), nullptr);
}

}  // namespace
