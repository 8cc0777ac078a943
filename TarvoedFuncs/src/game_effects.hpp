// Effect module: the record table, its state block and the two slot tables.
#pragma once
#include <cstdint>

namespace tarvoed::fx {

// Effect table: 150 records of 72 bytes; live records are 0 .. count-1.
inline constexpr std::uint32_t kTable = 0x800E8A70u;
inline constexpr std::uint32_t kRecordSize = 72;
inline constexpr std::uint32_t kMaxRecords = 150;
inline constexpr std::uint32_t record_at(std::uint32_t i) { return kTable + kRecordSize * i; }

// Record fields.
inline constexpr std::uint32_t kFlags = 0x00, kSeq = 0x04, kSpawnTime = 0x08, kParam = 0x0C, kPos = 0x18,
                               kVec = 0x24, kSize1 = 0x30, kSize2 = 0x34, kScale = 0x38, kLimit = 0x3C,
                               kImage = 0x40, kIntensity = 0x44;
inline constexpr std::uint32_t kLimited = 0x80000u;   // flag bit 19: counted in kLimitedCount
inline constexpr std::uint32_t kRemove = 0x1000000u;  // flag bit 24: removed at the next pass

// State block.
inline constexpr std::uint32_t kCount = 0x800C5530u, kFirstPass = 0x800C5534u, kParity = 0x800C5538u,
                               kParam7 = 0x800C553Cu, kParam50 = 0x800C5540u, kHold = 0x800C5544u,
                               kThreeFrame = 0x800C5545u, kFlag167 = 0x800C5546u, kClock = 0x800C5548u,
                               kPrevTime = 0x800C554Cu, kStep = 0x800C5550u, kLimitedCount = 0x800C555Cu,
                               kNext7 = 0x800C5560u, kNext7b = 0x800C5564u, kModeLatch = 0x800C5568u;
inline constexpr std::uint32_t kRenderByte = 0x800C3D5Fu;
// Spawn scale: every spawn copies it into record +0x38.
inline constexpr std::uint32_t kSpawnScale = 0x800F27A8u;
// Rate timers, the dash phase and the three drifting phases of the effect starts.
inline constexpr std::uint32_t kDashPhase = 0x800C556Cu, kTimer28 = 0x800C5570u, kTimer67 = 0x800C5574u,
                               kTimer83 = 0x800C5578u, kNext10 = 0x800C557Cu, kNext26 = 0x800C5580u,
                               kNext27 = 0x800C5584u, kNext31 = 0x800C5588u, kPhases = 0x800C558Cu;
// Position and vector stored by effect 50 (read by effect 52).
inline constexpr std::uint32_t kStoredPos = 0x800E1188u, kStoredVec = 0x800E1194u;
// Grid panel of the overlay pass: its word table (entries 0 to 17), strength and rectangle.
inline constexpr std::uint32_t kGridWords = 0x800E1AD0u, kGridWordCount = 18, kGridStrength = 0x800C5564u,
                               kGridRect = 0x800EBB00u;


// Slot tables read by the overlay pass.
inline constexpr std::uint32_t kSlots32 = 0x800EB500u, kSlots32Count = 8;
inline constexpr std::uint32_t kSlots24 = 0x800E0E38u, kSlots24Count = 35;

// Angle table: 128 floats, a full turn; entry k+32 is a quarter period later.
inline constexpr std::uint32_t kAngles = 0x800DCE18u;
inline constexpr std::uint32_t kRandomSeed = 0x8001F6F0u;

// Label table: 50 labels of 28 bytes, drawn by the overlay pass.
inline constexpr std::uint32_t kLabels = 0x800E1390u, kLabelSize = 28, kLabelCount = 50;
inline constexpr std::uint32_t label_at(std::uint32_t n) { return kLabels + kLabelSize * n; }
inline constexpr std::uint32_t kLabelText = 0x00, kLabelX = 0x04, kLabelY = 0x08, kLabelSizeF = 0x0C,
                               kLabelOpacity = 0x10, kLabelSpare = 0x11, kLabelBob = 0x12, kLabelFlags = 0x13,
                               kLabelHighlight = 0x14, kLabelScheme = 0x18;
inline constexpr std::uint32_t kFallbackText = 0x800C9830u;
inline constexpr std::uint32_t kOverlaySelect = 0x800E2832u;
inline constexpr std::uint32_t kTextMode0 = 0x800C3E28u, kTextMode1 = 0x800C3E29u, kImageByte = 0x800C4350u;

}  // namespace tarvoed::fx
