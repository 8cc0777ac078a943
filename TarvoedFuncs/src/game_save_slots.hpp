#pragma once
// Save slots on the controller pak: the slot table (name and pak file number per slot), the
// 192-byte save buffer and its state byte.

#include <cstdint>

namespace tarvoed::save_slots {

constexpr std::uint32_t kSlotNames = 0x800E6180u,      // 3 x 10 bytes: 9 characters and a 0
    kSlotNamesCopy = 0x800C061Cu,                      // second copy of the names
    kSlotFile = 0x800E61A4u,                           // 3 x s8 pak file number, -1 = not in use
    kSlotCounter = 0x800E61A7u, kSlotTableWord = 0x800E61A0u, kBufferState = 0x800BF800u,
    kBuffer = 0x800BF801u,                             // odd address
    kLoadedFlag = 0x800BF8C0u, kPakPresent = 0x8001A17Eu, kFileSecondName = 0x800C6190u;
constexpr std::uint32_t kSlotCount = 3, kNameChars = 9, kNameStride = 10, kBufferSize = 192;
constexpr std::uint8_t kEmptyNameChar = 33, kBufferEmpty = 255;
// Attempts of one pak operation before it is given up as failed, so that a damaged pak file
// that keeps answering "try again" cannot hold the game thread for ever.
constexpr std::uint32_t kPakAttempts = 32;

}  // namespace tarvoed::save_slots
