#pragma once
// The inspector's main window, "Game editor": the persistent user configuration and the two
// run-time option sets, texture packs, the debugger and render statistics. Built on the Gfx
// Thread inside an inspector frame; edits are made on the application's own records and handed
// to the rendering side at the end of the frame, once per change.

#include <array>
#include <string>
#include <vector>

#include "qx64/app/debugger_panel.hpp"
#include "qx64/user_configuration.hpp"

struct ImGuiIO;

namespace QX64 {

class Application;
class State;
struct DrawCallPresetEditor;

// Starts a draw-call preset from a draw call: the request becomes the preset's key, every mask
// field is set to all ones, and the "Draw call library" window is marked open and brought forward.
void createFromDrawCall(DrawCallPresetEditor& editor, const DrawCallPresetKey& request);

// The application's camera-release byte: when it is 1 the free camera is switched off and the
// byte cleared (true); any other value leaves both alone.
bool takeCameraRelease(std::uint8_t& cameraRelease, DebuggerCamera& camera);

// The note shown under "Graphics API": "This API is not available on this platform!" for an API
// this platform lacks, the restart request when the selection resolves to another API than the
// one in use, else nothing.
std::string graphicsApiNote(UserConfiguration::GraphicsAPI selected, UserConfiguration::GraphicsAPI inUse);

// The antialiasing levels offered: those whose sample count both the colour and the depth
// targets' formats support, in order.
std::vector<UserConfiguration::Antialiasing> offeredAntialiasing(std::uint32_t colorSampleCounts,
                                                                 std::uint32_t depthSampleCounts);

// The Textures tab's dump switch. While the State has no dump folder it asks for one with the
// folder dialog; a chosen folder becomes the State's dump folder and the texture manager forgets
// what it dumped before, so that every texture is dumped once more. While a folder is set it is
// cleared. Returns whether dumping is on afterwards. Called on the thread that flushes the
// State's frames (the Gfx Thread draws the window between flushes), so no lock is needed.
bool switchTextureDumping(State& state);

// The free camera's controls this frame from Dear ImGui's input: the middle button, whether the
// inspector wants the mouse, and the left Ctrl and left Alt keys only (the right ones do nothing).
CameraInput cameraInputFrom(const ImGuiIO& io);

// The right-click pick's point in framebuffer pixels: the cursor over the game picture placed in
// the window as the presentation places it (render scale and black-border removal included).
std::array<float, 2> pickPointInFramebuffer(const VI& vi, std::uint32_t windowWidth, std::uint32_t windowHeight,
                                            const float scale[2], bool removeBlackBorders, float mouseX, float mouseY);

extern const char* const GraphicsApiUnavailableText;
extern const char* const RestartRequiredText;

class ProfilingTimer;

// The Render tab's "Frametimes" plot: one line per timer history, in milliseconds, with a legend
// whose entries show or hide their line. "Update Screen (API)" starts hidden.
class FrametimePlot {
public:
    static constexpr std::size_t LineCount = 10;
    // The line labels in plot order.
    static const std::array<const char*, LineCount> Labels;

    FrametimePlot();
    // Draws the plot at full width; a null timer draws no line. False when the plot region is
    // not shown (clipped away), in which case nothing below it belongs to it.
    bool draw(const std::array<const ProfilingTimer*, LineCount>& timers);
    // The top of the y axis the last drawn frame used (milliseconds).
    double yTop() const { return yTop_; }

    std::array<bool, LineCount> shown;

private:
    double yTop_ = 20.0;
};

class ConfigurationWindow {
public:
    // Builds one frame of the window when the application has an inspector; does nothing else.
    void draw(Application& app);

    // The notes (warnings and restart requests) the last built frame showed, in order.
    const std::vector<std::string>& lastNotes() const { return notes_; }
    // Frames built so far.
    std::uint64_t framesBuilt() const { return framesBuilt_; }

    DebuggerPanel debugger;
    FrametimePlot frametimes;

    // Selects the tab of that label in the next frame.
    void selectTab(std::string label) { tabToSelect_ = std::move(label); }

private:
    void note(const char* text);
    void drawConfigurationTab(Application& app, bool& userChanged, bool& resized, bool& emulatorChanged,
                              bool& enhancementChanged);
    void drawTexturesTab(Application& app);
    // The free camera, the right-click pick and its popup; true when the "Debugger" tab is to
    // be selected this frame.
    bool frameSetUp(Application& app, const VI& vi);
    void drawRenderTab(Application& app);

    // The colour format in effect when the window was first drawn (3: not yet known).
    std::int32_t firstColorFormat_ = 3;
    std::vector<std::string> notes_;
    std::string tabToSelect_;
    std::uint64_t framesBuilt_ = 0;
    // "Start dumping textures" / "Stop dumping textures" was pressed: handled once the frame is
    // done, so that the folder dialog does not hold the inspector's lock.
    bool dumpSwitchPressed_ = false;
};

}  // namespace QX64
