// Translated game functions, file 9 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

// Writes the camera tuning constants.
TARVO_FUNC(func_8002F660) {
    auto f = [&](std::uint32_t a, float v) { store_f32(rdram, a, v); };
    auto bits = [&](std::uint32_t a, std::uint32_t b) { store_u32(rdram, a, b); };
    auto h = [&](std::uint32_t a, std::uint16_t v) { store_u16(rdram, a, v); };
    f(0x800EB858u, 0.35f);
    f(0x800EB85Cu, 0.35f);
    f(0x800EB860u, 0.1f);
    f(0x800EB864u, 0.1f);
    bits(0x800EB868u, 0x3F490FDBu);  // pi/4
    bits(0x800EB86Cu, 0x3F490FDBu);
    f(0x800EB870u, 0.4f);
    f(0x800EB874u, 0.4f);
    f(0x800EB878u, 0.005f);
    f(0x800EB87Cu, 0.01f);
    f(0x800EB880u, 0.01f);
    bits(0x800EB884u, 0x3F490FDBu);
    bits(0x800EB888u, 0x3E490FDBu);  // pi/16
    f(0x800EB88Cu, 0.5f);
    f(0x800EB890u, 0.05f);
    f(0x800EB894u, 5.0f);
    h(0x800EB898u, 3);
    h(0x800EB89Au, 1);
    h(0x800EB89Cu, 4);
    h(0x800EB89Eu, 20);
    h(0x800EB8A0u, 60);
    h(0x800EB8A2u, 60);
    f(0x800EB8A4u, 3.0f);
    f(0x800EB8A8u, 10.0f);
    f(0x800EB8ACu, 1.5f);
    f(0x800EB8B0u, 3.0f);
    f(0x800EB8B4u, 3.0f);
    bits(0x800EB8B8u, 0);
    f(0x800EB8BCu, 4.0f);
    f(0x800EB8C0u, 10.0f);
    f(0x800EB8C4u, 1.0f);
    bits(0x800EB8C8u, 0x3EC90FDBu);  // pi/8
    f(0x800EB8CCu, 1.0f);
    f(0x800EB8D0u, 1.0f);
    h(0x800EB8D4u, 0);
}
