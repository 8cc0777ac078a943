#pragma once
// The draw-call inspector's readable forms of RDP state: the colour and alpha combiner of a
// cycle as a formula, the blender's inputs, and how the blender is emulated. Word 0 of the
// combine state is the combine command's first word, word 1 its second.
#include <cstdint>
#include <string>

namespace QX64 {

enum class CombinerSelector : std::uint32_t { A = 0, B = 1, C = 2, D = 3 };

// "C_COMBINED" .. "C_ZERO" by name index; "C_UNKNOWN" past the table.
const char* colorCombinerInputName(std::uint32_t nameIndex);
// The name index of a colour selector's value.
std::uint32_t colorSelectorNameIndex(CombinerSelector selector, std::uint32_t value);
const char* alphaCombinerInputName(CombinerSelector selector, std::uint32_t value);

// "(A(a) - B(b)) * C(c) + D(d)" with the inputs' names and raw selector values.
std::string colorCombinerText(std::uint32_t word0, std::uint32_t word1, std::uint32_t cycle);
std::string alphaCombinerText(std::uint32_t word0, std::uint32_t word1, std::uint32_t cycle);

// The blender inputs of a cycle in the other-mode low word.
struct BlenderInputs {
    std::uint32_t p = 0, a = 0, m = 0, b = 0;
};
BlenderInputs blenderInputs(std::uint32_t otherModeL, std::uint32_t cycle);
const char* blenderColorName(std::uint32_t value);  // P and M
const char* blenderAlphaName(std::uint32_t value);  // A
const char* blenderFactorName(std::uint32_t value);  // B

struct BlenderCycleAnalysis {
    bool passthrough = false;
    bool numeratorCanOverflow = false;
    bool usesFramebufferColor = false;
};
struct BlenderAnalysis {
    std::int32_t cyclesUsed = 0;
    std::int32_t cyclesComputed = 0;
    bool simpleEmulation = true;
    std::int32_t approximation = 0;
    BlenderCycleAnalysis cycles[2];
};
BlenderAnalysis analyzeBlender(std::uint32_t otherModeL, std::uint32_t otherModeH);

// "G_TX_WRAP", "G_TX_MIRROR", "G_TX_CLAMP", "G_TX_MIRROR | G_TX_CLAMP", else "Unknown (<value>)".
std::string textureAddressingName(std::uint32_t value);

}  // namespace QX64
