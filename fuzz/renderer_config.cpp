// The renderer's settings file: one JSON document read into the user configuration, which is
// then written back and read again.

#include <cstdint>
#include <sstream>
#include <string>

#include "qx64/user_configuration.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    QX64::UserConfiguration config;
    if (!QX64::ConfigurationJSON::read(in, config)) return 0;
    std::ostringstream out;
    QX64::ConfigurationJSON::write(config, out);
    std::istringstream again(out.str());
    QX64::UserConfiguration reread;
    if (!QX64::ConfigurationJSON::read(again, reread)) __builtin_trap();  // what was written reads back
    return 0;
}
