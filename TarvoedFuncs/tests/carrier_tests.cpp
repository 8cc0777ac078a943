// Carrier nodes: attaching a body's node under a carrier from its flagged contact, detaching,
// the locked attachment, and carrying the bodies of a carrier's children.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

constexpr std::uint32_t kBody = 0x80200000u, kDef = 0x80201000u, kNode = 0x80210000u;
constexpr std::uint32_t kCarrier1 = 0x80211000u, kCarrier2 = 0x80212000u, kRoot = 0x80213000u, kSibling = 0x80214000u;
// kHitNode is the word at +0x24 of the contact record kSlot3, whose normal starts at +0x04.
constexpr std::uint32_t kBits = 0x800E2840u, kSlot3 = 0x800E2988u, kHitNode = 0x800E29ACu;
// The first three offsets belong to a node as parent (head, tail and count of its children), the
// other three to the same node as a child in its parent's list.
constexpr std::uint32_t kFirst = 0x08, kLast = 0x0C, kCount = 0x10, kNext = 0x14, kPrev = 0x18, kParent = 0x1C;

// Sets up one body with its node under the root and two possible carriers. Contacts are written
// straight into the global contact words, and the list changes are read back from memory.
class CarrierTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::set<std::uint32_t> marked;  // nodes func_80035F54 marks
    void SetUp() override {
        store_u32(ram, kBody + 0x04, kDef);
        store_u32(ram, kDef, 1);
        store_f32(ram, kBody + 0x18, 0.5f);  // slope limit
        store_u32(ram, kCarrier1, 2);
        store_u32(ram, kCarrier2, 2);
        TARVO_REPLACE(doubles, func_80035F54, [this](std::uint8_t*, cpu_context* c) { set_ret(c, marked.count(reg_u32(c, a0)) ? 1 : 0); });
        // This double only records the call and moves nothing, so after a detach the tests look at
        // the body's carrier word at 0x284 and the call count, not at the root's list.
        TARVO_REPLACE(doubles, func_8002909C, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), kNode); });
        // The body's node hangs under the root between a sibling before and after it.
        link(kRoot, {kSibling, kNode, kSibling + 0x100});
    }
    // Rewrites the parent's whole child list, with 0 ending it at both sides. It does not unlink
    // the children from an earlier parent, and kids must not be empty because front and back are
    // read.
    void link(std::uint32_t parent, std::vector<std::uint32_t> kids) {
        store_u32(ram, parent + kFirst, kids.front());
        store_u32(ram, parent + kLast, kids.back());
        store_u32(ram, parent + kCount, static_cast<std::uint32_t>(kids.size()));
        for (std::size_t i = 0; i < kids.size(); ++i) {
            store_u32(ram, kids[i] + kParent, parent);
            store_u32(ram, kids[i] + kPrev, i == 0 ? 0 : kids[i - 1]);
            store_u32(ram, kids[i] + kNext, i + 1 == kids.size() ? 0 : kids[i + 1]);
        }
    }
    // Raises the contact's bit and gives it an upward normal of z = 1, which passes the slope
    // limit of 0.5. The hit node is the carrier candidate.
    void flagged_floor(std::uint32_t hit) {
        store_u32(ram, kBits, 0x10000);
        store_f32(ram, kSlot3 + 0x04 + 8, 1.0f);
        store_u32(ram, kHitNode, hit);
    }
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    std::uint32_t w(std::uint32_t a) const { return load_u32(ram, a); }
};

// Removing the middle child must join its two neighbours and lower the root's count from 3 to 2,
// while the carrier gains the node behind its existing child.
TEST_F(CarrierTest, AttachMovesTheNodeToTheEndOfTheCarriersChildren) {
    link(kCarrier1, {kSibling + 0x200});
    call(func_80074F1C, kBody, kNode, kCarrier1);
    EXPECT_EQ(w(kBody + 0x284), kCarrier1);
    EXPECT_EQ(w(kRoot + kCount), 2u);
    EXPECT_EQ(w(kSibling + kNext), kSibling + 0x100);
    EXPECT_EQ(w(kSibling + 0x100 + kPrev), kSibling);
    EXPECT_EQ(w(kCarrier1 + kCount), 2u);
    EXPECT_EQ(w(kCarrier1 + kFirst), kSibling + 0x200);
    EXPECT_EQ(w(kCarrier1 + kLast), kNode);
    EXPECT_EQ(w(kSibling + 0x200 + kNext), kNode);
    EXPECT_EQ(w(kNode + kPrev), kSibling + 0x200);
    EXPECT_EQ(w(kNode + kNext), 0u);
    EXPECT_EQ(w(kNode + kParent), kCarrier1);
    // An only child of an empty carrier.
    link(kRoot, {kNode});
    // With a single child, both ends of the old list must become 0, and the new list starts with
    // the node, so its previous link is 0 as well.
    call(func_80074F1C, kBody, kNode, kCarrier2);
    EXPECT_EQ(w(kRoot + kFirst), 0u);
    EXPECT_EQ(w(kRoot + kLast), 0u);
    EXPECT_EQ(w(kCarrier2 + kFirst), kNode);
    EXPECT_EQ(w(kNode + kPrev), 0u);
}

// func_80074DA4 is called repeatedly with changing contacts and returns 1 when the attachment
// changes, 0 when there is nothing to do.
TEST_F(CarrierTest, FlaggedContactAttachesSwitchesAndDetaches) {
    marked = {kCarrier1, kCarrier2};
    flagged_floor(kCarrier1);
    EXPECT_EQ(call(func_80074DA4, kBody, kNode), 1u);
    EXPECT_EQ(w(kBody + 0x284), kCarrier1);
    EXPECT_EQ(call(func_80074DA4, kBody, kNode), 0u);  // same carrier again: nothing
    EXPECT_EQ(doubles.count("func_8002909C"), 0u);
    flagged_floor(kCarrier2);
    EXPECT_EQ(call(func_80074DA4, kBody, kNode), 1u);
    EXPECT_EQ(w(kBody + 0x284), kCarrier2);
    EXPECT_EQ(doubles.count("func_8002909C"), 1u);  // handed to the root first
    EXPECT_EQ(w(kCarrier2 + kLast), kNode);
    // The hit node still names the second carrier, so it is the cleared bit alone that causes the
    // detach.
    store_u32(ram, kBits, 0);
    EXPECT_EQ(call(func_80074DA4, kBody, kNode), 1u);
    EXPECT_EQ(w(kBody + 0x284), 0u);
    EXPECT_EQ(call(func_80074DA4, kBody, kNode), 0u);
}

// Each case alters one input of a contact that would otherwise attach: mode 0, normal z of 1.0, a
// marked carrier and an unmarked body node. Against the limit of 0.5, 0.1 is too steep for a
// walker, while 1.0 is too flat for mode 0x40.
TEST_F(CarrierTest, ContactsThatDoNotAttach) {
    marked = {kCarrier1};
    const struct {
        const char* what;
        std::uint32_t mode;
        float normal_z;
        std::uint32_t hit;
        bool own_marked;
    } cases[] = {
        {"wall normal for a walker", 0, 0.1f, kCarrier1, false},
        {"floor normal for a climber", 0x40, 1.0f, kCarrier1, false},
        {"no hit node", 0, 1.0f, 0, false},
        {"unmarked carrier", 0, 1.0f, kCarrier2, false},
        {"own node marked", 0, 1.0f, kCarrier1, true},
    };
    for (const auto& k : cases) {
        store_u32(ram, kBody + 0x08, k.mode);
        flagged_floor(k.hit);
        store_f32(ram, kSlot3 + 0x04 + 8, k.normal_z);
        // The set is rebuilt each time, so a mark on the body's own node cannot carry over into
        // another case.
        marked = {kCarrier1};
        if (k.own_marked) marked.insert(kNode);
        EXPECT_EQ(call(func_80074DA4, kBody, kNode), 0u) << k.what;
        EXPECT_EQ(w(kBody + 0x284), 0u) << k.what;
    }
    // A ceiling body tests the contact itself.
    marked = {kCarrier1};
    // With mode 0x10 a normal z of -1.0 is accepted, although it lies far below the walker's
    // limit.
    store_u32(ram, kBody + 0x08, 0x10);
    flagged_floor(kCarrier1);
    store_f32(ram, kSlot3 + 0x04 + 8, -1.0f);
    EXPECT_EQ(call(func_80074DA4, kBody, kNode), 1u);
    // Without a stepped definition nothing happens.
    store_u32(ram, kDef, 0);
    // The body is still attached from the step before, so clearing the bit would normally detach
    // it and return 1. The result 0 therefore comes from the definition's zero word.
    store_u32(ram, kBits, 0);
    EXPECT_EQ(call(func_80074DA4, kBody, kNode), 0u);
}

// Bit 0x40000000 in the mode word is the lock. While it is set, neither a lost contact nor a
// direct attach to another carrier may change 0x284; func_800750D4 clears the bit and detaches.
TEST_F(CarrierTest, LockedAttachmentIgnoresRequests) {
    link(kCarrier1, {kSibling + 0x200});
    call(func_800750A0, kBody, kNode, kCarrier1);
    EXPECT_EQ(w(kBody + 0x08), 0x40000000u);
    EXPECT_EQ(w(kBody + 0x284), kCarrier1);
    store_u32(ram, kBits, 0);
    EXPECT_EQ(call(func_80074DA4, kBody, kNode), 1u);  // reported, though nothing changed
    EXPECT_EQ(w(kBody + 0x284), kCarrier1);
    call(func_80074F1C, kBody, kNode, kCarrier2);
    EXPECT_EQ(w(kCarrier2 + kCount), 0u);
    call(func_800750D4, kBody, kNode);
    EXPECT_EQ(w(kBody + 0x08), 0u);
    EXPECT_EQ(w(kBody + 0x284), 0u);
    EXPECT_EQ(doubles.count("func_8002909C"), 1u);
}

// The matrix product is only recorded, so the rotation written below stays as it is until the
// upright step works on it.
TEST_F(CarrierTest, CarriedBodiesFollowTheCarrierAndStayUpright) {
    // Carrier node with three children: a carried body (kind 2), a node of another kind, and a
    // kind-2 node without a body.
    const std::uint32_t carrier_body = 0x80220000u, x = 0x80221000u, y = 0x80222000u;
    const std::uint32_t kid = kNode, other = kSibling, empty = kSibling + 0x100, world = 0x80223000u;
    link(kCarrier1, {kid, other, empty});
    store_u32(ram, kid, 2);
    store_u32(ram, other, 1);
    store_u32(ram, empty, 2);
    store_u32(ram, kid + 0x24, world);
    // Only the first child resolves to a body. The other two must be passed over, which the exact
    // call counts further down confirm.
    TARVO_REPLACE(doubles, func_80031CBC, [&](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == kid ? kBody : 0); });
    TARVO_REPLACE(doubles, func_8007B4E4);
    bool same_rot = false;
    TARVO_REPLACE(doubles, func_80076654, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), x);
        EXPECT_EQ(reg_u32(c, a1), carrier_body + 0xD0);
        set_ret(c, same_rot ? 1 : 0);
    });
    TARVO_REPLACE(doubles, func_800769AC);
    TARVO_REPLACE(doubles, func_800A25C4, [&](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), kid); });
    // cur.rot of the carried body: tilted y axis (3, 4, 5), others arbitrary.
    const std::uint32_t cur_rot = kBody + 0xD0 + 0x10;
    store_f32(ram, cur_rot + 12, 3.0f);
    store_f32(ram, cur_rot + 16, 4.0f);
    store_f32(ram, cur_rot + 20, 5.0f);
    store_f32(ram, cur_rot + 0, 9.0f);
    store_u32(ram, kBody + 0xD0, 3);

    call(func_80074CE0, carrier_body, kCarrier1, x, y);
    // One product combines the carrier's current transform with y into a temporary, and that
    // temporary is then applied in place to the body's transforms at 0x78 and 0xD0.
    const auto moves = doubles.calls_of("func_8007B4E4");
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].a[1], carrier_body + 0xD0);
    EXPECT_EQ(moves[0].a[2], y);
    const std::uint32_t m = moves[0].a[0];
    EXPECT_EQ(moves[1].a[0], kBody + 0x78);
    EXPECT_EQ(moves[1].a[1], m);
    EXPECT_EQ(moves[1].a[2], kBody + 0x78);
    EXPECT_EQ(moves[2].a[0], kBody + 0xD0);
    EXPECT_EQ(moves[2].a[2], kBody + 0xD0);
    // The y axis (3, 4, 5) loses its z part and is divided by 5, giving (0.6, 0.8, 0). The z axis
    // becomes (0, 0, 1) and x is their cross product (0.8, -0.6, 0), so the 9.0 stored before has
    // no effect.
    const float want[9] = {0.8f, -0.6f, 0.0f, 0.6f, 0.8f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(load_f32(ram, cur_rot + 4 * i), want[i]) << i;
    const auto scaled = doubles.calls_of("func_800769AC");
    ASSERT_EQ(scaled.size(), 2u);
    EXPECT_EQ(scaled[0].a[1], kBody + 0x78);
    EXPECT_EQ(scaled[1].a[1], kBody + 0xD0);
    // The finished transform is also copied to the node's world transform: the 3 is its first
    // word, and 0x1C is the start of the y axis, 0x10 + 12.
    EXPECT_EQ(load_u32(ram, world), 3u);
    EXPECT_FLOAT_EQ(load_f32(ram, world + 0x1C), 0.6f);
    EXPECT_EQ(doubles.count("func_800A25C4"), 1u);

    // Mode bit 0x1000 keeps the carrier's full rotation.
    store_u32(ram, kBody + 0x08, 0x1000);
    // The z part is tilted again because the first call flattened it. It must now survive, and the
    // count staying at 2 shows that func_800769AC is skipped in this mode too.
    store_f32(ram, cur_rot + 20, 5.0f);
    call(func_80074CE0, carrier_body, kCarrier1, x, y);
    EXPECT_EQ(load_f32(ram, cur_rot + 20), 5.0f);
    EXPECT_EQ(doubles.count("func_800769AC"), 2u);
}

}  // namespace
