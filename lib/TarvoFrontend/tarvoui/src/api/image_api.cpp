/*
 * Gives mods textures and image views through calls on the console's registers. A create call
 * reserves an id, copies the bytes out of console RAM into a per-thread staging buffer and queues
 * them for the render back-end under a name built from that id. Image views refer to a texture by
 * the same name, so the id is all a mod has to keep. A mutex-guarded set of live ids lets destroy
 * refuse an id that was not handed out or is already gone.
 */
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "mod_api_support.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoui/api/mod_api.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {

namespace kit = tarvo::kit;
using tarvo::cpu_context;
using namespace api_detail;

namespace {

// `mutex` guards both other fields. `next` only counts up, so a destroyed id is not handed out
// again until the test reset; the first id is 0, which is therefore a valid texture.
struct TextureIds {
  std::mutex mutex;
  std::int32_t next = 0;
  std::unordered_set<std::int32_t> live;
};

TextureIds& texture_ids() {
  static TextureIds t;
  return t;
}

// The staging copy of a texture's bytes, one per thread: the back-end keeps its own copy.
std::vector<char>& staging_buffer() {
  thread_local std::vector<char> buffer;
  return buffer;
}

// Copies `count` bytes from console RAM (the range was checked by the caller).
void stage(const std::uint8_t* rdram, std::uint32_t address, std::size_t count) {
  std::vector<char>& buffer = staging_buffer();
  // Resizes to exactly `count`, so nothing of a longer earlier texture remains; a count of 0
  // leaves the buffer empty.
  buffer.assign(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    buffer[i] = static_cast<char>(kit::load_u8(rdram, address + static_cast<std::uint32_t>(i)));
  }
}

void tarvoui_create_texture_rgba32(std::uint8_t* rdram, cpu_context* ctx) {
  const std::uint32_t address = kit::reg_u32(ctx, kit::a0);
  const std::uint32_t width = kit::reg_u32(ctx, kit::a1);
  const std::uint32_t height = kit::reg_u32(ctx, kit::a2);
  // In 64 bits: a 32-bit product would wrap for large sizes and copy too little.
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * 4u;
  // The byte count must fit in 32 bits: 65536 by 16384 pixels need 2^32 bytes and are refused,
  // where a 32-bit product would have come out as 0.
  if (width == 0 || height == 0 || bytes > 0xFFFFFFFFull) {
    mod_fatal("tarvoui_create_texture_rgba32", __LINE__,
              "Fatal error in mod - attempted to create texture with invalid dimensions");
  }
  if (!console_range_valid_impl(address, bytes)) {
    mod_fatal("tarvoui_create_texture_rgba32", __LINE__,
              "Fatal error in mod - attempted to create texture from outside console memory");
  }
  const std::int32_t id = allocate_mod_texture_id();
  stage(rdram, address, static_cast<std::size_t>(bytes));
  // The queue function takes its vector by value, so it gets a copy and the staging buffer keeps
  // its capacity for this thread's next texture.
  queue_image_from_rgba32(mod_texture_name(id), staging_buffer(), width, height);
  kit::set_reg(ctx, kit::v0, static_cast<std::uint32_t>(id));
}

void tarvoui_create_texture_image_bytes(std::uint8_t* rdram, cpu_context* ctx) {
  const std::uint32_t address = kit::reg_u32(ctx, kit::a0);
  const std::uint32_t count = kit::reg_u32(ctx, kit::a1);
  // An empty image passes whatever its address, since no byte of it is read.
  if (count != 0 && !console_range_valid_impl(address, count)) {
    mod_fatal("tarvoui_create_texture_image_bytes", __LINE__,
              "Fatal error in mod - attempted to create texture from outside console memory");
  }
  const std::int32_t id = allocate_mod_texture_id();
  stage(rdram, address, count);
  queue_image_from_bytes(mod_texture_name(id), staging_buffer());
  kit::set_reg(ctx, kit::v0, static_cast<std::uint32_t>(id));
}

void tarvoui_destroy_texture(std::uint8_t*, cpu_context* ctx) {
  const auto id = static_cast<std::int32_t>(kit::reg_u32(ctx, kit::a0));
  const std::string name = mod_texture_name(id);
  TextureIds& t = texture_ids();
  std::lock_guard lock(t.mutex);
  // Erasing is also the existence test, so a second destroy of the same id ends in the fatal
  // error. The lock stays held while the image is released.
  if (t.live.erase(id) == 0) {
    mod_fatal("tarvoui_destroy_texture", __LINE__,
              "Fatal error in mod - attempted to destroy texture that doesn't exist!");
  }
  release_image(name);
}

void tarvoui_create_imageview(std::uint8_t*, cpu_context* ctx) {
  ContextId context{kit::reg_u32(ctx, kit::a0)};
  // Same order as create_widget in mod_api.cpp: the context is checked before the parent is
  // resolved.
  const ResourceId id = context.check_create(true);
  Element* parent = resolve_parent(context, kit::reg_u32(ctx, kit::a1));
  const std::string name = mod_texture_name(static_cast<std::int32_t>(kit::reg_u32(ctx, kit::a2)));
  context.add_resource(id, std::make_unique<Image>(id, parent, name));
  kit::set_reg(ctx, kit::v0, id.id);
}

void tarvoui_set_imageview_texture(std::uint8_t*, cpu_context* ctx) {
  Element* e = resolve_element(kit::reg_u32(ctx, kit::a0), "tarvoui_set_imageview_texture", __LINE__,
                               "Fatal error in mod - attempted to set texture of non-element");
  e->set_src(mod_texture_name(static_cast<std::int32_t>(kit::reg_u32(ctx, kit::a1))));
}

const ModExport image_exports[] = {
    {"tarvoui_create_texture_rgba32", &tarvoui_create_texture_rgba32},
    {"tarvoui_create_texture_image_bytes", &tarvoui_create_texture_image_bytes},
    {"tarvoui_destroy_texture", &tarvoui_destroy_texture},
    {"tarvoui_create_imageview", &tarvoui_create_imageview},
    {"tarvoui_set_imageview_texture", &tarvoui_set_imageview_texture},
};

}  // namespace

std::int32_t allocate_mod_texture_id() {
  TextureIds& t = texture_ids();
  std::lock_guard lock(t.mutex);
  const std::int32_t id = t.next++;
  t.live.insert(id);
  return id;
}

// The id is printed unsigned: 0 gives "?/mod_api/0" and -1 gives "?/mod_api/4294967295". Creation,
// release and image views must all build the name here to meet on the same image.
std::string mod_texture_name(std::int32_t id) { return "?/mod_api/" + std::to_string(static_cast<std::uint32_t>(id)); }

const ModExport* ui_image_exports(std::size_t& count) {
  count = std::size(image_exports);
  return image_exports;
}

void register_ui_image_exports() {
  for (const ModExport& e : image_exports) tarvo::register_base_export(e.name, e.native);
}

// Makes the next id 0 again; images already queued or uploaded are not released.
void reset_mod_textures_for_tests() {
  TextureIds& t = texture_ids();
  std::lock_guard lock(t.mutex);
  t.next = 0;
  t.live.clear();
}

}  // namespace tarvoui
