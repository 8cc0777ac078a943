// Console addresses of the overlay's power-on screens: the controller and pak check, the note
// list and the CPU text renderer that draws into a 640-pixel-wide picture.
#pragma once

#include <cstdint>

namespace tarvoed::boot_screens {

inline constexpr std::uint32_t kTvType = 0x80000300u;
// Controller records that the read fills; the screens read controller 1 only.
inline constexpr std::uint32_t kPads = 0x800FDEB8u, kPad1Buttons = 0x800FDEB8u, kPad1StickY = 0x800FDEBBu;
// Buttons of the last accepted press.
inline constexpr std::uint32_t kHeldMask = 0x800FD03Au;
inline constexpr std::uint32_t kFontPtr = 0x800EB850u, kPicturePtr = 0x800E6158u;
inline constexpr std::uint32_t kGlyphBase = 0x800FDED8u, kCursor = 0x800FDE08u;
inline constexpr std::uint32_t kStoredPakId = 0x80021F90u, kPakIdStoredFlag = 0x8001A154u;
inline constexpr std::uint32_t kPakErrorFlag = 0x8001A17Eu, kPakCheckFlag = 0x8001A17Fu;
inline constexpr std::uint32_t kLineWidth = 0x8001A1B0u, kScreenPage = 0x800C0A38u;
inline constexpr std::uint32_t kDisplayReady = 0x800C44F2u, kDisplayReadySaved = 0x800FDE04u;
// Note list: the state records and the answer word of each of the 16 notes.
inline constexpr std::uint32_t kNoteStates = 0x800E0AC8u, kNoteAnswers = 0x800EBAA0u;
inline constexpr std::uint32_t kRowLabels = 0x800FD020u, kRowLabelCounts = 0x800FD02Cu, kRowLabelOffsets = 0x800FD034u;
inline constexpr std::uint32_t kBlinkColours = 0x800FD03Cu, kExitLabel = 0x800FD0DCu;
// Font runs: (first glyph, count) byte pairs.
inline constexpr std::uint32_t kFontRuns = 0x800FD050u;

inline constexpr std::uint16_t kButtonA = 0x8000, kButtonB = 0x4000, kButtonStart = 0x1000, kButtonUp = 0x0800,
                               kButtonDown = 0x0400;

// The picture: 640 pixels of 2 bytes per line.
inline constexpr std::uint32_t kLineBytes = 1280u, kPictureWords = 153600u;
inline constexpr std::uint32_t pixel_at(std::uint32_t picture, std::uint32_t x, std::uint32_t y) {
    return picture + y * kLineBytes + 2u * x;
}

// Video-mode record of the TV type for the pak screens.
inline constexpr std::uint32_t pak_screen_mode(std::uint32_t tv) {
    return tv == 1 ? 0x8001B1D0u : tv == 0 ? 0x8001B270u : 0x8001B310u;
}

}  // namespace tarvoed::boot_screens
