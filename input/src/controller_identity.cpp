/*
 * Identifies a controller by hashing four numbers from its SDL GUID, and remembers which profile
 * index belongs to that hash. Entries are appended to a list, and a map leads from the key to the
 * list position; both live in the shared input state and change together under its mutex. Lookups
 * compare the key alone, so two controllers of one kind with different serials share an entry.
 */
#include "tarvoinput/controller_identity.hpp"

#include <xxhash.h>

#include <array>

#include "input_state.hpp"

namespace tarvoinput {

using detail::InputState;
using detail::state;

uint64_t make_controller_key(uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc16) {
    std::array<unsigned char, 16> bytes{};
    const std::array<uint32_t, 4> values = {vendor, product, version, crc16};
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t b = 0; b < 4; ++b) {
            // Low byte first whatever the host's byte order, so a key comes out the same on every
            // machine: 0x1234 fills its four bytes with 34 12 00 00.
            bytes[i * 4 + b] = static_cast<unsigned char>(values[i] >> (8 * b));
        }
    }
    return XXH3_64bits(bytes.data(), bytes.size());
}

ControllerIdentity make_controller_identity(SDL_GameController* controller) {
    ControllerIdentity id;
    if (controller == nullptr) return id;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    if (joystick == nullptr) return id;
    // SDL gives null when no serial is available; the string then stays empty, since a std::string
    // must not be built from null.
    if (const char* serial = SDL_JoystickGetSerial(joystick)) id.serial = serial;
    Uint16 vendor = 0, product = 0, version = 0, crc16 = 0;
    SDL_GetJoystickGUIDInfo(SDL_JoystickGetGUID(joystick), &vendor, &product, &version, &crc16);
    id.vendor = vendor;
    id.product = product;
    id.version = version;
    id.crc16 = crc16;
    id.key = make_controller_key(id.vendor, id.product, id.version, id.crc16);
    return id;
}

int set_controller_profile(const ControllerIdentity& identity, int profile) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    if (auto it = s.known_index.find(identity.key); it != s.known_index.end()) {
        s.known_controllers[static_cast<size_t>(it->second)].profile = profile;
        return it->second;
    }
    // The size before the append is the new entry's position: with two entries stored, the third
    // gets index 2 in both the map and the answer.
    const int index = static_cast<int>(s.known_controllers.size());
    s.known_controllers.push_back(KnownController{identity, profile});
    s.known_index.emplace(identity.key, index);
    return index;
}

int find_known_controller(const ControllerIdentity& identity) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.known_index.find(identity.key);
    return it == s.known_index.end() ? -1 : it->second;
}

int find_controller_profile(SDL_GameController* controller) {
    if (controller == nullptr) return -1;
    // The SDL queries finish before the mutex is taken, so the lock covers only the table lookup.
    const ControllerIdentity identity = make_controller_identity(controller);
    if (identity.key == 0) return -1;
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.known_index.find(identity.key);
    if (it == s.known_index.end()) return -1;
    return s.known_controllers[static_cast<size_t>(it->second)].profile;
}

std::vector<KnownController> get_known_controllers() {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return {s.known_controllers.begin(), s.known_controllers.end()};
}

std::string make_controller_profile_key(const ControllerIdentity& identity) {
    return "SERIAL_" + identity.serial + "_VID_" + std::to_string(identity.vendor) + "_PID_" +
           std::to_string(identity.product) + "_VERSION_" + std::to_string(identity.version) + "_CRC16_" +
           std::to_string(identity.crc16);
}

}  // namespace tarvoinput
