#pragma once
// Switches of the emulation and of the enhancements over the console's own output. Neither is
// saved: the application starts from these defaults, the renderer context overrides a few, and
// the inspector may change any of them while the game runs.

#include <cstdint>

namespace QX64 {

struct EmulatorConfiguration {
    struct Dither {
        bool postBlendNoise = true;
        bool postBlendNoiseNegative = false;
        bool operator==(const Dither&) const = default;
    };
    struct Framebuffer {
        bool renderToRAM = true;
        bool copyWithGPU = true;
        // The last readbacks of a flush reach RAM one display list late (set by the renderer
        // context from a process-wide switch that is always off; the inspector does not show it).
        bool deferredReadback = false;
        bool operator==(const Framebuffer&) const = default;
    };

    Dither dither;
    Framebuffer framebuffer;

    EmulatorConfiguration() = default;
    bool operator==(const EmulatorConfiguration&) const = default;
};

struct EnhancementConfiguration {
    struct Reinterpretation {
        bool fixULS = true;
        bool operator==(const Reinterpretation&) const = default;
    };
    struct Presentation {
        enum class Mode : std::int32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };
        Mode mode = Mode::SkipBuffering;
        bool removeBlackBorders = true;
        bool operator==(const Presentation&) const = default;
    };
    struct Rect {
        bool fixRectLR = true;
        bool operator==(const Rect&) const = default;
    };
    struct F3DEX {
        bool forceBranch = false;
        bool operator==(const F3DEX&) const = default;
    };
    struct S2DEX {
        bool fixBilerpMismatch = true;
        bool framebufferFastPath = true;
        bool operator==(const S2DEX&) const = default;
    };
    struct Textures {
        bool scaleLOD = false;
        bool operator==(const Textures&) const = default;
    };

    Reinterpretation reinterpretation;
    Presentation presentation;
    Rect rect;
    F3DEX f3dex;
    S2DEX s2dex;
    Textures textures;

    EnhancementConfiguration() = default;
    bool operator==(const EnhancementConfiguration&) const = default;
};

// The inspector's names of the presentation modes, indexed by the mode's value.
inline constexpr const char* PresentationModeNames[] = {"Console", "Skip Buffering", "Present Early"};

}  // namespace QX64
