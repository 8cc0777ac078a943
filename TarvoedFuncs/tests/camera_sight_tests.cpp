// Camera line of sight: the segment test over the node's and the target's cells and their
// neighbours, the objects standing in a cell, and the ring of rays of a thick test.
#include <cmath>
#include <map>

#include "collision_fixture.hpp"

namespace {
using namespace collision_test;

constexpr std::uint32_t kGeometry = 0x800BFA42u;

class CameraSightTest : public CollisionTest {
protected:
    std::uint32_t f = 0x80300000u, set3 = 0x80300100u;
    std::uint32_t node = 0x80310000u, target = 0x80311000u;
    std::uint32_t next_cell = 0x80400000u;
    std::map<std::uint32_t, char> names;  // cell -> letter

    std::uint32_t cell(char name) {
        const std::uint32_t c = next_cell, rec = c + 0x10;
        next_cell += 0x100;
        store_u32(ram, c + 0x04, rec);
        names[c] = name;
        return c;
    }
    void neighbours(std::uint32_t c, std::vector<std::uint32_t> list) {
        const std::uint32_t rec = load_u32(ram, c + 0x04), at = c + 0x80;
        for (std::size_t i = 0; i < list.size(); ++i) store_u32(ram, at + 4 * static_cast<std::uint32_t>(i), list[i]);
        store_u32(ram, rec + 0x28, at);
        store_u32(ram, rec + 0x2C, static_cast<std::uint32_t>(list.size()));
    }
    // A scene node standing in cell c (its body's +0x20 word points at the cell's address).
    void place(std::uint32_t n, std::uint32_t c) {
        const std::uint32_t body = n + 0x100, slot = n + 0x200;
        store_u32(ram, n + 0x04, body);
        store_u32(ram, body + 0x20, slot);
        store_u32(ram, slot, c);
    }
    void SetUp() override {
        store_u32(ram, f + 0x0C, set3);
        store_u32(ram, f + 0x1C, node);
    }
    std::string tested(const std::string& fn, int arg) const {
        std::string s;
        for (const Call& c : doubles.calls_of(fn)) s += names.count(c.a[arg]) ? names.at(c.a[arg]) : '?';
        return s;
    }
};

TEST_F(CameraSightTest, EqualPointsAreNeverBlocked) {
    TARVO_REPLACE(doubles, func_800A1A5C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(doubles, func_80047DCC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    EXPECT_EQ(call(func_80047EE0, f, vec(1, 2, 3), vec(1, 2, 3)), 0u);
    EXPECT_TRUE(doubles.calls().empty());
}

// Target cell, own cell, the target's neighbours except the own cell, then the own cell's
// neighbours that are neither the target's cell nor among its neighbours; each cell once.
TEST_F(CameraSightTest, CellsAreTestedInTheirOrderUntilOneBlocks) {
    const std::uint32_t A = cell('A'), B = cell('B'), C = cell('C'), D = cell('D'), E = cell('E');
    neighbours(A, {B, C, D});
    neighbours(B, {A, C, E});
    place(node, A);
    place(target, B);
    store_u32(ram, set3 + 0x68, target);
    store_u16(ram, set3 + 0x72, 0x0010);  // objects left out
    store_u8(ram, kGeometry, 1);
    char blocking = 0;
    std::vector<std::vector<float>> seen;
    TARVO_REPLACE(doubles, func_800A1A5C, [&](std::uint8_t* r, cpu_context* c) {
        seen.push_back(get(reg_u32(c, a0)));
        seen.push_back(get(reg_u32(c, a1)));
        set_ret(c, names.at(reg_u32(c, a2)) == blocking ? 1 : 0);
        (void)r;
    });
    EXPECT_EQ(call(func_80047EE0, f, vec(1.0004f, 2, -3.0009f), vec(2, 2, 3)), 0u);
    EXPECT_EQ(tested("func_800A1A5C", 2), "BACED");
    // The points on the 0.001 grid (truncated toward zero), the direction from them.
    EXPECT_FLOAT_EQ(seen[0][0], 1.0f);
    EXPECT_FLOAT_EQ(seen[0][2], -3.0f);
    EXPECT_FLOAT_EQ(seen[1][0], 1.0f);
    EXPECT_FLOAT_EQ(seen[1][2], 6.0f);
    blocking = 'C';
    EXPECT_EQ(call(func_80047EE0, f, vec(0, 0, 0), vec(1, 1, 1)), 1u);
    EXPECT_EQ(tested("func_800A1A5C", 2), "BACEDBAC");
}

TEST_F(CameraSightTest, WithoutTargetOnlyTheOwnCellAndItsNeighbours) {
    const std::uint32_t A = cell('A'), C = cell('C');
    neighbours(A, {C});
    neighbours(C, {A});
    place(node, A);
    TARVO_REPLACE(doubles, func_80047DCC, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a3), node);
        set_ret(c, 0);
    });
    TARVO_REPLACE(doubles, func_800A1A5C);
    EXPECT_EQ(call(func_80047EE0, f, vec(0, 0, 0), vec(1, 0, 0)), 0u);
    EXPECT_EQ(tested("func_80047DCC", 2), "AC");
    EXPECT_TRUE(doubles.calls_of("func_800A1A5C").empty());  // the geometry is not tested now
}

// The objects of a cell: tested when their channel rank is the node's or bit 25 of their word
// +0x20 is set, and only with a word +0x10.
TEST_F(CameraSightTest, ObjectsOfTheNodesRankBlock) {
    const std::uint32_t c = cell('A'), rec = load_u32(ram, c + 0x04);
    auto channel = [&](std::uint32_t at, std::uint8_t rank) {
        store_u8(ram, at + 0x41, rank);
        return at;
    };
    store_u32(ram, node + 0x04, node + 0x100);
    store_u32(ram, node + 0x100 + 0x14, channel(node + 0x300, 3));
    struct Obj {
        std::uint8_t rank;
        std::uint32_t w20, w10;
        bool tested;
    } objs[] = {{3, 0, 1, true}, {4, 0, 1, false}, {4, 0x02000000u, 1, true}, {3, 0, 0, false}};
    std::uint32_t prev = 0, entries[4];
    for (int i = 3; i >= 0; --i) {
        const std::uint32_t lc = 0x80500000u + 0x1000 * static_cast<std::uint32_t>(i), entry = lc + 0x10, n = lc + 0x40,
                            b = lc + 0x80;
        store_u32(ram, lc + 0x00, entry);
        store_u32(ram, lc + 0x04, prev);
        store_u32(ram, entry + 0x04, n);
        store_u32(ram, n + 0x04, b);
        store_u32(ram, b + 0x14, channel(lc + 0x200, objs[i].rank));
        store_u32(ram, b + 0x20, objs[i].w20);
        store_u32(ram, b + 0x10, objs[i].w10);
        entries[i] = entry;
        prev = lc;
    }
    store_u32(ram, rec + 0x00, prev);
    const std::uint32_t start = vec(1, 1, 1), end = vec(2, 3, 4);
    int answer_at = -1;
    TARVO_REPLACE(doubles, func_800A1A5C, [&](std::uint8_t* r, cpu_context* x) {
        EXPECT_EQ(reg_u32(x, a0), start);
        EXPECT_EQ(get(reg_u32(x, a1)), (std::vector<float>{1, 2, 3}));
        (void)r;
        set_ret(x, reg_u32(x, a2) == (answer_at >= 0 ? entries[answer_at] : 0u) ? 1 : 0);
    });
    EXPECT_EQ(call(func_80047DCC, start, end, c, node), 0u);
    const CallList calls = doubles.calls_of("func_800A1A5C");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].a[2], entries[0]);
    EXPECT_EQ(calls[1].a[2], entries[2]);
    answer_at = 0;
    EXPECT_EQ(call(func_80047DCC, start, end, c, node), 1u);
    EXPECT_EQ(doubles.count("func_800A1A5C"), 3u);  // the walk ends at the first block
}

TEST_F(CameraSightTest, OneRayIsThePlainSegmentTest) {
    const std::uint32_t A = vec(0, 0, 0), B = vec(5, 0, 0);
    TARVO_REPLACE(doubles, func_80047EE0, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), f);
        EXPECT_EQ(reg_u32(c, a1), A);
        EXPECT_EQ(reg_u32(c, a2), B);
        set_ret(c, 1);
    });
    stack({bits(9.0f), 1});
    EXPECT_EQ(call(func_800482F0, f, A, B, bits(7.0f)), 1u);
    EXPECT_EQ(doubles.count("func_80047EE0"), 1u);
}

TEST_F(CameraSightTest, RingCastsRaysAroundTheSegment) {
    struct Case {
        float b[3];
        std::vector<float> first_offset;  // the unit offset of the first ray
    } cases[] = {
        {{4, 0, 0}, {0, -1, 0}},  // d x (0, 0, 1)
        {{0, 0, 4}, {0, 1, 0}},   // along z: d x (1, 0, 0)
    };
    for (const Case& k : cases) {
        Doubles d;
        std::vector<std::vector<float>> starts, ends;
        int blocked_at = 2;
        TARVO_REPLACE(d, func_80047EE0, [&](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), f);
            starts.push_back(get(reg_u32(c, a1)));
            ends.push_back(get(reg_u32(c, a2)));
            set_ret(c, static_cast<int>(starts.size()) == blocked_at ? 1 : 0);
        });
        TARVO_REPLACE(d, func_80068730, [&](std::uint8_t* r, cpu_context* c) {
            // A quarter turn about the segment's direction, as the rotation record gives it.
            const std::uint32_t rot = reg_u32(c, a0);
            EXPECT_FLOAT_EQ(load_f32(r, rot), static_cast<float>(M_PI / 2));
            const std::vector<float> ax = get(rot + 4), x = get(reg_u32(c, a1));
            const std::vector<float> cr{ax[1] * x[2] - ax[2] * x[1], ax[2] * x[0] - ax[0] * x[2], ax[0] * x[1] - ax[1] * x[0]};
            put(reg_u32(c, a2), cr[0], cr[1], cr[2]);
        });
        stack({bits(3.0f), 4});
        const std::uint32_t A = vec(1, 1, 1), B = vec(k.b[0] + 1, k.b[1] + 1, k.b[2] + 1);
        EXPECT_EQ(call(func_800482F0, f, A, B, bits(2.0f)), 1u);
        ASSERT_EQ(starts.size(), 2u);
        const std::vector<float>& o = k.first_offset;
        EXPECT_EQ(starts[0], (std::vector<float>{1 + 2 * o[0], 1 + 2 * o[1], 1 + 2 * o[2]}));
        EXPECT_EQ(ends[0], (std::vector<float>{k.b[0] + 1 + 3 * o[0], k.b[1] + 1 + 3 * o[1], k.b[2] + 1 + 3 * o[2]}));
        EXPECT_EQ(d.count("func_80068730"), 1u);
        blocked_at = 0;
        EXPECT_EQ(call(func_800482F0, f, A, B, bits(2.0f)), 0u);
        EXPECT_EQ(d.count("func_80047EE0"), 6u);  // all four rays of the second call
    }
}
}  // namespace
