// A code mod's symbol file and code image (the input's two parts, split at "\n----\n"; with
// one part it is both): the symbol reader, then the live translation of every function it
// describes into native code (which is never run here).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "fuzz_support.hpp"
#include "n64tarvo/decoder.hpp"
#include "n64tarvo/live_generator.hpp"
#include "n64tarvo/symbol_file.hpp"

namespace {

// The translated code is never called: these only give the generator addresses to emit.
N64Tarvo::TranslatedFunc no_function(std::uint32_t) { return nullptr; }
void no_switch_error(const char*, std::uint32_t, std::uint32_t) { std::abort(); }
void no_break(std::uint32_t) { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool configured = [] {
        N64Tarvo::configure_decoder();
        return true;
    }();
    (void)configured;
    const auto parts = tarvo::fuzz::split_parts(data, size);
    const std::span<const std::uint8_t> symbols = parts[0];
    const std::span<const std::uint8_t> image = parts.size() > 1 ? parts[1] : std::span<const std::uint8_t>(data, size);

    N64Tarvo::Context ctx;
    const N64Tarvo::BaseSectionMap base_sections{{0x1000u, 0u}};
    if (N64Tarvo::parse_mod_symbols(symbols, image, base_sections, ctx) != N64Tarvo::SymbolFileResult::Ok) return 0;

    std::vector<std::int32_t> local_addresses(ctx.sections.size());
    for (std::size_t i = 0; i < ctx.sections.size(); ++i)
        local_addresses[i] = static_cast<std::int32_t>(ctx.sections[i].ram_addr);
    std::int32_t reference_address = static_cast<std::int32_t>(0x80001000u);
    N64Tarvo::LiveGeneratorInputs in;
    in.get_function = no_function;
    in.switch_error = no_switch_error;
    in.do_break = no_break;
    in.local_section_addresses = local_addresses.data();
    in.local_section_count = local_addresses.size();
    in.reference_section_addresses = &reference_address;
    in.reference_section_count = 1;
    N64Tarvo::LiveGenerator gen(ctx.functions.size(), in);
    N64Tarvo::StaticFunctions statics(ctx.sections.size());
    for (std::size_t i = 0; i < ctx.functions.size(); ++i) {
        std::ostringstream text;
        if (!gen.translate_function(ctx, i, text, statics, true)) return 0;
    }
    N64Tarvo::LiveGeneratorOutput out = gen.finalize();
    (void)out;
    return 0;
}
