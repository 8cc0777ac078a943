#pragma once
// Graphics microcode (GBI) identification: the database of known microcode builds, keyed by
// XXH3 digests of their text and data segments, and the manager that owns one command record
// per microcode family and prepares each the first time it is chosen.
//
// What a family's command handlers do belongs to the display-list interpreter; it hands its
// set-up routines to the manager through GBIFamilyRoutines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace QX64 {

class State;
struct DisplayList;

// One display-list command handler.
using GBIInstruction = void (*)(State* state, DisplayList** dl);

enum class GBIUCode : std::uint32_t {
    Unsupported = 0,
    RDP = 1,
    F3D = 2,
    F3DGE007 = 3,
    F3DPD = 4,
    F3DWaveRace = 5,
    F3DEX = 6,
    F3DEX2 = 7,
    F3DZEX2 = 8,
    S2DEX = 9,
    S2DEX2 = 10,
    L3DEX2 = 11,
};
inline constexpr std::size_t GBIUCodeCount = 12;

struct GBIFlags {
    bool lx = false;        // an LX or LP build
    bool noN = false;       // a ".NoN" build (no near clipping)
    bool rej = false;       // a ".Rej" build
    bool hVariant = false;  // the F3DEX2 "H" builds whose matrix command also updates the RSP matrices
    bool posLight = false;  // builds with positional lights
    bool operator==(const GBIFlags&) const = default;

    // The flags a build's name implies.
    static constexpr GBIFlags fromName(std::string_view name) {
        GBIFlags f;
        f.lx = name.find("LX") != std::string_view::npos || name.find("LP") != std::string_view::npos;
        f.noN = name.find(".NoN") != std::string_view::npos;
        f.rej = name.find(".Rej") != std::string_view::npos || name.find(".ReJ") != std::string_view::npos;
        f.hVariant = name == "F3DEX2.fifo 2.04H" || name == "F3DEX2.NoN.fifo 2.08H";
        f.posLight = name == "F3DEX2.fifo 2.08 (POSLIGHT)" || name == "F3DZEX2.NoN.fifo 2.08I" ||
                     name == "F3DZEX2.NoN.fifo 2.08J";
        return f;
    }
};

// One known microcode build.
struct GBIDescription {
    const char* name;
    GBIUCode ucode;
    GBIFlags flags;
};

// One row of a hash list: the digest of the first `size` bytes of a segment and the builds
// whose segment starts with those bytes. A hash with all bits set is a probe row: it prints the
// digest at its size on every detection that reaches it.
struct GBISegmentHash {
    static constexpr std::uint64_t ProbeHash = ~0ull;
    std::uint32_t size = 0;
    std::uint64_t hash = 0;
    std::vector<const GBIDescription*> gbis;
};

struct GBIDatabase {
    std::vector<GBISegmentHash> textHashes;
    std::vector<GBISegmentHash> dataHashes;
    // Data rows kept apart for builds whose data segment shares its size and start with
    // another build's row of the same list.
    std::vector<GBISegmentHash> extraDataHashes;
    bool sorted = false;

    // Sorts the three lists by size (ascending) once.
    void sortOnce();

    // The built-in database and its 111 build descriptions (in database order).
    static GBIDatabase& builtIn();
    static const std::vector<const GBIDescription*>& descriptions();
    // The description of that name, or null.
    static const GBIDescription* findDescription(std::string_view name);
};

// The RDP command handlers every record shares.
struct CommonRDPHandlers {
    static constexpr std::size_t RDPCommandCount = 28;  // display-list bytes 0xE4..0xFF
    std::array<GBIInstruction, RDPCommandCount> rdp{};  // in command order
    GBIInstruction noop = nullptr;                      // display-list command 0x00
    GBIInstruction triangle = nullptr;                  // raw RDP triangle commands 0x08..0x0F
    // The texture rectangles of raw RDP lists (0x24, 0x25), whose coordinates are the command's
    // second word rather than the commands after it; null: the display-list handlers.
    GBIInstruction rdpListTextureRectangle = nullptr;
    GBIInstruction rdpListTextureRectangleFlip = nullptr;
};

// The per-family command record the interpreter runs display lists with.
struct GBI {
    using LoadHook = void (*)(State* state);

    GBIUCode ucode = GBIUCode::Unsupported;  // Unsupported (0): not set up yet
    LoadHook taskStartHook = nullptr;        // a graphics task starts with this microcode
    LoadHook microcodeLoadHook = nullptr;    // a display-list command loads this microcode
    std::array<GBIInstruction, 256> map{};   // by the first byte of a command
    std::unordered_map<std::uint32_t, std::uint32_t> constants;
    GBIFlags flags;

    bool isSetUp() const { return ucode != GBIUCode::Unsupported; }

    // Installs the common RDP handlers: in the display-list layout at 0xE4..0xFF together with
    // the handler of 0x00; in the raw RDP layout at 0x24..0x3F (the same bytes with 0xC0
    // cleared) with the triangle handler at 0x08..0x0F. Other entries are left as they are.
    static void setupCommon(GBI& gbi, bool displayListLayout, const CommonRDPHandlers& handlers);
};

// What the interpreter provides: the common handlers, each family's set-up (filling a record on
// which the common handlers are already installed in the display-list layout; null: none), and
// the table and dispatcher of the renderer's extended commands.
struct GBIFamilyRoutines {
    using FamilySetup = void (*)(GBI& gbi);
    CommonRDPHandlers common;
    std::array<FamilySetup, GBIUCodeCount> familySetup{};
    void (*setupExtendedTable)() = nullptr;
    GBIInstruction extendedDispatch = nullptr;
};

class GBIManager {
public:
    // The built-in database, no family routines.
    GBIManager();
    GBIManager(GBIDatabase& database, const GBIFamilyRoutines& routines);
    ~GBIManager();
    GBIManager(const GBIManager&) = delete;
    GBIManager& operator=(const GBIManager&) = delete;

    // Record 1 (RDP) in the raw RDP layout, set up on the first call.
    GBI& getDefaultGBI();

    // The record of the microcode whose text and data segments start at these offsets of the
    // console RAM image, or null when the build is unknown (messages on standard error). The
    // offsets are masked to 8-byte multiples below 16 MiB; no byte at or beyond `rdramSize` is
    // read (a row that would need one does not match).
    static constexpr std::size_t DefaultRdramSize = 16u * 1024 * 1024 + 0x2000;
    GBI* detectGBI(const std::uint8_t* rdram, std::uint32_t textAddress, std::uint32_t dataAddress,
                   std::size_t rdramSize = DefaultRdramSize);
    // The build chosen by the last successful detection, or null.
    const GBIDescription* detectedDescription() const { return detected_; }

    GBIInstruction getExtendedCommandHandler() const { return routines_.extendedDispatch; }

    // Prints the build name found in the data segment, and sizes read from it, to help add a
    // build to the database.
    static void reportMicrocodeName(const std::uint8_t* rdram, std::uint32_t dataAddress,
                                    std::size_t rdramSize = DefaultRdramSize);

    const GBI& record(GBIUCode ucode) const { return records_[static_cast<std::size_t>(ucode)]; }

private:
    struct HashPass;
    int runPass(HashPass& pass, const std::vector<GBISegmentHash>& rows);

    GBIDatabase& database_;
    GBIFamilyRoutines routines_;
    std::array<GBI, GBIUCodeCount> records_{};
    struct StateDeleter {
        void operator()(void* state) const;
    };
    std::unique_ptr<void, StateDeleter> hashState_;
    const GBIDescription* detected_ = nullptr;
};

}  // namespace QX64
