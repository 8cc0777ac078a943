#pragma once
// The geometry coprocessor as a display list sees it: segment table, geometry-mode and
// other-mode stacks, texture state, fog factors, clip ratio and the microcode constants that
// the chosen command family brings.

#include <array>
#include <bitset>
#include <cstdint>

#include "qx64/interpreter/transform_group.hpp"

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

// 4x4 single-precision matrix, row-major, applied to row vectors (p' = p x M).
struct Matrix {
    std::array<std::array<float, 4>, 4> m{};
    static Matrix identity() {
        Matrix r;
        for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
        return r;
    }
    bool operator==(const Matrix&) const = default;
};
// a x b: applies a first.
Matrix multiply(const Matrix& a, const Matrix& b);

class RSP {
public:
    static constexpr std::int32_t ModelViewCapacity = 32;
    static constexpr std::uint32_t VertexSlots = 256;
    static constexpr std::int32_t GroupCapacity = 256;
    static constexpr std::size_t LightSlots = 8;

    struct Viewport {
        float scale[3] = {0, 0, 0};
        float translate[3] = {0, 0, 0};
    };

    static constexpr std::int32_t StackCapacity = 16;
    static constexpr std::uint32_t ResetGeometryMode = 0x800000;  // clipping
    static constexpr std::uint32_t ResetOtherModeHigh = 0x80CFF;

    struct OtherModeEntry {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
    };

    State* state = nullptr;
    std::array<Matrix, ModelViewCapacity> modelViewStack{};
    std::array<std::uint32_t, ModelViewCapacity> modelViewSegmentedAddresses{};
    std::array<std::uint32_t, ModelViewCapacity> modelViewAddresses{};
    std::int32_t modelViewStackSize = 1;
    std::array<Matrix, StackCapacity> viewStack{}, projectionStack{}, projMatrixStack{}, invProjMatrixStack{};
    std::array<std::uint32_t, StackCapacity> projSegmentedAddresses{}, projAddresses{};
    std::int32_t projectionStackSize = 1;
    bool projectionChanged = false;
    bool invProjValid = false;
    bool viewportChanged = false;
    Matrix modelViewProjMatrix;
    bool modelViewProjChanged = false;
    bool modelViewProjInserted = false;
    std::array<Viewport, StackCapacity> viewportStack{};
    std::int32_t viewportStackSize = 1;
    std::array<std::uint16_t, StackCapacity> viewportOrigins{};
    std::uint16_t viewportOriginX = 0x800;
    std::int16_t viewportOffsetX = 0, viewportOffsetY = 0;
    // Raw 16-byte console light records as they lie in the image (host-order words).
    std::array<std::array<std::uint32_t, 4>, LightSlots> lights{};
    std::int32_t lightsCount = 0;
    bool lightsChanged = false;
    std::array<std::array<float, 3>, 2> lookAt{};  // x, y directions
    bool lookAtChanged = false;
    std::uint32_t objRenderMode = 0;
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

    // Per-vertex attribute indices into the draw data, refreshed by each vertex load.
    std::uint16_t viewProjIndex = 0, worldIndex = 0, fogIndex = 0, lightIndex = 0, lookAtIndex = 0;
    std::uint8_t lightCount = 0;
    // Position of the current projection in the framebuffer pair's list; -1 after reset.
    std::int32_t drawDataProjection = -1;
    // Raw 16-byte console vertices (console byte order) and, per slot, its vertex in the draw
    // data and whether a drawn triangle has used it since it was loaded.
    std::array<std::array<std::uint8_t, 16>, VertexSlots> vertices{};
    std::array<std::uint32_t, VertexSlots> vertexIndices{};
    std::bitset<VertexSlots> vertexUsed;
    std::int32_t fogDrawIndex = 0, lightsDrawIndex = 0, lightsDrawCount = 0, lookAtDrawIndex = 0;
    std::uint32_t vertexColorBase = 0;

    // Extended state: float view and projection matrices with their inverses, transform groups,
    // float-array vertex overrides and the forced branch.
    Matrix extViewMatrix = Matrix::identity(), extProjMatrix = Matrix::identity(), extViewProj = Matrix::identity();
    std::array<std::array<float, 4>, 3> extNormalRows{};
    Matrix extViewMatrixInv = Matrix::identity(), extProjMatrixInv = Matrix::identity(),
           extViewProjInv = Matrix::identity();
    std::array<TransformGroup, GroupCapacity> modelViewGroups{}, projGroups{};
    std::int32_t modelViewGroupCount = 1, projGroupCount = 1;
    bool modelViewGroupChanged = false, projGroupChanged = false;
    std::uint32_t modelViewGroupIndex = 0, projGroupIndex = 0;
    struct VertexOverride {
        std::uint32_t address = 0;
        std::uint32_t baseAddress = 0;
        bool enabled = false;
    };
    std::array<VertexOverride, 2> vertexOverrides{};  // positions, position deltas
    bool forceBranch = false;

    std::uint8_t noN = 0;
    std::uint32_t cullBothMask = 0;
    std::uint32_t cullFrontMask = 0;
    std::uint32_t mtxProjectionBit = 0;
    std::uint32_t mtxLoadBit = 0;
    std::uint32_t mtxPushBit = 0;
    std::uint32_t shadingSmoothMask = 0;

    explicit RSP(State* owner);

    void reset();
    void resetExtended();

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

    // Matrices from console RAM; a matrix that does not lie inside the image is ignored.
    void matrix(std::uint32_t segmented, std::uint32_t params);
    void matrixFloat(std::uint32_t segmented, std::uint32_t params);
    void setViewMatrix(std::uint32_t segmented);
    void setProjMatrix(std::uint32_t segmented);
    void setTransformGroup(std::uint32_t id, bool push, bool projectionSide, const TransformGroupFields& fields,
                           bool editA, bool editB);
    void popTransformGroup(std::uint32_t count, bool projectionSide);
    void setVertexColorBase(std::uint32_t segmented);
    void setVertexOverride(bool enabled, std::uint32_t entry, std::uint32_t segmented, std::uint32_t baseSegmented);
    void setForceBranch(bool force) { forceBranch = force; }
    const Matrix& viewTop() const { return viewStack[static_cast<std::size_t>(projectionStackSize - 1)]; }
    const Matrix& projectionTop() const { return projectionStack[static_cast<std::size_t>(projectionStackSize - 1)]; }
    // 1 (perspective) or 2 (orthographic), from the projection part of the top.
    std::uint32_t projectionType() const;
    void popMatrix(std::uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    void insertMatrix(std::int16_t offset, std::uint32_t value);
    void forceMatrix(std::uint32_t segmented);
    void computeModelViewProj();
    void setModelViewProjChanged(bool changed) { modelViewProjChanged = changed; }
    const Matrix& modelViewTop() const { return modelViewStack[static_cast<std::size_t>(modelViewStackSize - 1)]; }
    const Matrix& projMatrixTop() const { return projMatrixStack[static_cast<std::size_t>(projectionStackSize - 1)]; }

    void setViewport(std::uint32_t segmented);
    void setViewportOrigin(std::uint16_t origin, std::int16_t offsetX, std::int16_t offsetY);
    void pushViewport();
    void popViewport();
    const Viewport& viewport() const { return viewportStack[static_cast<std::size_t>(viewportStackSize - 1)]; }

    void setLight(std::uint32_t slot, std::uint32_t segmented);
    void setLightColor(std::uint32_t slot, std::uint32_t color);
    void setLightCount(std::uint8_t count);
    void setLookAt(std::uint32_t which, std::uint32_t segmented);
    void setLookAtVectors(const std::array<float, 3>& x, const std::array<float, 3>& y);
    void setObjRenderMode(std::uint32_t mode);
    void setClipRatioAll(std::int16_t ratio);

    void setTexture(std::uint8_t tile, std::uint8_t levels, std::uint8_t on, std::uint16_t scaleS, std::uint16_t scaleT);
    void setFogFactors(std::int16_t multiplier, std::int16_t offset);
    void setClipRatio(std::uint32_t index, std::int16_t value);
    void setNoN(std::uint8_t flag);
    void setMicrocodeConstants(const GBI& gbi);
    void setGBI(const GBI& gbi) { setMicrocodeConstants(gbi); }

private:
    bool extendedAddressing() const;
    // Reads a fixed-point matrix at a resolved address; false when it is outside the image.
    bool readFixedMatrix(std::uint32_t address, Matrix& out) const;
    // Reads a float matrix (one console word per element); false when it is outside the image.
    bool readFloatMatrix(std::uint32_t address, Matrix& out) const;
    void applyMatrix(const Matrix& m, std::uint32_t segmented, std::uint32_t address, std::uint32_t params);
    void forwardOtherMode();
    // Segmented image address as the colour and texture image commands resolve it.
    std::uint32_t imageAddress(std::uint32_t segmented) const;
};

}  // namespace QX64
