#pragma once
// Reader of a mod's symbol file ("N64TSYMS", version 1) into a translation context.

#include <cstdint>
#include <span>
#include <unordered_map>

#include "n64tarvo/context.hpp"

namespace N64Tarvo {

enum class SymbolFileResult {
    Ok = 0,
    BadMagic = 1,
    BadVersion = 2,
    ParseFailed = 3,
    FunctionOutsideBinary = 4,
    // A section's bytes reach beyond the end of the code image.
    SectionOutsideBinary = 5,
};

using BaseSectionMap = std::unordered_map<std::uint32_t, std::uint16_t>;

SymbolFileResult parse_mod_symbols(std::span<const std::uint8_t> symbol_file, std::span<const std::uint8_t> code_image,
                                   const BaseSectionMap& base_sections, Context& context);

bool parse_mod_symbols_v1(std::span<const std::uint8_t> symbol_file, const BaseSectionMap& base_sections,
                          Context& context);

}  // namespace N64Tarvo
