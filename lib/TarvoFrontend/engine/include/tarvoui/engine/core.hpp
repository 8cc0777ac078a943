#pragma once
// Engine-wide services: the installed render and system interfaces, the font engine, and the
// textures that image sources name. Install the interfaces, then initialise; shut down last.
#include "tarvoui/engine/font_engine.hpp"
#include "tarvoui/engine/render_interface.hpp"

#include <optional>
#include <string>

namespace tarvoui::engine {

// Not owned; they must outlive the engine (until shutdown).
void set_render_interface(RenderInterface* render);
RenderInterface* get_render_interface();
void set_system_interface(SystemInterface* system);
SystemInterface* get_system_interface();

// Registers the element kinds of this area (img, svg, input, select, option). Safe to call
// more than once. Returns false when no render interface is installed.
bool initialise();
// Releases every texture the engine made and forgets the interfaces.
void shutdown();

// The engine's font engine (created on first use).
FontEngine& font_engine();
// Loads a font face file into the font engine (regular, bold, fallback...).
bool load_font_face(const std::string& path, bool fallback = false,
                    std::optional<std::uint16_t> weight = {});

// A texture named by an image source. Sources beginning with "?" go to the render interface's
// loader unchanged; other sources are files (PNG or DDS) read and decoded here, then handed
// over as pixels. Failed loads are remembered (ok false) until released.
struct SourceTexture {
    bool ok = false;
    TextureHandle handle = 0;
    int width = 0;
    int height = 0;
};
const SourceTexture& get_source_texture(const std::string& source);
// Releases the texture of one source (it is loaded again when next drawn).
void release_source_texture(const std::string& source);
// Releases every texture: source textures, icon rasters and font atlases. Call with the old
// render interface still installed, e.g. before a device is lost.
void release_all_textures();

// Seconds from the system interface (0 without one).
double elapsed_time();
void log_message(SystemInterface::LogLevel level, const std::string& message);

// Bumped whenever all textures are released, so that elements holding textures make them anew.
unsigned texture_generation();

} // namespace tarvoui::engine
