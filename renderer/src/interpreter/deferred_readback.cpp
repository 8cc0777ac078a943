/*
 * Copies rendered framebuffer rows back into console RAM some time after they were drawn, without
 * overwriting what the CPU wrote there in between. deferReadback queues the rows and keeps a
 * snapshot of the RAM they will replace; finishDeferredReadbacks later compares RAM with that
 * snapshot and stores just the words the rows changed. The queue and the snapshots, one per
 * framebuffer address, are emptied together. finishReadbacksOfCPUDrawnFramebuffer forces the copy
 * when RAM behind the presented framebuffer no longer matches its stored hash.
 */
#include "qx64/interpreter/deferred_readback.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include <xxhash.h>

#include "qx64/interpreter/state.hpp"
#include "qx64/vi.hpp"

namespace QX64 {

// Counts up to 16 pass, then just powers of two, since n & (n - 1) clears the lowest set bit: 17
// leaves 16 and stays silent, 32 leaves 0 and is reported.
bool reportsCPUWrite(std::uint32_t n) { return n < 17 || (n & (n - 1)) == 0; }

namespace {

void reportCPUWrite(State& state, std::uint32_t address, const char* when) {
    const std::uint32_t n = ++state.cpuWriteCount;
    if (!reportsCPUWrite(n)) return;
    std::fprintf(stderr,
                 "QX64: the CPU wrote to the framebuffer at 0x%08X %s its frame was copied to RAM a list late; it "
                 "keeps what the CPU wrote (%u times so far)\n",
                 address, when, n);
}

// The RAM word at a word-aligned console address, or null past the image.
std::uint32_t* ramWord(const State& state, std::uint64_t address) {
    if (address + 4 > state.rdramSize) return nullptr;
    return reinterpret_cast<std::uint32_t*>(state.rdram + address);
}

// True when RAM no longer holds the snapshot somewhere in its ranges.
bool ramDiffersFromSnapshot(const State& state, const RAMSnapshot& s) {
    // Ranges are word indices from baseAddress, so words outside the deferred rows are not
    // compared here.
    for (const auto& [first, end] : s.ranges) {
        for (std::uint64_t i = first; i < end && i < s.words.size(); ++i) {
            const std::uint32_t* word = ramWord(state, s.baseAddress + 4 * i);
            if (word == nullptr) break;
            if (std::atomic_ref<std::uint32_t>(*const_cast<std::uint32_t*>(word)).load(std::memory_order_relaxed) !=
                s.words[i]) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void State::snapshotFramebufferRAM(const Framebuffer& fb, std::uint32_t width, std::uint32_t endRow) {
    const std::uint64_t bytes = std::max<std::uint64_t>(
        static_cast<std::uint64_t>(Framebuffer::imageRowBytes(width, fb.siz)) * endRow, fb.drawnBytes);
    RAMSnapshot& s = readbackSnapshots[fb.address];
    // The base is fixed while the snapshot is empty, because the words and ranges already held are
    // indexed from it.
    if (s.words.empty()) s.baseAddress = fb.address & ~3u;
    // Rounds up to whole words: address 0x1002 with 8 bytes has base 0x1000 and needs (2 + 8 + 3)
    // / 4 = 3 words.
    std::uint64_t wanted = (fb.address + bytes - s.baseAddress + 3) / 4;
    // Only words that lie inside the RAM image can be held.
    const std::uint64_t available = s.baseAddress < rdramSize ? (rdramSize - s.baseAddress) / 4 : 0;
    wanted = std::min(wanted, available);
    // A snapshot can grow but words already held are not read again; they must keep the RAM
    // contents from the first deferral.
    if (s.words.size() >= wanted) return;
    const std::size_t held = s.words.size();
    s.words.resize(wanted);
    for (std::size_t i = held; i < wanted; ++i) {
        const std::uint32_t* word = ramWord(*this, s.baseAddress + 4ull * i);
        s.words[i] = std::atomic_ref<std::uint32_t>(*const_cast<std::uint32_t*>(word)).load(std::memory_order_relaxed);
    }
}

void State::deferReadback(const Framebuffer& fb, std::uint32_t width, std::uint32_t firstRow, std::uint32_t endRow) {
    pendingReadbacks.push_back({fb.address, width, firstRow, endRow});
    snapshotFramebufferRAM(fb, width, endRow);
    RAMSnapshot& s = readbackSnapshots[fb.address];
    const std::uint64_t rowBytes = Framebuffer::imageRowBytes(width, fb.siz);
    // The first word rounds down and the end rounds up, so partly covered words count. At an
    // aligned address with 640-byte rows, rows 10 to 20 give words 1600 to 3200.
    const std::uint64_t first = (fb.address + rowBytes * firstRow - s.baseAddress) / 4;
    const std::uint64_t end =
        std::min<std::uint64_t>(s.words.size(), (fb.address + rowBytes * endRow - s.baseAddress + 3) / 4);
    if (first < end) s.ranges.emplace_back(first, end);
}

bool State::finishReadbacksOfCPUDrawnFramebuffer(const VI& vi) {
    if (pendingReadbacks.empty() || rdram == nullptr || !vi.isVisible()) return false;
    const Framebuffer* fb = framebufferManager.find(framebufferManager.findPresentedFramebuffer(vi));
    if (fb == nullptr || fb->width != vi.framebufferSize().width || fb->siz != vi.pixelSize()) return false;
    const std::span<const std::uint8_t> image(rdram, rdramSize);
    // An equal hash means RAM is unchanged since ramHash was taken, so the pending readbacks can
    // go on waiting.
    if (FramebufferManager::hashRAM(image, *fb) == fb->ramHash) return false;
    finishDeferredReadbacks(true);
    return true;
}

bool State::finishDeferredReadbacks(bool wait) {
    if (pendingReadbacks.empty()) {
        readbackSnapshots.clear();
        return true;
    }
    ReadbackBuffers* buffers = readbackBuffers;
    if (!wait && buffers != nullptr) {
        for (const PendingReadback& r : pendingReadbacks) {
            // Without wait, one unfinished readback postpones them all. Nothing has been changed
            // yet, so the caller can simply try again.
            if (buffers->hasUnreadReadback(r.address) && !buffers->readbackReady(r.address)) return false;
        }
    }
    if (buffers != nullptr) buffers->waitForReadbacks();

    // Kept between calls: the rows of one readback over a copy of its snapshot.
    thread_local std::vector<std::uint32_t> scratch;
    for (const PendingReadback& r : pendingReadbacks) {
        Framebuffer* fb = framebufferManager.find(r.address);
        const auto found = readbackSnapshots.find(r.address);
        if (buffers == nullptr || !buffers->hasUnreadReadback(r.address)) continue;
        if (fb == nullptr || found == readbackSnapshots.end()) {
            // Its record is gone: the readback is dropped, so that a later readback of the
            // address does not take these rows.
            buffers->skipReadback(r.address);
            continue;
        }
        RAMSnapshot& s = found->second;
        // Compared once per address, before its first readback is stored. A CPU write found here
        // or during the store makes this and later readbacks of the address be skipped.
        if (!s.compared) {
            s.compared = true;
            if (ramDiffersFromSnapshot(*this, s)) {
                s.cpuWrote = true;
                reportCPUWrite(*this, r.address, "before");
            }
        }
        if (s.cpuWrote) {
            buffers->skipReadback(r.address);
            continue;
        }
        // The rows may reach past the words held when the image ends early; those are dropped.
        const std::uint64_t reach =
            (r.address - s.baseAddress) + std::uint64_t(Framebuffer::imageRowBytes(r.width, fb->siz)) * r.endRow;
        scratch.assign(s.words.begin(), s.words.end());
        // Room for every row up to endRow, even when the snapshot was cut short at the end of RAM.
        scratch.resize(std::max<std::size_t>(s.words.size(), (reach + 3) / 4));
        if (!buffers->writeReadbackRows(r.address, r.width, r.firstRow, r.endRow,
                                        reinterpret_cast<std::uint8_t*>(scratch.data()))) {
            continue;
        }
        for (std::size_t i = 0; i < s.words.size(); ++i) {
            if (scratch[i] == s.words[i]) continue;
            std::uint32_t* word = ramWord(*this, s.baseAddress + 4ull * i);
            if (word == nullptr) break;
            std::uint32_t expected = s.words[i];
            // The exchange succeeds only if RAM still holds the snapshot word, so a CPU write
            // racing with this loop survives. Words stored before the failure stay in RAM.
            if (!std::atomic_ref<std::uint32_t>(*word).compare_exchange_strong(expected, scratch[i])) {
                s.cpuWrote = true;
                reportCPUWrite(*this, r.address, "while");
                break;
            }
            // The next readback of this address must expect the value just stored, not the older
            // one.
            s.words[i] = scratch[i];
        }
    }

    for (auto& [address, s] : readbackSnapshots) {
        if (!s.compared || s.cpuWrote) continue;
        Framebuffer* fb = framebufferManager.find(address);
        if (fb == nullptr) continue;
        const std::uint64_t offset = fb->address - s.baseAddress;
        const std::uint64_t held = std::uint64_t(s.words.size()) * 4;
        const std::uint64_t start = std::min(offset, held);
        const std::uint64_t length = std::min<std::uint64_t>(fb->drawnBytes, held - start);
        // Hashes the snapshot, which now includes the stored rows, so that these stores are not
        // later taken for CPU drawing. Addresses the CPU wrote to keep their old hash.
        fb->ramHash = XXH3_64bits(reinterpret_cast<const std::uint8_t*>(s.words.data()) + start, length);
        fb->ramHashStored = true;
    }
    pendingReadbacks.clear();
    readbackSnapshots.clear();
    return true;
}

}  // namespace QX64
