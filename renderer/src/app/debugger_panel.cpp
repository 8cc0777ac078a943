/*
 * Shows one workload in a Dear ImGui debugger window: frame statistics, warnings, video interface
 * registers and a tree of framebuffer pairs, projections and draw calls, with tools to dump data
 * and edit texture replacements. A pick gathers the draw calls under a point, the popup or a
 * warning turns one into a selection, and draw() consumes that selection through focusRequested.
 * Within draw(), base highlight colours are written first and the lists and tree then paint
 * hovered calls over them. The free functions build plain text lines or lookups from the workload,
 * and the panel's methods put them on screen.
 */
#include "qx64/app/debugger_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "qx64/app/application.hpp"
#include "qx64/gpu/raster_shader_text.hpp"
#include "qx64/inspector/combiner_text.hpp"
#include "qx64/inspector/debugger_labels.hpp"
#include "qx64/inspector/inspector_math.hpp"
#include "qx64/inspector/texture_replacement.hpp"
#include "qx64/interpreter/pixel_conversions.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_cache.hpp"

namespace QX64 {

namespace {

// While a focus is requested, a node opens (and scrolls into view) only when it is the one named.
void openOnlyIfHighlighted(bool highlighted) {
    // Passing false also closes nodes that were open before, so a focus leaves just the named one
    // expanded. The call affects the next node submitted, so it has to come directly before that
    // node's TreeNode.
    ImGui::SetNextItemOpen(highlighted);
    // The scroll target is the current cursor position, which is where the node is about to be
    // drawn; a ratio of 0 places it at the top of the scrolling region.
    if (highlighted) ImGui::SetScrollHereY(0.0f);
}

// pick() opens the popup under this name and drawPickPopup() begins it under the same name. ImGui
// hashes names together with the current window and ID stack, so both methods must be called from
// the same ImGui scope or the popup will not appear.
constexpr const char* PickPopupName = "##popupCallindices";

// Draws node lines at their indent steps below the current indentation.
void drawNodeLines(const std::vector<NodeLine>& lines);

// Gives null both when there is no state and when the state's workload is of another type, because
// dynamic_cast on a pointer fails with null. draw() accepts null and then shows the panel without
// frame lists or tree.
Workload* currentWorkload(Application& app) {
    return app.state ? dynamic_cast<Workload*>(app.state->workload.get()) : nullptr;
}

// Every draw call of the projection takes the hovered colour.
void hoverProjection(Projection& projection) {
    // The recorded count and the array length can differ, so the smaller one bounds the loop. The
    // statistics, pick and tree loops use the same bound, which keeps their draw call numbering in
    // step.
    const std::size_t count = std::min<std::size_t>(projection.drawCallCount, projection.drawCalls.size());
    for (std::size_t k = 0; k < count; ++k) setHighlightColor(projection.drawCalls[k], HighlightColors::hovered);
}

// Indexes the pair and projection without a range check. The caller must first have found the
// picked call with workloadDrawCall, as drawPickPopup does before asking for the label.
std::string pickEntryLabel(const Workload& workload, const PickedDrawCall& picked) {
    const FramebufferPair& pair = workload.framebufferPairs[picked.pair];
    return framebufferPairLabel(picked.pair) + " - " +
           projectionLabel(pair.projections[picked.projection].type, picked.projection) + " - " +
           drawCallLabel(picked.drawCall);
}

// Splits one packed burst word into its four fields, and serves both the Burst and the V Burst
// register. For example 0x03E52239 shows H sync width 57 (0x39), colour width 34 (0x22), V sync
// width 5 and colour start 62 (0x03E).
void fields(const char* title, std::uint32_t word) {
    ImGui::Text("%s", title);
    ImGui::Indent();
    ImGui::Text("H Sync Width: %u", word & 0xFF);
    ImGui::Text("Color Width: %u", (word >> 8) & 0xFF);
    ImGui::Text("V Sync Width: %u", (word >> 16) & 0xF);
    ImGui::Text("Color Start: %u", (word >> 20) & 0x3FF);
    ImGui::Unindent();
}

// The format is passed on as it is, so it must hold exactly four floating-point conversions, in
// the order red, green, blue, alpha.
void colorLine(const char* format, const Color4& c) { ImGui::Text(format, c.r, c.g, c.b, c.a); }

// These tables are indexed by a two-bit field, so each needs exactly four entries in the order of
// the field's values. Values without a name of their own keep a placeholder entry so that the
// later ones stay at the right index.
const char* const CycleTypeNames[] = {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"};
const char* const TextureFilterNames[] = {"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"};
const char* const TextureDetailNames[] = {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL", "G_TD_SHARPEN | G_TD_DETAIL"};
const char* const TextureLutNames[] = {"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"};
const char* const AlphaDitherNames[] = {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"};
const char* const RgbDitherNames[] = {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"};
const char* const AlphaCompareNames[] = {"G_AC_NONE", "G_AC_THRESHOLD", "UNKNOWN", "G_AC_DITHER"};
const char* const CoverageNames[] = {"CVG_DST_CLAMP", "CVG_DST_WRAP", "CVG_DST_FULL", "CVG_DST_SAVE"};
const char* const ZModeNames[] = {"ZMODE_OPA", "ZMODE_INTER", "ZMODE_XLU", "ZMODE_DEC"};

// A label and its value's name, the name placed after the label as a separate item.
void valueLine(const char* label, const char* value) {
    ImGui::Text("%s", label);
    ImGui::SameLine();
    ImGui::Text("%s", value);
}

// Taking the table as a reference to an array of four makes a table of another length fail to
// compile, and the mask keeps the index within it. Callers can therefore pass a whole mode word
// shifted right, with higher bits still set: 0x00202000 >> 20 is 2 and picks the third name.
void namedLine(const char* label, const char* const (&names)[4], std::uint32_t value) {
    valueLine(label, names[value & 3]);
}

// Corner values count quarter texels, so dividing by 4 gives the texel position: 6 is shown as 6
// (1.50). The format must hold one %u followed by one floating-point conversion.
void cornerLine(const char* format, std::uint16_t value) { ImGui::Text(format, unsigned(value), value / 4.0f); }

// A tile's addressing, masks, shifts, corners, format and TMEM place: the same lines for a load's
// tile and for a draw call's texture tile.
template <class Tile>
void tileLines(const Tile& tile) {
    // The temporary name lives until the end of the full statement, so its c_str() pointer is
    // still valid while valueLine prints it. Keeping such a pointer past the statement would not
    // be.
    valueLine("Addressing S", textureAddressingName(tile.cms).c_str());
    valueLine("Addressing T", textureAddressingName(tile.cmt).c_str());
    ImGui::Text("Mask S %u", unsigned(tile.masks));
    ImGui::Text("Mask T %u", unsigned(tile.maskt));
    ImGui::Text("Shift S %u", unsigned(tile.shifts));
    ImGui::Text("Shift T %u", unsigned(tile.shiftt));
    cornerLine("Upper left S %u (%0.2f)", tile.uls);
    cornerLine("Upper left T %u (%0.2f)", tile.ult);
    cornerLine("Lower right S %u (%0.2f)", tile.lrs);
    cornerLine("Lower right T %u (%0.2f)", tile.lrt);
    valueLine("Color format:", imageFormatName(tile.fmt).c_str());
    valueLine("Pixel size:", pixelSizeName(tile.siz).c_str());
    ImGui::Text("Line %u", unsigned(tile.line));
    ImGui::Text("TMEM %u", unsigned(tile.tmem));
    ImGui::Text("Palette %u", unsigned(tile.palette));
}

// Prints a load in three parts: the source image in memory, the tile descriptor it goes through,
// and the load command's own arguments. The last part depends on the load type, because a block
// load uses the fourth argument differently.
void drawLoadOperation(const LoadOperation& load) {
    ImGui::Text("Texture");
    ImGui::Indent();
    ImGui::Text("Address: 0x%08X", load.textureImage.address);
    valueLine("Color format:", imageFormatName(load.textureImage.fmt).c_str());
    valueLine("Pixel size:", pixelSizeName(load.textureImage.siz).c_str());
    ImGui::Text("Width: %u", unsigned(load.textureImage.width));
    ImGui::Unindent();
    ImGui::Text("Tile");
    ImGui::Indent();
    tileLines(load.tile);
    ImGui::Unindent();
    ImGui::Text("Operation");
    ImGui::Indent();
    ImGui::Text("Type:");
    // Keeps the line open, so that the first text printed by the chosen case lands beside the
    // "Type:" label.
    ImGui::SameLine();
    switch (load.type) {
    // Tile and TLUT loads carry the same arguments, a tile number and two corners in quarter
    // texels, so they share one layout and differ only in the printed name.
    case LoadOperation::Tile:
    case LoadOperation::TLUT:
        ImGui::Text("%s", load.type == LoadOperation::Tile ? "Tile" : "TLUT");
        ImGui::Text("Tile #%u", unsigned(load.tileIndex));
        cornerLine("Upper left S %u (%0.2f)", load.uls);
        cornerLine("Upper left T %u (%0.2f)", load.ult);
        cornerLine("Lower right S %u (%0.2f)", load.lrs);
        cornerLine("Lower right T %u (%0.2f)", load.lrt);
        break;
    case LoadOperation::Block:
        ImGui::Text("Block");
        ImGui::Text("Tile #%u", unsigned(load.tileIndex));
        cornerLine("Upper left S %u (%0.2f)", load.uls);
        cornerLine("Upper left T %u (%0.2f)", load.ult);
        cornerLine("Lower right S %u (%0.2f)", load.lrs);
        // For a block load the lrt field carries the DXT step rather than a coordinate, so it is
        // printed raw and not divided by 4.
        ImGui::Text("DXT %u", unsigned(load.lrt));
        break;
    default:
        // An unlisted type prints no text, so the line held open after "Type:" is ended here;
        // otherwise the next item would join it.
        ImGui::NewLine();
        break;
    }
    ImGui::Unindent();
}

// The draw call at (pair, projection, index) of the workload; none when it lies outside.
DrawCall* workloadDrawCall(Workload& workload, std::uint32_t pair, std::uint32_t projection, std::uint32_t index) {
    // Each level is checked before the next one is reached through it, so stale indices from an
    // earlier workload give null and no out-of-range access. The bounds here are the array
    // lengths, not the recorded counts.
    if (pair >= workload.framebufferPairs.size()) return nullptr;
    FramebufferPair& p = workload.framebufferPairs[pair];
    if (projection >= p.projections.size()) return nullptr;
    Projection& j = p.projections[projection];
    return index < j.drawCalls.size() ? &j.drawCalls[index] : nullptr;
}

// Every draw call of the S2D command takes the hovered colour.
void hoverS2DCommand(Workload& workload, const S2DCommand& command) {
    for (std::uint32_t k = 0; k < command.drawCallCount; ++k) {
        DrawCall* call = workloadDrawCall(workload, command.framebufferPairIndex, command.projectionIndex,
                                          command.drawCallIndex + k);
        // The indices only rise with k, so once one lies outside the projection the following ones
        // do too and the loop can stop.
        if (call == nullptr) break;
        setHighlightColor(*call, HighlightColors::hovered);
    }
}

}  // namespace

// Draws the body of one open draw call header. workloadIndex is the call's position in the whole
// workload and selects its shader description; firstRawVertex matters only for calls without face
// indices, whose vertices are found by counting through the raw stream. drawTree computes both,
// and a wrong value would show another call's data.
void DebuggerPanel::drawDrawCall(const Workload& workload, const FramebufferPair& pair, const Projection& projection,
                                 const DrawCall& call, std::uint32_t workloadIndex, std::uint64_t firstRawVertex) {
    // Both 64-bit states are split into 32-bit words. For combine the low half is the first word:
    // 0x1111111122222222 gives word0 0x22222222 and word1 0x11111111. The combiner text functions
    // take the words in that order.
    const std::uint32_t word0 = std::uint32_t(call.combine), word1 = std::uint32_t(call.combine >> 32);
    const std::uint32_t otherModeL = std::uint32_t(call.otherMode), otherModeH = std::uint32_t(call.otherMode >> 32);
    // The request is left in modRequest and modRequested for the owner of the panel to read after
    // draw() returns. The next draw() clears the flag at its start, so a request lasts for one
    // frame.
    if (ImGui::Button("Create draw call mod")) {
        // The check below compares tileCount with the room left after tileIndex instead of adding
        // the two, so a huge index cannot wrap round and pass. With 10 tiles, index 8 and count 3
        // fails because only 2 are left; testing the index first keeps that subtraction from
        // wrapping as well.
        const std::span<const DrawCallTile> tiles(workload.tiles.data(), workload.tiles.size());
        // Only a tile range that lies inside the workload's tiles is read.
        if (call.tileIndex <= tiles.size() && call.tileCount <= tiles.size() - call.tileIndex) {
            modRequest = DrawCallPresetKey::fromDrawCall(call, tiles);
        } else {
            // Without a readable tile range the key is built from the combiner, other mode and
            // geometry mode words alone, and its remaining members keep their defaults.
            modRequest = DrawCallPresetKey{};
            modRequest.combineL = word0;
            modRequest.combineH = word1;
            modRequest.otherModeL = otherModeL;
            modRequest.otherModeH = otherModeH;
            modRequest.geometryMode = call.geometryMode;
        }
        modRequested = true;
    }
    // Each set bit names one attribute, and the loop reads bits 0 to 27. A value of 0x5, for
    // instance, lists the names for bits 0 and 2. Nothing is drawn for a mask of zero.
    if (call.changedAttributes != 0) {
        ImGui::Text("Draw Attributes Changed");
        ImGui::Indent();
        for (std::uint32_t bit = 0; bit < 28; ++bit)
            if ((call.changedAttributes >> bit) & 1) ImGui::Text("%s", drawAttributeName(bit).c_str());
        ImGui::Unindent();
    }
    if (projection.type == Projection::Rectangles) {
        ImGui::NewLine();
        // Rectangle corners are held in quarter pixels, so the raw integers are followed by the
        // values divided by 4: 1280 is shown again as 320.00.
        ImGui::Text("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", call.rect.ulx, call.rect.uly, call.rect.lrx,
                    call.rect.lry, call.rect.ulx / 4.0f, call.rect.uly / 4.0f, call.rect.lrx / 4.0f, call.rect.lry / 4.0f);
        // The signed 5.10 steps widened to 32 bits and shown as unsigned, then as texels per pixel.
        ImGui::Text("Dsdx: %u (%0.6f)", std::uint32_t(std::int32_t(call.dsdx)), call.dsdx / 1024.0f);
        // The cast to signed first extends the sign, so a step of -1024 prints as 4294966272
        // (-1.000000), while 1024 prints as 1024 (1.000000).
        ImGui::Text("Dtdy: %u (%0.6f)", std::uint32_t(std::int32_t(call.dtdy)), call.dtdy / 1024.0f);
    }
    ImGui::NewLine();
    ImGui::Text("Triangle count: %u", call.triangleCount);
    // Two vertex sources exist. Projections of indexed triangles go through the workload's face
    // indices starting at firstFaceIndex, while the others read consecutive raw vertices starting
    // at firstRawVertex.
    if (Projection::isTriangles(projection)) {
        ImGui::Text("Face Indices Start: %u", call.firstFaceIndex);
        // The lines are formatted only while the node is open, which keeps a closed draw call with
        // many triangles cheap to draw.
        if (ImGui::TreeNode("Vertex contents")) {
            ImGui::Indent();
            for (const std::string& line : vertexContentLines(workload.drawData_, call))
                ImGui::TextUnformatted(line.c_str());
            ImGui::Unindent();
            ImGui::TreePop();
        }
        // The first argument is the node's fixed ID and the second its visible text. Keeping the
        // changing numbers out of the ID lets the node stay open when the tags differ from frame
        // to frame.
        if (ImGui::TreeNode("Min/Max model matrix", "Min/Max model matrix: %u/%u", unsigned(call.minVertexTag),
                            unsigned(call.maxVertexTag))) {
            ImGui::Indent();
            drawNodeLines(modelMatrixLines(workload.drawData_, call));
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::NewLine();
    } else if (ImGui::TreeNode("Triangle contents")) {
        for (const std::string& line : triangleContentLines(workload.drawData_, firstRawVertex, call.triangleCount))
            ImGui::TextUnformatted(line.c_str());
        ImGui::TreePop();
    }
    // The draw call's load operations, as far as its range lies inside the workload's load list.
    for (std::uint32_t l = 0; l < call.loadCount; ++l) {
        // Widened to 64 bits before the addition, so an index near the 32-bit limit cannot wrap
        // back to a small one and pass the range check.
        const std::uint64_t index = std::uint64_t(call.loadIndex) + l;
        if (index >= workload.loadOperations.size()) break;
        const LoadOperation& load = workload.loadOperations[index];
        // All load nodes use the same ID string, so the loop number is pushed to tell them apart.
        // The matching PopID is reached for closed nodes too, which keeps the ID stack balanced.
        ImGui::PushID(int(l));
        // The comparison is made in signed 64 bits, so a highlighted index of -1, the value for no
        // highlight, equals no load. A focus without a highlight thus closes all the load nodes of
        // the call.
        if (focusRequested) openOnlyIfHighlighted(std::int64_t(index) == highlightedLoadIndex);
        if (ImGui::TreeNode("Load operation", "Load operation #%d:", int(l))) {
            ImGui::Indent();
            drawLoadOperation(load);
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
    // The draw call's tiles, as far as its range lies inside the workload's tile list.
    for (std::uint32_t t = 0; t < call.tileCount; ++t) {
        const std::uint64_t index = std::uint64_t(call.tileIndex) + t;
        if (index >= workload.tiles.size()) break;
        const DrawCallTile& tile = workload.tiles[index];
        ImGui::PushID(int(t));
        if (focusRequested) openOnlyIfHighlighted(std::int64_t(index) == highlightedTileIndex);
        if (ImGui::TreeNode("Texture tile", "Texture tile #%d:", int(t))) {
            ImGui::Indent();
            tileLines(tile);
            ImGui::Text("Sample Width %u", tile.sampleWidth);
            ImGui::Text("Sample Height %u", tile.sampleHeight);
            // A maximum below its minimum means that no texture coordinate range was recorded for
            // the tile, so the two lines are left out.
            if (tile.maxS >= tile.minS && tile.maxT >= tile.minT) {
                ImGui::Text("Min Texcoord: %d %d", tile.minS, tile.minT);
                ImGui::Text("Max Texcoord: %d %d", tile.maxS, tile.maxT);
            }
            if (tile.usesTileCopy) {
                // A tile that samples a tile copy holds the copy's id in place of a TMEM hash.
                const TileCopy* copy = nullptr;
                // The table pointer is the one given to the current draw() and may be null. If the
                // table or the entry is missing, copy stays null and the short-circuit test below
                // submits no node.
                if (tileCopies_ != nullptr) {
                    const auto found = tileCopies_->find(tile.textureHash);
                    if (found != tileCopies_->end()) copy = &found->second;
                }
                if (copy != nullptr &&
                    ImGui::TreeNode("Tile Copy", "Tile Copy ID %llu", static_cast<unsigned long long>(tile.textureHash))) {
                    ImGui::Indent();
                    ImGui::Text("Address %u / 0x%X", copy->address, copy->address);
                    ImGui::Text("Left %u", copy->x);
                    ImGui::Text("Top %u", copy->y);
                    ImGui::Text("Width %u", copy->width);
                    ImGui::Text("Height %u", copy->height);
                    ImGui::Unindent();
                    ImGui::TreePop();
                }
            } else {
                // Bilinear-filtered draws that do not copy take the database's shift rules.
                const std::uint32_t filter = (otherModeH >> 12) & 3, cycleType = (otherModeH >> 20) & 3;
                drawTextureReplacement(tile.textureHash, filter != 0 && cycleType != 2 ? 2 : 0);
            }
            // The ID is taken inside the tile's pushed scope, so it differs from tile to tile
            // although the label is the same. It is remembered as the owner of a dump error, which
            // makes the message appear under the button that caused it.
            const ImGuiID dumpButton = ImGui::GetID("Dump TMEM");
            if (ImGui::Button("Dump TMEM")) {
                dumpTMEM(textureCache_, tile.textureHash);
                dumpErrorOwner_ = dumpButton;
            }
            showDumpError(dumpButton);
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    if (ImGui::TreeNode("Combine", "Combine: %u %u", word0, word1)) {
        // Both cycles are listed whatever the cycle type is, so in one-cycle mode the second entry
        // is still shown.
        for (std::uint32_t cycle = 0; cycle < 2; ++cycle) {
            ImGui::Text("Cycle #%u:", cycle);
            ImGui::Indent();
            ImGui::Text("Color: %s", colorCombinerText(word0, word1, cycle).c_str());
            ImGui::Text("Alpha: %s", alphaCombinerText(word0, word1, cycle).c_str());
            ImGui::Unindent();
        }
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Other mode low", "Other mode low: %u", otherModeL)) {
        ImGui::Text("Alpha compare: %s", AlphaCompareNames[otherModeL & 3]);
        ImGui::Text("Coverage destination: %s", CoverageNames[(otherModeL >> 8) & 3]);
        ImGui::Text("Coverage multiply alpha: %d", int((otherModeL >> 12) & 1));
        ImGui::Text("Alpha coverage select: %d", int((otherModeL >> 13) & 1));
        ImGui::Text("Color on coverage: %d", int((otherModeL >> 7) & 1));
        ImGui::Text("Anti-aliasing enabled: %d", int((otherModeL >> 3) & 1));
        ImGui::Text("%s", ((otherModeL >> 2) & 1) ? "Z source: G_ZS_PRIM" : "Z source: G_ZS_PIXEL");
        ImGui::Text("Z compare: %d", int((otherModeL >> 4) & 1));
        ImGui::Text("Z update: %d", int((otherModeL >> 5) & 1));
        ImGui::Text("Z mode: %s", ZModeNames[(otherModeL >> 10) & 3]);
        ImGui::Text("Force blender: %d", int((otherModeL >> 14) & 1));
        // The analysis takes both mode words because the blender inputs sit in the low word while
        // the cycle type sits in the high one. Its result controls which of the lines below are
        // shown.
        const BlenderAnalysis analysis = analyzeBlender(otherModeL, otherModeH);
        ImGui::Text("Blender cycles used: %d", analysis.cyclesUsed);
        ImGui::Text("Blender cycles computed: %d", analysis.cyclesComputed);
        ImGui::Text("Blender simple emulation: %d", int(analysis.simpleEmulation));
        if (!analysis.simpleEmulation) ImGui::Text("Blender approximation: %d", analysis.approximation);
        for (std::uint32_t cycle = 0; cycle < 2; ++cycle) {
            const BlenderInputs in = blenderInputs(otherModeL, cycle);
            ImGui::Text("Cycle #%d:", int(cycle));
            ImGui::Indent();
            ImGui::Text("P: %s", blenderColorName(in.p));
            ImGui::Text("M: %s", blenderColorName(in.m));
            ImGui::Text("A: %s", blenderAlphaName(in.a));
            ImGui::Text("B: %s", blenderFactorName(in.b));
            ImGui::Text("Color = (%s * %s + %s * %s)", blenderColorName(in.p), blenderAlphaName(in.a),
                        blenderColorName(in.m), blenderFactorName(in.b));
            // The divisor belongs to the last computed cycle alone. The loop counts from 0 and
            // cyclesComputed from 1, so with 2 computed cycles it is added to cycle #1, and with 1
            // to cycle #0; with 0 it is added to neither.
            if (std::int32_t(cycle) + 1 == analysis.cyclesComputed) {
                ImGui::SameLine();
                ImGui::Text(" / (%s + %s)", blenderAlphaName(in.a), blenderFactorName(in.b));
            }
            // The per-cycle findings are printed only when the blender is not handled by simple
            // emulation, the same condition that shows the approximation above.
            if (!analysis.simpleEmulation) {
                ImGui::Text("Passthrough: %d", int(analysis.cycles[cycle].passthrough));
                ImGui::Text("Numerator can overflow: %d", int(analysis.cycles[cycle].numeratorCanOverflow));
                ImGui::Text("Uses framebuffer color: %d", int(analysis.cycles[cycle].usesFramebufferColor));
            }
            ImGui::Unindent();
        }
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Other mode high", "Other mode high: %u", otherModeH)) {
        // Each word is shifted so that its field starts at bit 0; namedLine masks off the bits
        // above it.
        namedLine("Cycle type:", CycleTypeNames, otherModeH >> 20);
        namedLine("Texture filtering:", TextureFilterNames, otherModeH >> 12);
        namedLine("Texture detail:", TextureDetailNames, otherModeH >> 17);
        namedLine("Texture LUT:", TextureLutNames, otherModeH >> 14);
        namedLine("Alpha Dither:", AlphaDitherNames, otherModeH >> 4);
        namedLine("RGB Dither:", RgbDitherNames, otherModeH >> 6);
        ImGui::Text("Combiner key: %s", ((otherModeH >> 8) & 1) ? "G_CK_KEY" : "G_CK_NONE");
        ImGui::Text("Texture LOD: %s", ((otherModeH >> 16) & 1) ? "G_TL_LOD" : "G_TL_TILE");
        ImGui::Text("Texture perspective: %s", ((otherModeH >> 19) & 1) ? "G_TP_PERSP" : "G_TP_NONE");
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Geometry mode", "Geometry mode: %u", call.geometryMode)) {
        const std::uint32_t g = call.geometryMode;
        ImGui::Text("Lighting: %d", int((g >> 17) & 1));
        ImGui::Text("Point lighting: %d", int((g >> 22) & 1));
        ImGui::Text("Texture gen: %d", int((g >> 18) & 1));
        ImGui::Text("Texture gen linear: %d", int((g >> 19) & 1));
        ImGui::Text("Fog: %d", int((g >> 16) & 1));
        // The bit positions of the cull and smooth shading flags are not fixed here: the draw call
        // carries its own masks for them. The cull value is printed masked but not shifted, so a
        // set flag shows its weight in the word, not 1.
        ImGui::Text("Cull flags: %u", g & call.cullBothMask);
        ImGui::Text("Shading: %u", (g >> 2) & 1);
        ImGui::Text("Shading smooth: %u", (g & call.shadingSmoothMask) != 0 ? 1u : 0u);
        ImGui::TreePop();
    }
    colorLine("Prim color: %f %f %f %f", call.primColor);
    // These two pairs are stored in the first two channels of a colour, so r and g hold the two
    // values named in the label.
    ImGui::Text("Prim LOD (Frac/Min): %f %f", call.primLOD.r, call.primLOD.g);
    ImGui::Text("Prim depth (Z/DZ): %f %f", call.primDepth.r, call.primDepth.g);
    colorLine("Env color: %f %f %f %f", call.envColor);
    colorLine("Fog color: %f %f %f %f", call.fogColor);
    // The fill colour is a 32-bit pixel on a 32-bit colour image, else its low 16 bits are RGBA5551.
    const Float4Value fill = pair.colorSize == 3 ? RGBA8::toFloat4(call.fillColor)
                                                 : RGBA5551::toFloat4(std::uint16_t(call.fillColor & 0xFFFF));
    ImGui::Text("Fill color: %f %f %f %f", fill[0], fill[1], fill[2], fill[3]);
    colorLine("Blend color: %f %f %f %f", call.blendColor);
    ImGui::Text("Convert K: %d %d %d %d %d %d", call.convertK[0], call.convertK[1], call.convertK[2], call.convertK[3],
                call.convertK[4], call.convertK[5]);
    ImGui::Text("Key center: %f %f %f", call.keyCenter.r, call.keyCenter.g, call.keyCenter.b);
    ImGui::Text("Key scale: %f %f %f", call.keyScale.r, call.keyScale.g, call.keyScale.b);
    ImGui::Text("Scissor: %d %d %d %d", call.scissorRect.ulx, call.scissorRect.uly, call.scissorRect.lrx,
                call.scissorRect.lry);
    ImGui::Text("Scissor Mode: %u", unsigned(call.scissorMode));
    // One ID serves both shader buttons, because they share a single error line below. It is made
    // from the first button's label within this draw call's scope.
    const ImGuiID dumpButtons = ImGui::GetID("Dump Pixel Shader");
    // Both buttons are submitted before either result is tested. Calling them inside one ||
    // condition would skip drawing the second button on the frame when the first is clicked.
    const bool dumpPixel = ImGui::Button("Dump Pixel Shader");
    ImGui::SameLine();
    const bool dumpVertex = ImGui::Button("Dump Vertex Shader");
    if (dumpPixel || dumpVertex) {
        // dumpPixel alone selects the stage, so false here means that the vertex shader button was
        // pressed. The owner is set after the dump, and showDumpError below can then show a
        // failure in the same frame.
        dumpShader(drawCallShaderDescription(workload, workloadIndex, call), dumpPixel);
        dumpErrorOwner_ = dumpButtons;
    }
    showDumpError(dumpButtons);
}

// The panel holds a single error text, while many dump buttons can be visible at once. The message
// is drawn only for the owner that caused it, and it stays until the next dump clears it.
void DebuggerPanel::showDumpError(std::uint32_t owner) {
    if (dumpError.empty() || owner != dumpErrorOwner_) return;
    ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "%s", dumpError.c_str());
}

// Saves the cached texture memory bytes for a hash. The old error is cleared first, so a new
// attempt never shows a stale message. Three cases end quietly with no error: no cache, a hash
// with no cached bytes, and a file dialog that returns an empty path.
void DebuggerPanel::dumpTMEM(TextureCache* cache, std::uint64_t hash) {
    dumpError.clear();
    if (cache == nullptr) return;
    // The bytes are taken as an own copy before the file dialog opens, so the dialog can stay open
    // without the texture map being read meanwhile.
    const std::optional<std::vector<std::uint8_t>> bytes = cachedTMEMBytes(*cache, hash);
    if (!bytes) return;
    const std::filesystem::path path = saveFileDialog({{"BIN Files", "bin"}});
    if (path.empty()) return;
    dumpError = writeFileBytes(path, *bytes);
}

// Generates the text of both stages from one description and writes the chosen one. As with
// dumpTMEM, an empty path from the dialog counts as cancelled and leaves no error.
void DebuggerPanel::dumpShader(const ShaderDescription& description, bool pixelShader) {
    dumpError.clear();
    const RasterShaderText text = RasterShaderText::generate(description);
    const std::filesystem::path path = saveFileDialog({{"HLSL", "hlsl"}});
    if (path.empty()) return;
    dumpError = writeFileText(path, pixelShader ? text.pixelShader : text.vertexShader);
}

// Looks the hash up in the resolved paths of the loaded packs and returns nothing when no pack has
// it. The result is filled in while the texture map is being read, through the variable captured
// by reference.
std::optional<ReplacementEntry> replacementEntry(TextureCache& cache, std::uint64_t hash) {
    std::optional<ReplacementEntry> entry;
    cache.readTextureMap([&](const TextureMap& map) {
        const std::vector<ReplacementResolvedPaths>& packs = map.replacementMap.resolvedPaths;
        // Later packs take precedence: the last one that resolves the hash gives the entry.
        for (auto pack = packs.rbegin(); pack != packs.rend(); ++pack) {
            // Walking backwards means that the first hit is the winner. If packs 0 and 2 of three
            // both resolve the hash, pack 2 is met first and pack 0 is not looked at.
            const auto found = pack->find(hash);
            if (found == pack->end()) continue;
            entry = ReplacementEntry{found->second.relativePath, found->second.databaseShift,
                                     found->second.databaseOperation};
            // Leaves the callback only; replacementEntry itself then goes on to return the entry.
            return;
        }
    });
    return entry;
}

// Reads the hash version from the replacement database's configuration. drawTextureReplacement
// compares it before it allows a manual replacement.
std::uint32_t replacementHashVersion(TextureCache& cache) {
    std::uint32_t version = 0;
    cache.readTextureMap(
        [&](const TextureMap& map) { version = map.replacementMap.database.configuration.hashVersion; });
    return version;
}

// Draws the hash, the buttons to replace and copy, and the properties of an existing replacement.
// It serves texture tiles as well as S2D commands, so callers need their own pushed ID to keep the
// fixed button and popup names apart. shiftHint is the numeric shift stored with a newly added
// replacement.
void DebuggerPanel::drawTextureReplacement(std::uint64_t hash, std::uint32_t shiftHint) {
    // The position in each list is cast straight to the matching enum when an edit is stored, so
    // the order of the names must follow the enum's values.
    static constexpr const char* ShiftNames[] = {"None", "Half", "Auto"};
    static constexpr const char* OperationNames[] = {"Preload", "Stream", "Stall", "Auto"};
    const std::string digits = textureHashDigits(hash);
    ImGui::Text("Hash: 0x%s", digits.c_str());
    ImGui::SameLine();
    TextureCache* cache = textureCache_;
    // Read once for the whole panel.
    const bool editable = cache != nullptr && cache->replacementSingleDirectoryMode();
    // The conditions are tried from general to specific: first whether the pack can be edited,
    // then whether the database is recent enough, and only then is a file asked for. A hash
    // version of 5 passes the second test and 4 does not.
    if (ImGui::Button("Replace")) {
        if (!editable) {
            ImGui::OpenPopup("Replace directory only");
        } else if (replacementHashVersion(*cache) > 4) {
            const std::filesystem::path file = openFileDialog({{"Image Files", "dds,png"}});
            if (!file.empty()) {
                // The first directory is the pack that receives the entry. With an empty list
                // there is no folder to be relative to, so the optional stays empty and the error
                // popup opens.
                const std::vector<ReplacementDirectory> locations = cache->replacementDirectories();
                // A file inside the pack's folder, or in a folder beside it (recorded with one
                // leading ".."), can be recorded in its database; any other is refused.
                const std::optional<std::string> relative =
                    locations.empty() ? std::nullopt : replacementPathInPack(file, locations.front().path);
                if (relative)
                    cache->addReplacement(hash, *relative, static_cast<ReplacementShift>(shiftHint));
                else
                    ImGui::OpenPopup("Replace error");
            }
        } else {
            ImGui::OpenPopup("Replace outdated");
        }
    }
    ImGui::SameLine();
    // Only the digits are copied, without the 0x shown in the label.
    if (ImGui::Button("Copy hash")) ImGui::SetClipboardText(digits.c_str());
    // Runs on each frame, not only when a popup was just opened: BeginPopupModal draws the popup
    // while it is open and returns false otherwise. EndPopup may only follow a true result, hence
    // the early return.
    auto popup = [](const char* name, const char* text, const char* close) {
        if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
        ImGui::Text("%s", text);
        if (ImGui::Button(close)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    };
    // The names must match those given to OpenPopup above. The text after ## is hidden from the
    // user but gives each close button an ID of its own.
    popup("Replace error", "The texture must be relative to the current texture pack's directory.",
          "Close##replaceError");
    popup("Replace outdated",
          "The texture database must be upgraded before being able to do manual replacements (use the texture "
          "hasher tool).",
          "Close##replaceOutdated");
    popup("Replace directory only", "Textures can only be replaced when loading a texture pack as a single directory.",
          "Close##replaceDirectoryOnly");

    const std::optional<ReplacementEntry> entry = cache != nullptr ? replacementEntry(*cache, hash) : std::nullopt;
    // This return comes before BeginDisabled, so the disabled state cannot be left open when there
    // is no replacement to show.
    if (!entry) return;
    ImGui::BeginDisabled(!editable);
    ImGui::Text("Replacement: %s", entry->path.c_str());
    // The stored value is clamped only for display, so that an unexpected one cannot index past
    // the names. An edit is written back only if the combo reports a change and the choice differs
    // from what is stored.
    int shift = std::clamp(int(entry->shift), 0, 2);
    if (ImGui::Combo("Shift", &shift, ShiftNames, 3) && shift != int(entry->shift))
        cache->setReplacementShift(hash, static_cast<ReplacementShift>(shift));
    int operation = std::clamp(int(entry->operation), 0, 3);
    if (ImGui::Combo("Operation", &operation, OperationNames, 4) && operation != int(entry->operation))
        cache->setReplacementOperation(hash, static_cast<ReplacementOperation>(operation));
    ImGui::EndDisabled();
    if (!editable) ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
}

// Lists the framebuffer operations of one pair under a label. An empty list is tested before
// TreeNode, so no node is submitted for it and no TreePop is owed.
void DebuggerPanel::drawFramebufferOperations(const std::vector<FramebufferOperation>& operations, const char* label) {
    if (operations.empty() || !ImGui::TreeNode(label)) return;
    ImGui::Indent();
    for (std::size_t o = 0; o < operations.size(); ++o) {
        const FramebufferOperation& op = operations[o];
        ImGui::PushID(int(o));
        // The fields printed below depend on the kind of operation, since one struct serves them
        // all. The first text of each case goes on the same line as the node's title.
        if (ImGui::TreeNode("Operation", "Operation #%zu", o)) {
            ImGui::SameLine();
            switch (op.kind) {
            case FramebufferOperation::RAMToTarget:
                ImGui::Text("WriteChanges");
                ImGui::Text("Address: 0x%08X", op.address);
                ImGui::Text("Tile ID: %llu", static_cast<unsigned long long>(op.textureId));
                break;
            case FramebufferOperation::TileCopy:
                ImGui::Text("CreateTileCopy");
                ImGui::Text("Address (Operation): 0x%08X", op.address);
                ImGui::Text("Tile ID: %llu", static_cast<unsigned long long>(op.tileCopyId));
                ImGui::Text("Address (Tile): 0x%08X", op.key.address);
                ImGui::Text("Left: %u", op.key.left);
                ImGui::Text("Top: %u", op.key.top);
                ImGui::Text("Right: %u", op.key.right);
                ImGui::Text("Bottom: %u", op.key.bottom);
                valueLine("Pixel Size:", pixelSizeName(op.key.siz).c_str());
                valueLine("Pixel Format:", imageFormatName(op.key.fmt).c_str());
                break;
            case FramebufferOperation::Reinterpret:
                ImGui::Text("ReinterpretTile");
                ImGui::Text("Source Tile ID: %llu", static_cast<unsigned long long>(op.tileCopyId));
                ImGui::Text("Source Pixel Size: %s", pixelSizeName(op.sourceSiz).c_str());
                ImGui::Text("Source Pixel Format: %s", imageFormatName(op.sourceFmt).c_str());
                ImGui::Text("Destination Tile ID: %llu", static_cast<unsigned long long>(op.destinationId));
                ImGui::Text("Destination Pixel Size: %s", pixelSizeName(op.destinationSiz).c_str());
                ImGui::Text("Destination Pixel Format: %s", imageFormatName(op.destinationFmt).c_str());
                ImGui::Text("UL Scale S: %d", int(op.flags[0]));
                ImGui::Text("UL Scale T: %d", int(op.flags[1]));
                // The two parameter words hold the texel shift and the texel mask, S in the low
                // half and T in the high half of each.
                ImGui::Text("Texel Shift: %u %u", std::uint32_t(op.parameters[0]), std::uint32_t(op.parameters[0] >> 32));
                // For example, a mask word of 0x0000001F0000003F prints 0x3F 0x1F: the cast keeps
                // the low half for S and the shift brings down the high half for T.
                ImGui::Text("Texel Mask: 0x%X 0x%X", std::uint32_t(op.parameters[1]), std::uint32_t(op.parameters[1] >> 32));
                ImGui::Text("TLUT Hash: 0x%016llx", static_cast<unsigned long long>(op.paletteHash));
                break;
            default:
                ImGui::Text("Unknown");
                break;
            }
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
    ImGui::Unindent();
    ImGui::TreePop();
}

// Starts the free camera from the view the workload was drawn with. draw() calls it at the moment
// the camera is switched on. If no pair has a usable perspective projection, the camera keeps the
// values it had.
void DebuggerPanel::takeCameraFromWorkload(const Workload& workload) {
    const WorkloadDrawData& data = workload.drawData_;
    // Copies element by element because the workload's matrix and the camera's matrix are distinct
    // types. Rows stay rows, so there is no transposition.
    auto toFloat4x4 = [](const Matrix& matrix) {
        Float4x4 out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) out.m[r][c] = matrix.m[r][c];
        return out;
    };
    const std::uint32_t pairs = std::min<std::uint32_t>(workload.framebufferPairCount(),
                                                        std::uint32_t(workload.framebufferPairs.size()));
    // Every pair's first perspective projection in turn: the last pair that has one wins.
    for (std::uint32_t i = 0; i < pairs; ++i) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        const std::uint32_t projections = std::min<std::uint32_t>(pair.projectionCount, std::uint32_t(pair.projections.size()));
        for (std::uint32_t j = 0; j < projections; ++j) {
            const Projection& projection = pair.projections[j];
            if (projection.type != Projection::Perspective) continue;
            // One index addresses both the view and the projection list, so both lengths are
            // checked before the pair of matrices is used.
            const std::uint32_t t = projection.transformIndex;
            if (t < data.viewTransforms.size() && t < data.projTransforms.size())
                camera.takeFrom(toFloat4x4(data.viewTransforms[t]), toFloat4x4(data.projTransforms[t]));
            // Ends the search in this pair at its first perspective projection, even if no
            // transforms were recorded for it. Later projections of the pair are not considered,
            // and the outer loop moves on to the next pair.
            break;
        }
    }
}

// Picks the base colour of a draw call for the two debugging views. The native sampler view wins
// when both are on, and 0 is returned when neither view gives the call a colour. draw() applies
// the result before any hover colour.
std::uint32_t drawCallHighlightColor(const Workload& workload, const Projection& projection, const DrawCall& call,
                                     bool viewNativeSamplers, bool viewTransformGroups) {
    const WorkloadDrawData& data = workload.drawData_;
    if (viewNativeSamplers) {
        if (call.tileCount == 0) return HighlightColors::noTiles;
        // The tiles as the shaders sample them; a range past the recorded tiles counts as not native.
        std::uint32_t native = 0;
        for (std::uint32_t t = 0; t < call.tileCount; ++t) {
            // Added in std::size_t, which on 64-bit platforms keeps a large tileIndex from
            // wrapping.
            const std::size_t index = std::size_t(call.tileIndex) + t;
            if (index >= data.tileUploadRecords.size()) break;
            // The upload records are raw bytes laid out like RDPTile, so the field is found with
            // offsetof and copied out. memcpy is needed because the bytes may not be aligned for,
            // or typed as, a 32-bit integer.
            std::uint32_t nativeSampler = 0;
            std::memcpy(&nativeSampler, data.tileUploadRecords[index].bytes.data() + offsetof(RDPTile, nativeSampler),
                        sizeof(nativeSampler));
            if (nativeSampler != 0) ++native;
        }
        // Receives the total and the native count, so it can tell full, partial and no native
        // sampling apart. With three tiles of which two are native and the third lies past the
        // records, it gets 3 and 2.
        return nativeSamplerColor(call.tileCount, native);
    }
    if (viewTransformGroups && Projection::isTriangles(projection)) {
        // The call is represented by its minimum tag alone; a call that spans several matrices
        // takes the colour of the first. The tag leads to a group index and that to the group, and
        // a missing step at either lookup ends with 0.
        const std::uint32_t world = call.minVertexTag;
        if (world >= data.worldGroupIndices.size()) return 0;
        const std::uint32_t group = data.worldGroupIndices[world];
        if (group >= data.transformGroups.size()) return 0;
        return transformGroupColor(data.transformGroups[group].id, world);
    }
    return 0;
}

// Turns a clicked warning into a selection for drawTree. Kind 2 names the pair, projection and
// draw call directly; kinds 0 and 1 carry a single load or tile index, and the draw call that owns
// it has to be searched for. Other kinds change nothing.
void DebuggerPanel::chooseWarning(Workload& workload, const WorkloadMessage& warning) {
    if (warning.kind == 2) {
        selectedFramebufferPair = warning.indices[0];
        selectedProjection = warning.indices[1];
        selectedDrawCall = warning.indices[2];
        // Clears highlights left by an earlier warning, since this kind points at the draw call as
        // a whole and no load or tile node should open because of it.
        highlightedLoadIndex = -1;
        highlightedTileIndex = -1;
        focusRequested = true;
        return;
    }
    if (warning.kind != 0 && warning.kind != 1) return;
    // A load or tile warning opens the draw call whose range holds its index (the last match).
    const std::uint32_t index = warning.indices[0];
    // There is no early exit, which is why a later match replaces an earlier one. If no range
    // contains the index, the selection stays as it was and no focus is requested.
    for (std::uint32_t i = 0; i < workload.framebufferPairs.size(); ++i) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        for (std::uint32_t j = 0; j < pair.projections.size(); ++j) {
            const Projection& projection = pair.projections[j];
            for (std::uint32_t k = 0; k < projection.drawCalls.size(); ++k) {
                const DrawCall& call = projection.drawCalls[k];
                const std::uint32_t first = warning.kind == 0 ? call.loadIndex : call.tileIndex;
                const std::uint32_t count = warning.kind == 0 ? call.loadCount : call.tileCount;
                // Once index is known not to be below first, the subtraction cannot wrap, and no
                // sum of first and count is needed. With first 10 and count 3, indices 10 to 12
                // match and 13 does not; a count of 0 matches none.
                if (index < first || index - first >= count) continue;
                (warning.kind == 0 ? highlightedLoadIndex : highlightedTileIndex) = std::int32_t(index);
                selectedFramebufferPair = i;
                selectedProjection = j;
                selectedDrawCall = k;
                focusRequested = true;
            }
        }
    }
}

// Draws the lists that belong to the whole frame, each only if it has entries. It runs before
// drawTree in the same draw(), so a warning clicked here focuses its draw call in the same frame.
void DebuggerPanel::drawFrameLists(Workload& workload) {
    if (!workload.warnings.empty() && ImGui::CollapsingHeader("Warnings")) {
        ImGui::Indent();
        for (std::size_t w = 0; w < workload.warnings.size(); ++w) {
            const WorkloadMessage& warning = workload.warnings[w];
            ImGui::PushID(int(w));
            if (ImGui::Selectable(warning.text.c_str())) chooseWarning(workload, warning);
            ImGui::PopID();
        }
        ImGui::Unindent();
    }
    if (!workload.s2dCommands.empty()) {
        // The open state is stored first because IsItemHovered refers to the last submitted item,
        // so it must follow the header directly. Hovering the main header marks the draw calls of
        // all the commands, even while it is closed.
        const bool open = ImGui::CollapsingHeader("S2D Commands");
        if (ImGui::IsItemHovered())
            for (const S2DCommand& command : workload.s2dCommands) hoverS2DCommand(workload, command);
        if (open) {
            ImGui::Indent();
            for (std::size_t c = 0; c < workload.s2dCommands.size(); ++c) {
                const S2DCommand& command = workload.s2dCommands[c];
                ImGui::PushID(int(c));
                // The command number is part of the label, and the pushed ID also separates the
                // replacement controls inside, whose names are the same for each command.
                const bool commandOpen = ImGui::CollapsingHeader(("Command #" + std::to_string(c)).c_str());
                if (ImGui::IsItemHovered()) hoverS2DCommand(workload, command);
                // The hint 2 makes a replacement added from here start with the "Auto" shift.
                if (commandOpen) drawTextureReplacement(command.textureHash, 2);
                ImGui::PopID();
            }
            ImGui::Unindent();
        }
    }
    const WorkloadDrawData& data = workload.drawData_;
    if (!data.fogs.empty() && ImGui::CollapsingHeader("Fog")) {
        ImGui::Indent();
        for (std::size_t f = 0; f < data.fogs.size(); ++f)
            ImGui::Text("Fog #%zu: Mul %f Offset %f", f, data.fogs[f].multiplier, data.fogs[f].offset);
        ImGui::Unindent();
    }
    if (!data.lights.empty() && ImGui::CollapsingHeader("Lights")) {
        ImGui::Indent();
        for (std::size_t l = 0; l < data.lights.size(); ++l) {
            const DrawLight& light = data.lights[l];
            ImGui::Text("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", l, light.dirPos[0],
                        light.dirPos[1], light.dirPos[2], light.col[0], light.col[1], light.col[2], light.colc[0],
                        light.colc[1], light.colc[2], light.kc, light.kl, light.kq);
        }
        ImGui::Unindent();
    }
    if (!data.lookAts.empty() && ImGui::CollapsingHeader("LookAt")) {
        ImGui::Indent();
        for (std::size_t l = 0; l < data.lookAts.size(); ++l) {
            const DrawLookAt& lookAt = data.lookAts[l];
            ImGui::Text("LookAt #%zu: X %f %f %f Y %f %f %f", l, lookAt.x[0], lookAt.x[1], lookAt.x[2], lookAt.y[0],
                        lookAt.y[1], lookAt.y[2]);
        }
        ImGui::Unindent();
    }
    // The vertex-modify records are (code, raw value) pairs: bit 0 of the code picks Z over XY.
    const std::vector<std::uint32_t>& modifies = data.modifiedScreenPositions;
    // At least one whole pair is needed. The loop steps by two and tests m + 1, so a trailing
    // single word is ignored: with five entries it reads the pairs at 0 and 2.
    if (modifies.size() >= 2 && ImGui::CollapsingHeader("Modify")) {
        ImGui::Indent();
        for (std::size_t m = 0; m + 1 < modifies.size(); m += 2) {
            const std::uint32_t code = modifies[m];
            ImGui::Text("%s", (code & 1u) != 0 ? "Modify Z" : "Modify XY");
            ImGui::SameLine();
            // The bits above bit 0 hold the number shown after the kind: code 7 prints "Modify Z
            // #3" and code 6 prints "Modify XY #3".
            ImGui::Text("#%u: %u (Raw value)", code >> 1, modifies[m + 1]);
        }
        ImGui::Unindent();
    }
}

namespace {

// The screen-space corners of `count` triangles whose vertices the face indices from `first` name
// (x, y in framebuffer pixels, z depth 0..1, as the vertex stage computes them); false when an
// index or a vertex lies past the workload's arrays.
bool indexedTriangles(const WorkloadDrawData& data, std::uint32_t first, std::uint32_t count,
                      std::vector<PickVertex>& out) {
    // Computed in 64 bits, because three times a 32-bit count can exceed 32 bits. Checking the end
    // once up front lets the loop read the face indices without further tests.
    const std::uint64_t end = std::uint64_t{first} + 3ull * count;
    if (end > data.triIndices.size()) return false;
    out.reserve(static_cast<std::size_t>(3ull * count));
    for (std::uint64_t f = first; f < end; ++f) {
        const std::uint32_t v = data.triIndices[static_cast<std::size_t>(f)];
        // Returning here can leave some corners already in out. pickableDrawCalls then drops the
        // whole entry, so an incomplete list is not offered for picking.
        if (v >= data.screenPositions.size()) return false;
        const std::array<float, 4>& p = data.screenPositions[v];
        out.push_back({p[0], p[1], p[2]});
    }
    return true;
}

// The raw RDP triangle vertices from vertex `first` (four floats each: x, y in framebuffer pixels,
// z depth 0..1, w); false when they run past the array.
bool rawTriangles(const WorkloadDrawData& data, std::uint64_t first, std::uint32_t count, std::vector<PickVertex>& out) {
    const std::uint64_t end = first + 3ull * count;
    // Dividing by 4 counts whole vertices, so an incomplete one at the end of the array is not
    // reachable. Three vertices, for example, need at least 12 floats.
    if (end > data.rdpPositions.size() / 4) return false;
    out.reserve(static_cast<std::size_t>(3ull * count));
    for (std::uint64_t v = first; v < end; ++v) {
        const float* p = data.rdpPositions.data() + v * 4;
        // Keeps x, y and z and drops w, which gives the same corner form that indexedTriangles
        // produces.
        out.push_back({p[0], p[1], p[2]});
    }
    return true;
}

}  // namespace

// Lists the draw calls that can be hit by a pick, in workload order, as rectangles or as
// screen-space triangles. Calls without usable geometry are left out but counted, so that
// positions in the workload can still be worked out from the shorter list.
std::vector<PickDrawCall> pickableDrawCalls(const Workload& workload) {
    std::vector<PickDrawCall> calls;
    const WorkloadDrawData& data = workload.drawData_;
    // Rectangle and RDP-triangle draw calls take 3 vertices per triangle of the raw vertex stream
    // in workload order, as the framebuffer renderer draws them.
    std::uint64_t rawVertex = 0;
    // Counts the calls left out since the last offered one. If calls 0 and 1 have no triangles and
    // call 2 has, call 2 is stored with skippedBefore 2 and the counter starts again at 0. Calls
    // skipped after the last offered one are recorded in no entry; pick() passes the total count
    // separately.
    std::uint32_t skipped = 0;
    const std::uint32_t pairs = std::min<std::uint32_t>(workload.framebufferPairCount(),
                                                        std::uint32_t(workload.framebufferPairs.size()));
    for (std::uint32_t i = 0; i < pairs; ++i) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        const std::uint32_t projections = std::min<std::uint32_t>(pair.projectionCount, std::uint32_t(pair.projections.size()));
        for (std::uint32_t j = 0; j < projections; ++j) {
            const Projection& projection = pair.projections[j];
            const bool indexed = Projection::isTriangles(projection);
            const std::uint32_t count = std::min<std::uint32_t>(projection.drawCallCount, std::uint32_t(projection.drawCalls.size()));
            for (std::uint32_t k = 0; k < count; ++k) {
                const DrawCall& call = projection.drawCalls[k];
                PickDrawCall pick;
                pick.pair = i;
                pick.projection = j;
                pick.drawCall = k;
                bool offered = true;
                if (projection.type == Projection::Rectangles) {
                    // A rectangle is tested by its corners, copied in the quarter pixels of the
                    // draw call, and not by its raw triangles. It is offered without looking at
                    // its triangle count.
                    pick.rectangle = true;
                    pick.left = call.rect.ulx;
                    pick.top = call.rect.uly;
                    pick.right = call.rect.lrx;
                    pick.bottom = call.rect.lry;
                } else if (indexed) {
                    offered = call.triangleCount > 0 &&
                              indexedTriangles(data, call.firstFaceIndex, call.triangleCount, pick.triangles);
                } else {
                    offered = call.triangleCount > 0 && rawTriangles(data, rawVertex, call.triangleCount, pick.triangles);
                }
                // Advanced before the skip below, since a call that is left out still owns its
                // vertices in the stream. Rectangles count as well: one with two triangles moves
                // the position on by 6. Missing any of them would give the following raw calls the
                // wrong vertices.
                if (!indexed) rawVertex += 3ull * call.triangleCount;
                if (!offered) {
                    ++skipped;
                    continue;
                }
                pick.skippedBefore = skipped;
                skipped = 0;
                calls.push_back(std::move(pick));
            }
        }
    }
    return calls;
}

// Collects the draw calls at a screen position and opens the popup that lists them. The hits
// replace the candidates of an earlier pick. It must run in the same ImGui scope as drawPickPopup,
// because the popup's ID depends on it.
void DebuggerPanel::pick(const Workload* workload, float x, float y) {
    if (workload == nullptr) return;
    std::vector<PickedDrawCall> hits = pickDrawCalls(pickableDrawCalls(*workload), workload->drawCallCount(), x, y);
    // A pick that hits nothing changes nothing and opens no popup.
    if (hits.empty()) return;
    pickedDrawCalls = std::move(hits);
    ImGui::OpenPopup(PickPopupName);
}

// Draws the candidate list and returns whether a focus is waiting for draw(). It should run before
// draw() in a frame: draw() skips the call hovered here when it writes base colours, and it uses
// up and clears the focus at its end.
bool DebuggerPanel::drawPickPopup(Workload* workload) {
    // Reset on each call, so the hover lasts only as long as the mouse rests on an entry.
    hoveredFramebufferPair = hoveredProjection = hoveredDrawCall = NoneHovered;
    if (!ImGui::BeginPopup(PickPopupName)) {
        // A closed popup has no further use for its candidates. EndPopup must not be called on
        // this path, as it belongs only to a BeginPopup that returned true.
        pickedDrawCalls.clear();
        return focusRequested;
    }
    for (const PickedDrawCall& picked : pickedDrawCalls) {
        // Candidates the workload no longer holds are left out.
        DrawCall* call =
            workload != nullptr ? workloadDrawCall(*workload, picked.pair, picked.projection, picked.drawCall) : nullptr;
        if (call == nullptr) continue;
        const std::string label = pickEntryLabel(*workload, picked);
        // Stored before the hover test, since IsItemHovered has to follow the item directly. The
        // choice is handled after the hover, so the clicked entry is also the hovered one in this
        // frame.
        const bool chosen = ImGui::Selectable(label.c_str());
        if (ImGui::IsItemHovered()) {
            hoveredFramebufferPair = picked.pair;
            hoveredProjection = picked.projection;
            hoveredDrawCall = picked.drawCall;
            setHighlightColor(*call, HighlightColors::hovered);
        }
        if (chosen) {
            selectedFramebufferPair = picked.pair;
            selectedProjection = picked.projection;
            selectedDrawCall = picked.drawCall;
            // The popup chooses a draw call as a whole, so a load or tile highlighted by an
            // earlier warning must not open with it.
            highlightedLoadIndex = -1;
            highlightedTileIndex = -1;
            focusRequested = true;
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
    return focusRequested;
}

// Takes the workload, cache and tile copies from the running application and hands them to the
// overload below. The pause flag is passed by reference, so the button there changes the
// application's own flag.
void DebuggerPanel::draw(Application& app, const VI& vi) {
    draw(currentWorkload(app), app.renderingPaused, vi, app.textureCache.get(),
         app.state ? &app.state->framebufferManager.tileCopies : nullptr);
}

void DebuggerPanel::draw(Workload* workload, bool& paused, const VI& vi, TextureCache* textureCache,
                         const TileCopyMap* tileCopies) {
    // Clears the previous frame's request before any button can make a new one.
    modRequested = false;
    // Kept in members so that the draw call and replacement code, reached through the tree, need
    // no extra parameters. They are refreshed on each call and either may be null.
    textureCache_ = textureCache;
    tileCopies_ = tileCopies;
    // EndChild at the end is called whatever BeginChild returns, which is what ImGui requires for
    // child windows.
    ImGui::BeginChild("##debugger");
    if (ImGui::Button(paused ? "Resume (F4)" : "Pause (F4)") || ImGui::IsKeyPressed(SDL_SCANCODE_F4, true))
        paused = !paused;

    // -1 stands for viewing no particular framebuffer. Without a workload the count is 0, so the
    // slider's range is -1 to -1.
    const std::int32_t pairCount = workload ? std::int32_t(workload->framebufferPairCount()) : 0;
    ImGui::SliderInt("View Framebuffer", &viewFramebuffer, -1, pairCount - 1, "%d");
    // The slider limits only new input, so a value left from a larger workload is pulled down
    // here: 5 becomes 2 when there are just three pairs.
    viewFramebuffer = std::min(viewFramebuffer, pairCount - 1);
    ImGui::SameLine();
    ImGui::BeginDisabled(viewFramebuffer < 0);
    ImGui::Checkbox("View Depth Buffer", &viewDepthBuffer);
    ImGui::EndDisabled();
    const std::int32_t callCount = workload ? std::int32_t(workload->drawCallCount()) : 0;
    ImGui::SliderInt("View Draw Call", &viewDrawCall, -1, callCount, "%d");
    // The upper end is the count itself, one more than the last draw call index, unlike the
    // framebuffer slider. Code that uses viewDrawCall as an index has to allow for that value.
    viewDrawCall = std::min(viewDrawCall, callCount);
    ImGui::SliderFloat("Interpolation Weight", &interpolationWeight, 0.0f, 1.0f, "%.3f");
    ImGui::Checkbox("View Transform Groups", &viewTransformGroups);
    ImGui::Checkbox("View Native Samplers", &viewNativeSamplers);
    ImGui::NewLine();

    std::uint32_t drawCalls = 0, triangles = 0, syncs = 0;
    if (workload) {
        const std::uint32_t pairs = std::min<std::uint32_t>(workload->framebufferPairCount(),
                                                            std::uint32_t(workload->framebufferPairs.size()));
        for (std::uint32_t i = 0; i < pairs; ++i) {
            FramebufferPair& pair = workload->framebufferPairs[i];
            // The address follows the pair being viewed and the depth checkbox. If no pair is
            // being viewed the loop leaves the old address in place, so viewFramebuffer must be
            // checked before the address is used.
            if (std::int32_t(i) == viewFramebuffer) viewedImageAddress = viewDepthBuffer ? pair.depthAddress : pair.colorAddress;
            // The last pair always synchronises console RAM; earlier ones when the flush found
            // that a later pair samples what they drew.
            const std::vector<bool>& needsSync = workload->flushed.records.pairNeedsRAMSync;
            // The length test guards a record list shorter than the pair list; missing entries
            // count as no sync. With three pairs and the list {true, false}, pairs 0 and 2 count
            // and the result is 2.
            if (i + 1 == pairs || (i < needsSync.size() && needsSync[i])) ++syncs;
            const std::uint32_t projections = std::min<std::uint32_t>(pair.projectionCount, std::uint32_t(pair.projections.size()));
            for (std::uint32_t j = 0; j < projections; ++j) {
                Projection& projection = pair.projections[j];
                // The draw call total adds the recorded counts, while the triangle total below is
                // summed over the calls that are actually in the array.
                drawCalls += projection.drawCallCount;
                const std::uint32_t count = std::min<std::uint32_t>(projection.drawCallCount, std::uint32_t(projection.drawCalls.size()));
                for (std::uint32_t k = 0; k < count; ++k) {
                    DrawCall& call = projection.drawCalls[k];
                    triangles += call.triangleCount;
                    // The draw call hovered in the pick popup keeps the colour the popup gave it.
                    if (i == hoveredFramebufferPair && j == hoveredProjection && k == hoveredDrawCall) continue;
                    // Written to each other call on each frame, which also removes hover colours
                    // from the frame before. The lists and the tree must come later, or their
                    // hover colours would be overwritten here.
                    setHighlightColor(call, drawCallHighlightColor(*workload, projection, call, viewNativeSamplers,
                                                                   viewTransformGroups));
                }
            }
        }
    }
    ImGui::Text("Frame stats");
    ImGui::Text("Draw calls: %u", drawCalls);
    ImGui::Text("Triangles: %u", triangles);
    ImGui::Text("Framebuffer Pairs: %u", std::uint32_t(pairCount));
    ImGui::Text("RDRAM Synchronizations: %u", syncs);
    ImGui::NewLine();

    // ImGui needs a bool to edit, so the camera's flag is converted to one and stored back as 0 or
    // 1 only when the box is clicked.
    bool enabled = camera.enabled != 0;
    if (ImGui::Checkbox("Free Camera Enabled", &enabled)) {
        camera.enabled = enabled ? 1 : 0;
        // The camera is taken from the workload only at the moment of switching on. Doing so each
        // frame would undo the user's own camera movement.
        if (enabled && workload != nullptr) takeCameraFromWorkload(*workload);
    }

    drawVI(vi);

    if (workload) drawFrameLists(*workload);
    ImGui::NewLine();
    // Comes after drawFrameLists, so that a selection made from a warning is already set when the
    // tree decides which headers to open.
    if (workload) drawTree(*workload);
    ImGui::EndChild();
    // Cleared only after the tree has used it. Left set, it would force the headers open and
    // closed on each frame and the user could not operate them.
    focusRequested = false;
}

// Shows the video interface registers, splitting packed ones by shifting and masking. It depends
// only on the registers passed in, so it is drawn without a workload too.
void DebuggerPanel::drawVI(const VI& vi) {
    if (!ImGui::CollapsingHeader("VI")) return;
    static constexpr const char* TypeNames[] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    static constexpr const char* AntiAliasNames[] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY",
                                                     "Unknown"};
    const std::uint32_t s = vi.status;
    ImGui::Text("Status:");
    ImGui::Indent();
    // Status 0x324E, for example, has type 2, shown as 16_BIT, with both gamma bits and serrate
    // set and divot clear. Its anti-aliasing field is 2, shown as RESAMP_ONLY, and its pixel
    // advance is 3.
    valueLine("Type:", TypeNames[s & 3]);
    ImGui::Text("Gamma Dither Enable: %u", (s >> 2) & 1);
    ImGui::Text("Gamma Correction Enable: %u", (s >> 3) & 1);
    ImGui::Text("Divot Enable: %u", (s >> 4) & 1);
    ImGui::Text("V Bus Clock Enable: %u", (s >> 5) & 1);
    ImGui::Text("Serrate: %u", (s >> 6) & 1);
    ImGui::Text("Test Mode: %u", (s >> 7) & 1);
    valueLine("Anti-Aliasing Mode:", AntiAliasNames[(s >> 8) & 3]);
    ImGui::Text("Reserved: %u", (s >> 10) & 1);
    ImGui::Text("Diagnostics: %u", (s >> 11) & 1);
    ImGui::Text("Pixel Advance: %u", (s >> 12) & 0xF);
    ImGui::Text("Dither Filter: %u", (s >> 16) & 1);
    ImGui::Unindent();
    ImGui::Text("Origin: %u / 0x%X", vi.origin, vi.origin);
    ImGui::Text("Width: %u", vi.width);
    ImGui::Text("Intr: %u", vi.intr);
    ImGui::Text("V Current Line: %u", vi.vCurrentLine);
    fields("Burst:", vi.burst);
    ImGui::Text("V Sync: %u", vi.vSync);
    ImGui::Text("H Sync:");
    ImGui::Indent();
    ImGui::Text("H Sync: %u", vi.hSync & 0xFFF);
    ImGui::Text("Leap: %u", (vi.hSync >> 16) & 0x1F);
    ImGui::Unindent();
    ImGui::Text("Leap:");
    ImGui::Indent();
    ImGui::Text("Leap A: %u", (vi.leap >> 16) & 0xFFF);
    ImGui::Text("Leap B: %u", vi.leap & 0xFFF);
    ImGui::Unindent();
    ImGui::Text("H Region:");
    ImGui::Indent();
    // Start and end share one word, with the start in the upper half: 0x006C02EC shows 108 and
    // 748. The vertical region below is packed the same way.
    ImGui::Text("H Start: %u", (vi.hRegion >> 16) & 0x3FF);
    ImGui::Text("H End: %u", vi.hRegion & 0x3FF);
    ImGui::Unindent();
    ImGui::Text("V Region:");
    ImGui::Indent();
    ImGui::Text("V Start: %u", (vi.vRegion >> 16) & 0x3FF);
    ImGui::Text("V End: %u", vi.vRegion & 0x3FF);
    ImGui::Unindent();
    fields("V Burst:", vi.vBurst);
    // A scale field of 0 shows an infinite scale.
    ImGui::Text("X Transform:");
    ImGui::Indent();
    // The scale field is a step in 1/1024 units, and its reciprocal is displayed: a field of 0x200
    // (512) gives 1024 / 512 = 2.0. The offset uses the same units but is shown directly, so 512
    // there gives 0.5.
    ImGui::Text("X Scale: %f", 1024.0 / double(vi.xTransform & 0xFFF));
    ImGui::Text("X Offset: %f", double((vi.xTransform >> 16) & 0xFFF) / 1024.0);
    ImGui::Unindent();
    ImGui::Text("Y Transform:");
    ImGui::Indent();
    ImGui::Text("Y Scale: %f", 1024.0 / double(vi.yTransform & 0xFFF));
    ImGui::Text("Y Offset: %f", double((vi.yTransform >> 16) & 0xFFF) / 1024.0);
    ImGui::Unindent();
}

namespace {

// Declared separately so that the attribute can be attached, which lets the compiler check the
// arguments against the format string.
std::string formatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes, first to measure and then to write, so a line can have any length. An
// empty result or a formatting error gives an empty string.
std::string formatLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // A va_list cannot be read twice, so the copy for the second pass is made before the first one
    // uses the original. Each of the two needs its own va_end.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // vsnprintf also writes a terminating zero, so one extra character is reserved for it and
        // then cut off again.
        text.resize(std::size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(std::size_t(length));
    }
    va_end(again);
    return text;
}

// Nearest integer, halves away from zero; values beyond 32 bits (or not numbers) are held at the
// 32-bit range (0 for not a number) instead of overflowing.
std::int32_t nearestInt(double value) {
    // Handled first, because clamping cannot bring a value that is not a number into range.
    // Otherwise 2.5 gives 3, -2.5 gives -3 and 1e12 gives 2147483647.
    if (std::isnan(value)) return 0;
    const double limit = 2147483647.0;
    return std::int32_t(std::llround(std::clamp(value, -limit - 1.0, limit)));
}

// Moves the indentation step by step from one line's level to the next and returns to the starting
// level at the end, so the caller's layout is unchanged. For levels 0, 1, 1, 0 it indents once
// before the second line and unindents once before the fourth. Empty text becomes a blank line.
void drawNodeLines(const std::vector<NodeLine>& lines) {
    int indent = 0;
    for (const NodeLine& line : lines) {
        for (; indent < line.indent; ++indent) ImGui::Indent();
        for (; indent > line.indent; --indent) ImGui::Unindent();
        if (line.text.empty())
            ImGui::NewLine();
        else
            ImGui::TextUnformatted(line.text.c_str());
    }
    for (; indent > 0; --indent) ImGui::Unindent();
}

}  // namespace

// Works out the clip rectangle in quarter pixels: each edge is the translation minus ratio times
// scale, multiplied by 4. With scale and translation both (160, 120) and ratios 1, 1, -1, -1, the
// edges are 0, 0, 1280 and 960.
std::array<std::int32_t, 4> viewportRect(const DrawViewport& viewport, const std::array<std::int16_t, 4>& clipRatios) {
    const double sx = viewport.scale[0], sy = viewport.scale[1];
    const double tx = viewport.translate[0], ty = viewport.translate[1];
    const std::int32_t l = nearestInt((tx - clipRatios[0] * sx) * 4.0);
    const std::int32_t t = nearestInt((ty - clipRatios[1] * sy) * 4.0);
    const std::int32_t r = nearestInt((tx - clipRatios[2] * sx) * 4.0);
    const std::int32_t b = nearestInt((ty - clipRatios[3] * sy) * 4.0);
    // Ratios and scales can have either sign, so an edge pair may come out reversed. Sorting each
    // pair makes the first two values the smaller ones.
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// The modes are cast to unsigned so that they match the %u conversions and print as numbers,
// whatever small type they are stored in.
std::string transformGroupLine(const TransformGroup& group) {
    const TransformGroupFields& f = group.fields;
    return formatLine("0x%08X (POS %u ROT %u SCA %u SKEW %u PERSP %u VERT %u TC %u TILE %u LOOKAT %u ORDER %u ASPECT %u "
                      "EDIT %u)",
                      group.id, unsigned(f.positionMode), unsigned(f.rotationMode), unsigned(f.scaleMode),
                      unsigned(f.skewMode), unsigned(f.perspectiveMode), unsigned(f.vertexMode),
                      unsigned(f.texcoordMode), unsigned(f.tileMode), unsigned(f.lookAtMode), unsigned(f.orderingMode),
                      unsigned(f.aspectMode), unsigned(f.editable));
}

// Makes one line per face index of the draw call, so a vertex shared by several triangles appears
// several times. The range is cut at the end of the index array, and a start beyond it gives no
// lines.
std::vector<std::string> vertexContentLines(const WorkloadDrawData& data, const DrawCall& call) {
    std::vector<std::string> lines;
    const std::uint64_t first = call.firstFaceIndex;
    const std::uint64_t end = std::min<std::uint64_t>(first + 3ull * call.triangleCount, data.triIndices.size());
    for (std::uint64_t f = first; f < end; ++f) {
        const std::uint64_t v = data.triIndices[f];
        // The attributes live in parallel arrays with different numbers of elements per vertex,
        // and all of them must reach this vertex before it is read. For v = 2, positions needs at
        // least 9 entries, texcoords 6 and colors 12.
        const bool recorded = 3 * v + 2 < data.positions.size() && 2 * v + 1 < data.texcoords.size() &&
                              4 * v + 3 < data.colors.size() && v < data.viewProjIndices.size() &&
                              v < data.worldIndices.size() && v < data.fogIndices.size() &&
                              v < data.lightIndices.size() && v < data.lightCounts.size() &&
                              v < data.lookAtIndices.size() && v < data.clipPositions.size() &&
                              v < data.screenPositions.size();
        // Skips one vertex rather than stopping, because a later face index may refer to a
        // recorded one. Each line carries its own face position, so gaps remain visible.
        if (!recorded) continue;
        const float* position = &data.positions[3 * v];
        const float* texcoord = &data.texcoords[2 * v];
        const std::uint8_t* color = &data.colors[4 * v];
        const std::array<float, 4>& clip = data.clipPositions[v];
        const std::array<float, 4>& screen = data.screenPositions[v];
        lines.push_back(formatLine(
            "#%u: INDEX %u POS %0.2f %0.2f %0.2f TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD %u FOG %u "
            "LIGHT %u/%u LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
            unsigned(f), unsigned(v), position[0], position[1], position[2], texcoord[0], texcoord[1],
            unsigned(color[0]), unsigned(color[1]), unsigned(color[2]), unsigned(color[3]),
            unsigned(data.viewProjIndices[v]), unsigned(data.worldIndices[v]), unsigned(data.fogIndices[v]),
            unsigned(data.lightIndices[v]), unsigned(data.lightCounts[v]), unsigned(data.lookAtIndices[v]), clip[0],
            clip[1], clip[2], clip[3], screen[0], screen[1], screen[2]));
    }
    return lines;
}

std::vector<std::string> triangleContentLines(const WorkloadDrawData& data, std::uint64_t firstRawVertex,
                                              std::uint32_t triangleCount) {
    std::vector<std::string> lines;
    // The raw vertices are consecutive, so unlike the indexed case the first one beyond an array
    // ends the list: those after it lie beyond it too.
    const std::uint64_t end = firstRawVertex + 3ull * triangleCount;
    for (std::uint64_t v = firstRawVertex; v < end; ++v) {
        // Four position floats, two texture-coordinate floats and four colour floats per vertex.
        if (4 * v + 3 >= data.rdpPositions.size() || 2 * v + 1 >= data.rdpTexcoords.size() ||
            4 * v + 3 >= data.rdpColors.size())
            break;
        const float* p = &data.rdpPositions[4 * v];
        const float* t = &data.rdpTexcoords[2 * v];
        const float* c = &data.rdpColors[4 * v];
        lines.push_back(formatLine("#%llu: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f",
                                   static_cast<unsigned long long>(v), p[0], p[1], p[2], p[3], t[0], t[1], c[0], c[1],
                                   c[2], c[3]));
    }
    return lines;
}

// Describes the matrices named by the call's lowest and highest tags as text for drawNodeLines.
// Both are listed even if the tags are equal. Each array is checked on its own, so a matrix with
// no recorded address can still show its group and values.
std::vector<NodeLine> modelMatrixLines(const WorkloadDrawData& data, const DrawCall& call) {
    std::vector<NodeLine> lines;
    const std::pair<const char*, std::size_t> ends[] = {{"Min", call.minVertexTag}, {"Max", call.maxVertexTag}};
    for (const auto& [name, w] : ends) {
        if (w < data.worldSegmentedAddresses.size())
            lines.push_back({0, formatLine("%s matrix segmented address: 0x%08X", name, data.worldSegmentedAddresses[w])});
        if (w < data.worldAddresses.size())
            lines.push_back({0, formatLine("%s matrix physical address: 0x%08X", name, data.worldAddresses[w])});
        // The title is added even if no group is found; the group's own line then simply does not
        // follow.
        lines.push_back({0, formatLine("%s matrix group:", name)});
        if (w < data.worldGroupIndices.size() && data.worldGroupIndices[w] < data.transformGroups.size())
            lines.push_back({1, transformGroupLine(data.transformGroups[data.worldGroupIndices[w]])});
        if (w < data.worldTransforms.size()) {
            lines.push_back({0, formatLine("%s matrix:", name)});
            for (const std::array<float, 4>& row : data.worldTransforms[w].m)
                lines.push_back({1, formatLine("%f %f %f %f", row[0], row[1], row[2], row[3])});
        }
    }
    return lines;
}

// Gives the shader description used for a dump: the one recorded at the flush if it fits this
// workload, otherwise one built from the draw call's own mode words with 0 as the last member.
ShaderDescription drawCallShaderDescription(const Workload& workload, std::uint32_t workloadIndex,
                                            const DrawCall& call) {
    // The flush's records hold one description per draw call only when they were made for this
    // workload's draw calls.
    const std::vector<ShaderDescription>& recorded = workload.flushed.records.shaderDescriptions;
    // Both tests are needed. The index must be in range, and the equal lengths show that entry n
    // of the records belongs to draw call n; a list of another length might pair the call with
    // another one's shader.
    if (workloadIndex < recorded.size() && recorded.size() == workload.drawCallCount_) return recorded[workloadIndex];
    // The combiner command's first word is kept in the draw call's low half; the description
    // takes it as its high word.
    return ShaderDescription{std::uint32_t(call.combine >> 32), std::uint32_t(call.combine),
                             std::uint32_t(call.otherMode), std::uint32_t(call.otherMode >> 32), 0};
}

// Goes from the hash to a texture slot and from there to its bytes. An unknown hash, a slot past
// the list or an empty slot each leave the result empty, which dumpTMEM treats as nothing to save.
std::optional<std::vector<std::uint8_t>> cachedTMEMBytes(TextureCache& cache, std::uint64_t hash) {
    std::optional<std::vector<std::uint8_t>> bytes;
    cache.readTextureMap([&](const TextureMap& map) {
        const auto found = map.hashMap.find(hash);
        if (found == map.hashMap.end() || found->second >= map.textures.size()) return;
        const Texture* texture = map.textures[found->second].get();
        if (texture != nullptr) bytes = texture->bytesTMEM;
    });
    return bytes;
}

namespace {

// Writes a whole buffer and reports the outcome as text: an empty string means success, anything
// else is a message for the user. The panel stores it directly as its dump error.
std::string writeFile(const std::filesystem::path& path, const void* data, std::size_t size, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) return "Could not open " + path.string() + " for writing: " + std::strerror(errno) + ".";
    // Buffered bytes can fail only when they are flushed, so the close is checked too.
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // errno is saved before fclose, which could change it. The first error is kept, and a failed
    // close counts only if the write went well.
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    // written is tested as well as the error code, because a short write need not set errno. In
    // that case the general input/output error supplies the text.
    if (!written || error != 0)
        return "Could not write " + path.string() + ": " + std::strerror(error != 0 ? error : EIO) + ".";
    return {};
}

}  // namespace

std::string writeFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // Binary mode keeps the bytes exactly as given, while writeFileText uses text mode, where a
    // platform may convert line endings.
    return writeFile(path, bytes.data(), bytes.size(), "wb");
}

std::string writeFileText(const std::filesystem::path& path, std::string_view text) {
    // The size is passed explicitly, so the view does not have to end in a zero character.
    return writeFile(path, text.data(), text.size(), "w");
}

// Builds the viewport and matrix text of a projection. Only projections of indexed triangles have
// transforms; for the others the list stays empty and drawTree prints nothing. transformIndex
// addresses all the per-projection arrays, and each part is left out if its array is too short.
std::vector<NodeLine> projectionViewLines(const WorkloadDrawData& data, const Projection& projection) {
    std::vector<NodeLine> lines;
    if (!Projection::isTriangles(projection)) return lines;
    const std::size_t t = projection.transformIndex;
    if (t < data.viewports.size() && t < data.clipRatios.size()) {
        const DrawViewport& viewport = data.viewports[t];
        const std::array<std::int16_t, 4>& ratios = data.clipRatios[t];
        lines.push_back({0, formatLine("Viewport Scale: %f %f %f", viewport.scale[0], viewport.scale[1], viewport.scale[2])});
        lines.push_back({0, formatLine("Viewport Translate: %f %f %f", viewport.translate[0], viewport.translate[1],
                                       viewport.translate[2])});
        lines.push_back({0, formatLine("Viewport Clip Ratios: %d %d %d %d", ratios[0], ratios[1], ratios[2], ratios[3])});
        // Derived from the scale, translation and ratios printed above, in quarter pixels, so it
        // can be compared with the scissor rectangle's corners.
        const std::array<std::int32_t, 4> rect = viewportRect(viewport, ratios);
        lines.push_back({0, formatLine("Viewport Rect: %d %d %d %d", rect[0], rect[1], rect[2], rect[3])});
        lines.push_back({0, ""});
    }
    lines.push_back({0, "Matrix group:"});
    if (t < data.projGroupIndices.size() && data.projGroupIndices[t] < data.transformGroups.size())
        lines.push_back({1, transformGroupLine(data.transformGroups[data.projGroupIndices[t]])});
    // Holds pointers to the three lists so that one loop can print them without copying any
    // matrices.
    const std::pair<const char*, const std::vector<Matrix>*> matrices[] = {
        {"View (estimate):", &data.viewTransforms},
        {"Projection (estimate):", &data.projTransforms},
        {"Merged projection (RSP):", &data.viewProjTransforms},
    };
    for (const auto& [title, list] : matrices) {
        if (t >= list->size()) continue;
        lines.push_back({0, title});
        for (const std::array<float, 4>& row : (*list)[t].m)
            lines.push_back({1, formatLine("%f %f %f %f", row[0], row[1], row[2], row[3])});
        lines.push_back({0, ""});
    }
    lines.push_back({0, ""});
    return lines;
}

// Draws pairs, projections and draw calls as nested headers, and applies a requested focus by
// opening the selected path and closing the rest. Two running counters give each draw call its
// workload position and raw vertex start, and they have to advance past closed headers as well.
void DebuggerPanel::drawTree(Workload& workload) {
    const std::uint32_t pairs = std::min<std::uint32_t>(workload.framebufferPairCount(),
                                                        std::uint32_t(workload.framebufferPairs.size()));
    // Each draw call's place in workload order and its first raw vertex: Rectangle and
    // RDP-triangle draw calls take three raw vertices per triangle, in workload order.
    std::uint32_t nextIndex = 0;
    std::uint64_t nextRawVertex = 0;
    // Moves both counters past one projection. It is called once for each projection, whether it
    // is drawn or not. For a projection of three rectangles with two triangles each, the index
    // rises by 3 and the raw vertex by 18.
    auto passProjection = [&](const Projection& projection) {
        const std::uint32_t count =
            std::min<std::uint32_t>(projection.drawCallCount, std::uint32_t(projection.drawCalls.size()));
        for (std::uint32_t k = 0; k < count; ++k) {
            ++nextIndex;
            if (!Projection::isTriangles(projection)) nextRawVertex += 3ull * projection.drawCalls[k].triangleCount;
        }
    };
    for (std::uint32_t i = 0; i < pairs; ++i) {
        FramebufferPair& pair = workload.framebufferPairs[i];
        ImGui::PushID(int(i));
        if (focusRequested) ImGui::SetNextItemOpen(i == selectedFramebufferPair);
        const bool pairOpen = ImGui::CollapsingHeader(framebufferPairLabel(i).c_str());
        // Read straight after the header, because IsItemHovered would otherwise refer to a later
        // item. It is used again further down for the projections inside.
        const bool pairHovered = ImGui::IsItemHovered();
        const std::uint32_t pairProjections =
            std::min<std::uint32_t>(pair.projectionCount, std::uint32_t(pair.projections.size()));
        // A closed pair has no projection headers to carry the hover, so its draw calls are marked
        // here. An open pair does it in the projection loop through pairHovered.
        if (!pairOpen && pairHovered)
            for (std::uint32_t j = 0; j < pairProjections; ++j) hoverProjection(pair.projections[j]);
        if (pairOpen) {
            ImGui::Indent();
            ImGui::Text("Display List Address: 0x%08X", pair.displayListAddress);
            ImGui::Text("Display List Counter: %llu", static_cast<unsigned long long>(pair.displayListCounter));
            valueLine("Flush Reason:", flushReasonText(pair.endReason));
            ImGui::NewLine();
            ImGui::Text("Color:");
            ImGui::Indent();
            ImGui::Text("Address: %u / 0x%X", pair.colorAddress, pair.colorAddress);
            valueLine("Color format:", imageFormatName(pair.colorFormat).c_str());
            valueLine("Pixel size:", pixelSizeName(pair.colorSize).c_str());
            ImGui::Text("Width: %u", unsigned(pair.colorWidth));
            ImGui::Unindent();
            ImGui::Text("Depth:");
            ImGui::Indent();
            ImGui::Text("Address: %u / 0x%X", pair.depthAddress, pair.depthAddress);
            ImGui::Text("Read: %d", int(pair.usesDepthCompare));
            ImGui::Text("Write: %d", int(pair.usesDepthUpdate));
            ImGui::Unindent();
            ImGui::Text("Draw Color Area: %d %d %d %d", pair.drawRect.ulx, pair.drawRect.uly, pair.drawRect.lrx,
                        pair.drawRect.lry);
            ImGui::Text("Draw Depth Area: %d %d %d %d", pair.depthRect.ulx, pair.depthRect.uly, pair.depthRect.lrx,
                        pair.depthRect.lry);
            ImGui::Unindent();
            ImGui::NewLine();
            // The operations queued before the pair's draw calls, then those queued after them.
            drawFramebufferOperations(pair.framebufferOperations, "Framebuffer Operations(Start)");
            drawFramebufferOperations(pair.endFramebufferOperations, "Framebuffer Operations(End)");

            ImGui::Indent();
            const std::uint32_t projections = std::min<std::uint32_t>(pair.projectionCount, std::uint32_t(pair.projections.size()));
            for (std::uint32_t j = 0; j < projections; ++j) {
                Projection& projection = pair.projections[j];
                // The start values are copied before the counters move past the projection, so the
                // calls inside count from the right place. With nextIndex at 5 and three calls,
                // they get 5, 6 and 7, and the next projection starts at 8.
                std::uint32_t callIndex = nextIndex;
                std::uint64_t callRawVertex = nextRawVertex;
                passProjection(projection);
                ImGui::PushID(int(j));
                if (focusRequested) ImGui::SetNextItemOpen(i == selectedFramebufferPair && j == selectedProjection);
                const bool projectionOpen = ImGui::CollapsingHeader(projectionLabel(projection.type, j).c_str());
                // Hovering the pair's header counts as hovering each of its projections, so all
                // their draw calls take the hover colour.
                const bool projectionHovered = pairHovered || ImGui::IsItemHovered();
                if (projectionHovered) hoverProjection(projection);
                if (projectionOpen) {
                    ImGui::Indent();
                    ImGui::Text("Scissor: %d %d %d %d", projection.scissorRect.ulx, projection.scissorRect.uly,
                                projection.scissorRect.lrx, projection.scissorRect.lry);
                    ImGui::NewLine();
                    drawNodeLines(projectionViewLines(workload.drawData_, projection));
                    const std::uint32_t count = std::min<std::uint32_t>(projection.drawCallCount, std::uint32_t(projection.drawCalls.size()));
                    for (std::uint32_t k = 0; k < count; ++k) {
                        DrawCall& call = projection.drawCalls[k];
                        // Taken and advanced for each call, open or closed, so a closed draw call
                        // header still uses up its place. The raw vertex position is handled the
                        // same way, after its start has been kept for this call.
                        const std::uint32_t workloadIndex = callIndex++;
                        const std::uint64_t firstRawVertex = callRawVertex;
                        if (!Projection::isTriangles(projection)) callRawVertex += 3ull * call.triangleCount;
                        ImGui::PushID(int(k));
                        const bool selected = i == selectedFramebufferPair && j == selectedProjection && k == selectedDrawCall;
                        // Set for the calls that are not selected too, which closes them. It must
                        // come directly before the header it applies to.
                        if (focusRequested) ImGui::SetNextItemOpen(selected);
                        // The chosen draw call's header is scrolled to the top of the region.
                        if (focusRequested && selected) ImGui::SetScrollHereY(0.0f);
                        const bool open = ImGui::CollapsingHeader(drawCallLabel(k).c_str());
                        if (ImGui::IsItemHovered()) setHighlightColor(call, HighlightColors::hovered);
                        if (open) {
                            ImGui::Indent();
                            drawDrawCall(workload, pair, projection, call, workloadIndex, firstRawVertex);
                            ImGui::Unindent();
                        }
                        ImGui::PopID();
                    }
                    ImGui::Unindent();
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
        } else {
            // A closed pair draws nothing, but its calls still have to be counted. Without this,
            // the draw calls of later pairs would show another call's vertices and dump another
            // call's shader.
            for (std::uint32_t j = 0; j < pairProjections; ++j) passProjection(pair.projections[j]);
        }
        ImGui::PopID();
    }
}

}  // namespace QX64
