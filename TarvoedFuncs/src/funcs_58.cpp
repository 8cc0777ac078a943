// Translated game functions, file 58 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// Start-up step of its module: nothing to do.
TARVO_FUNC(func_800FC140) {}

#include "game_builders.hpp"
#include "game_script.hpp"

using namespace tarvoed::builders;

// ---------------------------------------------------------------------------------------
// Composite builder: kind 31 with its vertices and typed element slots.

namespace {

constexpr std::uint32_t kCompVerts = 0x00, kCompCodes = 0x0C, kCompElems = 0x10, kCompMode = 0x24, kCompDivisor = 0x28,
                        kCompFar = 0x2C, kCompField30 = 0x30, kCompFlags = 0x32, kCompField3C = 0x3C, kCompGroups = 0x40;
constexpr std::uint16_t kFlagTexClass = 0x4000, kFlagDecal = 0x100;

bool nonzero_float(float v) { return !(v == 0.0f); }

// The per-triangle normals of a mesh element, written into its (new) normal array.
void mesh_normals(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t composite, std::uint32_t mesh, std::uint32_t out,
                  std::uint32_t buf) {
    const std::uint32_t count = load_u16(rdram, mesh + 0x06);
    const std::uint32_t tris = load_u32(rdram, mesh + 0x0C);
    float v[3][3];
    for (std::uint32_t t = 0; t < count; ++t) {
        for (int k = 0; k < 3; ++k) {
            callv(rdram, ctx, func_80080E64, {composite, buf, load_u32(rdram, tris + 12 * t + 4 * k)});
            for (int c = 0; c < 3; ++c) v[k][c] = load_f32(rdram, buf + 4 * c);
        }
        const float ax = v[1][0] - v[0][0], ay = v[1][1] - v[0][1], az = v[1][2] - v[0][2];
        const float bx = v[2][0] - v[1][0], by = v[2][1] - v[1][1], bz = v[2][2] - v[1][2];
        float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        if (nx == 0.0f && ny == 0.0f && nz == 0.0f) {
            nz = 1.0f;
        } else {
            const float len = tarvoed::script::game_sqrt(rdram, ctx, (ny * ny + nx * nx) + nz * nz);
            if (len != 0.0f) {
                const float inv = 1.0f / len;
                nx = nx * inv;
                ny = ny * inv;
                nz = nz * inv;
            }
        }
        store_f32(rdram, out + 12 * t, nx);
        store_f32(rdram, out + 12 * t + 4, ny);
        store_f32(rdram, out + 12 * t + 8, nz);
    }
}

}  // namespace

// Sets the texture-class flag of a composite for textures of classes 2 to 6 and 9.
TARVO_FUNC(func_800FABA0) {
    const std::uint32_t composite = arg_u32(ctx, 0), texture = arg_u32(ctx, 1);
    const std::uint32_t c = load_u16(rdram, texture + 0x12) & 0x0F00u;
    if (c == 0x200 || c == 0x300 || c == 0x400 || c == 0x500 || c == 0x600 || c == 0x900)
        store_u16(rdram, composite + kCompFlags, static_cast<std::uint16_t>(load_u16(rdram, composite + kCompFlags) | kFlagTexClass));
}

// The texture-class flag over a material's single texture or its texture list. An element
// without a material (raw id none) is skipped here instead of being read at address 0.
TARVO_FUNC(func_800FAC18) {
    const std::uint32_t composite = arg_u32(ctx, 0), material = arg_u32(ctx, 1);
    if (material == 0) return;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t single = load_u32(rdram, material + 0x1C);
    if (single != 0) {
        callv(rdram, ctx, func_800FABA0, {composite, single});
        return;
    }
    const std::uint32_t list = load_u32(rdram, material + 0x20);
    if (list == 0) return;
    for (std::uint32_t k = 0; k < load_u16(rdram, list + 0x08); ++k)
        callv(rdram, ctx, func_800FABA0, {composite, load_u32(rdram, load_u32(rdram, list) + 4 * k)});
}

// Builds (once) the composite of kind 31 for the id in a0. The element arrays are sized for
// both lists even when the header has no vertices: the game's own call sizes them for the
// second list alone then, while the first list still fills its slots.
TARVO_FUNC(func_800FACB8) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x48);
    const std::uint32_t known = resident(rdram, ctx, 31, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t h = load_def(rdram, ctx, 31, id, 28);
    const std::uint32_t v_count = load_u16(rdram, h + 0x0E), n1 = load_u16(rdram, h + 0x10), n2 = load_u16(rdram, h + 0x12);
    const std::uint32_t slot = frame.addr(0x18), buf = frame.addr(0x20);
    callv(rdram, ctx, func_80080DD4, {slot, v_count, n1 + n2});
    const std::uint32_t k = load_u32(rdram, slot);
    const float far = load_f32(rdram, h + 0x04), divisor = load_f32(rdram, h + 0x00);
    if (nonzero_float(far)) store_f32(rdram, k + kCompFar, far);
    if (nonzero_float(divisor)) store_f32(rdram, k + kCompDivisor, divisor);
    store_u16(rdram, k + kCompField30, load_u16(rdram, h + 0x16));
    store_u16(rdram, k + kCompFlags, load_u16(rdram, h + 0x18));
    const std::uint16_t mode = load_u16(rdram, h + 0x1A);
    store_u32(rdram, k + kCompMode, (mode == 1 || mode == 2) ? mode : 0u);
    store_u32(rdram, k + kCompField3C, load_u16(rdram, h + 0x14));
    callv(rdram, ctx, func_80002354, {31, id, k});

    if (v_count != 0) {
        const std::uint32_t verts = load_def(rdram, ctx, 50, load_u16(rdram, h + 0x08), v_count * 6);
        for (std::uint32_t i = 0; i < v_count; ++i) {
            for (std::uint32_t c = 0; c < 3; ++c) {
                const float value = static_cast<float>(load_s16(rdram, verts + 6 * i + 2 * c));
                store_f32(rdram, buf + 4 * c, value / load_f32(rdram, k + kCompDivisor));
            }
            callv(rdram, ctx, func_80080E34, {k, buf, i});
        }
        release(rdram, ctx, verts);
    }

    if (n1 != 0) {
        const std::uint32_t list = load_def(rdram, ctx, 150, load_u16(rdram, h + 0x0A), n1 * 8);
        for (std::uint32_t s = 0; s < n1; s = (s + 1) & 0xFFFFu) {
            const std::uint32_t e = list + 8 * s;
            const std::uint16_t eid = load_u16(rdram, e), kind = load_u16(rdram, e + 2), group = load_u16(rdram, e + 4);
            std::uint32_t code = 0, element = 0;
            switch (kind) {
                case 149: element = callv(rdram, ctx, func_800FA4D4, {eid}); code = 1; break;
                case 25: element = callv(rdram, ctx, func_800FA714, {eid}); code = 3; break;
                case 28: element = callv(rdram, ctx, func_800FAA7C, {eid}); code = 5; break;
                case 26: element = callv(rdram, ctx, func_800FA80C, {eid}); code = 7; break;
                case 27: element = callv(rdram, ctx, func_800FA950, {eid}); code = 8; break;
                default: break;
            }
            if (code == 1 && load_u32(rdram, element + 0x14) == 0) {
                const std::uint32_t normals = zalloc(rdram, ctx, load_u16(rdram, element + 0x06) * 12u);
                store_u32(rdram, element + 0x14, normals);
                mesh_normals(rdram, ctx, k, element, normals, buf);
            }
            store_u32(rdram, load_u32(rdram, k + kCompCodes) + 4 * s, code);
            store_u32(rdram, load_u32(rdram, k + kCompElems) + 4 * s, element);
            if (group != 0) {
                callv(rdram, ctx, func_80081E20, {k, s, group});
                if (load_s32(rdram, k + kCompGroups) < static_cast<std::int32_t>(group) + 1)
                    store_u32(rdram, k + kCompGroups, group + 1u);
            }
        }
        release(rdram, ctx, list);
    }

    if (n2 != 0) {
        const std::uint32_t list = load_def(rdram, ctx, 148, load_u16(rdram, h + 0x0C), n2 * 8);
        store_u16(rdram, k + kCompFlags, static_cast<std::uint16_t>(load_u16(rdram, k + kCompFlags) & ~kFlagTexClass));
        for (std::uint32_t j = 0; j < n2; j = (j + 1) & 0xFFFFu) {
            const std::uint32_t e = list + 8 * j;
            const std::uint16_t eid = load_u16(rdram, e), kind = load_u16(rdram, e + 2);
            std::uint32_t code = 0, element = 0;
            if (eid != kNone && kind == 25) {
                element = callv(rdram, ctx, func_800FA714, {eid});
                code = 3;
                if (load_u16(rdram, element + 0x14) & 0x8)
                    store_u16(rdram, k + kCompFlags, static_cast<std::uint16_t>(load_u16(rdram, k + kCompFlags) | kFlagDecal));
            } else if (eid != kNone && kind == 24) {
                element = callv(rdram, ctx, func_800FA608, {eid});
                code = 128;
            }
            if (code != 0) callv(rdram, ctx, func_800FAC18, {k, load_u32(rdram, element)});
            const std::uint32_t at = (n1 + j) & 0xFFFFu;
            store_u32(rdram, load_u32(rdram, k + kCompCodes) + 4 * at, code);
            store_u32(rdram, load_u32(rdram, k + kCompElems) + 4 * at, element);
        }
        release(rdram, ctx, list);
    }

    release(rdram, ctx, h);
    callv(rdram, ctx, func_80081768, {k});
    set_ret(ctx, k);
}

// ---------------------------------------------------------------------------------------
// Element loaders: meshes, triangle arrays and the other element kinds of a composite.

namespace {

constexpr std::uint32_t kDefaultKind23 = 0x800FD0A0u;  // overlay data named by empty kind-23 data
constexpr std::uint32_t kKind25Scale = 0x800FDB70u;   // double divisor of the kind-25 floats

// A raw block of `size` bytes copied into a new record of the second data heap (kinds 22, 23).
void copied_block(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind) {
    const std::uint32_t size = arg_u32(ctx, 0);
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t known = resident(rdram, ctx, kind, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t record = callv(rdram, ctx, func_80080218, {size});
    const std::uint32_t raw = register_def(rdram, ctx, kind, id, record, size);
    callv(rdram, ctx, func_8000C12C, {record, raw, size});
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

// Kinds 26 and 27: an array of n 12-byte entries filled from a sub-list.
void entry_list(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t kind, std::uint32_t list_kind, std::uint32_t stride) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x30);
    const std::uint32_t known = resident(rdram, ctx, kind, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t record = zalloc(rdram, ctx, 12);
    const std::uint32_t raw = register_def(rdram, ctx, kind, id, record, 4);
    const std::uint32_t n = load_u16(rdram, raw + 2);
    const std::uint32_t array = zalloc(rdram, ctx, n * 12);
    store_u32(rdram, record + 0x04, n);
    store_u32(rdram, record + 0x00, array);
    if (n != 0) {
        const std::uint32_t list = load_def(rdram, ctx, list_kind, load_u16(rdram, raw), n * stride);
        for (std::uint32_t k = 0; k < load_u16(rdram, raw + 2); k = (k + 1) & 0xFFFFu) {
            const std::uint32_t src = list + stride * k, dst = array + 12 * k;
            if (kind == 26) {
                store_u32(rdram, dst + 0, load_u32(rdram, src));
                store_u32(rdram, dst + 4, callv(rdram, ctx, func_800FB3A8, {load_u16(rdram, src + 4)}));
                store_u32(rdram, dst + 8, load_u16(rdram, src + 6));
            } else {
                store_u32(rdram, dst + 0, load_u16(rdram, src + 2));
                store_u32(rdram, dst + 4, load_u16(rdram, src + 4));
                store_u32(rdram, dst + 8, callv(rdram, ctx, func_800FB3A8, {load_u16(rdram, src)}));
            }
        }
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

}  // namespace

// The triangle array (kind 42) of a mesh: three u16 indices a triangle, widened to words.
TARVO_FUNC(func_800FA29C) {
    const std::uint32_t mesh = arg_u32(ctx, 0);
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t known = resident(rdram, ctx, 42, id);
    store_u32(rdram, mesh + 0x0C, known);
    if (known != 0) return;
    const std::uint32_t count = load_u32(rdram, mesh + 0x04);
    const std::uint32_t array = zalloc(rdram, ctx, count * 12);
    store_u32(rdram, mesh + 0x0C, array);
    const std::uint32_t raw = register_def(rdram, ctx, 42, id, array, count * 6);
    for (std::uint32_t i = 0; i < count; i = (i + 1) & 0xFFFFu)
        for (std::uint32_t c = 0; c < 3; ++c) store_u32(rdram, array + 12 * i + 4 * c, load_u16(rdram, raw + 6 * i + 2 * c));
    release(rdram, ctx, raw);
}

// Kind 22: a0 bytes of raw data, id in a1.
TARVO_FUNC(func_800FA3A4) { copied_block(rdram, ctx, 22); }

// Kind 23: a0 bytes of raw data, id in a1.
TARVO_FUNC(func_800FA43C) { copied_block(rdram, ctx, 23); }

// A mesh element (kind 149): made anew each call, with its triangles and shading source.
TARVO_FUNC(func_800FA4D4) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t mesh = zalloc(rdram, ctx, 40);
    const std::uint32_t r = load_def(rdram, ctx, 149, id, 12);
    store_u32(rdram, mesh + 0x04, load_u16(rdram, r + 0x06));
    for (std::uint32_t off : {0x08u, 0x0Cu, 0x10u, 0x14u}) store_u32(rdram, mesh + off, 0);
    if (load_u32(rdram, mesh + 0x04) != 0 && load_u16(rdram, r + 0x02) != kNone)
        callv(rdram, ctx, func_800FA29C, {mesh, load_u16(rdram, r + 0x02)});
    const std::uint16_t source = load_u16(rdram, r + 0x00);
    if (source != kNone) {
        switch (load_u16(rdram, r + 0x0A)) {
            case 32: store_u32(rdram, mesh, callv(rdram, ctx, func_800FB3A8, {source})); break;
            case 34: {
                const std::uint32_t holder = callv(rdram, ctx, func_80094BE0, {});
                const std::uint32_t material = callv(rdram, ctx, func_800F9FF4, {load_u16(rdram, r + 0x00)});
                callv(rdram, ctx, func_80094C34, {holder, material});
                store_u32(rdram, mesh, holder);
                break;
            }
            case 0: store_u32(rdram, mesh, 0); break;
            default: idle_loop(rdram);
        }
    }
    if (load_u16(rdram, r + 0x04) != kNone) store_u32(rdram, mesh, callv(rdram, ctx, func_800FCAA8, {load_u16(rdram, r + 0x04)}));
    release(rdram, ctx, r);
    set_ret(ctx, mesh);
}

// Kind 24: material, kind-22 and kind-23 data and the number of 16-byte kind-22 units.
TARVO_FUNC(func_800FA608) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t known = resident(rdram, ctx, 24, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t record = zalloc(rdram, ctx, 16);
    const std::uint32_t raw = register_def(rdram, ctx, 24, id, record, 10);
    const std::uint16_t mat = load_u16(rdram, raw);
    store_u32(rdram, record + 0x00, mat != kNone ? callv(rdram, ctx, func_800F9FF4, {mat}) : 0u);
    const std::uint16_t id22 = load_u16(rdram, raw + 4), size22 = load_u16(rdram, raw + 8);
    store_u32(rdram, record + 0x04, (id22 != kNone && size22 != 0) ? callv(rdram, ctx, func_800FA3A4, {size22, id22}) : 0u);
    const std::uint16_t id23 = load_u16(rdram, raw + 2), size23 = load_u16(rdram, raw + 6);
    std::uint32_t data23 = 0;
    if (id23 != kNone) data23 = size23 != 0 ? callv(rdram, ctx, func_800FA43C, {size23, id23}) : kDefaultKind23;
    store_u32(rdram, record + 0x08, data23);
    store_u32(rdram, record + 0x0C, load_u16(rdram, raw + 8) >> 4);
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

// Kind 25: two scaled floats, a material, a word and the mode flag.
TARVO_FUNC(func_800FA714) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t known = resident(rdram, ctx, 25, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t record = zalloc(rdram, ctx, 24);
    const std::uint32_t raw = register_def(rdram, ctx, 25, id, record, 16);
    store_f32(rdram, record + 0x04, static_cast<float>(static_cast<double>(load_f32(rdram, raw)) / load_f64(rdram, kKind25Scale)));
    store_f32(rdram, record + 0x08, static_cast<float>(static_cast<double>(load_f32(rdram, raw + 4)) / load_f64(rdram, kKind25Scale)));
    const std::uint16_t mat = load_u16(rdram, raw + 8);
    store_u32(rdram, record + 0x00, mat != kNone ? callv(rdram, ctx, func_800F9FF4, {mat}) : 0u);
    store_u32(rdram, record + 0x10, load_u16(rdram, raw + 0x0A));
    const std::uint16_t mode = load_u16(rdram, raw + 0x0C);
    store_u16(rdram, record + 0x14, mode == 1 ? 1 : mode == 2 ? 8 : 0);
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

// Kind 26: entries of (word, kind-32 record, u16) from a kind-85 list.
TARVO_FUNC(func_800FA80C) { entry_list(rdram, ctx, 26, 85, 8); }

// Kind 27: entries of (u16, u16, kind-32 record) from a kind-84 list.
TARVO_FUNC(func_800FA950) { entry_list(rdram, ctx, 27, 84, 6); }

// Kind 28: a word, a kind-32 record and m words from a kind-87 list. Without a kind-32 id the
// game builds a default record and stores it through the still-empty word +0x08 (address 0);
// here +0x08 stays 0.
TARVO_FUNC(func_800FAA7C) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t known = resident(rdram, ctx, 28, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t record = zalloc(rdram, ctx, 20);
    const std::uint32_t raw = register_def(rdram, ctx, 28, id, record, 12);
    store_u32(rdram, record + 0x00, load_u32(rdram, raw));
    const std::uint16_t id32 = load_u16(rdram, raw + 6);
    if (id32 != kNone) store_u32(rdram, record + 0x08, callv(rdram, ctx, func_800FB3A8, {id32}));
    const std::uint32_t m = load_u16(rdram, raw + 8);
    store_u32(rdram, record + 0x0C, m);
    const std::uint32_t words = zalloc(rdram, ctx, 4 * m);
    store_u32(rdram, record + 0x04, words);
    if (m != 0) {
        const std::uint32_t list = load_def(rdram, ctx, 87, load_u16(rdram, raw + 4), m * 2);
        for (std::uint32_t i = 0; i < m; ++i) store_u32(rdram, words + 4 * i, load_u16(rdram, list + 2 * i));
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

// Kind 32: material, kind-37 and kind-33 records and a raw id, each skipped when none.
TARVO_FUNC(func_800FB3A8) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t known = resident(rdram, ctx, 32, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t record = callv(rdram, ctx, func_80094BE0, {});
    const std::uint32_t raw = register_def(rdram, ctx, 32, id, record, 8);
    std::uint16_t v = load_u16(rdram, raw);
    if (v != kNone) callv(rdram, ctx, func_80094C34, {record, callv(rdram, ctx, func_800F9FF4, {v})});
    v = load_u16(rdram, raw + 2);
    if (v != kNone) callv(rdram, ctx, func_80094C44, {record, callv(rdram, ctx, func_800FBA90, {v})});
    v = load_u16(rdram, raw + 4);
    if (v != kNone) callv(rdram, ctx, func_80094C64, {record, callv(rdram, ctx, func_800FB4A0, {v})});
    v = load_u16(rdram, raw + 6);
    if (v != kNone) callv(rdram, ctx, func_80094C54, {record, v});
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

// Kind 33: the two raw halves, exchanged.
TARVO_FUNC(func_800FB4A0) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t known = resident(rdram, ctx, 33, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t record = callv(rdram, ctx, func_80094DD0, {});
    const std::uint32_t raw = register_def(rdram, ctx, 33, id, record, 4);
    callv(rdram, ctx, func_80094E04, {record, load_u16(rdram, raw + 2)});
    callv(rdram, ctx, func_80094E14, {record, load_u16(rdram, raw)});
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

// Kind 37: the two raw words, copied where the record's accessor points.
TARVO_FUNC(func_800FBA90) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t known = resident(rdram, ctx, 37, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t record = callv(rdram, ctx, func_800BF4F0, {});
    const std::uint32_t raw = register_def(rdram, ctx, 37, id, record, 8);
    const std::uint32_t dst = callv(rdram, ctx, func_800BF510, {record});
    store_u32(rdram, dst, load_u32(rdram, raw));
    store_u32(rdram, dst + 4, load_u32(rdram, raw + 4));
    release(rdram, ctx, raw);
    set_ret(ctx, record);
}

// ---------------------------------------------------------------------------------------
// Material (kind 34) and texture (kind 17) loaders.

namespace {
constexpr std::uint32_t kMaterialHook = 0x800C4428u;
constexpr std::uint32_t kModeWords[3] = {0x4DDC07FEu, 0x4DDC07FCu, 0x49DC07F6u};  // modes 1, 2, 3
}  // namespace

// The texture record of an id, with its info, 128-byte block or palette (each built once).
TARVO_FUNC(func_800F9DDC) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x30);
    const std::uint32_t known = resident(rdram, ctx, 17, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t slot = frame.addr(0x18);
    callv(rdram, ctx, func_8008C0E0, {slot});
    const std::uint32_t tex = load_u32(rdram, slot);
    const std::uint32_t raw = register_def(rdram, ctx, 17, id, tex, 2);
    const std::uint16_t info_id = load_u16(rdram, raw);
    if (info_id != kNone) {
        const std::uint32_t info = load_def(rdram, ctx, 63, info_id, 12);
        store_u8(rdram, tex + 0x11, load_u8(rdram, info + 0x06));
        store_u8(rdram, tex + 0x10, load_u8(rdram, info + 0x07));
        const std::uint16_t flags = load_u16(rdram, info + 0x08);
        store_u16(rdram, tex + 0x12, flags);
        store_u16(rdram, tex + 0x14, load_u16(rdram, info + 0x0A));
        if (flags & 0x2000) {
            const std::uint32_t block = callv(rdram, ctx, func_80080218, {128});
            store_u32(rdram, tex + 0x04, block);
            callv(rdram, ctx, func_80094864, {block, load_u16(rdram, info + 0x04), 18, 128});
        } else {
            store_u32(rdram, tex + 0x0C, 0);
            store_u16(rdram, tex + 0x06, load_u16(rdram, info + 0x04));
            store_u16(rdram, tex + 0x04, load_u16(rdram, info + 0x00));
            const std::uint32_t size = (flags & 1) ? 32 : (flags & 2) ? 512 : 0;
            if (size != 0) {
                const std::uint16_t palette = load_u16(rdram, info + 0x02);
                if (palette == kNone) {
                    store_u32(rdram, tex + 0x00, 0);
                } else {
                    const std::uint32_t shared = resident(rdram, ctx, 21, palette);
                    if (shared != 0) {
                        store_u32(rdram, tex + 0x00, shared);
                    } else {
                        const std::uint32_t block = callv(rdram, ctx, func_80080218, {size});
                        store_u32(rdram, tex + 0x00, block);
                        const std::uint32_t praw = register_def(rdram, ctx, 21, palette, block, size);
                        callv(rdram, ctx, func_8000C12C, {block, praw, size});
                        release(rdram, ctx, praw);
                    }
                }
            }
        }
        release(rdram, ctx, info);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, tex);
}

// The material record of an id: mode word, colour word, texture offsets and its textures.
TARVO_FUNC(func_800F9FF4) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x38);
    const std::uint32_t known = resident(rdram, ctx, 34, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t slot = frame.addr(0x20), word = frame.addr(0x24);
    callv(rdram, ctx, func_80087DF0, {slot});
    const std::uint32_t mat = load_u32(rdram, slot);
    const std::uint32_t raw = register_def(rdram, ctx, 34, id, mat, 20);
    const std::uint16_t code = load_u16(rdram, raw + 0x12);
    const std::uint32_t low = code & 0xFFu;
    if (low >= 1 && low <= 3) callv(rdram, ctx, func_80087ED4, {mat, kModeWords[low - 1]});
    std::uint32_t mode = callv(rdram, ctx, func_80087EDC, {mat, word});
    mode = (code >> 8) != 0 ? (mode | 0x400u) : (mode & ~0x400u);
    callv(rdram, ctx, func_80087ED4, {mat, mode});
    store_u32(rdram, mat + 0x04, load_u32(rdram, raw));
    if (load_u16(rdram, raw + 0x0E) != 0) {
        mode = callv(rdram, ctx, func_80087EDC, {mat, word});
        callv(rdram, ctx, func_80087ED4, {mat, mode | 1u});
        frame.set_arg(rdram, 4, std::bit_cast<std::uint32_t>(neg_s(load_f32(rdram, raw + 0x08))));
        // a1 is not read by the setter.
        callv(rdram, ctx, func_8008C148, {mat, 0, 1, std::bit_cast<std::uint32_t>(neg_s(load_f32(rdram, raw + 0x04)))});
        const std::uint32_t n = load_u16(rdram, raw + 0x0E);
        const std::uint32_t refs = load_def(rdram, ctx, 156, load_u16(rdram, raw + 0x0C), n * 4);
        if (n == 1) {
            store_u32(rdram, mat + 0x1C, callv(rdram, ctx, func_800F9DDC, {load_u16(rdram, refs)}));
        } else {
            const std::uint32_t list = zalloc(rdram, ctx, 12);
            const std::uint32_t addrs = zalloc(rdram, ctx, n * 4);
            const std::uint32_t values = zalloc(rdram, ctx, n * 2);
            store_u32(rdram, list + 0x00, addrs);
            store_u32(rdram, list + 0x04, values);
            store_u32(rdram, mat + 0x20, list);
            for (std::uint32_t k = 0; k < load_u16(rdram, raw + 0x0E); k = (k + 1) & 0xFFFFu) {
                store_u32(rdram, addrs + 4 * k, callv(rdram, ctx, func_800F9DDC, {load_u16(rdram, refs + 4 * k)}));
                store_u16(rdram, values + 2 * k, load_u16(rdram, refs + 4 * k + 2));
            }
            store_u16(rdram, list + 0x08, static_cast<std::uint16_t>(n));
            store_u16(rdram, list + 0x0A, load_u16(rdram, raw + 0x10));
            store_u32(rdram, mat + 0x1C, 0);
        }
        release(rdram, ctx, refs);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, mat);
}

// Runs the hook installed in the word at 0x800C4428 with the caller's arguments (v0 = 0 without one).
TARVO_FUNC(func_800FB380) {
    const std::uint32_t hook = load_u32(rdram, kMaterialHook);
    if (hook == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1 a2 a3
    call_vram(rdram, ctx, hook);
}

// ---------------------------------------------------------------------------------------
// Vector and triple tables, transforms from triples, bound records.

namespace {
constexpr std::uint32_t kVectorTable = 0x80021F70u, kTripleTable = 0x80021F84u;

std::uint32_t triple_at(const std::uint8_t* rdram, std::uint32_t index) { return load_u32(rdram, kTripleTable) + 6 * index; }
std::uint32_t vector_at(const std::uint8_t* rdram, std::uint32_t index) { return load_u32(rdram, kVectorTable) + 12 * index; }

// Applies the triple `index` to the transform: its two rotation triples and its position.
void apply_triple(std::uint8_t* rdram, cpu_context* ctx, StackFrame& frame, std::uint32_t xf, std::uint32_t index) {
    const std::uint32_t v1 = frame.addr(0x18), v2 = frame.addr(0x28), v3 = frame.addr(0x38);
    const std::uint32_t t = triple_at(rdram, index);
    const std::uint16_t t0 = load_u16(rdram, t), t1 = load_u16(rdram, t + 2), t2 = load_u16(rdram, t + 4);
    if (t0 != kNone) {
        callv(rdram, ctx, func_800F9ADC, {t0, v1, v2, v3});
        callv(rdram, ctx, func_8007C6D4, {xf, v1, v2, v3});
    }
    if (t1 != kNone) {
        callv(rdram, ctx, func_800F9ADC, {t1, v1, v2, v3});
        callv(rdram, ctx, func_8007CA1C, {xf, v1, v2, v3});
    }
    if (t2 != kNone) {
        const std::uint32_t v = vector_at(rdram, t2);
        for (std::uint32_t c = 0; c < 12; c += 4) store_u32(rdram, v1 + c, load_u32(rdram, v + c));
        callv(rdram, ctx, func_8007D0B8, {xf, v1});
    }
}
}  // namespace

// A zeroed 24-byte bound record, stored into the slot at a0 and returned.
TARVO_FUNC(func_800F96D0) {
    const std::uint32_t slot = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t bound = zalloc(rdram, ctx, 24);
    store_u32(rdram, slot, bound);
    set_ret(ctx, bound);
}

// The three vectors of triple a0: the first as (x, y, z) into a1, the second as (z, x, y)
// into a2, the third as (y, z, x) into a3.
TARVO_FUNC(func_800F9ADC) {
    const std::uint32_t t = triple_at(rdram, arg_u32(ctx, 0));
    const std::uint32_t out[3] = {arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3)};
    static constexpr std::uint32_t kOrder[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = vector_at(rdram, load_u16(rdram, t + 2 * k));
        for (int c = 0; c < 3; ++c) store_u32(rdram, out[k] + 4 * c, load_u32(rdram, v + 4 * kOrder[k][c]));
    }
}

// A new transform record set from triple a0 (0 when none could be made).
TARVO_FUNC(func_800F9B88) {
    const std::uint32_t index = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x50);
    const std::uint32_t xf = callv(rdram, ctx, func_800A0CF0, {});
    if (xf != 0) apply_triple(rdram, ctx, frame, xf, index);
    set_ret(ctx, xf);
}

// ---------------------------------------------------------------------------------------
// Object resource loaders: kinds 70, 74, 71 and the kind-15 composite sets.

// An object with a transform from a kind-70 resource: its triple, its position and its flag.
TARVO_FUNC(func_800F9270) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x60);
    const std::uint32_t obj = callv(rdram, ctx, func_80033EB4, {});
    store_u8(rdram, obj + 0x04, 0);
    const std::uint32_t xf = load_u32(rdram, obj);
    callv(rdram, ctx, func_8007A938, {xf});
    const std::uint32_t raw = load_def(rdram, ctx, 70, id, 6);
    const std::uint16_t triple = load_u16(rdram, raw), vector = load_u16(rdram, raw + 2);
    if (triple != kNone) {
        const std::uint32_t v1 = frame.addr(0x20), v2 = frame.addr(0x30), v3 = frame.addr(0x40);
        callv(rdram, ctx, func_800F9ADC, {triple, v1, v2, v3});
        callv(rdram, ctx, func_8007C6D4, {xf, v1, v2, v3});
    }
    if (vector != kNone) {
        const std::uint32_t copy = callv(rdram, ctx, func_800F9A68, {vector});
        callv(rdram, ctx, func_8007D0B8, {xf, copy});
        release(rdram, ctx, copy);
    }
    store_u8(rdram, obj + 0x04, static_cast<std::uint8_t>(load_u16(rdram, raw + 4) & 1u));
    release(rdram, ctx, raw);
    set_ret(ctx, obj);
}

// An object of two words from a kind-74 resource, or filled by its own routine when either is 0.
TARVO_FUNC(func_800F9370) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t obj = callv(rdram, ctx, func_8003332C, {});
    const std::uint32_t raw = load_def(rdram, ctx, 74, id, 8);
    const std::uint32_t w0 = load_u32(rdram, raw), w1 = load_u32(rdram, raw + 4);
    if (w0 != 0 && w1 != 0) {
        store_u32(rdram, obj, w0);
        store_u32(rdram, obj + 4, w1);
    } else {
        callv(rdram, ctx, func_800AEAB0, {obj});
    }
    release(rdram, ctx, raw);
    set_ret(ctx, obj);
}

// A draw state from a kind-71 resource; with a kind-4 id its object goes to the word at a3.
TARVO_FUNC(func_800F93F0) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    const std::uint32_t value = arg_u32(ctx, 1), result = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t obj = callv(rdram, ctx, func_800358FC, {});
    const std::uint32_t raw = load_def(rdram, ctx, 71, id, 24);
    const std::uint16_t kind4 = load_u16(rdram, raw + 0x08);
    if (kind4 != kNone) {
        store_u32(rdram, result, callv(rdram, ctx, func_800F67F0, {kind4}));
        store_u32(rdram, obj + 0x04, value & 0xFFFFu);
        store_u32(rdram, obj + 0x00, kind4);
    }
    store_u8(rdram, obj + 0x1D, load_u8(rdram, raw + 0x0B));
    store_u8(rdram, obj + 0x1E, load_u8(rdram, raw + 0x0D));
    store_u8(rdram, obj + 0x1F, load_u8(rdram, raw + 0x0F));
    const std::uint16_t flags = load_u16(rdram, raw + 0x10);
    if (flags & 0x1) store_u32(rdram, obj + 0x0C, 5);
    else if (flags & 0x2) store_u32(rdram, obj + 0x0C, 0);
    if (flags & 0x4) store_u32(rdram, obj + 0x10, 5);
    else if (flags & 0x8) store_u32(rdram, obj + 0x10, 0);
    else if (flags & 0x10) store_u32(rdram, obj + 0x10, 1);
    else if (flags & 0x20) store_u32(rdram, obj + 0x10, 2);
    else if (flags & 0xC0) store_u32(rdram, obj + 0x10, 3);
    store_u8(rdram, obj + 0x24, load_u8(rdram, raw + 0x14));
    store_u32(rdram, obj + 0x20, load_u32(rdram, raw + 0x00));
    store_u32(rdram, obj + 0x18, load_u32(rdram, raw + 0x04));
    store_u8(rdram, obj + 0x26, load_u8(rdram, raw + 0x15));
    store_u8(rdram, obj + 0x27, load_u8(rdram, raw + 0x16));
    store_u8(rdram, obj + 0x2F, load_u8(rdram, raw + 0x17));
    release(rdram, ctx, raw);
    set_ret(ctx, obj);
}

// A plain object of its constructor.
TARVO_FUNC(func_800F9550) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80033754, {});
}

// Builds (once) the kind-15 set of composites for id a0.
TARVO_FUNC(func_800F9570) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x30);
    const std::uint32_t known = resident(rdram, ctx, 15, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t set = callv(rdram, ctx, func_8002D20C, {});
    const std::uint32_t raw = register_def(rdram, ctx, 15, id, set, 4);
    const std::uint32_t n = load_u16(rdram, raw + 2);
    store_u16(rdram, set + 0x08, static_cast<std::uint16_t>(n));
    const std::uint16_t list_id = load_u16(rdram, raw);
    if (list_id != kNone) {
        const std::uint32_t list = load_def(rdram, ctx, 83, list_id, n * 2);
        const std::uint32_t array = callv(rdram, ctx, func_8002E598, {n * 4});
        store_u32(rdram, set + 0x00, array);
        store_u32(rdram, set + 0x04, n);
        for (std::uint32_t k = 0; k < load_u16(rdram, raw + 2); k = (k + 1) & 0xFFFFu) {
            const std::uint16_t member = load_u16(rdram, list + 2 * k);
            std::uint32_t c = 0;
            if (member != kNone) {
                c = callv(rdram, ctx, func_800FACB8, {member});
                callv(rdram, ctx, func_80063B14, {c, 5, 10, 3});
            }
            store_u32(rdram, array + 4 * k, c);
        }
        release(rdram, ctx, list);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, set);
}

// A zeroed 16-byte record, stored into the slot at a0 and returned.
TARVO_FUNC(func_800F971C) {
    const std::uint32_t slot = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t record = zalloc(rdram, ctx, 16);
    store_u32(rdram, slot, record);
    set_ret(ctx, record);
}

// Copies three words from a1 to a0 and stores a2 after them (nothing for a0 = 0).
TARVO_FUNC(func_800F9760) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    if (dst == 0) return;
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, dst + i, load_u32(rdram, src + i));
    store_u32(rdram, dst + 0x0C, arg_u32(ctx, 2));
}

// Always 1.
TARVO_FUNC(func_800F9790) { set_ret(ctx, 1); }

// Start-up step with nothing to do.
TARVO_FUNC(func_800F9A60) {}

// A copy of vector a0 in a 12-byte game-heap block (0 when none); the caller releases it.
TARVO_FUNC(func_800F9A68) {
    const std::uint32_t index = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t block = callv(rdram, ctx, func_80002424, {12, 4});
    if (block != 0) {
        const std::uint32_t v = vector_at(rdram, index);
        for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, block + i, load_u32(rdram, v + i));
    }
    set_ret(ctx, block);
}

// ---------------------------------------------------------------------------------------
// Text table (kind 7) with its code records, and the small loaders of kinds 35 to 39.

namespace {
constexpr std::uint32_t kTextCount = 0x800E2E84u, kTextArray = 0x800E2E88u, kTextIndex = 0x800EBB18u;
constexpr std::uint32_t kPakState = 0x800E2B30u, kPakNoteState = 0x800E2B33u;
constexpr std::uint32_t kCodeText = 0x800FDC00u, kCodeFile = 0x800FDC20u;
constexpr std::uint32_t kOffsetTable35 = 0x80026010u;
constexpr std::uint32_t kDegreesToRadians = 0x3C8EFA35u;  // single-precision immediate
constexpr std::uint32_t kEntrySize = 52, kCodeRecord = 20;

// One code record: its halfword code and the two parameter bytes.
void code_record(std::uint8_t* rdram, std::uint32_t rec, std::uint16_t code, std::uint16_t bytes = 0x00FF) {
    store_u16(rdram, rec + 0x0C, code);
    store_u8(rdram, rec + 0x11, static_cast<std::uint8_t>(bytes >> 8));
    store_u8(rdram, rec + 0x12, static_cast<std::uint8_t>(bytes));
}

// Copies a vector of the kind-35 offset table, or zeros for index 0xFFFF.
void offset_vector(std::uint8_t* rdram, std::uint32_t dst, std::uint16_t index) {
    const std::uint32_t src = load_u32(rdram, kOffsetTable35) + 12u * index;
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, dst + i, index == kNone ? 0u : load_u32(rdram, src + i));
}
}  // namespace

// Starts the deletion of controller-pak note i when it is marked present.
TARVO_FUNC(func_800FB530) {
    const std::uint32_t i = arg_u32(ctx, 0);
    if (load_u8(rdram, kPakNoteState + i) != 1) return set_ret(ctx, 1);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80099CB8, {i});
    store_u8(rdram, kPakNoteState + i, 4);
    store_u8(rdram, kPakState, 2);
    set_ret(ctx, 2);
}

// Writes the code records of the code at a1 from the cursor in the word at a2 and advances it;
// v0 = the halfwords used. 0xF019 stops the game.
TARVO_FUNC(func_800FB58C) {
    const std::uint32_t p = arg_u32(ctx, 1), cursor = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t rec = load_u32(rdram, cursor);
    const std::uint16_t code = load_u16(rdram, p);
    code_record(rdram, rec, code);
    std::uint32_t used = 1, records = 1;
    auto param = [&](std::uint32_t k) { return load_u16(rdram, p + 2 * k); };
    switch (code) {
        case 0xF010:
            for (std::uint32_t k = 1; k <= 4; ++k) code_record(rdram, rec + kCodeRecord * k, param(k));
            used = records = 5;
            break;
        case 0xF011:
        case 0xF012:
        case 0xF013:
        case 0xF014:
            code_record(rdram, rec + kCodeRecord, param(1));
            if (code >= 0xF013) {
                code_record(rdram, rec + 2 * kCodeRecord, param(2), param(3));
                used = 4;
            } else {
                code_record(rdram, rec + 2 * kCodeRecord, param(2));
                used = 3;
            }
            records = 3;
            break;
        case 0xF008:
        case 0xF009:
        case 0xF00A:
        case 0xF00B: {
            const std::uint32_t second = rec + kCodeRecord;
            const std::uint16_t bytes = code >= 0xF00A ? param(2) : 0x00FF;
            store_u32(rdram, second + 0x0C, resident(rdram, ctx, 7, param(1)));
            store_u8(rdram, second + 0x11, static_cast<std::uint8_t>(bytes >> 8));
            store_u8(rdram, second + 0x12, static_cast<std::uint8_t>(bytes));
            used = code >= 0xF00A ? 3 : 2;
            records = 2;
            break;
        }
        case 0xF019:
            callv(rdram, ctx, func_800034F0, {kCodeText, kCodeFile, 235});
            call_func(func_8008498C, rdram, ctx);
            return;
        default: break;
    }
    store_u32(rdram, cursor, rec + kCodeRecord * records);
    set_ret(ctx, used);
}

// Loads every kind-7 entry into the text table and cuts its code string into code records.
TARVO_FUNC(func_800FB7D0) {
    StackFrame frame(ctx, 0x30);
    const std::uint32_t cursor = frame.addr(0x18);
    const std::uint32_t n = callv(rdram, ctx, func_80001838, {7});
    store_u32(rdram, kTextCount, n);
    const std::uint32_t array = callv(rdram, ctx, func_8007A6D8, {n * kEntrySize});
    store_u32(rdram, kTextArray, array);
    for (std::uint32_t m = 0; m < n; ++m) {
        const std::uint32_t e = array + kEntrySize * m;
        store_u32(rdram, e + 0x28, 0xFFFFFFFEu);
        store_u8(rdram, e + 0x30, 1);
        const std::uint32_t r = register_def(rdram, ctx, 7, m, e, 6);
        const std::uint32_t t = load_u16(rdram, r + 2);
        if (t != 0) {
            const std::uint32_t s = load_def(rdram, ctx, 120, load_u16(rdram, r), t * 2);
            store_u32(rdram, e + 0x1C, callv(rdram, ctx, func_8007A6D8, {load_u16(rdram, r + 4) * kCodeRecord}));
            store_u32(rdram, e + 0x18, load_u16(rdram, r + 4));
            store_u32(rdram, cursor, load_u32(rdram, e + 0x1C));
            for (std::uint32_t w = 0; w < t;) w += callv(rdram, ctx, func_800FB58C, {e, s + 2 * w, cursor});
            release(rdram, ctx, s);
        }
        release(rdram, ctx, r);
    }
}

// Fills the table of text-entry addresses at 0x800EBB18 from the id list of the scene data.
TARVO_FUNC(func_800FB930) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t head = load_def(rdram, ctx, 0, 0x8000, 36);
    const std::uint32_t info = load_def(rdram, ctx, 118, load_u16(rdram, head + 4), 4);
    const std::uint32_t n = load_u16(rdram, info + 2);
    if (n != 0) {
        const std::uint32_t ids = load_def(rdram, ctx, 119, load_u16(rdram, info), n * 2);
        for (std::uint32_t k = 0; k < n; ++k) store_u32(rdram, kTextIndex + 4 * k, resident(rdram, ctx, 7, load_u16(rdram, ids + 2 * k)));
        release(rdram, ctx, ids);
    }
    release(rdram, ctx, info);
    release(rdram, ctx, head);
}

// The text entry of id a0.
TARVO_FUNC(func_800FBA20) {
    const std::uint32_t id = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, resident(rdram, ctx, 7, id));
}

// Hands the count of resource 116:0 to the pak-note state set-up.
TARVO_FUNC(func_800FBA44) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t b = load_def(rdram, ctx, 116, 0, 8);
    callv(rdram, ctx, func_8007A368, {static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, b + 2))), 0, 0});
    release(rdram, ctx, b);
}

// Start-up step with nothing to do.
TARVO_FUNC(func_800FBB20) {}

// The record of kind a1 (35 or 36) for id a0, else 0.
TARVO_FUNC(func_800FBB28) {
    const std::uint32_t id = arg_u32(ctx, 0), kind = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (kind == 35) return set_ret(ctx, callv(rdram, ctx, func_800FBB74, {id}));
    if (kind == 36) return set_ret(ctx, callv(rdram, ctx, func_800FBF4C, {id}));
    set_ret(ctx, 0);
}

// Kind 35: flag bits, two groups of words and two vectors of the offset table.
TARVO_FUNC(func_800FBB74) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t known = resident(rdram, ctx, 35, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t rec = callv(rdram, ctx, func_80068968, {1});
    const std::uint32_t raw = register_def(rdram, ctx, 35, id, rec, 36);
    static constexpr std::uint8_t kBitMap[16] = {0, 1, 2, 3, 4, 6, 5, 9, 10, 11, 12, 13, 14, 7, 8, 15};
    const std::uint16_t src = load_u16(rdram, raw + 0x20);
    for (std::uint32_t b = 0; b < 16; ++b) {
        const std::uint32_t bit = 1u << kBitMap[b];
        const std::uint32_t flags = load_u32(rdram, rec + 0x04);
        store_u32(rdram, rec + 0x04, (src >> b) & 1u ? (flags | bit) : (flags & ~bit));
    }
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, rec + 0x08 + 4 * i, load_u32(rdram, raw + 4 * i));
    for (std::uint32_t i = 0; i < 3; ++i) store_u32(rdram, rec + 0x24 + 4 * i, load_u32(rdram, raw + 0x10 + 4 * i));
    const std::uint32_t flags = load_u32(rdram, rec + 0x04);
    store_u32(rdram, rec + 0x04, load_u16(rdram, raw + 0x22) != 0 ? (flags | 0x20000u) : (flags & ~0x20000u));
    offset_vector(rdram, rec + 0x18, load_u16(rdram, raw + 0x1C));
    offset_vector(rdram, rec + 0x30, load_u16(rdram, raw + 0x1E));
    release(rdram, ctx, raw);
    set_ret(ctx, rec);
}

// Kind 36: an angle in degrees turned to radians and two floats.
TARVO_FUNC(func_800FBF4C) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t known = resident(rdram, ctx, 36, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t rec = callv(rdram, ctx, func_80068968, {0});
    const std::uint32_t raw = register_def(rdram, ctx, 36, id, rec, 12);
    store_f32(rdram, rec + 0x08, load_f32(rdram, raw) * std::bit_cast<float>(kDegreesToRadians));
    store_f32(rdram, rec + 0x04, load_f32(rdram, raw + 4));
    store_f32(rdram, rec + 0x0C, load_f32(rdram, raw + 8));
    release(rdram, ctx, raw);
    set_ret(ctx, rec);
}

// Kind 38: a composite placed in the slot its mode names; an unknown mode parks the thread.
TARVO_FUNC(func_800FBFF0) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t known = resident(rdram, ctx, 38, id);
    if (known != 0) return set_ret(ctx, known);
    // The constructor does not read a0.
    const std::uint32_t rec = callv(rdram, ctx, func_8007A780, {});
    const std::uint32_t raw = register_def(rdram, ctx, 38, id, rec, 4);
    const std::uint16_t composite = load_u16(rdram, raw);
    if (composite != kNone) {
        const std::uint32_t c = callv(rdram, ctx, func_800FACB8, {composite});
        switch (load_u16(rdram, raw + 2)) {
            case 1:
                callv(rdram, ctx, func_80063B14, {c, 10, 5, 3});
                callv(rdram, ctx, func_8007A840, {rec, c});
                break;
            case 2: callv(rdram, ctx, func_8007A830, {rec, c}); break;
            case 3: callv(rdram, ctx, func_8007A828, {rec, c}); break;
            case 4: callv(rdram, ctx, func_8007A838, {rec, c}); break;
            default: idle_loop(rdram);
        }
    }
    release(rdram, ctx, raw);
    set_ret(ctx, rec);
}

// Kind 39: a composite and a kind-38 record.
TARVO_FUNC(func_800FC148) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t known = resident(rdram, ctx, 39, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t rec = callv(rdram, ctx, func_8007A860, {});
    const std::uint32_t raw = register_def(rdram, ctx, 39, id, rec, 4);
    const std::uint16_t composite = load_u16(rdram, raw), kind38 = load_u16(rdram, raw + 2);
    if (composite != kNone) store_u32(rdram, rec + 0x00, callv(rdram, ctx, func_800FACB8, {composite}));
    if (kind38 != kNone) store_u32(rdram, rec + 0x04, callv(rdram, ctx, func_800FBFF0, {kind38}));
    release(rdram, ctx, raw);
    set_ret(ctx, rec);
}

// Always 1.
TARVO_FUNC(func_800FC200) { set_ret(ctx, 1); }

// ---------------------------------------------------------------------------------------
// Kind-16 records, game-heap transforms from triples, and the first helpers of kind 40.

// A transform on the game heap set from triple a0 (0 when the allocation gives 0); the caller
// releases it.
TARVO_FUNC(func_800F9CAC) {
    const std::uint32_t index = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x50);
    const std::uint32_t xf = callv(rdram, ctx, func_80002424, {88, 4});
    if (xf == 0) return set_ret(ctx, 0);
    callv(rdram, ctx, func_8007A938, {xf});
    apply_triple(rdram, ctx, frame, xf, index);
    set_ret(ctx, xf);
}

// Builds (once) the 132-byte record of kind 16 for id a0. Bit 15 of raw +0x66 is stored as
// the byte 0 or 1.
TARVO_FUNC(func_800F9798) {
    const std::uint16_t id = static_cast<std::uint16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t known = resident(rdram, ctx, 16, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t slot = frame.addr(0x18);
    callv(rdram, ctx, func_80087258, {slot, 1});
    const std::uint32_t rec = load_u32(rdram, slot);
    const std::uint32_t raw = register_def(rdram, ctx, 16, id, rec, 104);
    callv(rdram, ctx, func_800872B4, {rec, raw + 0x20});
    const std::uint16_t bits = load_u16(rdram, raw + 0x66);
    callv(rdram, ctx, func_800872A0, {rec, static_cast<std::uint32_t>(bits >> 15)});
    store_u32(rdram, rec + 0x24, load_u32(rdram, raw + 0x00));
    store_u32(rdram, rec + 0x20, load_u32(rdram, raw + 0x04));
    callv(rdram, ctx, func_80087494, {rec, load_u32(rdram, raw + 0x08), load_u32(rdram, raw + 0x08)});
    callv(rdram, ctx, func_800872FC, {rec, raw + 0x10});
    static constexpr std::uint32_t kPoints[4][2] = {{0x34, 0x2C}, {0x40, 0x44}, {0x4C, 0x38}, {0x58, 0x50}};
    for (const auto& p : kPoints)
        for (std::uint32_t c = 0; c < 12; c += 4) store_f32(rdram, rec + p[1] + c, neg_s(load_f32(rdram, raw + p[0] + c)));
    const std::uint32_t w = load_u16(rdram, raw + 0x66) & 0xFu;
    if (w >= 1 && w <= 6) store_u8(rdram, rec + 0x02, static_cast<std::uint8_t>(w));
    const std::uint16_t triple = load_u16(rdram, raw + 0x64);
    if (triple != kNone) {
        const std::uint32_t xf = callv(rdram, ctx, func_800F9CAC, {triple});
        callv(rdram, ctx, func_80087344, {rec, xf});
        release(rdram, ctx, xf);
    }
    release(rdram, ctx, raw);
    set_ret(ctx, rec);
}

// A zeroed array of a0 8-byte entries.
TARVO_FUNC(func_800FC208) {
    const std::uint32_t n = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    zalloc(rdram, ctx, n * 8);
}

// Word +0 of the entry at a0 = a1.
TARVO_FUNC(func_800FC224) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

// Word +4 of the entry at a0 = a1.
TARVO_FUNC(func_800FC22C) { store_u32(rdram, arg_u32(ctx, 0) + 4, arg_u32(ctx, 1)); }
