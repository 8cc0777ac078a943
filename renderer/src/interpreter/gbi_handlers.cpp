// Command handlers of every microcode family, the shared RDP commands and the extended commands.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "qx64/emulator_configuration.hpp"
#include "qx64/interpreter/handoff.hpp"
#include "qx64/interpreter/rdp_triangle.hpp"

#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/textures/tmem_hash.hpp"

namespace QX64 {
namespace {

using DL = DisplayList;

// ---- Shared RDP commands (display-list opcode 0xC0 + id, raw RDP id) ----

void gbiEndDisplayList(State* s, DL** dl);

// A full sync right before the end of the top-level list ends the list with it when the host
// wants to hear of that: the host may then let the game go on while the frame is drawn.
bool fullSyncEndsList(const State& s, const DL* command) {
    // A called list must not count here: its end command returns to the caller, where more
    // commands can follow, so the return stack has to be empty. Without a callback nobody wants
    // the early notice.
    if (s.services.fullSyncCallback == nullptr || !s.displayListReturnStack.empty()) return false;
    const Interpreter* interpreter = s.interpreter;
    if (interpreter == nullptr || interpreter->currentGBI == nullptr) return false;
    const DL* next = command + 1;
    // The peek below reads one command past the one being handled, so its place in console memory
    // is checked before the opcode is taken from it.
    if (!s.commandsInside(next, 1)) return false;
    const std::uint8_t op = next->opcode();
    // While an extended opcode is set, a command with that number belongs to the extended
    // commands, so its entry in the family map would give the wrong answer. Zero stands for no
    // extended opcode set.
    if (interpreter->extendedOpcode != 0 && interpreter->extendedOpcode == op) return false;
    // The handler is compared instead of an opcode number because the end command sits at 0xB8 in
    // the F3D and S2DEX maps but at 0xDF in the F3DEX2 and S2DEX2 maps.
    return interpreter->currentGBI->map[op] == gbiEndDisplayList;
}

void rdpFullSync(State* s, DL** dl) {
    const bool ends = dl != nullptr && *dl != nullptr && fullSyncEndsList(*s, *dl);
    // The flag has to be up before flush() runs, since it holds just for that call, and it is
    // lowered straight after so that later flushes do not look like the end of a list. When the
    // list ends here, the null cursor stops the walk and the end command that was peeked at is not
    // run itself.
    s->fullSyncEndsList = ends;
    s->flush();
    s->fullSyncEndsList = false;
    if (ends) *dl = nullptr;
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
    // The third coefficient straddles both words: its upper four bits are the lowest bits of w0
    // and its lower five the highest of w1. For example 3 in w0 and 10 in w1 give (3 << 5) | 10 =
    // 106. The fields go over as plain 9-bit values from 0 to 511, with no sign extension done
    // here.
    s->rdp->setConvert(k(c.word0Bits(13, 9)), k(c.word0Bits(4, 9)), k((c.word0Bits(0, 4) << 5) | c.word1Bits(27, 5)),
                       k(c.word1Bits(18, 9)), k(c.word1Bits(9, 9)), k(c.word1Bits(0, 9)));
}

// The corners are in quarter pixels, so 320 pixels is 1280. Here w0 holds the upper-left corner
// and w1 the lower-right, the reverse of the rectangle commands further down.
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

// After the palette the arguments run in pairs with T before S: clamp and mirror bits from 18 and
// 8, masks from 14 and 4, shifts from 10 and 0. Swapping a pair would exchange the two texture
// axes without any error.
void rdpSetTile(State* s, DL** dl) {
    const DL& c = **dl;
    const auto b = [](std::uint32_t v) { return static_cast<std::uint8_t>(v); };
    s->rdp->setTile(b(c.word1Bits(24, 3)), b(c.word0Bits(21, 3)), b(c.word0Bits(19, 2)),
                    static_cast<std::uint16_t>(c.word0Bits(9, 9)), static_cast<std::uint16_t>(c.word0Bits(0, 9)),
                    b(c.word1Bits(20, 4)), b(c.word1Bits(18, 2)), b(c.word1Bits(8, 2)), b(c.word1Bits(14, 4)),
                    b(c.word1Bits(4, 4)), b(c.word1Bits(10, 4)), b(c.word1Bits(0, 4)));
}

// The three load commands share one bit layout, though not one meaning: for a block load the last
// two fields are the final texel index and the line step rather than a lower-right corner.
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

// The low byte of w0 is the LOD fraction and the five bits above it the minimum LOD level; the
// colour itself fills w1.
void rdpSetPrimColor(State* s, DL** dl) {
    const DL& c = **dl;
    s->rdp->setPrimColor(static_cast<std::uint8_t>(c.word0Bits(0, 8)), static_cast<std::uint8_t>(c.word0Bits(8, 5)), c.w1);
}

void rdpSetCombine(State* s, DL** dl) {
    const DL& c = **dl;
    // The 24 mode bits of w0 land at the bottom and w1 starts at bit 32, which leaves bits 24 to
    // 31 zero. For example w0 = 0xFC123456 and w1 = 0x89ABCDEF give 0x89ABCDEF00123456; code that
    // takes the value apart must expect that gap.
    s->rdp->setCombine(static_cast<std::uint64_t>(c.word0Bits(0, 24)) | (static_cast<std::uint64_t>(c.w1) << 32));
}

struct ImageFields {
    std::uint8_t fmt, siz;
    std::uint16_t width;
};
ImageFields imageFields(const DL& c) {
    // The command stores the width less one, so 319 in the field means 320 pixels.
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

// Calls and plain branches from gbiDisplayList and from the extended control command both come
// through here. A target that gives no cursor ends the list and pushes nothing. What is pushed for
// a return is the cursor still standing on the calling command, not the one after it.
void jumpTo(State* s, DL** dl, std::uint32_t segmented, bool push) {
    DL* next = s->jumpCursor(s->rsp->fromSegmented(segmented));
    if (next != nullptr && push) {
        // The limit stops a list that keeps calling itself from growing the return stack without
        // end. Branches do not push, so they are not counted against it.
        if (s->displayListReturnStack.size() >= MaxReturnDepth) {
            s->warn("display-list calls nest too deeply; the list ends here.");
            next = nullptr;
        } else {
            s->pushDisplayListReturn(*dl);
        }
    }
    *dl = next;
}

// Bit 16 of w0 tells the two forms apart: clear means call and come back, set means go there for
// good. With F3D's opcode that is 0x06000000 against 0x06010000.
void gbiDisplayList(State* s, DL** dl) { jumpTo(s, dl, (*dl)->w1, (*dl)->word0Bits(16, 1) == 0); }
void gbiEndDisplayList(State* s, DL** dl) { *dl = s->popDisplayListReturn(); }
// The word stays in the state until the next such command. gbiLoadUCode and the depth and W
// branches read it from there, so a list has to issue this command before any of them.
void gbiRdpHalf1(State* s, DL** dl) { s->rdpHalf1 = (*dl)->w1; }
void gbiRdpHalf2(State* s, DL** dl) { s->rdpHalf2 = (*dl)->w1; }

// A no-op whose low 24 bits carry the magic number doubles as the control channel of the extended
// commands. The top four bits of w1 choose the action and the other 28 are its value: 0x10000064
// is action 1 with value 0x64, which makes 0x64 the extended opcode.
void gbiNoOpOrControl(State* s, DL** dl) {
    const DL& c = **dl;
    if (c.word0Bits(0, 24) != ExtendedGBIMagic) return;
    const std::uint32_t value = c.word1Bits(0, 28);
    switch (c.w1 >> 28) {
    case 0: {
        const std::uint32_t address = s->rsp->fromSegmented(value);
        if (std::uint8_t* word = s->fromRDRAM(address, 4)) {
            // The probe is answered by turning the word into 1. Console memory is held as swapped
            // 32-bit words, so on a little-endian host a native store of an aligned word reads
            // back as 1 on the console side, with no byte swap needed.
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
        // The 28 bits left for the address are enough, as a segment number takes up bits 24 to 27.
        // This form pushes a return and the next one does not.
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
    // w1 holds the address of the microcode text and the earlier RDP half the address of its data,
    // so a list that leaves out the half would load with a stale data address.
    if (s->interpreter != nullptr) s->interpreter->loadUCodeGBI((*dl)->w1, s->rdpHalf1, false);
}

// ---- RSP state commands ----

void gbiSetImageTexture(State* s, DL** dl) {
    // The family set-ups put this handler at 0xFD, the opcode that the shared command 0x3D would
    // have in a display list. The image then goes through the RSP, whereas rdpSetTextureImage
    // hands w1 straight to the RDP.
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
// The shift and the length are stored as they are in this family. The F3DEX2 handlers have to work
// both out first, see f3dex2OtherModeShift.
void f3dSetOtherModeL(State* s, DL** dl) { s->rsp->setOtherModeL((*dl)->word0Bits(8, 8), (*dl)->word0Bits(0, 8), (*dl)->w1); }
void f3dSetOtherModeH(State* s, DL** dl) { s->rsp->setOtherModeH((*dl)->word0Bits(8, 8), (*dl)->word0Bits(0, 8), (*dl)->w1); }

void f3dTexture(State* s, DL** dl) {
    const DL& c = **dl;
    s->rsp->setTexture(static_cast<std::uint8_t>(c.word0Bits(8, 3)), static_cast<std::uint8_t>(c.word0Bits(11, 3)),
                       static_cast<std::uint8_t>(c.word0Bits(0, 8)), static_cast<std::uint16_t>(c.word1Bits(16, 16)),
                       static_cast<std::uint16_t>(c.word1Bits(0, 16)));
}

void moveWordFog(State* s, std::uint32_t w1) {
    // The multiplier is the high half and the offset the low half, both signed. For example
    // 0x01000000 gives 256 and 0, the same pair that f3dReset starts a task with.
    s->rsp->setFogFactors(static_cast<std::int16_t>(w1 >> 16), static_cast<std::int16_t>(w1 & 0xFFFF));
}

// S2DEX takes the form without fog, where index 8 is accepted and ignored; the F3D families take
// the other.
template <bool WithFog>
void f3dMoveWord(State* s, DL** dl) {
    const DL& c = **dl;
    const std::uint32_t offset = c.word0Bits(8, 16);
    switch (c.word0Bits(0, 8)) {
    case 2:
        // The word counts 32-byte records including one extra, and may carry a high marker bit
        // that the cast to a byte drops. For example 0x80000040 >> 5 is 0x04000002; less one and
        // cut to eight bits, it leaves 1 light.
        s->rsp->setLightCount(static_cast<std::uint8_t>((c.w1 >> 5) - 1));
        break;
    case 4:
        // The four ratio words sit eight bytes apart, starting at offset 4, so offsets 0x04, 0x0C,
        // 0x14 and 0x1C become 0 to 3.
        s->rsp->setClipRatio((offset - 4) >> 3, static_cast<std::int16_t>(c.w1 & 0xFFFF));
        break;
    case 6:
        // The offset field starts at bit 8 and holds the segment number times four, which is why
        // the number itself is read from bit 10: offset 0x18 is segment 6.
        s->rsp->setSegment(c.word0Bits(10, 4), c.w1);
        break;
    case 10:
        // Light records are 32 bytes apart here, so offset 0x40 belongs to light 2. F3DEX2 packs
        // them in 24 bytes and divides instead.
        s->rsp->setLightColor(offset >> 5, c.w1);
        break;
    case 8:
        if (WithFog) moveWordFog(s, c.w1);
        break;
    case 12:
        // The slot and attribute come as one byte offset into 40-byte vertex records.
        if (offset / 40 < GeometryHandoff::VertexSlots) {
            // The quotient is the slot and the remainder the attribute inside the record: offset
            // 136 is slot 3, attribute 16. A 16-bit offset can reach slot 1638, hence the test
            // above.
            s->geometry->modifyVertex(offset / 40, offset % 40, c.w1);
        } else {
            s->warn("a command names a vertex slot beyond the 256 slots; it is ignored.");
        }
        break;
    default:
        break;
    }
}

void f3dMatrix(State* s, DL** dl) { s->rsp->matrix((*dl)->w1, (*dl)->word0Bits(16, 8)); }
void f3dPopMatrix(State* s, DL** dl) {
    // Popping happens for selector 0, the model-view stack; any other value leaves the stacks as
    // they are.
    if ((*dl)->w1 == 0) s->rsp->popMatrix(1);
}

// The index byte says where the data at w1 goes. Light records use the even indices from 0x86 to
// 0x94, which makes eight of them: 0x8A is (0x8A - 0x86) / 2 = light 2. Indices not listed are
// ignored.
void f3dMoveMemory(State* s, DL** dl) {
    const DL& c = **dl;
    const std::uint32_t index = c.word0Bits(16, 8);
    if (index == 0x80) {
        s->rsp->setViewport(c.w1);
    } else if (index == 0x82) {
        // The order is turned round: index 0x82 fills direction 1 and 0x84 direction 0. f3dReset
        // gives the same two entries their defaults, the Y axis and the X axis.
        s->rsp->setLookAt(1, c.w1);
    } else if (index == 0x84) {
        s->rsp->setLookAt(0, c.w1);
    } else if (index >= 0x86 && index <= 0x94 && (index & 1) == 0) {
        s->rsp->setLight((index - 0x86) / 2, c.w1);
    } else if (index == 0x9E) {
        s->rsp->forceMatrix(c.w1);
        // A forced matrix comes as four commands in a row, and the count of four includes this
        // one. The first address already served for the whole matrix, so the other three are
        // stepped over; if they were run, their indices would reach this handler as moves of their
        // own. The cursor is left on the last of them.
        if (!s->commandsInside(*dl, 4)) {
            s->warn("a forced matrix runs past the end of console memory; the list ends here.");
            *dl = nullptr;
            return;
        }
        *dl += 3;
    }
}

// This family stores the push flag inverted, and the XOR turns it back to the meaning that
// f3dMatrix passes on. With a push bit of 1, a stored 0x03 becomes 0x02.
void f3dex2Matrix(State* s, DL** dl) { s->rsp->matrix((*dl)->w1, (*dl)->word0Bits(0, 8) ^ s->rsp->mtxPushBit); }
// The amount is in bytes and a matrix takes 64 of them, so 128 pops two.
void f3dex2PopMatrix(State* s, DL** dl) { s->rsp->popMatrix((*dl)->w1 >> 6); }

void f3dex2MoveMemory(State* s, DL** dl) {
    const DL& c = **dl;
    const std::uint32_t offset = c.word0Bits(8, 8);
    switch (c.word0Bits(0, 8)) {
    case 8:
        s->rsp->setViewport(c.w1);
        break;
    case 10: {
        // The offset counts 8-byte units and a record takes three. Units 0 and 3 are the two
        // look-at directions, and lights follow from unit 6: unit 9 gives n = 3 and so light 1.
        // The test below is true just when the offset modulo 32 is under 6, which keeps n - 2 from
        // wrapping.
        const std::uint32_t n = (offset & 31) / 3;
        if (((offset >> 1) & 15) < 3) {
            s->rsp->setLookAt(n, c.w1);
        } else {
            s->rsp->setLight(n - 2, c.w1);
        }
        break;
    }
    case 14:
        // One command brings the whole matrix here, so unlike in f3dMoveMemory there is nothing to
        // step over.
        s->rsp->forceMatrix(c.w1);
        break;
    default:
        break;
    }
}

void f3dex2Special(State* s, DL** dl) {
    // Of the special commands just number 1 acts, and then only under a microcode whose flags mark
    // it as the H variant. Everything else passes without effect.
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

// One command does the work of F3D's clear and set pair: the 24 bits in w0 are those to keep and
// w1 holds those to turn on.
void f3dex2GeometryMode(State* s, DL** dl) { s->rsp->modifyGeometryMode((*dl)->word0Bits(0, 24), (*dl)->w1); }

template <bool WithFog>
void f3dex2MoveWord(State* s, DL** dl) {
    const DL& c = **dl;
    // The index and the offset trade places compared with f3dMoveWord: the offset is now the low
    // 16 bits of w0 and the index sits above it.
    const std::uint32_t offset = c.word0Bits(0, 16);
    switch (c.word0Bits(16, 8)) {
    case 0:
        s->rsp->insertMatrix(static_cast<std::int16_t>(offset), c.w1);
        break;
    case 2:
        // The count is stored as the size of the light records, 24 bytes each: 48 means two
        // lights.
        s->rsp->setLightCount(static_cast<std::uint8_t>(c.w1 / 24));
        break;
    case 10:
        s->rsp->setLightColor(offset / 24, c.w1);
        break;
    case 12:
        // A non-zero word says that a forced matrix stands, so the combined matrix must not count
        // as changed. Zero marks it as changed again, which lets it be worked out from its parts.
        s->rsp->setModelViewProjChanged(c.w1 == 0);
        break;
    case 4:
        s->rsp->setClipRatio((offset - 4) >> 3, static_cast<std::int16_t>(c.w1 & 0xFFFF));
        break;
    case 6:
        // The segment number times four is in the low bits of w0 here, so it is read from bit 2:
        // offset 0x18 is segment 6.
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
    // The command stores the length less one in the low byte and 32 - shift - length in the next.
    // A two-bit field at bit 20 is stored as 1 and 10, and 31 - 1 - 10 gives 20 again. The sum is
    // done in signed 64 bits so that bad fields come out negative and can be held at 0 instead of
    // wrapping to a huge shift.
    const std::int64_t shift = 31 - std::int64_t{c.word0Bits(0, 8)} - std::int64_t{c.word0Bits(8, 8)};
    return shift < 0 ? 0 : static_cast<std::uint32_t>(shift);
}
void f3dex2SetOtherModeL(State* s, DL** dl) {
    s->rsp->setOtherModeL(f3dex2OtherModeShift(**dl), (*dl)->word0Bits(0, 8) + 1, (*dl)->w1);
}
void f3dex2SetOtherModeH(State* s, DL** dl) {
    s->rsp->setOtherModeH(f3dex2OtherModeShift(**dl), (*dl)->word0Bits(0, 8) + 1, (*dl)->w1);
}
// Replaces both mode words at once, through the RSP, where rdpSetOtherMode hands the same two
// fields to the RDP.
void f3dex2SetOtherMode(State* s, DL** dl) { s->rsp->setOtherMode((*dl)->word0Bits(0, 24), (*dl)->w1); }

// ---- Drawing commands ----

void gbiNothing(State*, DL**) {}
// L3DEX2's command 0x08: a handler of its own that does nothing either.
void l3dex2Nothing(State*, DL**) {}

// True when `count` commands from the cursor lie inside console memory; otherwise the list
// ends here (a command whose words cannot be read cannot be skipped reliably).
bool commandsReadable(State* s, DL** dl, std::size_t count, const char* what) {
    if (s->commandsInside(*dl, count)) return true;
    s->warn(what);
    *dl = nullptr;
    return false;
}

// The result is an unsigned coordinate in quarter pixels from 0 to 4095: 0x500 is 1280, or pixel
// 320. Negative positions cannot be expressed this way; the extended rectangles use signed 16-bit
// fields for that.
std::int32_t field12(std::uint32_t w, std::uint32_t position) { return static_cast<std::int32_t>((w >> position) & 0xFFF); }

// Texture rectangle of a display list: s and t in the next command's w1, the steps in the one
// after; the cursor moves over both.
template <bool Flip>
void gbiTextureRectangle(State* s, DL** dl) {
    // The count of three takes in the rectangle command itself, and it must hold before the two
    // references to later commands are used. Their opcodes are not looked at.
    if (!commandsReadable(s, dl, 3, "a texture rectangle runs past the end of console memory; the list ends here.")) return;
    const DL& c = (*dl)[0];
    const DL& st = (*dl)[1];
    const DL& steps = (*dl)[2];
    // w1 holds the upper-left corner and w0 the lower-right, so the w1 fields go first. The start
    // coordinates have five fraction bits and the steps ten: a step of 1024 moves one texel per
    // pixel.
    s->geometry->textureRectangle(field12(c.w1, 12), field12(c.w1, 0), field12(c.w0, 12), field12(c.w0, 0),
                                  static_cast<std::uint8_t>(c.word1Bits(24, 3)), static_cast<std::int16_t>(st.w1 >> 16),
                                  static_cast<std::int16_t>(st.w1 & 0xFFFF), static_cast<std::int16_t>(steps.w1 >> 16),
                                  static_cast<std::int16_t>(steps.w1 & 0xFFFF), Flip);
    *dl += 2;
}

// The same in a raw RDP list: s, t and the steps are the command's second 64-bit word.
template <bool Flip>
void rdpTextureRectangle(State* s, DL** dl) {
    const DL& c = (*dl)[0];
    const DL& n = (*dl)[1];
    // The corners are packed as in the display-list form, but s and t come from w0 of the second
    // word and the steps from its w1. The cursor stays where it is, because the walk over a raw
    // list already treats both words as one command.
    s->geometry->textureRectangle(field12(c.w1, 12), field12(c.w1, 0), field12(c.w0, 12), field12(c.w0, 0),
                                  static_cast<std::uint8_t>(c.word1Bits(24, 3)), static_cast<std::int16_t>(n.w0 >> 16),
                                  static_cast<std::int16_t>(n.w0 & 0xFFFF), static_cast<std::int16_t>(n.w1 >> 16),
                                  static_cast<std::int16_t>(n.w1 & 0xFFFF), Flip);
}

void rdpFillRectangle(State* s, DL** dl) {
    const DL& c = **dl;
    s->geometry->fillRectangle(field12(c.w1, 12), field12(c.w1, 0), field12(c.w0, 12), field12(c.w0, 0));
}

// Raw RDP triangles (RDP lists only; the walk hands over the whole command).
void rdpTriangle(State* s, DL** dl) {
    const DL& c = **dl;
    // The length depends on which triangle this is and is counted in 64-bit words, so it is
    // doubled for the 32-bit copy.
    const std::size_t words = rdpTriangleWords(c.opcode() & 0x3F) * 2;
    static_assert(sizeof(DL) == 2 * sizeof(std::uint32_t));
    // The longest triangle has 22 words of 64 bits: 4 for the edges, 8 for shade, 8 for texture
    // and 2 for depth.
    std::uint32_t copy[22 * 2];
    // A plain copy works because a command is exactly two 32-bit words with nothing between, which
    // the assertion above pins down.
    std::memcpy(copy, *dl, words * sizeof(std::uint32_t));
    RDPTriangle tri;
    // Decoding depends on the other mode in force, so the mode must have been set before the
    // triangle comes. A triangle that does not decode is left out without a notice.
    if (!decodeRDPTriangle(copy, words, s->rdp->otherMode.high, tri)) return;
    s->geometry->drawRDPTriangles(&tri, 1);
}

// Skips the command (with a notice) when a vertex slot lies outside the 256 slots.
bool slotInRange(State* s, std::uint32_t slot) {
    if (slot < GeometryHandoff::VertexSlots) return true;
    s->warn("a command names a vertex slot beyond the 256 slots; it is ignored.");
    return false;
}

void triangle(State* s, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // One bad slot drops the whole triangle, and as the tests stop at the first failure there is a
    // single notice for it.
    if (slotInRange(s, a) && slotInRange(s, b) && slotInRange(s, c)) s->geometry->drawTriangles(a, b, c);
}

// Where a microcode keeps the vertex slots of its triangle and quad commands in a command word:
// four fields (a quad's four corners; a triangle takes the last three), each `width` bits at the
// given positions, holding the slot times `scale`.
struct SlotFields {
    std::uint32_t at[4];
    std::uint32_t width;
    std::uint32_t scale;

    std::uint32_t slot(std::uint32_t word, int corner) const {
        // Two decodings show the difference. With F3DSlots the word 0x00000A14 has the bytes 0, 10
        // and 20 in its last three fields, which are slots 0, 1 and 2. With F3DEXSlots each byte
        // holds twice the slot, so the bit positions start one higher and 0x00020406 gives 1, 2
        // and 3 with no division.
        return ((word >> at[corner]) & ((1u << width) - 1u)) / scale;
    }
};
constexpr SlotFields F3DSlots{{24, 16, 8, 0}, 8, 10};
constexpr SlotFields F3DWRSlots{{24, 16, 8, 0}, 8, 5};
constexpr SlotFields F3DEXSlots{{25, 17, 9, 1}, 7, 1};

void wordTriangle(State* s, std::uint32_t word, const SlotFields& f) {
    // The first field is skipped, so the top byte may hold anything. That lets the two-triangle
    // commands read w0 in the same way as w1, although the top byte of w0 is the opcode.
    triangle(s, f.slot(word, 1), f.slot(word, 2), f.slot(word, 3));
}
// A quad as the triangles (a, b, c) and (a, c, d).
void wordQuad(State* s, std::uint32_t word, const SlotFields& f) {
    // Here the top byte counts as well, so a quad is read from w1 and not from w0. For F3DEX the
    // word 0x00020406 has the corners 0, 1, 2, 3 and is drawn as (0, 1, 2) and (0, 2, 3).
    const std::uint32_t a = f.slot(word, 0), b = f.slot(word, 1), c = f.slot(word, 2), d = f.slot(word, 3);
    triangle(s, a, b, c);
    triangle(s, a, c, d);
}

void f3dVertex(State* s, DL** dl) {
    const DL& c = **dl;
    // The count is stored less one, giving 1 to 16 vertices. For w0 = 0x04320040 the two nibbles
    // are 3 and 2, so four vertices go to slots 2 to 5.
    s->geometry->setVertex(c.w1, c.word0Bits(20, 4) + 1, c.word0Bits(16, 4));
}
void f3dTriangle1(State* s, DL** dl) { wordTriangle(s, (*dl)->w1, F3DSlots); }
void f3dQuad(State* s, DL** dl) { wordQuad(s, (*dl)->w1, F3DSlots); }

// Up to four triangles: a byte of w1 (two slots) and a nibble of w0 (the third) each, from the
// lowest, while any of w1 is left.
void f3dgeTriangle4(State* s, DL** dl) {
    std::uint32_t w = (*dl)->w1;
    std::uint32_t n = (*dl)->w0;
    // Each round uses up a byte and a nibble, so there are at most four rounds and the opcode in
    // the top byte of w0 is never reached. With w1 = 0x4310 and 0x52 as the low byte of w0, the
    // triangles are (0, 1, 2) and (3, 4, 5). A zero byte below a non-zero one does not stop the
    // loop.
    while (w != 0) {
        triangle(s, w & 0xF, (w >> 4) & 0xF, n & 0xF);
        w >>= 8;
        n >>= 4;
    }
}

void f3dpdVertex(State* s, DL** dl) {
    const DL& c = **dl;
    // The count and the first slot are packed as in f3dVertex. Just the record format differs,
    // with a colour index in place of the colour, which is why a separate load is called.
    s->geometry->setVertexColorIndexed(c.w1, c.word0Bits(20, 4) + 1, c.word0Bits(16, 4));
}
void f3dpdVertexColorBase(State* s, DL** dl) { s->geometry->setVertexColorBase((*dl)->w1); }

void f3dwrVertex(State* s, DL** dl) {
    const DL& c = **dl;
    // The count is stored as it is, not less one, and the first slot is stored times five to match
    // F3DWRSlots: a byte of 20 means slot 4.
    s->geometry->setVertex(c.w1, c.word0Bits(9, 7), c.word0Bits(16, 8) / 5);
}
void f3dwrTriangle2(State* s, DL** dl) {
    wordTriangle(s, (*dl)->w0, F3DWRSlots);
    wordTriangle(s, (*dl)->w1, F3DWRSlots);
}
void f3dwrQuad(State* s, DL** dl) { wordQuad(s, (*dl)->w1, F3DWRSlots); }
void f3dwrTriangle1(State* s, DL** dl) { wordTriangle(s, (*dl)->w1, F3DWRSlots); }

void f3dexVertex(State* s, DL** dl) {
    const DL& c = **dl;
    // The slot byte holds twice the slot and the count sits in six bits above the byte length. In
    // w0 = 0x0406103F the byte 0x06 is slot 3 and 0x103F >> 10 is 4 vertices.
    s->geometry->setVertex(c.w1, c.word0Bits(10, 6), c.word0Bits(17, 7));
}
void branchOnDepth(State* s, DL** dl, std::uint32_t slot) {
    // The cursor is handed over by address so that a branch that is taken can move it. The target
    // comes from the RDP half sent before and w1 is the depth to compare with.
    if (slotInRange(s, slot)) s->geometry->branchZ(s->rdpHalf1, slot, (*dl)->w1, dl);
}
// The low twelve bits hold twice the slot. That leaves room for slots up to 2047, so the range
// test in branchOnDepth does matter here.
void f3dexBranchZ(State* s, DL** dl) { branchOnDepth(s, dl, (*dl)->word0Bits(1, 11)); }
void f3dexTriangle2(State* s, DL** dl) {
    wordTriangle(s, (*dl)->w0, F3DEXSlots);
    wordTriangle(s, (*dl)->w1, F3DEXSlots);
}
void modifyVertex(State* s, std::uint32_t slot, std::uint32_t where, std::uint32_t value) {
    if (slotInRange(s, slot)) s->geometry->modifyVertex(slot, where, value);
}
void f3dexModifyVertex(State* s, DL** dl) {
    const DL& c = **dl;
    // The byte above the slot field names the attribute to change, as a byte offset into the
    // vertex record. The 15 slot bits can go far beyond 255, which modifyVertex tests for.
    modifyVertex(s, c.word0Bits(1, 15), c.word0Bits(16, 8), c.w1);
}
void f3dexQuad(State* s, DL** dl) { wordQuad(s, (*dl)->w1, F3DEXSlots); }
void f3dexTriangle1(State* s, DL** dl) { wordTriangle(s, (*dl)->w1, F3DEXSlots); }

void f3dex2Vertex(State* s, DL** dl) {
    const DL& c = **dl;
    const std::uint32_t count = c.word0Bits(12, 8);
    const std::uint32_t end = c.word0Bits(1, 7);
    // The command gives the slot after the last one instead of the first. For w0 = 0x0100400C the
    // count is 4 and the end is 6, so slots 2 to 5 are filled. A count above the end would make
    // the unsigned difference wrap to a huge slot.
    if (count > end) {
        s->warn("a vertex load ends before its first slot; it is ignored.");
        return;
    }
    s->geometry->setVertex(c.w1, count, end - count);
}
// With a single triangle this family keeps the slots in w0, where f3dexTriangle1 finds them in w1.
void f3dex2Triangle1(State* s, DL** dl) { wordTriangle(s, (*dl)->w0, F3DEXSlots); }
// Works like the depth branch, with the vertex's W compared instead. The slot field has seven bits
// here, not eleven.
void f3dzex2BranchW(State* s, DL** dl) {
    const std::uint32_t slot = (*dl)->word0Bits(1, 7);
    if (slotInRange(s, slot)) s->geometry->branchW(s->rdpHalf1, slot, (*dl)->w1, dl);
}

// ---- S2DEX objects and backgrounds ----

std::uint16_t consoleU16(const std::uint8_t* p, std::uint32_t offset) {
    // Console memory is kept as 32-bit words in the host's little-endian order, so console byte n
    // is found at n ^ 3. A half word at offset 0 is therefore p[3] and p[2]. This holds only while
    // p starts on a four-byte boundary.
    return static_cast<std::uint16_t>((p[offset ^ 3] << 8) | p[(offset + 1) ^ 3]);
}
std::uint32_t consoleU32(const std::uint8_t* p, std::uint32_t offset) {
    return (static_cast<std::uint32_t>(consoleU16(p, offset)) << 16) | consoleU16(p, offset + 2);
}

// Copies an object record into the RSP's object buffer; the record's console bytes there are
// in console order. False (with a notice) when it lies outside console memory.
bool readObjectRecord(State* s, std::uint32_t segmented, std::uint32_t size) {
    const std::uint32_t address = s->rsp->fromSegmented(segmented);
    const std::uint8_t* p = s->fromRDRAM(address, size);
    if (p == nullptr) {
        s->warn("an object record lies outside console memory; the command is ignored.");
        return false;
    }
    for (std::uint32_t i = 0; i < size; ++i) s->s2dex.objectBuffer[i] = p[i ^ 3];  // the record starts on an 8-byte boundary
    return true;
}

std::uint16_t bufferU16(const State* s, std::uint32_t offset) {
    // No XOR is needed here, since readObjectRecord has already put the bytes in console order.
    // Using consoleU16 on this buffer would swap them a second time.
    return static_cast<std::uint16_t>((s->s2dex.objectBuffer[offset] << 8) | s->s2dex.objectBuffer[offset + 1]);
}
std::uint32_t bufferU32(const State* s, std::uint32_t offset) {
    return (static_cast<std::uint32_t>(bufferU16(s, offset)) << 16) | bufferU16(s, offset + 2);
}

// Object texture load: type, image, TMEM fields, then status id, flag and mask.
void s2dexObjectLoadTexture(State* s, DL** dl) {
    const DL& c = **dl;
    // The size is stored less one, so a record has from 1 to 256 bytes. All fields up to the mask
    // at offset 20 are read below, which takes at least 24.
    const std::uint32_t size = c.word0Bits(0, 8) + 1;
    if (size < 24) {
        s->warn("an object texture record is too short; the command is ignored.");
        return;
    }
    if (!readObjectRecord(s, c.w1, size)) return;
    // The low six bits are enough to tell the kinds apart; a full type word of 0x1033 comes down
    // to 0x33.
    const std::uint32_t type = bufferU32(s, 0) & 0x3F;
    const std::uint32_t image = bufferU32(s, 4);
    const std::uint16_t tmem = bufferU16(s, 8);
    const std::uint16_t sizeField = bufferU16(s, 10);
    const std::uint16_t lineField = bufferU16(s, 12);
    // The record names the status word by its byte offset, so 0, 4, 8 and 12 are entries 0 to 3.
    const std::uint32_t statusIndex = bufferU16(s, 14) / 4u;
    const std::uint32_t flag = bufferU32(s, 16);
    const std::uint32_t mask = bufferU32(s, 20);
    if (statusIndex >= s->s2dex.loadStatus.size()) {
        s->warn("an object texture names a load status beyond the four; the command is ignored.");
        return;
    }
    // Unknown types leave before the status changes. Otherwise the status would claim a texture
    // that was not loaded, and a later valid load with the same flag would be skipped.
    if (type != 0x30 && type != 0x33 && type != 0x34) return;
    std::uint32_t& status = s->s2dex.loadStatus[statusIndex];
    // The status word remembers what lies in TMEM. When its masked bits already equal the flag,
    // the load is skipped. Otherwise those bits are replaced and the rest kept: with a full mask
    // and flag 0x1234, a first load runs and stores 0x1234, and a second one returns here.
    if ((status & mask) == flag) return;
    status = (flag & mask) | (status & ~mask);
    s->s2dex.objectFlag = 129;
    RDP& rdp = *s->rdp;
    s->rsp->setTextureImage(0, 2, static_cast<std::uint16_t>(sizeField + 1), image);
    switch (type) {
    case 0x30:  // TLUT: TMEM address and entry count
        // Tile 7 is set up just for the load, aimed at the TMEM address from the record. The entry
        // count less one is shifted to quarter units, so 255 becomes 1020 for a full palette of
        // 256.
        rdp.setTile(7, 0, 0, 0, tmem, 0, 0, 0, 0, 0, 0, 0);
        rdp.loadTLUT(7, 0, 0, static_cast<std::uint16_t>(sizeField << 2), 0);
        break;
    case 0x33:  // block: texel count - 1 and the line step
        rdp.setTile(7, 0, 2, 0, tmem, 0, 0, 0, 0, 0, 0, 0);
        rdp.loadBlock(7, 0, 0, sizeField, lineField);
        break;
    default:  // tile: width and height in quarter texels - 1
        rdp.setTile(7, 0, 2, static_cast<std::uint16_t>((sizeField + 1) >> 2), tmem, 0, 0, 0, 0, 0, 0, 0);
        rdp.loadTile(7, 0, 0, sizeField, lineField);
        break;
    }
}

// The copy and the scaled command share the first 28 bytes of the record and read the rest
// differently. Both readings are filled in for each record, so a handler must use just the group
// of its own form; the other holds the same bytes in the wrong sense. Image and frame sizes are in
// quarter units.
struct Background {
    std::uint16_t imageX, imageW;
    std::int16_t frameX;
    std::uint16_t frameW, imageY, imageH;
    std::int16_t frameY;
    std::uint16_t frameH;
    std::uint32_t imagePtr;
    std::uint16_t imageLoad;
    std::uint8_t imageFmt, imageSiz;
    std::uint16_t imagePal, imageFlip;
    // Copy form.
    std::uint16_t tmemW, tmemH, tmemLoadSH, tmemLoadTH, tmemSizeW, tmemSize;
    // Scaled form.
    std::uint16_t scaleW, scaleH;
    std::int32_t imageYorig;
};

bool readBackground(State* s, std::uint32_t segmented, Background& bg) {
    const std::uint32_t address = s->rsp->fromSegmented(segmented);
    const std::uint8_t* p = s->fromRDRAM(address, 40);
    if (p == nullptr) {
        s->warn("a background record lies outside console memory; the command is ignored.");
        return false;
    }
    // The record starts on an 8-byte boundary, so console offsets within it keep their swaps.
    bg.imageX = consoleU16(p, 0);
    bg.imageW = consoleU16(p, 2);
    bg.frameX = static_cast<std::int16_t>(consoleU16(p, 4));
    bg.frameW = consoleU16(p, 6);
    bg.imageY = consoleU16(p, 8);
    bg.imageH = consoleU16(p, 10);
    bg.frameY = static_cast<std::int16_t>(consoleU16(p, 12));
    bg.frameH = consoleU16(p, 14);
    bg.imagePtr = consoleU32(p, 16);
    bg.imageLoad = consoleU16(p, 20);
    bg.imageFmt = p[22 ^ 3] & 7;  // the RDP's 3-bit format and 2-bit size fields
    bg.imageSiz = p[23 ^ 3] & 3;
    bg.imagePal = consoleU16(p, 24);
    bg.imageFlip = consoleU16(p, 26);
    bg.tmemW = consoleU16(p, 28);
    bg.tmemH = consoleU16(p, 30);
    bg.tmemLoadSH = consoleU16(p, 32);
    bg.tmemLoadTH = consoleU16(p, 34);
    bg.tmemSizeW = consoleU16(p, 36);
    bg.tmemSize = consoleU16(p, 38);
    // Offsets 28 to 35 are read a second time on purpose: the scaled form keeps its scales and the
    // original Y where the copy form has TMEM sizes.
    bg.scaleW = consoleU16(p, 28);
    bg.scaleH = consoleU16(p, 30);
    bg.imageYorig = static_cast<std::int32_t>(consoleU32(p, 32));
    return true;
}

// Texture image and tiles 7 and 0 for a background image.
void setupBackgroundTiles(State* s, const Background& bg, std::uint8_t cms, std::uint8_t masks) {
    RDP& rdp = *s->rdp;
    s->rsp->setTextureImage(bg.imageFmt, bg.imageSiz, static_cast<std::uint16_t>(bg.imageW >> 2), bg.imagePtr);
    const std::uint32_t shift = bg.imageSiz + 2u - (bg.imageSiz == 3 ? 1u : 0u);
    const auto line = static_cast<std::uint16_t>(bg.imageW >> shift);
    const auto palette = static_cast<std::uint8_t>(bg.imagePal & 0xFF);
    // Tile 7 is the one the image is loaded through and tile 0 the one the rectangles sample. Both
    // start at TMEM address 0 with the same line length, so what the one loads the other can draw.
    rdp.setTile(7, bg.imageFmt, bg.imageSiz, line, 0, palette, cms, cms, masks, masks, 0, 0);
    rdp.setTile(0, bg.imageFmt, bg.imageSiz, line, 0, palette, cms, cms, masks, masks, 0, 0);
}

// The background image's name for texture replacement: the XXH3-64 of its console bytes (0 when
// they do not lie inside console memory).
std::uint64_t backgroundImageHash(const State* s, const Background& bg) {
    const std::uint64_t lineBytes = (std::uint64_t{bg.imageW} >> 2) * (1u << bg.imageSiz) / 2;
    const std::uint64_t size = lineBytes * (bg.imageH >> 2);
    if (size == 0 || size > s->rdramSize) return 0;
    const std::uint8_t* p = s->fromRDRAM(s->rsp->fromSegmented(bg.imagePtr), static_cast<std::size_t>(size));
    return p == nullptr ? 0 : XXH3_64bits(p, static_cast<std::size_t>(size));
}

// The fast path: the whole image is a framebuffer the RDP samples directly.
bool drawBackgroundFromFramebuffer(State* s, const DL* command, const Background& bg) {
    const EnhancementConfiguration* e = s->services.enhancementConfiguration;
    // With no configuration present the fast path is allowed.
    if (e != nullptr && !e->s2dex.framebufferFastPath) return false;
    // Quarter units again, pointing at the last texel rather than past it: a width of 1280 gives
    // 1276, which is texel 319.
    const std::int32_t lrs = std::int32_t{bg.imageW} - 4, lrt = std::int32_t{bg.imageH} - 4;
    // This question comes before anything is drawn or grouped, so a false return leaves the
    // callers free to load the image in strips as if nothing had happened.
    if (!s->geometry->sampleFramebufferRegion(7, 0, 0, lrs, lrt)) return false;
    s->beginDrawCallGroup(command);
    s->rdp->setTileSize(0, 0, 0, static_cast<std::uint16_t>(lrs), static_cast<std::uint16_t>(lrt));
    s->rdp->loadTile(7, 0, 0, static_cast<std::uint16_t>(lrs), static_cast<std::uint16_t>(lrt));
    // The steps are 4.0 across and 1.0 down in units of 1024, as the RDP's copy mode wants them:
    // it writes four pixels per step and counts the last pixel in, hence the - 4 on the far
    // corner.
    s->geometry->textureRectangle(bg.frameX, bg.frameY, bg.frameX + bg.frameW - 4, bg.frameY + bg.frameH - 4, 0, 0, 0,
                                  4096, 1024, false);
    s->endDrawCallGroup();
    s->recordS2DCommand(backgroundImageHash(s, bg));
    return true;
}

void s2dexBackgroundCopy(State* s, DL** dl) {
    Background bg{};
    if (!readBackground(s, (*dl)->w1, bg)) return;
    setupBackgroundTiles(s, bg, 0, 0);
    if (drawBackgroundFromFramebuffer(s, *dl, bg)) return;
    const std::uint32_t rows = bg.imageSiz == 2 ? bg.tmemH / 2u : bg.tmemH;
    // A zero strip height would divide by zero on the next line.
    if (rows == 0) return;
    const std::uint32_t strips = bg.imageH / rows;
    const std::int32_t h = static_cast<std::int32_t>(rows);
    const std::int32_t lrs = std::int32_t{bg.imageW} - 4;
    s->beginDrawCallGroup(*dl);
    // One tile size serves for all strips, because each is loaded to the same place in TMEM and
    // drawn from its own top with t = 0.
    s->rdp->setTileSize(0, 0, 0, static_cast<std::uint16_t>(lrs), static_cast<std::uint16_t>(h - 4));
    // A strip costs two operations, one load and one rectangle. The number of strips is known
    // here, so the whole amount is added before the loop.
    s->walkExpansion += 2ull * strips;
    for (std::uint32_t i = 0; i < strips; ++i) {
        // The offset is in quarter units and moves the image rows and the screen rows together.
        // With h = 96 the strip i = 2 starts at 192 and loads rows 48 to 71.
        const std::int32_t l = h * static_cast<std::int32_t>(i);
        s->rdp->loadTile(7, 0, static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(lrs),
                         static_cast<std::uint16_t>(l + h - 4));
        s->geometry->textureRectangle(bg.frameX, bg.frameY + l, bg.frameX + bg.frameW - 4, bg.frameY + l + h - 4, 0, 0,
                                      0, 4096, 1024, false);
    }
    s->endDrawCallGroup();
    s->recordS2DCommand(backgroundImageHash(s, bg));
}

// One-cycle scaled background: the frame clipped to the image's scaled size and the scissor,
// drawn in strips of rows that fit TMEM.
void s2dexBackgroundScaled(State* s, DL** dl) {
    Background bg{};
    if (!readBackground(s, (*dl)->w1, bg)) return;
    // The scales are divisors further down, so zero is replaced by the smallest usable value. A
    // scale of 1024 means one texel per pixel and smaller values enlarge the image.
    const std::uint32_t scaleW = bg.scaleW == 0 ? 1 : bg.scaleW;
    const std::uint32_t scaleH = bg.scaleH == 0 ? 1 : bg.scaleH;
    setupBackgroundTiles(s, bg, 1, 15);
    if (drawBackgroundFromFramebuffer(s, *dl, bg)) return;

    // The frame, at most the scaled image, in quarter pixels: its last pixel lies at most
    // (size x 1024 / scale - 1) after its first, rounded down to a whole pixel.
    const auto lastPixel = [](std::uint32_t size, std::uint32_t scale) {
        const std::uint64_t span = std::uint64_t{size} * 1024 / scale;
        // The result covers a partly filled last pixel: size 1280 at scale 1000 gives a span of
        // 1310, and (1309 & ~3) + 4 is 1312. A span of zero is taken out first because span - 1
        // would wrap.
        return span == 0 ? std::int32_t{0} : static_cast<std::int32_t>(((span - 1) & ~3ull) + 4);
    };
    const std::int32_t maxW = lastPixel(bg.imageW, scaleW);
    const std::int32_t maxH = lastPixel(bg.imageH, scaleH);
    std::int32_t frameX = bg.frameX, frameW = bg.frameW, frameY = bg.frameY, frameH = bg.frameH;
    if (frameW > maxW) {
        // A flipped image keeps its right edge when the frame is too wide: a frame of 1600 over an
        // image of 1280 starts 320 further right. Unflipped frames, and the height in either case,
        // are just cut at the far side.
        if ((bg.imageFlip & 1) != 0) frameX += frameW - maxW;
        frameW = maxW;
    }
    frameH = std::min(frameH, maxH);
    const FixedPointRect& scissor = s->rdp->scissorStack.top().rect;
    std::int32_t ulx = std::max(frameX, scissor.ulx), uly = std::max(frameY, scissor.uly);
    const std::int32_t lrx = std::min(frameX + frameW, scissor.lrx), lry = std::min(frameY + frameH, scissor.lry);
    // A frame wholly outside the scissor draws nothing and records no command either.
    if (lrx <= ulx || lry <= uly) return;

    // Image position of the clipped frame's corner, in 10.5 texels, wrapping in the image.
    const std::int64_t imageW32 = std::int64_t{bg.imageW} << 3, imageH32 = std::int64_t{bg.imageH} << 3;
    // Both sizes are divisors of the wrap below.
    if (imageW32 == 0 || imageH32 == 0) return;
    // Whatever the scissor cut off must be skipped in the image too. Quarter pixels times a scale
    // with ten fraction bits, shifted down by seven, are texels with five fraction bits: 40
    // quarter pixels at scale 512 give 160, which is 5 texels.
    std::int64_t s0 = (std::int64_t{bg.imageX} << 3) + (std::int64_t{ulx - frameX} * scaleW >> 7);
    std::int64_t t0 = (std::int64_t{bg.imageY} << 3) + (std::int64_t{uly - frameY} * scaleH >> 7);
    s0 %= imageW32;
    t0 %= imageH32;

    // Rows per strip: the TMEM lines available over the image's line length. A bilinear filter
    // reads one row past each strip; with the seam fix every strip but the last loads that row
    // too (and draws one row less, so the load still fits).
    const EnhancementConfiguration* e = s->services.enhancementConfiguration;
    // These two bits of the mode are the texture filter, where zero means point sampling, which
    // does not read a neighbouring row.
    const bool bilinear = ((s->rdp->otherMode.high >> 12) & 3) != 0;
    const bool fixSeams = bilinear && (e == nullptr || e->s2dex.fixBilerpMismatch);
    // TMEM has 512 words of 64 bits. Colour-indexed images get half, as the palette takes the
    // upper half, and 32-bit texels are split over both halves.
    const std::uint32_t tmemLines = bg.imageFmt == 2 ? 256u : (bg.imageSiz == 3 ? 256u : 512u);
    // This is the line length in 64-bit words, at least 1 because it divides on the next line. For
    // 320 texels of 16 bits it is 320 * 4 / 2 / 8 = 80, so 512 / 80 = 6 rows fit and the seam fix
    // draws 5 of them.
    const std::uint32_t lineWords = std::max<std::uint32_t>(1, (bg.imageW >> 2) * (1u << bg.imageSiz) / 2 / 8);
    const std::uint32_t fitting = tmemLines / lineWords;
    const std::uint32_t stripRows = std::max<std::uint32_t>(1, fixSeams && fitting > 1 ? fitting - 1 : fitting);
    const std::int32_t imageRows = bg.imageH >> 2;
    // The steps are signed 16-bit values, so a scale above 0x7FFF is held there instead of turning
    // negative.
    const auto dsdx = static_cast<std::int16_t>(std::min<std::uint32_t>(scaleW, 0x7FFF));
    const auto dtdy = static_cast<std::int16_t>(std::min<std::uint32_t>(scaleH, 0x7FFF));
    const std::int32_t lrs = std::int32_t{bg.imageW} - 4;
    // The loop depends on this: with no whole row in the image, its wrap branch would be taken
    // again and again without moving y.
    if (imageRows <= 0) return;

    s->beginDrawCallGroup(*dl);
    std::int32_t y = uly;
    std::int32_t row = static_cast<std::int32_t>(t0 >> 5);
    while (y < lry) {
        // A strip ends at the image's bottom edge at the latest; the next one goes on from row 0.
        // The count can be zero when the height is not a whole number of rows: with imageH = 962
        // there are 240 rows, yet t0 can reach 7695, and 7695 >> 5 is 240.
        const std::int32_t rows = std::min<std::int32_t>(static_cast<std::int32_t>(stripRows), imageRows - row);
        if (rows <= 0) {
            row = 0;  // wrap to the image's top
            continue;
        }
        // Screen rows the strip covers at this scale (quarter pixels).
        const auto stripHeight = static_cast<std::int32_t>((std::int64_t{rows} << 12) / scaleH) & ~3;
        // The strip height is rounded down to whole pixels, so five rows at scale 1024 are 20
        // quarter pixels. At strong reduction it can come out as 0, and the minimum of one pixel
        // makes sure that y moves on and the loop ends.
        const std::int32_t bottom = std::min(lry, y + std::max(stripHeight, 4));
        // The extra row is there for the filter and not drawn on its own. At the image's last row
        // there is none below, so nothing is added.
        const std::int32_t loaded = fixSeams && row + rows < imageRows ? rows + 1 : rows;
        s->rdp->setTileSize(0, 0, static_cast<std::uint16_t>(row << 2), static_cast<std::uint16_t>(lrs),
                            static_cast<std::uint16_t>(((row + loaded) << 2) - 4));
        s->rdp->loadTile(7, 0, static_cast<std::uint16_t>(row << 2), static_cast<std::uint16_t>(lrs),
                         static_cast<std::uint16_t>(((row + loaded) << 2) - 4));
        const auto sStart = static_cast<std::int16_t>(s0 & 0x7FFF);
        // The fraction of a row left over from clipping applies to the first strip alone. Later
        // strips begin on a whole row, and t counts from the image's top because the tile's bounds
        // do as well.
        const auto tStart = static_cast<std::int16_t>((row << 5) + (y == uly ? (t0 & 31) : 0));
        s->geometry->textureRectangle(ulx, y, lrx - 4, bottom - 4, 0, sStart, tStart, dsdx, dtdy, false);
        // Counted inside the loop, since wrapping and clipping leave the number of strips unknown
        // beforehand.
        s->walkExpansion += 2;
        y = bottom;
        row += rows;
        if (row >= imageRows) row = 0;
    }
    s->endDrawCallGroup();
    s->recordS2DCommand(backgroundImageHash(s, bg));
}

// The S2DEX texture rectangle: drawn only when its texture coordinates follow.
template <std::uint8_t Follower>
void s2dexTextureRectangle(State* s, DL** dl) {
    // The next command is peeked at, so it has to lie in console memory. The follower is the
    // opcode of the first RDP half in the family at hand, 0xB4 or 0xE1. Without it the command
    // does nothing and the cursor stays, so what follows is handled as usual.
    if (!s->commandsInside(*dl, 2)) return;
    if ((*dl)[1].opcode() != Follower) return;
    gbiTextureRectangle<false>(s, dl);
}

void s2dexReset(State* s) { s->s2dex.status = 0; }
// Clearing the load status makes the set-up forget which textures are in TMEM, so an object load
// with a non-zero flag runs again. S2DEX resets its status word and nothing else.
void s2dex2Reset(State* s) {
    s->s2dex.status = 0;
    s->s2dex.objectStatus.fill(0);
    s->s2dex.loadStatus.fill(0);
    s->s2dex.objectFlag = 128;
}

// ---- Family set-up ----

void loadMasks(GBI& gbi, bool f3dex2Layout) {
    // Both rows are indexed by the same keys, so an entry must sit in the same column in each. The
    // last column combines the two before it: 0x1000 | 0x2000 = 0x3000 and 0x200 | 0x400 = 0x600.
    static constexpr std::uint32_t F3DMasks[11] = {0, 0x1, 0, 0x2, 0, 0x4, 0x2, 0x200, 0x1000, 0x2000, 0x3000};
    static constexpr std::uint32_t F3DEX2Masks[11] = {0, 0x4, 0, 0x2, 0, 0x1, 0, 0x200000, 0x200, 0x400, 0x600};
    const std::uint32_t* masks = f3dex2Layout ? F3DEX2Masks : F3DMasks;
    for (std::uint32_t key = 0; key < 11; ++key) gbi.constants[key] = masks[key];
}

// Runs at task start for the F3D families. F3DEX uses it after a microcode load too, so look-at
// directions and fog factors set earlier do not outlive the switch there.
void f3dReset(State* s) {
    s->rsp->lookAt[1] = {0.0f, 1.0f, 0.0f};
    s->rsp->lookAt[0] = {1.0f, 0.0f, 0.0f};
    s->rsp->setFogFactors(256, 0);
}
void f3dex2Reset(State* s) { s->rsp->setClipRatioAll(2); }

// The base that the GoldenEye, Perfect Dark, Wave Race and F3DEX set-ups start from. They call it
// first and then overwrite single opcodes, so a change here shows up in each of them unless they
// replace that entry.
void setupF3D(GBI& gbi) {
    loadMasks(gbi, false);
    gbi.taskStartHook = f3dReset;
    gbi.map[0x00] = gbiNoOpOrControl;
    gbi.map[0x01] = f3dMatrix;
    gbi.map[0x03] = f3dMoveMemory;
    gbi.map[0x04] = f3dVertex;
    gbi.map[0x06] = gbiDisplayList;
    gbi.map[0x09] = gbiNothing;
    gbi.map[0xBD] = f3dPopMatrix;
    gbi.map[0xB5] = f3dQuad;
    gbi.map[0xBE] = gbiNothing;
    gbi.map[0xBF] = f3dTriangle1;
    gbi.map[0xC0] = gbiNothing;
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
    gbi.map[0xB1] = f3dgeTriangle4;
    // This takes the opcode that setupF3D gave to the matrix pop, so the family has no pop
    // command, while the move-word handler also remains at 0xBC.
    gbi.map[0xBD] = f3dMoveWord<true>;
}

void setupF3DPD(GBI& gbi) {
    setupF3D(gbi);
    gbi.map[0x04] = f3dpdVertex;
    gbi.map[0x07] = f3dpdVertexColorBase;
    gbi.map[0xB1] = f3dgeTriangle4;
}

void setupF3DWR(GBI& gbi) {
    setupF3D(gbi);
    gbi.map[0x04] = f3dwrVertex;
    gbi.map[0xB1] = f3dwrTriangle2;
    // The RDP halves sit one opcode lower than in F3D. The old place of the first half has to be
    // emptied by hand, because setupF3D has already filled it.
    gbi.map[0xB2] = gbiRdpHalf2;
    gbi.map[0xB3] = gbiRdpHalf1;
    gbi.map[0xB4] = nullptr;
    gbi.map[0xB5] = f3dwrQuad;
    gbi.map[0xBF] = f3dwrTriangle1;
}

void setupF3DEX(GBI& gbi) {
    setupF3D(gbi);
    gbi.microcodeLoadHook = f3dReset;
    gbi.map[0x04] = f3dexVertex;
    gbi.map[0xAF] = gbiLoadUCode;
    gbi.map[0xB0] = f3dexBranchZ;
    gbi.map[0xB1] = f3dexTriangle2;
    gbi.map[0xB2] = f3dexModifyVertex;
    gbi.map[0xB5] = f3dexQuad;
    gbi.map[0xBE] = gbiNothing;
    gbi.map[0xBF] = f3dexTriangle1;
}

// The commands the F3DEX2 family and S2DEX2 share: display lists, microcode loads, the RDP
// halves, the other modes and the images.
void installF3DEX2Common(GBI& gbi) {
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

// Many F3DEX handlers are used again because the bits are packed alike and just the opcodes moved.
// The vertex load and the single triangle differ and have handlers of their own.
void setupF3DEX2(GBI& gbi) {
    loadMasks(gbi, true);
    gbi.taskStartHook = f3dex2Reset;
    gbi.microcodeLoadHook = f3dex2Reset;
    gbi.map[0x01] = f3dex2Vertex;
    gbi.map[0x02] = f3dexModifyVertex;
    gbi.map[0x03] = gbiNothing;
    gbi.map[0x04] = f3dexBranchZ;
    gbi.map[0x05] = f3dex2Triangle1;
    gbi.map[0x06] = f3dexTriangle2;
    // The quad shares the two-triangle handler: this family writes it as two complete triangles,
    // one per word, so nothing has to be split.
    gbi.map[0x07] = f3dexTriangle2;
    gbi.map[0x08] = gbiNothing;
    gbi.map[0xD5] = f3dex2Special;
    gbi.map[0xD6] = gbiNothing;
    gbi.map[0xD7] = f3dexTexture2;
    gbi.map[0xD8] = f3dex2PopMatrix;
    gbi.map[0xDA] = f3dex2Matrix;
    gbi.map[0xDC] = f3dex2MoveMemory;
    gbi.map[0xD9] = f3dex2GeometryMode;
    gbi.map[0xDB] = f3dex2MoveWord<true>;
    installF3DEX2Common(gbi);
}

void setupF3DZEX2(GBI& gbi) {
    setupF3DEX2(gbi);
    // The replacement has to come after setupF3DEX2, which puts the depth branch here. The two
    // commands share the opcode, so the family alone decides between comparing Z and W.
    gbi.map[0x04] = f3dzex2BranchW;
}

void setupL3DEX2(GBI& gbi) {
    setupF3DEX2(gbi);
    gbi.map[0x08] = l3dex2Nothing;
}

void setupS2DEX(GBI& gbi) {
    // This family does not start from setupF3D, so no vertex, triangle or matrix handler of F3D is
    // installed here.
    loadMasks(gbi, false);
    gbi.taskStartHook = s2dexReset;
    gbi.map[0x00] = gbiNoOpOrControl;
    gbi.map[0x01] = s2dexBackgroundScaled;
    gbi.map[0x02] = s2dexBackgroundCopy;
    for (std::size_t op = 0xC1; op <= 0xC4; ++op) gbi.map[op] = s2dexObjectLoadTexture;
    gbi.map[0x06] = gbiDisplayList;
    gbi.map[0xAF] = gbiLoadUCode;
    gbi.map[0xB1] = s2dexObjRenderMode;
    gbi.map[0xB3] = gbiRdpHalf2;
    gbi.map[0xB4] = gbiRdpHalf1;
    gbi.map[0xB8] = gbiEndDisplayList;
    gbi.map[0xB9] = f3dSetOtherModeL;
    gbi.map[0xBA] = f3dSetOtherModeH;
    gbi.map[0xBC] = f3dMoveWord<false>;
    gbi.map[0xE4] = s2dexTextureRectangle<0xB4>;
    gbi.map[0xFD] = gbiSetImageTexture;
    gbi.map[0xFE] = gbiSetImageDepth;
    gbi.map[0xFF] = gbiSetImageColor;
}

void setupS2DEX2(GBI& gbi) {
    loadMasks(gbi, true);
    gbi.taskStartHook = s2dex2Reset;
    gbi.microcodeLoadHook = s2dex2Reset;
    for (std::size_t op = 0x05; op <= 0x08; ++op) gbi.map[op] = s2dexObjectLoadTexture;
    gbi.map[0x09] = s2dexBackgroundScaled;
    gbi.map[0x0A] = s2dexBackgroundCopy;
    gbi.map[0x0B] = s2dexObjRenderMode;
    gbi.map[0xDB] = f3dex2MoveWord<false>;
    gbi.map[0xE4] = s2dexTextureRectangle<0xE1>;
    installF3DEX2Common(gbi);
}

// ---- Extended commands ----

std::array<GBIFunction, ExtendedCommandCount> extendedTable{};

// The next `count` commands after the cursor, or false (with a notice) when they would lie
// outside console memory; the cursor then ends the walk.
bool takeFollowing(State* s, DL** dl, std::size_t count) {
    // The cursor stands on the extended command, so the count is one more than the followers.
    // Handlers call this before they read a follower and step over it when done; otherwise its
    // data words would be run as a command.
    if (s->commandsInside(*dl, count + 1)) return true;
    s->warn("an extended command runs past the end of console memory; the list ends here.");
    *dl = nullptr;
    return false;
}

// The cast through a signed type keeps negative positions: 0xFFF00010 splits into -16 and 16.
std::int32_t high16(std::uint32_t w) { return static_cast<std::int16_t>(w >> 16); }
std::int32_t low16(std::uint32_t w) { return static_cast<std::int16_t>(w & 0xFFFF); }

void extScissorWithOrigins(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 1)) return;
    const DL& c = (*dl)[0];
    const DL& n = (*dl)[1];
    // This is a copy of the alignment in force. Its offsets and limits apply to this scissor too,
    // and just the two origins are replaced.
    RectAlignment a = s->rdp->scissorAlign;
    a.leftOrigin = static_cast<std::uint16_t>(c.word1Bits(2, 12));
    a.rightOrigin = static_cast<std::uint16_t>(c.word1Bits(14, 12));
    s->rdp->setScissorAligned(static_cast<std::uint8_t>(c.word1Bits(0, 2)), high16(n.w0), low16(n.w0), high16(n.w1),
                              low16(n.w1), a);
    *dl += 1;
}

RectAlignment alignmentFrom(const DL& c, const DL& n) {
    // Limits are not part of these two commands. They keep the defaults of a fresh RectAlignment
    // unless the caller fills them in, as extScissorAlign does from its third command.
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

// Texture rectangle with 16-bit coordinates and its own origins.
void extTextureRectangle(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 2)) return;
    const DL& c = (*dl)[0];
    const DL& r = (*dl)[1];
    const DL& st = (*dl)[2];
    // Offsets and limits set earlier by extRectAlign still apply; the origins in this copy are for
    // the one rectangle and are not written back.
    RectAlignment a = s->rdp->rectAlign;
    a.leftOrigin = static_cast<std::uint16_t>(c.word1Bits(3, 12));
    a.rightOrigin = static_cast<std::uint16_t>(c.word1Bits(15, 12));
    // The corners come upper-left first here, the other way round from gbiTextureRectangle, and
    // being signed they may lie left of or above the origin.
    s->geometry->textureRectangleAligned(high16(r.w0), low16(r.w0), high16(r.w1), low16(r.w1),
                                         static_cast<std::uint8_t>(c.word1Bits(0, 3)), static_cast<std::int16_t>(st.w0 >> 16),
                                         static_cast<std::int16_t>(st.w0 & 0xFFFF), static_cast<std::int16_t>(st.w1 >> 16),
                                         static_cast<std::int16_t>(st.w1 & 0xFFFF), c.word1Bits(7, 1) != 0, a);
    *dl += 2;
}

void extFillRectangle(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 1)) return;
    const DL& c = (*dl)[0];
    const DL& r = (*dl)[1];
    RectAlignment a = s->rdp->rectAlign;
    a.leftOrigin = static_cast<std::uint16_t>(c.word1Bits(0, 12));
    a.rightOrigin = static_cast<std::uint16_t>(c.word1Bits(12, 12));
    s->geometry->fillRectangleAligned(high16(r.w0), low16(r.w0), high16(r.w1), low16(r.w1), a);
    *dl += 1;
}

// Viewport placed with an origin of its own; the extended origin in force stays.
void extViewportWithOrigin(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 1)) return;
    RSP& rsp = *s->rsp;
    // setViewport takes the origin from this member and not as an argument, so it is swapped in
    // before the call and put back after it. Leaving out the last step would shift each later
    // viewport as well.
    const std::uint16_t saved = rsp.viewportOriginX;
    rsp.viewportOriginX = static_cast<std::uint16_t>((*dl)->word1Bits(0, 12));
    rsp.setViewport((*dl)[1].w1);
    rsp.viewportOriginX = saved;
    *dl += 1;
}

// Both ids that use this read the same layout; the Edit form (id 19) passes true for the last two
// arguments and the plain one (id 12) false.
template <bool Edit>
void extTransformGroup(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 1)) return;
    const std::uint32_t id = (*dl)[0].w1;
    const std::uint32_t w = (*dl)[1].w0;
    s->geometry->setTransformGroup(id, (w & 1) != 0, (w & 2) != 0, TransformGroupFields::fromWord(w), Edit, Edit);
    *dl += 1;
}

void extVertexWithDeltas(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 1)) return;
    const DL& c = **dl;
    // The address comes from the follower because the two byte fields already use the command's
    // own w1.
    s->geometry->setVertexWithDeltas((*dl)[1].w1, c.word1Bits(8, 8), c.word1Bits(0, 8));
    *dl += 1;
}

void extMatrixFloat(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 1)) return;
    // The push flag is stored inverted as in f3dex2Matrix and turned back in the same way,
    // whichever family is active.
    s->geometry->matrixFloat((*dl)[1].w1, (*dl)->word1Bits(0, 8) ^ s->rsp->mtxPushBit);
    *dl += 1;
}

void extVertexOverride(State* s, DL** dl) {
    if (!takeFollowing(s, dl, 1)) return;
    const DL& c = **dl;
    const std::uint32_t entry = c.word1Bits(1, 4);
    // The field can name sixteen entries and two exist. A wrong number drops the override but
    // still steps over the follower, so the list goes on in step.
    if (entry < 2) {
        s->geometry->setVertexOverride(c.word1Bits(0, 1) != 0, entry, (*dl)[1].w0, (*dl)[1].w1);
    } else {
        s->warn("a vertex override names an entry beyond the two; it is ignored.");
    }
    *dl += 1;
}

void fillExtendedTable() {
    auto& t = extendedTable;
    // Numbers left null are ignored by extendedDispatch. The assignments below are not in
    // numerical order, so look for the index before adding one; a second assignment would silently
    // replace the first.
    t.fill(nullptr);
    t[0] = gbiNothing;
    t[1] = gbiNothing;
    t[2] = extTextureRectangle;
    t[3] = extFillRectangle;
    t[4] = extViewportWithOrigin;
    t[10] = [](State* s, DL** dl) { s->geometry->vertexTestZ((*dl)->word1Bits(0, 8)); };
    t[11] = [](State* s, DL**) { s->geometry->endVertexTestZ(); };
    t[12] = extTransformGroup<false>;
    t[13] = [](State* s, DL** dl) { s->geometry->popTransformGroup((*dl)->word1Bits(0, 8), (*dl)->word1Bits(8, 1) != 0); };
    t[17] = [](State* s, DL** dl) { s->geometry->setForceBranch(((*dl)->w1 & 1) != 0); };
    t[19] = extTransformGroup<true>;
    t[20] = extVertexWithDeltas;
    t[45] = [](State* s, DL** dl) { s->geometry->setProjMatrix((*dl)->w1); };
    t[46] = [](State* s, DL** dl) { s->geometry->setViewMatrix((*dl)->w1); };
    // The bit is turned round: 1 in the command passes false, 0 passes true.
    t[47] = [](State* s, DL** dl) { s->geometry->setMicrocodeDraw(((*dl)->w1 & 1) == 0); };
    t[48] = extMatrixFloat;
    t[49] = extVertexOverride;
    t[51] = [](State* s, DL** dl) { s->rdp->setRectFlags(static_cast<std::uint8_t>((*dl)->w1 & 3)); };
    t[5] = extScissorWithOrigins;
    t[6] = extRectAlign;
    t[8] = extScissorAlign;
    t[7] = [](State* s, DL** dl) {
        // Returns before the cursor moves when the follower is missing, because takeFollowing has
        // then already set the cursor to null.
        if (!takeFollowing(s, dl, 1)) return;
        s->rsp->setViewportOrigin(static_cast<std::uint16_t>((*dl)->word1Bits(0, 12)), static_cast<std::int16_t>(high16((*dl)[1].w0)),
                                  static_cast<std::int16_t>(low16((*dl)[1].w0)));
        *dl += 1;
    };
    t[9] = [](State* s, DL** dl) { s->setRefreshRateOverride((*dl)->word1Bits(0, 16)); };
    t[18] = [](State* s, DL** dl) { s->setRenderToRAMOverride(static_cast<std::uint8_t>((*dl)->w1 & 1)); };
    // The scale is a fixed-point number with ten fraction bits: 1536 means 1.5.
    t[43] = [](State* s, DL** dl) { s->setRenderScaleOverride(static_cast<float>((*dl)->word1Bits(0, 16)) / 1024.0f); };
    t[44] = [](State* s, DL** dl) { s->setColorImageFlag(static_cast<std::uint8_t>((*dl)->w1 & 1)); };
    t[50] = [](State* s, DL** dl) { s->setExtendedOffsets((*dl)->word1Bits(16, 16), (*dl)->word1Bits(0, 16)); };
    // From here on most entries come as push and pop pairs with neighbouring numbers. Viewport,
    // projection, other mode and geometry mode live in the RSP; scissor, combiner and the colours
    // in the RDP.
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
    // The table is shared by the whole program, so two threads setting up at the same time must
    // not both write it. call_once makes the second wait until the first has filled it.
    static std::once_flag once;
    std::call_once(once, fillExtendedTable);
}

void extendedDispatch(State* s, DL** dl) {
    const std::uint32_t index = (*dl)->word0Bits(0, 24);
    // Numbers past the table and unassigned ones do nothing and leave the cursor alone, so
    // followers of an unknown command are not stepped over.
    if (index >= ExtendedCommandCount) return;
    if (const GBIFunction f = extendedTable[index]; f != nullptr) f(s, dl);
}

GBIFamilyRoutines makeRoutines() {
    GBIFamilyRoutines r;
    auto& rdp = r.common.rdp;  // index: command id - 0x24
    // Ids start at 0x24, and a smaller one would wrap the index. The full sync 0x29 goes to entry
    // 5 and is opcode 0xE9 in a display list. Id 0x31 gets no handler here.
    const auto at = [&rdp](std::size_t id, GBIInstruction f) { rdp[id - 0x24] = f; };
    at(0x24, gbiTextureRectangle<false>);
    at(0x25, gbiTextureRectangle<true>);
    at(0x26, gbiNothing);
    at(0x27, gbiNothing);
    at(0x28, gbiNothing);
    at(0x29, rdpFullSync);
    at(0x36, rdpFillRectangle);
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
    r.common.triangle = rdpTriangle;
    // Raw RDP lists need these separate forms because they carry s, t and the steps inside the
    // command, where display lists put them into two more commands.
    r.common.rdpListTextureRectangle = rdpTextureRectangle<false>;
    r.common.rdpListTextureRectangleFlip = rdpTextureRectangle<true>;

    // The enum's value is the index, so a new family needs an entry here and a place in the
    // familySetup array.
    auto family = [&r](GBIUCode u, GBIFamilyRoutines::FamilySetup f) { r.familySetup[static_cast<std::size_t>(u)] = f; };
    family(GBIUCode::F3D, setupF3D);
    family(GBIUCode::F3DGE007, setupF3DGE);
    family(GBIUCode::F3DPD, setupF3DPD);
    family(GBIUCode::F3DWaveRace, setupF3DWR);
    family(GBIUCode::F3DEX, setupF3DEX);
    family(GBIUCode::F3DEX2, setupF3DEX2);
    family(GBIUCode::F3DZEX2, setupF3DZEX2);
    family(GBIUCode::L3DEX2, setupL3DEX2);
    family(GBIUCode::S2DEX, setupS2DEX);
    family(GBIUCode::S2DEX2, setupS2DEX2);
    r.setupExtendedTable = setupExtendedTable;
    r.extendedDispatch = extendedDispatch;
    return r;
}

}  // namespace

// The entries are null until setupExtendedTable has run. The reference is to the live table, not
// to a copy.
const std::array<GBIFunction, ExtendedCommandCount>& extendedCommandTable() { return extendedTable; }

const GBIFamilyRoutines& interpreterRoutines() {
    // Built on the first call, which the language makes thread-safe, and shared by all callers
    // afterwards. This collects function pointers and does not fill the extended table; that takes
    // a call to setupExtendedTable.
    static const GBIFamilyRoutines routines = makeRoutines();
    return routines;
}

}  // namespace QX64
