/*
 * Turns packed combiner and blender mode words into readable text, and judges whether a blender
 * setting can be emulated simply. Combiner text comes from cutting selectors out of two words,
 * naming each according to its role, and printing them as (A - B) * C + D. The blender analysis
 * classifies each computed cycle from the same two-bit selectors that the naming functions
 * describe. No state is kept between calls.
 */
#include "qx64/inspector/combiner_text.hpp"

namespace QX64 {

namespace {

// The count must stay below 32, since a full-width shift is undefined. Taking 4 bits from position
// 20 of 0x00A00000 gives 10.
std::uint32_t bits(std::uint32_t word, std::uint32_t first, std::uint32_t count) {
    return (word >> first) & ((1u << count) - 1u);
}

// The raw selector values of a cycle: colour A, B, C, D then alpha A, B, C, D.
struct Selectors {
    std::uint32_t a, b, c, d;
};

// Field widths differ by role: A and B have 4 bits, C has 5 and D has 3. Any nonzero cycle selects
// the second layout.
Selectors colorSelectors(std::uint32_t w0, std::uint32_t w1, std::uint32_t cycle) {
    if (cycle == 0) return {bits(w0, 20, 4), bits(w1, 28, 4), bits(w0, 15, 5), bits(w1, 15, 3)};
    return {bits(w0, 5, 4), bits(w1, 24, 4), bits(w0, 0, 5), bits(w1, 6, 3)};
}

Selectors alphaSelectors(std::uint32_t w0, std::uint32_t w1, std::uint32_t cycle) {
    if (cycle == 0) return {bits(w0, 12, 3), bits(w1, 12, 3), bits(w0, 9, 3), bits(w1, 9, 3)};
    // In the second cycle all four alpha fields come from the second word.
    return {bits(w1, 21, 3), bits(w1, 3, 3), bits(w1, 18, 3), bits(w1, 0, 3)};
}

template <typename Name>
std::string formula(const Selectors& s, Name name) {
    auto part = [&](CombinerSelector selector, std::uint32_t value) {
        // The raw value follows the name because several values can share one: colour A prints
        // C_ZERO(8) and C_ZERO(15).
        return std::string(name(selector, value)) + "(" + std::to_string(value) + ")";
    };
    return "(" + part(CombinerSelector::A, s.a) + " - " + part(CombinerSelector::B, s.b) + ") * " +
           part(CombinerSelector::C, s.c) + " + " + part(CombinerSelector::D, s.d);
}

}  // namespace

// Expects an index from colorSelectorNameIndex, not a raw selector value.
const char* colorCombinerInputName(std::uint32_t nameIndex) {
    static constexpr const char* Names[] = {
        "C_COMBINED",       "C_TEXEL0",         "C_TEXEL1",    "C_PRIMITIVE",   "C_SHADE",
        "C_ENVIRONMENT",    "C_KEY_CENTER",     "C_KEY_SCALE", "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA",
        "C_TEXEL1_ALPHA",   "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA", "C_ENV_ALPHA",  "C_LOD_FRACTION",
        "C_PRIM_LOD_FRAC",  "C_NOISE",          "C_K4",        "C_K5",          "C_ONE",
        "C_ZERO"};
    return nameIndex < std::size(Names) ? Names[nameIndex] : "C_UNKNOWN";
}

std::uint32_t colorSelectorNameIndex(CombinerSelector selector, std::uint32_t value) {
    // Values 0 to 5 mean the same input in all four roles; above that the role decides.
    if (value <= 5) return value;
    switch (selector) {
    case CombinerSelector::A:
        if (value == 6) return 19;
        if (value == 7) return 16;
        return 20;
    case CombinerSelector::B:
        if (value == 6) return 6;
        if (value == 7) return 17;
        return 20;
    case CombinerSelector::C:
        // From 6 to 14 the C inputs follow the name table shifted by one, as the key centre entry
        // at index 6 belongs to B. So 6 gives C_KEY_SCALE and 14 gives C_PRIM_LOD_FRAC.
        if (value <= 14) return value + 1;
        if (value == 15) return 18;
        return 20;
    case CombinerSelector::D:
        if (value == 6) return 19;
        return 20;
    }
    return 20;
}

const char* alphaCombinerInputName(CombinerSelector selector, std::uint32_t value) {
    static constexpr const char* AddNames[] = {"A_COMBINED", "A_TEXEL0",      "A_TEXEL1", "A_PRIMITIVE",
                                               "A_SHADE",    "A_ENVIRONMENT", "A_ONE",    "A_ZERO"};
    static constexpr const char* MultiplyNames[] = {"A_LOD_FRACTION", "A_TEXEL0",      "A_TEXEL1",        "A_PRIMITIVE",
                                                    "A_SHADE",        "A_ENVIRONMENT", "A_PRIM_LOD_FRAC", "A_ZERO"};
    // The multiplier has its own table because values 0 and 6 mean LOD fractions there instead of
    // combined alpha and one.
    const auto& names = selector == CombinerSelector::C ? MultiplyNames : AddNames;
    return names[value & 7];
}

std::string colorCombinerText(std::uint32_t word0, std::uint32_t word1, std::uint32_t cycle) {
    return formula(colorSelectors(word0, word1, cycle), [](CombinerSelector s, std::uint32_t v) {
        return colorCombinerInputName(colorSelectorNameIndex(s, v));
    });
}

std::string alphaCombinerText(std::uint32_t word0, std::uint32_t word1, std::uint32_t cycle) {
    return formula(alphaSelectors(word0, word1, cycle), alphaCombinerInputName);
}

BlenderInputs blenderInputs(std::uint32_t otherModeL, std::uint32_t cycle) {
    // The selectors lie four bits apart, with each second-cycle field directly below its
    // first-cycle one.
    if (cycle == 0) return {bits(otherModeL, 30, 2), bits(otherModeL, 26, 2), bits(otherModeL, 22, 2), bits(otherModeL, 18, 2)};
    return {bits(otherModeL, 28, 2), bits(otherModeL, 24, 2), bits(otherModeL, 20, 2), bits(otherModeL, 16, 2)};
}

const char* blenderColorName(std::uint32_t value) {
    static constexpr const char* Names[] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
    return Names[value & 3];
}

const char* blenderAlphaName(std::uint32_t value) {
    static constexpr const char* Names[] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
    return Names[value & 3];
}

const char* blenderFactorName(std::uint32_t value) {
    static constexpr const char* Names[] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};
    return Names[value & 3];
}

BlenderAnalysis analyzeBlender(std::uint32_t otherModeL, std::uint32_t otherModeH) {
    BlenderAnalysis result;
    const std::uint32_t cycleType = bits(otherModeH, 20, 2);
    // Cycle types 2 and 3 count as using no blender cycles.
    result.cyclesUsed = cycleType == 0 ? 1 : cycleType == 1 ? 2 : 0;
    const bool forceBlender = bits(otherModeL, 14, 1) != 0;
    // Without the force bit the last cycle is not computed, so one-cycle mode computes 0 and
    // two-cycle mode computes 1.
    result.cyclesComputed = forceBlender ? result.cyclesUsed : (result.cyclesUsed > 0 ? result.cyclesUsed - 1 : 0);
    auto analyse = [&](std::uint32_t cycle) {
        const BlenderInputs in = blenderInputs(otherModeL, cycle);
        BlenderCycleAnalysis& c = result.cycles[cycle];
        // With equal colours and b as one minus a, the weights sum to 1 and the colour comes out
        // unchanged: 0.25p + 0.75p = p. A weight of ZERO on either side also counts.
        c.passthrough = (in.p == in.m && in.b == 0) || in.b == 3 || in.a == 3;
        // Only b = 0 ties the weights to a sum of 1. With b as ONE and a at 0.75 they reach 1.75.
        c.numeratorCanOverflow = !c.passthrough && in.b != 0;
        c.usesFramebufferColor = in.p == 1 || in.m == 1;
    };
    if (result.cyclesComputed == 1) {
        analyse(0);
        result.simpleEmulation = !(result.cycles[0].usesFramebufferColor && result.cycles[0].numeratorCanOverflow);
    } else if (result.cyclesComputed == 2) {
        analyse(0);
        analyse(1);
        // The first cycle is judged more strictly: any real blend with the framebuffer counts,
        // whereas the second must also be able to overflow.
        const bool complex = (result.cycles[0].usesFramebufferColor && !result.cycles[0].passthrough) ||
                             (result.cycles[1].usesFramebufferColor && result.cycles[1].numeratorCanOverflow);
        if (complex) {
            result.simpleEmulation = false;
            const BlenderInputs c0 = blenderInputs(otherModeL, 0);
            const BlenderInputs c1 = blenderInputs(otherModeL, 1);
            const bool bothM = c0.m == 1 && c1.m == 1;
            // This case also satisfies the looser condition below, so it has to be tested first.
            // The second one accepts any a in both cycles and a blend or fog colour as the first
            // p.
            if (bothM && c0.p == 0 && c0.a == 0 && c0.b == 0 && c1.p == 0 && c1.a == 0 && c1.b == 0)
                result.approximation = 1;
            else if (bothM && c1.b == 0 && c0.p != 1 && c1.p == 0 && c0.b == 0)
                result.approximation = 2;
        }
    }
    return result;
}

std::string textureAddressingName(std::uint32_t value) {
    switch (value) {
    case 0: return "G_TX_WRAP";
    case 1: return "G_TX_MIRROR";
    case 2: return "G_TX_CLAMP";
    // Value 3 is the mirror and clamp bits set together, 1 | 2.
    case 3: return "G_TX_MIRROR | G_TX_CLAMP";
    default: return "Unknown (" + std::to_string(value) + ")";
    }
}

}  // namespace QX64
