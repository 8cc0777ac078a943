// Importing a chosen cartridge image: size checks, byte-order detection and conversion, the
// version and game checks. An input of odd length is zero-filled to the smallest image size,
// so that the checks past the size are reached too.

#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        tarvo::set_config_path(tarvo::fuzz::scratch_dir());
        tarvo::GameEntry e;
        e.rom_hash = 0x0123456789ABCDEFull;
        e.internal_name = "MARLOW DRAKE";
        e.display_name = "Marlow Drake: Pond Panic";
        e.game_id = "fuzz.pond";
        return tarvo::register_game(e);
    }();
    (void)registered;
    std::vector<std::uint8_t> bytes(data, data + size);
    if ((size & 1) && bytes.size() < tarvo::rom_minimum_size) bytes.resize(tarvo::rom_minimum_size, 0);
    const auto path = tarvo::fuzz::scratch_dir() / "chosen.z64";
    tarvo::fuzz::write_file(path, bytes);
    const auto result = tarvo::import_rom_file(path, "fuzz.pond");
    (void)tarvo::rom_validation_message(result);
    return 0;
}
