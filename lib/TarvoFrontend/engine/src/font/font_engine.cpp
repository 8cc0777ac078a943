/*
 * Loads fonts through FreeType, picks a face for a family, size, weight and style request, and
 * turns UTF-8 text into textured quads. Loaded faces become records; resolve ranks them and opens
 * one FreeType face per record and pixel size, whose index plus one is the handle given out.
 * Measuring and drawing share a glyph cache that rasterises a character into atlas pages when it
 * is first asked for. Drawing then uploads changed pages and groups quads by texture. A font must
 * be loaded before resolve can return a non-zero handle.
 */
#include "tarvoui/engine/font_engine.hpp"

#include "tarvoui/engine/image.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>

namespace tarvoui::engine {

namespace {

constexpr int kPageSize = 512;
constexpr int kGlyphPadding = 1;

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, which bytes above 127 become where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"' || s.front() == '\''))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"' || s.back() == '\''))
        s.remove_suffix(1);
    return s;
}

// How far a face's weight is from the wanted one, in the order CSS font matching tries them:
// lower is better.
int weight_rank(int wanted, int have) {
    if (have == wanted) return 0;
    // The 1000 added on the less wanted side puts each weight there behind those on the preferred
    // side, for weights from 1 to 1000. Wanting 400, a 300 face ranks 2 + 100 = 102 and a 700 face
    // 2 + 1000 + 300 = 1302.
    auto lighter_first = [&](int w) { return w < wanted ? (wanted - w) : 1000 + (w - wanted); };
    auto heavier_first = [&](int w) { return w > wanted ? (w - wanted) : 1000 + (wanted - w); };
    // 400 and 500 stand in for each other before anything else is tried; the 2 added below keeps
    // rank 1 free for this pair.
    if (wanted == 400 && have == 500) return 1;
    if (wanted == 500 && have == 400) return 1;
    if (wanted <= 500) return 2 + lighter_first(have);
    return 2 + heavier_first(have);
}

} // namespace

struct FontEngine::Impl {
    // Records are only ever appended, so an index into the list stays valid and can serve as a key
    // for instances.
    struct FaceRecord {
        // FreeType reads from this buffer for as long as a face is open and does not copy it. The
        // faces of one collection file share it.
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        long index = 0;
        std::string family;
        std::string family_lower;
        std::uint16_t weight = 400;
        FontStyle style = FontStyle::Normal;
        bool fallback = false;
    };

    struct Glyph {
        std::size_t owner = 0; // instance holding the bitmap (differs from the asker for fallbacks)
        FT_UInt index = 0;
        float advance = 0;
        int left = 0, top = 0, width = 0, height = 0; // bitmap placement in atlas pixels
        float scale = 1;                              // drawn size per atlas pixel
        // Stays -1 when there is nothing to draw, as for a space or a glyph that failed to load;
        // the advance is then still used for spacing.
        int page = -1;
        int ax = 0, ay = 0; // position in the atlas page
    };

    // An atlas page filled in rows, called shelves: shelf_x and shelf_y mark where the next bitmap
    // goes, and shelf_h is the tallest entry in the current row so far.
    struct Page {
        Image image{kPageSize, kPageSize};
        int shelf_x = 0, shelf_y = 0, shelf_h = 0;
        // Set when pixels change and cleared after an upload attempt; the image stays in memory,
        // so a texture can be rebuilt at any time.
        bool dirty = true;
        TextureHandle texture = 0;
        bool has_texture = false;
    };

    struct Instance {
        std::size_t record = 0;
        int pixel_size = 0;
        float bitmap_scale = 1; // bitmap-only faces: requested size / strike size
        FT_Face face = nullptr;
        FontFaceMetrics metrics;
        bool kerning = false;
        std::unordered_map<char32_t, Glyph> glyphs;
        std::unordered_map<std::uint64_t, float> kerning_cache; // (left index << 32 | right index)
        std::vector<Page> pages;
    };

    FT_Library library = nullptr;
    std::vector<FaceRecord> records;
    // Held by pointer so that an Instance reference survives growth of this vector; glyph() relies
    // on that when a fallback lookup opens another instance.
    std::vector<std::unique_ptr<Instance>> instances;
    std::map<std::pair<std::size_t, int>, std::size_t> instance_by_key;
    // Requests already answered: family text, pixel size, weight and style -> handle.
    std::unordered_map<std::string, FontFaceHandle> resolved;

    Instance* get(FontFaceHandle h) {
        // Handles are index plus one, so 0 is free to mean no face.
        if (h == 0 || h > instances.size()) return nullptr;
        return instances[h - 1].get();
    }

    // Returns the index of the open face for this record and size, opening it on first use, or
    // SIZE_MAX when FreeType cannot open it. Failures are not stored, so a later call tries again.
    std::size_t instance_for(std::size_t record, int px) {
        auto key = std::make_pair(record, px);
        if (auto it = instance_by_key.find(key); it != instance_by_key.end()) return it->second;
        const FaceRecord& r = records[record];
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, r.bytes->data(), static_cast<FT_Long>(r.bytes->size()), r.index, &face)) {
            return SIZE_MAX;
        }
        if (FT_IS_SCALABLE(face)) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
        } else if (face->num_fixed_sizes > 0) {
            // Bitmap-only face: take the strike nearest to the size.
            int best = 0;
            for (int i = 1; i < face->num_fixed_sizes; ++i) {
                // The strict comparison keeps the earlier strike on a tie: for 20 px with strikes
                // of 16 and 24, both 4 away, the one listed first wins.
                if (std::abs(face->available_sizes[i].height - px) < std::abs(face->available_sizes[best].height - px))
                    best = i;
            }
            FT_Select_Size(face, best);
        }
        auto inst = std::make_unique<Instance>();
        // Glyph bitmaps are stored at strike size and shrunk or enlarged when drawn. A request for
        // 32 px served by a 128 px strike gives a scale of 0.25, which the metrics and advances
        // must also be multiplied by.
        if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0 && face->size->metrics.y_ppem > 0) {
            inst->bitmap_scale = static_cast<float>(px) / static_cast<float>(face->size->metrics.y_ppem);
        }
        inst->record = record;
        inst->pixel_size = px;
        inst->face = face;
        inst->kerning = FT_HAS_KERNING(face);
        const FT_Size_Metrics& m = face->size->metrics;
        const float ms = inst->bitmap_scale;
        // FreeType gives these in 1/64 pixel, so 1216 means 19 px. Its descender is negative below
        // the baseline; the sign is flipped to store a positive depth.
        inst->metrics.ascent = static_cast<float>(m.ascender) / 64.0f * ms;
        inst->metrics.descent = -static_cast<float>(m.descender) / 64.0f * ms;
        inst->metrics.line_height = static_cast<float>(m.height) / 64.0f * ms;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // Version 0xFFFF marks a missing table, and sxHeight exists only from version 2 on.
        // FT_MulFix turns font units into 1/64 pixel: a height of 1000 in a 2000-unit em at 20 px
        // gives 640, or 10 px.
        if (os2 && os2->version != 0xFFFF && os2->version >= 2 && os2->sxHeight > 0) {
            inst->metrics.x_height = static_cast<float>(FT_MulFix(os2->sxHeight, m.y_scale)) / 64.0f * ms;
        } else {
            inst->metrics.x_height = inst->metrics.ascent * 0.5f;
        }
        instances.push_back(std::move(inst));
        const std::size_t idx = instances.size() - 1;
        instance_by_key.emplace(key, idx);
        return idx;
    }

    // Places a bitmap in the instance's atlas; false when it cannot be stored.
    bool pack(Instance& inst, int w, int h, int& page, int& x, int& y) {
        // A bitmap that would not fit even on an empty page is refused here, so the new page
        // opened at the end can always hold it.
        if (w + 2 * kGlyphPadding > kPageSize || h + 2 * kGlyphPadding > kPageSize) return false;
        // Each entry takes its size plus one pixel of gap. On a new page a 10 by 12 bitmap lands
        // at (1, 1) and moves shelf_x to 11, so the next one starts at x = 12.
        const int pw = w + kGlyphPadding, ph = h + kGlyphPadding;
        for (std::size_t i = 0; i < inst.pages.size(); ++i) {
            Page& p = inst.pages[i];
            // A full row is closed and the next one starts below its tallest entry. This happens
            // even if the bitmap then proves too tall for the page and goes to a later one.
            if (p.shelf_x + pw > kPageSize) {
                p.shelf_y += p.shelf_h;
                p.shelf_x = 0;
                p.shelf_h = 0;
            }
            if (p.shelf_y + ph + kGlyphPadding <= kPageSize) {
                x = p.shelf_x + kGlyphPadding;
                y = p.shelf_y + kGlyphPadding;
                p.shelf_x += pw;
                p.shelf_h = std::max(p.shelf_h, ph);
                page = static_cast<int>(i);
                return true;
            }
        }
        inst.pages.emplace_back();
        Page& p = inst.pages.back();
        x = kGlyphPadding;
        y = kGlyphPadding;
        p.shelf_x = pw;
        p.shelf_h = ph;
        page = static_cast<int>(inst.pages.size() - 1);
        return true;
    }

    // Loads and rasterises one glyph of this instance into its atlas.
    Glyph load_glyph(std::size_t owner, FT_UInt index) {
        Instance& inst = *instances[owner];
        Glyph g;
        g.owner = owner;
        g.index = index;
        FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT;
        if (FT_HAS_COLOR(inst.face)) flags |= FT_LOAD_COLOR;
        // On failure the glyph keeps zero advance and no page. The caller caches it like any
        // other, so the load is not repeated.
        if (FT_Load_Glyph(inst.face, index, flags)) return g;
        FT_GlyphSlot slot = inst.face->glyph;
        g.scale = inst.bitmap_scale;
        g.advance = static_cast<float>(slot->advance.x) / 64.0f * g.scale;
        const FT_Bitmap& bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        // Blank glyphs such as spaces leave here with their advance but no page.
        if (g.width == 0 || g.height == 0) return g;
        int page = 0, x = 0, y = 0;
        if (!pack(inst, g.width, g.height, page, x, y)) {
            // Too large for a page: the size is cleared so that nothing is drawn, while the
            // advance still moves the text along.
            g.width = g.height = 0;
            return g;
        }
        g.page = page;
        g.ax = x;
        g.ay = y;
        Page& p = inst.pages[static_cast<std::size_t>(page)];
        for (int row = 0; row < g.height; ++row) {
            // Rows are addressed by pitch, since a row can take more bytes than its visible pixels
            // need. The slot's buffer is reused by the next load, so the pixels have to be copied
            // now.
            const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
            for (int col = 0; col < g.width; ++col) {
                std::uint8_t* d = p.image.at(x + col, y + row);
                switch (bm.pixel_mode) {
                case FT_PIXEL_MODE_GRAY:
                    // Coverage goes into alpha and the colour stays white, because the text colour
                    // travels in the vertices that generate_text writes.
                    d[0] = d[1] = d[2] = 255;
                    d[3] = src[col];
                    break;
                case FT_PIXEL_MODE_MONO:
                    d[0] = d[1] = d[2] = 255;
                    // One bit per pixel, highest bit first: column 10 is read from byte 1 with
                    // mask 0x20.
                    d[3] = (src[col / 8] & (0x80 >> (col % 8))) ? 255 : 0;
                    break;
                case FT_PIXEL_MODE_BGRA: {
                    const unsigned char* s = src + col * 4;
                    const unsigned a = s[3];
                    d[3] = static_cast<std::uint8_t>(a);
                    for (int k = 0; k < 3; ++k) {
                        const unsigned v = s[2 - k];
                        // FreeType delivers colour already multiplied by alpha, in BGRA order.
                        // This divides the alpha out with rounding and swaps to RGB: a value of 64
                        // at alpha 128 becomes (16320 + 64) / 128 = 128. Zero alpha is handled
                        // apart to avoid dividing by zero.
                        d[k] = a ? static_cast<std::uint8_t>(std::min(255u, (v * 255 + a / 2) / a)) : 0;
                    }
                    break;
                }
                default: d[3] = 0; break;
                }
            }
        }
        p.dirty = true;
        return g;
    }

    // The glyph for a character as seen from an instance: its own, a fallback face's, or the
    // own face's missing-glyph box.
    const Glyph& glyph(std::size_t idx, char32_t cp) {
        Instance& inst = *instances[idx];
        if (auto it = inst.glyphs.find(cp); it != inst.glyphs.end()) return it->second;
        // Index 0 means the face has no glyph for this character.
        FT_UInt gi = FT_Get_Char_Index(inst.face, cp);
        Glyph g;
        if (gi != 0) {
            g = load_glyph(idx, gi);
        } else {
            bool found = false;
            // Fallback faces are tried in load order at the asker's pixel size, and the first that
            // has the character wins.
            for (std::size_t r = 0; r < records.size() && !found; ++r) {
                if (!records[r].fallback || r == inst.record) continue;
                const std::size_t fb = instance_for(r, inst.pixel_size);
                if (fb == SIZE_MAX) continue;
                const FT_UInt fgi = FT_Get_Char_Index(instances[fb]->face, cp);
                if (fgi == 0) continue;
                // The recursion goes one level deep, since this face is known to have the
                // character. The copy keeps the fallback as owner, so both caches point at the
                // same atlas pixels.
                g = glyph(fb, cp);
                found = true;
            }
            if (!found) g = load_glyph(idx, 0);
        }
        // References to unordered_map elements survive rehashing, which lets callers hold the
        // previous glyph while asking for the next.
        return instances[idx]->glyphs.emplace(cp, g).first->second;
    }

    float kern(const Glyph& a, const Glyph& b) {
        // Glyph indices mean something only within their own face, so a pair that mixes the main
        // face and a fallback gets no kerning.
        if (a.owner != b.owner) return 0;
        Instance& inst = *instances[a.owner];
        if (!inst.kerning || a.index == 0 || b.index == 0) return 0;
        // Both 32-bit indices are packed in order, so the pair (5, 7) has a different key from (7,
        // 5).
        const std::uint64_t key = (static_cast<std::uint64_t>(a.index) << 32) | b.index;
        if (auto it = inst.kerning_cache.find(key); it != inst.kerning_cache.end()) return it->second;
        FT_Vector delta{};
        float k = 0;
        if (!FT_Get_Kerning(inst.face, a.index, b.index, FT_KERNING_DEFAULT, &delta)) {
            k = static_cast<float>(delta.x) / 64.0f;
        }
        // A failed lookup is stored as 0 too and is not asked again.
        inst.kerning_cache.emplace(key, k);
        return k;
    }

    // Adds a record for each face in the data, as a collection file can hold several, and returns
    // true if at least one could be opened. Family, weight and style given by the caller override
    // what the file says, for all faces in it.
    bool add_face(std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool fallback,
                  const std::optional<std::string>& family, std::optional<std::uint16_t> weight,
                  std::optional<FontStyle> style) {
        FT_Face face = nullptr;
        if (bytes->empty() ||
            FT_New_Memory_Face(library, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face)) {
            return false;
        }
        // The first open serves only to read the number of faces; each is then opened by its
        // index.
        const long count = std::max<long>(1, face->num_faces);
        FT_Done_Face(face);
        bool any = false;
        for (long i = 0; i < count; ++i) {
            if (FT_New_Memory_Face(library, bytes->data(), static_cast<FT_Long>(bytes->size()), i, &face)) continue;
            FaceRecord r;
            r.bytes = bytes;
            r.index = i;
            r.family = family ? *family : (face->family_name ? face->family_name : "");
            r.family_lower = lower(r.family);
            r.style = style ? *style : ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? FontStyle::Italic
                                                                                  : FontStyle::Normal);
            if (weight) {
                r.weight = *weight;
            } else {
                const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
                // A weight class outside 1 to 1000 is ignored, and the bold flag then decides
                // between 700 and 400.
                if (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) {
                    r.weight = os2->usWeightClass;
                } else {
                    r.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
                }
            }
            r.fallback = fallback;
            FT_Done_Face(face);
            records.push_back(std::move(r));
            // Only the answers are dropped. Instances stay, so handles given out earlier keep
            // working.
            resolved.clear(); // a new face may match requests better
            any = true;
        }
        return any;
    }
};

FontEngine::FontEngine() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library)) throw std::runtime_error("FreeType could not be initialised");
}

FontEngine::~FontEngine() {
    // Faces must be closed before the library, and while the records still hold their font data.
    // Textures are not released here, as that needs a renderer; call release_textures first.
    for (auto& inst : impl_->instances) {
        if (inst->face) FT_Done_Face(inst->face);
    }
    impl_->instances.clear();
    FT_Done_FreeType(impl_->library);
}

bool FontEngine::load_face(const std::string& path, bool fallback, std::optional<std::string> family,
                           std::optional<std::uint16_t> weight, std::optional<FontStyle> style) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = read_file_bytes(path);
    } catch (const ImageError&) {
        return false;
    }
    return load_face_from_memory(std::move(bytes), fallback, std::move(family), weight, style);
}

bool FontEngine::load_face_from_memory(std::vector<std::uint8_t> bytes, bool fallback,
                                       std::optional<std::string> family, std::optional<std::uint16_t> weight,
                                       std::optional<FontStyle> style) {
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return impl_->add_face(std::move(shared), fallback, family, weight, style);
}

std::size_t FontEngine::face_count() const { return impl_->records.size(); }

FontFaceHandle FontEngine::resolve(const FontRequest& request) {
    auto& recs = impl_->records;
    if (recs.empty()) return 0;
    // The size is rounded, then held between 1 and 2048: 15.6 becomes 16, and 0.2 rounds to 0 and
    // is raised to 1.
    const int px = std::clamp(static_cast<int>(std::lround(request.size)), 1, 2048);
    std::string key(request.family);
    // The separator keeps the family text apart from the size; without it, a family ending in "1"
    // at size 6 would share a key with the shorter name at size 16.
    key += '\0';
    key += std::to_string(px);
    key += ',';
    key += std::to_string(request.weight);
    key += request.style == FontStyle::Italic ? 'i' : 'n';
    if (auto it = impl_->resolved.find(key); it != impl_->resolved.end()) return it->second;
    const FontFaceHandle h = resolve_uncached(request, px);
    // A result of 0 is remembered as well, until another face is added.
    impl_->resolved.emplace(std::move(key), h);
    return h;
}

FontFaceHandle FontEngine::resolve_uncached(const FontRequest& request, int px) {
    auto& recs = impl_->records;
    std::vector<std::size_t> candidates;
    std::string_view families = request.family;
    // Names are tried from left to right, and the search stops at the first that matches a loaded
    // face, so later names count only when earlier ones are absent. Matching ignores case and
    // includes fallback faces.
    while (candidates.empty() && !families.empty()) {
        const std::size_t comma = families.find(',');
        const std::string name = lower(trim(families.substr(0, comma)));
        families = comma == std::string_view::npos ? std::string_view{} : families.substr(comma + 1);
        for (std::size_t i = 0; i < recs.size(); ++i) {
            if (!name.empty() && recs[i].family_lower == name) candidates.push_back(i);
        }
    }
    if (candidates.empty()) {
        // Unknown family: the first loaded regular face's family stands in, so text stays visible.
        std::string_view fam;
        for (const auto& r : recs) {
            if (!r.fallback) {
                fam = r.family_lower;
                break;
            }
        }
        // Reached when all records are fallbacks or the chosen name is empty. Since the name comes
        // from a record, at least that record matches below and the candidate list cannot stay
        // empty.
        if (fam.empty()) fam = recs.front().family_lower;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            if (recs[i].family_lower == fam) candidates.push_back(i);
        }
    }
    std::size_t best = candidates.front();
    auto score = [&](std::size_t i) {
        // The penalty exceeds the largest rank for weights up to 1000, which is 2001, so style is
        // settled before weight. For italic 700, an italic 400 face scores 1302 and beats an
        // upright 700 face at 100000.
        const int style_penalty = recs[i].style == request.style ? 0 : 100000;
        return style_penalty + weight_rank(request.weight, recs[i].weight);
    };
    for (std::size_t i : candidates) {
        // On equal scores the face loaded first is kept.
        if (score(i) < score(best)) best = i;
    }
    const std::size_t idx = impl_->instance_for(best, px);
    return idx == SIZE_MAX ? 0 : idx + 1;
}

FontFaceMetrics FontEngine::metrics(FontFaceHandle face) {
    Impl::Instance* inst = impl_->get(face);
    return inst ? inst->metrics : FontFaceMetrics{};
}

float FontEngine::string_width(FontFaceHandle face, std::string_view utf8, float letter_spacing) {
    if (!impl_->get(face)) return 0;
    const std::size_t idx = face - 1;
    float width = 0;
    const Impl::Glyph* prev = nullptr;
    // The loop has no step of its own; utf8_next must move pos forward.
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = utf8_next(utf8, pos);
        const Impl::Glyph& g = impl_->glyph(idx, cp);
        if (prev) width += impl_->kern(*prev, g);
        // Spacing follows each glyph, the last included. Advances of 8 and 9 with spacing 1 and
        // kerning -0.5 give 18.5. generate_text moves its pen by the same sums, so the two must be
        // changed together.
        width += g.advance + letter_spacing;
        prev = &g;
    }
    return width;
}

std::string FontEngine::face_family(FontFaceHandle face) const {
    auto* inst = impl_->get(face);
    return inst ? impl_->records[inst->record].family : std::string{};
}
std::uint16_t FontEngine::face_weight(FontFaceHandle face) const {
    auto* inst = impl_->get(face);
    return inst ? impl_->records[inst->record].weight : 0;
}
FontStyle FontEngine::face_style(FontFaceHandle face) const {
    auto* inst = impl_->get(face);
    return inst ? impl_->records[inst->record].style : FontStyle::Normal;
}
int FontEngine::face_pixel_size(FontFaceHandle face) const {
    auto* inst = impl_->get(face);
    return inst ? inst->pixel_size : 0;
}

// Looking up the two glyphs also rasterises them into the atlas if they are new.
float FontEngine::kerning(FontFaceHandle face, char32_t left, char32_t right) {
    if (!impl_->get(face)) return 0;
    const Impl::Glyph a = impl_->glyph(face - 1, left);
    const Impl::Glyph& b = impl_->glyph(face - 1, right);
    return impl_->kern(a, b);
}

void FontEngine::generate_text(RenderInterface& render, FontFaceHandle face, std::string_view utf8, Vector2f origin,
                               Colourb colour, float letter_spacing, std::vector<TextGeometry>& out) {
    if (!impl_->get(face)) return;
    const std::size_t idx = face - 1;
    // Glyphs are placed on whole pixels so that they stay crisp.
    const float base_y = std::round(origin.y);
    float pen = origin.x;
    const Impl::Glyph* prev = nullptr;
    // Owner and page are kept as indices because loading a later glyph can add a page and move the
    // vector that holds them.
    struct Quad {
        std::size_t owner;
        int page;
        float x0, y0, x1, y1, u0, v0, u1, v1;
    };
    // Quads are gathered first so that all glyphs are in the atlas before anything is uploaded.
    // The buffer is kept per thread to reuse its memory.
    thread_local std::vector<Quad> quads;
    quads.clear();
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = utf8_next(utf8, pos);
        const Impl::Glyph& g = impl_->glyph(idx, cp);
        if (prev) pen += impl_->kern(*prev, g);
        if (g.page >= 0) {
            // Only the drawn position is rounded, not the pen, so errors do not add up: with
            // advances of 7.4 the glyphs start at 0, 7 and 15.
            const float x0 = std::round(pen) + static_cast<float>(g.left) * g.scale;
            // The top value counts upwards from the baseline while y grows downwards, hence the
            // subtraction: baseline 100 and top 12 give 88.
            const float y0 = base_y - static_cast<float>(g.top) * g.scale;
            constexpr float inv = 1.0f / kPageSize;
            quads.push_back({g.owner, g.page, x0, y0, x0 + static_cast<float>(g.width) * g.scale,
                             y0 + static_cast<float>(g.height) * g.scale, static_cast<float>(g.ax) * inv,
                             static_cast<float>(g.ay) * inv, static_cast<float>(g.ax + g.width) * inv,
                             static_cast<float>(g.ay + g.height) * inv});
        }
        pen += g.advance + letter_spacing;
        prev = &g;
    }
    // Upload pages that gained glyphs, then batch quads per page texture.
    for (const Quad& q : quads) {
        Impl::Page& p = impl_->instances[q.owner]->pages[static_cast<std::size_t>(q.page)];
        // A changed page is uploaded whole in place of its old texture, which may change the
        // handle. Batching therefore waits for the second loop.
        if (p.dirty || !p.has_texture) {
            if (p.has_texture) render.release_texture(p.texture);
            p.has_texture = render.generate_texture(p.texture, p.image.pixels, kPageSize, kPageSize);
            p.dirty = false;
        }
    }
    for (const Quad& q : quads) {
        const Impl::Page& p = impl_->instances[q.owner]->pages[static_cast<std::size_t>(q.page)];
        // Quads whose page failed to upload are left out; the next call that needs the page tries
        // again.
        if (!p.has_texture) continue;
        TextGeometry* geo = nullptr;
        for (auto& g : out) {
            // Batches already in the caller's list are extended when their texture matches.
            if (g.texture == p.texture) geo = &g;
        }
        if (!geo) {
            // Take an emptied batch if the caller passed some back for reuse.
            for (auto& g : out) {
                if (g.indices.empty()) {
                    g.texture = p.texture;
                    geo = &g;
                    break;
                }
            }
        }
        if (!geo) {
            out.push_back(TextGeometry{p.texture, {}, {}});
            geo = &out.back();
        }
        // Indices count from the vertices already in the batch, so the second quad uses 4, 5, 6
        // and 4, 6, 7. Corners run from top left to top right, bottom right and bottom left.
        const int base = static_cast<int>(geo->vertices.size());
        geo->vertices.push_back({q.x0, q.y0, colour, q.u0, q.v0});
        geo->vertices.push_back({q.x1, q.y0, colour, q.u1, q.v0});
        geo->vertices.push_back({q.x1, q.y1, colour, q.u1, q.v1});
        geo->vertices.push_back({q.x0, q.y1, colour, q.u0, q.v1});
        for (int k : {0, 1, 2, 0, 2, 3}) geo->indices.push_back(base + k);
    }
}

// Atlas images and cached glyphs are kept, so the next generate_text uploads the pages it needs
// again.
void FontEngine::release_textures(RenderInterface& render) {
    for (auto& inst : impl_->instances) {
        for (auto& p : inst->pages) {
            if (p.has_texture) render.release_texture(p.texture);
            p.has_texture = false;
        }
    }
}

// Drops the handles without telling a renderer, which suits textures that no longer exist;
// otherwise use release_textures.
void FontEngine::forget_textures() {
    for (auto& inst : impl_->instances) {
        for (auto& p : inst->pages) p.has_texture = false;
    }
}

} // namespace tarvoui::engine
