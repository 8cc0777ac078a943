#pragma once
// Writes what a game puts in console memory for its graphics tasks: display lists in console
// order, vertices, fixed-point matrices, viewports and lights, each at the address given and
// laid out as the console lays it out (big-endian fields, every aligned word kept in host
// order as the console RAM image keeps it). Command encoders for the microcode families
// follow the builder.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "qx64/interpreter/rsp.hpp"
#include "tarvo/rdram.hpp"

namespace qx64test {

struct Cmd {
    std::uint32_t w0, w1;
};

// One 16-byte console vertex.
struct Vertex {
    std::int16_t x = 0, y = 0, z = 0;
    std::uint16_t flag = 0;
    std::int16_t s = 0, t = 0;  // 10.5
    std::uint8_t r = 0, g = 0, b = 0, a = 0xFF;
};

class ConsoleMemoryBuilder {
public:
    explicit ConsoleMemoryBuilder(std::vector<std::uint8_t>& ram) : ram_(ram) {}

    void u8(std::uint32_t address, std::uint8_t v) { tarvo::rdram_write_u8(ram_.data(), vram(address), v); }
    void u16(std::uint32_t address, std::uint16_t v) { tarvo::rdram_write_u16(ram_.data(), vram(address), v); }
    void u32(std::uint32_t address, std::uint32_t v) { tarvo::rdram_write_u32(ram_.data(), vram(address), v); }
    void s16(std::uint32_t address, std::int16_t v) { u16(address, static_cast<std::uint16_t>(v)); }

    // Commands from `address` on, in order; returns the address after the last.
    std::uint32_t list(std::uint32_t address, std::initializer_list<Cmd> cmds) { return list(address, std::vector<Cmd>(cmds)); }
    std::uint32_t list(std::uint32_t address, const std::vector<Cmd>& cmds) {
        for (const Cmd& c : cmds) {
            u32(address, c.w0);
            u32(address + 4, c.w1);
            address += 8;
        }
        return address;
    }

    std::uint32_t vertices(std::uint32_t address, const std::vector<Vertex>& vs) {
        for (const Vertex& v : vs) {
            s16(address + 0, v.x);
            s16(address + 2, v.y);
            s16(address + 4, v.z);
            u16(address + 6, v.flag);
            s16(address + 8, v.s);
            s16(address + 10, v.t);
            u8(address + 12, v.r);
            u8(address + 13, v.g);
            u8(address + 14, v.b);
            u8(address + 15, v.a);
            address += 16;
        }
        return address;
    }

    // Signed 15.16 elements: the 16 integer halves, then the 16 fraction halves, row by row.
    void fixedMatrix(std::uint32_t address, const QX64::Matrix& m) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            for (std::uint32_t j = 0; j < 4; ++j) {
                const auto fixed = static_cast<std::int32_t>(std::lround(static_cast<double>(m.m[i][j]) * 65536.0));
                const auto bits = static_cast<std::uint32_t>(fixed);
                const std::uint32_t k = (4 * i + j) * 2;
                u16(address + k, static_cast<std::uint16_t>(bits >> 16));
                u16(address + 32 + k, static_cast<std::uint16_t>(bits & 0xFFFF));
            }
        }
    }

    // Single-precision floats, one console word each (float matrices and vertex overrides).
    void floats(std::uint32_t address, const std::vector<float>& values) {
        for (const float f : values) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof(bits));
            u32(address, bits);
            address += 4;
        }
    }
    void floatMatrix(std::uint32_t address, const QX64::Matrix& m) {
        for (const auto& row : m.m) {
            floats(address, {row[0], row[1], row[2], row[3]});
            address += 16;
        }
    }

    // Scale and translate as the console keeps them: x and y in quarter pixels, z in depth units.
    void viewport(std::uint32_t address, std::int16_t sx, std::int16_t sy, std::int16_t sz, std::int16_t tx,
                  std::int16_t ty, std::int16_t tz) {
        const std::int16_t v[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
        for (std::uint32_t i = 0; i < 8; ++i) s16(address + 2 * i, v[i]);
    }

    // A directional light: colour, a copy of it, then the direction as signed bytes.
    void light(std::uint32_t address, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::int8_t dx = 0,
               std::int8_t dy = 0, std::int8_t dz = 0) {
        const std::uint8_t bytes[16] = {r, g, b, 0, r, g, b, 0, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy),
                                        static_cast<std::uint8_t>(dz), 0, 0, 0, 0, 0};
        for (std::uint32_t i = 0; i < 16; ++i) u8(address + i, bytes[i]);
    }

private:
    static std::uint32_t vram(std::uint32_t physical) { return tarvo::rdram_base_vram | physical; }
    std::vector<std::uint8_t>& ram_;
};

constexpr std::uint32_t op(std::uint32_t opcode) { return opcode << 24; }

// The commands shared by every family (the RDP's own).
namespace rdp {
constexpr Cmd fillColor(std::uint32_t c) { return {op(0xF7), c}; }
constexpr Cmd primColor(std::uint32_t c) { return {op(0xFA), c}; }
constexpr Cmd fullSync() { return {op(0xE9), 0}; }
constexpr Cmd fillRectangle(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry) {
    return {op(0xF6) | (lrx << 12) | lry, (ulx << 12) | uly};
}
// Texture rectangle: the command and the two that carry s, t and the steps.
inline std::vector<Cmd> textureRectangle(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry,
                                         std::uint32_t tile, std::int16_t s, std::int16_t t, std::int16_t dsdx,
                                         std::int16_t dtdy, std::uint32_t half1 = 0xB4, std::uint32_t half2 = 0xB3) {
    const auto pack = [](std::int16_t a, std::int16_t b) {
        return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(a)) << 16) | static_cast<std::uint16_t>(b);
    };
    return {{op(0xE4) | (lrx << 12) | lry, (tile << 24) | (ulx << 12) | uly}, {op(half1), pack(s, t)},
            {op(half2), pack(dsdx, dtdy)}};
}
// A colour image of 16-bit pixels, `width` wide, at `address`.
constexpr Cmd colorImage16(std::uint32_t width, std::uint32_t address) {
    return {op(0xFF) | (2u << 19) | (width - 1), address};
}
// A scissor over the whole width x height image.
constexpr Cmd scissor(std::uint32_t width, std::uint32_t height) { return {op(0xED), ((width * 4) << 12) | (height * 4)}; }
// One combiner cycle, used for both cycles: colour (a - b) * c + d, alpha likewise.
struct CombineCycle {
    std::uint32_t a, b, c, d, aa, ba, ca, da;
};
constexpr Cmd setCombine(const CombineCycle& c) {
    const std::uint32_t high = (c.a << 20) | (c.c << 15) | (c.aa << 12) | (c.ca << 9) | (c.a << 5) | c.c;
    const std::uint32_t low = (c.b << 28) | (c.b << 24) | (c.aa << 21) | (c.ca << 18) | (c.d << 15) | (c.ba << 12) |
                              (c.da << 9) | (c.d << 6) | (c.ba << 3) | c.da;
    return {op(0xFC) | high, low};
}
// The 64-bit combine mux of the cycle, as the RDP's setCombine takes it.
constexpr std::uint64_t combineMux(const CombineCycle& c) {
    const Cmd cmd = setCombine(c);
    return std::uint64_t(cmd.w0 & 0xFFFFFFu) | (std::uint64_t(cmd.w1) << 32);
}
constexpr CombineCycle ShadeOnly{15, 15, 31, 4, 7, 7, 7, 4};  // (0 - 0) * 0 + shade
constexpr CombineCycle TexelOnly{15, 15, 31, 1, 7, 7, 7, 1};  // (0 - 0) * 0 + texel 0
}  // namespace rdp

// The lists one after the other.
inline std::vector<Cmd> joined(std::initializer_list<std::vector<Cmd>> parts) {
    std::vector<Cmd> all;
    for (const std::vector<Cmd>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Screen units: model x and y in 1/100 of a 320 x 240 screen's half extents, straight to clip
// space. Writes the projection at `mtx`, an identity model view at `mtx + 0x40` and the viewport
// at `vp` that the F3D scene load below reads.
inline void screenUnitsScene(ConsoleMemoryBuilder& memory, std::uint32_t mtx, std::uint32_t vp) {
    QX64::Matrix projection = QX64::Matrix::identity();
    projection.m[0][0] = projection.m[1][1] = projection.m[2][2] = 0.01f;
    memory.fixedMatrix(mtx, projection);
    memory.fixedMatrix(mtx + 0x40, QX64::Matrix::identity());
    memory.viewport(vp, 640, 480, 511, 640, 480, 511);
}
// The vertex of screen pixel (x, y) in screen units.
inline Vertex screenVertex(float x, float y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Vertex v;
    v.x = static_cast<std::int16_t>(std::lround((x - 160.0f) / 160.0f * 100.0f));
    v.y = static_cast<std::int16_t>(std::lround((120.0f - y) / 120.0f * 100.0f));
    v.r = r;
    v.g = g;
    v.b = b;
    return v;
}
// A screen pixel with a colour (channels 0 to 1), and the vertices of such points in screen units.
struct ScreenPoint {
    float x, y;
    float rgb[3];
};
inline std::vector<Vertex> screenVertices(const ScreenPoint* points, std::size_t count) {
    std::vector<Vertex> vertices;
    for (std::size_t i = 0; i < count; ++i) {
        const ScreenPoint& p = points[i];
        vertices.push_back(screenVertex(p.x, p.y, static_cast<std::uint8_t>(p.rgb[0] * 255),
                                        static_cast<std::uint8_t>(p.rgb[1] * 255),
                                        static_cast<std::uint8_t>(p.rgb[2] * 255)));
    }
    return vertices;
}

namespace f3d {
constexpr Cmd vertex(std::uint32_t address, std::uint32_t count, std::uint32_t first) {
    return {op(0x04) | ((count - 1) << 20) | (first << 16) | (count * 16), address};
}
constexpr Cmd triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { return {op(0xBF), (a * 10 << 16) | (b * 10 << 8) | c * 10}; }
constexpr Cmd quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return {op(0xB5), (a * 10 << 24) | (b * 10 << 16) | (c * 10 << 8) | d * 10};
}
// Parameters: bit 0 projection, bit 1 load, bit 2 push.
constexpr Cmd matrix(std::uint32_t address, std::uint32_t params) { return {op(0x01) | (params << 16) | 64, address}; }
constexpr Cmd viewport(std::uint32_t address) { return {op(0x03) | (0x80 << 16) | 16, address}; }
constexpr Cmd light(std::uint32_t n, std::uint32_t address) { return {op(0x03) | ((0x86 + 2 * n) << 16) | 16, address}; }
constexpr Cmd moveWord(std::uint32_t index, std::uint32_t offset, std::uint32_t value) {
    return {op(0xBC) | (offset << 8) | index, value};
}
constexpr Cmd lightCount(std::uint32_t n) { return moveWord(2, 0, (n + 1) * 32 + 0x80000000u); }
constexpr Cmd setGeometryMode(std::uint32_t bits) { return {op(0xB7), bits}; }
constexpr Cmd clearGeometryMode(std::uint32_t bits) { return {op(0xB6), bits}; }
constexpr Cmd end() { return {op(0xB8), 0}; }
// The cycle type of the other modes (0 one cycle, 3 fill).
constexpr Cmd cycleType(std::uint32_t type) { return {op(0xBA) | (20u << 8) | 2u, type << 20}; }
// A width x height colour image of 16-bit pixels at `address` filled with `fill` (both pixels of
// the word), then one-cycle mode again: six commands.
inline std::vector<Cmd> clearedImage(std::uint32_t address, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t fill) {
    return {rdp::colorImage16(width, address), rdp::scissor(width, height), cycleType(3), rdp::fillColor(fill),
            rdp::fillRectangle(0, 0, (width - 1) * 4, (height - 1) * 4), cycleType(0)};
}
// The screen-units scene's matrices and viewport, then `count` vertices from `verts` into slots
// 0 on: four commands.
inline std::vector<Cmd> loadScene(std::uint32_t mtx, std::uint32_t vp, std::uint32_t verts, std::uint32_t count) {
    return {matrix(mtx, 0x3), matrix(mtx + 0x40, 0x2), viewport(vp), vertex(verts, count, 0)};
}
// One-cycle drawing of texel 0 (colour and alpha) into a 320 x 240 16-bit colour image at
// `colorImage`, then an 8 x 8 texture rectangle per entry of `images` (each an 8 x 8 RGBA16 image
// loaded into TMEM first), 16 pixels apart from the left edge.
inline std::vector<Cmd> texturedRectangles(std::uint32_t colorImage, const std::vector<std::uint32_t>& images) {
    const std::uint32_t high = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
    const std::uint32_t low = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (1u << 15) | (7u << 12) |
                              (1u << 9) | (1u << 6) | (7u << 3) | 1u;
    std::vector<Cmd> cmds = {{op(0xFF) | (2u << 19) | 319u, colorImage},
                             {op(0xED), ((320u * 4) << 12) | (240u * 4)},
                             cycleType(0),
                             {op(0xFC) | high, low}};
    std::uint32_t left = 0;
    for (const std::uint32_t image : images) {
        const std::vector<Cmd> load = {{op(0xFD) | (2u << 19) | 7u, image},
                                       {op(0xF5) | (2u << 19), 7u << 24},
                                       {op(0xF3), (7u << 24) | (63u << 12) | 1024u},
                                       {op(0xF5) | (2u << 19) | (2u << 9), (3u << 14) | (3u << 4)},
                                       {op(0xF2), ((7u * 4) << 12) | (7u * 4)}};
        cmds.insert(cmds.end(), load.begin(), load.end());
        const auto rect = rdp::textureRectangle(left * 4, 0, (left + 8) * 4, 32, 0, 0, 0, 1 << 10, 1 << 10);
        cmds.insert(cmds.end(), rect.begin(), rect.end());
        left += 16;
    }
    return cmds;
}
}  // namespace f3d

namespace f3dex {
constexpr Cmd vertex(std::uint32_t address, std::uint32_t count, std::uint32_t first) {
    return {op(0x04) | (first * 2 << 16) | (count << 10) | (count * 16 - 1), address};
}
constexpr Cmd triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { return {op(0xBF), (a * 2 << 16) | (b * 2 << 8) | c * 2}; }
constexpr Cmd branchZ(std::uint32_t slot, std::uint32_t depth) { return {op(0xB0) | (slot * 2), depth}; }
constexpr Cmd rdpHalf1(std::uint32_t w) { return {op(0xB4), w}; }
}  // namespace f3dex

namespace f3dex2 {
constexpr Cmd vertex(std::uint32_t address, std::uint32_t count, std::uint32_t first) {
    return {op(0x01) | (count << 12) | ((first + count) * 2), address};
}
constexpr Cmd triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return {op(0x05) | (a * 2 << 16) | (b * 2 << 8) | c * 2, 0};
}
constexpr Cmd branchZ(std::uint32_t slot, std::uint32_t depth) { return {op(0x04) | (slot * 2), depth}; }
// Parameters: bit 0 push, bit 1 load, bit 2 projection (the command stores push inverted).
constexpr Cmd matrix(std::uint32_t address, std::uint32_t params) { return {op(0xDA) | (0x38 << 16) | (params ^ 1), address}; }
constexpr Cmd viewport(std::uint32_t address) { return {op(0xDC) | (0x08 << 16) | 8, address}; }
constexpr Cmd moveWord(std::uint32_t index, std::uint32_t offset, std::uint32_t value) {
    return {op(0xDB) | (index << 16) | offset, value};
}
constexpr Cmd rdpHalf1(std::uint32_t w) { return {op(0xE1), w}; }
constexpr Cmd end() { return {op(0xDF), 0}; }
}  // namespace f3dex2

}  // namespace qx64test
