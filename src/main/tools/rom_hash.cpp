// Prints the hash by which this program recognises a cartridge image: the XXH3-64 of the image
// in big-endian byte order, whatever order the file holds it in (.z64, .v64 or .n64). The line it
// prints is the value of the TARVO_ROM_HASH build setting that accepts the image.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tarvo/registry.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: pondpanic_rom_hash <cartridge image>\n");
        return 2;
    }
    std::vector<std::uint8_t> image;
    const tarvo::RomValidationError read = tarvo::read_rom_image(std::filesystem::path(argv[1]), image);
    if (read != tarvo::RomValidationError::Good) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::string(tarvo::rom_validation_message(read)).c_str());
        return 1;
    }
    const std::uint64_t hash = tarvo::rom_hash_of(image);
    std::printf("0x%016" PRIX64 "\n", hash);
    const std::uint64_t expected = tarvo::configured_rom_hash();
    if (hash == expected)
        std::fprintf(stderr, "This build accepts the image.\n");
    else if (expected == 0)
        std::fprintf(stderr, "This build has no expected hash: configure it with -DTARVO_ROM_HASH=0x%016" PRIX64 "\n",
                     hash);
    else
        std::fprintf(stderr, "This build expects 0x%016" PRIX64 ": configure it with -DTARVO_ROM_HASH=0x%016" PRIX64 "\n",
                     expected, hash);
    return 0;
}
