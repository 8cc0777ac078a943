#pragma once
// A software back-end of the render interface: draws into an RGBA image in memory that can be
// written as a PNG. Tests and the debug view use it to see a document without a GPU.
#include "tarvoui/engine/image.hpp"
#include "tarvoui/engine/render_interface.hpp"

#include <string>
#include <unordered_map>

namespace tarvoui::engine {

class CpuRenderer final : public RenderInterface {
public:
    CpuRenderer(int width, int height);

    // Resizes the target (its contents become transparent black).
    void resize(int width, int height);
    void clear(Colourb colour);
    const Image& target() const { return target_; }
    void save_png(const std::string& path) const { write_png(target_, path); }

    // Named images, looked up by load_texture before the file system. The first image queued
    // under a name stays; later ones under the same name are ignored.
    void queue_image_from_bytes(const std::string& name, std::span<const std::uint8_t> bytes);
    void queue_image_from_rgba32(const std::string& name, std::span<const std::uint8_t> rgba, int width,
                                 int height);

    std::size_t texture_count() const { return textures_.size(); }
    const Image* texture(TextureHandle handle) const;
    std::size_t draw_count() const { return draws_; }

    void render_geometry(std::span<const Vertex> vertices, std::span<const int> indices, TextureHandle texture,
                         float translate_x, float translate_y) override;
    void enable_scissor_region(bool enable) override { scissor_on_ = enable; }
    void set_scissor_region(int x, int y, int width, int height) override;
    bool load_texture(TextureHandle& handle, int& width, int& height, const std::string& source) override;
    bool generate_texture(TextureHandle& handle, std::span<const std::uint8_t> rgba, int width,
                          int height) override;
    void release_texture(TextureHandle handle) override;
    void set_transform(const Matrix4* transform) override;

    // Handle given to sources that name nothing known: a 1x1 transparent texture, drawn invisibly.
    static constexpr TextureHandle kPlaceholderTexture = 1;

private:
    struct Pending {
        bool raw = false;
        int width = 0, height = 0;
        std::vector<std::uint8_t> bytes;
    };

    void draw_triangle(const Vertex& a, const Vertex& b, const Vertex& c, const Image* tex, float tx, float ty);

    Image target_;
    bool scissor_on_ = false;
    int sx_ = 0, sy_ = 0, sw_ = 0, sh_ = 0;
    Matrix4 transform_;
    bool has_transform_ = false;
    std::unordered_map<TextureHandle, Image> textures_;
    TextureHandle next_handle_ = 2;
    std::unordered_map<std::string, Pending> pending_;
    std::size_t draws_ = 0;
};

} // namespace tarvoui::engine
