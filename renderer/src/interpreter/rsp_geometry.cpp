// Matrix stacks, viewports, lights and look-at directions of the RSP state.

#include <cmath>
#include <cstring>

#include "qx64/interpreter/rsp.hpp"
#include "qx64/interpreter/fixed_point.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/transform.hpp"

namespace QX64 {

// Turns matrix, viewport, light and look-at commands into RSP state. Operands are read from
// console memory first, so a bad address leaves the state as it was; change flags then tell the
// vertex and triangle code which records to append again. The product of model-view and projection
// is formed on demand by computeModelViewProj, unless a command writes it directly. Matrices act
// on row vectors, so the left factor applies first, and a product is built in a local, so an
// operand may also be the destination.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float v = 0.0f;
            for (int k = 0; k < 4; ++k) v += a.m[i][k] * b.m[k][j];
            r.m[i][j] = v;
        }
    }
    return r;
}

namespace {
// The image keeps each 32-bit word in host order, so the two halves of a word sit swapped: console
// offset 8 is read at 10 and offset 10 at 8.
std::uint16_t consoleHalf(const std::uint8_t* base, std::uint32_t offset) {
    std::uint16_t h;
    std::memcpy(&h, base + (offset ^ 2), sizeof(h));
    return h;
}
}  // namespace

bool RSP::readFixedMatrix(std::uint32_t address, Matrix& out) const {
    const std::uint8_t* p = state->fromRDRAM(address, 64);
    if (p == nullptr || (address & 3) != 0) {
        state->warn("a matrix lies outside console memory; the command is ignored.");
        return false;
    }
    out = FixedPoint::matrixToFloat(p);
    return true;
}

void RSP::matrix(std::uint32_t segmented, std::uint32_t params) {
    const std::uint32_t address = fromSegmented(segmented);
    Matrix M;
    if (readFixedMatrix(address, M)) applyMatrix(M, segmented, address, params);
}

void RSP::matrixFloat(std::uint32_t segmented, std::uint32_t params) {
    const std::uint32_t address = fromSegmented(segmented);
    Matrix M;
    if (readFloatMatrix(address, M)) applyMatrix(M, segmented, address, params);
}

void RSP::applyMatrix(const Matrix& M, std::uint32_t segmented, std::uint32_t address, std::uint32_t params) {
    if ((params & mtxProjectionBit) != 0) {
        const auto top = static_cast<std::size_t>(projectionStackSize - 1);
        if ((params & mtxLoadBit) != 0) {
            projMatrixStack[top] = M;
            if (Transform::hasMixedW(M)) {
                // A projection with a view baked in: keep the two parts apart.
                const Transform::ViewProjection parts = Transform::decomposeProjection(M);
                viewStack[top] = parts.view;
                projectionStack[top] = parts.projection;
            } else {
                projectionStack[top] = M;
                viewStack[top] = Matrix::identity();
            }
        } else {
            projMatrixStack[top] = multiply(M, projMatrixStack[top]);
            // An affine matrix multiplied onto the projection is taken as camera movement and goes
            // to the view part; everything else goes to the projection part. projMatrixStack keeps
            // the full product either way.
            if (Transform::isAffine(M) && !Transform::isIdentity(M)) {
                viewStack[top] = multiply(M, viewStack[top]);
            } else {
                projectionStack[top] = multiply(M, projectionStack[top]);
            }
        }
        projSegmentedAddresses[top] = segmented;
        projAddresses[top] = address;
        projectionChanged = true;
        invProjValid = false;
    } else {
        // The push copies the top before the new matrix goes in. When the stack is full, the
        // matrix changes the top in place.
        if ((params & mtxPushBit) != 0 && modelViewStackSize < ModelViewCapacity) {
            modelViewStack[static_cast<std::size_t>(modelViewStackSize)] = modelViewTop();
            ++modelViewStackSize;
        }
        const auto top = static_cast<std::size_t>(modelViewStackSize - 1);
        modelViewStack[top] = (params & mtxLoadBit) != 0 ? M : multiply(M, modelViewStack[top]);
        modelViewSegmentedAddresses[top] = segmented;
        modelViewAddresses[top] = address;
    }
    modelViewProjChanged = true;
}

void RSP::popMatrix(std::uint32_t count) {
    // The bottom matrix stays, however large count is, and the flag is raised only if something
    // was popped.
    for (std::uint32_t i = 0; i < count && modelViewStackSize > 1; ++i) {
        --modelViewStackSize;
        modelViewProjChanged = true;
    }
}

void RSP::pushProjectionMatrix() {
    if (projectionStackSize >= StackCapacity) return;
    const auto top = static_cast<std::size_t>(projectionStackSize - 1);
    viewStack[top + 1] = viewStack[top];
    projectionStack[top + 1] = projectionStack[top];
    projMatrixStack[top + 1] = projMatrixStack[top];
    // The inverse is copied along with the matrices, so invProjValid still holds for the new top.
    // The top has the same contents as before, so no change flag is raised.
    invProjMatrixStack[top + 1] = invProjMatrixStack[top];
    projSegmentedAddresses[top + 1] = projSegmentedAddresses[top];
    projAddresses[top + 1] = projAddresses[top];
    ++projectionStackSize;
}

void RSP::popProjectionMatrix() {
    if (projectionStackSize <= 1) return;
    --projectionStackSize;
    modelViewProjChanged = true;
    projectionChanged = true;
    // One flag serves all levels and speaks for the top only; the level now uncovered may hold an
    // inverse older than its matrix.
    invProjValid = false;
}

void RSP::insertMatrix(std::int16_t offset, std::uint32_t value) {
    // The shifted offset picks the matrix: 0 to 63 model-view, 64 to 127 projection, 128 to 191
    // the combined one. An offset below -128 wraps to a large number and fails the range check.
    std::uint32_t k = static_cast<std::uint16_t>(offset + 128);
    if (k > 191) return;
    Matrix* target;
    if (k >= 128) {
        target = &modelViewProjMatrix;
        modelViewProjInserted = true;
        k -= 128;
    } else if (k >= 64) {
        target = &projMatrixStack[static_cast<std::size_t>(projectionStackSize - 1)];
        projectionChanged = true;
        invProjValid = false;
        k -= 64;
    } else {
        target = &modelViewStack[static_cast<std::size_t>(modelViewStackSize - 1)];
    }
    // Each 64-byte matrix has its integer halves first and its fraction halves from byte 32.
    // Example: offset 42 gives k = 170, so the combined matrix with k = 42, a fraction, kk = 10,
    // row 1, column 1; the high half of the value goes to column 1 and the low half to column 2.
    const bool fraction = k >= 32;
    const std::uint32_t kk = k % 32;
    const std::uint32_t row = kk / 8;
    const std::uint32_t column = (k / 2) % 4;
    const auto write = [&](std::uint32_t col, std::uint16_t half) {
        // From column 3 the second half would fall outside the row and is dropped.
        if (col > 3) return;
        if (fraction) {
            FixedPoint::setMatrixFraction(*target, row, col, half);
        } else {
            FixedPoint::setMatrixInteger(*target, row, col, half);
        }
    };
    write(column, static_cast<std::uint16_t>(value >> 16));
    write(column + 1, static_cast<std::uint16_t>(value & 0xFFFF));
}

void RSP::forceMatrix(std::uint32_t segmented) {
    Matrix M;
    if (!readFixedMatrix(fromSegmented(segmented), M)) return;
    modelViewProjMatrix = M;
    // Cleared so that the next vertex load does not compute the product over the forced matrix;
    // the inserted flag makes it derive a world matrix from this one instead.
    modelViewProjChanged = false;
    modelViewProjInserted = true;
}

void RSP::computeModelViewProj() {
    modelViewProjMatrix = multiply(modelViewTop(), projMatrixTop());
    modelViewProjChanged = false;
    modelViewProjInserted = false;
}

void RSP::setViewport(std::uint32_t segmented) {
    const std::uint32_t address = fromSegmented(segmented);
    const std::uint8_t* p = state->fromRDRAM(address, 16);
    if (p == nullptr) {
        state->warn("a viewport lies outside console memory; the command is ignored.");
        return;
    }
    const auto s16 = [p](std::uint32_t off) { return static_cast<std::int16_t>(consoleHalf(p, off)); };
    Viewport& v = viewportStack[static_cast<std::size_t>(viewportStackSize - 1)];
    // x and y come in quarter pixels and z in units of 1/1024: a stored scale of 640 becomes 160
    // pixels, half the width of a 320-pixel viewport.
    v.scale[0] = static_cast<float>(s16(0)) / 4.0f;
    v.scale[1] = static_cast<float>(s16(2)) / 4.0f;
    v.scale[2] = static_cast<float>(s16(4)) / 1024.0f;
    const std::int32_t tx = state->rdp->originX(s16(8), viewportOriginX);
    v.translate[0] = static_cast<float>(tx + viewportOffsetX) / 4.0f;
    v.translate[1] = static_cast<float>(s16(10) + viewportOffsetY) / 4.0f;
    v.translate[2] = static_cast<float>(s16(12)) / 1024.0f;
    viewportOrigins[static_cast<std::size_t>(viewportStackSize - 1)] = viewportOriginX;
    viewportChanged = true;
}

// Only stored: it shapes viewports set afterwards, and those already on the stack keep their
// values.
void RSP::setViewportOrigin(std::uint16_t origin, std::int16_t offsetX, std::int16_t offsetY) {
    viewportOriginX = origin;
    viewportOffsetX = offsetX;
    viewportOffsetY = offsetY;
}

void RSP::pushViewport() {
    if (viewportStackSize >= StackCapacity) return;
    viewportStack[static_cast<std::size_t>(viewportStackSize)] = viewport();
    viewportOrigins[static_cast<std::size_t>(viewportStackSize)] = viewportOrigins[static_cast<std::size_t>(viewportStackSize - 1)];
    ++viewportStackSize;
}

void RSP::popViewport() {
    if (viewportStackSize <= 1) return;
    --viewportStackSize;
    viewportChanged = true;
}

void RSP::setLight(std::uint32_t slot, std::uint32_t segmented) {
    if (slot >= LightSlots) return;
    const std::uint8_t* p = state->fromRDRAM(fromSegmented(segmented), 16);
    if (p == nullptr) {
        state->warn("a light lies outside console memory; the command is ignored.");
        return;
    }
    std::memcpy(lights[slot].data(), p, 16);
    lightsChanged = true;
    state->markAttributeChanged(DrawAttribute::Lights);
}

void RSP::setLightColor(std::uint32_t slot, std::uint32_t color) {
    if (slot >= LightSlots) return;
    // Both colour words get the same value. On a little-endian host its low byte lands at bytes 3
    // and 7 of the record, which a point light reads as kc and kl.
    lights[slot][0] = color;
    lights[slot][1] = color;
    lightsChanged = true;
    state->markAttributeChanged(DrawAttribute::Lights);
}

void RSP::setLightCount(std::uint8_t count) {
    // The ambient light takes the slot after the last directional light: a count that leaves
    // it no slot is not a count the lights can have, and the command is skipped.
    if (count >= LightSlots) {
        state->warn("a light count leaves no slot for the ambient light; the command is ignored.");
        return;
    }
    lightsCount = count;
    lightsChanged = true;
    state->markAttributeChanged(DrawAttribute::Lights);
}

void RSP::setLookAt(std::uint32_t which, std::uint32_t segmented) {
    const std::uint32_t address = fromSegmented(segmented);
    const std::uint8_t* p = state->fromRDRAM(address, 16);
    if (p == nullptr) {
        state->warn("a look-at direction lies outside console memory; the command is ignored.");
        return;
    }
    const auto s8 = [p](std::uint32_t off) { return static_cast<float>(static_cast<std::int8_t>(p[off ^ 3])); };
    const float x = s8(8), y = s8(9), z = s8(10);
    std::array<float, 3> dir{0.0f, 0.0f, 0.0f};
    // A zero direction stays zero rather than being divided by a zero length; (0, 0, 127) becomes
    // (0, 0, 1).
    if (x != 0.0f || y != 0.0f || z != 0.0f) {
        const float len = std::sqrt(x * x + y * y + z * z);
        dir = {x / len, y / len, z / len};
    }
    lookAt[which == 1 ? 1 : 0] = dir;
    lookAtChanged = true;
}

void RSP::setObjRenderMode(std::uint32_t mode) {
    objRenderMode = mode;
    state->markAttributeChanged(DrawAttribute::ObjRenderMode);
}

void RSP::setClipRatioAll(std::int16_t ratio) {
    // The last two ratios are negated so that subtracting ratio times scale from the centre gives
    // the opposite edge. Projection records store the ratios, so viewportChanged asks for a new
    // record.
    clipRatio = {ratio, ratio, static_cast<std::int16_t>(-ratio), static_cast<std::int16_t>(-ratio)};
    viewportChanged = true;
}

}  // namespace QX64
