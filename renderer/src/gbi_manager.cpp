/*
 * Identifies the microcode in a memory image by hashing prefixes of its text and data segments and
 * looking them up in the signature database. A description listed by both matching rows selects a
 * family, and the caller gets that family's GBI record, filled in on first use and reused
 * afterwards. The passes share one hash state, so they must run one after another, and they rely
 * on the constructor having sorted the rows by size. When no signature matches, a name found in
 * the data segment is printed as a hint.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include <xxhash.h>

#include "qx64/gbi.hpp"

namespace QX64 {

// The same RDP handlers serve both layouts and only the base differs: handler 1 lands at 0xE5 in
// the display list layout and at 0x25 otherwise.
void GBI::setupCommon(GBI& gbi, bool displayListLayout, const CommonRDPHandlers& handlers) {
    const std::size_t base = displayListLayout ? 0xE4 : 0x24;
    for (std::size_t i = 0; i < CommonRDPHandlers::RDPCommandCount; ++i) gbi.map[base + i] = handlers.rdp[i];
    if (displayListLayout) {
        gbi.map[0x00] = handlers.noop;
    } else {
        for (std::size_t op = 0x08; op <= 0x0F; ++op) gbi.map[op] = handlers.triangle;
        // Set after the loop above because these replace handlers it stored at 0x24 and 0x25; a
        // null one leaves the common handler in place.
        if (handlers.rdpListTextureRectangle != nullptr) gbi.map[0x24] = handlers.rdpListTextureRectangle;
        if (handlers.rdpListTextureRectangleFlip != nullptr) gbi.map[0x25] = handlers.rdpListTextureRectangleFlip;
    }
}

void GBIManager::StateDeleter::operator()(void* state) const { XXH3_freeState(static_cast<XXH3_state_t*>(state)); }

// One incremental hashing pass over a segment: rows sorted by size feed each byte once.
struct GBIManager::HashPass {
    XXH3_state_t* state;
    const std::uint8_t* rdram;
    std::size_t rdramSize;
    std::uint32_t offset;
    std::uint32_t fed = 0;
    std::uint64_t digest = 0;

    HashPass(XXH3_state_t* s, const std::uint8_t* ram, std::size_t size, std::uint32_t segment)
        : state(s), rdram(ram), rdramSize(size), offset(segment) {
        // The state is borrowed from the manager. Resetting it drops the previous pass's bytes, so
        // an older pass must not be advanced after a new one is built.
        XXH3_64bits_reset(state);
    }
    // False when the row would need bytes beyond the image; the digest is then unchanged.
    bool advanceTo(std::uint32_t size) {
        // A row of the same size reuses the digest. Sizes 0x100, 0x100 and 0x180 feed 0x100, 0 and
        // 0x80 bytes.
        if (size <= fed) return true;
        if (static_cast<std::size_t>(offset) + size > rdramSize) return false;
        XXH3_64bits_update(state, rdram + offset + fed, size - fed);
        fed = size;
        digest = XXH3_64bits_digest(state);
        return true;
    }
};

GBIManager::GBIManager() : GBIManager(GBIDatabase::builtIn(), GBIFamilyRoutines{}) {}

GBIManager::GBIManager(GBIDatabase& database, const GBIFamilyRoutines& routines)
    : database_(database), routines_(routines), hashState_(XXH3_createState()) {
    if (!hashState_) throw std::bad_alloc();
    if (routines_.setupExtendedTable != nullptr) routines_.setupExtendedTable();
    // Must precede any detection: a pass can only grow its prefix, and row indexes refer to the
    // sorted order.
    database_.sortOnce();
}

GBIManager::~GBIManager() = default;

GBI& GBIManager::getDefaultGBI() {
    GBI& gbi = records_[static_cast<std::size_t>(GBIUCode::RDP)];
    if (!gbi.isSetUp()) {
        gbi.ucode = GBIUCode::RDP;
        GBI::setupCommon(gbi, false, routines_.common);
    }
    return gbi;
}

// Returns the index of the last matching row, or -1. The loop goes on after a match, so the
// longest matching prefix wins: if rows 2 and 5 both match, the result is 5.
int GBIManager::runPass(HashPass& pass, const std::vector<GBISegmentHash>& rows) {
    int result = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const GBISegmentHash& r = rows[i];
        // Rows are sorted by size: once one reaches past the image, so do all that follow.
        if (!pass.advanceTo(r.size)) break;
        if (r.hash == GBISegmentHash::ProbeHash) {
            std::printf("HASH: 0x%016llXULL SIZE: 0x%X\n", static_cast<unsigned long long>(pass.digest), pass.fed);
        }
        if (pass.digest == r.hash) result = static_cast<int>(i);
    }
    return result;
}

GBI* GBIManager::detectGBI(const std::uint8_t* rdram, std::uint32_t textAddress, std::uint32_t dataAddress,
                           std::size_t rdramSize) {
    // Keeps a 24-bit address aligned to 8 bytes: 0x80123456 becomes 0x123450.
    textAddress &= 0xFFFFF8;
    dataAddress &= 0xFFFFF8;
    auto* state = static_cast<XXH3_state_t*>(hashState_.get());

    HashPass textPass(state, rdram, rdramSize, textAddress);
    const int textResult = runPass(textPass, database_.textHashes);

    HashPass dataPass(state, rdram, rdramSize, dataAddress);
    int dataResult = runPass(dataPass, database_.dataHashes);

    HashPass extraPass(state, rdram, rdramSize, dataAddress);
    if (const int extra = runPass(extraPass, database_.extraDataHashes); extra >= 0) {
        // An extra match overrides one from the main rows. It is numbered after them, so with 105
        // main rows extra row 0 becomes 105, and the lookup below subtracts the count again.
        dataResult = static_cast<int>(database_.dataHashes.size()) + extra;
    }

    if (textResult < 0 || dataResult < 0) {
        std::fprintf(stderr, "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
        reportMicrocodeName(rdram, dataAddress, rdramSize);
        return nullptr;
    }

    const auto& candidates = database_.textHashes[static_cast<std::size_t>(textResult)].gbis;
    const std::size_t mainDataRows = database_.dataHashes.size();
    const auto& dataCandidates = static_cast<std::size_t>(dataResult) >= mainDataRows
                                     ? database_.extraDataHashes[static_cast<std::size_t>(dataResult) - mainDataRows].gbis
                                     : database_.dataHashes[static_cast<std::size_t>(dataResult)].gbis;
    const GBIDescription* chosen = nullptr;
    // Searched from the back, so the last text candidate that the data row also lists wins: text
    // A, B, C with data B, A gives B. Pointers are compared, so both lists must refer to the same
    // description objects.
    for (auto it = candidates.rbegin(); it != candidates.rend() && chosen == nullptr; ++it) {
        if (std::find(dataCandidates.begin(), dataCandidates.end(), *it) != dataCandidates.end()) chosen = *it;
    }
    if (chosen == nullptr) {
        std::fprintf(stderr,
                     "Unable to find a GBI that is shared between the text and data segment. Is the GBI database configured "
                     "incorrectly?\n");
        return nullptr;
    }

    const auto family = static_cast<std::size_t>(chosen->ucode);
    if (family >= GBIUCodeCount) {
        std::fprintf(stderr, "QX64: the microcode database gives \"%s\" the unknown family %zu.\n", chosen->name, family);
        return nullptr;
    }
    GBI& gbi = records_[family];
    if (!gbi.isSetUp()) {
        gbi.ucode = chosen->ucode;
        // Common handlers go in first, so the family's setup finds them in place and can replace
        // entries.
        GBI::setupCommon(gbi, true, routines_.common);
        if (chosen->ucode != GBIUCode::Unsupported && chosen->ucode != GBIUCode::RDP &&
            routines_.familySetup[family] != nullptr) {
            routines_.familySetup[family](gbi);
        }
    }
    // Refreshed on every detection, because builds of one family share a record and may differ in
    // flags. A later detection can therefore change a record handed out earlier.
    gbi.flags = chosen->flags;
    detected_ = chosen;
    return &gbi;
}

void GBIManager::reportMicrocodeName(const std::uint8_t* rdram, std::uint32_t dataAddress, std::size_t rdramSize) {
    dataAddress &= 0xFFFFF8;
    constexpr std::size_t CopySize = 2048;
    // Whole words only: a byte is read at its address XOR 3.
    rdramSize &= ~std::size_t{3};
    if (dataAddress >= rdramSize) return;
    const std::size_t available = std::min<std::size_t>(CopySize, rdramSize - dataAddress);
    // In the console's byte order.
    char copy[CopySize];
    // Undoes the byte order within each 32-bit word: k = 0, 1, 2, 3 reads offsets 3, 2, 1, 0. The
    // rounded size keeps the swapped index inside the image.
    for (std::size_t k = 0; k < available; ++k) copy[k] = static_cast<char>(rdram[(dataAddress + k) ^ 3]);
    const std::string_view text(copy, available);

    const std::size_t start = text.find("RSP");
    if (start == std::string_view::npos) return;
    // The name runs up to the first byte of 0x0A or below, such as a newline or zero, or to the
    // end of the copy.
    std::size_t end = start;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > 0x0A) ++end;
    const std::string_view name = text.substr(start, end - start);
    if (name.empty()) return;
    std::fprintf(stderr, "Detected name in data: %.*s\n", static_cast<int>(name.size()), name.data());
    if (name.size() <= 4) return;

    // Words and halfwords as the console reads them from the image.
    const auto word = [&](std::uint32_t off) -> std::uint32_t {
        // Offsets beyond the copied range read as 0, so a short image affects only the printed
        // figures.
        if (off + 4 > available) return 0;
        std::uint32_t w;
        std::memcpy(&w, rdram + dataAddress + off, sizeof(w));
        return w;
    };
    const auto half = [&](std::uint32_t off) -> std::uint32_t {
        if (off + 2 > available) return 0;
        std::uint16_t h;
        // Halfwords are swapped within their word, so offset 0x414 is read from 0x416.
        std::memcpy(&h, rdram + ((dataAddress + off) ^ 2), sizeof(h));
        return h;
    };
    const bool version2 = name.find("2.") != std::string_view::npos;
    if (name.find("F3DEX") != std::string_view::npos && version2) {
        // A word of 0x80 and a halfword of 0xF07 print 0xF88.
        std::fprintf(stderr, "Detected text size is 0x%X\n", word(0x410) + half(0x414) + 1);
        std::fprintf(stderr, "Estimated data size is 0x%X\n", half(0x380));
    }
    if (name.find("S2DEX") != std::string_view::npos && version2) {
        std::fprintf(stderr, "Detected text size is 0x%X\n", word(0x31C) + half(0x320) + 1);
    }
}

}  // namespace QX64
