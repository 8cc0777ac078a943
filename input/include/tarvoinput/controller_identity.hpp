#pragma once
// Controller identity from SDL's joystick GUID and serial, and the known controllers: which
// profile each kind of controller uses.

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

namespace tarvoinput {

struct ControllerIdentity {
    uint64_t key = 0;  // XXH3-64 of vendor, product, version, crc16; 0 means no identity
    std::string serial;
    uint32_t vendor = 0;
    uint32_t product = 0;
    uint32_t version = 0;
    uint32_t crc16 = 0;

    bool operator==(const ControllerIdentity&) const = default;
};

struct KnownController {
    ControllerIdentity identity;
    int32_t profile = -1;
};

// The key of an identity: XXH3-64 (seed 0) over the four values as 32-bit little-endian words.
uint64_t make_controller_key(uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc16);

// Identity of an open controller; the empty identity for a null handle or one without joystick.
ControllerIdentity make_controller_identity(SDL_GameController* controller);

// Records the profile of a controller kind; returns the known-controller index. A known key
// keeps its stored identity and only changes its profile.
int set_controller_profile(const ControllerIdentity& identity, int profile);
int find_known_controller(const ControllerIdentity& identity);  // -1 when unknown
int find_controller_profile(SDL_GameController* controller);    // -1 when none
std::vector<KnownController> get_known_controllers();           // a copy, in order

// "SERIAL_<serial>_VID_<v>_PID_<p>_VERSION_<ver>_CRC16_<crc>"
std::string make_controller_profile_key(const ControllerIdentity& identity);

}  // namespace tarvoinput
