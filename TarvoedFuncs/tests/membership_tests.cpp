// Membership lists: link records, unlinking, and moves to either end of an owner's lists.
#include "scene_fixture.hpp"

namespace {
using namespace scene_test;

class MembershipTest : public SceneTest {
protected:
    const std::uint32_t owner = 0x80100000u, data = 0x80100100u;
    void SetUp() override {
        stub_heap();
        store_u32(ram, owner + 4, data);
    }
    std::uint32_t link(std::uint32_t element) {
        const std::uint32_t l = call(func_8009E2D8);
        call(func_8009E300, l, element);
        return l;
    }
    // Elements of the list at data + off in order, checking every back link and list word.
    std::vector<std::uint32_t> elements(std::uint32_t off) {
        std::vector<std::uint32_t> v;
        std::uint32_t prev = 0;
        for (std::uint32_t l = load_u32(ram, data + off); l != 0; prev = l, l = load_u32(ram, l + 4)) {
            EXPECT_EQ(load_u32(ram, l + 8), prev);
            EXPECT_EQ(load_u32(ram, l + 12), data + off);
            v.push_back(load_u32(ram, l));
        }
        EXPECT_EQ(load_u32(ram, data + off + 4), prev);
        EXPECT_EQ(load_u32(ram, data + off + 8), v.size());
        return v;
    }
};

TEST_F(MembershipTest, AppendFrontAndSecondaryKeepTheHeadersInStep) {
    const std::uint32_t a = link(0xA), b = link(0xB), c = link(0xC);
    EXPECT_EQ(doubles.calls_of("func_80080184").at(0).a[0], 16u);
    call(func_8009E87C, owner, a);  // front of an empty list
    EXPECT_EQ(elements(0), std::vector<std::uint32_t>{0xA});
    call(func_8009E7AC, owner, b);
    call(func_8009E87C, owner, c);
    EXPECT_EQ(elements(0), (std::vector<std::uint32_t>{0xC, 0xA, 0xB}));
    // Moving within the same list keeps its count and puts the link at the new end.
    call(func_8009E7AC, owner, c);
    EXPECT_EQ(elements(0), (std::vector<std::uint32_t>{0xA, 0xB, 0xC}));
    call(func_8009E9CC, owner, a);
    EXPECT_EQ(elements(0), (std::vector<std::uint32_t>{0xB, 0xC}));
    EXPECT_EQ(elements(0x14), std::vector<std::uint32_t>{0xA});
}

TEST_F(MembershipTest, UnlinkClearsTheLinkAndOnlyItsOwnHeader) {
    const std::uint32_t a = link(0xA), b = link(0xB);
    call(func_8009E7AC, owner, a);
    call(func_8009E72C, a);
    EXPECT_EQ(elements(0), std::vector<std::uint32_t>{});
    for (std::uint32_t o : {4u, 8u, 12u}) EXPECT_EQ(load_u32(ram, a + o), 0u);
    EXPECT_EQ(load_u32(ram, a), 0xAu) << "the element word is never touched";
    // A link on no list: its words are cleared and no header changes.
    call(func_8009E7AC, owner, a);
    store_u32(ram, b + 12, 0);
    call(func_8009E72C, b);
    for (std::uint32_t o : {4u, 8u, 12u}) EXPECT_EQ(load_u32(ram, b + o), 0u);
    EXPECT_EQ(elements(0), std::vector<std::uint32_t>{0xA});
}

}  // namespace
