#pragma once
// The debugger's free camera: taken from a perspective projection of the game, moved by dragging
// with the middle mouse button (pan; dolly with Left Ctrl; orbit about itself with Left Alt).

#include <cstdint>

#include "qx64/inspector/inspector_math.hpp"

namespace QX64 {

struct DebuggerCamera {
    std::uint8_t enabled = 0;
    std::uint32_t projectionGroup = 0;
    Float4x4 view = Float4x4::identity();
    Float4x4 inverseView{};
    Float4x4 projection{};
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fovRadians = 0.75f;

    // Takes the game's view and projection matrices of one projection.
    void takeFrom(const Float4x4& gameView, const Float4x4& gameProjection);
};

struct CameraInput {
    bool uiWantsMouse = false;
    bool middleButtonDown = false;
    bool leftCtrl = false;
    bool leftAlt = false;
};

struct IntPoint {
    std::int32_t x = 0, y = 0;
};

// One frame of camera control; `previous` always follows the cursor.
void updateCamera(IntPoint& previous, DebuggerCamera& camera, IntPoint current, IntPoint displaySize,
                  const CameraInput& input);

}  // namespace QX64
