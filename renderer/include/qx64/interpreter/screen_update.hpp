#pragma once
// The screen update of every VI interrupt: keeps the VI history that the refresh rate is read
// from and the ring of recently shown framebuffers, copies the shown image out of console RAM,
// and decides whether a present is handed to the present side. Also stamps each finished
// workload with its ids and picks the framebuffer an early present shows.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qx64/profiling_timer.hpp"
#include "qx64/vi.hpp"

namespace QX64 {

class FramebufferManager;
struct FramebufferPair;

struct RecentVIFramebuffer {
    std::uint32_t address = 0;
    std::uint32_t width = 0;
    std::uint8_t pixelSize = 0;
    std::uint64_t workloadId = 0;
};

// What the present side receives for one present.
struct PresentHandoff {
    VI vi{};
    std::vector<std::uint8_t> ramImage;
    std::uint64_t presentId = 0;
    std::uint64_t workloadId = 0;
    bool paused = false;
};

// The ids and flags a workload is stamped with.
struct WorkloadStamp {
    std::uint64_t id = 0;
    std::uint64_t presentId = 0;
    bool showsRecentVIFramebuffer = false;
    std::uint32_t recentVIFramebufferAddress = 0;
    bool offscreenOnly = false;
};

// One framebuffer pair as stamping and early presents see it.
struct PairSummary {
    std::uint32_t colorAddress = 0;
    std::uint32_t width = 0;
    std::uint8_t pixelSize = 0;
    bool drew = false;  // its drawn rectangle is not empty
};
std::vector<PairSummary> summarizePairs(std::span<const FramebufferPair> pairs);

class ScreenUpdate {
public:
    static constexpr std::size_t RecentCount = 8;

    // One VI update. `presentEarlyMode`: the presentation mode is Present Early and the
    // inspector is hidden; `presentEarly`: the call comes from a flush presenting early.
    // `rdram` is the console memory image the framebuffer is copied from. Returns the present
    // to hand over, if any. `cpuDrawnUploaded`: what the CPU drew into the shown framebuffer
    // was uploaded for this update, which then presents.
    std::optional<PresentHandoff> update(const VI& vi, bool presentEarly, bool presentEarlyMode,
                                         const FramebufferManager& framebuffers, std::span<const std::uint8_t> rdram,
                                         bool cpuDrawnUploaded = false);

    WorkloadStamp stampWorkload(std::span<const PairSummary> pairs);

    // The VI snapshot an early present of these pairs shows: the last pair (by distinct colour
    // address) that drew and matches one of the history's snapshots.
    std::optional<VI> presentEarlySnapshot(std::span<const PairSummary> pairs) const;

    VI lastVI{};
    VIHistory viHistory;
    std::uint32_t updatesSinceVIChange = 0;
    std::array<RecentVIFramebuffer, RecentCount> recentVIFramebuffers{};
    std::uint32_t recentVIFramebufferIndex = 0;
    std::uint64_t lastVIImageHash = 0;
    std::uint64_t lastWorkloadId = 0;
    std::uint64_t lastPresentId = 0;
    ProfilingTimer viChangedTimer{120};
    ProfilingTimer cpuTimer{120};

private:
    void rememberVIFramebuffer(std::uint32_t address, std::uint32_t width, std::uint8_t pixelSize);
};

}  // namespace QX64
