#pragma once
// The UI's render back-end over the hardware interface (varne): the document engine's draw
// calls go into the command list the renderer hands over for each presented frame, with
// optional multisampling (rendered into an 8-sample target, resolved and laid over the frame),
// and named images (mod textures, thumbnails) become textures when the engine asks for them.
//
// Threads: everything but the image queue is touched on the presentation thread only (under
// the UI mutex); images may be queued from any thread.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvoui/engine/render_interface.hpp"
#include "tarvoui/ui_runtime.hpp"
#include "varne/render_interface.hpp"

namespace tarvoui {

// One upload-heap buffer written once per frame.
struct UiUploadBuffer {
  std::unique_ptr<varne::RenderBuffer> buffer;
  std::uint32_t capacity = 0;
  std::uint32_t used = 0;
  std::uint8_t* mapped = nullptr;
  bool mapping_failed = false;
  varne::RenderBufferFlags use = varne::RenderBufferFlag::NONE;
};

struct UiRenderOptions {
  // Samples of the UI's own target when the device supports that many for the colour format;
  // otherwise the UI draws straight into the frame.
  std::uint32_t msaa_samples = 8;
};

class RmlRenderInterface_QX64_impl final : public engine::RenderInterface {
public:
  static constexpr std::uint32_t initial_vertex_capacity = 10240;
  static constexpr std::uint32_t initial_index_capacity = 4096;
  // Handle 0 is geometry without a texture: drawn in its vertex colours, as over a white texel.
  static constexpr engine::TextureHandle white_texture = 0;
  static constexpr engine::TextureHandle placeholder_texture = 1;

  // What a draw needs of the pipeline: the vertex colour alone (blended, or opaque all over and
  // written as it is), or a texture sample times the colour.
  enum class DrawKind : std::uint8_t { none, colour, opaque_colour, textured };

  RmlRenderInterface_QX64_impl(varne::RenderInterface* hardware, varne::RenderDevice* device,
                               UiRenderOptions options = {});
  ~RmlRenderInterface_QX64_impl() override;
  RmlRenderInterface_QX64_impl(const RmlRenderInterface_QX64_impl&) = delete;
  RmlRenderInterface_QX64_impl& operator=(const RmlRenderInterface_QX64_impl&) = delete;

  void create_device_objects(varne::RenderInterface* hardware, varne::RenderDevice* device);
  void release_device_objects();

  void start(varne::RenderCommandList* list, std::uint32_t width, std::uint32_t height);
  void end(varne::RenderCommandList* list, varne::RenderFramebuffer* target);

  // Any thread. The first image queued under a name is the one kept.
  static void queue_image_from_bytes(std::string name, std::span<const std::uint8_t> bytes);
  static bool queue_image_from_rgba32(std::string name, std::span<const std::uint8_t> rgba, std::uint32_t width,
                                      std::uint32_t height);

  // The engine's render interface.
  void render_geometry(std::span<const engine::Vertex> vertices, std::span<const int> indices,
                       engine::TextureHandle texture, float translate_x, float translate_y) override;
  void enable_scissor_region(bool enable) override { scissor_enabled_ = enable; }
  void set_scissor_region(int x, int y, int width, int height) override;
  bool load_texture(engine::TextureHandle& handle, int& width, int& height, const std::string& source) override;
  bool generate_texture(engine::TextureHandle& handle, std::span<const std::uint8_t> rgba, int width,
                        int height) override;
  void release_texture(engine::TextureHandle handle) override;
  void set_transform(const engine::Matrix4* transform) override;

  // Left, top, right, bottom of the scissor a draw gets: the stored rectangle while enabled,
  // else the whole target.
  static varne::RenderRect scissor_rect(bool enabled, int x, int y, int width, int height,
                                        std::uint32_t target_width, std::uint32_t target_height);

  // What tests and diagnostics look at.
  std::uint32_t sample_count() const { return sample_count_; }
  const UiUploadBuffer& vertex_buffer() const { return vertices_; }
  const UiUploadBuffer& index_buffer() const { return indices_; }
  std::size_t retired_buffer_count() const { return retired_.size(); }
  std::size_t texture_count() const { return textures_.size(); }
  bool has_texture(engine::TextureHandle handle) const { return textures_.count(handle) != 0; }
  std::uint32_t frame_draw_count() const { return frame_draws_; }
  // This frame's draws of one kind, and how often a pipeline was bound for them.
  std::uint32_t frame_draw_count(DrawKind kind) const {
    return kind == DrawKind::none ? 0 : frame_kind_draws_[static_cast<std::size_t>(kind) - 1];
  }
  std::uint32_t frame_pipeline_bind_count() const { return frame_pipeline_binds_; }
  // True when this frame's draws are skipped because an upload buffer could not be mapped.
  bool frame_skipped() const { return frame_skipped_; }
  const engine::Matrix4& combined_matrix() const { return combined_; }
  bool has_device_objects() const { return device_ != nullptr; }
  const varne::RenderTexture* msaa_target() const { return msaa_texture_.get(); }

private:
  // The device objects other than the textures and the vertex and index buffers, with the sizes
  // kept of them: what both the destructor and release_device_objects let go.
  void release_gpu_objects();

  struct TextureRecord {
    std::unique_ptr<varne::RenderTexture> texture;
    std::unique_ptr<varne::RenderDescriptorSet> set;
    bool ready = false;
  };
  struct PendingImage {
    bool raw = false;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
    std::uint64_t max_decoded_bytes = 0;  // encoded bytes: the most their image may take decoded
  };

  void drain_image_queue();
  bool create_texture_from_rgba(engine::TextureHandle handle, std::span<const std::uint8_t> rgba, std::uint32_t width,
                                std::uint32_t height);
  std::unique_ptr<varne::RenderDescriptorSet> make_texture_set(const varne::RenderTexture* texture);
  void create_upload_buffer(UiUploadBuffer& b, std::uint32_t capacity, varne::RenderBufferFlags use);
  void map_upload_buffer(UiUploadBuffer& b);
  // Makes room for bytes more; false when the (new) buffer could not be mapped.
  bool reserve(UiUploadBuffer& b, std::uint32_t bytes);
  void recompute_combined() { combined_ = projection_ * transform_; }
  void ensure_msaa_targets(std::uint32_t width, std::uint32_t height);
  // Binds the pipeline of that kind unless it is the one bound.
  void use_pipeline(DrawKind kind);

  UiRenderOptions options_;
  varne::RenderInterface* hardware_ = nullptr;
  varne::RenderDevice* device_ = nullptr;
  varne::RenderFormat colour_format_ = varne::RenderFormat::B8G8R8A8_UNORM;

  bool scissor_enabled_ = false;
  int scissor_x_ = 0, scissor_y_ = 0, scissor_w_ = 0, scissor_h_ = 0;
  std::uint32_t target_width_ = 0, target_height_ = 0;
  std::uint32_t sample_count_ = 1;

  engine::Matrix4 projection_, transform_, combined_;

  std::unordered_map<engine::TextureHandle, TextureRecord> textures_;
  engine::TextureHandle next_handle_ = 2;

  UiUploadBuffer vertices_, indices_;
  std::vector<std::unique_ptr<varne::RenderBuffer>> retired_;
  std::uint32_t frame_draws_ = 0;
  std::array<std::uint32_t, 3> frame_kind_draws_{};
  std::uint32_t frame_pipeline_binds_ = 0;
  bool frame_skipped_ = false;
  // What the current command list holds of this frame's draws, so that repeats are not recorded.
  DrawKind bound_kind_ = DrawKind::none;
  const varne::RenderDescriptorSet* bound_texture_set_ = nullptr;

  std::unique_ptr<varne::RenderSampler> sampler_;
  std::unique_ptr<varne::RenderShader> vertex_shader_, pixel_shader_, colour_shader_;
  std::unique_ptr<varne::RenderDescriptorSet> sampler_set_;
  std::unique_ptr<varne::RenderPipelineLayout> layout_;
  // By kind (colour, opaque colour, textured), then one sample or the UI target's samples.
  std::unique_ptr<varne::RenderPipeline> pipelines_[3][2];
  std::unique_ptr<varne::RenderPipeline> composite_pipeline_;
  std::unique_ptr<varne::RenderTexture> msaa_texture_, resolve_texture_;
  std::unique_ptr<varne::RenderFramebuffer> msaa_framebuffer_;
  std::unique_ptr<varne::RenderDescriptorSet> resolve_set_;
  std::unique_ptr<varne::RenderBuffer> resolve_vertices_;
  std::uint32_t msaa_width_ = 0, msaa_height_ = 0;

  std::unique_ptr<varne::RenderCommandQueue> upload_queue_;
  std::unique_ptr<varne::RenderCommandList> upload_list_;
  std::unique_ptr<varne::RenderCommandFence> upload_fence_;
  std::unique_ptr<varne::RenderBuffer> staging_;
  std::uint64_t staging_capacity_ = 0;

  varne::RenderCommandList* list_ = nullptr;
  std::unordered_map<std::string, PendingImage> pending_images_;
};

// The holder the UI runtime keeps: forwards to one impl, made anew by init.
class RmlRenderInterface_QX64 final : public UiRenderBackend {
public:
  RmlRenderInterface_QX64() = default;
  explicit RmlRenderInterface_QX64(UiRenderOptions options) : options_(options) {}
  ~RmlRenderInterface_QX64() override;

  void init(varne::RenderInterface* hardware, varne::RenderDevice* device);
  // Null before init.
  RmlRenderInterface_QX64_impl* get_rml_interface() { return impl_.get(); }

  engine::RenderInterface& render_interface() override;
  void start(void* command_list, int width, int height) override;
  void end(void* command_list, void* framebuffer) override;
  void update_device(void* hardware_interface, void* device) override;

private:
  UiRenderOptions options_;
  std::unique_ptr<RmlRenderInterface_QX64_impl> impl_;
};

// Installs the factory the UI runtime's init hook makes this back-end with.
void install_qx64_render_backend(UiRenderOptions options = {});

}  // namespace tarvoui
