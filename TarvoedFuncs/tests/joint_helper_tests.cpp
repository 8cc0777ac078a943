// Joint helpers: the attribute lookup of a joint, the release of an object's attachments and
// the refresh of a joint tree's world transforms.
#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

// Exercises three joint routines on small structures laid out by hand in emulated RAM. The first
// finds an attribute entry from two keys, the second makes one release call per attachment index,
// and the third walks a tree of nodes and updates their transforms. Doubles replace the routines
// they call, and the recorded calls show which arguments were passed and in what order. That
// record grows through a test, so checks either compare with an earlier count or expect a running
// total.
class JointHelperTest : public AnimTest {};

TEST_F(JointHelperTest, AttributeLookupFindsTheEntryOfBothKeys) {
    const std::uint32_t joint = 0x80100000u, indices = 0x80110000u, header = 0x80120000u, attrs = 0x80130000u;
    store_u32(ram, 0x800DFD44u, indices);
    store_u32(ram, 0x800E31BCu, attrs);
    // The joint's number 3 selects the halfword at indices + 3 * 2, which holds 0x21, the first
    // argument of the header lookup.
    store_u16(ram, joint + 0x18, 3);
    store_u16(ram, indices + 6, 0x21);
    // The header gives the first entry, 2, and the count, 3. Entries take 8 bytes, so the list
    // starts at attrs + 2 * 8 = attrs + 16.
    store_u16(ram, header + 0x32, 2);
    store_u16(ram, header + 0x22, 3);
    const std::uint32_t entries = attrs + 16;
    const std::uint16_t keys[][2] = {{5, 1}, {5, 2}, {7, 2}, {9, 9}};  // the fourth lies past the count
    for (std::uint32_t k = 0; k < 4; ++k) {
        store_u16(ram, entries + 8 * k + 2, keys[k][0]);
        store_u16(ram, entries + 8 * k + 4, keys[k][1]);
    }
    TARVO_REPLACE(doubles, func_80039C78, [header](std::uint8_t*, cpu_context* c) { set_ret(c, header); });
    // Both keys must match in the same entry: 7 and 1 each occur, but never together, so the
    // result is 0. The second key is cut to 16 bits, so 0x10002 finds the entry of 2.
    const struct {
        std::uint32_t key, key2, want;
    } cases[] = {{5, 2, entries + 8}, {5, 1, entries}, {7, 2, entries + 16}, {7, 1, 0}, {9, 9, 0}, {5, 0x10002u, entries + 8}};
    for (const auto& c : cases) {
        // The lookup stores the list address here, so it is zeroed to make every case work it out
        // again.
        store_u32(ram, joint + 0x14, 0);
        EXPECT_EQ(call(func_80035FC0, joint, c.key, c.key2), c.want) << c.key << " " << c.key2;
        EXPECT_EQ(load_u32(ram, joint + 0x14), entries);
        const Call& made = doubles.calls().back();
        EXPECT_EQ(made.a[0], 0x21u);
        EXPECT_EQ(made.a[1], c.key2 & 0xFFFFu);
    }
}

TEST_F(JointHelperTest, AttachmentsAreReleasedOnlyWhenClipAndStateCarryThem) {
    const std::uint32_t object = 0x80100000u, holder = 0x80100020u, state = 0x80100100u, clip = 0x80100200u,
                        data = 0x80100300u;
    // The words are reached by pointers: object + 4 to holder, to state, to clip at state + 4, to
    // data.
    store_u32(ram, object + 4, holder);
    store_u32(ram, holder, state);
    store_u32(ram, state + 4, clip);
    store_u32(ram, clip, data);
    TARVO_REPLACE(doubles, func_800B24D4);
    // Both words must be non-zero for the 256 releases. That case comes first, so the index check
    // below can read its calls from position 0.
    const struct {
        std::uint32_t data_word, state_word;
        std::size_t calls;
    } cases[] = {{1, 1, 256}, {0, 1, 0}, {1, 0, 0}};
    for (const auto& c : cases) {
        const std::size_t before = doubles.calls().size();
        store_u32(ram, data + 0x14, c.data_word);
        store_u32(ram, state + 0x9C, c.state_word);
        call(func_80036074, object);
        EXPECT_EQ(doubles.calls().size() - before, c.calls);
    }
    for (std::uint32_t k = 0; k < 256; ++k) {
        EXPECT_EQ(doubles.calls()[k].a[0], object);
        EXPECT_EQ(doubles.calls()[k].a[1], k);
    }
    store_u32(ram, clip, 0);
    call(func_80036074, object);
    EXPECT_EQ(doubles.calls().size(), 256u);
}

TEST_F(JointHelperTest, TreeRefreshVisitsJointNodesDepthFirst) {
    // object -> a, b (siblings); a -> a1 (kind 0: neither updated nor entered) -> its child a1x;
    // b (kind 8) -> b1 (kind 0x10).
    const std::uint32_t object = 0x80100000u, a = 0x80100100u, b = 0x80100200u, a1 = 0x80100300u, a1x = 0x80100400u,
                        b1 = 0x80100500u, head = 0x80100600u;
    const struct {
        std::uint32_t node, kind, first, next;
    } tree[] = {{a, 1, a1, b}, {b, 8, b1, 0}, {a1, 0, a1x, 0}, {a1x, 1, 0, 0}, {b1, 0x10, 0, 0}};
    store_u32(ram, object + 8, a);
    // All nodes share this head, so its word at +0x24 is the first argument of every update.
    store_u32(ram, head + 0x24, 0x80200000u);
    for (const auto& t : tree) {
        store_u32(ram, t.node, t.kind);
        store_u32(ram, t.node + 8, t.first);
        store_u32(ram, t.node + 0x14, t.next);
        store_u32(ram, t.node + 0x1C, head);
        // Addresses derived from the node let the checks recover it: the second argument minus
        // 0x80 is the node, and the third must be node + 0x40.
        store_u32(ram, t.node + 0x20, t.node + 0x40);
        store_u32(ram, t.node + 0x24, t.node + 0x80);
    }
    std::uint32_t flags = 2;
    // Captured by reference, so the later change of flags reaches the double without installing it
    // again.
    TARVO_REPLACE(doubles, func_80035F34, [&flags](std::uint8_t*, cpu_context* c) { set_ret(c, flags); });
    TARVO_REPLACE(doubles, func_8007B4E4);
    call(func_8003802C, object);
    const auto updates = calls_of("func_8007B4E4");
    std::vector<std::uint32_t> order;
    for (const Call& u : updates) {
        EXPECT_EQ(u.a[0], 0x80200000u);
        order.push_back(u.a[1] - 0x80);
        EXPECT_EQ(u.a[2], u.a[1] - 0x40);
    }
    // a1x has kind 1 but is missing, because its parent of kind 0 is not entered; b1 follows b as
    // its child.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{a, b, b1}));
    // 0x11 has bits 0 and 4 set but not bit 1, so other set bits do not start a refresh and the
    // total stays 3.
    flags = 0x11;
    call(func_8003802C, object);
    EXPECT_EQ(calls_of("func_8007B4E4").size(), 3u) << "bit 1 of the draw state clear: no refresh";
}

}  // namespace
