/*
 * Decides when the picture shown by the VI has to be presented again, and ties those presents to
 * the workloads that draw them. update compares the registers, and a hash of the picture in
 * console memory, with what it last saw, and notes the framebuffers shown in recentVIFramebuffers.
 * stampWorkload matches a workload's pairs, reduced by summarizePairs, against that ring, while
 * presentEarlySnapshot matches them against the VI history. The present and workload counters are
 * shared, so each side records the latest id of the other.
 */
#include "qx64/interpreter/screen_update.hpp"

#include <xxhash.h>

#include <algorithm>

#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64 {

std::vector<PairSummary> summarizePairs(std::span<const FramebufferPair> pairs) {
    std::vector<PairSummary> out;
    out.reserve(pairs.size());
    for (const FramebufferPair& p : pairs) {
        out.push_back({p.colorAddress, p.colorWidth, p.colorSize, !p.drawRect.isNull() && !p.drawRect.isEmpty()});
    }
    return out;
}

// A framebuffer already in the ring keeps its slot, so two buffers shown in turn take two slots,
// not one per swap. A new one overwrites the slot filled longest ago and has workload id 0 until
// stampWorkload finds a draw to it.
void ScreenUpdate::rememberVIFramebuffer(std::uint32_t address, std::uint32_t width, std::uint8_t pixelSize) {
    for (const RecentVIFramebuffer& e : recentVIFramebuffers) {
        if (e.address == address && e.width == width && e.pixelSize == pixelSize) return;
    }
    recentVIFramebuffers[recentVIFramebufferIndex] = {address, width, pixelSize, 0};
    recentVIFramebufferIndex = (recentVIFramebufferIndex + 1) % RecentCount;
}

std::optional<PresentHandoff> ScreenUpdate::update(const VI& vi, bool presentEarly, bool presentEarlyMode,
                                                   const FramebufferManager& framebuffers,
                                                   std::span<const std::uint8_t> rdram, bool cpuDrawnUploaded) {
    const std::uint32_t address = vi.framebufferAddress();
    const VISize size = vi.framebufferSize();
    const std::uint8_t pixelSize = vi.pixelSize();
    const bool visible = vi.isVisible();
    VI working = vi;
    // Only the handed-off copy gets this height; lastVI and the history take vi as passed.
    working.maxHeight = framebuffers.presentedSize(vi).second;

    bool changed = false;
    if (!presentEarly) {
        changed = vi.registersDiffer(lastVI);
        lastVI = vi;
        if (visible && changed) {
            viChangedTimer.logAndRestart();
            viHistory.pushVI(vi, size.width);
            // This update has not been counted yet, hence the + 1: three unchanged updates
            // followed by a change push 4.
            viHistory.pushInterval(updatesSinceVIChange + 1);
            updatesSinceVIChange = 0;
            rememberVIFramebuffer(framebuffers.findPresentedFramebuffer(vi), size.width, pixelSize);
        } else if (visible) {
            ++updatesSinceVIChange;
        }
        // In early mode a regular call only keeps the register history. The image hash stays
        // untouched for the presentEarly call.
        if (presentEarlyMode) return std::nullopt;
    }

    cpuTimer.start();
    // A visible picture the CPU redrew (its upload made by the caller) presents.
    const bool uploaded = visible ? cpuDrawnUploaded : changed;
    bool imageChanged = false;
    std::vector<std::uint8_t> image;
    if (visible && (pixelSize == 2 || pixelSize == 3)) {
        // Size 2 takes two bytes a pixel and size 3 takes four, so 320x240 gives 153600 or 307200
        // bytes.
        const std::uint64_t bytes = (std::uint64_t(size.width) * size.height) << (pixelSize - 1);
        // An image reaching past console memory is not copied (and counts as unchanged).
        if (bytes > 0 && address <= rdram.size() && bytes <= rdram.size() - address) {
            image.assign(rdram.begin() + address, rdram.begin() + address + static_cast<std::ptrdiff_t>(bytes));
            const std::uint64_t hash = XXH3_64bits(image.data(), image.size());
            imageChanged = hash != lastVIImageHash;
            lastVIImageHash = hash;
        }
    }

    std::optional<PresentHandoff> present;
    if (presentEarly || changed || uploaded || imageChanged) {
        PresentHandoff h;
        h.vi = working;
        h.ramImage = std::move(image);
        h.presentId = ++lastPresentId;
        h.workloadId = lastWorkloadId;
        present = std::move(h);
        // The visible branch above has already counted this update, so the interval is pushed
        // without + 1.
        if (!presentEarly && !changed && !uploaded && imageChanged) {
            viHistory.pushInterval(updatesSinceVIChange);
            updatesSinceVIChange = 0;
        }
    }
    cpuTimer.end();
    return present;
}

WorkloadStamp ScreenUpdate::stampWorkload(std::span<const PairSummary> pairs) {
    WorkloadStamp stamp;
    stamp.id = ++lastWorkloadId;
    stamp.presentId = lastPresentId;
    bool ringInUse = false;
    bool anyDrew = false;
    for (const PairSummary& p : pairs) anyDrew = anyDrew || p.drew;
    std::size_t bestPair = 0;
    for (RecentVIFramebuffer& entry : recentVIFramebuffers) {
        if (entry.address == 0) continue;
        ringInUse = true;
        // Walks back from the last pair, so an entry is matched to the latest pair that drew to
        // it.
        for (std::size_t i = pairs.size(); i-- > 0;) {
            const PairSummary& p = pairs[i];
            if (p.drew && p.colorAddress == entry.address && p.width == entry.width &&
                p.pixelSize == entry.pixelSize) {
                entry.workloadId = stamp.id;
                // Of several shown framebuffers drawn, the one of the latest pair is named.
                if (!stamp.showsRecentVIFramebuffer || i >= bestPair) {
                    bestPair = i;
                    stamp.recentVIFramebufferAddress = entry.address;
                }
                stamp.showsRecentVIFramebuffer = true;
                break;
            }
        }
    }
    // An empty ring, or a workload that drew nothing, does not count as offscreen.
    stamp.offscreenOnly = ringInUse && anyDrew && !stamp.showsRecentVIFramebuffer;
    return stamp;
}

std::optional<VI> ScreenUpdate::presentEarlySnapshot(std::span<const PairSummary> pairs) const {
    std::vector<std::uint32_t> seen;
    for (std::size_t i = pairs.size(); i-- > 0;) {
        const PairSummary& p = pairs[i];
        if (std::find(seen.begin(), seen.end(), p.colorAddress) != seen.end()) continue;
        // The address is marked even when the pair drew nothing, so only the last pair of each
        // colour address can match.
        seen.push_back(p.colorAddress);
        if (!p.drew) continue;
        const auto& snapshots = viHistory.snapshots();
        for (int k = 0; k < 3; ++k) {
            // Starts at viIndex and steps back round the three slots: index 1 visits 1, 0, 2.
            const VIHistory::Snapshot& s = snapshots[(viHistory.viIndex() + 3 - k) % 3];
            if (s.vi.framebufferAddress() == p.colorAddress && s.fbWidth == p.width &&
                s.vi.pixelSize() == p.pixelSize) {
                return s.vi;
            }
        }
    }
    return std::nullopt;
}

}  // namespace QX64
