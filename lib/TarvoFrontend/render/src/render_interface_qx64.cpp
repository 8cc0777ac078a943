/*
 * Records the UI's triangles into a caller's command list through a varne device and keeps the
 * textures they use. A frame runs start, then render_geometry once per piece of geometry, then
 * end: start maps two shared upload buffers, the draws append to them, and end unmaps them. With
 * multisampling the draws go to a private target, which end resolves and blends over the caller's
 * framebuffer. Textures are uploaded at once on a separate copy queue and found again by handle. A
 * holder owns the implementation and can take its device away and give it another.
 */
#include "tarvoui/render_interface_qx64.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/image.hpp"
#include "ui_colour_frag.h"
#include "ui_frag.h"
#include "ui_vert.h"

namespace tarvoui {
namespace {

using namespace varne;

// 20 bytes: two position floats, four colour bytes and two texture coordinate floats.
constexpr std::uint32_t vertex_stride = sizeof(engine::Vertex);
// 16 matrix floats and 2 translation floats of 4 bytes each: 64 + 8 = 72.
constexpr std::uint32_t push_constant_bytes = 72;
// These are bindings inside a set, not set numbers: the sampler's set is bound at index 0 and the
// texture's at index 1.
constexpr std::uint32_t texture_binding = 2;
constexpr std::uint32_t sampler_binding = 1;
// The one descriptor of a texture set: its texture.
constexpr std::uint32_t texture_slot = 0;

// Sent to the vertex stage as raw bytes, so the order and sizes of the fields are part of the
// shader's interface.
struct PushConstants {
  float matrix[16];
  float translation[2];
};
static_assert(sizeof(PushConstants) == push_constant_bytes);

// A triangle whose inside covers the whole target: positions in clip space, texture
// coordinates 0..1 over the visible part.
constexpr engine::Vertex resolve_triangle[3] = {
    {-1.0f, 1.0f, {255, 255, 255, 255}, 0.0f, 0.0f},
    {-1.0f, -3.0f, {255, 255, 255, 255}, 0.0f, 2.0f},
    {3.0f, 1.0f, {255, 255, 255, 255}, 2.0f, 0.0f},
};
// Three vertices of 20 bytes. Padding or a new field in Vertex stops the build here, before the
// fixed offsets 0, 8 and 12 of the pipeline's input elements go wrong.
static_assert(sizeof(resolve_triangle) == 60);

// Shared by the pipeline layout and the sets made per texture, because a set can be bound only if
// its description matches the layout's.
RenderDescriptorRange texture_range() { return {RenderDescriptorRangeType::TEXTURE, 1, texture_binding, nullptr}; }

}  // namespace

// --- Set-up and release ---------------------------------------------------------------------------

RmlRenderInterface_QX64_impl::RmlRenderInterface_QX64_impl(varne::RenderInterface* hardware,
                                                           varne::RenderDevice* device, UiRenderOptions options)
    : options_(options) {
  create_device_objects(hardware, device);
}

RmlRenderInterface_QX64_impl::~RmlRenderInterface_QX64_impl() {
  // GPU objects go before the device they came from; the caller keeps the device alive.
  pending_images_.clear();
  release_gpu_objects();
  vertices_ = {};
  indices_ = {};
  textures_.clear();
}

// Leaves the buffer unmapped; map_upload_buffer must run before anything is written. The old
// buffer in b is replaced, so reserve moves it out first when recorded draws still refer to it.
void RmlRenderInterface_QX64_impl::create_upload_buffer(UiUploadBuffer& b, std::uint32_t capacity,
                                                        RenderBufferFlags use) {
  b.buffer = device_->createBuffer(RenderBufferDesc::UploadBuffer(capacity, use));
  b.capacity = capacity;
  b.used = 0;
  b.mapped = nullptr;
  b.mapping_failed = false;
  b.use = use;
}

// Builds what depends on the device, both for the constructor and when a device comes back through
// update_device. The checks throw before a member is changed. Textures and queued images are not
// touched here.
void RmlRenderInterface_QX64_impl::create_device_objects(varne::RenderInterface* hardware,
                                                         varne::RenderDevice* device) {
  if (hardware == nullptr || device == nullptr) throw std::runtime_error("The UI needs a graphics device to draw on");
  if (hardware->getCapabilities().shaderFormat != RenderShaderFormat::SPIRV) {
    throw std::runtime_error("The UI's shaders exist only as SPIR-V");
  }
  hardware_ = hardware;
  device_ = device;
  colour_format_ = device->getCapabilities().preferredSwapChainFormat;
  sample_count_ = 1;
  // The requested count is tested as a bit of the supported mask. With a mask of 7 (1, 2 and 4
  // samples) a request for 8 gives 0, and the UI stays at one sample; no smaller count is tried.
  if (options_.msaa_samples > 1 && (device->getSampleCountsSupported(colour_format_) & options_.msaa_samples) != 0) {
    sample_count_ = options_.msaa_samples;
  }

  create_upload_buffer(vertices_, initial_vertex_capacity, RenderBufferFlag::VERTEX);
  create_upload_buffer(indices_, initial_index_capacity, RenderBufferFlag::INDEX);

  RenderSamplerDesc sd;
  sd.minFilter = RenderFilter::LINEAR;
  sd.magFilter = RenderFilter::LINEAR;
  sd.mipmapMode = RenderMipmapMode::LINEAR;
  sd.addressU = sd.addressV = sd.addressW = RenderTextureAddressMode::CLAMP;
  sd.mipLODBias = -0.5f;
  sd.anisotropyEnabled = false;
  sd.maxAnisotropy = 16;
  sd.comparisonEnabled = false;
  sd.borderColor = RenderBorderColor::OPAQUE_BLACK;
  sd.minLOD = 0.0f;
  sd.maxLOD = std::numeric_limits<float>::max();
  sampler_ = device->createSampler(sd);

  vertex_shader_ = device->createShader(ui_vert_spv, sizeof(ui_vert_spv), "VSMain", RenderShaderFormat::SPIRV);
  pixel_shader_ = device->createShader(ui_frag_spv, sizeof(ui_frag_spv), "PSMain", RenderShaderFormat::SPIRV);
  colour_shader_ =
      device->createShader(ui_colour_frag_spv, sizeof(ui_colour_frag_spv), "PSMain", RenderShaderFormat::SPIRV);

  // The sampler is fixed in the set description, so nothing is written into sampler_set_ later.
  // The same description goes into the pipeline layout.
  const RenderSampler* immutable[] = {sampler_.get()};
  const RenderDescriptorRange sampler_range{RenderDescriptorRangeType::SAMPLER, 1, sampler_binding, immutable};
  const RenderDescriptorSetDesc sampler_desc{&sampler_range, 1, false, 0};
  sampler_set_ = device->createDescriptorSet(sampler_desc);
  const RenderDescriptorRange tex_range = texture_range();
  const RenderDescriptorSetDesc texture_desc{&tex_range, 1, false, 0};

  const RenderPushConstantRange push{0, 0, 0, push_constant_bytes, RenderShaderStageFlag::VERTEX};
  // The position in this array is the set index: sampler 0, texture 1, as the
  // setGraphicsDescriptorSet calls expect.
  const RenderDescriptorSetDesc set_descs[] = {sampler_desc, texture_desc};
  RenderPipelineLayoutDesc ld;
  ld.pushConstantRanges = &push;
  ld.pushConstantRangesCount = 1;
  ld.descriptorSetDescs = set_descs;
  ld.descriptorSetDescsCount = 2;
  ld.allowInputLayout = true;
  layout_ = device->createPipelineLayout(ld);

  const RenderInputSlot slot{0, vertex_stride, RenderInputSlotClassification::PER_VERTEX_DATA};
  // The last number of each element is its byte offset in Vertex: position at 0, colour at 8 after
  // two floats, texture coordinates at 12 after four colour bytes. UNORM turns a colour byte of
  // 255 into 1.0.
  const RenderInputElement elements[] = {
      {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
      {"COLOR", 0, 1, RenderFormat::R8G8B8A8_UNORM, 0, 8},
      {"TEXCOORD", 0, 2, RenderFormat::R32G32_FLOAT, 0, 12},
  };
  RenderGraphicsPipelineDesc pd;
  pd.pipelineLayout = layout_.get();
  pd.vertexShader = vertex_shader_.get();
  pd.pixelShader = pixel_shader_.get();
  pd.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
  pd.cullMode = RenderCullMode::NONE;
  pd.depthEnabled = false;
  pd.depthWriteEnabled = false;
  pd.renderTargetCount = 1;
  pd.renderTargetFormat[0] = colour_format_;
  // A reference into pd: the later changes to blend take effect in the next pipeline created from
  // pd.
  RenderBlendDesc& blend = pd.renderTargetBlend[0];
  blend.blendEnabled = 1;
  blend.srcBlend = RenderBlend::SRC_ALPHA;
  blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
  blend.blendOp = RenderBlendOperation::ADD;
  // Alpha is added unscaled so that the target gathers true coverage: alpha 0.5 over an empty
  // target gives 0.5, where SRC_ALPHA would give 0.25. The composite pass relies on that value.
  blend.srcBlendAlpha = RenderBlend::ONE;
  blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
  blend.blendOpAlpha = RenderBlendOperation::ADD;
  blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
  pd.inputSlots = &slot;
  pd.inputSlotsCount = 1;
  pd.inputElements = elements;
  pd.inputElementsCount = 3;
  // One pipeline per kind of draw and per sample count in use (one sample, and the UI target's).
  // Untextured geometry (handle 0) skips the texture sample, white times the colour being the
  // colour; when all of it is opaque the blend gives the source as it is, so it is left off.
  for (std::size_t variant = 0; variant < (sample_count_ > 1 ? 2u : 1u); ++variant) {
    // Variant 0 has one sample; variant 1 exists only with multisampling and must match the sample
    // count of the target the draws go to. use_pipeline chooses between them the same way.
    pd.multisampling.sampleCount = variant == 0 ? 1 : sample_count_;
    for (const DrawKind kind : {DrawKind::colour, DrawKind::opaque_colour, DrawKind::textured}) {
      pd.pixelShader = kind == DrawKind::textured ? pixel_shader_.get() : colour_shader_.get();
      blend.blendEnabled = kind != DrawKind::opaque_colour;
      // The index is the kind's value less one, as in use_pipeline and the draw counts, because
      // DrawKind::none has no pipeline.
      pipelines_[static_cast<std::size_t>(kind) - 1][variant] = device->createGraphicsPipeline(pd);
    }
  }
  // The composite pass samples the resolved texture and blends, so both settings are put back
  // whatever kind the loop ended with.
  pd.pixelShader = pixel_shader_.get();
  blend.blendEnabled = 1;

  if (sample_count_ > 1) {
    // The resolved target holds colour already multiplied by its alpha (the blend above did
    // that); laying it over the frame takes it as it is, or translucent UI would darken.
    pd.multisampling.sampleCount = 1;
    // White at alpha 0.5 lies in the resolved target as colour 0.5, alpha 0.5. Factor ONE gives
    // 0.5 plus half the frame; SRC_ALPHA would multiply again and add only 0.25.
    blend.srcBlend = RenderBlend::ONE;
    composite_pipeline_ = device->createGraphicsPipeline(pd);
    resolve_set_ = device->createDescriptorSet(texture_desc);
    resolve_vertices_ =
        device->createBuffer(RenderBufferDesc::UploadBuffer(sizeof(resolve_triangle), RenderBufferFlag::VERTEX));
    if (void* p = resolve_vertices_->map()) {
      std::memcpy(p, resolve_triangle, sizeof(resolve_triangle));
      resolve_vertices_->unmap();
    }
  }

  // Uploads have their own queue and list, so a texture can be created while a frame's list is
  // still being recorded, as render_geometry does for the placeholder.
  upload_queue_ = device->createCommandQueue(RenderCommandListType::COPY);
  upload_list_ = upload_queue_->createCommandList();
  upload_fence_ = device->createCommandFence();
}

// Objects go before the ones they were made from: the framebuffer before its texture, pipelines
// before the layout, layout and sampler set before the sampler. The reset calls accept empty
// pointers, so objects that were not created at one sample need no check. The vertex and index
// buffers and the textures are left to the callers.
void RmlRenderInterface_QX64_impl::release_gpu_objects() {
  retired_.clear();
  staging_.reset();
  staging_capacity_ = 0;
  upload_fence_.reset();
  upload_list_.reset();
  upload_queue_.reset();
  resolve_vertices_.reset();
  resolve_set_.reset();
  msaa_framebuffer_.reset();
  resolve_texture_.reset();
  msaa_texture_.reset();
  msaa_width_ = msaa_height_ = 0;
  composite_pipeline_.reset();
  for (auto& kind : pipelines_) {
    for (auto& pipeline : kind) pipeline.reset();
  }
  layout_.reset();
  sampler_set_.reset();
  colour_shader_.reset();
  pixel_shader_.reset();
  vertex_shader_.reset();
  sampler_.reset();
}

// Leaves the object alive without a device: draws return early until create_device_objects runs
// again. Queued images stay, so the engine can load them again by name, and next_handle_ goes on
// counting, so old handle numbers are not given out anew.
void RmlRenderInterface_QX64_impl::release_device_objects() {
  // The engine forgets its handles (it loads again on demand), then the textures go.
  if (engine::get_render_interface() == this) engine::release_all_textures();
  textures_.clear();
  bound_texture_set_ = nullptr;
  bound_kind_ = DrawKind::none;
  vertices_ = {};
  indices_ = {};
  release_gpu_objects();
  sample_count_ = 1;
  target_width_ = target_height_ = 0;
  list_ = nullptr;
  hardware_ = nullptr;
  device_ = nullptr;
}

// --- Frames -------------------------------------------------------------------------------------------

void RmlRenderInterface_QX64_impl::ensure_msaa_targets(std::uint32_t width, std::uint32_t height) {
  // Targets are kept while the size stays the same. Otherwise the framebuffer goes first, since it
  // refers to the old multisampled texture.
  if (width == msaa_width_ && height == msaa_height_ && msaa_texture_) return;
  msaa_framebuffer_.reset();
  resolve_texture_ = device_->createTexture(RenderTextureDesc::ColorTarget(width, height, colour_format_));
  RenderTextureDesc md = RenderTextureDesc::ColorTarget(width, height, colour_format_);
  md.multisampling.sampleCount = sample_count_;
  msaa_texture_ = device_->createTexture(md);
  const RenderTexture* attachments[] = {msaa_texture_.get()};
  RenderFramebufferDesc fd;
  fd.colorAttachments = attachments;
  fd.colorAttachmentsCount = 1;
  msaa_framebuffer_ = device_->createFramebuffer(fd);
  // The set still names the previous resolve texture, so it has to be pointed at the new one
  // before end binds it.
  resolve_set_->setTexture(texture_slot, resolve_texture_.get(), RenderTextureLayout::SHADER_READ);
  msaa_width_ = width;
  msaa_height_ = height;
}

// A missing buffer counts as a failed mapping, so callers have a single flag to check.
void RmlRenderInterface_QX64_impl::map_upload_buffer(UiUploadBuffer& b) {
  b.mapped = b.buffer ? static_cast<std::uint8_t*>(b.buffer->map()) : nullptr;
  b.mapping_failed = b.mapped == nullptr;
}

void RmlRenderInterface_QX64_impl::start(varne::RenderCommandList* list, std::uint32_t width, std::uint32_t height) {
  list_ = list;
  frame_draws_ = 0;
  frame_kind_draws_ = {};
  frame_pipeline_binds_ = 0;
  frame_skipped_ = false;
  bound_kind_ = DrawKind::none;
  bound_texture_set_ = nullptr;
  // Without a device only the list and the per-frame counters are set; render_geometry tests the
  // same pointer and draws nothing.
  if (device_ == nullptr) return;
  if (sample_count_ > 1 && width > 0 && height > 0) ensure_msaa_targets(width, height);

  // The pipeline is bound by the first draw that needs it; all kinds share the layout, so the
  // sets bound here stay bound across a switch.
  list->setGraphicsPipelineLayout(layout_.get());
  list->setGraphicsDescriptorSet(sampler_set_.get(), 0);

  target_width_ = width;
  target_height_ = height;
  projection_ = engine::Matrix4{};
  // A zero side counts as 1 to keep the divisions below finite.
  const float w = width > 0 ? static_cast<float>(width) : 1.0f;
  const float h = height > 0 ? static_cast<float>(height) : 1.0f;
  // Stored by columns, with the offset in elements 12 and 13. It maps pixels to clip space with y
  // turned over, as rows count downwards: at 1920 by 1080, (0, 0) becomes (-1, 1) and (960, 540)
  // becomes (0, 0). Depth shrinks to a ten-thousandth, so a z of 500 from a 3D transform becomes
  // 0.05.
  projection_.m = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 0.0001f, 0, -1.0f, 1.0f, 0, 1.0f};
  // The draws push combined_, so it has to be refreshed after each change of projection_ or
  // transform_.
  recompute_combined();

  // Buffers replaced during the last frame are freed here and the current ones are written again
  // from offset 0. The GPU must therefore have finished the previous frame before start is called.
  retired_.clear();
  for (UiUploadBuffer* b : {&vertices_, &indices_}) {
    b->used = 0;
    map_upload_buffer(*b);
    // Nothing drawn this frame could be trusted: the GPU would read what the buffer held before.
    if (b->mapping_failed) frame_skipped_ = true;
  }

  // At one sample no framebuffer is set, so the draws go to the one the caller has bound. The
  // private target is cleared to transparent black, which leaves the frame unchanged in the
  // composite wherever no UI was drawn.
  if (sample_count_ > 1 && msaa_texture_) {
    RenderTextureBarrier b{msaa_texture_.get(), RenderTextureLayout::COLOR_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
    list->setFramebuffer(msaa_framebuffer_.get());
    list->clearColor(0, RenderColor{0, 0, 0, 0});
  }
}

// Makes room for bytes more at b.used, growing to one and a half times the need: 900 used plus 300
// wanted is 1200, so the new buffer holds 1800. Growth sets b.used back to 0 and copies nothing.
// False means the size passes 32 bits or the new buffer could not be mapped.
bool RmlRenderInterface_QX64_impl::reserve(UiUploadBuffer& b, std::uint32_t bytes) {
  if (static_cast<std::uint64_t>(b.used) + bytes <= b.capacity) return true;
  const std::uint64_t needed = static_cast<std::uint64_t>(b.used) + bytes;
  const std::uint64_t grown = needed + needed / 2;
  if (grown > std::numeric_limits<std::uint32_t>::max()) return false;
  if (b.mapped != nullptr) b.buffer->unmap();
  b.mapped = nullptr;
  // Draws already recorded this frame read from the old buffer, so it is kept until the next start
  // instead of being freed.
  if (b.buffer) retired_.push_back(std::move(b.buffer));
  const RenderBufferFlags use = b.use;
  create_upload_buffer(b, static_cast<std::uint32_t>(grown), use);
  map_upload_buffer(b);
  return !b.mapping_failed;
}

varne::RenderRect RmlRenderInterface_QX64_impl::scissor_rect(bool enabled, int x, int y, int width, int height,
                                                             std::uint32_t target_width,
                                                             std::uint32_t target_height) {
  if (!enabled) return {0, 0, static_cast<std::int32_t>(target_width), static_cast<std::int32_t>(target_height)};
  // The engine gives a corner and a size, the rectangle wants two corners: x 10, y 20, width 100,
  // height 50 becomes 10, 20, 110, 70.
  return {x, y, x + width, y + height};
}

// Skips the bind when the kind is unchanged. That holds only within one frame, so start sets
// bound_kind_ back to none.
void RmlRenderInterface_QX64_impl::use_pipeline(DrawKind kind) {
  if (kind == bound_kind_) return;
  list_->setPipeline(pipelines_[static_cast<std::size_t>(kind) - 1][sample_count_ > 1 ? 1 : 0].get());
  bound_kind_ = kind;
  ++frame_pipeline_binds_;
}

void RmlRenderInterface_QX64_impl::render_geometry(std::span<const engine::Vertex> vertices,
                                                   std::span<const int> indices, engine::TextureHandle handle,
                                                   float translate_x, float translate_y) {
  // list_ is set only between start and end, so geometry sent outside a frame is dropped.
  if (device_ == nullptr || list_ == nullptr || frame_skipped_) return;
  if (vertices.empty() || indices.empty()) return;
  DrawKind kind = DrawKind::textured;
  if (handle == white_texture) {
    // One vertex with an alpha of 254 is enough to need blending; only when the alphas are all 255
    // is the interpolated alpha 1 across every triangle.
    kind = std::all_of(vertices.begin(), vertices.end(), [](const engine::Vertex& v) { return v.colour.a == 255; })
               ? DrawKind::opaque_colour
               : DrawKind::colour;
  }
  // The placeholder is created by the first draw that uses it, as one transparent pixel, and again
  // after a device change has cleared textures_.
  if (kind == DrawKind::textured && textures_.count(handle) == 0) {
    static constexpr std::uint8_t clear[4] = {0, 0, 0, 0};
    // Any other unknown handle was released: nothing of it is drawn.
    if (handle != placeholder_texture || !create_texture_from_rgba(placeholder_texture, clear, 1, 1)) return;
  }
  // Checked before the multiplications below, whose results are narrowed to 32 bits: at 20 bytes
  // each the limit is 214748364 vertices.
  if (vertices.size() > std::numeric_limits<std::uint32_t>::max() / vertex_stride ||
      indices.size() > std::numeric_limits<std::uint32_t>::max() / 4) {
    return;
  }
  const auto vertex_bytes = static_cast<std::uint32_t>(vertices.size() * vertex_stride);
  const auto index_bytes = static_cast<std::uint32_t>(indices.size() * 4);
  if (!reserve(vertices_, vertex_bytes) || !reserve(indices_, index_bytes)) {
    // A buffer grown this frame that cannot be mapped: the rest of the frame is skipped.
    frame_skipped_ = true;
    return;
  }
  // Read after both reserve calls, because a buffer that grew starts again at 0.
  const std::uint32_t vertex_offset = vertices_.used;
  const std::uint32_t index_offset = indices_.used;
  std::memcpy(vertices_.mapped + vertex_offset, vertices.data(), vertex_bytes);
  std::memcpy(indices_.mapped + index_offset, indices.data(), index_bytes);
  vertices_.used += vertex_bytes;
  indices_.used += index_bytes;

  const RenderViewport viewport{0, 0, static_cast<float>(target_width_), static_cast<float>(target_height_), 0, 1};
  list_->setViewports(&viewport, 1);
  const RenderRect scissor =
      scissor_rect(scissor_enabled_, scissor_x_, scissor_y_, scissor_w_, scissor_h_, target_width_, target_height_);
  list_->setScissors(&scissor, 1);

  // Both views begin at this draw's own data. The indices can stay relative to its first vertex,
  // and the draw call passes 0 for first index and base vertex.
  RenderIndexBufferView iv{RenderBufferReference(indices_.buffer.get(), index_offset), index_bytes,
                           RenderFormat::R32_UINT};
  list_->setIndexBuffer(&iv);
  const RenderVertexBufferView vv{RenderBufferReference(vertices_.buffer.get(), vertex_offset), vertex_bytes};
  const RenderInputSlot slot{0, vertex_stride, RenderInputSlotClassification::PER_VERTEX_DATA};
  list_->setVertexBuffers(0, &vv, 1, &slot);

  use_pipeline(kind);
  if (kind == DrawKind::textured) {
    TextureRecord& record = textures_.at(handle);
    // The upload leaves a texture in the copy layout. The first draw that uses it moves it to the
    // readable one in the frame's list, and ready keeps later draws from repeating the barrier.
    if (!record.ready) {
      RenderTextureBarrier b{record.texture.get(), RenderTextureLayout::SHADER_READ};
      list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
      record.ready = true;
    }
    // Sets are compared by address, so code that frees or creates one must clear
    // bound_texture_set_, or a new set at an old address would be taken for bound.
    if (record.set.get() != bound_texture_set_) {
      list_->setGraphicsDescriptorSet(record.set.get(), 1);
      bound_texture_set_ = record.set.get();
    }
  }

  PushConstants pc{};
  std::copy(combined_.m.begin(), combined_.m.end(), pc.matrix);
  // The offset travels beside the matrix, so geometry can be moved without new vertices or a new
  // combined matrix.
  pc.translation[0] = translate_x;
  pc.translation[1] = translate_y;
  list_->setGraphicsPushConstants(0, &pc, 0, push_constant_bytes);
  list_->drawIndexedInstanced(static_cast<std::uint32_t>(indices.size()), 1, 0, 0, 0);
  ++frame_draws_;
  ++frame_kind_draws_[static_cast<std::size_t>(kind) - 1];
}

// At one sample this only closes the buffers. With multisampling it also resolves the private
// target and lays it over target; this happens for a skipped frame too, showing what was recorded
// before the failure.
void RmlRenderInterface_QX64_impl::end(varne::RenderCommandList* list, varne::RenderFramebuffer* target) {
  if (device_ != nullptr && sample_count_ > 1 && msaa_texture_ && target != nullptr) {
    // The barriers follow the data: the drawn texture becomes the resolve source, the other its
    // destination, and after the resolve that one becomes readable for the composite draw.
    RenderTextureBarrier to_resolve[] = {{msaa_texture_.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                         {resolve_texture_.get(), RenderTextureLayout::RESOLVE_DEST}};
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, to_resolve, 2);
    list->resolveTexture(resolve_texture_.get(), msaa_texture_.get());
    RenderTextureBarrier to_read{resolve_texture_.get(), RenderTextureLayout::SHADER_READ};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_read, 1);
    list->setFramebuffer(target);
    // Bound without use_pipeline, so bound_kind_ no longer tells the truth; start resets it before
    // the next draw.
    list->setPipeline(composite_pipeline_.get());
    list->setGraphicsPipelineLayout(layout_.get());
    list->setGraphicsDescriptorSet(sampler_set_.get(), 0);
    list->setGraphicsDescriptorSet(resolve_set_.get(), 1);
    const RenderViewport viewport{0, 0, static_cast<float>(target_width_), static_cast<float>(target_height_), 0, 1};
    list->setViewports(&viewport, 1);
    // The UI's own scissor regions were applied while drawing into the private target, so the
    // composite covers the whole of it.
    const RenderRect whole{0, 0, static_cast<std::int32_t>(target_width_), static_cast<std::int32_t>(target_height_)};
    list->setScissors(&whole, 1);
    const RenderVertexBufferView vv{RenderBufferReference(resolve_vertices_.get()), sizeof(resolve_triangle)};
    const RenderInputSlot slot{0, vertex_stride, RenderInputSlotClassification::PER_VERTEX_DATA};
    list->setVertexBuffers(0, &vv, 1, &slot);
    PushConstants pc{};
    // The triangle is already in clip space, so it takes no projection, and the translation stays
    // zero.
    const engine::Matrix4 identity;
    std::copy(identity.m.begin(), identity.m.end(), pc.matrix);
    list->setGraphicsPushConstants(0, &pc, 0, push_constant_bytes);
    // One triangle reaching to x = 3 and y = -3 covers the target without the diagonal seam that
    // two would have.
    list->drawInstanced(3, 1, 0, 0);
  }
  for (UiUploadBuffer* b : {&vertices_, &indices_}) {
    // The pointer is null when the mapping failed in start or in reserve, and then there is
    // nothing to unmap.
    if (b->mapped != nullptr) b->buffer->unmap();
    b->mapped = nullptr;
    b->mapping_failed = false;
  }
  list_ = nullptr;
}

// --- Textures -------------------------------------------------------------------------------------------

std::unique_ptr<varne::RenderDescriptorSet> RmlRenderInterface_QX64_impl::make_texture_set(
    const varne::RenderTexture* texture) {
  const RenderDescriptorRange range = texture_range();
  auto set = device_->createDescriptorSet(RenderDescriptorSetDesc{&range, 1, false, 0});
  // The set names the readable layout although the texture is still in the copy layout here; the
  // barrier in the first draw makes it true before the shader reads.
  set->setTexture(texture_slot, texture, RenderTextureLayout::SHADER_READ);
  return set;
}

bool RmlRenderInterface_QX64_impl::create_texture_from_rgba(engine::TextureHandle handle,
                                                            std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                            std::uint32_t height) {
  // Uploads tightly packed RGBA rows and files the texture under handle, replacing a record
  // already there. On false textures_ is unchanged. Spare bytes at the end of rgba are ignored.
  if (device_ == nullptr || width == 0 || height == 0) return false;
  if (width > static_cast<std::uint32_t>(engine::kMaxImageSide) ||
      height > static_cast<std::uint32_t>(engine::kMaxImageSide)) {
    return false;
  }
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(width) * 4;
  if (rgba.size() < row_bytes * height) return false;
  auto texture = device_->createTexture(RenderTextureDesc::Texture2D(width, height, 1, RenderFormat::R8G8B8A8_UNORM));
  if (!texture) return false;

  // Rows in the staging buffer start at multiples of 256 bytes. A width of 100 has 400 bytes per
  // row and a pitch of 512, so rows are copied singly; a width of 64 has exactly 256 and goes in
  // one copy.
  const std::uint64_t pitch = (row_bytes + 255) / 256 * 256;
  const std::uint64_t needed = pitch * height;
  // One staging buffer serves successive uploads and is replaced only when too small, with half as
  // much again to spare.
  if (!staging_ || staging_capacity_ < needed) {
    staging_capacity_ = needed + needed / 2;
    staging_ = device_->createBuffer(RenderBufferDesc::UploadBuffer(staging_capacity_));
  }
  auto* dst = static_cast<std::uint8_t*>(staging_->map());
  // Without its pixels the texture would show whatever the memory held: the load fails instead.
  if (dst == nullptr) return false;
  if (row_bytes == pitch) {
    std::memcpy(dst, rgba.data(), row_bytes * height);
  } else {
    for (std::uint32_t y = 0; y < height; ++y) std::memcpy(dst + y * pitch, rgba.data() + y * row_bytes, row_bytes);
  }
  staging_->unmap();

  upload_list_->begin();
  RenderTextureBarrier b{texture.get(), RenderTextureLayout::COPY_DEST};
  upload_list_->barriers(RenderBarrierStage::COPY, nullptr, 0, &b, 1);
  // The footprint takes its row length in pixels, hence the pitch divided by 4: 512 bytes are 128
  // pixels.
  upload_list_->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                  RenderTextureCopyLocation::PlacedFootprint(staging_.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                             width, height, 1,
                                                                             static_cast<std::uint32_t>(pitch / 4)));
  upload_list_->end();
  const RenderCommandList* lists[] = {upload_list_.get()};
  upload_queue_->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, upload_fence_.get());
  // Blocks until the copy is done, because the next upload reuses the same staging buffer and
  // command list.
  upload_queue_->waitForCommandFence(upload_fence_.get());

  TextureRecord record;
  // A set made now may lie where a released one was: the next textured draw binds again.
  bound_texture_set_ = nullptr;
  record.set = make_texture_set(texture.get());
  record.texture = std::move(texture);
  record.ready = false;
  textures_[handle] = std::move(record);
  return true;
}

bool RmlRenderInterface_QX64_impl::generate_texture(engine::TextureHandle& handle, std::span<const std::uint8_t> rgba,
                                                    int width, int height) {
  // An empty size gets the white handle, which render_geometry draws without a texture, so nothing
  // is uploaded.
  if (width <= 0 || height <= 0) {
    handle = white_texture;
    return true;
  }
  // The number is used up even if the upload fails; it then has no record, and draws with it are
  // dropped.
  handle = next_handle_++;
  return create_texture_from_rgba(handle, rgba, static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height));
}

void RmlRenderInterface_QX64_impl::drain_image_queue() {
  for (ImageFromBytes& e : take_queued_images()) {
    // The first image queued under a name wins; later ones of that name are discarded. Entries
    // stay after loading, so the engine can load a source again when its texture was released.
    if (pending_images_.count(e.name) != 0) continue;
    PendingImage p;
    p.raw = e.rgba;
    p.width = e.width;
    p.height = e.height;
    p.max_decoded_bytes = e.max_decoded_bytes;
    p.bytes.assign(reinterpret_cast<const std::uint8_t*>(e.bytes.data()),
                   reinterpret_cast<const std::uint8_t*>(e.bytes.data()) + e.bytes.size());
    pending_images_.emplace(std::move(e.name), std::move(p));
  }
}

bool RmlRenderInterface_QX64_impl::load_texture(engine::TextureHandle& handle, int& width, int& height,
                                                const std::string& source) {
  // The shared queue is emptied at each load, so an image queued just before is found.
  drain_image_queue();
  const auto it = pending_images_.find(source);
  if (it == pending_images_.end()) {
    // An unknown source counts as loaded, one pixel in size, and draws transparent. An image
    // queued later under that name is picked up when the engine loads the source again.
    handle = placeholder_texture;
    width = height = 1;
    return true;
  }
  const PendingImage& p = it->second;
  engine::Image image;
  if (p.raw) {
    // Raw pixels must match their size exactly, 16 bytes for 2 by 2. The product is taken in 64
    // bits so that large sides cannot wrap round to a matching value.
    if (p.width == 0 || p.height == 0 || p.bytes.size() != static_cast<std::uint64_t>(p.width) * p.height * 4) {
      return false;
    }
    // next_handle_ moves on only after success, and the output arguments are not written on
    // failure.
    const engine::TextureHandle h = next_handle_;
    if (!create_texture_from_rgba(h, p.bytes, p.width, p.height)) return false;
    ++next_handle_;
    handle = h;
    width = static_cast<int>(p.width);
    height = static_cast<int>(p.height);
    return true;
  }
  try {
    // The limit set when the image was queued goes to the decoder. Only ImageError becomes a
    // failed load; other exceptions pass on to the caller.
    image = engine::decode_image(p.bytes, p.max_decoded_bytes);
  } catch (const engine::ImageError&) {
    return false;
  }
  const engine::TextureHandle h = next_handle_;
  if (!create_texture_from_rgba(h, image.pixels, static_cast<std::uint32_t>(image.width),
                                static_cast<std::uint32_t>(image.height))) {
    return false;
  }
  ++next_handle_;
  handle = h;
  width = image.width;
  height = image.height;
  return true;
}

void RmlRenderInterface_QX64_impl::release_texture(engine::TextureHandle handle) {
  // White has no texture, and the placeholder is shared by every source that was not found, so
  // releasing one of them must not take it from the rest.
  if (handle == white_texture || handle == placeholder_texture) return;
  const auto it = textures_.find(handle);
  if (it == textures_.end()) return;
  if (it->second.set.get() == bound_texture_set_) bound_texture_set_ = nullptr;
  textures_.erase(it);
}

// Only stores the region; render_geometry turns it into a rectangle at each draw, and uses it only
// while scissoring is enabled.
void RmlRenderInterface_QX64_impl::set_scissor_region(int x, int y, int width, int height) {
  scissor_x_ = x;
  scissor_y_ = y;
  scissor_w_ = width;
  scissor_h_ = height;
}

void RmlRenderInterface_QX64_impl::set_transform(const engine::Matrix4* transform) {
  // A null transform means identity. The matrix is copied, so the caller's need not outlive the
  // call, and draws already recorded keep the matrix they were given.
  transform_ = transform != nullptr ? *transform : engine::Matrix4{};
  recompute_combined();
}

void RmlRenderInterface_QX64_impl::queue_image_from_bytes(std::string name, std::span<const std::uint8_t> bytes) {
  // Goes to the shared queue that drain_image_queue empties, not straight to pending_images_. The
  // namespace is spelled out because this method hides the free function of the same name.
  tarvoui::queue_image_from_bytes(std::move(name), std::vector<char>(bytes.begin(), bytes.end()));
}

bool RmlRenderInterface_QX64_impl::queue_image_from_rgba32(std::string name, std::span<const std::uint8_t> rgba,
                                                           std::uint32_t width, std::uint32_t height) {
  return tarvoui::queue_image_from_rgba32(std::move(name), std::vector<char>(rgba.begin(), rgba.end()), width, height);
}

// --- Holder ---------------------------------------------------------------------------------------------

RmlRenderInterface_QX64::~RmlRenderInterface_QX64() = default;

void RmlRenderInterface_QX64::init(varne::RenderInterface* hardware, varne::RenderDevice* device) {
  // The old implementation is destroyed before the new one is built, so the two never hold device
  // objects together. If the constructor throws, impl_ stays empty: start and end then do nothing
  // and render_interface throws.
  impl_.reset();
  impl_ = std::make_unique<RmlRenderInterface_QX64_impl>(hardware, device, options_);
}

// The reference is valid until the next init, which replaces the object behind it.
engine::RenderInterface& RmlRenderInterface_QX64::render_interface() {
  if (!impl_) throw std::logic_error("The UI render back-end was used before init");
  return *impl_;
}

void RmlRenderInterface_QX64::start(void* command_list, int width, int height) {
  // The untyped pointers must really be varne objects, as the casts check nothing. A negative side
  // becomes 0 instead of a huge unsigned number.
  if (!impl_ || command_list == nullptr) return;
  impl_->start(static_cast<varne::RenderCommandList*>(command_list), static_cast<std::uint32_t>(std::max(width, 0)),
               static_cast<std::uint32_t>(std::max(height, 0)));
}

void RmlRenderInterface_QX64::end(void* command_list, void* framebuffer) {
  if (!impl_ || command_list == nullptr) return;
  impl_->end(static_cast<varne::RenderCommandList*>(command_list), static_cast<varne::RenderFramebuffer*>(framebuffer));
}

// A device change takes two calls, first with null and then with the new device, since
// create_device_objects does not drop the old textures or the engine's handles. The implementation
// itself stays, and with it the queued images.
void RmlRenderInterface_QX64::update_device(void* hardware_interface, void* device) {
  if (!impl_) return;
  if (device == nullptr) {
    impl_->release_device_objects();
  } else {
    impl_->create_device_objects(static_cast<varne::RenderInterface*>(hardware_interface),
                                 static_cast<varne::RenderDevice*>(device));
  }
}

void install_qx64_render_backend(UiRenderOptions options) {
  // The options are captured by value because the factory runs after this function has returned.
  // An exception from init reaches whoever calls the factory, and the half-made back-end is
  // destroyed.
  set_render_backend_factory([options](void* hardware, void* device) -> std::unique_ptr<UiRenderBackend> {
    auto backend = std::make_unique<RmlRenderInterface_QX64>(options);
    backend->init(static_cast<varne::RenderInterface*>(hardware), static_cast<varne::RenderDevice*>(device));
    return backend;
  });
}

}  // namespace tarvoui
