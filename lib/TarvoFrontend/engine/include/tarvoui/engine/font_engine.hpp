#pragma once
// Fonts through FreeType: faces loaded from files, matched by family, weight and style, with
// fallback faces for characters the chosen face lacks, a glyph atlas per face size and kerning.
#include "tarvo/utf8.hpp"
#include "tarvoui/engine/font_metrics.hpp"
#include "tarvoui/engine/geometry.hpp"
#include "tarvoui/engine/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvoui::engine {

// A batch of glyph quads that share one atlas texture.
struct TextGeometry {
    TextureHandle texture = 0;
    std::vector<Vertex> vertices;
    std::vector<int> indices;
};

// Decodes one code point from UTF-8 at pos and advances pos; invalid or truncated sequences
// yield U+FFFD and consume one byte.
using tarvo::utf8_next;

class FontEngine final : public FontMetrics {
public:
    FontEngine();
    ~FontEngine() override;
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    // Loads a font file. Family, weight and style come from the file unless overridden. A
    // fallback face supplies characters that the matched face lacks (in load order). Returns
    // false (and logs nothing itself) when FreeType cannot open the file.
    bool load_face(const std::string& path, bool fallback = false, std::optional<std::string> family = {},
                   std::optional<std::uint16_t> weight = {}, std::optional<FontStyle> style = {});
    bool load_face_from_memory(std::vector<std::uint8_t> bytes, bool fallback = false,
                               std::optional<std::string> family = {}, std::optional<std::uint16_t> weight = {},
                               std::optional<FontStyle> style = {});
    std::size_t face_count() const;

    // FontMetrics.
    FontFaceHandle resolve(const FontRequest& request) override;
    FontFaceMetrics metrics(FontFaceHandle face) override;
    float string_width(FontFaceHandle face, std::string_view utf8, float letter_spacing) override;

    // Describes the face a handle resolved to (for tests and the debug view).
    std::string face_family(FontFaceHandle face) const;
    std::uint16_t face_weight(FontFaceHandle face) const;
    FontStyle face_style(FontFaceHandle face) const;
    int face_pixel_size(FontFaceHandle face) const;
    // Kerning between two characters in pixels (0 when the face has none or they come from
    // different faces).
    float kerning(FontFaceHandle face, char32_t left, char32_t right);

    // Builds glyph quads for a line of text whose baseline starts at origin. Atlas textures are
    // made (or remade after new glyphs were added) through the render interface.
    void generate_text(RenderInterface& render, FontFaceHandle face, std::string_view utf8, Vector2f origin,
                       Colourb colour, float letter_spacing, std::vector<TextGeometry>& out);

    // Releases every atlas texture through the render interface (they are made again on demand).
    void release_textures(RenderInterface& render);
    // Forgets atlas textures without releasing them (the device that held them is gone).
    void forget_textures();

    struct Impl;

private:
    FontFaceHandle resolve_uncached(const FontRequest& request, int pixel_size);

    std::unique_ptr<Impl> impl_;
};

} // namespace tarvoui::engine
