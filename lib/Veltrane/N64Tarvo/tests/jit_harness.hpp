#pragma once
// Builds a translation context from encoded MIPS functions, translates it with the live
// generator and runs the result on a small console RAM image.

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "n64tarvo/live_generator.hpp"
#include "tarvo/cpu_context.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/rdram.hpp"

namespace jit_test {

// The first MiB of console RAM (0x80000000..0x800FFFFF).
class TestRam {
public:
    TestRam() : storage_(size / 8, 0) {}
    static constexpr std::size_t size = 1 << 20;
    std::uint8_t* base() { return reinterpret_cast<std::uint8_t*>(storage_.data()); }
    void w32(std::uint32_t a, std::uint32_t v) { tarvo::rdram_write_u32(base(), a, v); }
    std::uint32_t r32(std::uint32_t a) { return tarvo::rdram_read_u32(base(), a); }
    void w8(std::uint32_t a, std::uint8_t v) { tarvo::rdram_write_u8(base(), a, v); }
    std::uint8_t r8(std::uint32_t a) { return tarvo::rdram_read_u8(base(), a); }

private:
    std::vector<std::uint64_t> storage_;
};

// Instruction words as the image holds them: its bytes read in host order.
inline std::vector<std::uint32_t> image_words(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint32_t> image;
    image.reserve(words.size());
    for (std::uint32_t w : words) image.push_back(__builtin_bswap32(w));
    return image;
}

inline std::map<std::uint32_t, N64Tarvo::TranslatedFunc>& lookup_table() {
    static std::map<std::uint32_t, N64Tarvo::TranslatedFunc> table;
    return table;
}
inline N64Tarvo::TranslatedFunc test_lookup(std::uint32_t vram) {
    auto it = lookup_table().find(vram);
    if (it == lookup_table().end()) {
        std::printf("Failed to find function at 0x%08X\n", vram);
        tarvo::platform::exit_immediately(1);
    }
    return it->second;
}
inline void test_switch_error(const char* name, std::uint32_t vram, std::uint32_t jtbl) {
    std::fprintf(stderr, "Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", name, vram, jtbl);
    tarvo::platform::exit_immediately(1);
}
inline void test_break(std::uint32_t vram) {
    std::fprintf(stderr, "Encountered break at original vram 0x%08X\n", vram);
    tarvo::platform::exit_immediately(1);
}

struct Program {
    std::vector<std::vector<std::uint32_t>> functions{};
    std::vector<std::uint32_t> data{};  // words placed after the functions
    std::uint32_t base = 0x80100000;
    bool relocatable = false;
    std::vector<N64Tarvo::Reloc> relocs{};  // of the one section, ascending
    std::uint32_t function_vram(std::size_t i) const {
        std::uint32_t a = base;
        for (std::size_t k = 0; k < i; ++k) a += 4 * static_cast<std::uint32_t>(functions[k].size());
        return a;
    }
    std::uint32_t data_vram() const { return function_vram(functions.size()); }
};

inline N64Tarvo::Context make_context(const Program& p) {
    N64Tarvo::Context ctx;
    N64Tarvo::Section s;
    s.ram_addr = p.base;
    s.rom_addr = 0;
    s.relocatable = p.relocatable;
    std::vector<std::uint32_t> all;
    for (std::size_t i = 0; i < p.functions.size(); ++i) {
        N64Tarvo::Function f;
        f.vram = p.function_vram(i);
        f.rom = static_cast<std::uint32_t>(4 * all.size());
        f.name = "func_" + std::to_string(i);
        f.words = image_words(p.functions[i]);
        all.insert(all.end(), p.functions[i].begin(), p.functions[i].end());
        ctx.functions_by_vram[f.vram].push_back(ctx.functions.size());
        ctx.functions.push_back(std::move(f));
    }
    all.insert(all.end(), p.data.begin(), p.data.end());
    s.size = static_cast<std::uint32_t>(4 * all.size());
    for (std::uint32_t w : all) {
        ctx.rom.push_back(static_cast<std::uint8_t>(w >> 24));
        ctx.rom.push_back(static_cast<std::uint8_t>(w >> 16));
        ctx.rom.push_back(static_cast<std::uint8_t>(w >> 8));
        ctx.rom.push_back(static_cast<std::uint8_t>(w));
    }
    s.relocs = p.relocs;
    ctx.sections.push_back(std::move(s));
    return ctx;
}

inline N64Tarvo::LiveGeneratorInputs test_inputs() {
    N64Tarvo::LiveGeneratorInputs in;
    in.get_function = test_lookup;
    in.switch_error = test_switch_error;
    in.do_break = test_break;
    return in;
}

struct Jit {
    N64Tarvo::Context ctx;
    N64Tarvo::LiveGeneratorOutput out;
    std::vector<std::int32_t> local_addresses;
    bool translated = false;

    explicit Jit(const Program& p, N64Tarvo::LiveGeneratorInputs in = test_inputs()) : Jit(make_context(p), in) {}
    Jit(N64Tarvo::Context context, N64Tarvo::LiveGeneratorInputs in) : ctx(std::move(context)) {
        local_addresses.assign(ctx.sections.size(), 0);
        for (std::size_t i = 0; i < ctx.sections.size(); ++i)
            local_addresses[i] = static_cast<std::int32_t>(ctx.sections[i].ram_addr);
        in.local_section_addresses = local_addresses.data();
        in.local_section_count = local_addresses.size();
        N64Tarvo::LiveGenerator gen(ctx.functions.size(), in);
        N64Tarvo::StaticFunctions statics(ctx.sections.size());
        translated = true;
        for (std::size_t i = 0; i < ctx.functions.size(); ++i) {
            std::ostringstream text;
            if (!gen.translate_function(ctx, i, text, statics, true)) {
                translated = false;
                break;
            }
        }
        out = gen.finalize();
    }
    bool ok() const { return translated && out.good; }
    void run(std::size_t index, TestRam& ram, tarvo::cpu_context& c) { out.functions.at(index)(ram.base(), &c); }
};

inline tarvo::cpu_context fresh_context() {
    tarvo::cpu_context c;
    tarvo::reset_context(&c);
    return c;
}

}  // namespace jit_test
