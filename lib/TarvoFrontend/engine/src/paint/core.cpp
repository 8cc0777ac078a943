/*
 * Holds the engine's process-wide state in one object built on first use: the installed
 * interfaces, the font engine and a cache of image textures keyed by source. The free functions
 * here are the way to it, and none of them takes a lock. The render interface must be installed
 * before initialise() for that call to succeed, and must still be in place at shutdown() for
 * cached textures to be handed back.
 */
#include "tarvoui/engine/core.hpp"

#include "tarvoui/engine/image.hpp"

#include <memory>
#include <unordered_map>

namespace tarvoui::engine {

void register_paint_element_kinds();
void register_event_element_kinds();

namespace {

struct Core {
    // Borrowed pointers: nothing here deletes them, so the installed objects must outlive their
    // use.
    RenderInterface* render = nullptr;
    SystemInterface* system = nullptr;
    std::unique_ptr<FontEngine> fonts;
    // Failed loads are kept too, with ok false, so a bad source is not read again on each lookup.
    std::unordered_map<std::string, SourceTexture> textures;
    unsigned generation = 1;
};

Core& core() {
    static Core c;
    return c;
}

} // namespace

void set_render_interface(RenderInterface* render) { core().render = render; }
RenderInterface* get_render_interface() { return core().render; }
void set_system_interface(SystemInterface* system) { core().system = system; }
SystemInterface* get_system_interface() { return core().system; }

bool initialise() {
    register_paint_element_kinds();
    register_event_element_kinds();
    return core().render != nullptr;
}

// Textures go first, because releasing them needs the render interface cleared below. The font
// engine itself stays alive.
void shutdown() {
    release_all_textures();
    core().render = nullptr;
    core().system = nullptr;
}

FontEngine& font_engine() {
    Core& c = core();
    if (!c.fonts) c.fonts = std::make_unique<FontEngine>();
    return *c.fonts;
}

bool load_font_face(const std::string& path, bool fallback, std::optional<std::uint16_t> weight) {
    const bool ok = font_engine().load_face(path, fallback, {}, weight);
    if (!ok) log_message(SystemInterface::LogLevel::Error, "Failed to load font face \"" + path + "\"");
    return ok;
}

// The reference points into the cache. Later insertions leave it valid, but releasing the source
// does not.
const SourceTexture& get_source_texture(const std::string& source) {
    Core& c = core();
    if (auto it = c.textures.find(source); it != c.textures.end()) return it->second;
    static const SourceTexture none;
    // Nothing is remembered while no render interface is installed: the load is tried again later.
    if (!c.render) return none;
    SourceTexture t;
    if (!source.empty()) {
        // A leading '?' hands the name to the renderer as it is; other sources are read and
        // decoded here.
        if (source[0] == '?') {
            t.ok = c.render->load_texture(t.handle, t.width, t.height, source);
        } else {
            try {
                const Image img = decode_image(read_file_bytes(source));
                t.ok = c.render->generate_texture(t.handle, img.pixels, img.width, img.height);
                t.width = img.width;
                t.height = img.height;
            } catch (const ImageError& e) {
                log_message(SystemInterface::LogLevel::Warning, "Image \"" + source + "\": " + e.what());
            }
        }
        // A failed upload may already have filled in a size, so the entry is reset.
        if (!t.ok) t = SourceTexture{};
    }
    return c.textures.emplace(source, t).first->second;
}

void release_source_texture(const std::string& source) {
    Core& c = core();
    auto it = c.textures.find(source);
    if (it == c.textures.end()) return;
    if (it->second.ok && c.render) c.render->release_texture(it->second.handle);
    c.textures.erase(it);
}

void release_all_textures() {
    Core& c = core();
    if (c.render) {
        for (auto& [name, t] : c.textures) {
            if (t.ok) c.render->release_texture(t.handle);
        }
        if (c.fonts) c.fonts->release_textures(*c.render);
    } else if (c.fonts) {
        c.fonts->forget_textures();
    }
    c.textures.clear();
    // Lets a caller that remembered the earlier number notice that its texture handles are stale.
    ++c.generation;
}

unsigned texture_generation() { return core().generation; }

double elapsed_time() { return core().system ? core().system->elapsed_time() : 0.0; }

void log_message(SystemInterface::LogLevel level, const std::string& message) {
    if (core().system) core().system->log_message(level, message);
}

} // namespace tarvoui::engine
