// TMEM load commands and their replay into the TMEM image.

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef XXH_STATIC_LINKING_ONLY
#define XXH_STATIC_LINKING_ONLY
#endif
#include <xxhash.h>

#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/interpreter/rdp.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64 {

namespace {

// Decides the TMEM layout used throughout: for these 32-bit texels each half of TMEM receives two
// of the four bytes, so the loads wrap at 2048 bytes and step 4 bytes per 64-bit source word
// instead of wrapping at 4096 and stepping 8.
bool isRGBA32(const RDP::Tile& t) { return t.fmt == 0 && t.siz == 3; }

// siz is the log2 of the texel size in half bytes, so width << siz counts half bytes and the final
// shift turns them into bytes. A width of 320 with siz 2 gives 640; an odd width with siz 0 rounds
// down.
std::int64_t rowBytesOf(const RDPTextureImage& img) {
    return (static_cast<std::int64_t>(img.width) << img.siz) >> 1;
}

// Console address of the first texel of a tile or TLUT load (10.2 coordinates).
std::int64_t tileStart(const RDP::Tile& t, const RDPTextureImage& img) {
    // Works in signed 64 bits and so does not wrap at 32 bits as tileLoadRange does; storeLoadWord
    // handles results outside RAM.
    return static_cast<std::int64_t>(img.address) + ((static_cast<std::int64_t>(t.uls / 4) << img.siz) >> 1) +
           rowBytesOf(img) * (t.ult / 4);
}

// Both edges are inclusive and lose their two fraction bits before the subtraction: ult 0 and lrt
// 124 give 32 rows. The result is zero or negative when the lower edge lies on an earlier row, and
// callers must test for that.
std::int64_t tileRows(const RDP::Tile& t) { return std::int64_t{t.lrt / 4} - std::int64_t{t.ult / 4} + 1; }

// Counts 64-bit source words, which hold 16, 8, 4 or 2 texels for siz 0 to 3. With siz 2, uls 0
// and lrs 124 the difference is 31, 31 >> 2 is 7, and the row takes 8 words. A partly used last
// word counts as whole.
std::int64_t tileWordsPerRow(const RDP::Tile& t) {
    return ((std::int64_t{t.lrs / 4} - std::int64_t{t.uls / 4}) >> (4 - (t.siz & 3))) + 1;
}

// Rows of a load that later rows overwrite because TMEM wraps: returns how many to skip.
std::int64_t rowsToSkip(std::int64_t rows, std::int64_t rowTMEMBytes, std::int64_t stride, std::int64_t cap) {
    if (stride == 0) return 0;
    // Skipping is valid only if the kept rows rewrite every byte the dropped rows would have
    // touched. That holds when rows are packed without gaps, or when they have gaps but the stride
    // divides the capacity, so that wrapped rows land exactly on earlier ones. Otherwise all rows
    // must be replayed.
    if (!(rowTMEMBytes == stride || (rowTMEMBytes < stride && cap % stride == 0))) return 0;
    // Rounds up so that the kept rows span the whole capacity: 4096 bytes at a stride of 128 keep
    // 32 rows, so a load of 40 rows skips the first 8.
    const std::int64_t keep = (cap + stride - 1) / stride;
    return rows > keep ? rows - keep : 0;
}

// Where a row-by-row load (a tile or a TLUT) starts reading and writing once the rows that later
// rows would overwrite are skipped: the source moves on by whole rows, the destination by whole
// strides, and the odd-row word swap follows the count skipped. next() moves on by one row.
struct RowWalk {
    std::int64_t src = 0;
    std::uint32_t rowDst = 0;
    std::uint32_t parity = 0;
    std::int64_t rows = 0;
    std::int64_t rowBytes = 0;
    // The default wrap of 1 keeps the modulo in next() defined for a walk that has not been set
    // up.
    std::uint32_t stride = 0, wrap = 1;

    void next() {
        src += rowBytes;
        rowDst = (rowDst + stride) % wrap;
        // Parity is a byte offset to XOR into the TMEM address, 0 or 4, so it flips with each row
        // to exchange the two 32-bit halves of the words on odd rows.
        parity ^= 4;
    }
};

RowWalk startRowWalk(const RDP::Tile& t, const RDPTextureImage& img, std::int64_t rows, std::int64_t rowTMEMBytes,
                     std::uint32_t stride, std::uint32_t wrap) {
    RowWalk w;
    w.src = tileStart(t, img);
    w.rowDst = (static_cast<std::uint32_t>(t.tmem) * 8) % wrap;
    w.rows = rows;
    w.rowBytes = rowBytesOf(img);
    w.stride = stride;
    w.wrap = wrap;
    // With a line of 0 each row starts at the same TMEM address, so there is no stride from which
    // to work out a skip.
    if (t.line != 0) {
        const std::int64_t skip = rowsToSkip(rows, rowTMEMBytes, stride, wrap);
        if (skip > 0) {
            w.src += w.rowBytes * skip;
            // The product is taken in 64 bits before wrapping. For a stride of 24, a wrap of 4096
            // and 200 packed rows, 171 rows are kept and 29 skipped: the destination moves on by
            // 696 bytes and, 29 being odd, parity starts at 4.
            w.rowDst = static_cast<std::uint32_t>((w.rowDst + static_cast<std::uint64_t>(stride) * skip) % wrap);
            w.parity = (skip & 1) ? 4 : 0;
            w.rows -= skip;
        }
    }
    return w;
}

// Console bytes [start, end) a load command reads, in the console's 32-bit address arithmetic.
struct LoadRange {
    // Both bounds may wrap past 32 bits, leaving end below start. rows stays signed so that
    // callers can recognise a load without rows.
    std::uint32_t start = 0, end = 0;
    std::int64_t rows = 0;
};

// The image's texel size places the start while the tile's size sets the number of words read,
// because the two can differ. Callers that use end as a real bound need rows above zero.
LoadRange tileLoadRange(const RDPTextureImage& img, std::uint8_t tileSiz, std::uint16_t uls, std::uint16_t ult,
                        std::uint16_t lrs, std::uint16_t lrt) {
    LoadRange r;
    const auto rowBytes = static_cast<std::uint32_t>(rowBytesOf(img));
    r.start = img.address + ((static_cast<std::uint32_t>(uls / 4) << img.siz) >> 1) + rowBytes * (ult / 4u);
    const std::int64_t wordsPerRow = ((std::int64_t{lrs / 4} - std::int64_t{uls / 4}) >> (4 - (tileSiz & 3))) + 1;
    r.rows = std::int64_t{lrt / 4} - std::int64_t{ult / 4} + 1;
    // Full image rows separate the row starts, but the last row adds only the words it reads. For
    // a 64-texel-wide image with siz 2 and a 32 by 32 load, that is 128 * 31 + 64 = 4032 bytes
    // after start.
    r.end = r.start + static_cast<std::uint32_t>(rowBytes * (r.rows - 1) + wordsPerRow * 8);
    return r;
}

// A line counts 64-bit TMEM words, so with siz 2 a line of 8 is 32 texels. 32-bit RGBA keeps only
// two bytes of each texel in a half, which doubles the texels per word: siz 3 with a line of 8
// also gives 32.
std::uint32_t lineInTexels(const RDP::Tile& t) {
    return static_cast<std::uint32_t>(t.line) << (4 - (t.siz & 3) + (isRGBA32(t) ? 1 : 0));
}

}  // namespace

std::uint8_t RDP::consoleByte(std::uint64_t address) const {
    if (state == nullptr || state->rdram == nullptr || address >= state->rdramSize) return 0;
    // RAM is held as 32-bit words in host order, so XOR 3 finds the byte at a console address. The
    // index stays within the same 32-bit word, so the bound tested on address covers it when the
    // RAM size is a multiple of four.
    return state->rdram[address ^ 3];
}

// Gathers eight source bytes in console order by one of three paths, then writes them to TMEM in
// either the split or the plain layout. Source bytes outside RAM are stored as zeros, so a load
// that runs off the end still overwrites its TMEM destination.
void RDP::storeLoadWord(std::int64_t source, std::uint32_t dest, std::uint32_t parity, bool rgba32) {
    std::uint8_t word[8];
    // The sign is tested before the cast, since a negative source would otherwise turn into a huge
    // unsigned address.
    const bool inside = state != nullptr && state->rdram != nullptr && source >= 0 &&
                        static_cast<std::uint64_t>(source) + 8 <= state->rdramSize;
    if (inside && (source & 3) == 0) {
        // Two whole 32-bit words, each held in host order: byte-swapped into console order.
        std::uint32_t w[2];
        std::memcpy(w, state->rdram + source, 8);
        w[0] = __builtin_bswap32(w[0]);
        w[1] = __builtin_bswap32(w[1]);
        std::memcpy(word, w, 8);
    } else if (inside) {
        const std::uint8_t* from = state->rdram;
        const auto s = static_cast<std::size_t>(source);
        // XOR is applied to each byte address, not to the start, because an unaligned run crosses
        // 32-bit words: from s = 1 the indices are 2, 1, 0, then 7.
        for (std::size_t k = 0; k < 8; ++k) word[k] = from[(s + k) ^ 3];
    } else {
        // Reached when part or all of the word is outside RAM, so each byte is tested by itself
        // and those inside are still loaded.
        for (int k = 0; k < 8; ++k) {
            word[k] = source + k < 0 ? std::uint8_t{0} : consoleByte(static_cast<std::uint64_t>(source + k));
        }
    }
    const auto byte = [&](int k) { return word[k]; };
    if (rgba32) {
        // The word holds two 32-bit texels. The first two bytes of each go to the lower half of
        // TMEM, the last two to the same offset in the upper half.
        constexpr int lowBytes[4] = {0, 1, 4, 5};
        constexpr int highBytes[4] = {2, 3, 6, 7};
        for (int k = 0; k < 4; ++k) {
            // Wrapping comes before the XOR, which only moves a byte within its 8-byte word and so
            // cannot leave the half.
            const std::uint32_t at = ((dest + k) % 2048) ^ parity;
            tmem[at] = byte(lowBytes[k]);
            tmem[at | 2048] = byte(highBytes[k]);
        }
    } else {
        const std::uint32_t d = dest % 4096;
        // On an aligned word, XORing the destination with 4 equals swapping the source halves, so
        // two copies do: with parity 4, source bytes 4 to 7 land at d and bytes 0 to 3 at d + 4.
        // The other branch also handles a word that wraps at the end of TMEM.
        if ((d & 7) == 0) {
            // A whole TMEM word: parity 4 exchanges its halves.
            std::memcpy(tmem.data() + d, word + parity, 4);
            std::memcpy(tmem.data() + d + 4, word + (parity ^ 4), 4);
        } else {
            for (int k = 0; k < 8; ++k) tmem[((dest + k) % 4096) ^ parity] = byte(k);
        }
    }
}

void RDP::loadWarning(const char* format, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (state == nullptr || !state->developerMode) return;
    // The number is the index the current load will get, which is right only while the warning is
    // raised before recordLoad appends the operation. It is passed first, so each format string
    // must start with the operation number.
    const auto number = static_cast<std::uint32_t>(state->loadOperations.size());
    char text[256];
    std::snprintf(text, sizeof(text), format, number, a, b, c);
    state->warnings.push_back(State::WorkloadMessage{0, text, {number, 0, 0}});
}

// Takes a snapshot of the tile and texture image, because later commands may change both before
// the replay runs. The tile index is used unmasked here, so callers reduce it to 0 to 7 first. The
// texture attribute is marked even without a state.
void RDP::recordLoad(std::uint32_t type, std::uint8_t tile) {
    const Tile& t = tiles[tile];
    LoadOperation op;
    op.type = type;
    op.tile = t;
    op.textureImage = textureImage;
    op.tileIndex = tile;
    op.uls = t.uls;
    op.ult = t.ult;
    op.lrs = t.lrs;
    op.lrt = t.lrt;
    if (state != nullptr) state->loadOperations.push_back(op);
    mark(static_cast<std::uint32_t>(DrawAttribute::Texture));
}

// Loaders call this before they reject bad coordinates, so even an ignored load changes the tile.
// For a block load the lrt slot carries dxt, which replayLoadBlock reads back from there.
RDP::Tile& RDP::keepLoadCoordinates(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs,
                                    std::uint16_t lrt) {
    Tile& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    return t;
}

void RDP::noteTMEMLoad(const Tile& t, std::uint32_t words, std::uint32_t start, std::uint32_t end,
                       std::uint32_t lineTexels, std::uint32_t rows) {
    const bool rgba32 = isRGBA32(t);
    // The mask wraps TMEM word addresses: 512 words in the plain layout, 256 in each half for
    // 32-bit RGBA.
    const std::uint32_t mask = rgba32 ? 255 : 511;
    // Old ranges are cleared before detectTileCopy records new ones; in the opposite order the
    // clear would hit the range just noted.
    if (state != nullptr) state->framebufferManager.clearTMEMRange(t.tmem, words, mask);
    detectTileCopy(t.tmem, words, mask, start, end, lineTexels, rows, rgba32);
}

void RDP::loadTile(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t lrt) {
    tile &= 7;
    Tile& t = keepLoadCoordinates(tile, uls, ult, lrs, lrt);
    if (lrs < uls) return;
    if (t.siz != textureImage.siz) {
        loadWarning("Load Operation #%u: RDP::loadTile called with texture image siz %u and tile descriptor #%u with siz "
                    "%u. Pixel size mismatch might not work correctly.",
                    textureImage.siz, tile, t.siz);
    }
    const LoadRange range = tileLoadRange(textureImage, t.siz, uls, ult, lrs, lrt);
    // Without rows the replay writes nothing, so the framebuffer bookkeeping has nothing to note.
    if (range.rows > 0) {
        // Must come before the framebuffer lookup and recordLoad: if the open pair drew to these
        // bytes, its draw call is submitted and the pair closed before this load is recorded.
        checkFramebufferRead(range.start, range.end);
        noteTMEMLoad(t, loadTileTMEMWords(t), range.start, range.end, lineInTexels(t),
                     static_cast<std::uint32_t>(range.rows));
    }
    // A load without rows is still recorded, as the replay also stores the operation in
    // tmemLoadRecords.
    recordLoad(LoadOperation::Tile, tile);
}

void RDP::loadBlock(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t dxt) {
    tile &= 7;
    Tile& t = keepLoadCoordinates(tile, uls, ult, lrs, dxt);
    // Here the coordinates are whole texels, not 10.2, and a load reaching texel 2048 or beyond is
    // dropped after the tile has been updated.
    if (lrs < uls || lrs >= 2048) return;
    if (t.siz != textureImage.siz) {
        loadWarning("Load Operation #%u: RDP::loadBlock called with texture image siz %u and tile descriptor #%u with "
                    "siz %u. Pixel size mismatch might not work correctly.",
                    textureImage.siz, tile, t.siz);
    }
    const std::uint32_t start = textureImage.address + ((static_cast<std::uint32_t>(uls) << textureImage.siz) >> 1) +
                                static_cast<std::uint32_t>(rowBytesOf(textureImage)) * ult;
    // One less than the number of 64-bit words: uls 0 and lrs 1023 with siz 2 give 255, so end
    // lies 255 * 8 + 8 = 2048 bytes after start.
    const std::uint32_t n = static_cast<std::uint32_t>(lrs - uls) >> (4 - (t.siz & 3));
    const std::uint32_t end = start + n * 8 + 8;
    checkFramebufferRead(start, end);
    // The zeros for line and rows tell computeTileCopyRegion that a block has no shape of its own,
    // so it derives one from the framebuffer's row length.
    noteTMEMLoad(t, loadBlockTMEMWords(t), start, end, 0, 0);
    recordLoad(LoadOperation::Block, tile);
}

void RDP::loadTLUT(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t lrt) {
    tile &= 7;
    Tile& t = keepLoadCoordinates(tile, uls, ult, lrs, lrt);
    if (textureImage.siz != 2) {
        loadWarning("Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading TLUTs that "
                    "don't use 16-bit formats might not work correctly.",
                    textureImage.siz);
    }
    if (t.siz != 0) {
        loadWarning("Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz %u. Loading "
                    "TLUTs that don't use 4-bit formats as their tile size might not work correctly.",
                    tile, t.siz);
    }
    const auto rowBytes = static_cast<std::uint32_t>(rowBytesOf(textureImage));
    const std::uint32_t start =
        textureImage.address + ((static_cast<std::uint32_t>(uls / 4) << textureImage.siz) >> 1) + rowBytes * (ult / 4u);
    const std::int64_t entries = std::int64_t{lrs / 4} - std::int64_t{uls / 4} + 1;
    const std::int64_t rows = std::int64_t{lrt / 4} - std::int64_t{ult / 4} + 1;
    const std::uint32_t end = start + static_cast<std::uint32_t>(rowBytes * (rows - 1) + entries * 8);
    if (rows <= 0 || entries <= 0) {  // the replay writes nothing
        recordLoad(LoadOperation::TLUT, tile);
        return;
    }
    checkFramebufferRead(start, end);
    const bool rgba32 = isRGBA32(t);
    const std::uint32_t mask = rgba32 ? 255 : 511;
    const std::uint32_t words = loadTLUTTMEMWords(t);
    if (state != nullptr) {
        FramebufferManager& manager = state->framebufferManager;
        manager.clearTMEMRange(t.tmem, words, mask);
        // A palette load only notes which framebuffer its TMEM words came from; unlike
        // detectTileCopy it creates no tile copy.
        const Framebuffer* fb = manager.findLatestOverlapping(start, end);
        if (fb != nullptr && state->copyWithGPU()) {
            // Tests the read range against the first frameHeight rows of the framebuffer, not its
            // full extent, so a load that touches only the rows below gets false.
            const bool readsDrawnArea = start < fb->address + fb->rowBytes() * fb->frameHeight && fb->address < end;
            manager.recordFramebufferTMEM(fb->address, t.tmem, std::min(words, 512u), mask, rgba32, readsDrawnArea);
        }
    }
    recordLoad(LoadOperation::TLUT, tile);
}

// Ends the open framebuffer pair if a load reads bytes that it drew, so that later work is placed
// after those draws. Colour is tested first, then depth. Nothing happens without a workload, an
// open pair or a drawn area.
void RDP::checkFramebufferRead(std::uint32_t start, std::uint32_t end) {
    if (state == nullptr || state->workload == nullptr) return;
    const FramebufferPair* open = state->workload->currentPair();
    if (open == nullptr) return;
    const FramebufferPair& p = *open;
    if (p.drawRect.isEmpty()) return;
    const std::uint64_t cRow = (static_cast<std::uint64_t>(p.colorWidth) << p.colorSize) >> 1;
    // Negative rectangle edges are clamped to 0 before the cast, as they would otherwise become
    // huge unsigned rows.
    const std::uint64_t top = static_cast<std::uint64_t>(std::max(p.drawRect.top(0), 0));
    const std::uint64_t bottom = static_cast<std::uint64_t>(std::max(p.drawRect.bottom(1), 0));
    // Half-open overlap of the load with the drawn rows only. With 640 bytes per row and rows 10
    // to 20 drawn, it matches when end is above colorAddress + 6400 and start is below
    // colorAddress + 12800. The columns drawn are not considered.
    if (end > p.colorAddress + cRow * top && start < p.colorAddress + cRow * bottom) {
        colorImageChanged = true;
        // The pending draw call belongs to the open pair, so it is submitted before the pair is
        // closed.
        state->submitDrawCall();
        state->closeFramebufferPair(1);
        return;
    }
    // Depth memory matters only if the pair wrote to it; a pair that merely tests depth leaves the
    // bytes unchanged.
    if (!p.usesDepthUpdate || p.depthRect.isEmpty()) return;
    // Depth takes two bytes per pixel and shares the colour image's width, whatever the colour
    // size.
    const std::uint64_t dRow = static_cast<std::uint64_t>(p.colorWidth) * 2;
    const std::uint64_t dTop = static_cast<std::uint64_t>(std::max(p.depthRect.top(0), 0));
    const std::uint64_t dBottom = static_cast<std::uint64_t>(std::max(p.depthRect.bottom(1), 0));
    if (end > p.depthAddress + dRow * dTop && start < p.depthAddress + dRow * dBottom) {
        depthImageChanged = true;
        state->submitDrawCall();
        state->closeFramebufferPair(colorImageChanged ? 1 : 2);
    }
}

// Turns a byte range into a texel rectangle of the framebuffer, clipped to its bounds, or returns
// nothing if the range cannot be expressed as one. In a 16-bit framebuffer with 640-byte rows, a
// start 1300 bytes in gives top 2 and left 10.
std::optional<TileCopyKey> RDP::computeTileCopyRegion(const Framebuffer& fb, std::uint32_t start, std::uint32_t end,
                                                      std::uint32_t lineTexels, std::uint32_t rows) {
    const std::uint64_t r = fb.rowBytes();
    if (r == 0) return std::nullopt;
    const std::uint64_t bpp = fb.siz <= 1 ? 1 : (fb.siz == 2 ? 2 : 4);
    // With siz 0 the smallest addressable unit is a byte holding two texels, so columns are
    // computed in units and then doubled.
    const std::uint64_t texelsPerUnit = fb.siz == 0 ? 2 : 1;
    std::uint64_t a = start;
    // A range that begins before the framebuffer moves forward by whole rows, which keeps its
    // column. With the framebuffer at 1000, rows of 640 and a start of 200, it moves 1280 bytes to
    // 1480.
    if (a < fb.address) a += (fb.address - a + r - 1) / r * r;
    if (a >= fb.addressEnd || a >= end) return std::nullopt;
    const std::uint64_t off = a - fb.address;
    // A start in the middle of a texel matches no column.
    if (off % bpp != 0) return std::nullopt;
    const std::uint64_t m = std::min<std::uint64_t>(fb.addressEnd, end) - fb.address;
    // Rows that the range reaches, counting a partial last one: 1500 bytes at 640 per row give 3.
    // It limits bottom further down.
    const std::uint64_t fullRows = m / r + (m % r != 0 ? 1 : 0);
    const std::uint64_t v = off % r;
    const std::uint64_t left = (v / bpp) * texelsPerUnit;
    const std::uint64_t top = off / r;
    // Without a line length the region runs from its start column to the end of the framebuffer
    // row.
    std::uint64_t right = lineTexels != 0 ? left + lineTexels : ((v / bpp) + ((r - v) / bpp)) * texelsPerUnit;
    std::uint64_t bottom;
    if (rows != 0) {
        bottom = top + rows;
    } else {
        const std::uint64_t readRows = std::max<std::uint64_t>(1, (end - a) / r);
        // A block that starts inside a row and runs over several would wrap around the row edge,
        // which is not a rectangle.
        if (v != 0 && readRows > 1) return std::nullopt;
        bottom = top + readRows;
    }
    right = std::min<std::uint64_t>(right, fb.width);
    bottom = std::min({bottom, std::uint64_t{fb.height}, fullRows});
    if (top >= bottom || left >= right) return std::nullopt;
    TileCopyKey key;
    key.address = fb.address;
    key.siz = fb.siz;
    key.fmt = fb.fmt;
    key.left = static_cast<std::uint32_t>(left);
    key.top = static_cast<std::uint32_t>(top);
    key.right = static_cast<std::uint32_t>(right);
    key.bottom = static_cast<std::uint32_t>(bottom);
    key.lineTexels = lineTexels != 0 ? lineTexels : key.right - key.left;
    key.drawKind = fb.drawKind();
    return key;
}

// Records that the loaded TMEM words came from a framebuffer and, if the range maps to a
// rectangle, links them to a tile copy of that region. The TMEM range is recorded even if no
// rectangle is found; it then gets no copy id from here.
void RDP::detectTileCopy(std::uint32_t tmemStart, std::uint32_t words, std::uint32_t mask, std::uint32_t start,
                         std::uint32_t end, std::uint32_t lineTexels, std::uint32_t rows, bool rgba32) {
    if (state == nullptr || !state->copyWithGPU()) return;
    FramebufferManager& manager = state->framebufferManager;
    Framebuffer* fb = manager.findLatestOverlapping(start, end);
    if (fb == nullptr) return;
    const std::optional<TileCopyKey> key = computeTileCopyRegion(*fb, start, end, lineTexels, rows);
    const bool readsDrawnArea = start < fb->address + fb->rowBytes() * fb->frameHeight && fb->address < end;
    std::vector<std::size_t> created;
    manager.recordFramebufferTMEM(fb->address, tmemStart, std::min(words, 512u), mask, rgba32, readsDrawnArea,
                                  &created);
    if (!key) return;
    // Cached copies hold only for the manager generation and framebuffer write stamp they were
    // made under. If either has changed, the cache is emptied so that the next load requests a
    // fresh copy.
    if (fb->tileCopiesGeneration != manager.generation || fb->tileCopiesStamp != fb->writeStamp) {
        fb->tileCopies.clear();
        fb->tileCopiesGeneration = manager.generation;
        fb->tileCopiesStamp = fb->writeStamp;
    }
    const std::uint64_t h = key->hash();
    // Loads of the same region share one id, and the copy operation is queued only the first time,
    // so repeated loads add no further copies.
    auto it = fb->tileCopies.find(h);
    if (it == fb->tileCopies.end()) {
        const std::uint64_t id = manager.acquireTileCopyId(key->right - key->left, key->bottom - key->top);
        FramebufferOperation op;
        op.kind = FramebufferOperation::TileCopy;
        op.address = fb->address;
        op.tileCopyId = id;
        op.key = *key;
        state->pendingFramebufferOperations.push_back(op);
        it = fb->tileCopies.emplace(h, id).first;
    }
    // One load may create several TMEM ranges, and each of them needs the key and id of the copy.
    // They are reached by index, so the list must keep its order between recording and this loop.
    for (std::size_t index : created) {
        manager.tmemRanges[index].key = *key;
        manager.tmemRanges[index].tileCopyId = it->second;
    }
}

// Hashes the texture's bytes in RAM plus four extra values, and returns whether a replacement
// exists for that hash. The hash is also written when the answer is false, except when lrs < uls,
// which leaves it untouched.
bool RDP::hashDirectTexture(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs,
                            std::uint16_t lrt, std::uint8_t value1, std::uint8_t value2, std::uint16_t value3,
                            std::uint16_t value4, std::uint64_t& hash) {
    if (lrs < uls) return false;
    const LoadRange range = tileLoadRange(textureImage, tiles[tile & 7].siz, uls, ult, lrs, lrt);
    XXH3_state_t hasher;
    XXH3_64bits_reset(&hasher);
    // Bytes as the console RAM image holds them; a range that leaves the image hashes only its
    // part inside.
    if (state != nullptr && state->rdram != nullptr && range.end > range.start && range.start < state->rdramSize) {
        const std::size_t length = std::min<std::size_t>(range.end - range.start, state->rdramSize - range.start);
        XXH3_64bits_update(&hasher, state->rdram + range.start, length);
    }
    // The 16-bit values are split into bytes by hand, low byte first, so the trailer does not
    // depend on host byte order or struct padding.
    const std::uint8_t trailer[6] = {value1,
                                     value2,
                                     static_cast<std::uint8_t>(value3),
                                     static_cast<std::uint8_t>(value3 >> 8),
                                     static_cast<std::uint8_t>(value4),
                                     static_cast<std::uint8_t>(value4 >> 8)};
    XXH3_64bits_update(&hasher, trailer, sizeof(trailer));
    hash = XXH3_64bits_digest(&hasher);
    return state != nullptr && state->hasReplacement && state->hasReplacement(hash);
}

// Answers whether a direct texture would map to a framebuffer region without recording a load or a
// copy. It is not a pure query: checkFramebufferRead may submit the draw call and close the open
// pair.
bool RDP::checkDirectTextureFramebuffer(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs,
                                        std::uint16_t lrt) {
    if (lrs < uls || state == nullptr || !state->copyWithGPU()) return false;
    const Tile& t = tiles[tile & 7];
    const LoadRange range = tileLoadRange(textureImage, t.siz, uls, ult, lrs, lrt);
    checkFramebufferRead(range.start, range.end);
    const Framebuffer* fb = state->framebufferManager.findLatestOverlapping(range.start, range.end);
    if (fb == nullptr) return false;
    // Clamped before the cast, since a negative count would turn into a huge unsigned one.
    const auto rows = static_cast<std::uint32_t>(std::max<std::int64_t>(range.rows, 0));
    return computeTileCopyRegion(*fb, range.start, range.end, lineInTexels(t), rows).has_value();
}

std::uint32_t RDP::loadTileTMEMWords(const Tile& t) {
    const std::int64_t rows = tileRows(t);
    // Rows before the last take a full line, the last only its own words: a line of 16, 32 rows
    // and 8 words per row give (16 * 8 * 31 + 64) / 8 = 504. For 32-bit RGBA each source word
    // counts 4 bytes, since the result is per TMEM half.
    const std::int64_t words = (std::int64_t{t.line} * 8 * (rows - 1) + tileWordsPerRow(t) * (isRGBA32(t) ? 4 : 8)) / 8;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(words, 0, 512));
}

std::uint32_t RDP::loadBlockTMEMWords(const Tile& t) {
    const std::int64_t n = (std::int64_t{t.lrs} - std::int64_t{t.uls}) >> (4 - (t.siz & 3));
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(((n + 1) * (isRGBA32(t) ? 4 : 8)) / 8, 0, 512));
}

std::uint32_t RDP::loadTLUTTMEMWords(const Tile& t) {
    const std::int64_t entries = std::int64_t{t.lrs / 4} - std::int64_t{t.uls / 4} + 1;
    const std::int64_t words = (std::int64_t{t.line} * 32 * (tileRows(t) - 1) + entries * (isRGBA32(t) ? 1 : 2)) / 8;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(words, 0, 512));
}

// Copies rows in order, so where TMEM wraps the later row wins. Skipping through startRowWalk
// relies on that.
void RDP::replayLoadTile(const Tile& t, const TextureImage& img) {
    const bool rgba32 = isRGBA32(t);
    const std::int64_t wordsPerRow = tileWordsPerRow(t);
    const std::int64_t rows = tileRows(t);
    if (rows <= 0 || wordsPerRow <= 0) return;
    const std::uint32_t wrap = rgba32 ? 2048 : 4096;
    const std::uint32_t stride = static_cast<std::uint32_t>(t.line) * 8;
    RowWalk walk = startRowWalk(t, img, rows, wordsPerRow * (rgba32 ? 4 : 8), stride, wrap);
    for (std::int64_t row = 0; row < walk.rows; ++row, walk.next()) {
        const std::uint32_t parity = walk.parity;
        std::uint32_t d = walk.rowDst;
        std::int64_t s = walk.src;
        for (std::int64_t w = 0; w < wordsPerRow; ++w, s += 8) {
            storeLoadWord(s, d, parity, rgba32);
            // The wrap is applied after each word, so a single row may run past the end of TMEM
            // and continue at its beginning.
            d = (d + (rgba32 ? 4 : 8)) % wrap;
        }
    }
}

void RDP::replayLoadBlock(const Tile& t, const TextureImage& img) {
    const bool rgba32 = isRGBA32(t);
    if (t.lrs < t.uls) return;
    const std::int64_t n = (std::int64_t{t.lrs} - std::int64_t{t.uls}) >> (4 - (t.siz & 3));
    const std::int64_t words = n + 1;
    // The lrt slot holds dxt for a block, the amount added per word, where 2048 stands for one
    // full line.
    const std::uint32_t dxt = t.lrt;
    const std::uint32_t wrap = rgba32 ? 2048 : 4096;
    std::int64_t s = static_cast<std::int64_t>(img.address) + ((std::int64_t{t.uls} << img.siz) >> 1) +
                     rowBytesOf(img) * t.ult;
    std::uint32_t d = (static_cast<std::uint32_t>(t.tmem) * 8) % wrap;
    std::uint32_t acc = 0;
    std::uint32_t parity = 0;
    for (std::int64_t w = 0; w < words; ++w, s += 8) {
        storeLoadWord(s, d, parity, rgba32);
        acc += dxt;
        // Parity flips once per completed line, and only the following word sees it. A dxt of 256
        // reaches 2048 after 8 words, so words 0 to 7 are stored plainly and 8 to 15 swapped. The
        // loop, rather than a single test, handles a dxt above 2048, which completes several lines
        // in one word. A dxt of 0 never swaps.
        while (acc >= 2048) {
            d = (d + static_cast<std::uint32_t>(t.line) * 8) % wrap;
            acc -= 2048;
            parity ^= 4;
        }
        d = (d + (rgba32 ? 4 : 8)) % wrap;
    }
}

// Spreads each 16-bit palette entry over a whole 64-bit TMEM word by repeating it four times, so
// an entry 0x1234 fills the word with 12 34 12 34 12 34 12 34.
void RDP::replayLoadTLUT(const Tile& t, const TextureImage& img) {
    const bool rgba32 = isRGBA32(t);
    const std::int64_t entries = std::int64_t{t.lrs / 4} - std::int64_t{t.uls / 4} + 1;
    const std::int64_t rows = tileRows(t);
    if (rows <= 0 || entries <= 0) return;
    const std::uint32_t wrap = rgba32 ? 2048 : 4096;
    const std::uint32_t stride = static_cast<std::uint32_t>(t.line) * 32;
    RowWalk walk = startRowWalk(t, img, rows, entries * (rgba32 ? 4 : 8), stride, wrap);
    for (std::int64_t row = 0; row < walk.rows; ++row, walk.next()) {
        const std::uint32_t parity = walk.parity;
        std::uint32_t d = walk.rowDst;
        std::int64_t s = walk.src;
        // Entries are read two bytes apart whatever texel size the image has, while each takes
        // eight bytes of TMEM.
        for (std::int64_t e = 0; e < entries; ++e, s += 2) {
            const std::uint8_t hi = s < 0 ? 0 : consoleByte(static_cast<std::uint64_t>(s));
            const std::uint8_t lo = s + 1 < 0 ? 0 : consoleByte(static_cast<std::uint64_t>(s + 1));
            if (rgba32) {
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t at = ((d + k) % 2048) ^ parity;
                    // Even offsets take the high byte and odd ones the low byte. Parity 4 does not
                    // disturb this, as it preserves whether an offset is odd.
                    const std::uint8_t v = (k & 1) ? lo : hi;
                    // Both halves get the same byte here, unlike storeLoadWord, which splits each
                    // texel between them.
                    tmem[at] = v;
                    tmem[at | 2048] = v;
                }
                d = (d + 4) % 2048;
            } else {
                for (int k = 0; k < 8; ++k) tmem[((d + k) % 4096) ^ parity] = (k & 1) ? lo : hi;
                d = (d + 8) % 4096;
            }
        }
    }
}

// Replays in recorded order, because later loads may overwrite TMEM written by earlier ones.
void RDP::replayLoadOperations(const std::vector<LoadOperation>& operations) {
    for (const LoadOperation& op : operations) {
        // Keeps the latest load for each TMEM start address, including loads that write no bytes.
        // The modulo keeps the index inside the table.
        tmemLoadRecords[op.tile.tmem % tmemLoadRecords.size()] = op;
        switch (op.type) {
        case LoadOperation::Tile:
            replayLoadTile(op.tile, op.textureImage);
            break;
        case LoadOperation::Block:
            replayLoadBlock(op.tile, op.textureImage);
            break;
        case LoadOperation::TLUT:
            replayLoadTLUT(op.tile, op.textureImage);
            break;
        default:
            break;
        }
    }
}

}  // namespace QX64
