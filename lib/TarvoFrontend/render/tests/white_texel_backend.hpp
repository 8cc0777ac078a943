#pragma once
// Forwards to the UI's render back-end but hands every untextured draw a 1x1 white texture of
// its own, so that it goes through the texture sample: the picture (and the cost) of drawing
// untextured geometry the way every draw once went, which the colour-only path has to match.
#include <cstdint>
#include <span>
#include <string>

#include "tarvoui/engine/core.hpp"
#include "tarvoui/render_interface_qx64.hpp"

namespace tarvoui::testing {

class WhiteTexelForUntextured final : public engine::RenderInterface {
public:
  explicit WhiteTexelForUntextured(RmlRenderInterface_QX64_impl& backend) : backend_(backend) {}
  void render_geometry(std::span<const engine::Vertex> vertices, std::span<const int> indices,
                       engine::TextureHandle texture, float x, float y) override {
    if (texture == 0) {
      if (white_ == 0) {
        static constexpr std::uint8_t white[4] = {255, 255, 255, 255};
        if (!backend_.generate_texture(white_, white, 1, 1)) return;
      }
      texture = white_;
    }
    backend_.render_geometry(vertices, indices, texture, x, y);
  }
  void enable_scissor_region(bool enable) override { backend_.enable_scissor_region(enable); }
  void set_scissor_region(int x, int y, int w, int h) override { backend_.set_scissor_region(x, y, w, h); }
  bool load_texture(engine::TextureHandle& handle, int& w, int& h, const std::string& source) override {
    return backend_.load_texture(handle, w, h, source);
  }
  bool generate_texture(engine::TextureHandle& handle, std::span<const std::uint8_t> rgba, int w, int h) override {
    return backend_.generate_texture(handle, rgba, w, h);
  }
  void release_texture(engine::TextureHandle handle) override { backend_.release_texture(handle); }
  void set_transform(const engine::Matrix4* m) override { backend_.set_transform(m); }

private:
  RmlRenderInterface_QX64_impl& backend_;
  engine::TextureHandle white_ = 0;
};

}  // namespace tarvoui::testing
