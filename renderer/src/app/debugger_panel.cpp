#include "qx64/app/debugger_panel.hpp"

#include <imgui.h>

#include <algorithm>

#include "qx64/app/application.hpp"
#include "qx64/inspector/debugger_labels.hpp"
#include "qx64/inspector/inspector_math.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64 {

namespace {

constexpr const char* PickPopupName = "##drawCallPick";

const Workload* currentWorkload(const Application& app) {
    return app.state ? dynamic_cast<const Workload*>(app.state->workload.get()) : nullptr;
}

std::string pickEntryLabel(const Workload& workload, const PickedDrawCall& picked) {
    const FramebufferPair& pair = workload.framebufferPairs[picked.pair];
    return framebufferPairLabel(picked.pair) + " - " +
           projectionLabel(pair.projections[picked.projection].type, picked.projection) + " - " +
           drawCallLabel(picked.drawCall);
}

void fields(const char* title, std::uint32_t word) {
    ImGui::Text("%s", title);
    ImGui::Indent();
    ImGui::Text("H Sync Width: %u", word & 0xFF);
    ImGui::Text("Color Width: %u", (word >> 8) & 0xFF);
    ImGui::Text("V Sync Width: %u", (word >> 16) & 0xF);
    ImGui::Text("Color Start: %u", (word >> 20) & 0x3FF);
    ImGui::Unindent();
}

}  // namespace

std::vector<PickDrawCall> pickableDrawCalls(const Workload& workload) {
    std::vector<PickDrawCall> calls;
    const std::uint32_t pairs = std::min<std::uint32_t>(workload.framebufferPairCount(),
                                                        std::uint32_t(workload.framebufferPairs.size()));
    for (std::uint32_t i = 0; i < pairs; ++i) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        const std::uint32_t projections = std::min<std::uint32_t>(pair.projectionCount, std::uint32_t(pair.projections.size()));
        for (std::uint32_t j = 0; j < projections; ++j) {
            const Projection& projection = pair.projections[j];
            if (projection.type != Projection::Rectangles) continue;
            const std::uint32_t count = std::min<std::uint32_t>(projection.drawCallCount, std::uint32_t(projection.drawCalls.size()));
            for (std::uint32_t k = 0; k < count; ++k) {
                const DrawCall& call = projection.drawCalls[k];
                PickDrawCall pick;
                pick.pair = i;
                pick.projection = j;
                pick.drawCall = k;
                pick.rectangle = true;
                pick.left = call.rect.ulx;
                pick.top = call.rect.uly;
                pick.right = call.rect.lrx;
                pick.bottom = call.rect.lry;
                calls.push_back(pick);
            }
        }
    }
    return calls;
}

void DebuggerPanel::pick(const Workload* workload, float x, float y) {
    pickedDrawCalls.clear();
    if (workload == nullptr) return;
    pickedDrawCalls = pickDrawCalls(pickableDrawCalls(*workload), workload->drawCallCount(), x, y);
    if (!pickedDrawCalls.empty()) ImGui::OpenPopup(PickPopupName);
}

bool DebuggerPanel::drawPickPopup(const Workload* workload) {
    bool chosen = false;
    if (!ImGui::BeginPopup(PickPopupName)) return false;
    for (const PickedDrawCall& picked : pickedDrawCalls) {
        if (workload == nullptr || picked.pair >= workload->framebufferPairs.size() ||
            picked.projection >= workload->framebufferPairs[picked.pair].projections.size())
            continue;
        const std::string label = pickEntryLabel(*workload, picked);
        if (ImGui::Selectable(label.c_str())) {
            selectedFramebufferPair = picked.pair;
            selectedProjection = picked.projection;
            selectedDrawCall = picked.drawCall;
            focusRequested = true;
            chosen = true;
        }
    }
    ImGui::EndPopup();
    return chosen;
}

void DebuggerPanel::draw(Application& app, const VI& vi) {
    const Workload* workload = currentWorkload(app);
    ImGui::BeginChild("##debugger");
    if (ImGui::Button(app.renderingPaused ? "Resume (F4)" : "Pause (F4)") || ImGui::IsKeyPressed(SDL_SCANCODE_F4, true))
        app.renderingPaused = !app.renderingPaused;

    const std::int32_t pairCount = workload ? std::int32_t(workload->framebufferPairCount()) : 0;
    ImGui::SliderInt("View Framebuffer", &viewFramebuffer, -1, pairCount - 1, "%d");
    viewFramebuffer = std::min(viewFramebuffer, pairCount - 1);
    ImGui::SameLine();
    ImGui::BeginDisabled(viewFramebuffer < 0);
    ImGui::Checkbox("View Depth Buffer", &viewDepthBuffer);
    ImGui::EndDisabled();
    const std::int32_t callCount = workload ? std::int32_t(workload->drawCallCount()) : 0;
    ImGui::SliderInt("View Draw Call", &viewDrawCall, -1, callCount, "%d");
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
            const FramebufferPair& pair = workload->framebufferPairs[i];
            if (std::int32_t(i) == viewFramebuffer) viewedImageAddress = viewDepthBuffer ? pair.depthAddress : pair.colorAddress;
            if (i + 1 == pairs || !pair.readbackRows.empty()) ++syncs;
            const std::uint32_t projections = std::min<std::uint32_t>(pair.projectionCount, std::uint32_t(pair.projections.size()));
            for (std::uint32_t j = 0; j < projections; ++j) {
                const Projection& projection = pair.projections[j];
                drawCalls += projection.drawCallCount;
                const std::uint32_t count = std::min<std::uint32_t>(projection.drawCallCount, std::uint32_t(projection.drawCalls.size()));
                for (std::uint32_t k = 0; k < count; ++k) triangles += projection.drawCalls[k].triangleCount;
            }
        }
    }
    ImGui::Text("Frame stats");
    ImGui::Text("Draw calls: %u", drawCalls);
    ImGui::Text("Triangles: %u", triangles);
    ImGui::Text("Framebuffer Pairs: %u", std::uint32_t(pairCount));
    ImGui::Text("RDRAM Synchronizations: %u", syncs);
    ImGui::NewLine();

    bool enabled = camera.enabled != 0;
    if (ImGui::Checkbox("Free Camera Enabled", &enabled)) camera.enabled = enabled ? 1 : 0;

    drawVI(vi);

    if (app.state && !app.state->warnings.empty() && ImGui::CollapsingHeader("Warnings")) {
        ImGui::Indent();
        for (std::size_t w = 0; w < app.state->warnings.size(); ++w) {
            const auto& warning = app.state->warnings[w];
            ImGui::PushID(int(w));
            if (ImGui::Selectable(warning.message.c_str()) && workload != nullptr && warning.kind == 0) {
                // A load warning opens the draw call whose load range holds it (the last match).
                for (std::uint32_t i = 0; i < workload->framebufferPairs.size(); ++i) {
                    const FramebufferPair& pair = workload->framebufferPairs[i];
                    for (std::uint32_t j = 0; j < pair.projections.size(); ++j) {
                        const Projection& projection = pair.projections[j];
                        for (std::uint32_t k = 0; k < projection.drawCalls.size(); ++k) {
                            const DrawCall& call = projection.drawCalls[k];
                            const std::uint32_t index = warning.loadOperationIndex;
                            if (index >= call.loadIndex && index - call.loadIndex < call.loadCount) {
                                highlightedLoadIndex = std::int32_t(index);
                                selectedFramebufferPair = i;
                                selectedProjection = j;
                                selectedDrawCall = k;
                                focusRequested = true;
                            }
                        }
                    }
                }
            }
            ImGui::PopID();
        }
        ImGui::Unindent();
    }
    ImGui::NewLine();
    if (workload) drawTree(*workload);
    ImGui::EndChild();
    focusRequested = false;
}

void DebuggerPanel::drawVI(const VI& vi) {
    if (!ImGui::CollapsingHeader("VI")) return;
    static constexpr const char* TypeNames[] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    static constexpr const char* AntiAliasNames[] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY",
                                                     "Unknown"};
    const std::uint32_t s = vi.status;
    ImGui::Text("Status:");
    ImGui::Indent();
    ImGui::Text("Type:");
    ImGui::SameLine();
    ImGui::Text("%s", TypeNames[s & 3]);
    ImGui::Text("Gamma Dither Enable: %u", (s >> 2) & 1);
    ImGui::Text("Gamma Correction Enable: %u", (s >> 3) & 1);
    ImGui::Text("Divot Enable: %u", (s >> 4) & 1);
    ImGui::Text("V Bus Clock Enable: %u", (s >> 5) & 1);
    ImGui::Text("Serrate: %u", (s >> 6) & 1);
    ImGui::Text("Test Mode: %u", (s >> 7) & 1);
    ImGui::Text("Anti-Aliasing Mode:");
    ImGui::SameLine();
    ImGui::Text("%s", AntiAliasNames[(s >> 8) & 3]);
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
    ImGui::Text("X Scale: %f", 1024.0 / double(vi.xTransform & 0xFFF));
    ImGui::Text("X Offset: %f", double((vi.xTransform >> 16) & 0xFFF) / 1024.0);
    ImGui::Unindent();
    ImGui::Text("Y Transform:");
    ImGui::Indent();
    ImGui::Text("Y Scale: %f", 1024.0 / double(vi.yTransform & 0xFFF));
    ImGui::Text("Y Offset: %f", double((vi.yTransform >> 16) & 0xFFF) / 1024.0);
    ImGui::Unindent();
}

void DebuggerPanel::drawTree(const Workload& workload) {
    const std::uint32_t pairs = std::min<std::uint32_t>(workload.framebufferPairCount(),
                                                        std::uint32_t(workload.framebufferPairs.size()));
    for (std::uint32_t i = 0; i < pairs; ++i) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        ImGui::PushID(int(i));
        if (focusRequested) ImGui::SetNextItemOpen(i == selectedFramebufferPair);
        if (ImGui::CollapsingHeader(framebufferPairLabel(i).c_str())) {
            ImGui::Indent();
            ImGui::Text("Display List Address: 0x%08X", pair.displayListAddress);
            ImGui::Text("Display List Counter: %llu", static_cast<unsigned long long>(pair.displayListCounter));
            ImGui::Text("Flush Reason:");
            ImGui::SameLine();
            ImGui::Text("%s", flushReasonText(pair.endReason));
            ImGui::NewLine();
            ImGui::Text("Color:");
            ImGui::Indent();
            ImGui::Text("Address: %u / 0x%X", pair.colorAddress, pair.colorAddress);
            ImGui::Text("Color format:");
            ImGui::SameLine();
            ImGui::Text("%s", imageFormatName(pair.colorFormat).c_str());
            ImGui::Text("Pixel size:");
            ImGui::SameLine();
            ImGui::Text("%s", pixelSizeName(pair.colorSize).c_str());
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

            ImGui::Indent();
            const std::uint32_t projections = std::min<std::uint32_t>(pair.projectionCount, std::uint32_t(pair.projections.size()));
            for (std::uint32_t j = 0; j < projections; ++j) {
                const Projection& projection = pair.projections[j];
                ImGui::PushID(int(j));
                if (focusRequested) ImGui::SetNextItemOpen(i == selectedFramebufferPair && j == selectedProjection);
                if (ImGui::CollapsingHeader(projectionLabel(projection.type, j).c_str())) {
                    ImGui::Indent();
                    ImGui::Text("Scissor: %d %d %d %d", projection.scissorRect.ulx, projection.scissorRect.uly,
                                projection.scissorRect.lrx, projection.scissorRect.lry);
                    ImGui::NewLine();
                    const std::uint32_t count = std::min<std::uint32_t>(projection.drawCallCount, std::uint32_t(projection.drawCalls.size()));
                    for (std::uint32_t k = 0; k < count; ++k) {
                        const DrawCall& call = projection.drawCalls[k];
                        ImGui::PushID(int(k));
                        const bool selected = i == selectedFramebufferPair && j == selectedProjection && k == selectedDrawCall;
                        if (focusRequested) ImGui::SetNextItemOpen(selected);
                        const bool open = ImGui::CollapsingHeader(drawCallLabel(k).c_str());
                        if (focusRequested && selected) ImGui::SetScrollHereY(0.0f);
                        if (open) {
                            ImGui::Indent();
                            ImGui::Text("Triangles: %u", call.triangleCount);
                            ImGui::Text("Rect: %d %d %d %d", call.rect.ulx, call.rect.uly, call.rect.lrx, call.rect.lry);
                            ImGui::Text("Scissor: %d %d %d %d", call.scissorRect.ulx, call.scissorRect.uly,
                                        call.scissorRect.lrx, call.scissorRect.lry);
                            ImGui::Text("Combine: %u %u", std::uint32_t(call.combine >> 32), std::uint32_t(call.combine));
                            ImGui::Text("OtherMode: %u %u", std::uint32_t(call.otherMode >> 32), std::uint32_t(call.otherMode));
                            ImGui::Text("Geometry mode: 0x%08X", call.geometryMode);
                            ImGui::Text("Tiles: %u (first %u)", call.tileCount, call.tileIndex);
                            ImGui::Text("Loads: %u (first %u)", call.loadCount, call.loadIndex);
                            ImGui::Text("Fill color: 0x%08X", call.fillColor);
                            std::string changed;
                            for (std::uint32_t bit = 0; bit < 28; ++bit) {
                                if ((call.changedAttributes >> bit) & 1) {
                                    if (!changed.empty()) changed += ", ";
                                    changed += drawAttributeName(bit);
                                }
                            }
                            ImGui::Text("Changed: %s", changed.empty() ? "-" : changed.c_str());
                            ImGui::Unindent();
                        }
                        ImGui::PopID();
                    }
                    ImGui::Unindent();
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
        }
        ImGui::PopID();
    }
}

}  // namespace QX64
