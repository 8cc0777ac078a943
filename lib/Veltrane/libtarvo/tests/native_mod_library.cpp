// A mod's code built as a native library, as the mod loading tests load it: four functions,
// the variables through which the program hands it its entries, and one extra function that
// a manifest may list among the mod's native exports. NATIVE_MOD_API_VERSION sets the declared
// API version; NATIVE_MOD_WITHOUT_DO_BREAK leaves out one of the variables.
#include <cstdint>

#include "tarvo/cpu_context.hpp"

#ifndef NATIVE_MOD_API_VERSION
#define NATIVE_MOD_API_VERSION 1
#endif

using tarvo::cpu_context;
using Func = void (*)(std::uint8_t* rdram, cpu_context* ctx);

extern "C" {

__attribute__((visibility("default"))) std::int32_t tarvo_api_version = NATIVE_MOD_API_VERSION;

__attribute__((visibility("default"))) Func imported_funcs[1];
__attribute__((visibility("default"))) Func reference_symbol_funcs[1];
__attribute__((visibility("default"))) std::uint32_t base_event_index = 0xDEAD;
__attribute__((visibility("default"))) void (*tarvo_trigger_event)(std::uint8_t*, cpu_context*, std::uint32_t);
__attribute__((visibility("default"))) Func (*get_function)(std::uint32_t);
__attribute__((visibility("default"))) void (*cop0_status_write)(cpu_context*, std::uint32_t);
__attribute__((visibility("default"))) std::uint64_t (*cop0_status_read)(cpu_context*);
__attribute__((visibility("default"))) void (*switch_error)(const char*, std::uint32_t, std::uint32_t);
#ifndef NATIVE_MOD_WITHOUT_DO_BREAK
__attribute__((visibility("default"))) void (*do_break)(std::uint32_t);
#endif
__attribute__((visibility("default"))) std::int32_t* reference_section_addresses;
__attribute__((visibility("default"))) std::int32_t section_addresses[1];

// Function 0, named in the symbol file: replaces a game function. Returns 77 and raises the
// mod's event 0.
__attribute__((visibility("default"))) void native_replace(std::uint8_t* rdram, cpu_context* ctx) {
    tarvo_trigger_event(rdram, ctx, base_event_index + 0);
    ctx->r[2] = 77;
}

// Function 1: the import bound to a base export, plus one.
__attribute__((visibility("default"))) void mod_func_1(std::uint8_t* rdram, cpu_context* ctx) {
    imported_funcs[0](rdram, ctx);
    ctx->r[2] += 1;
}

// Function 2: calls the game function that the code's jump to a reference symbol names.
__attribute__((visibility("default"))) void mod_func_2(std::uint8_t* rdram, cpu_context* ctx) {
    reference_symbol_funcs[0](rdram, ctx);
}

// Function 3: the callback of the mod's own event; writes the word 0xABCD at 0x80700010 and
// the console address of section 0 at 0x80700014.
__attribute__((visibility("default"))) void mod_func_3(std::uint8_t* rdram, cpu_context*) {
    *reinterpret_cast<std::uint32_t*>(rdram + 0x700010) = 0xABCD;
    *reinterpret_cast<std::uint32_t*>(rdram + 0x700014) = static_cast<std::uint32_t>(section_addresses[0]);
}

// A native export listed in a manifest's "native_libraries".
__attribute__((visibility("default"))) void extra_foo(std::uint8_t*, cpu_context* ctx) { ctx->r[2] = 4242; }
}
