#pragma once
// The interpreter state of one renderer: console RAM access with bounds, the owned RSP and RDP
// states, the draw call being built with its changed-attribute bits, and the display-list
// return stack.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qx64/interpreter/display_list.hpp"
#include "qx64/emulator_configuration.hpp"
#include "qx64/interpreter/draw_call_tile.hpp"
#include "qx64/interpreter/fixed_point_rect.hpp"
#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/interpreter/rdp.hpp"
#include "qx64/interpreter/rsp.hpp"
#include "qx64/profiling_timer.hpp"

namespace QX64 {

class Interpreter;
class TextureManager;
struct Workload;

// Bits of the changed-attribute mask; a draw call is closed only when one of them changed.
enum class DrawAttribute : std::uint32_t {
    Scissor = 5,
    Combine = 7,
    Texture = 8,
    OtherMode = 9,
    GeometryMode = 11,
    PrimColor = 12,
    EnvColor = 13,
    FogColor = 14,
    FillColor = 15,
    BlendColor = 16,
    Lights = 18,
    FramebufferPair = 21,
    PrimDepth = 22,
    Convert = 23,
    Key = 24,
    ObjRenderMode = 25,
    VertexTestZ = 26,
    ExtendedRDP = 27,
};
inline constexpr std::uint32_t AllDrawAttributes = 0x0FFFFFFF;

struct DrawCall {
    std::uint32_t type = 0;
    std::uint32_t callIndex = 0;
    std::uint16_t minVertexTag = 0xFFFF;
    std::uint32_t triangleCount = 0;
    FixedPointRect rect;
    std::uint32_t emitterWord = 0;
    std::uint16_t rectOrigins[2] = {0x800, 0x800};
    FixedPointRect scissorRect;
    std::uint16_t scissorOrigins[2] = {0x800, 0x800};
    FixedPointRect rdpRect;
    std::uint64_t combine = 0;
    std::uint64_t otherMode = 0;  // low word, then high word
    Color4 primColor;
    Color4 primLOD;
    Color4 primDepth;
    Color4 envColor, fogColor, blendColor;
    Color4 keyCenter, keyScale;
    std::int32_t convertK[6] = {};
    std::uint32_t fillColor = 0;
    std::uint32_t tileIndex = 0;
    std::uint32_t tileCount = 0;
    std::uint32_t loadIndex = 0;
    std::uint32_t loadCount = 0;
    std::uint8_t flags = 0;
    std::uint8_t scissorMode = 0;
    std::uint8_t textureOn = 0, textureTile = 0, textureLevels = 0;
    std::uint8_t noN = 0;
    std::uint32_t geometryMode = 0;
    std::uint32_t objRenderMode = 0;
    std::uint32_t cullBothMask = 0, shadingSmoothMask = 0;
    std::uint8_t shapeBits = 0, shapeValid = 0, shapeMatched = 0;
    std::uint8_t vertexTestZMode = 0;
    std::uint32_t vertexTestZIndex = 0;
    std::uint32_t extendedFlags = 0;
    std::uint32_t changedAttributes = 0;
};

class State {
public:
    using InterruptCheck = void (*)(State* state);
    // Receives each closed draw call that holds geometry.
    using DrawCallSink = std::function<void(const DrawCall&)>;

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
    bool framebufferSyncPending = true;
    ProfilingTimer dlCpuProfiler{120};
    bool vertexTestZActive = false;
    // Bit 0: extended addressing (console addresses with bit 31 set bypass the segments).
    std::uint32_t extendedFlags = 0;
    std::uint32_t drawCallCount = 0;
    std::uint64_t vertexTestZVertexCount = 0;
    DrawCallSink drawCallSink;
    // The frame's TMEM loads in command order, replayed at the flush.
    std::vector<LoadOperation> loadOperations;
    std::uint32_t loadsAssigned = 0;  // loads already given to a draw call
    // The frame's tile lists that draw calls index (tileIndex, tileCount).
    std::vector<DrawCallTile> drawCallTiles;
    std::vector<ShaderTile> shaderTiles;
    // Fills the draw call's tiles from the RDP descriptors and assigns it the loads since the
    // previous draw call.
    void setupTextureTiles();
    // Developer warnings of the frame (recorded only in developer mode).
    struct WorkloadMessage {
        std::uint32_t kind = 0;  // 0: load operation
        std::string message;
        std::uint32_t loadOperationIndex = 0;
    };
    bool developerMode = false;
    std::vector<WorkloadMessage> warnings;

    // Settings that extended commands give the frame's lists; the flush puts them back.
    std::uint16_t refreshRateOverride = 0xFFFF;  // none
    std::uint8_t renderToRAMOverride = 0xFF;     // none
    float extendedScale = 1.0f;
    std::uint8_t colorImageFlag = 0;
    std::array<float, 4> extendedOffsets{8092.0f, 8092.0f, 0.0f, 0.0f};
    void resetPerListSettings();

    // The workload that draw calls and framebuffer pairs go to: the workload queue's current
    // slot, or the State's own when no queue has set one.
    Workload* workload = nullptr;
    std::unique_ptr<Workload> ownWorkload;
    FramebufferManager framebufferManager;
    // Framebuffer operations of the open pair, moved into it when it closes.
    std::vector<FramebufferOperation> pendingFramebufferOperations;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    // Asks the texture cache whether a pack replaces the texture of a hash.
    std::function<bool(std::uint64_t)> hasReplacement;
    // Where texture dumps go; empty while dumping is off.
    std::filesystem::path textureDumpPath;
    std::unique_ptr<TextureManager> textureManager;
    // Closes the workload's open framebuffer pair with the reason (1 a load reads the colour
    // image, 2 the depth image, 3 the colour image changed, 4 only the depth image, 5 the
    // flush), recording what it drew with the framebuffer manager.
    void closeFramebufferPair(std::uint32_t reason);
    // Hands a closed draw call to the workload's open pair.
    void addDrawCallToWorkload(const DrawCall& drawCall);
    void setRefreshRateOverride(std::uint32_t value) { refreshRateOverride = static_cast<std::uint16_t>(value); }
    void setRenderToRAMOverride(std::uint8_t value) { renderToRAMOverride = value; }
    void setRenderScaleOverride(float value) { extendedScale = value; }
    void setColorImageFlag(std::uint8_t value) { colorImageFlag = value; }
    void setExtendedOffsets(std::uint32_t a, std::uint32_t b);
    void startDisplayListTimer() { dlCpuProfiler.start(); }
    double endDisplayListTimer() { return dlCpuProfiler.end(); }

    void reset();
    void listStart();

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
