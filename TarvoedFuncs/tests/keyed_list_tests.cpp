// Keyed node lists: nodes with attached link lists, appending, positions, destruction, the
// forwarders to the link lists, link look-ups by key, the route search and text values.
#include <map>
#include <utility>

#include "records_fixture.hpp"

namespace {
using namespace records_test;

// Failure result of the append, the look-ups by key and three of the four forwarders. Routines
// that return an address, and func_80045688, report failure with 0 instead, so the two must not be
// mixed up in expectations.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The attached link lists stand in as a map from (attached list, key) to (value A, value B).
class KeyedListTest : public RecordsTest {
protected:
    // Keyed by the attached list's handle and the address of the target node, so one entry is one
    // directed link. Value A is the first half of the pair and value B the second.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::uint32_t, std::uint32_t>> links;
    // Handles of destroyed attached lists, in call order. They are kept apart from the freed
    // blocks so that a test can check both orders.
    std::vector<std::uint32_t> destroyed;
    void SetUp() override {
        stub_dynamic_memory();
        // Each attached list gets its own handle, 16 bytes after the last one. The stub does not
        // log a size, which is why the size checks below see only list headers and nodes.
        TARVO_REPLACE(doubles, func_80058BB0, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, next_block);
            next_block += 16;
        });
        TARVO_REPLACE(doubles, func_80058BE0, [this](std::uint8_t*, cpu_context* c) { destroyed.push_back(reg_u32(c, a0)); });
        // The registers arrive in the opposite order to the pair: a3 holds value A and a2 holds
        // value B.
        TARVO_REPLACE(doubles, func_80058CA8, [this](std::uint8_t*, cpu_context* c) {
            links[{reg_u32(c, a0), reg_u32(c, a1)}] = {reg_u32(c, a3), reg_u32(c, a2)};
        });
        // Builds both look-up stubs, with b choosing value B over value A. A hit stores the value
        // at the address in a2 and returns 0; a miss returns kNone and leaves that address
        // untouched.
        auto get = [this](bool b) {
            return [this, b](std::uint8_t* r, cpu_context* c) {
                const auto it = links.find({reg_u32(c, a0), reg_u32(c, a1)});
                if (it == links.end()) return set_ret(c, kNone);
                store_u32(r, reg_u32(c, a2), b ? it->second.second : it->second.first);
                set_ret(c, 0);
            };
        };
        TARVO_REPLACE(doubles, func_80058E8C, get(false));
        TARVO_REPLACE(doubles, func_80058EC8, get(true));
    }
    // Appends the pairs in the order given and expects 0 from each append, so a broken append
    // shows up here before the test's own checks.
    std::uint32_t make_list(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> keyed) {
        const std::uint32_t list = call(func_80044DC0);
        for (const auto& kv : keyed) EXPECT_EQ(call(func_80044EB8, list, kv.first, kv.second), 0u);
        return list;
    }
    // Starts at the list's first word, the head, and follows each node's first word, the next
    // link, i times. Position 0 is the head, and i must be below the node count because the walk
    // doesn't check for the end.
    std::uint32_t node_at(std::uint32_t list, int i) {
        std::uint32_t n = load_u32(ram, list);
        while (i-- > 0) n = load_u32(ram, n);
        return n;
    }
    // Collects the keys in list order and checks the structure on the way: each node's back link
    // at +4, its owning list at +8, and at the end the list's tail and count. An empty list passes
    // with tail 0 and count 0.
    std::vector<std::uint32_t> keys(std::uint32_t list) {
        std::vector<std::uint32_t> k;
        std::uint32_t prev = 0;
        // prev has to take the old n before n moves on; with the two steps swapped, every back
        // link check would compare a node with itself.
        for (std::uint32_t n = load_u32(ram, list); n != 0; prev = n, n = load_u32(ram, n)) {
            EXPECT_EQ(load_u32(ram, n + 4), prev);
            EXPECT_EQ(load_u32(ram, n + 8), list);
            k.push_back(load_u32(ram, n + 0xC));
        }
        EXPECT_EQ(load_u32(ram, list + 4), prev);
        EXPECT_EQ(load_u32(ram, list + 8), k.size());
        return k;
    }
};

TEST_F(KeyedListTest, NodesAndAppending) {
    const std::uint32_t list = make_list({{7, 70}, {3, 30}, {9, 90}});
    // One header of 12 bytes (head, tail, count), then 28 bytes for each of the three nodes.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{12, 28, 28, 28}));
    EXPECT_EQ(keys(list), (std::vector<std::uint32_t>{7, 3, 9}));
    const std::uint32_t n = node_at(list, 1);
    // A new node holds its value twice, at +0x10 and +0x14, followed by the handle of its attached
    // list at +0x18.
    EXPECT_EQ(load_u32(ram, n + 0x10), 30u);
    EXPECT_EQ(load_u32(ram, n + 0x14), 30u);
    EXPECT_NE(load_u32(ram, n + 0x18), 0u);
    EXPECT_EQ(call(func_800455A0, list), 3u);
    // A null list and key 0 are both refused, so 0 can't be used as a key. The unchanged size
    // count below shows that the refusal comes before any allocation.
    EXPECT_EQ(call(func_80044EB8, 0, 1, 1), kNone);
    EXPECT_EQ(call(func_80044EB8, list, 0, 1), kNone);
    EXPECT_EQ(call(func_800455E0, 0, 5, 6), 0u);
    EXPECT_EQ(sizes.size(), 4u);
    // A failed allocation: no node, and the append reports it.
    TARVO_REPLACE(doubles, func_8007E6B8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    EXPECT_EQ(call(func_80044DC0), 0u);
    EXPECT_EQ(call(func_800455E0, 4, 5, 6), 0u);
    EXPECT_EQ(call(func_80044EB8, list, 4, 5), kNone);
    // The failed append must leave count, tail and links as they were; keys() checks all of them
    // again.
    EXPECT_EQ(keys(list).size(), 3u);
}

TEST_F(KeyedListTest, NodeByPosition) {
    const std::uint32_t list = make_list({{7, 70}, {3, 30}, {9, 90}});
    const struct {
        std::int32_t pos;
        std::uint32_t key, value;
    } cases[] = {{0, 7, 70}, {1, 3, 30}, {2, 9, 90}, {-4, 7, 70}};
    for (const auto& c : cases) {
        // Cleared before each case, so a value left by the case before can't pass for a fresh
        // store.
        store_u32(ram, 0x80110000u, 0);
        EXPECT_EQ(call(func_800455A8, list, static_cast<std::uint32_t>(c.pos), 0x80110000u), c.key) << c.pos;
        EXPECT_EQ(load_u32(ram, 0x80110000u), c.value);
    }
}

TEST_F(KeyedListTest, DestructionFreesNodesTheirLinksAndTheList) {
    const std::uint32_t list = make_list({{7, 70}, {3, 30}});
    // Node addresses and attached handles are read before the call, because destruction clears the
    // links needed to find them.
    const std::uint32_t n0 = node_at(list, 0), n1 = node_at(list, 1);
    const std::uint32_t l0 = load_u32(ram, n0 + 0x18), l1 = load_u32(ram, n1 + 0x18);
    call(func_80044DF0, list);
    EXPECT_EQ(destroyed, (std::vector<std::uint32_t>{l0, l1}));
    // Nodes go in list order and the header last, since the walk still needs the header while
    // nodes remain.
    EXPECT_EQ(freed, (std::vector<std::uint32_t>{n0, n1, list}));
    for (std::uint32_t w : {0u, 4u, 8u}) EXPECT_EQ(load_u32(ram, n1 + w), 0u);  // unlinked first
    // Null is accepted both for a list and for a single node, and frees nothing.
    call(func_80044DF0, 0);
    call(func_80045654, 0);
    EXPECT_EQ(freed.size(), 3u);
}

TEST_F(KeyedListTest, ForwardersNeedBothNodes) {
    const std::uint32_t list = make_list({{7, 70}});
    const std::uint32_t node = node_at(list, 0), attached = load_u32(ram, node + 0x18);
    Doubles spy;
    std::vector<std::array<std::uint32_t, 4>> seen;
    TARVO_REPLACE(spy, func_80058DEC, [&](std::uint8_t*, cpu_context* c) {
        seen.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3)});
        set_ret(c, 0);
    });
    // The result for a missing node differs by routine: 0 from func_80045688, kNone from the other
    // three.
    const struct {
        TranslatedFunc f;
        std::uint32_t missing;
    } cases[] = {{func_80045688, 0}, {func_800456C0, kNone}, {func_800456F8, kNone}, {func_80045730, kNone}};
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.f, 0, 0x80150000u, 0x80110000u, 1), c.missing);
        EXPECT_EQ(call(c.f, node, 0, 0x80110000u, 1), c.missing);
    }
    // Neither the store nor the spied routine was reached, so the null checks come before the
    // forwarding.
    EXPECT_TRUE(links.empty() && seen.empty());
    // The forwarder swaps its last two arguments on the way: 0x11 arrives at the stub in a3 and
    // 0x22 in a2, which makes them value A and value B.
    call(func_80045688, node, 0x80150000u, 0x11, 0x22);
    EXPECT_EQ((links[{attached, 0x80150000u}]), (std::pair<std::uint32_t, std::uint32_t>{0x11, 0x22}));  // A = a2, B = a3
    EXPECT_EQ(call(func_800456C0, node, 0x80150000u, 0x0F, 4), 0u);
    // Here only the node is replaced, by its attached list; the other three arguments pass through
    // unchanged and in order.
    EXPECT_EQ(seen, (std::vector<std::array<std::uint32_t, 4>>{{attached, 0x80150000u, 0x0F, 4}}));
    EXPECT_EQ(call(func_800456F8, node, 0x80150000u, 0x80110000u), 0u);
    EXPECT_EQ(load_u32(ram, 0x80110000u), 0x11u);
    EXPECT_EQ(call(func_80045730, node, 0x80150000u, 0x80110004u), 0u);
    EXPECT_EQ(load_u32(ram, 0x80110004u), 0x22u);
    // No entry exists for this target, so the stub's kNone has to come back through the forwarder.
    EXPECT_EQ(call(func_80045730, node, 0x80160000u, 0x80110004u), kNone);
}

TEST_F(KeyedListTest, LinksBetweenKeys) {
    const std::uint32_t list = make_list({{7, 70}, {3, 30}});
    const std::uint32_t from = node_at(list, 0), to = node_at(list, 1);
    // The fifth argument travels on the stack, so a frame is opened for the call. The 0xDEAD in a3
    // is a marker that must not turn up in the stored link.
    auto link = [&](std::uint32_t k1, std::uint32_t k2, std::uint32_t argument) {
        StackFrame outgoing(&ctx, 0x18);
        outgoing.set_arg(ram, 4, argument);
        return call(func_80044FC0, list, k1, k2, 0xDEAD);
    };
    EXPECT_EQ(link(7, 3, 0x55), 0u);
    // The link is stored under the first node's attached list and the second node's address. Value
    // A is the stack argument, 0x55, and value B is the target's key, 3.
    EXPECT_EQ((links[{load_u32(ram, from + 0x18), to}]), (std::pair<std::uint32_t, std::uint32_t>{0x55, 3}));
    EXPECT_EQ(link(7, 4, 1), kNone);
    EXPECT_EQ(link(4, 3, 1), kNone);
    EXPECT_EQ(link(0, 3, 1), kNone);
    // Unknown keys on either side and key 0 all failed without adding an entry.
    EXPECT_EQ(links.size(), 1u);
    store_u32(ram, 0x80110000u, 0);
    // The look-up by two keys delivers value B, so it gives 3 here and not 0x55.
    EXPECT_EQ(call(func_8004504C, list, 7, 3, 0x80110000u), 0u);
    EXPECT_EQ(load_u32(ram, 0x80110000u), 3u);
    EXPECT_EQ(call(func_8004504C, list, 3, 7, 0x80110000u), 0u);  // both nodes exist, no link: nothing stored
    EXPECT_EQ(call(func_8004504C, list, 3, 8, 0x80110000u), kNone);
    EXPECT_EQ(call(func_8004504C, 0, 3, 7, 0x80110000u), kNone);
}

TEST_F(KeyedListTest, RouteTakesTheCheapestLinkToANewNode) {
    const std::uint32_t g = make_list({{1, 10}, {2, 20}, {3, 30}, {4, 40}});
    auto n = [&](int i) { return node_at(g, i); };
    auto link = [&](int a, int b, std::uint32_t word, std::uint32_t cost) {
        links[{load_u32(ram, n(a) + 0x18), n(b)}] = {word, cost};
    };
    link(0, 1, 0xA12, 5);
    link(0, 2, 0xA13, 2);
    link(2, 1, 0xA32, 1);
    link(2, 0, 0xA31, 0);  // back to a visited node: never taken
    link(1, 3, 0xA24, 7);
    link(2, 3, 0xA34, 9);
    // Taken after the graph is built, so that only blocks freed by the search itself are counted.
    const std::size_t before = freed.size();
    const std::uint32_t route = call(func_800450D4, g, 1);
    ASSERT_NE(route, 0u);
    // From key 1 the costs are 5 and 2, so key 3 is next. From there 0 leads back and is skipped,
    // and 1 beats 9, giving key 2. Its only link leads to key 4, where the route ends.
    EXPECT_EQ(keys(route), (std::vector<std::uint32_t>{1, 3, 2, 4}));
    // The route is a new list whose nodes carry the graph nodes' values as well as their keys.
    EXPECT_EQ(load_u32(ram, node_at(route, 1) + 0x10), 30u);
    EXPECT_EQ(keys(g), (std::vector<std::uint32_t>{1, 2, 3, 4}));  // the graph is left alone
    // Each step is linked to the next with the graph link's word.
    const struct {
        int from, to;
        std::uint32_t word;
    } steps[] = {{0, 1, 0xA13}, {1, 2, 0xA32}, {2, 3, 0xA24}};
    for (const auto& s : steps) {
        const auto it = links.find({load_u32(ram, node_at(route, s.from) + 0x18), node_at(route, s.to)});
        ASSERT_NE(it, links.end()) << s.from;
        EXPECT_EQ(it->second.first, s.word);
    }
    // The work area (four words per node) is freed.
    ASSERT_EQ(freed.size(), before + 1);
    // Four nodes of 16 bytes each make 64, a size that no header (12) or node (28) can produce.
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 64u), 1);
}

TEST_F(KeyedListTest, RouteNeedsTheStartNode) {
    const std::uint32_t empty = call(func_80044DC0);
    EXPECT_EQ(call(func_800450D4, empty, 1), 0u);
    EXPECT_EQ(call(func_800450D4, 0, 1), 0u);
    const std::uint32_t g = make_list({{1, 10}, {2, 20}});
    const std::size_t made = sizes.size();
    EXPECT_EQ(call(func_800450D4, g, 5), 0u);
    // The start key is looked up before anything is allocated, so an unknown one costs nothing.
    EXPECT_EQ(sizes.size(), made);
    // A start without links is a route of one node.
    const std::uint32_t route = call(func_800450D4, g, 2);
    EXPECT_EQ(keys(route), std::vector<std::uint32_t>{2});
}

TEST_F(KeyedListTest, TextOfAScriptValue) {
    // Returns an address that contains its argument, so that the result for tag 36 proves the word
    // was passed on.
    TARVO_REPLACE(doubles, func_800BC8E0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80170000u + reg_u32(c, a0)); });
    const struct {
        // The word sits at +0 and the tag at +0xC. Tag 9 returns the word itself, tag 36 converts
        // it through func_800BC8E0, and the other two tags tried give 0.
        std::uint32_t tag, word, want;
    } cases[] = {{9, 0x80120000u, 0x80120000u}, {36, 5, 0x80170005u}, {8, 0x80120000u, 0}, {43, 1, 0}};
    for (const auto& c : cases) {
        store_u32(ram, 0x80110000u, c.word);
        store_u32(ram, 0x8011000Cu, c.tag);
        EXPECT_EQ(call(func_80045770, 0x80110000u), c.want) << c.tag;
    }
    // Only the tag 36 case may reach the converter.
    EXPECT_EQ(doubles.count("func_800BC8E0"), 1u);
}

}  // namespace
