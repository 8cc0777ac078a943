/*
 * Starts a free camera from the game's own matrices and moves it with middle-button drags. The
 * view and its inverse are changed as a pair, so either can be read after an update.
 */
#include "qx64/inspector/debugger_camera.hpp"

#include <algorithm>
#include <cmath>

namespace QX64 {

void DebuggerCamera::takeFrom(const Float4x4& gameView, const Float4x4& gameProjection) {
    enabled = 1;
    projectionGroup = 0;
    view = gameView;
    inverseView = inverse(view);
    projection = gameProjection;
    const auto& m = projection.m;
    // Solves clip z = -w for the near distance and z = w for the far one. With m[2][2] = -2,
    // m[3][2] = -3, m[2][3] = -1 and m[3][3] = 0 this gives 1 and 3.
    nearPlane = std::max(0.00001f, (m[3][2] + m[3][3]) / (m[2][2] + m[2][3]));
    farPlane = std::max(0.0001f, (m[3][2] - m[3][3]) / (m[2][2] - m[2][3]));
    fovRadians = std::max(0.01f, 2.0f * std::atan(-m[2][3] / m[1][1]));
}

void updateCamera(IntPoint& previous, DebuggerCamera& camera, IntPoint current, IntPoint displaySize,
                  const CameraInput& input) {
    if (camera.enabled == 1 && !input.uiWantsMouse && input.middleButtonDown && displaySize.x > 0 &&
        displaySize.y > 0) {
        // A drag across the whole display moves the camera by a fifth of the depth range.
        const float speed = (camera.farPlane - camera.nearPlane) / 5.0f;
        const float dx = static_cast<float>(current.x - previous.x) / static_cast<float>(displaySize.x);
        const float dy = static_cast<float>(current.y - previous.y) / static_cast<float>(displaySize.y);
        if (input.leftCtrl) {
            camera.view = camera.view * translationMatrix({0.0f, 0.0f, speed * (dx + dy), 0.0f});
            camera.inverseView = inverse(camera.view);
        } else if (input.leftAlt) {
            Float3x4 m;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) m.m[i][j] = camera.inverseView.m[i][j];
            // Pitch turns about the camera's own X axis and yaw about the world's Y axis. Row 3,
            // the position, is left alone, so the camera turns in place.
            const Float3x4 r = rotationX(5.0f * dy) * m * rotationY(5.0f * dx);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) camera.inverseView.m[i][j] = r.m[i][j];
            camera.view = inverse(camera.inverseView);
        } else {
            camera.view = camera.view * translationMatrix({speed * dx, -speed * dy, 0.0f, 0.0f});
            camera.inverseView = inverse(camera.view);
        }
    }
    // Updated even without a drag, so the next drag starts with no jump.
    previous = current;
}

}  // namespace QX64
