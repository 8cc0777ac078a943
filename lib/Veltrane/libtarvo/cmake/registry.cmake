# Game registry and the stored cartridge image: XXH3-64 from the xxHash package, and the hash
# of the supported image from the TARVO_ROM_HASH build setting.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
target_link_libraries(tarvo_core PUBLIC PkgConfig::XXHASH)

if(NOT TARVO_ROM_HASH MATCHES "^0[xX][0-9a-fA-F]+$")
  message(FATAL_ERROR "TARVO_ROM_HASH must be a hexadecimal number such as 0x0123456789ABCDEF, not '${TARVO_ROM_HASH}'")
endif()
string(LENGTH "${TARVO_ROM_HASH}" _tarvo_rom_hash_length)
if(_tarvo_rom_hash_length GREATER 18)
  message(FATAL_ERROR "TARVO_ROM_HASH has more than 16 hexadecimal digits: '${TARVO_ROM_HASH}'")
endif()
set(TARVO_ROM_HASH_VALUE "${TARVO_ROM_HASH}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/tarvo_rom_hash_config.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/tarvo_rom_hash_config.hpp @ONLY)
target_include_directories(tarvo_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)

tarvo_add_gtest(tarvo_registry_tests SOURCES tests/registry_tests.cpp LIBS tarvo_core)
