#pragma once
// The geometry coprocessor as a display list sees it: segment table, geometry-mode and
// other-mode stacks, texture state, fog factors, clip ratio and the microcode constants that
// the chosen command family brings.

#include <array>
#include <cstdint>

namespace QX64 {

class State;
struct GBI;

// Keys of a family's geometry-mode masks.
enum class GeometryModeKey : std::uint32_t {
    None = 0,
    MatrixProjection = 1,
    MatrixLoad = 3,
    MatrixPush = 5,
    ShadingSmooth = 7,
    CullFront = 8,
    CullBack = 9,
    CullBoth = 10,
};

class RSP {
public:
    static constexpr std::int32_t StackCapacity = 16;
    static constexpr std::uint32_t ResetGeometryMode = 0x800000;  // clipping
    static constexpr std::uint32_t ResetOtherModeHigh = 0x80CFF;

    struct OtherModeEntry {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
    };

    State* state = nullptr;
    std::array<std::uint32_t, 16> segments{};
    std::array<std::uint32_t, StackCapacity> geometryModeStack{};
    std::int32_t geometryModeStackSize = 1;
    std::array<OtherModeEntry, StackCapacity> otherModeStack{};
    std::int32_t otherModeStackSize = 1;
    std::array<std::int16_t, 4> clipRatio{1, 1, -1, -1};
    float fogMultiplier = 0.0f;
    float fogOffset = 0.0f;
    bool fogChanged = false;

    struct Texture {
        std::uint8_t tile = 0;
        std::uint8_t levels = 0;  // level count: the command's levels + 1
        std::uint8_t on = 0;
    } texture;
    std::uint16_t textureScaleS = 0;
    std::uint16_t textureScaleT = 0;

    std::uint8_t noN = 0;
    std::uint32_t cullBothMask = 0;
    std::uint32_t cullFrontMask = 0;
    std::uint32_t mtxProjectionBit = 0;
    std::uint32_t mtxLoadBit = 0;
    std::uint32_t mtxPushBit = 0;
    std::uint32_t shadingSmoothMask = 0;

    explicit RSP(State* owner);

    void reset();

    std::uint32_t fromSegmentedUnmasked(std::uint32_t segmented) const;
    std::uint32_t fromSegmented(std::uint32_t segmented) const;
    void setSegment(std::uint32_t segment, std::uint32_t base);

    std::uint32_t geometryMode() const { return geometryModeStack[static_cast<std::size_t>(geometryModeStackSize - 1)]; }
    void setGeometryMode(std::uint32_t bits);
    void clearGeometryMode(std::uint32_t bits);
    void modifyGeometryMode(std::uint32_t keep, std::uint32_t set);
    void pushGeometryMode();
    void popGeometryMode();

    const OtherModeEntry& otherMode() const { return otherModeStack[static_cast<std::size_t>(otherModeStackSize - 1)]; }
    void setOtherMode(std::uint32_t high, std::uint32_t low);
    void setOtherModeL(std::uint32_t shift, std::uint32_t length, std::uint32_t data);
    void setOtherModeH(std::uint32_t shift, std::uint32_t length, std::uint32_t data);
    void pushOtherMode();
    void popOtherMode();

    void setColorImage(std::uint8_t fmt, std::uint8_t siz, std::uint16_t width, std::uint32_t segmented);
    void setDepthImage(std::uint32_t segmented);
    void setTextureImage(std::uint8_t fmt, std::uint8_t siz, std::uint16_t width, std::uint32_t segmented);

    void setTexture(std::uint8_t tile, std::uint8_t levels, std::uint8_t on, std::uint16_t scaleS, std::uint16_t scaleT);
    void setFogFactors(std::int16_t multiplier, std::int16_t offset);
    void setClipRatio(std::uint32_t index, std::int16_t value);
    void setNoN(std::uint8_t flag);
    void setMicrocodeConstants(const GBI& gbi);
    void setGBI(const GBI& gbi) { setMicrocodeConstants(gbi); }

private:
    bool extendedAddressing() const;
    void forwardOtherMode();
    // Segmented image address as the colour and texture image commands resolve it.
    std::uint32_t imageAddress(std::uint32_t segmented) const;
};

}  // namespace QX64
