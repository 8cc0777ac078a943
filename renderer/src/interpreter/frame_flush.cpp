/*
 * Turns the recorded draw calls into a finished frame: flushFrame closes the open pair, settles
 * how tiles are sampled, derives a shader description and parameter block per draw call, copies
 * console RAM, names textures and applies presets. The tile pass runs first because the shader
 * flags and the texture lookup read the rawTMEM and usesTileCopy flags it settles. Texture naming
 * replays recorded TMEM loads through the forward-only loadsReplayed counter, so pairs have to be
 * visited in order, and the load list is cleared only afterwards. Results leave through
 * FlushedFrame, the workload's draw data and the hashes written back into the state's tiles.
 */
#include "qx64/interpreter/frame_flush.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/interpreter/framebuffer_sync.hpp"
#include "qx64/interpreter/rdp.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "qx64/textures/texture_manager.hpp"

#ifndef XXH_STATIC_LINKING_ONLY
#define XXH_STATIC_LINKING_ONLY
#endif
#include <xxhash.h>

namespace QX64 {

namespace {

// Bit 1 of cms and cmt. A tile with mask 0 is treated as clamped too, so tests on this bit are
// paired with a test for a zero mask.
constexpr std::uint32_t ClampBit = 2;
// A sample width or height above this value means the size has not been worked out yet. The test
// is "greater than", so a stored size of exactly 4096 counts as known.
constexpr std::uint32_t NotComputed = 4096;

// The 4-bit tile shift as a factor on texture coordinates. Shifts 0 to 10 divide by a power of
// two, so 3 gives 1/8; shifts 11 to 15 multiply, so 11 gives 2^5 = 32 and 15 gives 2.
double shiftScale(std::uint32_t shift) {
    shift &= 15;
    return shift <= 10 ? std::ldexp(1.0, -static_cast<int>(shift)) : std::ldexp(1.0, 16 - static_cast<int>(shift));
}

// The sampled extent on one axis.
std::int32_t sampledExtent(std::int32_t minC, std::int32_t maxC, std::uint32_t shift, std::uint16_t ul,
                           std::uint16_t lr, std::uint8_t cm, std::uint8_t mask) {
    // Kept in 64 bits because the open range below uses the full int range, and subtracting or
    // comparing at its ends could overflow 32 bits.
    std::int64_t lo, hi;
    // A maximum below the minimum means no coordinates were recorded. The range is then taken as
    // unbounded, so that only the clamp or the mask below can limit it.
    if (maxC < minC) {
        lo = INT_MIN;
        hi = INT_MAX;
    } else {
        const double scale = shiftScale(shift);
        // The tile origin is in quarter texels, hence ul / 4. The upper end is rounded up so that
        // a partly covered texel is counted.
        lo = static_cast<std::int64_t>(std::trunc(minC * scale)) - ul / 4;
        hi = static_cast<std::int64_t>(std::ceil(maxC * scale)) - ul / 4;
    }
    // Clamping keeps coordinates inside the tile. The limit is rounded up from quarter texels: lr
    // - ul = 126 gives (126 + 3) >> 2 = 32. With lr below ul the limit can go negative, as -8
    // gives -5 >> 2 = -2, and the extent with it.
    if ((cm & ClampBit) != 0 || mask == 0) {
        lo = std::max<std::int64_t>(lo, 0);
        hi = std::min<std::int64_t>(hi, (static_cast<std::int64_t>(lr) - ul + 3) >> 2);
    }
    std::int64_t extent = hi;
    // A mask repeats the texture every 2^mask texels, 32 for mask 5. A range that starts below
    // zero wraps round to the far end of the pattern, so the full period counts; otherwise the
    // extent is the smaller of the upper end and the period.
    if (mask != 0) {
        const std::int64_t masked = std::int64_t(1) << std::min<std::uint8_t>(mask, 15);
        extent = lo < 0 ? masked : std::min(hi, masked);
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(extent, INT_MIN, INT_MAX));
}

// Only index a is required. Unused indices are stored as 0, so a reader has to know from the kind
// how many of them carry meaning.
void message(std::vector<WorkloadMessage>& messages, std::uint32_t kind, std::string text, std::uint32_t a,
             std::uint32_t b = 0, std::uint32_t c = 0) {
    WorkloadMessage m;
    m.kind = kind;
    m.text = std::move(text);
    m.indices[0] = a;
    m.indices[1] = b;
    m.indices[2] = c;
    messages.push_back(std::move(m));
}

// The format has to contain exactly one unsigned conversion, which receives the index. Text beyond
// 255 characters is cut off by snprintf rather than overrunning the buffer.
std::string tileText(const char* format, std::uint32_t index) {
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), format, index);
    return buffer;
}

}  // namespace

// Each axis is worked out on its own from its coordinate range, shift, bounds, clamp bits and
// mask. The counts are signed and are not raised to zero, so a reversed clamp can yield a negative
// size.
SampledTileSize sampledTileSize(const DrawCallTile& t) {
    return {sampledExtent(t.minS, t.maxS, t.shifts, t.uls, t.lrs, t.cms, t.masks),
            sampledExtent(t.minT, t.maxT, t.shiftt, t.ult, t.lrt, t.cmt, t.maskt)};
}

// Decides for each valid tile between a tile copy, the raw TMEM path and an ordinary decoded
// texture, by clearing flags that no longer hold. It never sets usesTileCopy, and rawTMEM can only
// go from true to false, so a tile that arrives with both flags clear is left alone apart from the
// warnings.
void checkTextureTiles(std::span<DrawCallTile> tiles, bool developerMode, std::vector<WorkloadMessage>& messages) {
    for (std::size_t n = 0; n < tiles.size(); ++n) {
        DrawCallTile& t = tiles[n];
        if (!t.valid) continue;
        const auto i = static_cast<std::uint32_t>(n);
        if (developerMode) {
            if (((t.cms & ClampBit) != 0 || t.masks == 0) && t.lrs < t.uls) {
                message(messages, 1,
                        tileText("Texture tile #%u: The tile uses horizontal clamp, but the left coordinate is a higher "
                                 "value than the right coordinate. Only one column of pixels can be used.",
                                 i),
                        i);
            }
            if (((t.cmt & ClampBit) != 0 || t.maskt == 0) && t.lrt < t.ult) {
                message(messages, 1,
                        tileText("Texture tile #%u: The tile uses vertical clamp, but the top coordinate is a higher "
                                 "value than the bottom coordinate. Only one row of pixels can be used.",
                                 i),
                        i);
            }
        }
        if (!t.usesTileCopy && !t.rawTMEM) continue;
        const SampledTileSize size = sampledTileSize(t);
        if (t.usesTileCopy) {
            // A copy is usable only if the sampled area fits inside it on both axes. If it fits,
            // the raw path is dropped; if not, the copy is dropped and rawTMEM keeps its value, so
            // such a tile may still go through the byte check below.
            if (size.width <= static_cast<std::int32_t>(t.tileCopyWidth) &&
                size.height <= static_cast<std::int32_t>(t.tileCopyHeight)) {
                t.rawTMEM = false;
            } else {
                t.usesTileCopy = false;
            }
        }
        if (!t.rawTMEM) continue;
        // Tiles whose size is already known skip this block and stay on the raw path. The others
        // get their size stored here, which the texture lookup later reads.
        if (t.sampleWidth > NotComputed || t.sampleHeight > NotComputed) {
            t.sampleWidth = static_cast<std::uint32_t>(size.width);
            t.sampleHeight = static_cast<std::uint32_t>(size.height);
            const bool rgba32 = t.fmt == 0 && t.siz == 3;
            // Paletted tiles can use only the lower 2048 bytes, as the upper half holds the
            // palette. 32-bit RGBA tiles are split over both halves, so each half again offers
            // 2048 bytes.
            const std::uint64_t limit = (t.paletteMode != 0 || rgba32) ? 2048 : 4096;
            const std::int64_t bytes =
                ((static_cast<std::int64_t>(size.width & 0xFFFF) << std::min<std::uint8_t>(t.siz, 2)) >> 1) +
                (static_cast<std::int64_t>(size.height & 0xFFFF) * 8 - 8) * t.line;
            t.rawTMEM = bytes > static_cast<std::int64_t>(limit);
        }
        if (developerMode && t.rawTMEM) {
            message(messages, 1,
                    tileText("Texture tile #%u: The tile can sample more bytes than what TMEM can hold due to using a "
                             "big mask or big clamp coordinates. Unable to provide a fast path for texture sampling.",
                             i),
                    i);
        }
    }
}

// Builds the parameter block of one draw call from its recorded state alone. assignDrawShaderFlags
// stores one per draw call, and flushFrame later copies the blocks byte for byte into the
// workload.
RDPParams drawCallRDPParams(const DrawCall& dc) {
    RDPParams p;
    const auto put = [](float (&out)[4], const Color4& c) {
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = c.a;
    };
    put(p.primColor, dc.primColor);
    put(p.envColor, dc.envColor);
    put(p.fogColor, dc.fogColor);
    put(p.keyCenter, dc.keyCenter);
    put(p.blendColor, dc.blendColor);
    put(p.keyScale, dc.keyScale);
    // The RDP state keeps no key widths (the key commands' width fields are dropped): keyWidth
    // stays 0.
    p.primLODFraction = dc.primLOD.r;
    // The two LOD values travel in the red and green channels of one colour, and the primitive
    // depth and its delta below are packed the same way.
    p.primLODMin = dc.primLOD.g;
    p.convertK4 = static_cast<float>(dc.convertK[4]) / 255.0f;
    p.convertK5 = static_cast<float>(dc.convertK[5]) / 255.0f;
    p.primDepth = dc.primDepth.r;
    p.primDepthDelta = dc.primDepth.g;
    // For some modes the blend alpha must read as zero. This has to follow the copy of blendColor
    // above, which would otherwise put the recorded alpha back.
    if (clearsAlphaThresholdWord(static_cast<std::uint32_t>(dc.otherMode))) p.blendColor[3] = 0.0f;
    return p;
}

// Walks pairs, projections and draw calls in order and appends one entry per draw call to
// firstVertexIndices, renderParams and shaderDescriptions, so the same index means the same draw
// call in all three. These lists are appended to without being cleared, so the caller has to pass
// empty records.
void assignDrawShaderFlags(const Workload& workload, const State& state, const DrawCallPassSettings& settings,
                           DrawCallRecords& records, std::vector<WorkloadMessage>& messages) {
    std::uint32_t triangleCounter = settings.triangleIndexStart;
    // rectIndexStart is four times as fine as the counter, and the end value is scaled back the
    // same way. A start of 24 gives counter 6; a draw call of two triangles moves it to 12, and
    // rectIndexEnd becomes 48.
    std::uint32_t rectCounter = settings.rectIndexStart / 4;
    records.pairNeedsRAMSync.assign(workload.framebufferPairCount_, false);
    std::vector<ShaderFlagTile> tiles;
    for (std::uint32_t p = 0; p < workload.framebufferPairCount_ && p < workload.framebufferPairs.size(); ++p) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        for (std::uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); ++j) {
            const Projection& projection = pair.projections[j];
            const bool triangles = Projection::isTriangles(projection);
            for (std::uint32_t k = 0; k < projection.drawCallCount && k < projection.drawCalls.size(); ++k) {
                const DrawCall& dc = projection.drawCalls[k];
                // A reference, so that the addition below advances the counter of the kind being
                // drawn. Triangles and rectangles are numbered independently, even when their
                // projections alternate within a pair.
                std::uint32_t& counter = triangles ? triangleCounter : rectCounter;
                records.firstVertexIndices.push_back(counter);
                counter += 3 * dc.triangleCount;

                const auto L = static_cast<std::uint32_t>(dc.otherMode);
                const auto H = static_cast<std::uint32_t>(dc.otherMode >> 32);
                ShaderFlagDrawCall in;
                in.projection = static_cast<ProjectionKind>(projection.type);
                in.noNearClipping = dc.noN != 0;
                in.geometryMode = dc.geometryMode;
                in.cullMask = dc.cullBothMask;
                in.key7Mask = dc.shadingSmoothMask;
                in.extendedFlags = dc.extendedFlags;
                in.otherModeL = L;
                in.otherModeH = H;
                // "Scaled Only" upscales a rectangle only when it does not step one texel a pixel.
                in.textureStepS = static_cast<std::uint16_t>(dc.dsdx);
                in.textureStepT = static_cast<std::uint16_t>(dc.dtdy);
                // Bits 20 and 21 of the high mode word hold the cycle type, and 0 is one-cycle
                // mode. The combiner test needs it to know which texels are really read.
                const bool oneCycle = ((H >> 20) & 3u) == 0;
                in.readsTexel0 = combinerUsesTexture(dc.combine, H, 0, oneCycle);
                in.readsTexel1 = combinerUsesTexture(dc.combine, H, 1, oneCycle);
                tiles.clear();
                for (std::uint32_t t = 0; t < dc.tileCount; ++t) {
                    const std::size_t index = std::size_t(dc.tileIndex) + t;
                    // A draw call can name tiles past the end of either list. The loop then stops
                    // and the flags are computed from the tiles collected so far.
                    if (index >= state.drawCallTiles.size() || index >= state.shaderTiles.size()) break;
                    const DrawCallTile& tile = state.drawCallTiles[index];
                    const RDPTile& shader = state.shaderTiles[index];
                    ShaderFlagTile f;
                    f.leadingWords[0] = shader.fmt;
                    f.leadingWords[1] = shader.siz;
                    f.sCode = tileClampMirrorCode(tile.cms, tile.masks);
                    f.tCode = tileClampMirrorCode(tile.cmt, tile.maskt);
                    f.wrapCode = static_cast<std::uint8_t>(shader.nativeSampler & 15u);
                    f.rawTMEM = tile.rawTMEM;
                    f.samplesFramebuffer = tile.samplesFramebuffer;
                    f.usesTileCopy = tile.usesTileCopy;
                    tiles.push_back(f);
                }
                in.tiles = tiles;
                const ShaderFlagResult result = computeDrawShaderFlags(in, settings.shaderFlags);
                // One draw call is enough to mark the whole pair, and nothing later in the loop
                // clears the mark.
                if (result.needsRAMSync) records.pairNeedsRAMSync[p] = true;
                if (result.blender == BlenderClass::NonStandard && settings.developerMode) {
                    message(messages, 2, NonStandardBlenderMessage, p, j, k);
                }
                // The combiner's low word is the command's second word (the B/D selectors), the
                // high word its first (the A/C selectors), as the raster shaders read them.
                ShaderDescription description{static_cast<std::uint32_t>(dc.combine >> 32),
                                              static_cast<std::uint32_t>(dc.combine), L, H, result.flags};
                // Only these descriptions are sent for compilation. The full list below still
                // receives every draw call, so this list may be shorter and its indices do not
                // match the others.
                if (submitsRasterShader(H)) records.rasterShaderSubmissions.push_back(description);
                records.renderParams.push_back(drawCallRDPParams(dc));
                records.shaderDescriptions.push_back(description);
            }
        }
    }
    records.triangleIndexEnd = triangleCounter;
    records.rectIndexEnd = rectCounter * 4;
}

// 0xFFFF stands for no override. Any other value, 0 included, wins over the rate measured from the
// VI history.
std::uint32_t flushRefreshRate(std::uint16_t refreshRateOverride, const VIHistory& history) {
    return refreshRateOverride != 0xFFFF ? refreshRateOverride : history.stableRefreshRate();
}

// Refills the workload's copy buffer with the drawn bytes of each known framebuffer and then with
// depth images that are not covered far enough. An address can therefore appear twice, the longer
// copy after the shorter one. Without RDRAM the function returns early and leaves the buffer as it
// was.
void storeWorkloadRAMCopies(const State& state, Workload& workload) {
    if (state.rdram == nullptr) return;
    RDRAMCopyBuffer& copies = workload.rdramCopies;
    copies.clear();
    const std::span<const std::uint8_t> rdram(state.rdram, state.rdramSize);
    state.framebufferManager.storeRAMCopies(
        [&copies](std::uint32_t index, std::uint32_t address, std::span<const std::uint8_t> bytes) {
            copies.addCopy(index, address, bytes);
        },
        rdram, 0);
    // A z image the frame's pairs test against has a depth target as far down as they draw, which
    // takes its words from RAM; one they only compare with (the game's CPU cleared or wrote it)
    // has no record of the interpreter's, or one drawn less far: it is copied that far.
    std::unordered_map<std::uint32_t, std::uint64_t> depthBytes;
    const std::size_t pairs = std::min<std::size_t>(workload.framebufferPairCount_, workload.framebufferPairs.size());
    for (std::size_t k = 0; k < pairs; ++k) {
        const FramebufferPair& pair = workload.framebufferPairs[k];
        // A pair whose depth and colour share one address needs no separate depth copy, since it
        // has no depth image of its own.
        if (!(pair.usesDepthCompare || pair.usesDepthUpdate) || pair.depthAddress == pair.colorAddress) continue;
        if (pair.drawRect.isNull() || pair.drawRect.isEmpty()) continue;
        // Rows are counted from the top of the image down to the lower edge of the drawn
        // rectangle, not from its upper edge, because the copy starts at the image address.
        const auto rows = static_cast<std::uint64_t>(std::max(pair.drawRect.bottom(1), 0));
        std::uint64_t& bytes = depthBytes[pair.depthAddress];
        // Several pairs may share a depth image, so the furthest reach is kept. Depth texels are
        // 16 bits, hence size code 2: a row of 640 bytes drawn down to row 240 asks for 640 * 240
        // = 153600 bytes.
        bytes = std::max(bytes, std::uint64_t(Framebuffer::imageRowBytes(pair.colorWidth, 2)) * rows);
    }
    for (const auto& [address, bytes] : depthBytes) {
        const auto known = state.framebufferManager.framebuffers.find(address);
        if (known != state.framebufferManager.framebuffers.end() && known->second.drawnBytes >= bytes) continue;
        // Start and length are both cut to the end of RAM. An address past the end gives an empty
        // copy instead of a read outside the buffer.
        const std::size_t start = std::min<std::size_t>(address, rdram.size());
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, rdram.size() - start));
        copies.addCopy(0, address, rdram.subspan(start, length));
    }
}

// Runs the whole flush in a fixed order and returns what the later stages need. A null workload
// skips the shader, texture and preset steps, while the tile check, the load clean-up and the
// final reset still run.
FlushedFrame flushFrame(State& state, const FrameFlushInputs& inputs) {
    FlushedFrame out;
    out.frame = inputs.frame;
    // The pending draw call is submitted before its pair closes, and both come before the pair and
    // draw call counts are read below.
    state.finishDeferredReadbacks(true);
    state.submitDrawCall();
    state.closeFramebufferPair(5);
    // Operations queued while no pair was open (CPU writes and loads found between lists) go after
    // the last pair's draw calls; a pair for the current colour image takes them when the frame
    // drew nothing.
    if ((!state.pendingFramebufferOperations.empty() || !state.pendingFramebufferRemovals.empty()) &&
        inputs.workload != nullptr) {
        // Both queues are emptied only here. When there is no workload they keep their contents.
        Workload& w = *inputs.workload;
        const bool drewNothing = w.framebufferPairCount() == 0;
        if (drewNothing) {
            const RDP::ColorImage& c = state.rdp->colorImage;
            w.addFramebufferPair(c.address, c.fmt, c.siz, static_cast<std::uint16_t>(c.width), state.rdp->depthImageAddress);
        }
        // The index cannot fall below zero: when the count was 0 a pair has just been added.
        FramebufferPair& last = w.framebufferPairs[w.framebufferPairCount() - 1];
        std::vector<FramebufferOperation>& ops = drewNothing ? last.framebufferOperations : last.endFramebufferOperations;
        ops.insert(ops.end(), state.pendingFramebufferOperations.begin(), state.pendingFramebufferOperations.end());
        state.pendingFramebufferOperations.clear();
        last.framebuffersToRemove.insert(last.framebuffersToRemove.end(), state.pendingFramebufferRemovals.begin(),
                                         state.pendingFramebufferRemovals.end());
        state.pendingFramebufferRemovals.clear();
    }

    out.extendedScale = state.extendedScale;
    // 0xFF stands for no override and leaves the choice to the inputs. An override of 0 turns
    // rendering to RAM off, and any other value turns it on.
    out.renderNow = state.renderToRAMOverride != 0xFF ? state.renderToRAMOverride != 0 : inputs.renderToRAM;

    // Has to run before assignDrawShaderFlags and before any texture is named, since both branch
    // on the flags and sample sizes it may change.
    checkTextureTiles(state.drawCallTiles, inputs.pass.developerMode, out.messages);
    if (inputs.workload != nullptr) {
        assignDrawShaderFlags(*inputs.workload, state, inputs.pass, out.records, out.messages);
        // Compiled in the background; the frame draws with whatever is ready when it is drawn.
        if (inputs.rasterShaders != nullptr) {
            for (const ShaderDescription& description : out.records.rasterShaderSubmissions)
                inputs.rasterShaders->submit(description);
        }
        // The blocks of every draw call of the workload, indexed as its draw instances are.
        std::vector<RawRecord<144>>& params = inputs.workload->drawData_.renderParams;
        // Resizing to the record count keeps one block per draw call. RDPParams has to fit in the
        // 144 bytes of a record, because the copy below writes its full size without a check.
        params.resize(out.records.renderParams.size());
        for (std::size_t i = 0; i < params.size(); ++i)
            std::memcpy(params[i].bytes.data(), &out.records.renderParams[i], sizeof(RDPParams));
        out.framebufferPairCount = inputs.workload->framebufferPairCount();
        out.drawCallCount = inputs.workload->drawCallCount();
        // The console RAM of the frame's framebuffers as the lists found it, before this frame's
        // draws reach it: a target made anew is drawn from it (the workload thread's, and one of
        // rendering to RAM), then takes the frame's draws once.
        storeWorkloadRAMCopies(state, *inputs.workload);
        if (out.renderNow && state.framebufferSync != nullptr) {
            // The passes draw with this frame's shader records and sample its tiles as the draw
            // calls set them up (the workload keeps the rest of the flush's result after it).
            inputs.workload->flushed.records = out.records;
            inputs.workload->captureTiles(state);
            // The pairs' textures are named pair by pair while they are rendered: a later pair
            // may sample what an earlier one drew.
            state.framebufferSync->renderWorkload(state, *inputs.workload, out.records.pairNeedsRAMSync,
                                                  inputs.textureCache, inputs.frame);
            out.renderedToRAM = true;
        } else {
            // Pairs go in ascending order because the TMEM replay inside only moves forward.
            // Visited out of order, an earlier pair would be decoded from the TMEM contents of a
            // later one.
            for (std::uint32_t p = 0; p < out.framebufferPairCount; ++p)
                state.loadWorkloadTextures(*inputs.workload, p, inputs.textureCache, inputs.frame);
            // What the CPU writes into the framebuffers before the next list is found at its
            // start: their RAM is hashed before the host may go on and write it.
            if (state.rdram != nullptr) {
                state.framebufferManager.storeRAMHashes(std::span<const std::uint8_t>(state.rdram, state.rdramSize));
                state.framebufferSyncPending = true;
            }
            // Every texture of the frame is named: the host may go on while they upload.
            state.callFullSyncCallback();
            // The workload thread finds every texture of the frame in the cache.
            if (inputs.textureCache != nullptr) inputs.textureCache->waitForUploads();
        }
    }
    // Must follow the texture naming above, which indexes the load list that this call empties.
    state.finishWorkloadLoads();

    // Eviction happens even without a texture manager, as that is tested last. Where there is one,
    // it has to forget the evicted hashes too, or it would go on naming textures that have left
    // the cache.
    if (inputs.textureCache != nullptr &&
        inputs.textureCache->evictTextures(inputs.frame, out.evictedHashes) && state.textureManager) {
        state.textureManager->removeHashes(out.evictedHashes);
    }

    out.refreshRate = inputs.viHistory != nullptr ? flushRefreshRate(state.refreshRateOverride, *inputs.viHistory)
                                                  : (state.refreshRateOverride != 0xFFFF ? state.refreshRateOverride : 0);
    if (inputs.viHistory != nullptr) {
        const VI& vi = inputs.viHistory->current().vi;
        // With an invisible VI, the size and aspect scale keep their default values in the result.
        if (vi.isVisible()) {
            const VISize size = vi.framebufferSize();
            out.viSize[0] = size.width;
            out.viSize[1] = size.height;
            out.viAspectScale = vi.aspectRatioScale();
        }
    }
    if (inputs.workload != nullptr) {
        WorkloadPresetInputs presets;
        presets.tiles = state.drawCallTiles;
        presets.library = &state.drawCallLibrary;
        presets.materialPresets = &state.materialPresets;
        presets.lightPresets = &state.lightPresets;
        presets.settings = state.presetSettings;
        WorkloadPresetOutput applied;
        applyWorkloadPresets(*inputs.workload, presets, applied);
        // The materials are copied into the draw data before the vector is moved into the result,
        // since the move leaves nothing dependable to copy from. As with the parameter blocks, a
        // record has to be at least as large as the structure.
        auto& records = inputs.workload->drawData_.materials;
        records.resize(applied.materials.size());
        for (std::size_t i = 0; i < applied.materials.size(); ++i) {
            std::memcpy(records[i].bytes.data(), &applied.materials[i], sizeof(MaterialDescription));
        }
        out.sceneLights = std::move(applied.sceneLights);
        out.materials = std::move(applied.materials);
        out.interpolationEnabled = std::move(applied.interpolationEnabled);
    }
    // Comes last, after the flush has read extendedScale and the overrides for RAM rendering and
    // refresh rate.
    state.resetPerListSettings();
    return out;
}

namespace {

// What makes two reinterpretations of tile copies the same: the copy read, the pixel sizes and
// format it is read as, the palette and where the tile sits in TMEM.
struct ReinterpretationKey {
    std::uint64_t sourceId = 0;
    std::uint8_t sourceSiz = 0, sourceFmt = 0, siz = 0, fmt = 0;
    std::uint8_t palette = 0, paletteMode = 0;
    std::uint16_t line = 0;
    std::uint16_t tmem = 0;
    // Makes the trailing gap explicit and zero. The key is hashed as raw bytes, so undefined
    // padding would give equal keys different hashes.
    std::uint8_t padding[6] = {};
};
// 8 + 4 + 2 + 2 + 2 + 6 bytes. A field change that lets the compiler add padding changes this size
// in most cases and stops the build here.
static_assert(sizeof(ReinterpretationKey) == 24);

// The TMEM bytes of a tile's palette: the 16 entries of its palette row for 4-bit texels, all
// 256 otherwise (each entry is quadrupled in the upper half).
constexpr std::uint32_t PaletteBase = 2048;
// Palette 3 of a 4-bit tile starts at 2048 + 3 * 128 = 2432 and takes 128 bytes. For other sizes
// the palette number is ignored and the whole upper half, 2048 to 4096, is used.
std::uint32_t paletteOffset(const DrawCallTile& t) { return t.siz == 0 ? PaletteBase + (t.palette & 15u) * 128u : PaletteBase; }
std::uint32_t paletteBytes(const DrawCallTile& t) { return t.siz == 0 ? 128u : 2048u; }

}  // namespace

// Gives each valid tile of one pair the hash its texture is found by. Ordinary tiles are looked up
// or decoded from TMEM as it stood at their draw call; a tile copy read in another format gets a
// new copy and an operation that fills it. Results are stored in the tile's textureHash.
void State::loadWorkloadTextures(Workload& workload, std::uint32_t pairIndex, TextureUploadQueue* cache,
                                 std::uint64_t frame) {
    if (textureManager == nullptr || cache == nullptr || rdp == nullptr) return;
    if (pairIndex >= workload.framebufferPairCount_ || pairIndex >= workload.framebufferPairs.size()) return;
    FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    for (std::uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); ++j) {
        const Projection& projection = pair.projections[j];
        for (std::uint32_t k = 0; k < projection.drawCallCount && k < projection.drawCalls.size(); ++k) {
            const DrawCall& dc = projection.drawCalls[k];
            // TMEM as it stood when the draw call was made.
            const std::size_t loadsEnd =
                std::min<std::size_t>(std::size_t(dc.loadIndex) + dc.loadCount, loadOperations.size());
            // Only loads not yet replayed are run. With 5 done and a draw call covering loads 5 to
            // 7, those three are replayed and the counter becomes 8; a second draw call with the
            // same range replays nothing.
            if (loadsReplayed < loadsEnd) {
                const std::vector<LoadOperation> loads(loadOperations.begin() + loadsReplayed,
                                                       loadOperations.begin() + static_cast<std::ptrdiff_t>(loadsEnd));
                rdp->replayLoadOperations(loads);
                loadsReplayed = static_cast<std::uint32_t>(loadsEnd);
            }
            const std::size_t tilesEnd = std::min<std::size_t>(std::size_t(dc.tileIndex) + dc.tileCount, drawCallTiles.size());
            for (std::size_t i = dc.tileIndex; i < tilesEnd; ++i) {
                DrawCallTile& tile = drawCallTiles[i];
                if (!tile.valid) continue;
                // Cut to 16 bits by saturation, because a plain cast would turn 65536 into 0.
                const auto width = static_cast<std::uint16_t>(std::min<std::uint32_t>(tile.sampleWidth, 0xFFFF));
                const auto height = static_cast<std::uint16_t>(std::min<std::uint32_t>(tile.sampleHeight, 0xFFFF));
                // The palette mode moved to its place in the mode word: 2 becomes 0x8000 and 3
                // becomes 0xC000. Mode 0 gives 0, no palette.
                const std::uint32_t tlut = std::uint32_t(tile.paletteMode & 3u) << 14;
                if (!tile.usesTileCopy) {
                    // A hash that is already set only needs to be marked as used in this frame.
                    // The branches below store theirs in the tile, so a later draw call sharing
                    // the tile comes through here and skips the decoding.
                    if (tile.textureHash != 0) {
                        textureManager->useHash(*cache, frame, width, height, tile.textureHash);
                    } else if (tile.rawTMEM) {
                        tile.textureHash =
                            textureManager->useRawTMEM(*this, tile, *cache, frame, 0, RDP::TMEMSize, width, height, tlut);
                    } else {
                        tile.textureHash = textureManager->useTMEM(*this, tile, *cache, frame, width, height, tlut);
                    }
                    continue;
                }
                // For a tile copy, textureHash already holds the id of the copy. If its format
                // suits the tile, that id is sampled directly and nothing more is needed.
                if (!tile.tileCopyReinterpret) continue;
                ReinterpretationKey key;
                key.sourceId = tile.textureHash;
                key.sourceSiz = tile.tileCopySourceSiz;
                key.sourceFmt = tile.tileCopySourceFmt;
                key.siz = tile.siz;
                key.fmt = tile.fmt;
                // The palette number matters only for 4-bit texels. Zeroing it otherwise lets
                // tiles that differ in nothing else share one reinterpretation.
                key.palette = tile.siz == 0 ? tile.palette : 0;
                key.paletteMode = tile.paletteMode;
                key.line = tile.line;
                key.tmem = tile.tmem;
                const std::uint64_t keyHash = XXH3_64bits(&key, sizeof(key));
                const auto known = framebufferManager.reinterpretations.find(keyHash);
                // The same reinterpretation was already queued this frame, so its destination is
                // reused and no second operation is added. FramebufferManager::endFrame empties
                // this map.
                if (known != framebufferManager.reinterpretations.end()) {
                    tile.textureHash = known->second;
                    continue;
                }
                FramebufferOperation op;
                op.kind = FramebufferOperation::Reinterpret;
                op.tileCopyId = tile.textureHash;
                op.sourceSiz = tile.tileCopySourceSiz;
                op.sourceFmt = tile.tileCopySourceFmt;
                op.destinationSiz = tile.siz;
                op.destinationFmt = tile.fmt;
                // Sampled as the copy it comes from: scaled on both axes, unshifted, unmasked.
                op.flags[0] = op.flags[1] = 1;
                op.parameters[0] = TileCopyUnshifted;
                op.parameters[1] = TileCopyUnmasked;
                if (tile.paletteMode != 0) {
                    // The palette is named by its raw TMEM bytes, like any texture the cache holds.
                    op.paletteHash = textureManager->useRawTMEM(*this, DrawCallTile{}, *cache, frame, paletteOffset(tile),
                                                                paletteBytes(tile), 0, 0, tlut);
                    // The console TLUT type: 0x8000 RGBA16 entries, 0xC000 IA16 entries.
                    op.paletteValue = static_cast<std::uint32_t>(tile.paletteMode) << 14;
                }
                // The destination has the size of the source copy, not of the sampled area.
                // Acquiring it stamps it with the current generation, so no other request in this
                // frame can receive the same id.
                op.destinationId = framebufferManager.acquireTileCopyId(tile.tileCopyWidth, tile.tileCopyHeight);
                // Queued on the pair that samples the result, so that the conversion belongs to
                // the same pair as the draw calls needing it.
                pair.framebufferOperations.push_back(op);
                framebufferManager.reinterpretations[keyHash] = op.destinationId;
                ++framebufferManager.reinterpretationCount;
                // Replaces the source id by the destination id. The key and the operation both
                // read the source id from this field, so they have to be filled in before this
                // line.
                tile.textureHash = op.destinationId;
            }
        }
    }
}

// Replays the loads that no draw call asked for, so that TMEM ends up as the command lists left it
// and the next frame starts from there. The list and both counters are reset together, since the
// counters are positions in that list.
void State::finishWorkloadLoads() {
    if (rdp != nullptr && loadsReplayed < loadOperations.size()) {
        const std::vector<LoadOperation> rest(loadOperations.begin() + loadsReplayed, loadOperations.end());
        rdp->replayLoadOperations(rest);
    }
    loadOperations.clear();
    loadsAssigned = 0;
    loadsReplayed = 0;
}

// Fills a 320 by 240 image of 16-bit pixels at the address and flushes it as a frame. Rectangle
// coordinates are in quarter pixels, so 1280 by 960 covers 320 by 240. The image and the fill mode
// have to be set before the rectangle is drawn.
void drawPlaceholderFrame(State& state, std::uint32_t address) {
    state.rdp->setColorImage(0, 2, 320, address);
    state.rdp->setOtherMode(0x00300000, 0);  // fill cycle
    state.rdp->fillRectangle(0, 0, 1280, 960);
    // The workload's flush without the DP interrupt: no game waits for this frame.
    if (state.workload) state.workload->flush(state);
}

}  // namespace QX64
