// Plain records and enumerations taken by the varne hardware interface. Every back-end and the
// renderer share these numberings; value 0 of an enumeration always means unknown / not set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Gives callers and back-ends one set of plain value records for formats, resources, barriers,
// copies, swap chains and device properties. Objects of the interface appear only as pointers to
// forward-declared classes, so neither SDL nor a back-end header is needed, and the records own
// nothing they point to. Most fields start as unknown or zero and are filled in by the caller or
// by the small factory functions. The pipeline records are included at the very end, once the
// types they use are complete; that header includes this one too, and the include guards end the
// cycle whichever comes first.
struct SDL_Window;

namespace varne {

class RenderBuffer;
class RenderTexture;
class RenderTextureView;
class RenderSampler;
class RenderShader;
class RenderPipeline;
class RenderPipelineLayout;
class RenderDescriptorSet;
class RenderAccelerationStructure;

// ---------------------------------------------------------------------------------------------
// Formats
// ---------------------------------------------------------------------------------------------

enum class RenderFormat : uint32_t {
    // Only this value is written out; the rest count up from it, so a name inserted in the middle
    // renumbers all that follow. RenderFormatBytes is indexed by these numbers, and
    // RenderFormatSize and isBlockCompressed compare against them, so they have to change
    // together.
    UNKNOWN = 0,
    R32G32B32A32_TYPELESS, R32G32B32A32_FLOAT, R32G32B32A32_UINT, R32G32B32A32_SINT,
    R32G32B32_TYPELESS, R32G32B32_FLOAT, R32G32B32_UINT, R32G32B32_SINT,
    R16G16B16A16_TYPELESS, R16G16B16A16_FLOAT, R16G16B16A16_UNORM, R16G16B16A16_UINT,
    R16G16B16A16_SNORM, R16G16B16A16_SINT,
    R32G32_TYPELESS, R32G32_FLOAT, R32G32_UINT, R32G32_SINT,
    R8G8B8A8_TYPELESS, R8G8B8A8_UNORM, R8G8B8A8_UINT, R8G8B8A8_SNORM, R8G8B8A8_SINT,
    B8G8R8A8_UNORM,
    R16G16_TYPELESS, R16G16_FLOAT, R16G16_UNORM, R16G16_UINT, R16G16_SNORM, R16G16_SINT,
    R32_TYPELESS, D32_FLOAT, D32_FLOAT_S8_UINT, R32_FLOAT, R32_UINT, R32_SINT,
    R8G8_TYPELESS, R8G8_UNORM, R8G8_UINT, R8G8_SNORM, R8G8_SINT,
    R16_TYPELESS, R16_FLOAT, D16_UNORM, R16_UNORM, R16_UINT, R16_SNORM, R16_SINT,
    R8_TYPELESS, R8_UNORM, R8_UINT, R8_SNORM, R8_SINT,
    BC1_TYPELESS, BC1_UNORM, BC1_UNORM_SRGB,
    BC2_TYPELESS, BC2_UNORM, BC2_UNORM_SRGB,
    BC3_TYPELESS, BC3_UNORM, BC3_UNORM_SRGB,
    BC4_TYPELESS, BC4_UNORM, BC4_SNORM,
    BC5_TYPELESS, BC5_UNORM, BC5_SNORM,
    BC6H_TYPELESS, BC6H_UF16, BC6H_SF16,
    BC7_TYPELESS, BC7_UNORM, BC7_UNORM_SRGB,
};
// Fixed points along the list: adding or removing a name before one of them stops the build. Two
// names swapped between the points would still pass, so check the order by hand.
static_assert(static_cast<uint32_t>(RenderFormat::R32G32_UINT) == 17);
static_assert(static_cast<uint32_t>(RenderFormat::B8G8R8A8_UNORM) == 24);
static_assert(static_cast<uint32_t>(RenderFormat::D32_FLOAT) == 32);
static_assert(static_cast<uint32_t>(RenderFormat::D16_UNORM) == 44);
static_assert(static_cast<uint32_t>(RenderFormat::BC1_TYPELESS) == 54);
static_assert(static_cast<uint32_t>(RenderFormat::BC7_UNORM_SRGB) == 74);

// Block-compressed formats (4x4 texel blocks).
constexpr bool isBlockCompressed(RenderFormat format) {
    const uint32_t v = static_cast<uint32_t>(format);
    // Relies on the BC formats being contiguous, from BC1_TYPELESS (54) to BC7_UNORM_SRGB (74). A
    // block format added after 74 needs the upper bound raised.
    return v >= 54 && v <= 74;
}
constexpr bool isDepthFormat(RenderFormat format) {
    // Typeless formats give false, even R32_TYPELESS and R16_TYPELESS, which match two of these
    // formats in size.
    return format == RenderFormat::D32_FLOAT || format == RenderFormat::D32_FLOAT_S8_UINT ||
           format == RenderFormat::D16_UNORM;
}

// ---------------------------------------------------------------------------------------------
// Memory, buffers and textures
// ---------------------------------------------------------------------------------------------

enum class RenderHeapType : uint32_t { UNKNOWN = 0, DEFAULT = 1, UPLOAD = 2, READBACK = 3, GPU_UPLOAD = 4 };

using RenderBufferFlags = uint32_t;
namespace RenderBufferFlag {
// Single bits to be joined with |: a buffer for both vertices and indices is 0x3.
constexpr RenderBufferFlags NONE = 0x0;
constexpr RenderBufferFlags VERTEX = 0x1;
constexpr RenderBufferFlags INDEX = 0x2;
constexpr RenderBufferFlags STORAGE = 0x4;
constexpr RenderBufferFlags CONSTANT = 0x8;
constexpr RenderBufferFlags FORMATTED = 0x10;
constexpr RenderBufferFlags ACCELERATION_STRUCTURE = 0x20;
constexpr RenderBufferFlags ACCELERATION_STRUCTURE_INPUT = 0x40;
constexpr RenderBufferFlags ACCELERATION_STRUCTURE_SCRATCH = 0x80;
constexpr RenderBufferFlags SHADER_BINDING_TABLE = 0x100;
constexpr RenderBufferFlags UNORDERED_ACCESS = 0x200;
}  // namespace RenderBufferFlag

// A default record has size 0 and an UNKNOWN heap. The factories below set size, heap and flags
// together; there is none for GPU_UPLOAD, whose heap type has to be set by hand.
struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    RenderBufferFlags flags = RenderBufferFlag::NONE;
    bool committed = false;

    static RenderBufferDesc DefaultBuffer(uint64_t size, RenderBufferFlags flags = RenderBufferFlag::NONE) {
        // Filled by position, here and in the two factories below, so reordering the members of
        // the record would silently move values or break the build.
        return {size, RenderHeapType::DEFAULT, flags, false};
    }
    static RenderBufferDesc UploadBuffer(uint64_t size, RenderBufferFlags flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::UPLOAD, flags, false};
    }
    static RenderBufferDesc ReadbackBuffer(uint64_t size, RenderBufferFlags flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::READBACK, flags, false};
    }
};

enum class RenderTextureDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3 };
enum class RenderTextureArrangement : uint32_t { UNKNOWN = 0, ROW_MAJOR = 1 };

using RenderTextureFlags = uint32_t;
namespace RenderTextureFlag {
constexpr RenderTextureFlags NONE = 0x0;
constexpr RenderTextureFlags RENDER_TARGET = 0x1;
constexpr RenderTextureFlags DEPTH_TARGET = 0x2;
constexpr RenderTextureFlags STORAGE = 0x4;
constexpr RenderTextureFlags UNORDERED_ACCESS = 0x8;
constexpr RenderTextureFlags CUBE = 0x10;
}  // namespace RenderTextureFlag

// Measured from the pixel centre: x = 4 lies a quarter pixel to one side, x = -8 on the pixel's
// edge, and 0, 0 is the centre itself.
struct RenderMultisamplingLocation {
    int8_t x = 0;  // sixteenths of a pixel, -8 .. 7
    int8_t y = 0;
};

struct RenderMultisampling {
    uint32_t sampleCount = 1;
    // Room for 16 samples whatever sampleCount says. Entries not set stay at the centre, so
    // turning on sampleLocationsEnabled without filling them puts the samples on one spot.
    RenderMultisamplingLocation sampleLocations[16] = {};
    bool sampleLocationsEnabled = false;
};

using RenderSampleCounts = uint32_t;
namespace RenderSampleCount {
// Each count is its own bit, so a set of supported counts fits one mask and a count can be tested
// directly: with a mask of 0x7, 0x7 & 4 is nonzero and 0x7 & 8 is 0.
constexpr RenderSampleCounts COUNT_1 = 1, COUNT_2 = 2, COUNT_4 = 4, COUNT_8 = 8, COUNT_16 = 16,
                             COUNT_32 = 32, COUNT_64 = 64;
}

struct RenderColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

struct RenderClearValue {
    RenderFormat format = RenderFormat::UNKNOWN;
    // Colour and depth/stencil share the same bytes, and writing one overwrites the other. No tag
    // records which is in use; the format has to tell, so set it along with the value.
    union {
        RenderColor color;
        struct {
            float depth;
            uint8_t stencil;
        } depthStencil;
    };
    // Needed because RenderColor has default values, which leaves the union without a default
    // constructor of its own. The record starts as opaque black; for a depth clear, assign both
    // depth and stencil afterwards.
    RenderClearValue() : color() {}
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t mipLevels = 0;
    uint32_t arraySize = 0;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureArrangement textureArrangement = RenderTextureArrangement::UNKNOWN;
    // Borrowed: the clear value has to live at least until the texture has been created from this
    // record.
    const RenderClearValue *optimizedClearValue = nullptr;
    RenderTextureFlags flags = RenderTextureFlag::NONE;
    bool committed = false;

    static RenderTextureDesc Texture2D(uint32_t width, uint32_t height, uint32_t mipLevels, RenderFormat format,
                                       RenderTextureFlags flags = RenderTextureFlag::NONE) {
        // Starts from the defaults, so the result has one sample, no clear value and committed
        // off; callers change those on the returned record.
        RenderTextureDesc d;
        d.dimension = RenderTextureDimension::TEXTURE_2D;
        d.width = width;
        d.height = height;
        // Depth and arraySize are counts whose default is 0, so a plain 2D texture has to say 1
        // for both.
        d.depth = 1;
        d.mipLevels = mipLevels;
        d.arraySize = 1;
        d.format = format;
        d.flags = flags;
        return d;
    }
    static RenderTextureDesc ColorTarget(uint32_t width, uint32_t height, RenderFormat format) {
        // One mip level and RENDER_TARGET as the only flag. A target that needs further uses has
        // to have them ORed into flags afterwards, or be made through Texture2D.
        return Texture2D(width, height, 1, format, RenderTextureFlag::RENDER_TARGET);
    }
    static RenderTextureDesc DepthTarget(uint32_t width, uint32_t height, RenderFormat format) {
        // The format is passed on as given; the caller picks one for which isDepthFormat is true.
        return Texture2D(width, height, 1, format, RenderTextureFlag::DEPTH_TARGET);
    }
};

// Has a cube that RenderTextureDimension lacks: a cube is stored as a 2D texture with the CUBE
// flag and becomes a cube only through its view.
enum class RenderTextureViewDimension : uint32_t {
    UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3, TEXTURE_CUBE = 4
};

// Numbered as Vulkan's component swizzle; any other value acts as IDENTITY.
enum class RenderSwizzle : uint8_t { IDENTITY = 0, ZERO = 1, ONE = 2, R = 3, G = 4, B = 5, A = 6 };

// IDENTITY keeps the channel in its own place, while R, G, B and A name a source channel. R, R, R,
// ONE shows a one-channel texture as opaque grey.
struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY;
    RenderSwizzle g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY;
    RenderSwizzle a = RenderSwizzle::IDENTITY;
};

struct RenderTextureViewDesc {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    // All bits set is the value Vulkan uses for all remaining levels: with ten levels and mipSlice
    // 3 that is seven. arraySize has the same default for layers.
    uint32_t mipLevels = 0xFFFFFFFFu;
    uint32_t mipSlice = 0;
    uint32_t arraySize = 0xFFFFFFFFu;
    uint32_t arrayIndex = 0;
    RenderComponentMapping componentMapping;
};

struct RenderBufferReference {
    const RenderBuffer *ref = nullptr;
    uint64_t offset = 0;
    RenderBufferReference() = default;
    // Not explicit, so a plain buffer pointer can be passed wherever a reference is taken and then
    // means offset 0.
    RenderBufferReference(const RenderBuffer *buffer, uint64_t off = 0) : ref(buffer), offset(off) {}
};

struct RenderRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct RenderBufferStructuredView {
    uint32_t structureByteStride = 0;
    uint32_t firstElement = 0;
};

enum class RenderAccelerationStructureType : uint32_t { UNKNOWN = 0, TOP_LEVEL = 1, BOTTOM_LEVEL = 2 };

struct RenderAccelerationStructureDesc {
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    // The structure is placed in a buffer the caller supplies, and this record does not keep that
    // buffer alive.
    RenderBufferReference buffer;
    uint64_t size = 0;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    bool useLinearAlgorithm = false;
    bool allowOnlyBuffers = false;
};

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

enum class RenderCommandListType : uint32_t { UNKNOWN = 0, DIRECT = 1, COMPUTE = 2, COPY = 3 };

using RenderBarrierStages = uint32_t;
namespace RenderBarrierStage {
constexpr RenderBarrierStages NONE = 0x0;
constexpr RenderBarrierStages GRAPHICS = 0x1;
constexpr RenderBarrierStages COMPUTE = 0x2;
constexpr RenderBarrierStages COPY = 0x4;
// Unions of the single bits above, so testing for one stage needs & and not ==.
constexpr RenderBarrierStages GRAPHICS_AND_COMPUTE = GRAPHICS | COMPUTE;
constexpr RenderBarrierStages ALL = GRAPHICS | COMPUTE | COPY;
}  // namespace RenderBarrierStage

using RenderBufferAccessBits = uint32_t;
namespace RenderBufferAccess {
constexpr RenderBufferAccessBits NONE = 0x0;
constexpr RenderBufferAccessBits READ = 0x1;
constexpr RenderBufferAccessBits WRITE = 0x2;
}  // namespace RenderBufferAccess

struct RenderBufferBarrier {
    RenderBuffer *buffer = nullptr;
    // READ and WRITE are bits; a buffer used both ways passes READ | WRITE, which is 3.
    RenderBufferAccessBits access = RenderBufferAccess::NONE;
};

enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0, GENERAL = 1, SHADER_READ = 2, COLOR_WRITE = 3, DEPTH_WRITE = 4, DEPTH_READ = 5,
    COPY_SOURCE = 6, COPY_DEST = 7, RESOLVE_SOURCE = 8, RESOLVE_DEST = 9, PRESENT = 10
};

struct RenderTextureBarrier {
    RenderTexture *texture = nullptr;
    // The record has one layout, the one to move to. The layout the texture is in now is not part
    // of it and has to be known to whoever carries out the barrier.
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

struct RenderViewport {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, minDepth = 0.0f, maxDepth = 1.0f;
};

struct RenderRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct RenderBox {
    int32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};

// Has no unknown value: 0 is MIN, so a zeroed field asks for the minimum and not for the usual
// average.
enum class RenderResolveMode : uint32_t { MIN = 0, MAX = 1, AVERAGE = 2 };

enum class RenderTextureCopyType : uint32_t { UNKNOWN = 0, SUBRESOURCE = 1, PLACED_FOOTPRINT = 2 };

// One end of a copy, either a texture subresource or a laid-out region of a buffer. type decides
// which pointer and which union member are valid; the factories set them together and leave the
// other pointer null.
struct RenderTextureCopyLocation {
    const RenderTexture *texture = nullptr;
    const RenderBuffer *buffer = nullptr;
    RenderTextureCopyType type = RenderTextureCopyType::UNKNOWN;
    union {
        struct {
            uint32_t mipLevel;
            uint32_t arrayIndex;
        } subresource;
        struct {
            RenderFormat format;
            uint32_t width;
            uint32_t height;
            uint32_t depth;
            uint32_t rowWidth;  // texels (blocks for block-compressed formats) between two row starts
            uint64_t offset;
        } placedFootprint;
    };
    // Clears the larger of the two union members, so no field of either holds leftover memory
    // before a factory fills it.
    RenderTextureCopyLocation() : placedFootprint{} {}

    static RenderTextureCopyLocation Subresource(const RenderTexture *texture, uint32_t mipLevel = 0,
                                                 uint32_t arrayIndex = 0) {
        RenderTextureCopyLocation l;
        l.texture = texture;
        l.type = RenderTextureCopyType::SUBRESOURCE;
        l.subresource.mipLevel = mipLevel;
        l.subresource.arrayIndex = arrayIndex;
        return l;
    }
    static RenderTextureCopyLocation PlacedFootprint(const RenderBuffer *buffer, RenderFormat format, uint32_t width,
                                                     uint32_t height, uint32_t depth, uint32_t rowWidth,
                                                     uint64_t offset = 0) {
        RenderTextureCopyLocation l;
        l.buffer = buffer;
        l.type = RenderTextureCopyType::PLACED_FOOTPRINT;
        l.placedFootprint.format = format;
        l.placedFootprint.width = width;
        l.placedFootprint.height = height;
        l.placedFootprint.depth = depth;
        // Counted in texels or blocks, not bytes: R8G8B8A8 rows that start 512 bytes apart give
        // 512 / 4 = 128, even if only 100 texels of each are copied.
        l.placedFootprint.rowWidth = rowWidth;
        l.placedFootprint.offset = offset;
        return l;
    }
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    // Only 32 bits wide, while the offset inside the buffer reference has 64.
    uint32_t size = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
};

// Holds no stride; that is part of RenderInputSlot and so fixed with the pipeline.
struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
};

// ---------------------------------------------------------------------------------------------
// Swap chains
// ---------------------------------------------------------------------------------------------

// The native window: on this platform an SDL window made with SDL_WINDOW_VULKAN.
using RenderWindow = SDL_Window *;

// What a host whose window system takes one thread at a time supplies to guard the calls a swap
// chain makes into it (the driver makes its surface, acquire and present calls over the window's
// own connection). It outlives the swap chains it is given to.
struct RenderWindowSystemGuard {
    // Virtual so that a host's own guard is destroyed completely when deleted through this type.
    virtual ~RenderWindowSystemGuard() = default;
    // Waits until no other thread is inside the window system, and keeps it until unlock.
    virtual void lock() = 0;
    // Ends the hold taken by lock. Every path out of a guarded call has to reach it, failures
    // included, or other threads keep waiting.
    virtual void unlock() = 0;
    // Whether the connection to the window system is lost: no call may be made on it then, and
    // the swap chain's calls are skipped (a skipped acquire or present reports failure).
    virtual bool lost() const = 0;
};

// Window and guard are borrowed, and the guard is optional. Format and textureCount have no usable
// default and have to be set.
struct RenderSwapChainDesc {
    RenderWindow window = nullptr;
    // Held around every call into the window system; none: the calls are made as they come.
    RenderWindowSystemGuard *windowSystemGuard = nullptr;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t textureCount = 0;
    bool presentWaitEnabled = false;
    uint32_t maxFrameLatency = 0;
};

// ---------------------------------------------------------------------------------------------
// Device self-description
// ---------------------------------------------------------------------------------------------

enum class RenderShaderFormat : uint32_t { UNKNOWN = 0, DXIL = 1, SPIRV = 2 };

struct RenderInterfaceCapabilities {
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

// Same numbers as Vulkan's physical device types, where 0 stands for "other".
enum class RenderDeviceType : uint32_t { UNKNOWN = 0, INTEGRATED = 1, DISCRETE = 2, VIRTUAL = 3, CPU = 4 };

struct RenderDeviceDescription {
    std::string name = "Unknown";
    RenderDeviceType type = RenderDeviceType::UNKNOWN;
    uint32_t vendor = 0;
    uint64_t driverVersion = 0;
    // In bytes; the device report shifts it right by 20 to print MiB.
    uint64_t dedicatedVideoMemory = 0;
};

// Filled in by a back-end and read as plain values. The device report lists the members by name,
// so a new one appears there only after a line is added for it.
struct RenderDeviceCapabilities {
    bool geometryShader = false;
    bool raytracing = false;
    bool raytracingStateUpdate = false;
    bool sampleLocations = false;
    bool nativeResolve = false;
    bool programmableSamplePositions = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool bufferDeviceAddress = false;
    bool samplerMirrorClampToEdge = false;
    // Starts true, as does specializedShaders, while the other flags start false. A back-end
    // without the feature has to clear these two explicitly.
    bool dualSourceBlending = true;
    bool presentWait = false;
    bool displayTiming = false;
    RenderFormat preferredSwapChainFormat = RenderFormat::B8G8R8A8_UNORM;
    bool specializedShaders = true;
    uint64_t maxTextureSize = 0;
    bool preferHDR = false;
    bool triangleFan = false;
    bool dynamicDepthBias = false;
    bool uma = false;
    bool gpuUploadHeap = false;
    // Set by every back-end; nothing reads it yet.
    bool reserved = false;
};

}  // namespace varne

#include "varne/render_pipeline_types.hpp"
