/*
 * Keeps the records that tie console memory to rendered images: framebuffers by RAM address, the
 * TMEM ranges loaded from them, and a pool of tile copies. A load clears its TMEM range and
 * records a new one; findTMEMTileCopy then tells whether a tile can sample a copy instead of
 * decoded TMEM. Hashes of the drawn RAM, stored after a frame and compared later, reveal what the
 * CPU wrote in between. The generation counter advanced by endFrame decides when a tile copy may
 * be reused. The last methods choose the framebuffer and size the VI shows.
 */
#include "qx64/interpreter/framebuffer_manager.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xxhash.h>

#include "qx64/vi.hpp"

namespace QX64 {

// Hashes the raw bytes of the key, so any padding inside it must hold fixed values for equal keys
// to give equal hashes.
std::uint64_t TileCopyKey::hash() const { return XXH3_64bits(this, sizeof(TileCopyKey)); }

// Returns the kind with the highest count. A tie goes to the lower index: counts 2, 5, 5, 0 give
// 1, and all zeros give 0.
std::uint32_t Framebuffer::drawKind() const {
    std::uint32_t best = 0;
    for (std::uint32_t i = 1; i < 4; ++i) {
        if (drawCounts[i] > drawCounts[best]) best = i;
    }
    return best;
}

// Finds or creates the record for an address and updates its shape. With the same width and pixel
// size the heights only grow: after a frame reset, maxHeight 240 and a request for 200 leave
// frameHeight and height at 200 and maxHeight at 240. A new shape restarts all three from the
// request.
Framebuffer& FramebufferManager::get(std::uint32_t address, std::uint8_t siz, std::uint32_t width,
                                     std::uint32_t height) {
    Framebuffer& fb = framebuffers[address];
    fb.widthChanged = width != fb.width;
    fb.sizChanged = siz != fb.siz;
    if (!fb.widthChanged && !fb.sizChanged) {
        fb.frameHeight = std::max(fb.frameHeight, height);
        fb.maxHeight = std::max(fb.maxHeight, height);
        fb.height = fb.frameHeight;
    } else {
        fb.frameHeight = fb.maxHeight = fb.height = height;
        fb.heightSpare = 0;
    }
    fb.siz = siz;
    fb.width = width;
    fb.address = address;
    // rowBytes() works from the record itself, so the new shape has to be stored before the end
    // address is computed.
    fb.addressEnd = address + fb.rowBytes() * fb.height;
    return fb;
}

// Matches the start address only. An address inside a framebuffer gives nullptr;
// findLatestOverlapping handles ranges.
Framebuffer* FramebufferManager::find(std::uint32_t address) {
    const auto it = framebuffers.find(address);
    return it == framebuffers.end() ? nullptr : &it->second;
}

Framebuffer* FramebufferManager::findLatestOverlapping(std::uint32_t start, std::uint32_t end) {
    Framebuffer* best = nullptr;
    for (auto& [address, fb] : framebuffers) {
        if (fb.overlaps(start, end) && (best == nullptr || fb.writeStamp >= best->writeStamp)) best = &fb;
    }
    return best;
}

// The framebuffer itself is left out by comparing addresses of objects, so fb has to be the record
// held in the map; a copy of it would not be recognised.
void FramebufferManager::markOverlapping(const Framebuffer& fb, std::uint32_t start, std::uint32_t end) {
    for (auto& [address, other] : framebuffers) {
        if (&other != &fb && other.overlaps(start, end)) other.overlapped = true;
    }
}

// Forgets what the records say about a range of TMEM words, wrapping at the end. mask + 1 is the
// size and has to be a power of two. With mask 511, start 500 and 20 words, the spans are 500 to
// 512 and 0 to 8.
void FramebufferManager::clearTMEMRange(std::uint32_t start, std::uint32_t words, std::uint32_t mask) {
    start &= mask;
    const std::uint32_t size = mask + 1;
    std::pair<std::uint32_t, std::uint32_t> spans[2] = {{start, start + words}, {0, 0}};
    int spanCount = 1;
    if (start + words > size) {
        spans[0].second = size;
        // The wrapped part stops at start, so a load longer than TMEM does not cover the same
        // words twice.
        spans[1] = {0, std::min(start + words - size, start)};
        spanCount = 2;
    }
    for (int i = 0; i < spanCount; ++i) {
        const auto [from, to] = spans[i];
        if (from >= to) continue;
        // Split-off tails wait here because adding to tmemRanges inside the loop over it could
        // invalidate the iteration.
        std::vector<TMEMFramebufferRange> added;
        for (TMEMFramebufferRange& r : tmemRanges) {
            if (!(r.start < to && from < r.end)) continue;
            if (from <= r.start && r.end <= to) {
                r.end = r.start;  // removed below
            } else if (r.start < from && to < r.end) {
                // A hole in the middle leaves two records: clearing 16 to 32 from 0 to 64 keeps 0
                // to 16 and 32 to 64. Every cut resets the key, so the rest no longer counts as a
                // complete copy, yet it keeps its address, copy id and readsDrawnArea flag.
                TMEMFramebufferRange tail = r;
                tail.start = to;
                tail.key = {};
                added.push_back(tail);
                r.end = from;
                r.key = {};
            } else if (r.start < from) {
                r.end = from;
                r.key = {};
            } else {
                r.start = to;
                r.key = {};
            }
        }
        std::erase_if(tmemRanges, [](const TMEMFramebufferRange& r) { return r.start >= r.end; });
        tmemRanges.insert(tmemRanges.end(), added.begin(), added.end());
    }
}

// Appends without removing older records of the same words; clearTMEMRange does that. The indices
// returned in created are positions in tmemRanges and hold only until records are erased. It is
// emptied even when words is 0.
void FramebufferManager::recordFramebufferTMEM(std::uint32_t address, std::uint32_t start, std::uint32_t words,
                                               std::uint32_t mask, bool rgba32, bool readsDrawnArea,
                                               std::vector<std::size_t>* created) {
    if (created != nullptr) created->clear();
    if (words == 0) return;
    const std::uint32_t s = start & mask;
    const int count = rgba32 ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        TMEMFramebufferRange r;
        // 32-bit texels lie in both halves of TMEM, 256 words apart. A load of 64 words at 0 gives
        // 0 to 64 and 256 to 320.
        r.start = s + 256u * static_cast<std::uint32_t>(i);
        r.end = r.start + words;
        r.address = address;
        r.readsDrawnArea = readsDrawnArea;
        if (created != nullptr) created->push_back(tmemRanges.size());
        tmemRanges.push_back(r);
    }
}

// Only the flag is dropped. Ranges and keys stay, so their tile copies can still be found.
void FramebufferManager::clearTMEMReads() {
    for (TMEMFramebufferRange& r : tmemRanges) r.readsDrawnArea = false;
}

// Looks for a tile copy that can stand in for a tile's TMEM words. The first record with a valid
// key that encloses the whole tile decides, even if it turns out not to fit. On such a return
// tileCopyId is left unset, though needsReinterpretation may already be true, so the id is what
// tells success.
TMEMTileCopyResult FramebufferManager::findTMEMTileCopy(std::uint32_t tmemStart, std::uint32_t tmemEnd,
                                                        std::uint32_t lineTexels, std::uint8_t siz, std::uint8_t fmt,
                                                        bool usesPalette, std::uint8_t palette) const {
    TMEMTileCopyResult result;
    const bool rgba32 = fmt == 0 && siz == 3;
    const auto overlapsRange = [](const TMEMFramebufferRange& r, std::uint32_t from, std::uint32_t to) {
        return r.start < to && from < r.end;
    };
    for (std::size_t i = 0; i < tmemRanges.size(); ++i) {
        const TMEMFramebufferRange& r = tmemRanges[i];
        if (r.readsDrawnArea && overlapsRange(r, tmemStart, tmemEnd)) result.readsDrawnArea = true;
        if (!r.key.valid() || r.start > tmemStart || r.end < tmemEnd) continue;

        // This record decides.
        const TileCopyKey& key = r.key;
        // Between two 16-bit layouts, formats 0 and 5 can stand for each other without conversion.
        // In the other cases an 8-bit copy or a different format forces one.
        if (siz == 2 && key.siz == 2) {
            result.needsReinterpretation =
                !(fmt == key.fmt || (fmt == 0 && key.fmt == 5) || (fmt == 5 && key.fmt == 0));
        } else {
            result.needsReinterpretation = key.siz == 1 || fmt != key.fmt;
        }
        std::uint32_t width = key.right - key.left;
        std::uint32_t lines = lineTexels;
        // With differing texel sizes, both lines must span the same bytes. A 16-bit copy with 32
        // texels a line read as 4-bit has d = 2, so the tile line must be 128, and a width of 32
        // becomes 128. In the other direction the width is halved once per size step.
        if (lineTexels != key.lineTexels || siz != key.siz) {
            if (key.lineTexels < lineTexels && siz < key.siz) {
                const std::uint32_t d = key.siz - siz;
                if (lineTexels != (key.lineTexels << d)) return result;
                width <<= d;
            } else {
                if (!(siz > key.siz && lineTexels < key.lineTexels)) return result;
                const std::uint32_t d = siz - key.siz;
                if (key.lineTexels != (lineTexels << d)) return result;
                width >>= d;
                lines = key.lineTexels >> d;
            }
            result.needsReinterpretation = true;
        }
        if (rgba32) {
            // A 32-bit tile needs its second half from the same copy, exactly 256 words higher. If
            // that half was overwritten, the copy is refused.
            const bool upper = std::any_of(tmemRanges.begin(), tmemRanges.end(), [&](const TMEMFramebufferRange& o) {
                return o.tileCopyId == r.tileCopyId && o.start == r.start + 256 && o.end == r.end + 256;
            });
            if (!upper) return result;
        }
        result.tileCopyId = r.tileCopyId;
        result.width = width;
        result.height = key.bottom - key.top;
        result.lineTexels = lines;
        result.siz = key.siz;
        result.fmt = key.fmt;
        return result;
    }

    // Reached only when no record decided. A palette may itself come from a drawn framebuffer: for
    // 4-bit texels its row is 16 words, so palette 3 checks words 304 to 320, otherwise the whole
    // upper half is checked.
    if (usesPalette && !result.readsDrawnArea) {
        std::uint32_t from = 256, to = 512;
        if (rgba32) {
            from = tmemStart + 256;
            to = tmemEnd + 256;
        } else if (siz == 0) {
            from = 256 + 16u * palette;
            to = 272 + 16u * palette;
        }
        for (const TMEMFramebufferRange& r : tmemRanges) {
            if (r.readsDrawnArea && overlapsRange(r, from, to)) {
                result.readsDrawnArea = true;
                break;
            }
        }
    }
    return result;
}

// Hashes where a tile sits within a copy's TMEM record. The record containing the word is
// preferred, then the first one with this id; with none, the word itself serves as offset.
std::uint64_t FramebufferManager::tileCopyTMEMHash(std::uint64_t id, std::uint32_t tmemWord) const {
    const TMEMFramebufferRange* chosen = nullptr;
    for (const TMEMFramebufferRange& r : tmemRanges) {
        if (r.tileCopyId != id) continue;
        if (chosen == nullptr) chosen = &r;
        if (r.start <= tmemWord && tmemWord < r.end) {
            chosen = &r;
            break;
        }
    }
    // Bounds, key and the tile's word offset within the record, as one packed record.
    struct {
        std::uint32_t start, end;
        TileCopyKey key;
        std::uint64_t id;
        std::uint32_t offset, pad;
    } record{};
    // The record starts zeroed, pad included, so the hash depends only on the values set here.
    record.id = id;
    if (chosen != nullptr) {
        record.start = chosen->start;
        record.end = chosen->end;
        record.key = chosen->key;
        record.offset = tmemWord - chosen->start;
    } else {
        record.offset = tmemWord;
    }
    return XXH3_64bits(&record, sizeof(record));
}

// A copy named by a TMEM record may still be sampled by a later tile, so its id must not be handed
// out again.
bool FramebufferManager::tileCopyIdInUse(std::uint64_t id) const {
    return std::any_of(tmemRanges.begin(), tmemRanges.end(),
                       [&](const TMEMFramebufferRange& r) { return r.tileCopyId == id; });
}

// Hands out a copy whose storage is rounded up to multiples of 32, so 33 becomes 64 while 320
// stays. An old copy is reused if its storage matches, no TMEM record names it and it was not
// acquired in this generation; otherwise a new id is made.
std::uint64_t FramebufferManager::acquireTileCopyId(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t allocatedWidth = (width + 31) & ~31u;
    const std::uint32_t allocatedHeight = (height + 31) & ~31u;
    TileCopy* reuse = nullptr;
    for (auto& [id, copy] : tileCopies) {
        if (copy.generation == generation || copy.allocatedWidth != allocatedWidth ||
            copy.allocatedHeight != allocatedHeight || tileCopyIdInUse(id)) {
            continue;
        }
        // The lowest id, so that reuse does not depend on the map's order.
        if (reuse == nullptr || id < reuse->id) reuse = &copy;
    }
    if (reuse == nullptr) {
        const std::uint64_t id = ++nextTileCopyId;
        reuse = &tileCopies[id];
        reuse->id = id;
        reuse->allocatedWidth = allocatedWidth;
        reuse->allocatedHeight = allocatedHeight;
    }
    reuse->requestWidth = width;
    reuse->requestHeight = height;
    reuse->generation = generation;
    return reuse->id;
}

// The map has to go when the generation advances, because its destination copies can then be
// reused for other contents.
void FramebufferManager::endFrame() {
    reinterpretations.clear();
    ++generation;
}

// maxHeight is kept, so the tallest use survives across frames. storeRAMHashes skips records with
// frameHeight 0, so it has to run before this reset.
void FramebufferManager::resetFrameCounters() {
    for (auto& [address, fb] : framebuffers) {
        fb.frameHeight = 0;
        fb.drawCounts = {};
    }
}

namespace {

std::uint64_t ramHashOf(std::span<const std::uint8_t> rdram, const Framebuffer& fb) {
    // Start and length are cut to the end of RAM; a framebuffer outside it hashes an empty range.
    const std::size_t start = std::min<std::size_t>(fb.address, rdram.size());
    const std::size_t length = std::min<std::size_t>(fb.drawnBytes, rdram.size() - start);
    return XXH3_64bits(rdram.data() + start, length);
}

}  // namespace

std::uint64_t FramebufferManager::hashRAM(std::span<const std::uint8_t> rdram, const Framebuffer& fb) {
    return ramHashOf(rdram, fb);
}

void FramebufferManager::storeRAMHashes(std::span<const std::uint8_t> rdram) {
    for (auto& [address, fb] : framebuffers) {
        if (fb.frameHeight == 0 || fb.drawnBytes == 0) continue;
        fb.ramHash = ramHashOf(rdram, fb);
        fb.ramHashStored = true;
    }
}

// Appends the address of each framebuffer whose drawn bytes no longer match the stored hash. With
// update set, the new hash is stored and the same write is reported once; without it, the next
// call reports it again.
void FramebufferManager::detectCPUWrites(std::span<const std::uint8_t> rdram, std::vector<std::uint32_t>& out,
                                         bool update) {
    for (auto& [address, fb] : framebuffers) {
        if (fb.drawnBytes == 0) continue;
        const std::uint64_t hash = ramHashOf(rdram, fb);
        if (hash == fb.ramHash) continue;
        out.push_back(address);
        if (update) {
            fb.ramHash = hash;
            fb.ramHashStored = false;
        }
    }
}

// Turns detected writes into operations that bring RAM back into the targets. operations is
// emptied first, while removed is only appended to.
void FramebufferManager::uploadCPUWrites(const std::vector<std::uint32_t>& records, const CPUWriteUpload& write,
                                         bool removeLarge, std::vector<FramebufferOperation>& operations,
                                         std::vector<std::uint32_t>& removed) {
    operations.clear();
    for (std::uint32_t address : records) {
        Framebuffer* fb = find(address);
        if (fb == nullptr) continue;
        const auto [textureId, pixels] = write(*fb);
        // Pixels to bytes: 100 pixels of size code 2 give (100 << 2) / 2 = 200. The sum builds up
        // over calls, so many small writes can reach the limit below.
        fb->cpuWrittenBytes += static_cast<std::uint32_t>((static_cast<std::uint64_t>(pixels) << fb->siz) / 2);
        // Once the CPU has written a quarter of the drawn bytes, 38400 of 153600, the framebuffer
        // is listed for removal and gets no operation.
        if (removeLarge && fb->cpuWrittenBytes >= fb->drawnBytes / 4) {
            removed.push_back(address);
            continue;
        }
        FramebufferOperation op;
        op.kind = FramebufferOperation::RAMToTarget;
        op.address = address;
        op.textureId = textureId;
        operations.push_back(op);
    }
}

// Calls the sink once per framebuffer with a view into RAM, cut to its end. One with nothing drawn
// yields an empty view.
void FramebufferManager::storeRAMCopies(const RAMCopySink& addCopy, std::span<const std::uint8_t> rdram,
                                        std::uint32_t index) const {
    for (const auto& [address, fb] : framebuffers) {
        const std::size_t start = std::min<std::size_t>(address, rdram.size());
        const std::size_t length = std::min<std::size_t>(fb.drawnBytes, rdram.size() - start);
        addCopy(index, address, rdram.subspan(start, length));
    }
}

// Addresses without a record are ignored, so duplicates do no harm. Pointers obtained from find()
// to an erased record become invalid.
void FramebufferManager::removeFramebuffers(const std::vector<std::uint32_t>& addresses) {
    for (std::uint32_t address : addresses) framebuffers.erase(address);
}

// Prefers the computed address and falls back to the raw origin only if a record there matches the
// VI's width and pixel size. The result may have no record, so callers still have to look it up.
std::uint32_t FramebufferManager::findPresentedFramebuffer(const VI& vi) const {
    const std::uint32_t a = vi.framebufferAddress();
    const std::uint32_t o = vi.origin;
    if (a == o || framebuffers.contains(a)) return a;
    const auto it = framebuffers.find(o);
    if (it != framebuffers.end() && it->second.width == vi.framebufferSize().width &&
        it->second.siz == vi.pixelSize()) {
        return o;
    }
    return a;
}

// Normally the VI's own size. Only when the presented framebuffer matches it and is no taller is
// the height reduced to the lines shown.
std::pair<std::uint32_t, std::uint32_t> FramebufferManager::presentedSize(const VI& vi) const {
    const VISize size = vi.framebufferSize();
    std::uint32_t height = size.height;
    const auto it = framebuffers.find(findPresentedFramebuffer(vi));
    if (it == framebuffers.end()) return {size.width, height};
    const Framebuffer& fb = it->second;
    if (fb.width != size.width || fb.siz != vi.pixelSize() || fb.maxHeight == 0 || height < fb.maxHeight) {
        return {size.width, height};
    }
    const double lines = static_cast<double>(static_cast<std::int32_t>(vi.vRegion & 0x3FF) -
                                             static_cast<std::int32_t>((vi.vRegion >> 16) & 0x3FF));
    // The region counts half-lines, hence the factor 2. With equal widths and a y scale of 1, 474
    // half-lines give 237 lines; for a VI height of 240 and maxHeight 230 the result is 237. A
    // zero VI width makes the divisor 0 and leaves the height unchanged.
    const double divisor = (vi.width != 0 ? static_cast<double>(size.width) / vi.width : 0.0) * 2.0 * vi.yScaleFactor();
    std::int64_t shown = height;
    if (divisor > 0.0) shown = std::min<std::int64_t>(height, static_cast<std::int64_t>(std::ceil(lines / divisor)));
    // The result never drops below the tallest drawn height, so no drawn rows are cut off.
    height = static_cast<std::uint32_t>(std::max<std::int64_t>(fb.maxHeight, shown));
    return {size.width, height};
}

}  // namespace QX64
