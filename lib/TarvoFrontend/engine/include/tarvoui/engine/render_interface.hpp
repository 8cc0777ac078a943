#pragma once
// What the document engine draws through. A back-end (the GPU back-end of the UI, or the CPU
// rasteriser used by tests and the debug view) implements this interface.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tarvoui/engine/geometry.hpp"

namespace tarvoui::engine {

// One vertex: position in pixels, colour, texture coordinate. 20 bytes, the layout the GPU
// back-end feeds to its vertex shader as is.
struct Vertex {
    float x = 0, y = 0;
    Colourb colour{255, 255, 255, 255};
    float u = 0, v = 0;
};
static_assert(sizeof(Vertex) == 20, "Vertex must stay 20 bytes");

// 0 means "no texture" (draw with the vertex colour alone).
using TextureHandle = std::uint64_t;

// Column-major 4x4 float matrix (translation in elements 12 to 14).
struct Matrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 identity() { return {}; }
    static Matrix4 translate(float x, float y, float z = 0);
    static Matrix4 scale(float x, float y, float z = 1);
    // Rotation about the z axis by an angle in radians (positive turns x towards y).
    static Matrix4 rotate_z(float radians);

    float& at(int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }
    float at(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }
    bool is_identity() const { return m == Matrix4{}.m; }

    friend Matrix4 operator*(const Matrix4& a, const Matrix4& b);
    // Transforms (x, y, 0, 1) and divides by w.
    void transform_point(float x, float y, float& ox, float& oy) const;
    // The inverse; false (out unchanged) when the matrix is singular.
    bool inverse(Matrix4& out) const;
    // The 4x4 form of a 2D affine map.
    static Matrix4 from_2d(const Matrix2D& t);
};

class RenderInterface {
public:
    virtual ~RenderInterface() = default;

    // Draws an indexed triangle list. Positions are offset by the translation, then the current
    // transform maps them to target pixels. The pixel colour is the texture sample times the
    // vertex colour, blended over the target with straight alpha.
    virtual void render_geometry(std::span<const Vertex> vertices, std::span<const int> indices,
                                 TextureHandle texture, float translate_x, float translate_y) = 0;

    virtual void enable_scissor_region(bool enable) = 0;
    // Rectangle in target pixels; used while scissoring is on.
    virtual void set_scissor_region(int x, int y, int width, int height) = 0;

    // Loads a texture named by its source; on success fills the handle and the size.
    virtual bool load_texture(TextureHandle& handle, int& width, int& height, const std::string& source) = 0;
    // Makes a texture from 8-bit straight RGBA pixels (width * height * 4 bytes, rows top to bottom).
    virtual bool generate_texture(TextureHandle& handle, std::span<const std::uint8_t> rgba, int width,
                                  int height) = 0;
    virtual void release_texture(TextureHandle handle) = 0;

    // Sets the transform applied to every following draw; null resets it to identity.
    virtual void set_transform(const Matrix4* transform) = 0;
};

// Services of the host that the engine asks for: time, clipboard, cursor shape and logging.
class SystemInterface {
public:
    enum class LogLevel { Error, Warning, Info, Debug };
    virtual ~SystemInterface() = default;
    // Seconds since an arbitrary fixed origin.
    virtual double elapsed_time() = 0;
    virtual void set_mouse_cursor(const std::string& name) {}
    virtual void set_clipboard_text(const std::string& text) {}
    virtual void get_clipboard_text(std::string& text) { text.clear(); }
    virtual void log_message(LogLevel level, const std::string& message) {}
};

} // namespace tarvoui::engine
