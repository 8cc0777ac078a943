// Prints the hash by which this program recognises a cartridge image: the XXH3-64 of the image
// in big-endian byte order, whatever order the file holds it in (.z64, .v64 or .n64). The line it
// prints is the value of the TARVO_ROM_HASH build setting that accepts the image. An image of
// another game is refused as the program refuses it, with no hash and status 1.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pondpanic/game.hpp"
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
    // The program's own check, on the entry the program registers: the header's name and the
    // build's expected hash.
    tarvo::GameEntry entry;
    entry.internal_name = pondpanic::rom_internal_name;
    entry.rom_hash = tarvo::configured_rom_hash();
    const tarvo::RomValidationError checked = tarvo::check_rom_image(entry, image);
    if (checked == tarvo::RomValidationError::IncorrectRom) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::string(tarvo::rom_validation_message(checked)).c_str());
        return 1;
    }
    const std::uint64_t hash = tarvo::rom_hash_of(image);
    std::printf("0x%016" PRIX64 "\n", hash);
    if (checked == tarvo::RomValidationError::Good)
        std::fprintf(stderr, "This build accepts the image.\n");
    else if (checked == tarvo::RomValidationError::NoExpectedHash)
        std::fprintf(stderr, "This build has no expected hash: configure it with -DTARVO_ROM_HASH=0x%016" PRIX64 "\n",
                     hash);
    else
        std::fprintf(stderr, "This build expects 0x%016" PRIX64 ": configure it with -DTARVO_ROM_HASH=0x%016" PRIX64 "\n",
                     entry.rom_hash, hash);
    return 0;
}
