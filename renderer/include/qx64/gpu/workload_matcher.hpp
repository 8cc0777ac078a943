#pragma once
// The workload matcher: for frame interpolation it finds, for every camera, world transform,
// texture tile and look-at record of this cycle's workloads, the element of the previous cycle's
// workloads that it continues, and hands each pair to the interpolation builders. Cameras are
// grouped by framebuffer and matrices and the groups paired with the previous cycle's by score;
// inside paired groups draw calls are paired by a content key, and their transforms by group
// identifier or by a geometric score. The velocities that result are uploaded to the GPU.
//
// The workload queue owns two matchers; each cycle one is current and the other still holds the
// previous cycle's records. Only the workload thread calls a matcher.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/interpolation_builders.hpp"
#include "qx64/textures/presets.hpp"

namespace QX64 {

class Workload;
struct Projection;
class RenderWorker;

// The ring of workload slots, indexed by slot; a null entry holds no workload.
using WorkloadRing = std::span<Workload* const>;

struct ProjectionRef {
    std::uint32_t slot = 0;
    std::uint32_t pairIndex = 0;
    std::uint32_t projectionIndex = 0;
    bool operator==(const ProjectionRef&) const = default;
};
static_assert(sizeof(ProjectionRef) == 12);

// Projections that show one camera; the first is the representative.
using ProjectionGroup = std::vector<ProjectionRef>;

struct DrawCallKey {
    // Bits of packedRef.
    static constexpr std::uint32_t PositionMask = 0x3FF;
    static constexpr std::uint32_t DrawCallShift = 10, DrawCallMask = 0xFFFFF;
    static constexpr std::uint32_t AutomaticBit = 1u << 30, TilesBit = 1u << 31;
    static constexpr std::uint32_t TextureIdentityFlag = 1;

    std::uint64_t key = 0;
    std::uint32_t packedRef = 0;
    std::uint32_t flags = 0;
};
static_assert(sizeof(DrawCallKey) == 16);

struct TransformMatchScore {
    static constexpr float Unscored = 3.4028235e38f;
    float translation = Unscored, rotation = Unscored, screen = Unscored, scale = Unscored;
    std::uint8_t valid = 0;
    // The sum of the components that were computed.
    float total() const;
};

// What uploadMatches reports to the workload thread.
struct MatchUploadResult {
    std::uint8_t velocitiesUploaded = 0;
    std::uint8_t tilesChanged = 0;
    std::uint8_t lookAtsChanged = 0;
};

class WorkloadMatcher {
public:
    static constexpr std::uint32_t StateCount = 4;

    // Rebuilds the groups, slot list and states from this cycle's workloads. A slot outside the
    // ring or naming no workload keeps its place in the slot list but contributes nothing.
    void matchWorkloads(WorkloadRing workloads, const std::uint32_t* slots, std::uint32_t slotCount);
    // Pairs this cycle's workloads with those of `previous`, fills the states through the
    // builders and submits the changed velocity arrays on `uploader` (none is submitted when
    // `uploader` is null). Sets `filled`.
    void uploadMatches(RenderWorker* worker, WorkloadRing workloads, const WorkloadMatcher& previous,
                       BufferUploader* uploader, std::uint8_t& velocitiesUploaded, std::uint8_t& tilesChanged,
                       std::uint8_t& lookAtsChanged);
    MatchUploadResult uploadMatches(RenderWorker* worker, WorkloadRing workloads, const WorkloadMatcher& previous,
                                    BufferUploader* uploader);
    // The first non-zero pending byte of this cycle's workloads, in slot order; 0 when none.
    std::uint8_t anyWorkloadPending(WorkloadRing workloads) const;

    // The state of a slot, or null for a slot outside the states.
    const WorkloadMatchState* state(std::uint32_t slot) const {
        return slot < states.size() ? &states[slot] : nullptr;
    }

    // Matching steps, public for their tests.
    static bool projectionFitsGroup(WorkloadRing workloads, const ProjectionGroup& group, const ProjectionRef& ref);
    // All 16 elements of the camera's view and projection matrices are finite.
    static bool cameraIsFinite(const Workload& workload, std::uint32_t transformIndex);
    static void buildDrawCallKeys(const Workload& workload, const Projection& projection, std::uint32_t position,
                                  std::vector<DrawCallKey>& out);
    // Null previousRecord: no stored translation delta enters the translation distance.
    static TransformMatchScore scoreTransformPair(const Matrix& currentWorld, const Matrix& currentViewProj,
                                                  const Matrix& previousWorld, const Matrix& previousViewProj,
                                                  const WorldTransformInterpolation* previousRecord);
    // Sorts (current << 32 | previous) values ascending and removes duplicates.
    static void sortUniquePairs(std::vector<std::uint64_t>& pairs);

    struct Changes {
        std::uint8_t positionsChanged = 0;
        std::uint8_t texcoordsChanged = 0;
    };

    // The scene's preset values, back at the defaults at every matchWorkloads.
    PresetScene scene;
    std::vector<WorkloadMatchState> states;
    std::vector<ProjectionGroup> typeOneGroups;
    std::vector<ProjectionGroup> typeTwoGroups;
    std::vector<std::uint32_t> workloadSlots;
    std::uint8_t filled = 0;
    // The velocity arrays the last uploadMatches found changed, per slot.
    std::unordered_map<std::uint32_t, Changes> changes;

private:
    struct Context;
    void matchProjectionGroups(Context& context, const std::vector<ProjectionGroup>& currentGroups,
                               const std::vector<ProjectionGroup>& previousGroups);
    void matchGroupContents(Context& context, const ProjectionGroup& current, const ProjectionGroup& previous);
    // The state of a slot when it was filled with sized record lists, else null.
    WorkloadMatchState* filledState(std::uint32_t slot);
    const WorkloadMatchState* previousState(const WorkloadMatcher& previous, std::uint32_t slot) const;
};

}  // namespace QX64
