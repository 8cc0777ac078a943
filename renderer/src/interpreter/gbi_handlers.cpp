// Command handlers of every microcode family, the shared RDP commands and the extended commands.

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/state.hpp"

namespace QX64 {
namespace {

using DL = DisplayList;

// ---- Shared RDP commands (display-list opcode 0xC0 + id, raw RDP id) ----

void rdpFullSync(State* s, DL**) {
    s->submitDrawCall();
    s->raiseDPInterrupt();
}

void rdpSetKeyGB(State* s, DL** dl) {
    const DL& c = **dl;
    s->rdp->setKeyGB(c.word1Bits(24, 8), c.word1Bits(16, 8), c.word0Bits(12, 12), c.word1Bits(8, 8), c.word1Bits(0, 8));
}

void rdpSetKeyR(State* s, DL** dl) {
    const DL& c = **dl;
    s->rdp->setKeyR(c.word1Bits(8, 8), c.word1Bits(0, 8), c.word1Bits(16, 12));
}

void rdpSetConvert(State* s, DL** dl) {
    const DL& c = **dl;
    const auto k = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    s->rdp->setConvert(k(c.word0Bits(13, 9)), k(c.word0Bits(4, 9)), k((c.word0Bits(0, 4) << 5) | c.word1Bits(27, 5)),
                       k(c.word1Bits(18, 9)), k(c.word1Bits(9, 9)), k(c.word1Bits(0, 9)));
}

void rdpSetScissor(State* s, DL** dl) {
    const DL& c = **dl;
    s->rdp->setScissor(static_cast<std::uint8_t>(c.word1Bits(24, 2)), static_cast<std::int32_t>(c.word0Bits(12, 12)),
                       static_cast<std::int32_t>(c.word0Bits(0, 12)), static_cast<std::int32_t>(c.word1Bits(12, 12)),
                       static_cast<std::int32_t>(c.word1Bits(0, 12)));
}

void rdpSetPrimDepth(State* s, DL** dl) {
    const DL& c = **dl;
    s->rdp->setPrimDepth(static_cast<std::uint16_t>(c.word1Bits(16, 16)), static_cast<std::uint16_t>(c.word1Bits(0, 16)));
}

void rdpSetOtherMode(State* s, DL** dl) {
    const DL& c = **dl;
    s->rdp->setOtherMode(c.word0Bits(0, 24), c.w1);
}

void rdpSetTileSize(State* s, DL** dl) {
    const DL& c = **dl;
    s->rdp->setTileSize(static_cast<std::uint8_t>(c.word1Bits(24, 3)), static_cast<std::uint16_t>(c.word0Bits(12, 12)),
                        static_cast<std::uint16_t>(c.word0Bits(0, 12)), static_cast<std::uint16_t>(c.word1Bits(12, 12)),
                        static_cast<std::uint16_t>(c.word1Bits(0, 12)));
}

void rdpSetTile(State* s, DL** dl) {
    const DL& c = **dl;
    const auto b = [](std::uint32_t v) { return static_cast<std::uint8_t>(v); };
    s->rdp->setTile(b(c.word1Bits(24, 3)), b(c.word0Bits(21, 3)), b(c.word0Bits(19, 2)),
                    static_cast<std::uint16_t>(c.word0Bits(9, 9)), static_cast<std::uint16_t>(c.word0Bits(0, 9)),
                    b(c.word1Bits(20, 4)), b(c.word1Bits(18, 2)), b(c.word1Bits(8, 2)), b(c.word1Bits(14, 4)),
                    b(c.word1Bits(4, 4)), b(c.word1Bits(10, 4)), b(c.word1Bits(0, 4)));
}

struct LoadFields {
    std::uint8_t tile;
    std::uint16_t uls, ult, lrs, lrt;
};
LoadFields loadFields(const DL& c) {
    return LoadFields{static_cast<std::uint8_t>(c.word1Bits(24, 3)), static_cast<std::uint16_t>(c.word0Bits(12, 12)),
                      static_cast<std::uint16_t>(c.word0Bits(0, 12)), static_cast<std::uint16_t>(c.word1Bits(12, 12)),
                      static_cast<std::uint16_t>(c.word1Bits(0, 12))};
}
void rdpLoadTLUT(State* s, DL** dl) {
    const LoadFields f = loadFields(**dl);
    s->rdp->loadTLUT(f.tile, f.uls, f.ult, f.lrs, f.lrt);
}
void rdpLoadBlock(State* s, DL** dl) {
    const LoadFields f = loadFields(**dl);
    s->rdp->loadBlock(f.tile, f.uls, f.ult, f.lrs, f.lrt);
}
void rdpLoadTile(State* s, DL** dl) {
    const LoadFields f = loadFields(**dl);
    s->rdp->loadTile(f.tile, f.uls, f.ult, f.lrs, f.lrt);
}

void rdpSetFillColor(State* s, DL** dl) { s->rdp->setFillColor((*dl)->w1); }
void rdpSetFogColor(State* s, DL** dl) { s->rdp->setFogColor((*dl)->w1); }
void rdpSetBlendColor(State* s, DL** dl) { s->rdp->setBlendColor((*dl)->w1); }
void rdpSetEnvColor(State* s, DL** dl) { s->rdp->setEnvColor((*dl)->w1); }

void rdpSetPrimColor(State* s, DL** dl) {
    const DL& c = **dl;
    s->rdp->setPrimColor(static_cast<std::uint8_t>(c.word0Bits(0, 8)), static_cast<std::uint8_t>(c.word0Bits(8, 5)), c.w1);
}

void rdpSetCombine(State* s, DL** dl) {
    const DL& c = **dl;
    s->rdp->setCombine(static_cast<std::uint64_t>(c.word0Bits(0, 24)) | (static_cast<std::uint64_t>(c.w1) << 32));
}

struct ImageFields {
    std::uint8_t fmt, siz;
    std::uint16_t width;
};
ImageFields imageFields(const DL& c) {
    return ImageFields{static_cast<std::uint8_t>(c.word0Bits(21, 3)), static_cast<std::uint8_t>(c.word0Bits(19, 2)),
                       static_cast<std::uint16_t>(c.word0Bits(0, 12) + 1)};
}

void rdpSetTextureImage(State* s, DL** dl) {
    const ImageFields f = imageFields(**dl);
    s->rdp->setTextureImage(f.fmt, f.siz, f.width, (*dl)->w1);
}
void rdpSetDepthImage(State* s, DL** dl) { s->rdp->setDepthImage((*dl)->w1); }
void rdpSetColorImage(State* s, DL** dl) {
    const ImageFields f = imageFields(**dl);
    s->rdp->setColorImage(f.fmt, f.siz, f.width, (*dl)->w1);
}

// ---- Display-list control ----

constexpr std::size_t MaxReturnDepth = 4096;

void jumpTo(State* s, DL** dl, std::uint32_t segmented, bool push) {
    DL* next = s->jumpCursor(s->rsp->fromSegmented(segmented));
    if (next != nullptr && push) {
        if (s->displayListReturnStack.size() >= MaxReturnDepth) {
            s->warn("display-list calls nest too deeply; the list ends here.");
            next = nullptr;
        } else {
            s->pushDisplayListReturn(*dl);
        }
    }
    *dl = next;
}

void gbiDisplayList(State* s, DL** dl) { jumpTo(s, dl, (*dl)->w1, (*dl)->word0Bits(16, 1) == 0); }
void gbiEndDisplayList(State* s, DL** dl) { *dl = s->popDisplayListReturn(); }
void gbiRdpHalf1(State* s, DL** dl) { s->rdpHalf1 = (*dl)->w1; }
void gbiRdpHalf2(State* s, DL** dl) { s->rdpHalf2 = (*dl)->w1; }

void gbiNoOpOrControl(State* s, DL** dl) {
    const DL& c = **dl;
    if (c.word0Bits(0, 24) != ExtendedGBIMagic) return;
    const std::uint32_t value = c.word1Bits(0, 28);
    switch (c.w1 >> 28) {
    case 0: {
        const std::uint32_t address = s->rsp->fromSegmented(value);
        if (std::uint8_t* word = s->fromRDRAM(address, 4)) {
            const std::uint32_t one = 1;
            std::memcpy(word, &one, sizeof(one));
        } else {
            s->warn("extended-command probe points outside console memory.");
        }
        break;
    }
    case 1:
        s->setExtendedOpcode(static_cast<std::uint8_t>(value & 0xFF));
        break;
    case 2:
        s->clearExtendedOpcode();
        break;
    case 3:
        jumpTo(s, dl, value, true);
        break;
    case 4:
        jumpTo(s, dl, value, false);
        break;
    default:
        break;
    }
}

void gbiLoadUCode(State* s, DL** dl) {
    if (s->interpreter != nullptr) s->interpreter->loadUCodeGBI((*dl)->w1, s->rdpHalf1, false);
}

// ---- RSP state commands ----

void gbiSetImageTexture(State* s, DL** dl) {
    const ImageFields f = imageFields(**dl);
    s->rsp->setTextureImage(f.fmt, f.siz, f.width, (*dl)->w1);
}
void gbiSetImageDepth(State* s, DL** dl) { s->rsp->setDepthImage((*dl)->w1); }
void gbiSetImageColor(State* s, DL** dl) {
    const ImageFields f = imageFields(**dl);
    s->rsp->setColorImage(f.fmt, f.siz, f.width, (*dl)->w1);
}

void f3dClearGeometryMode(State* s, DL** dl) { s->rsp->clearGeometryMode((*dl)->w1); }
void f3dSetGeometryMode(State* s, DL** dl) { s->rsp->setGeometryMode((*dl)->w1); }
void f3dSetOtherModeL(State* s, DL** dl) { s->rsp->setOtherModeL((*dl)->word0Bits(8, 8), (*dl)->word0Bits(0, 8), (*dl)->w1); }
void f3dSetOtherModeH(State* s, DL** dl) { s->rsp->setOtherModeH((*dl)->word0Bits(8, 8), (*dl)->word0Bits(0, 8), (*dl)->w1); }

void f3dTexture(State* s, DL** dl) {
    const DL& c = **dl;
    s->rsp->setTexture(static_cast<std::uint8_t>(c.word0Bits(8, 3)), static_cast<std::uint8_t>(c.word0Bits(11, 3)),
                       static_cast<std::uint8_t>(c.word0Bits(0, 8)), static_cast<std::uint16_t>(c.word1Bits(16, 16)),
                       static_cast<std::uint16_t>(c.word1Bits(0, 16)));
}

void moveWordFog(State* s, std::uint32_t w1) {
    s->rsp->setFogFactors(static_cast<std::int16_t>(w1 >> 16), static_cast<std::int16_t>(w1 & 0xFFFF));
}

template <bool WithFog>
void f3dMoveWord(State* s, DL** dl) {
    const DL& c = **dl;
    const std::uint32_t offset = c.word0Bits(8, 16);
    switch (c.word0Bits(0, 8)) {
    case 2:
        s->rsp->setLightCount(static_cast<std::uint8_t>((c.w1 >> 5) - 1));
        break;
    case 4:
        s->rsp->setClipRatio((offset - 4) >> 3, static_cast<std::int16_t>(c.w1 & 0xFFFF));
        break;
    case 6:
        s->rsp->setSegment(c.word0Bits(10, 4), c.w1);
        break;
    case 10:
        s->rsp->setLightColor(offset >> 5, c.w1);
        break;
    case 8:
        if (WithFog) moveWordFog(s, c.w1);
        break;
    default:
        break;  // lights and vertices are handled with the geometry they feed
    }
}

void f3dMatrix(State* s, DL** dl) { s->rsp->matrix((*dl)->w1, (*dl)->word0Bits(16, 8)); }
void f3dPopMatrix(State* s, DL** dl) {
    if ((*dl)->w1 == 0) s->rsp->popMatrix(1);
}

void f3dMoveMemory(State* s, DL** dl) {
    const DL& c = **dl;
    const std::uint32_t index = c.word0Bits(16, 8);
    if (index == 0x80) {
        s->rsp->setViewport(c.w1);
    } else if (index == 0x82) {
        s->rsp->setLookAt(1, c.w1);
    } else if (index == 0x84) {
        s->rsp->setLookAt(0, c.w1);
    } else if (index >= 0x86 && index <= 0x94 && (index & 1) == 0) {
        s->rsp->setLight((index - 0x86) / 2, c.w1);
    } else if (index == 0x9E) {
        s->rsp->forceMatrix(c.w1);
        if (!s->commandsInside(*dl, 4)) {
            s->warn("a forced matrix runs past the end of console memory; the list ends here.");
            *dl = nullptr;
            return;
        }
        *dl += 3;
    }
}

void f3dex2Matrix(State* s, DL** dl) { s->rsp->matrix((*dl)->w1, (*dl)->word0Bits(0, 8) ^ s->rsp->mtxPushBit); }
void f3dex2PopMatrix(State* s, DL** dl) { s->rsp->popMatrix((*dl)->w1 >> 6); }

void f3dex2MoveMemory(State* s, DL** dl) {
    const DL& c = **dl;
    const std::uint32_t offset = c.word0Bits(8, 8);
    switch (c.word0Bits(0, 8)) {
    case 8:
        s->rsp->setViewport(c.w1);
        break;
    case 10: {
        const std::uint32_t n = (offset & 31) / 3;
        if (((offset >> 1) & 15) < 3) {
            s->rsp->setLookAt(n, c.w1);
        } else {
            s->rsp->setLight(n - 2, c.w1);
        }
        break;
    }
    case 14:
        s->rsp->forceMatrix(c.w1);
        break;
    default:
        break;
    }
}

void f3dex2Special(State* s, DL** dl) {
    if ((*dl)->word0Bits(0, 8) == 1 && s->interpreter != nullptr && s->interpreter->currentGBI != nullptr &&
        s->interpreter->currentGBI->flags.hVariant) {
        s->rsp->computeModelViewProj();
    }
}

void s2dexObjRenderMode(State* s, DL** dl) { s->rsp->setObjRenderMode((*dl)->w1); }

void f3dexTexture2(State* s, DL** dl) {
    const DL& c = **dl;
    s->rsp->setTexture(static_cast<std::uint8_t>(c.word0Bits(8, 3)), static_cast<std::uint8_t>(c.word0Bits(11, 3)),
                       static_cast<std::uint8_t>(c.word0Bits(1, 7)), static_cast<std::uint16_t>(c.word1Bits(16, 16)),
                       static_cast<std::uint16_t>(c.word1Bits(0, 16)));
}

void f3dex2GeometryMode(State* s, DL** dl) { s->rsp->modifyGeometryMode((*dl)->word0Bits(0, 24), (*dl)->w1); }

template <bool WithFog>
void f3dex2MoveWord(State* s, DL** dl) {
    const DL& c = **dl;
    const std::uint32_t offset = c.word0Bits(0, 16);
    switch (c.word0Bits(16, 8)) {
    case 0:
        s->rsp->insertMatrix(static_cast<std::int16_t>(offset), c.w1);
        break;
    case 2:
        s->rsp->setLightCount(static_cast<std::uint8_t>(c.w1 / 24));
        break;
    case 10:
        s->rsp->setLightColor(offset / 24, c.w1);
        break;
    case 12:
        s->rsp->setModelViewProjChanged(c.w1 == 0);
        break;
    case 4:
        s->rsp->setClipRatio((offset - 4) >> 3, static_cast<std::int16_t>(c.w1 & 0xFFFF));
        break;
    case 6:
        s->rsp->setSegment(c.word0Bits(2, 4), c.w1);
        break;
    case 8:
        if (WithFog) moveWordFog(s, c.w1);
        break;
    default:
        break;
    }
}

std::uint32_t f3dex2OtherModeShift(const DL& c) {
    const std::int64_t shift = 31 - std::int64_t{c.word0Bits(0, 8)} - std::int64_t{c.word0Bits(8, 8)};
    return shift < 0 ? 0 : static_cast<std::uint32_t>(shift);
}
void f3dex2SetOtherModeL(State* s, DL** dl) {
    s->rsp->setOtherModeL(f3dex2OtherModeShift(**dl), (*dl)->word0Bits(0, 8) + 1, (*dl)->w1);
}
void f3dex2SetOtherModeH(State* s, DL** dl) {
    s->rsp->setOtherModeH(f3dex2OtherModeShift(**dl), (*dl)->word0Bits(0, 8) + 1, (*dl)->w1);
}
void f3dex2SetOtherMode(State* s, DL** dl) { s->rsp->setOtherMode((*dl)->word0Bits(0, 24), (*dl)->w1); }

// ---- Family set-up ----

void loadMasks(GBI& gbi, bool f3dex2Layout) {
    static constexpr std::uint32_t F3DMasks[11] = {0, 0x1, 0, 0x2, 0, 0x4, 0x2, 0x200, 0x1000, 0x2000, 0x3000};
    static constexpr std::uint32_t F3DEX2Masks[11] = {0, 0x4, 0, 0x2, 0, 0x1, 0, 0x200000, 0x200, 0x400, 0x600};
    const std::uint32_t* masks = f3dex2Layout ? F3DEX2Masks : F3DMasks;
    for (std::uint32_t key = 0; key < 11; ++key) gbi.constants[key] = masks[key];
}

void f3dReset(State* s) {
    s->rsp->lookAt[1] = {0.0f, 1.0f, 0.0f};
    s->rsp->lookAt[0] = {1.0f, 0.0f, 0.0f};
    s->rsp->setFogFactors(256, 0);
}
void f3dex2Reset(State* s) { s->rsp->setClipRatioAll(2); }

void setupF3D(GBI& gbi) {
    loadMasks(gbi, false);
    gbi.taskStartHook = f3dReset;
    gbi.map[0x00] = gbiNoOpOrControl;
    gbi.map[0x01] = f3dMatrix;
    gbi.map[0x03] = f3dMoveMemory;
    gbi.map[0x06] = gbiDisplayList;
    gbi.map[0xBD] = f3dPopMatrix;
    gbi.map[0xB3] = gbiRdpHalf2;
    gbi.map[0xB4] = gbiRdpHalf1;
    gbi.map[0xB6] = f3dClearGeometryMode;
    gbi.map[0xB7] = f3dSetGeometryMode;
    gbi.map[0xB8] = gbiEndDisplayList;
    gbi.map[0xB9] = f3dSetOtherModeL;
    gbi.map[0xBA] = f3dSetOtherModeH;
    gbi.map[0xBB] = f3dTexture;
    gbi.map[0xBC] = f3dMoveWord<true>;
    gbi.map[0xFD] = gbiSetImageTexture;
    gbi.map[0xFE] = gbiSetImageDepth;
    gbi.map[0xFF] = gbiSetImageColor;
}

void setupF3DGE(GBI& gbi) {
    setupF3D(gbi);
    gbi.map[0xBD] = f3dMoveWord<true>;
}

void setupF3DWR(GBI& gbi) {
    setupF3D(gbi);
    gbi.map[0xB2] = gbiRdpHalf2;
    gbi.map[0xB3] = gbiRdpHalf1;
    gbi.map[0xB4] = nullptr;
}

void setupF3DEX(GBI& gbi) {
    setupF3D(gbi);
    gbi.microcodeLoadHook = f3dReset;
    gbi.map[0xAF] = gbiLoadUCode;
}

void setupF3DEX2(GBI& gbi) {
    loadMasks(gbi, true);
    gbi.taskStartHook = f3dex2Reset;
    gbi.microcodeLoadHook = f3dex2Reset;
    gbi.map[0xD5] = f3dex2Special;
    gbi.map[0xD7] = f3dexTexture2;
    gbi.map[0xD8] = f3dex2PopMatrix;
    gbi.map[0xDA] = f3dex2Matrix;
    gbi.map[0xDC] = f3dex2MoveMemory;
    gbi.map[0xD9] = f3dex2GeometryMode;
    gbi.map[0xDB] = f3dex2MoveWord<true>;
    gbi.map[0xDD] = gbiLoadUCode;
    gbi.map[0xDE] = gbiDisplayList;
    gbi.map[0xDF] = gbiEndDisplayList;
    gbi.map[0xE0] = gbiNoOpOrControl;
    gbi.map[0xE1] = gbiRdpHalf1;
    gbi.map[0xE2] = f3dex2SetOtherModeL;
    gbi.map[0xE3] = f3dex2SetOtherModeH;
    gbi.map[0xEF] = f3dex2SetOtherMode;
    gbi.map[0xF1] = gbiRdpHalf2;
    gbi.map[0xFD] = gbiSetImageTexture;
    gbi.map[0xFE] = gbiSetImageDepth;
    gbi.map[0xFF] = gbiSetImageColor;
}

void s2dexReset(State*) {}

void setupS2DEX(GBI& gbi) {
    loadMasks(gbi, false);
    gbi.taskStartHook = s2dexReset;
    gbi.map[0x00] = gbiNoOpOrControl;
    gbi.map[0x06] = gbiDisplayList;
    gbi.map[0xAF] = gbiLoadUCode;
    gbi.map[0xB1] = s2dexObjRenderMode;
    gbi.map[0xB3] = gbiRdpHalf2;
    gbi.map[0xB4] = gbiRdpHalf1;
    gbi.map[0xB8] = gbiEndDisplayList;
    gbi.map[0xB9] = f3dSetOtherModeL;
    gbi.map[0xBA] = f3dSetOtherModeH;
    gbi.map[0xBC] = f3dMoveWord<false>;
    gbi.map[0xE4] = nullptr;  // the object texture rectangle is drawn with the rectangle emitter
    gbi.map[0xFD] = gbiSetImageTexture;
    gbi.map[0xFE] = gbiSetImageDepth;
    gbi.map[0xFF] = gbiSetImageColor;
}

void setupS2DEX2(GBI& gbi) {
    loadMasks(gbi, true);
    gbi.taskStartHook = s2dexReset;
    gbi.microcodeLoadHook = s2dexReset;
    gbi.map[0x0B] = s2dexObjRenderMode;
    gbi.map[0xDB] = f3dex2MoveWord<false>;
    gbi.map[0xDD] = gbiLoadUCode;
    gbi.map[0xDE] = gbiDisplayList;
    gbi.map[0xDF] = gbiEndDisplayList;
    gbi.map[0xE0] = gbiNoOpOrControl;
    gbi.map[0xE1] = gbiRdpHalf1;
    gbi.map[0xE2] = f3dex2SetOtherModeL;
    gbi.map[0xE3] = f3dex2SetOtherModeH;
    gbi.map[0xE4] = nullptr;
    gbi.map[0xEF] = f3dex2SetOtherMode;
    gbi.map[0xF1] = gbiRdpHalf2;
    gbi.map[0xFD] = gbiSetImageTexture;
    gbi.map[0xFE] = gbiSetImageDepth;
    gbi.map[0xFF] = gbiSetImageColor;
}

// ---- Extended commands ----

std::array<GBIFunction, ExtendedCommandCount> extendedTable{};

// The next `count` commands after the cursor, or false (with a notice) when they would lie
// outside console memory; the cursor then ends the walk.
bool takeFollowing(State* s, DL** dl, std::size_t count) {
    if (s->commandsInside(*dl, count + 1)) return true;
    s->warn("an extended command runs past the end of console memory; the list ends here.");
    *dl = nullptr;
    return false;
}

std::int32_t high16(std::uint32_t w) { return static_cast<std::int16_t>(w >> 16); }
std::int32_t low16(std::uint32_t w) { return static_cast<std::int16_t>(w & 0xFFFF); }

void extScissorWithOrigins(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 1)) return;
    const DL& c = (*dl)[0];
    const DL& n = (*dl)[1];
    RectAlignment a = s->rdp->scissorAlign;
    a.leftOrigin = static_cast<std::uint16_t>(c.word1Bits(2, 12));
    a.rightOrigin = static_cast<std::uint16_t>(c.word1Bits(14, 12));
    s->rdp->setScissorAligned(static_cast<std::uint8_t>(c.word1Bits(0, 2)), high16(n.w0), low16(n.w0), high16(n.w1),
                              low16(n.w1), a);
    *dl += 1;
}

RectAlignment alignmentFrom(const DL& c, const DL& n) {
    RectAlignment a;
    a.leftOrigin = static_cast<std::uint16_t>(c.word1Bits(0, 12));
    a.rightOrigin = static_cast<std::uint16_t>(c.word1Bits(12, 12));
    a.ulxOffset = high16(n.w0);
    a.ulyOffset = low16(n.w0);
    a.lrxOffset = high16(n.w1);
    a.lryOffset = low16(n.w1);
    return a;
}

void extRectAlign(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 1)) return;
    s->rdp->setRectAlign(alignmentFrom((*dl)[0], (*dl)[1]));
    *dl += 1;
}

void extScissorAlign(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 2)) return;
    RectAlignment a = alignmentFrom((*dl)[0], (*dl)[1]);
    const DL& m = (*dl)[2];
    a.minX = high16(m.w0);
    a.minY = low16(m.w0);
    a.maxX = high16(m.w1);
    a.maxY = low16(m.w1);
    s->rdp->setScissorAlign(a);
    *dl += 2;
}

void fillExtendedTable() {
    auto& t = extendedTable;
    t.fill(nullptr);
    t[5] = extScissorWithOrigins;
    t[6] = extRectAlign;
    t[8] = extScissorAlign;
    t[7] = [](State* s, DL** dl) {
        if (!takeFollowing(s, dl, 1)) return;
        s->rsp->setViewportOrigin(static_cast<std::uint16_t>((*dl)->word1Bits(0, 12)), static_cast<std::int16_t>(high16((*dl)[1].w0)),
                                  static_cast<std::int16_t>(low16((*dl)[1].w0)));
        *dl += 1;
    };
    t[9] = [](State* s, DL** dl) { s->setRefreshRateOverride((*dl)->word1Bits(0, 16)); };
    t[18] = [](State* s, DL** dl) { s->setRenderToRAMOverride(static_cast<std::uint8_t>((*dl)->w1 & 1)); };
    t[43] = [](State* s, DL** dl) { s->setRenderScaleOverride(static_cast<float>((*dl)->word1Bits(0, 16)) / 1024.0f); };
    t[44] = [](State* s, DL** dl) { s->setColorImageFlag(static_cast<std::uint8_t>((*dl)->w1 & 1)); };
    t[50] = [](State* s, DL** dl) { s->setExtendedOffsets((*dl)->word1Bits(16, 16), (*dl)->word1Bits(0, 16)); };
    t[21] = [](State* s, DL**) { s->rsp->pushViewport(); };
    t[22] = [](State* s, DL**) { s->rsp->popViewport(); };
    t[29] = [](State* s, DL**) { s->rsp->pushProjectionMatrix(); };
    t[30] = [](State* s, DL**) { s->rsp->popProjectionMatrix(); };
    t[14] = [](State* s, DL** dl) { s->rdp->setExtendedModeBit0((*dl)->w1 & 1); };
    t[15] = [](State* s, DL** dl) { s->rdp->setExtendedModeBits1And2((*dl)->w1 & 3); };
    t[16] = [](State* s, DL** dl) { s->rdp->setExtendedModeBit3((*dl)->w1 & 1); };
    t[23] = [](State* s, DL**) { s->rdp->pushScissor(); };
    t[24] = [](State* s, DL**) { s->rdp->popScissor(); };
    t[25] = [](State* s, DL**) { s->rsp->pushOtherMode(); };
    t[26] = [](State* s, DL**) { s->rsp->popOtherMode(); };
    t[27] = [](State* s, DL**) { s->rdp->pushCombine(); };
    t[28] = [](State* s, DL**) { s->rdp->popCombine(); };
    t[31] = [](State* s, DL**) { s->rdp->pushEnvColor(); };
    t[32] = [](State* s, DL**) { s->rdp->popEnvColor(); };
    t[33] = [](State* s, DL**) { s->rdp->pushBlendColor(); };
    t[34] = [](State* s, DL**) { s->rdp->popBlendColor(); };
    t[35] = [](State* s, DL**) { s->rdp->pushFogColor(); };
    t[36] = [](State* s, DL**) { s->rdp->popFogColor(); };
    t[37] = [](State* s, DL**) { s->rdp->pushFillColor(); };
    t[38] = [](State* s, DL**) { s->rdp->popFillColor(); };
    t[39] = [](State* s, DL**) { s->rdp->pushPrimColor(); };
    t[40] = [](State* s, DL**) { s->rdp->popPrimColor(); };
    t[41] = [](State* s, DL**) { s->rsp->pushGeometryMode(); };
    t[42] = [](State* s, DL**) { s->rsp->popGeometryMode(); };
}

// Filled once, however many managers are built.
void setupExtendedTable() {
    static std::once_flag once;
    std::call_once(once, fillExtendedTable);
}

void extendedDispatch(State* s, DL** dl) {
    const std::uint32_t index = (*dl)->word0Bits(0, 24);
    if (index >= ExtendedCommandCount) return;
    if (const GBIFunction f = extendedTable[index]; f != nullptr) f(s, dl);
}

GBIFamilyRoutines makeRoutines() {
    GBIFamilyRoutines r;
    auto& rdp = r.common.rdp;  // index: command id - 0x24
    const auto at = [&rdp](std::size_t id, GBIInstruction f) { rdp[id - 0x24] = f; };
    at(0x29, rdpFullSync);
    at(0x2A, rdpSetKeyGB);
    at(0x2B, rdpSetKeyR);
    at(0x2C, rdpSetConvert);
    at(0x2D, rdpSetScissor);
    at(0x2E, rdpSetPrimDepth);
    at(0x2F, rdpSetOtherMode);
    at(0x30, rdpLoadTLUT);
    at(0x32, rdpSetTileSize);
    at(0x33, rdpLoadBlock);
    at(0x34, rdpLoadTile);
    at(0x35, rdpSetTile);
    at(0x37, rdpSetFillColor);
    at(0x38, rdpSetFogColor);
    at(0x39, rdpSetBlendColor);
    at(0x3A, rdpSetPrimColor);
    at(0x3B, rdpSetEnvColor);
    at(0x3C, rdpSetCombine);
    at(0x3D, rdpSetTextureImage);
    at(0x3E, rdpSetDepthImage);
    at(0x3F, rdpSetColorImage);
    r.common.noop = nullptr;

    auto family = [&r](GBIUCode u, GBIFamilyRoutines::FamilySetup f) { r.familySetup[static_cast<std::size_t>(u)] = f; };
    family(GBIUCode::F3D, setupF3D);
    family(GBIUCode::F3DGE007, setupF3DGE);
    family(GBIUCode::F3DPD, setupF3D);
    family(GBIUCode::F3DWaveRace, setupF3DWR);
    family(GBIUCode::F3DEX, setupF3DEX);
    family(GBIUCode::F3DEX2, setupF3DEX2);
    family(GBIUCode::F3DZEX2, setupF3DEX2);
    family(GBIUCode::L3DEX2, setupF3DEX2);
    family(GBIUCode::S2DEX, setupS2DEX);
    family(GBIUCode::S2DEX2, setupS2DEX2);
    r.setupExtendedTable = setupExtendedTable;
    r.extendedDispatch = extendedDispatch;
    return r;
}

}  // namespace

const GBIFamilyRoutines& interpreterRoutines() {
    static const GBIFamilyRoutines routines = makeRoutines();
    return routines;
}

}  // namespace QX64
