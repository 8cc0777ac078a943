/*
 * Checks code patching and shared library loading against the running system. The patch tests work
 * on pages they map themselves, so no real code is altered, and read the resulting protections
 * back from the kernel's memory map. The library test goes from a failed open, through symbol
 * lookups in the maths library, to moving the open library into another object.
 */
#include "tarvo/platform/dynamic_library.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tarvo/platform/platform.hpp"

namespace {

using namespace tarvo::platform;

// The protection letters ("r-x") of the mapping holding `address`, from the memory map.
std::string protection_of(const void* address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    while (std::getline(maps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char perms[5] = {};
        // The upper bound is exclusive: an address equal to hi belongs to the next mapping, if
        // there is one.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) == 3 && a >= lo && a < hi)
            return std::string(perms, 3);
    }
    return "unmapped";
}

TEST(PlatformCodePatch, WritesAcrossPagesAndGivesEachPageItsProtectionBack) {
    const std::size_t page = page_size();
    auto* code = static_cast<std::uint8_t*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(code, MAP_FAILED);
    std::memset(code, 0xCC, 3 * page);
    // Gives the three pages different protections, so that restoring one protection to the whole
    // range would be noticed.
    ASSERT_EQ(mprotect(code, page, PROT_READ | PROT_EXEC), 0);
    ASSERT_EQ(mprotect(code + page, page, PROT_READ), 0);

    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    // Starts 8 bytes before the page boundary: bytes 0 to 7 land in the read-execute page, 8 to 15
    // in the read-only one.
    std::uint8_t* at = code + page - 8;
    ASSERT_TRUE(patch_code(at, bytes, sizeof bytes));
    EXPECT_EQ(std::memcmp(at, bytes, sizeof bytes), 0);
    // The 0xCC fill on both sides shows that exactly 16 bytes were written.
    EXPECT_EQ(at[-1], 0xCC);
    EXPECT_EQ(at[16], 0xCC);
    EXPECT_EQ(protection_of(code), "r-x");
    EXPECT_EQ(protection_of(code + page), "r--");
    EXPECT_EQ(protection_of(code + 2 * page), "rw-");

    ASSERT_EQ(munmap(code, 3 * page), 0);
}

TEST(PlatformCodePatch, UnmappedMemoryIsRefused) {
    const std::size_t page = page_size();
    void* gone = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gone, MAP_FAILED);
    ASSERT_EQ(munmap(gone, page), 0);
    const std::uint8_t byte = 1;
    EXPECT_FALSE(patch_code(gone, &byte, 1));
}

TEST(PlatformSharedLibrary, OpensFindsAndReportsFailures) {
    SharedLibrary missing;
    std::string error;
    EXPECT_FALSE(missing.open("/nonexistent/libnothing.so", error));
    EXPECT_NE(error.find("libnothing.so"), std::string::npos) << error;
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.find_symbol("cos"), nullptr);

    SharedLibrary libm;
    ASSERT_TRUE(libm.open("/lib/x86_64-linux-gnu/libm.so.6", error)) << error;
    EXPECT_NE(libm.find_symbol("cos"), nullptr);
    void* signgam = libm.find_symbol("signgam");  // an int variable of the library
    ASSERT_NE(signgam, nullptr);
    EXPECT_EQ(libm.symbol_size(signgam), sizeof(int));
    EXPECT_EQ(libm.symbol_size(static_cast<char*>(signgam) + 1), 0u) << "not a symbol's start";
    EXPECT_EQ(libm.find_symbol("no_such_symbol_here"), nullptr);
    // The moved-from object must report itself closed, and the library stays open in its new
    // owner.
    SharedLibrary moved = std::move(libm);
    EXPECT_FALSE(libm.is_open());
    EXPECT_TRUE(moved.is_open());
}

}  // namespace
