// Console addresses and record offsets of the scene code: the transform stacks, membership
// lists, box zones, scene nodes and their active table, the ray cast and picking globals,
// blob shadows, the zone draw and the mirror pass. Names of other modules are noted beside.
#pragma once

#include <cstdint>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::scene {

using namespace tarvo::kit;

// ---------------------------------------------------------------------------------------
// Transform stacks.
inline constexpr std::uint32_t kPtrStack = 0x800E61C0u;      // `transform_ptr_stack`, 20 words
inline constexpr std::uint32_t kPtrDepth = 0x800C4620u;      // `transform_ptr_depth`
inline constexpr std::uint32_t kTopTransform = 0x800F0780u;  // `top_transform`
inline constexpr std::uint32_t kTopCopy = 0x800E1AC4u;       // `top_transform_copy`
inline constexpr std::uint32_t kSceneStack = 0x800EBB38u;    // `scene_stack`, 21 x 88 bytes
inline constexpr std::uint32_t kSceneDepth = 0x800E3060u;    // `scene_stack_depth`
inline constexpr std::uint32_t kSceneTop = 0x800E1B34u;      // `scene_stack_top`
inline constexpr std::uint32_t kStackLimit = 20, kXformSize = 88;
// Messages of the stack checks in the game's data.
inline constexpr std::uint32_t kStackMsg = 0x800C8FC4u, kStackFile = 0x800C8FE4u, kStackWarn = 0x800C8FF0u;
// `active_transform` of the transform maths.
inline constexpr std::uint32_t kActiveTransform = 0x800F182Cu;

// ---------------------------------------------------------------------------------------
// Membership lists: ListLink and ListHeader.
inline constexpr std::uint32_t kLinkElement = 0x00, kLinkNext = 0x04, kLinkPrev = 0x08, kLinkList = 0x0C;
inline constexpr std::uint32_t kHdrFirst = 0x00, kHdrLast = 0x04, kHdrCount = 0x08;
inline constexpr std::uint32_t kPrimaryList = 0x00, kSecondaryList = 0x14;

// ---------------------------------------------------------------------------------------
// ZoneData.
inline constexpr std::uint32_t kZoneMembers = 0x00, kZoneLightArray = 0x0C, kZoneLightCount = 0x10,
                               kZoneLights = 0x14, kZoneLinked = 0x20, kZoneLinkedCount = 0x24,
                               kZoneNeighbours = 0x28, kZoneNeighbourCount = 0x2C, kZoneSecond = 0x30,
                               kZoneSecondCount = 0x34, kZoneMin = 0x48, kZoneMax = 0x54, kZoneFade = 0x60,
                               kZoneSecondary = 0x6C, kZonePriority = 0x6F, kZoneCountdown = 0x74;
inline constexpr std::uint32_t kZoneStartDistance = 0x800C8F00u;

// ---------------------------------------------------------------------------------------
// SceneNode (60 bytes). Another module's pool names +0x14 prev and +0x18 next; the node
// module's own layout (next at +0x14, prev at +0x18) is the one used here.
inline constexpr std::uint32_t kNodeSize = 60;
inline constexpr std::uint32_t kType = 0x00, kPayload = 0x04, kFirstChild = 0x08, kLastChild = 0x0C,
                               kChildCount = 0x10, kNext = 0x14, kPrev = 0x18, kParent = 0x1C, kLocal = 0x20,
                               kWorld = 0x24, kStamp = 0x28, kRenderFlags = 0x2C, kFlags = 0x30, kBounds = 0x34,
                               kAlpha = 0x38;
inline constexpr std::uint32_t kNodeStamp = 0x800EB84Cu;  // `node_stamp`
// Object record fields (reached through payload + 0x04).
inline constexpr std::uint32_t kObjFlags = 0x20, kObjPushParent = 0x24, kObjDrawBits = 0x25, kObjFadeStart = 0x26,
                               kObjFadeEnd = 0x27;

// Active-node table and nesting.
inline constexpr std::uint32_t kActiveNodes = 0x800E6230u, kActiveCount = 0x800C4610u, kSavedCount = 0x800C4614u,
                               kNestLevel = 0x800C4640u, kSavedNodes = 0x800E1928u, kSavedLevels = 0x800E31F0u;
inline constexpr std::uint32_t kActiveCapacity = 32;
// The saved arrays end where the next globals begin (0x800E19A8 and 0x800E3210): 32 entries.
inline constexpr std::uint32_t kSavedCapacity = 32;

// ---------------------------------------------------------------------------------------
// Drawing globals.
inline constexpr std::uint32_t kModelDrawWord = 0x800C3D9Cu, kModelDrawFlag = 0x800C3D60u,
                               kVisibilityPassFlag = 0x800C3CFCu, kFadeFar = 0x800C0A00u, kFadeLength = 0x800C0A04u,
                               kObjectFade = 0x800DCE10u, kNodeDrawOption = 0x800C3D52u;

// Ray cast globals.
inline constexpr std::uint32_t kRayExclude = 0x800C4630u, kRaySphere = 0x800CB630u, kRayBox = 0x800CB634u,
                               kRayGeometry = 0x800CB638u, kRayWorldBox = 0x800CB63Cu, kRayBoundsKind = 0x800CB654u,
                               kRayBoundsHit = 0x800CB655u, kRayNodeType = 0x800CB658u, kRayLocalStart = 0x800CB65Cu,
                               kRayLocalVector = 0x800CB668u, kRayInverse = 0x800CB678u, kRayHit = 0x800CB6D0u;
inline constexpr std::uint32_t kRayHitListSize = 104, kRayResultSize = 112;
inline constexpr std::uint32_t kSphereWarnMsg = 0x800C903Cu, kSphereWarnFile = 0x800C9020u;

// Picking globals.
inline constexpr std::uint32_t kPickShape = 0x800CB738u, kPickBox = 0x800CB73Cu, kPickBoxMin = 0x800CB740u,
                               kPickBoxMax = 0x800CB74Cu, kPickPosition = 0x800CB758u, kPickBoxMode = 0x800CB75Cu,
                               kPickCoarseHit = 0x800CB75Du, kPickNodeShape = 0x800CB760u, kPickNodeType = 0x800CB764u,
                               kPickLocalPoint = 0x800CB768u, kPickLocalVector = 0x800CB774u, kPickInverse = 0x800CB780u;

// ---------------------------------------------------------------------------------------
// Blob shadows.
inline constexpr std::uint32_t kShadowCount = 0x800EBA80u, kShadowFrameFlag = 0x800EBB14u,
                               kShadowVertices = 0x800E19E0u, kShadowLists = 0x800F2628u, kShadowMeshes = 0x800E0AA0u,
                               kShadowPositions = 0x800E1A08u, kShadowTransforms = 0x800F0408u,
                               kShadowWorkMeshes = 0x800DFE78u, kShadowWorkSubmeshes = 0x800F28C0u,
                               kShadowMaterialHolder = 0x800C4604u, kShadowMaterial = 0x800EBAF8u,
                               kShadowMaterialSet = 0x800F28B8u, kShadowMaterialSaved = 0x800E31B0u,
                               kModelDrawOverride = 0x800C4600u, kDrawAlpha = 0x800DFE54u;
inline constexpr std::uint32_t kShadowSlots = 10;

// ---------------------------------------------------------------------------------------
// Zone draw.
inline constexpr std::uint32_t kZoneCountdownFlag = 0x800C3D44u, kCurrentZoneDrawing = 0x800C4545u,
                               kRestrictedDrawMode = 0x800C0640u, kLinkedZoneOverride = 0x800E2834u,
                               kMarkedObject = 0x800E1DF0u, kMarkedObjectFlag = 0x800C3D51u, kZoneDrawReady = 0x800C4540u,
                               kExtraPassByte = 0x800C0CC0u, kDisplayListHead = 0x800C0A40u,
                               kDisplayListSaved = 0x800E31E4u;

// Vertex ring and shaded quad.
inline constexpr std::uint32_t kVertexRing = 0x800F1890u, kVertexRingIndex = 0x800C4560u, kQuadCorners = 0x800C4578u,
                               kQuadColours = 0x800C45A8u, kQuadGfxCursor = 0x800F1884u, kMatrixCursor = 0x800C0A48u,
                               kPositionScale = 0x800C8E78u;
inline constexpr std::uint32_t kRingEntries = 200;

// Mirror plane and pass.
inline constexpr std::uint32_t kMirrorTransform = 0x800E2AD0u, kMirrorWobble = 0x800C4568u,
                               kMirrorTiltAngle = 0x800C4554u, kMirrorWobbleOn = 0x800C4551u,
                               kMirrorWobblePeriod = 0x800C4552u, kMirrorTiltOn = 0x800C4553u,
                               kMirrorWobbleFrame = 0x800C45ECu, kMirrorWobbleSign = 0x800C45F0u,
                               kMirrorStepBase = 0x800C8E70u;
inline constexpr std::uint32_t kMirrorOn = 0x800C4550u, kMirrorFrame = 0x800C45F4u, kMirrorPassActive = 0x800C4564u,
                               kMirrorZone = 0x800EBA58u, kMirrorObject = 0x800F17C0u, kMirrorCentre = 0x800E1B1Cu,
                               kMirrorNormal = 0x800F2514u, kMirrorZoomOn = 0x800C4558u, kMirrorZoomDepth = 0x800C455Bu,
                               kMirrorZoomPeriod = 0x800C455Au, kMirrorZoomFrame = 0x800C45F8u,
                               kMirrorZoomSign = 0x800C45FCu, kMirrorFovOn = 0x800C4559u, kMirrorFov = 0x800C455Cu,
                               kViewFlip = 0x800C45E8u, kMainGfxCursor = 0x800C0A3Cu, kGfxModuleId = 0x800BF670u,
                               kZoomA = 0x800C8E80u, kZoomJ = 0x800C8E88u, kZoomK = 0x800C8E90u;

// ---------------------------------------------------------------------------------------
// Small shared steps.
inline void copy_words(std::uint8_t* rdram, std::uint32_t dst, std::uint32_t src, std::uint32_t bytes) {
    for (std::uint32_t w = 0; w < bytes; w += 4) store_u32(rdram, dst + w, load_u32(rdram, src + w));
}
// The pass test of the draw walks on a masked render-flags word.
inline bool passes(std::uint32_t f) {
    return (f & 0x2800000u) == 0x2800000u || (f & 0x3000000u) == 0x1000000u;
}

// Takes link L off the list it is on (the first step of every move too).
inline void list_unlink(std::uint8_t* rdram, std::uint32_t l) {
    const std::uint32_t next = load_u32(rdram, l + kLinkNext), prev = load_u32(rdram, l + kLinkPrev);
    if (next != 0) store_u32(rdram, next + kLinkPrev, prev);
    if (prev != 0) store_u32(rdram, prev + kLinkNext, load_u32(rdram, l + kLinkNext));
    const std::uint32_t h = load_u32(rdram, l + kLinkList);
    if (h != 0) {
        store_u32(rdram, h + kHdrCount, load_u32(rdram, h + kHdrCount) - 1);
        if (load_u32(rdram, h + kHdrFirst) == l) store_u32(rdram, h + kHdrFirst, load_u32(rdram, l + kLinkNext));
        if (load_u32(rdram, h + kHdrLast) == l) store_u32(rdram, h + kHdrLast, load_u32(rdram, l + kLinkPrev));
    }
    store_u32(rdram, l + kLinkNext, 0);
    store_u32(rdram, l + kLinkPrev, 0);
    store_u32(rdram, l + kLinkList, 0);
}

// A failed bound check of the transform stacks: the report routine, then the fatal stop,
// which does not return on the console (callers return right after it).
inline void stack_stop(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t line) {
    callv(rdram, ctx, func_800034F0, {kStackMsg, kStackFile, line});
    call_func(func_8008498C, rdram, ctx);
}

}  // namespace tarvoed::scene
