/*
 * Builds the in-game editor window with Dear ImGui, with tabs for settings, texture packs,
 * debugging and timing. Once per frame, draw takes the inspector lock, handles the camera and
 * right-click picking, then builds the tabs. The tabs mostly edit the application's configuration
 * records in place and raise flags saying which kind of setting changed. When the lock is
 * released, draw reads those flags and passes the edits to the rendering side. Small free
 * functions hold decisions that need little or no window state, such as which antialiasing levels
 * to offer or where a click lands in the framebuffer.
 */
#include "qx64/app/configuration_window.hpp"

#include <imgui.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "qx64/app/application.hpp"
#include "qx64/app/vi_renderer.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/inspector/debugger_labels.hpp"
#include "qx64/inspector/inspector.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "qx64/textures/texture_manager.hpp"
#include "varne/render_interface.hpp"

namespace QX64 {

const char* const GraphicsApiUnavailableText = "This API is not available on this platform!";
const char* const RestartRequiredText = "You must restart the application for this change to be applied.";

// Availability is tested first, so an API the platform lacks never gets the restart note. The
// selection is resolved before it is compared: if Automatic resolves to Vulkan and Vulkan is
// running, the result is empty. An empty string means there is nothing to tell the user.
std::string graphicsApiNote(UserConfiguration::GraphicsAPI selected, UserConfiguration::GraphicsAPI inUse) {
    if (!UserConfiguration::isGraphicsApiAvailable(selected)) return GraphicsApiUnavailableText;
    if (UserConfiguration::resolveGraphicsApi(selected) != inUse) return RestartRequiredText;
    return {};
}

std::vector<UserConfiguration::Antialiasing> offeredAntialiasing(std::uint32_t colorSampleCounts,
                                                                 std::uint32_t depthSampleCounts) {
    std::vector<UserConfiguration::Antialiasing> offered;
    // Each mask carries one bit per supported sample count, so the AND keeps the counts that both
    // targets accept. With counts 1, 2, 4 and 8 as bits, a colour mask of 15 and a depth mask of 5
    // leave 5, which offers None and MSAA 4X.
    const std::uint32_t both = colorSampleCounts & depthSampleCounts;
    // The bound of 4 and the cast rely on the enumeration having the values 0 to 3, the same
    // positions AntialiasingNames uses. The result keeps that order.
    for (int i = 0; i < 4; ++i) {
        const auto value = static_cast<UserConfiguration::Antialiasing>(i);
        if ((both & UserConfiguration::sampleCountFor(value)) != 0) offered.push_back(value);
    }
    return offered;
}

namespace {

// In these tables a name's position is the numeric value of its enumerator, because the combos
// index them by a cast. Reordering or inserting an entry without the matching change in the
// enumeration would make the window show one setting and store another.
constexpr const char* GraphicsApiNames[] = {"D3D12", "Vulkan", "Metal", "Automatic"};
constexpr const char* ResolutionNames[] = {"Original", "Window Integer Scale", "Manual"};
constexpr const char* AntialiasingNames[] = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
constexpr const char* FilteringNames[] = {"Nearest", "Linear", "Pixel Scaling"};
constexpr const char* AspectNames[] = {"Original", "Expand", "Manual"};
constexpr const char* Upscale2DNames[] = {"Original", "Scaled Only", "All"};
constexpr const char* RefreshRateNames[] = {"Original", "Display", "Manual"};
constexpr const char* ColorFormatNames[] = {"Standard", "High", "Automatic"};
constexpr const char* HardwareResolveNames[] = {"Disabled", "Enabled", "Automatic"};

// A combo over an enumeration whose values are the positions of `names`; true on a change.
template <typename Enum, std::size_t N>
bool enumCombo(const char* label, Enum& value, const char* const (&names)[N]) {
    // The raw value is kept beside a clamped copy used only to pick the preview text. A value of 5
    // with three names shows the last name, marks no row as selected, and stays 5 until the user
    // picks a row.
    int index = static_cast<int>(value);
    const int shown = std::clamp(index, 0, int(N) - 1);
    bool changed = false;
    if (ImGui::BeginCombo(label, names[shown])) {
        for (int i = 0; i < int(N); ++i) {
            const bool selected = i == index;
            if (ImGui::Selectable(names[i], selected) && i != index) {
                index = i;
                changed = true;
            }
            // Gives the current entry the focus when the list opens, so keyboard or gamepad
            // navigation starts there.
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    // Written back only after a real pick, so merely drawing the combo never alters an
    // out-of-range value.
    if (changed) value = static_cast<Enum>(index);
    return changed;
}

void averageLine(const char* format, double ms) {
    // Converts a frame time to a rate, for example 20 ms to 50 FPS. A timer with no time yet gives
    // 0 instead of dividing by zero. The format passed in must take exactly two floating-point
    // values, milliseconds first.
    const double fps = ms > 0.0 ? 1000.0 / ms : 0.0;
    ImGui::Text(format, ms, fps);
}

}  // namespace

// A line is identified by its position alone. This order must match the Colors table in draw and
// the timer array that drawRenderTab fills, or a line gets another timer's name or colour.
const std::array<const char*, FrametimePlot::LineCount> FrametimePlot::Labels = {
    "Present",     "Renderer (CPU)",      "Renderer (GPU)",      "Matching",
    "Workload",    "Display List (API)",  "Display List (CPU)",  "Update Screen (API)",
    "Update Screen (VI Changed)", "Update Screen (CPU)"};

// Every line starts visible except index 7, "Update Screen (API)", which the user can turn on from
// the legend.
FrametimePlot::FrametimePlot() { shown.fill(true); shown[7] = false; }

// Draws the legend first and the plot below it, so a click on an entry already affects the lines
// and the scale of the same frame. A null timer keeps its legend entry but adds no line. The
// result is false when the child area is not visible, which lets the caller skip the text that
// goes with the plot.
bool FrametimePlot::draw(const std::array<const ProfilingTimer*, LineCount>& timers) {
    static constexpr ImU32 Colors[LineCount] = {
        IM_COL32(76, 114, 176, 255), IM_COL32(221, 132, 82, 255), IM_COL32(85, 168, 104, 255),
        IM_COL32(196, 78, 82, 255),  IM_COL32(129, 114, 179, 255), IM_COL32(147, 120, 96, 255),
        IM_COL32(218, 139, 195, 255), IM_COL32(140, 140, 140, 255), IM_COL32(204, 185, 116, 255),
        IM_COL32(100, 181, 205, 255)};
    const float height = 300.0f;
    // Dear ImGui requires EndChild after BeginChild even when it returns false, hence the call on
    // the early exit.
    if (!ImGui::BeginChild("Frametimes", ImVec2(0.0f, height), true)) {
        ImGui::EndChild();
        return false;
    }
    // The legend: a click on an entry shows or hides its line. Entries wrap at the plot's width.
    const float right = ImGui::GetWindowContentRegionMax().x;
    for (std::size_t i = 0; i < LineCount; ++i) {
        if (i > 0) {
            // Predicts the width of the small button before it is placed: its text plus the frame
            // padding on both sides.
            const float width = ImGui::CalcTextSize(Labels[i]).x + 2.0f * ImGui::GetStyle().FramePadding.x;
            // This is where the next entry would start, relative to the window. With a limit of
            // 400, a previous entry ending at 330 and a spacing of 8, an entry 60 wide ends at 398
            // and stays on the row, while one 70 wide would end at 408 and wraps.
            const float next = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetStyle().ItemSpacing.x;
            if (next + width <= right) ImGui::SameLine();
        }
        // The colour is chosen before the click is handled, so the label itself changes colour one
        // frame after the toggle. The push and the pop must stay paired on every pass.
        ImGui::PushStyleColor(ImGuiCol_Text, shown[i] ? Colors[i] : IM_COL32(110, 110, 110, 255));
        if (ImGui::SmallButton(Labels[i])) shown[i] = !shown[i];
        ImGui::PopStyleColor();
    }
    ImGui::TextUnformatted("ms");
    // The y axis fits the shown lines; before any of them has data it spans 0 to 20.
    double top = 0.0;
    bool any = false;
    // Only the largest value matters here, so the histories are read in storage order without
    // unrolling the ring. Hidden lines are left out, so hiding a line with high peaks lets the
    // others fill the height.
    for (std::size_t i = 0; i < LineCount; ++i) {
        if (!shown[i] || timers[i] == nullptr) continue;
        for (std::size_t k = 0; k < timers[i]->historySize(); ++k) {
            top = any ? std::max(top, timers[i]->historyData()[k]) : timers[i]->historyData()[k];
            any = true;
        }
    }
    // Written as a negated comparison so that a zero, negative or NaN top also falls back to 20,
    // which keeps the division by top below well defined.
    if (!any || !(top > 0.0)) top = 20.0;
    yTop_ = top;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // At least one pixel each way, so the plot keeps a positive size even when the legend has used
    // up all the room.
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 1.0f), std::max(ImGui::GetContentRegionAvail().y, 1.0f));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), IM_COL32(90, 90, 90, 255));
    for (std::size_t i = 0; i < LineCount; ++i) {
        const ProfilingTimer* timer = timers[i];
        // A line needs two points, and the horizontal step divides by n - 1, which would be zero
        // for a single sample.
        if (!shown[i] || timer == nullptr || timer->historySize() < 2) continue;
        // Each history is a ring read from its current index.
        const std::size_t n = timer->historySize();
        ImVec2 previous{};
        for (std::size_t k = 0; k < n; ++k) {
            // With n = 4 and a current index of 2, the samples are read as 2, 3, 0, 1 and placed
            // at 0, 1/3, 2/3 and 1 of the width.
            const double ms = timer->historyData()[(timer->historyIndex() + k) % n];
            // Screen y grows downwards, so the fraction is inverted: 5 ms with a top of 20 lies
            // three quarters of the way down. The clamp keeps the point inside the frame.
            const ImVec2 point(origin.x + size.x * float(k) / float(n - 1),
                               origin.y + size.y * (1.0f - float(std::clamp(ms / top, 0.0, 1.0))));
            if (k > 0) draw->AddLine(previous, point, Colors[i]);
            previous = point;
        }
    }
    // Draw list calls do not move the layout cursor, so this reserves the area the lines were
    // drawn over.
    ImGui::Dummy(size);
    ImGui::EndChild();
    return true;
}

// Handles a one-shot request to turn the debugger camera off. Only the value 1 counts, and it is
// reset to 0 once served, so the user can enable the camera again later. Any other value is left
// as it is.
bool takeCameraRelease(std::uint8_t& cameraRelease, DebuggerCamera& camera) {
    if (cameraRelease != 1) return false;
    camera.enabled = 0;
    cameraRelease = 0;
    return true;
}

// Fills the preset editor from a draw call, with all bits of the four masks set as the starting
// point. The two window calls find the editor by its title, which must therefore be the one the
// editor is drawn with. They do nothing if no such window exists yet, and the open flag is set
// either way.
void createFromDrawCall(DrawCallPresetEditor& editor, const DrawCallPresetKey& request) {
    editor.preset.key = request;
    editor.preset.mask.otherModeL = 0xFFFFFFFFu;
    editor.preset.mask.otherModeH = 0xFFFFFFFFu;
    editor.preset.mask.geometryMode = 0xFFFFFFFFu;
    editor.preset.mask.attribute = ~std::uint64_t(0);
    editor.open = true;
    ImGui::SetWindowCollapsed(editor.windowTitle.c_str(), false);
    ImGui::SetWindowFocus(editor.windowTitle.c_str());
}

// An empty path is the "off" state, so there is no separate flag. The result tells whether dumping
// is on afterwards. Cancelling the folder dialog yields an empty path and leaves dumping off.
bool switchTextureDumping(State& state) {
    if (!state.textureDumpPath.empty()) {
        state.textureDumpPath.clear();
        return false;
    }
    std::filesystem::path folder = FileDialog::pickFolder();
    if (folder.empty()) return false;
    state.textureDumpPath = std::move(folder);
    // Drops the hashes recorded for an earlier dump, so the new folder starts with an empty
    // record.
    if (state.textureManager) state.textureManager->dumpedHashes.clear();
    return true;
}

// Shows a line and also keeps it in notes_. As draw clears that list at the start of each frame,
// it holds the notes of the latest frame built.
void ConfigurationWindow::note(const char* text) {
    ImGui::TextUnformatted(text);
    notes_.emplace_back(text);
}

void ConfigurationWindow::draw(Application& app) {
    if (!app.presentQueue) return;
    // Taken before any widget runs, so the comparison after the window can tell whether this
    // frame's edits changed the sample count.
    const std::uint32_t sampleCount = app.userConfig.msaaSampleCount();
    bool userChanged = false, resized = false, emulatorChanged = false, enhancementChanged = false;
    {
        // The holder's lock covers the frame only: the hand-off below may wait for the present
        // thread, which takes the same lock to draw the inspector.
        std::lock_guard holder(app.presentQueue->inspectorMutex);
        Inspector* inspector = app.presentQueue->inspector.get();
        if (inspector == nullptr) return;
        inspector->newFrame();
        notes_.clear();
        // One VI is read for the whole frame, so the pick and the debugger tab work from the same
        // picture.
        const VI vi = app.currentVI();
        const bool focusDebugger = frameSetUp(app, vi);
        // Taking the request and emptying it makes the tab selection last one frame. If it stayed
        // set, the tab would be forced open again every frame and the user could not leave it. An
        // empty request matches no label.
        const std::string selectTab = std::exchange(tabToSelect_, std::string());
        auto flags = [&](const char* label) { return selectTab == label ? ImGuiTabItemFlags_SetSelected : 0; };
        if (ImGui::Begin("Game editor")) {
            if (ImGui::BeginTabBar("##tabs")) {
                if (ImGui::BeginTabItem("Configuration", nullptr, flags("Configuration"))) {
                    drawConfigurationTab(app, userChanged, resized, emulatorChanged, enhancementChanged);
                    ImGui::EndTabItem();
                }
                if (ImGui::BeginTabItem("Textures", nullptr, flags("Textures"))) {
                    drawTexturesTab(app);
                    ImGui::EndTabItem();
                }
                if (ImGui::BeginTabItem("Debugger", nullptr, flags("Debugger") | (focusDebugger ? ImGuiTabItemFlags_SetSelected : 0))) {
                    debugger.draw(app, vi);
                    // A draw call chosen in the debugger reaches the preset editor here, in the
                    // same frame, while the debugger itself only records the request.
                    if (debugger.modRequested && app.state) createFromDrawCall(app.state->drawCallPresetEditor, debugger.modRequest);
                    ImGui::EndTabItem();
                }
                if (ImGui::BeginTabItem("Render", nullptr, flags("Render"))) {
                    drawRenderTab(app);
                    ImGui::EndTabItem();
                }
                ImGui::EndTabBar();
            }
        }
        // End must be called whatever Begin returned, unlike the tab bar and tab items, whose End
        // calls belong inside their conditions.
        ImGui::End();
        inspector->endFrame();
        ++framesBuilt_;
    }
    // The button only sets a flag, because switching may open a folder dialog that waits for the
    // user, and that must not happen with the inspector lock held. The flag is cleared even when
    // there is no state to act on.
    if (std::exchange(dumpSwitchPressed_, false) && app.state) switchTextureDumping(*app.state);

    // Hand-off after the window: each edit reaches the rendering side once.
    if (app.userConfig.msaaSampleCount() != sampleCount) app.updateMultisampling();
    if (userChanged) {
        app.userConfigurationEdited = true;
        // Validation comes before the update, so values typed into the number fields are checked
        // before they are passed on. The resized flag tells the update that a resolution or aspect
        // ratio setting was among the changes.
        app.userConfig.validate();
        app.updateUserConfiguration(resized);
    }
    if (enhancementChanged) app.updateEnhancementConfiguration();
    if (emulatorChanged && app.sharedState) {
        // The emulator settings are copied as a whole under the mutex, so another thread that
        // takes it never sees a half-written record.
        std::lock_guard lock(app.sharedState->configurationMutex);
        app.sharedState->emulatorConfig = app.emulatorConfig;
    }
}

void ConfigurationWindow::drawConfigurationTab(Application& app, bool& userChanged, bool& resized,
                                               bool& emulatorChanged, bool& enhancementChanged) {
    UserConfiguration& config = app.userConfig;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Text("User Configuration (persistent)");
    ImGui::Separator();

    // The flags are gathered with |= because its right side always runs. A short-circuiting ||
    // would skip drawing the later widgets in the frame where an earlier one changed. The four
    // flags are only ever raised here, never cleared.
    userChanged |= enumCombo("Graphics API", config.graphicsAPI, GraphicsApiNames);
    // Worked out again each frame from the current selection, so the note stays while it applies
    // and goes away when the user picks the running API again.
    const std::string apiNote = graphicsApiNote(config.graphicsAPI, app.chosenApi);
    if (!apiNote.empty()) note(apiNote.c_str());

    // Resolution and main aspect ratio edits are gathered in resized, apart from the other user
    // settings, and folded into userChanged further down.
    resized |= enumCombo("Resolution Mode", config.resolution, ResolutionNames);
    if (config.resolution == UserConfiguration::Resolution::Manual)
        resized |= ImGui::InputDouble("Resolution Multiplier", &config.resolutionMultiplier, 0.0, 0.0, "%.6f");
    userChanged |= ImGui::InputInt("Downsample Multiplier", &config.downsampleMultiplier, 1, 100);

    // Antialiasing: only the levels both the colour and the depth targets can sample.
    const bool sampleLocations = app.device && app.device->getCapabilities().sampleLocations;
    // Without a device, or without sample location support, the combo is greyed out but still
    // shows the current level.
    ImGui::BeginDisabled(!sampleLocations);
    const int aa = std::clamp(static_cast<int>(config.antialiasing), 0, 3);
    if (ImGui::BeginCombo("Antialiasing", AntialiasingNames[aa])) {
        std::vector<UserConfiguration::Antialiasing> offered;
        if (app.device) {
            // The colour format depends on whether HDR is in use, and the supported sample counts
            // are asked for that very format.
            const bool hdr = app.shaderLibrary && app.shaderLibrary->usesHDR;
            offered = offeredAntialiasing(app.device->getSampleCountsSupported(RenderTarget::colorBufferFormat(hdr)),
                                          app.device->getSampleCountsSupported(RenderTarget::depthBufferFormat()));
        }
        for (const UserConfiguration::Antialiasing value : offered) {
            const int i = static_cast<int>(value);
            const bool selected = i == aa;
            if (ImGui::Selectable(AntialiasingNames[i], selected) && !selected) {
                // Besides userChanged, this edit is noticed in draw through the changed sample
                // count, which triggers the multisampling update.
                config.antialiasing = value;
                userChanged = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();

    userChanged |= enumCombo("Filtering", config.filtering, FilteringNames);
    resized |= enumCombo("Aspect Ratio Mode", config.aspectRatio, AspectNames);
    if (config.aspectRatio == UserConfiguration::AspectRatio::Manual)
        resized |= ImGui::InputDouble("Aspect Ratio", &config.aspectTarget, 0.0, 0.0, "%.6f");
    userChanged |= enumCombo("Extended GBI Aspect Ratio Mode", config.extAspectRatio, AspectNames);
    if (config.extAspectRatio == UserConfiguration::AspectRatio::Manual)
        userChanged |= ImGui::InputDouble("Extended GBI Aspect Ratio", &config.extAspectTarget, 0.0, 0.0, "%.6f");
    userChanged |= enumCombo("Upscale 2D Mode", config.upscale2D, Upscale2DNames);
    userChanged |= enumCombo("Refresh Rate Mode", config.refreshRate, RefreshRateNames);
    if (config.refreshRate == UserConfiguration::RefreshRate::Manual)
        userChanged |= ImGui::InputInt("Refresh Rate Target", &config.refreshRateTarget, 1, 100);

    // The value 3 lies outside the three named formats and marks that nothing has been captured
    // yet. The capture must come before the combo, so that an edit in the very first frame is
    // still compared with the starting format. Starting from 0, choosing 1 shows the restart note
    // and going back to 0 removes it.
    if (firstColorFormat_ == 3) firstColorFormat_ = static_cast<std::int32_t>(config.internalColorFormat);
    userChanged |= enumCombo("Color Format", config.internalColorFormat, ColorFormatNames);
    if (static_cast<std::int32_t>(config.internalColorFormat) != firstColorFormat_) note(RestartRequiredText);

    // The shader library gets its flag at once, in addition to the normal hand-off. Both Enabled
    // and Automatic turn it on; only Disabled turns it off.
    if (enumCombo("Hardware Resolve", config.hardwareResolve, HardwareResolveNames)) {
        userChanged = true;
        if (app.shaderLibrary)
            app.shaderLibrary->hardwareResolve = config.hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
    }
    userChanged |= ImGui::Checkbox("Three-Point Filtering", &config.threePointFiltering);
    userChanged |= ImGui::Checkbox("High Performance State", &config.idleWorkActive);
    // Must follow the last widget that can raise resized. Since draw performs the user hand-off
    // only when userChanged is set, a resize alone would otherwise be neither validated nor passed
    // on.
    userChanged |= resized;

    EmulatorConfiguration& emulator = app.emulatorConfig;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Text("Emulator Configuration (not persistent)");
    ImGui::Separator();
    ImGui::Text("Dither");
    ImGui::Indent();
    emulatorChanged |= ImGui::Checkbox("Post Blend Noise", &emulator.dither.postBlendNoise);
    emulatorChanged |= ImGui::Checkbox("Post Blend Noise Negative", &emulator.dither.postBlendNoiseNegative);
    ImGui::Unindent();
    ImGui::Text("Framebuffer");
    ImGui::Indent();
    emulatorChanged |= ImGui::Checkbox("Render to RAM", &emulator.framebuffer.renderToRAM);
    emulatorChanged |= ImGui::Checkbox("Copy with GPU", &emulator.framebuffer.copyWithGPU);
    ImGui::Unindent();

    EnhancementConfiguration& enhancement = app.enhancementConfig;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Text("Enhancement Configuration (not persistent)");
    ImGui::Separator();
    // The title goes through "%s" so that a percent sign in it is not read as a format. Running
    // the body between Indent and Unindent keeps the two paired.
    auto group = [](const char* title, auto&& body) {
        ImGui::Text("%s", title);
        ImGui::Indent();
        body();
        ImGui::Unindent();
    };
    // These four change the application's record only; they raise no hand-off of their own.
    group("Framebuffer", [&] { ImGui::Checkbox("Reinterpretation Fix ULS", &enhancement.reinterpretation.fixULS); });
    group("Presentation", [&] {
        // Dear ImGui displays only the part before "##", while the whole label forms the widget's
        // identity, so this "Mode" cannot clash with another one.
        enhancementChanged |= enumCombo("Mode##Presentation", enhancement.presentation.mode, PresentationModeNames);
        enhancementChanged |= ImGui::Checkbox("Remove Black Borders", &enhancement.presentation.removeBlackBorders);
    });
    group("Rect", [&] { enhancementChanged |= ImGui::Checkbox("Fix LR with Scissor", &enhancement.rect.fixRectLR); });
    group("F3DEX", [&] { ImGui::Checkbox("Force Branch", &enhancement.f3dex.forceBranch); });
    group("S2DEX", [&] {
        ImGui::Checkbox("Fix Bilerp Mismatch", &enhancement.s2dex.fixBilerpMismatch);
        ImGui::Checkbox("Framebuffer Fast Path", &enhancement.s2dex.framebufferFastPath);
    });
    group("Textures", [&] { enhancementChanged |= ImGui::Checkbox("Scale LOD", &enhancement.textures.scaleLOD); });
}

void ConfigurationWindow::drawTexturesTab(Application& app) {
    TextureCache* cache = app.textureCache.get();
    if (cache == nullptr || !app.replacementPacks) return;
    // A local copy, so the list stays the same for the rest of this frame even when a button below
    // loads or unloads packs.
    const std::vector<ReplacementDirectory> locations = cache->replacementDirectories();
    for (const ReplacementDirectory& location : locations)
        ImGui::Text("Texture replacement path: %s", reinterpret_cast<const char*>(location.path.u8string().c_str()));
    // The defaults can be changed only when at least one location is loaded and the cache is in
    // single directory mode. The same condition decides whether unused entries can be removed.
    const bool editable = !locations.empty() && cache->replacementSingleDirectoryMode();
    if (!locations.empty()) {
        static constexpr const char* ShiftNames[] = {"None", "Half"};
        static constexpr const char* OperationNames[] = {"Preload", "Stream", "Stall"};
        // Read fresh from the database each frame. The combos below work on temporary integers and
        // send a change to the cache, so the performance note reacts to a new operation one frame
        // later.
        const ReplacementConfiguration defaults = cache->replacementDatabase().configuration;
        ImGui::BeginDisabled(!editable);
        int shift = std::clamp(int(defaults.defaultShift), 0, 1);
        if (ImGui::Combo("Default Shift", &shift, ShiftNames, 2) && shift != int(defaults.defaultShift))
            cache->setReplacementDefaultShift(static_cast<ReplacementShift>(shift));
        int operation = std::clamp(int(defaults.defaultOperation), 0, 2);
        if (ImGui::Combo("Default Operation", &operation, OperationNames, 3) && operation != int(defaults.defaultOperation))
            cache->setReplacementDefaultOperation(static_cast<ReplacementOperation>(operation));
        ImGui::EndDisabled();
        if (defaults.defaultOperation != ReplacementOperation::Stream) {
            note("Operation modes other than 'Stream' are not good for performance.");
            note("Only set this if you know what you're doing!");
        }
        if (!editable) note("Properties can only be edited when loading a texture pack as a single directory.");
    }
    // An empty child that takes all the remaining height except 64 pixels, which pushes the two
    // rows of buttons to the bottom of the window.
    ImGui::BeginChild("##textureReplacements", ImVec2(0.0f, -64.0f));
    ImGui::EndChild();

    // Packs load through the application's pack list, which hands them on to the cache.
    if (ImGui::Button("Load pack")) {
        const std::filesystem::path file = FileDialog::openFile({{"QXZ Files", "qxz"}});
        // An empty path means the dialog was cancelled, so nothing is loaded.
        if (!file.empty()) app.replacementPacks->loadReplacementDirectories({{file, ""}});
    }
    ImGui::SameLine();
    if (ImGui::Button("Load directory")) {
        const std::filesystem::path folder = FileDialog::pickFolder();
        if (!folder.empty()) app.replacementPacks->loadReplacementDirectories({{folder, ""}});
    }
    ImGui::SameLine();
    if (ImGui::Button("Save directory")) cache->saveReplacementDatabase();
    if (app.state) {
        ImGui::SameLine();
        const bool dumping = !app.state->textureDumpPath.empty();
        // Only records the press. The actual switch runs at the end of draw, after the inspector
        // lock is released, so the label changes in the next frame.
        if (ImGui::Button(dumping ? "Stop dumping textures" : "Start dumping textures")) dumpSwitchPressed_ = true;
    }
    if (editable) {
        ImGui::SameLine();
        if (ImGui::Button("Remove unused entries")) cache->removeUnusedEntriesFromDatabase();
    }
    if (!locations.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("Unload textures")) app.replacementPacks->clearReplacements();
    }
    if (ImGui::Button("Load packs")) {
        std::vector<ReplacementDirectory> chosen;
        // The dialog reopens after each choice until it is cancelled. Cancelling ends the
        // selection without discarding it: choosing two files and then cancelling loads both in
        // one call, in the order chosen. Cancelling straight away loads nothing.
        for (;;) {
            std::filesystem::path file = FileDialog::openFile({{"QXZ Files", "qxz"}});
            if (file.empty()) break;
            chosen.push_back({std::move(file), ""});
        }
        if (!chosen.empty()) app.replacementPacks->loadReplacementDirectories(chosen);
    }
    ImGui::SameLine();
    if (ImGui::Button("Load directories")) {
        std::vector<ReplacementDirectory> chosen;
        // Gathers folders in the same way, with a cancelled dialog as the end of the list.
        for (;;) {
            std::filesystem::path folder = FileDialog::pickFolder();
            if (folder.empty()) break;
            chosen.push_back({std::move(folder), ""});
        }
        if (!chosen.empty()) app.replacementPacks->loadReplacementDirectories(chosen);
    }
}

// Copies the few input states the camera needs out of Dear ImGui. The two key reads hold only
// while the back-end indexes KeysDown by SDL scancode; a different key mapping would need
// different indices here.
CameraInput cameraInputFrom(const ImGuiIO& io) {
    CameraInput input;
    input.uiWantsMouse = io.WantCaptureMouse;
    input.middleButtonDown = io.MouseDown[ImGuiMouseButton_Middle];
    // Dear ImGui's modifier flags join both sides; the SDL back-end keeps each key's state by
    // its scancode.
    input.leftCtrl = io.KeysDown[SDL_SCANCODE_LCTRL];
    input.leftAlt = io.KeysDown[SDL_SCANCODE_LALT];
    return input;
}

// Converts a mouse position in the window to a position in the game's framebuffer. It gets the
// viewport from VIRenderer, so window size, scale and border removal must be the values used for
// presenting, or the pick drifts away from the visible picture.
std::array<float, 2> pickPointInFramebuffer(const VI& vi, std::uint32_t windowWidth, std::uint32_t windowHeight,
                                            const float scale[2], bool removeBlackBorders, float mouseX, float mouseY) {
    const VIRenderer::Viewport viewport =
        VIRenderer::gameViewport(vi, windowWidth, windowHeight, scale[0], scale[1], removeBlackBorders);
    const VISize size = vi.framebufferSize();
    // The ratio of horizontal to vertical scale: 4 and 3 give about 1.33, equal scales give 1. A
    // vertical scale of zero or less falls back to 1 instead of dividing by it.
    const float aspectScale = scale[1] > 0.0f ? scale[0] / scale[1] : 1.0f;
    return pickPosition(mouseX, mouseY, viewport.x, viewport.y, viewport.width, viewport.height, aspectScale,
                        size.width, size.height);
}

bool ConfigurationWindow::frameSetUp(Application& app, const VI& vi) {
    const ImGuiIO& io = ImGui::GetIO();
    // Runs before the camera update, so a camera released in this frame is not moved once more.
    takeCameraRelease(app.cameraRelease, debugger.camera);
    if (debugger.camera.enabled) {
        updateCamera(debugger.previousCursor, debugger.camera, {std::int32_t(io.MousePos.x), std::int32_t(io.MousePos.y)},
                     {std::int32_t(io.DisplaySize.x), std::int32_t(io.DisplaySize.y)}, cameraInputFrom(io));
    }
    // Null when there is no state or when its workload is of another type; the pick and the popup
    // both receive the pointer as it is.
    Workload* workload = app.state ? dynamic_cast<Workload*>(app.state->workload.get()) : nullptr;
    // Clicks that Dear ImGui claims for its own windows are not picks. The swap chain is needed
    // because its size gives the window dimensions.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !io.WantCaptureMouse && app.swapChain) {
        // The picture is placed as the presentation places it, so the pick lands on what is shown.
        float scale[2] = {1.0f, 1.0f};
        // Without shared state, the pick uses a scale of 1 and the default border setting of a
        // freshly built configuration.
        bool removeBlackBorders = EnhancementConfiguration{}.presentation.removeBlackBorders;
        if (app.sharedState) {
            // This mutex is taken while draw already holds the inspector mutex. Code that holds
            // the configuration mutex must therefore not wait for the inspector mutex, or the two
            // threads can deadlock. The values are copied out so the lock ends before the pick.
            std::lock_guard lock(app.sharedState->configurationMutex);
            scale[0] = app.sharedState->resolutionScale[0];
            scale[1] = app.sharedState->resolutionScale[1];
            removeBlackBorders = app.sharedState->enhancementConfig.presentation.removeBlackBorders;
        }
        const auto position = pickPointInFramebuffer(vi, app.swapChain->getWidth(), app.swapChain->getHeight(), scale,
                                                     removeBlackBorders, io.MousePos.x, io.MousePos.y);
        debugger.pick(workload, position[0], position[1]);
    }
    // The popup has to be drawn every frame to stay open, not just in the frame of the click. Its
    // result tells draw whether to bring the Debugger tab to the front.
    return debugger.drawPickPopup(workload);
}

void ConfigurationWindow::drawRenderTab(Application& app) {
    WorkloadQueue* workloads = app.workloadQueue.get();
    PresentQueue* presents = app.presentQueue.get();
    // The entries follow the order of FrametimePlot::Labels. A source that does not exist is
    // passed as null, which keeps the later timers at their own positions.
    const std::array<const ProfilingTimer*, FrametimePlot::LineCount> timers = {
        presents ? &presents->presentProfiler : nullptr,
        workloads ? &workloads->rendererCpuTimer : nullptr,
        workloads ? &workloads->rendererGpuTimer : nullptr,
        workloads ? &workloads->matchingTimer : nullptr,
        workloads ? &workloads->workloadTimer : nullptr,
        &app.displayListTimer,
        app.state ? &app.state->dlCpuProfiler : nullptr,
        &app.screenTimer,
        &app.screenUpdate.viChangedTimer,
        &app.screenUpdate.cpuTimer};
    // The averages are skipped together with the plot when its area is not visible; the details
    // further down are shown regardless.
    if (frametimes.draw(timers)) {
        if (presents) averageLine("Average Present (OS): %fms (%.1f FPS)\n", presents->presentProfiler.average());
        if (workloads) {
            averageLine("Average Renderer (CPU): %fms (%.1f FPS)\n", workloads->rendererCpuTimer.average());
            averageLine("Average Renderer (GPU): %fms (%.1f FPS)\n", workloads->rendererGpuTimer.average());
            averageLine("Average Matching (CPU): %fms (%.1f FPS)\n", workloads->matchingTimer.average());
            averageLine("Average Workload: %fms (%.1f FPS)\n", workloads->workloadTimer.average());
        }
        averageLine("Average Display List (API): %fms (%.1f FPS)\n", app.displayListTimer.average());
        if (app.state) averageLine("Average Display List (CPU): %fms (%.1f FPS)\n", app.state->dlCpuProfiler.average());
        averageLine("Average Update Screen (API): %fms (%.1f FPS)\n", app.screenTimer.average());
        averageLine("Average Update Screen (VI Changed): %fms (%.1f FPS)\n", app.screenUpdate.viChangedTimer.average());
        averageLine("Average Update Screen (CPU): %fms (%.1f FPS)\n", app.screenUpdate.cpuTimer.average());
        ImGui::Spacing();
        if (app.textureCache) {
            std::uint64_t used = 0, cached = 0, limit = 0;
            app.textureCache->getReplacementPoolStats(used, cached, limit);
            // The division by 1048576, which is 1024 times 1024, turns bytes into megabytes:
            // 268435456 is shown as 256.0.
            ImGui::Text("Texture Pool Used: %.1f MB\n", double(used) / 1048576.0);
            ImGui::Text("Texture Pool Cached: %.1f MB\n", double(cached) / 1048576.0);
            ImGui::Text("Texture Pool Limit: %1.f MB\n", double(limit) / 1048576.0);
            // Dividing by 1000 turns microseconds into the milliseconds shown, so 2500 appears as
            // 2.5.
            ImGui::Text("Average Texture Stream: %fms\n", double(app.textureCache->getAverageStreamLoadTime()) / 1000.0);
        }
    }

    const std::uint32_t shaders = app.rasterShaderCache ? app.rasterShaderCache->shaderCount() : 0;
    ImGui::Text("Specialized Shaders: %u", shaders);
    if (workloads) {
        // A checkbox needs a plain bool, so the shared value is loaded into one, edited, and
        // stored back as 0 or 1. This happens every frame, whether or not the box was clicked.
        bool only = workloads->ubershadersOnly.load() != 0;
        ImGui::Checkbox("Ubershaders Only", &only);
        workloads->ubershadersOnly.exchange(only ? 1 : 0);
        bool visible = workloads->ubershadersVisible.load() != 0;
        ImGui::Checkbox("Ubershaders Visible", &visible);
        workloads->ubershadersVisible.exchange(visible ? 1 : 0);
    }
    // Shows the API in use, which can differ from the one selected in the Configuration tab until
    // the application restarts.
    switch (app.chosenApi) {
    case UserConfiguration::GraphicsAPI::D3D12: ImGui::Text("Graphics API: D3D12"); break;
    case UserConfiguration::GraphicsAPI::Vulkan: ImGui::Text("Graphics API: Vulkan"); break;
    case UserConfiguration::GraphicsAPI::Metal: ImGui::Text("Graphics API: Metal"); break;
    default: ImGui::Text("Graphics API: Unknown"); break;
    }
    if (app.window) ImGui::Text("Display Refresh Rate (OS): %d\n", int(app.window->getRefreshRate()));
    // Everything below describes the device, so without one the tab ends here.
    if (!app.device) return;
    const varne::RenderDeviceCapabilities& caps = app.device->getCapabilities();
    // The swap chain's own refresh rate is shown only when the device reports display timing
    // support. The rate from the window above does not depend on it.
    if (caps.displayTiming && app.swapChain)
        ImGui::Text("Display Refresh Rate (RHI): %d\n", int(app.swapChain->getRefreshRate()));
    const varne::RenderDeviceDescription& description = app.device->getDescription();
    ImGui::Text("Vendor ID: 0x%08x", description.vendor);
    // The cast makes the argument match %llx whatever integer type the field has on the platform.
    ImGui::Text("Driver Version: 0x%016llx", static_cast<unsigned long long>(description.driverVersion));
    ImGui::Text("Raytracing: %d", caps.raytracing);
    ImGui::Text("Raytracing State Update: %d", caps.raytracingStateUpdate);
    ImGui::Text("Sample Locations: %d", caps.sampleLocations);
    ImGui::Text("Descriptor Indexing: %d", caps.descriptorIndexing);
    ImGui::Text("Scalar Block Layout: %d", caps.scalarBlockLayout);
    ImGui::Text("Sampler Mirror Clamp To Edge: %d", caps.samplerMirrorClampToEdge);
    ImGui::Text("Present Wait: %d", caps.presentWait);
    ImGui::Text("Display Timing: %d", caps.displayTiming);
    ImGui::Text("Prefer HDR: %d", caps.preferHDR);
}

}  // namespace QX64
