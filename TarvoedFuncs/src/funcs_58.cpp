// Translated game functions, file 58 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// Start-up step of its module: nothing to do.
TARVO_FUNC(func_800FC140) {}

#include "game_loaders.hpp"
#include "game_script.hpp"

using namespace tarvoed::loaders;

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
    const std::uint32_t known = cached(rdram, ctx, 31, id);
    if (known != 0) return set_ret(ctx, known);
    const std::uint32_t h = load(rdram, ctx, 31, id, 28);
    const std::uint32_t v_count = load_u16(rdram, h + 0x0E), n1 = load_u16(rdram, h + 0x10), n2 = load_u16(rdram, h + 0x12);
    const std::uint32_t slot = frame.addr(0x18), buf = frame.addr(0x20);
    callv(rdram, ctx, func_80080DD4, {slot, v_count, (n1 + n2) & 0xFFFFu});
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
        const std::uint32_t verts = load(rdram, ctx, 50, load_u16(rdram, h + 0x08), v_count * 6);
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
        const std::uint32_t list = load(rdram, ctx, 150, load_u16(rdram, h + 0x0A), n1 * 8);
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
        const std::uint32_t list = load(rdram, ctx, 148, load_u16(rdram, h + 0x0C), n2 * 8);
        store_u16(rdram, k + kCompFlags, static_cast<std::uint16_t>(load_u16(rdram, k + kCompFlags) & ~kFlagTexClass));
        for (std::uint32_t j = 0; j < n2; j = (j + 1) & 0xFFFFu) {
            const std::uint32_t e = list + 8 * j;
            const std::uint16_t eid = load_u16(rdram, e), kind = load_u16(rdram, e + 2);
            std::uint32_t code = 0, element = 0;
            if (eid != kNoId && kind == 25) {
                element = callv(rdram, ctx, func_800FA714, {eid});
                code = 3;
                if (load_u16(rdram, element + 0x14) & 0x8)
                    store_u16(rdram, k + kCompFlags, static_cast<std::uint16_t>(load_u16(rdram, k + kCompFlags) | kFlagDecal));
            } else if (eid != kNoId && kind == 24) {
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
