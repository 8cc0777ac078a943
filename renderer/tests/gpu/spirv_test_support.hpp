// Helpers of the SPIR-V tests: modules written as assembly text, validation with the SPIR-V
// tools, and walking the instructions of a word stream.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <spirv-tools/libspirv.hpp>

namespace QX64::testing {

// A text that does not assemble is a non-fatal test failure showing the line and message of each
// problem; the caller still continues with whatever words came back. Numeric ids in the text keep
// their numbers.
inline std::vector<uint32_t> assemble(const std::string &text) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char *, const spv_position_t &position, const char *m) {
        messages += std::to_string(position.line) + ": " + m + "\n";
    });
    std::vector<uint32_t> words;
    EXPECT_TRUE(tools.Assemble(text, &words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS)) << messages;
    return words;
}

// Empty when the module is valid, else the validator's messages.
inline std::string validate(const uint32_t *words, size_t count) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char *, const spv_position_t &, const char *m) {
        messages += std::string(m) + "\n";
    });
    // Since an empty result means valid, a failure without messages gets a text of its own. The
    // disassembly is appended to show which module failed.
    if (!tools.Validate(words, count)) {
        if (messages.empty()) messages = "invalid module";
        std::string text;
        tools.Disassemble(words, count, &text, SPV_BINARY_TO_TEXT_OPTION_FRIENDLY_NAMES);
        messages += text;
    }
    return messages;
}

// Bytes after the last whole word are dropped: 10 bytes give 2 words.
inline std::vector<uint32_t> toWords(const std::vector<uint8_t> &bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

struct Op {
    uint32_t opcode;
    std::vector<uint32_t> words;  // the whole instruction
};

// Starts after the five header words. A zero count or an instruction running past the end stops
// the walk, and the instructions read so far are returned.
inline std::vector<Op> instructionsOf(const std::vector<uint32_t> &module) {
    std::vector<Op> ops;
    for (size_t p = 5; p < module.size();) {
        const uint32_t count = module[p] >> 16;
        if (count == 0 || p + count > module.size()) break;
        ops.push_back(Op{module[p] & 0xFFFFu, std::vector<uint32_t>(module.begin() + p, module.begin() + p + count)});
        p += count;
    }
    return ops;
}

}  // namespace QX64::testing
