#pragma once
// The interpreter state of one renderer: console RAM access with bounds, the owned RSP and RDP
// states, the draw call being built with its changed-attribute bits, and the display-list
// return stack.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qx64/interpreter/deferred_readback.hpp"
#include "qx64/interpreter/display_list.hpp"
#include "qx64/interpreter/draw_call.hpp"
#include "qx64/interpreter/draw_call_tile.hpp"
#include "qx64/interpreter/fixed_point_rect.hpp"
#include "qx64/interpreter/frame_flush.hpp"
#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/interpreter/framebuffer_sync_services.hpp"
#include "qx64/interpreter/handoff.hpp"
#include "qx64/interpreter/rdp.hpp"
#include "qx64/interpreter/rsp.hpp"
#include "qx64/interpreter/workload_presets.hpp"
#include "qx64/textures/draw_call_library.hpp"
#include "qx64/textures/presets.hpp"
#include "qx64/profiling_timer.hpp"

namespace varne {
class RenderDevice;
}

namespace QX64 {

class Interpreter;
class TextureManager;
class TextureUploadQueue;
class Workload;
class FramebufferSync;

class Application;
class ApplicationWindow;
class FramebufferRenderWorker;
class ShaderLibrary;
class BufferUploaders;
class WorkloadQueue;
class PresentQueue;
class SharedResources;
class RasterShaderCache;
class TextureCache;
struct EmulatorConfiguration;
class FrameDump;
struct EnhancementConfiguration;
struct UserConfiguration;

// The application's services the State reaches (copied by State::setup).
struct StateServices {
    Application* application = nullptr;
    FrameDump* frameDump = nullptr;  // set only while a frame dump is configured
    ApplicationWindow* window = nullptr;
    Interpreter* interpreter = nullptr;
    varne::RenderDevice* device = nullptr;
    FramebufferRenderWorker* framebufferWorker = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    BufferUploaders* bufferUploaders = nullptr;
    WorkloadQueue* workloadQueue = nullptr;
    PresentQueue* presentQueue = nullptr;
    SharedResources* sharedResources = nullptr;
    RasterShaderCache* rasterShaderCache = nullptr;
    // The renderer's "ubershaders only" switch: while set, no shader description is submitted.
    const std::atomic<std::uint8_t>* ubershadersOnly = nullptr;
    TextureCache* textureCache = nullptr;
    EmulatorConfiguration* emulatorConfiguration = nullptr;
    EnhancementConfiguration* enhancementConfiguration = nullptr;
    UserConfiguration* userConfiguration = nullptr;
    ProfilingTimer* apiProfilers[2] = {nullptr, nullptr};  // workload and present
    std::uint32_t graphicsAPI = 0;
    std::uint32_t sampleCount = 1;  // MSAA samples of the render targets
    // The host's call for a full sync that ends its display list (none: such a sync is flushed
    // like any other). It may let the game go on while the frame's pairs are still drawn.
    void (*fullSyncCallback)() = nullptr;
};

// A file-dialog filter as the host dialogs take it: display name and pattern in UTF-16.
struct FileFilter {
    // Throws std::invalid_argument when either text is not valid UTF-8.
    FileFilter(std::string_view name, std::string_view pattern);
    std::u16string name;
    std::u16string pattern;
};

class State {
public:
    using InterruptCheck = void (*)(State* state);

    // rdramSize: bytes of the image that may be read or written from console addresses. Only
    // whole 32-bit words count (bytes lie at address XOR 3 within their word).
    State(std::uint8_t* rdram, std::size_t rdramSize, std::uint32_t* interruptRegister, InterruptCheck checkInterrupts);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::uint8_t* rdram;
    std::size_t rdramSize;
    std::uint32_t* interruptRegister;
    InterruptCheck checkInterrupts;
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    Interpreter* interpreter = nullptr;
    std::uint32_t rdpHalf1 = 0;
    std::uint32_t rdpHalf2 = 0;
    DrawCall drawCall;
    std::uint32_t changedAttributes = AllDrawAttributes;
    bool drawCallUsesLights = false;
    std::vector<DisplayList*> displayListReturnStack;
    std::uint32_t displayListAddress = 0;
    std::uint64_t displayListCounter = 0;
    // Commands one display-list command stands for beyond itself (a background drawn in strips
    // is a load and a rectangle per strip); they count against the walk's command limit.
    std::uint64_t walkExpansion = 0;
    bool framebufferSyncPending = true;
    // Set by the full sync for its flush when the sync ends the display list and the host asked
    // to hear of it; the flush then calls the host's full-sync callback once.
    bool fullSyncEndsList = false;
    bool fullSyncCallbackCalled = false;
    // Calls the host's full-sync callback when the flush in hand ends the list (at most once a
    // flush); true when it was called now.
    bool callFullSyncCallback();
    ProfilingTimer dlCpuProfiler{120};
    bool vertexTestZActive = false;
    // Bit 0: extended addressing (console addresses with bit 31 set bypass the segments).
    std::uint32_t extendedFlags = 0;
    // Inspector bookkeeping: where the captured draw calls begin and how many there are.
    struct DrawCallCapture {
        bool active = false;
        std::uint32_t framebufferPairIndex = 0;
        std::uint32_t projectionIndex = 0;
        std::uint32_t drawCallIndex = 0;
        std::uint32_t count = 0;
    } drawCallCapture;
    DrawCallGroup drawCallGroup;  // the open group (command null: none)
    StateServices services;
    std::int32_t sampleCountLog2 = 0;
    // Where geometry and finished draw calls go (built-in ones until replaced).
    std::unique_ptr<GeometryHandoff> geometry;
    std::unique_ptr<WorkloadHandoff> workload;
    void setGeometry(std::unique_ptr<GeometryHandoff> g);
    // Takes the workload the next draw calls go into; a framebuffer-pair workload is stamped
    // with the current frame number.
    void setWorkload(std::unique_ptr<WorkloadHandoff> w);
    // Takes a fresh workload for the next frame (and prepares that frame, below).
    void startWorkload(std::unique_ptr<WorkloadHandoff> w);
    // After a flush: the next frame's draw calls number their tiles from 0 again, and its first
    // draw call is set up afresh in a framebuffer pair of its own, whether it goes into a fresh
    // workload or starts again in the flushed one.
    void prepareNextFrame();
    // The frame being built: the number of flushes so far. It is the one count the texture
    // cache's uses and evictions are made in, by the flush and (through each workload's stamp)
    // by the workload thread. It only grows; resetting the State keeps it.
    std::uint64_t frameCounter = 0;
    // The S2DEX microcodes' object state.
    struct S2DEXStatus {
        std::uint8_t status = 0;
        std::array<std::uint8_t, 256> objectStatus{};
        std::array<std::uint32_t, 4> loadStatus{};
        std::uint8_t objectFlag = 0;
        std::array<std::uint8_t, 256> objectBuffer{};
    } s2dex;
    // The frame's TMEM loads in command order, replayed at the flush.
    std::vector<LoadOperation> loadOperations;
    std::uint32_t loadsAssigned = 0;  // loads already given to a draw call
    std::uint32_t loadsReplayed = 0;  // loads the flush has replayed into TMEM
    // At the flush, for each draw call of the pair: replays the TMEM loads up to its own and
    // names the texture of each of its valid tiles (the hash goes into the tile), using the
    // cached texture or queueing its upload through the texture manager. Tiles sampling a
    // reinterpreted tile copy get the reinterpretation's copy id, made as an operation of the
    // pair when it is new. Does nothing without a texture manager or a cache.
    void loadWorkloadTextures(Workload& workload, std::uint32_t pair, TextureUploadQueue* cache, std::uint64_t frame);
    // Replays the loads not replayed yet (TMEM is left as the last load left it) and starts the
    // next frame's load list.
    void finishWorkloadLoads();
    // The frame's tile lists that draw calls index (tileIndex, tileCount).
    std::vector<DrawCallTile> drawCallTiles;
    std::vector<RDPTile> shaderTiles;
    // Fills the draw call's tiles from the RDP descriptors and assigns it the loads since the
    // previous draw call.
    void setupTextureTiles();
    // Developer warnings of the frame being built (recorded only in developer mode); the flush
    // moves them into the workload.
    using WorkloadMessage = QX64::WorkloadMessage;
    bool developerMode = false;
    std::vector<WorkloadMessage> warnings;

    // Settings that extended commands give the frame's lists; the flush puts them back.
    std::uint16_t refreshRateOverride = 0xFFFF;  // none
    std::uint8_t renderToRAMOverride = 0xFF;     // none
    float extendedScale = 1.0f;
    std::uint8_t colorImageFlag = 0;
    std::array<float, 4> extendedOffsets{8092.0f, 8092.0f, 0.0f, 0.0f};
    void resetPerListSettings();

    // Framebuffers drawn into, TMEM loaded from them and their tile copies.
    FramebufferManager framebufferManager;
    // Framebuffer operations of the open pair, moved into it when it closes.
    std::vector<FramebufferOperation> pendingFramebufferOperations;
    // Framebuffer records dropped for large CPU writes, for the workload thread's manager; they
    // go with the next closing pair.
    std::vector<std::uint32_t> pendingFramebufferRemovals;
    // Asks the texture cache whether a pack replaces the texture of a hash.
    std::function<bool(std::uint64_t)> hasReplacement;
    // Where texture dumps go; empty while dumping is off.
    std::filesystem::path textureDumpPath;
    std::unique_ptr<TextureManager> textureManager;
    // The configuration switches the RDP reads, with their defaults while no configuration is
    // set up.
    bool copyWithGPU() const;
    bool fixRectLR() const;
    // Before the open pair closes: moves the pending framebuffer operations into it and records
    // the framebuffers it drew with the manager.
    void recordClosingPair();

    // Readbacks written into RAM a list late (when deferred readback is on).
    std::vector<PendingReadback> pendingReadbacks;
    RAMSnapshotMap readbackSnapshots;
    std::uint32_t cpuWriteCount = 0;
    ReadbackBuffers* readbackBuffers = nullptr;  // the GPU side's, while one is attached
    // The GPU side that renders framebuffer pairs at the flush when rendering to RAM; none
    // leaves every workload to the workload thread. Detach it (null) before destroying it:
    // detaching finishes the deferred readbacks.
    FramebufferSync* framebufferSync = nullptr;
    void setFramebufferSync(FramebufferSync* sync);
    // The renderer's own render-to-RAM side: a framebuffer-pair workload and a FramebufferSync
    // that the State owns (destroyed with it, so before the GPU objects it was made from).
    void enableRenderToRAM(const FramebufferSyncServices& services);
    std::unique_ptr<FramebufferSync> ownedFramebufferSync;
    void setRenderToRAMMultisampling(const varne::RenderMultisampling& multisampling);
    // The synchronous render's steps over the current workload (a no-op without an attached
    // FramebufferSync or with another kind of workload).
    void renderFramebufferPairs(std::uint32_t upTo);
    bool collectFramebufferPairTargets(std::uint32_t pairIndex);
    bool prepareFramebufferPairTargets(std::uint32_t pairIndex);
    void resizeCollectedTargets(bool any);
    // Makes the snapshot of the framebuffer's RAM cover max(its row bytes x endRow, its drawn
    // bytes); words held already stay as they are.
    void snapshotFramebufferRAM(const Framebuffer& framebuffer, std::uint32_t width, std::uint32_t endRow);
    void deferReadback(const Framebuffer& framebuffer, std::uint32_t width, std::uint32_t firstRow,
                       std::uint32_t endRow);
    // Writes the pending readbacks into RAM where the CPU has not written since their snapshot.
    // Without waiting, nothing happens while one of them is not ready; true when they were done.
    bool finishDeferredReadbacks(bool wait);
    // Before the screen update takes the shown framebuffer from RAM: when the CPU drew into it
    // (its RAM differs from the hash its last readback left), the deferred readbacks are
    // finished, waiting, so that what is shown and uploaded is RAM as it stays. True when it
    // waited.
    bool finishReadbacksOfCPUDrawnFramebuffer(const VI& vi);

    // Presets, filled and edited by the inspector, and what the flush's material pass reads.
    DrawCallLibrary drawCallLibrary;
    std::map<std::string, PresetMaterial> materialPresets;
    std::map<std::string, PresetLights> lightPresets;
    std::map<std::string, PresetScene> scenePresets;
    WorkloadPresetSettings presetSettings;
    DrawCallPresetEditor drawCallPresetEditor;
    DebuggerState debugger;
    DrawCallHighlightColors highlightColors;

    void setRefreshRateOverride(std::uint32_t value) { refreshRateOverride = static_cast<std::uint16_t>(value); }
    void setRenderToRAMOverride(std::uint8_t value) { renderToRAMOverride = value; }
    void setRenderScaleOverride(float value) { extendedScale = value; }
    void setColorImageFlag(std::uint8_t value) { colorImageFlag = value; }
    void setExtendedOffsets(std::uint32_t a, std::uint32_t b);
    void startDisplayListTimer() { dlCpuProfiler.start(); }
    double endDisplayListTimer() { return dlCpuProfiler.end(); }

    void setup(const StateServices& services);
    void reset();
    void listStart();
    void closeFramebufferPair(std::uint32_t reason);
    // Hands the workload the S2D command whose draw calls form the group just ended (none when
    // it drew nothing).
    void recordS2DCommand(std::uint64_t textureHash);
    void beginDrawCallGroup(const DisplayList* command);
    void endDrawCallGroup();
    // After the MSAA setting changed: takes the new sample count.
    void updateMultisampling();
    // The frame's full sync: the workload's flush, then the DP interrupt.
    void flush();

    void markAttributeChanged(DrawAttribute attribute) { markAttributeChanged(static_cast<std::uint32_t>(attribute)); }
    void markAttributeChanged(std::uint32_t bit) { changedAttributes |= 1u << (bit & 31); }
    bool submitDrawCallIfChanged();
    void submitDrawCall();
    void setupDrawCall();

    bool extendedAddressing() const { return (extendedFlags & 1) != 0; }

    // Host pointer of a console byte address, or null when [address, address + length) does
    // not lie inside the image.
    std::uint8_t* fromRDRAM(std::uint32_t address, std::size_t length = 1) const;
    // True when `count` whole commands starting at dl lie inside the image.
    bool commandsInside(const DisplayList* dl, std::size_t count) const;
    // The cursor value that makes the walk's next step land on the command at address: one
    // command before it. Null (the walk ends, with a message) when the command lies outside
    // the image or is not 8-byte aligned.
    DisplayList* jumpCursor(std::uint32_t address) const;

    void pushDisplayListReturn(DisplayList* dl) { displayListReturnStack.push_back(dl); }
    DisplayList* popDisplayListReturn();
    void setExtendedOpcode(std::uint8_t opcode);
    void clearExtendedOpcode();

    void raiseSPInterrupt();
    void raiseDPInterrupt();

    // Reports a problem in a display list once per distinct text (renderer notice).
    void warn(std::string_view text);

private:
    std::vector<std::string> warned_;
};

// Whether the combiner reads texture n (0 or 1) for this combine and other mode.
bool combinerUsesTexture(std::uint64_t combine, std::uint32_t otherModeHigh, std::uint32_t n, bool forceTwoCycle);

}  // namespace QX64
