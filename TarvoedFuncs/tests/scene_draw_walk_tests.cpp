// The level walk, the object and subtree draws, the visibility walk, the node draw and picking.
#include "scene_fixture.hpp"

namespace {
using namespace scene_test;

constexpr std::uint32_t kFadeFar = 0x800C0A00u, kFadeLength = 0x800C0A04u, kObjectFade = 0x800DCE10u;
constexpr std::uint32_t kPass = 0x02800000u;  // passes the pass test

// Nodes are built in emulated memory, and the doubles record which are drawn and which are on the
// scene stack. The walk under test is real, while the node draw is only noted.
class SceneWalkTest : public SceneTest {
protected:
    const std::uint32_t view = 0x80180000u;
    // Next free address for nodes and boxes. It only moves forward, so structures made during one
    // test do not overlap.
    std::uint32_t next = 0x80100000u;
    std::vector<std::uint32_t> drawn;   // nodes given to the node draw
    std::vector<std::uint32_t> pushed;  // nodes pushed on the scene stack
    void SetUp() override {
        TARVO_REPLACE(doubles, func_800A258C, [this](std::uint8_t*, cpu_context* c) { pushed.push_back(reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, func_800A25A8, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_FALSE(pushed.empty());
            // Each pop must name the node pushed last, so a walk that leaves a subtree without its
            // pop fails at the next one. Tests also check that the stack ends up empty.
            EXPECT_EQ(pushed.back(), reg_u32(c, a0)) << "pops pair with pushes";
            pushed.pop_back();
        });
        TARVO_REPLACE(doubles, func_800A28C8, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), view);
            drawn.push_back(reg_u32(c, a1));
        });
        // The fade globals' accessors.
        TARVO_REPLACE(doubles, func_8007E830, [](std::uint8_t* r, cpu_context* c) { set_ret_f32(c, load_f32(r, kFadeFar)); });
        // The accessors work on real memory, so a test can see the values in force during a draw
        // as well as those put back afterwards.
        TARVO_REPLACE(doubles, func_8007E848, [](std::uint8_t* r, cpu_context* c) { set_ret_f32(c, load_f32(r, kFadeLength)); });
        TARVO_REPLACE(doubles, func_8007E83C, [](std::uint8_t* r, cpu_context* c) { store_f32(r, kFadeFar, f12_f32(c)); });
        TARVO_REPLACE(doubles, func_8007E854, [](std::uint8_t* r, cpu_context* c) { store_f32(r, kFadeLength, f12_f32(c)); });
        stub_all({SCENE_S(func_80087BE8), SCENE_S(func_800874EC), SCENE_S(func_80087538)});
        TARVO_REPLACE(doubles, func_80033210, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
        TARVO_REPLACE(doubles, func_800331D8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
        store_f32(ram, kObjectFade, 1.0f);
    }
    // The word at +0x2C is checked against the walk's mask. The default passes, and a test can add
    // further bits.
    std::uint32_t level_node(std::uint32_t render = kPass) {
        const std::uint32_t n = make_node(next);
        next += 0x100;
        store_u32(ram, n + 0x2C, render);
        return n;
    }
    // An object node: payload -> { +4 object record }.
    std::uint32_t object_node(std::uint32_t render = kPass) {
        const std::uint32_t n = level_node(render);
        // Kind 2 makes this an object node. Payload and object record sit inside the node's own
        // 0x100 bytes, at +0xA0 and +0xC0, so they need no allocation of their own.
        store_u32(ram, n, 2);
        const std::uint32_t payload = n + 0xA0, obj = n + 0xC0;
        store_u32(ram, n + 4, payload);
        store_u32(ram, payload + 4, obj);
        store_u8(ram, obj + 0x25, 0x04);
        return n;
    }
    std::uint32_t obj(std::uint32_t n) { return n + 0xC0; }
    // The minimum corner comes first and the maximum 12 bytes later, 24 bytes in all.
    std::uint32_t box(float lo, float hi) {
        const std::uint32_t b = next;
        next += 0x40;
        put_vec(b, lo, lo, lo);
        put_vec(b + 12, hi, hi, hi);
        return b;
    }
};

TEST_F(SceneWalkTest, LevelWalkCullsChildrenByTheirMovedBoxes) {
    const std::uint32_t root = level_node(), culled = level_node(), seen = level_node(), unbounded = level_node(),
                        forced = level_node(), grandchild = level_node();
    for (std::uint32_t c : {culled, seen, unbounded, forced}) add_child(root, c);
    add_child(forced, grandchild);
    store_u32(ram, culled + 0x34, box(0, 1));
    store_u32(ram, seen + 0x34, box(0, 1));
    store_u32(ram, forced + 0x34, box(0, 1));
    store_u32(ram, grandchild + 0x34, box(0, 1));
    // Flag 0x200 keeps the walk going below a node whose own box was culled.
    store_u32(ram, forced + 0x30, 0x200);
    // The boxes are stored in local space. The translation moves this one from 0..1 to 100..101,
    // the only range the double accepts.
    put_transform(seen + 0x40, 2, 100.0f, 0, 0);
    std::vector<std::uint32_t> codes_in;
    TARVO_REPLACE(doubles, func_8007EFB4, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), view);
        // The code passed in comes from the parent, so recording it shows what each level hands
        // down.
        codes_in.push_back(reg_u32(c, a3));
        const float minx = load_f32(r, reg_u32(c, a1)), maxx = load_f32(r, reg_u32(c, a2));
        // The moved box of `seen` is visible, everything else culled.
        set_ret(c, minx == 100.0f && maxx == 101.0f ? 0x41u : 0u);
    });
    call(func_800A01BC, view, root, 0xFFFFFFFFu, 0x40);
    EXPECT_EQ(drawn, (std::vector<std::uint32_t>{root, seen, unbounded}))
        << "the forced child is walked with code 0 and so not drawn";
    // The first three are the root's children that have a box, tested with the root's code. The
    // grandchild gets 0, the result of its culled parent. The node without a box causes no test.
    EXPECT_EQ(codes_in, (std::vector<std::uint32_t>{0x40, 0x40, 0x40, 0}));
    EXPECT_TRUE(pushed.empty());
    // A mask that filters the pass bits draws nothing.
    drawn.clear();
    // With mask 0 no render word can pass, even though the code and the boxes are the same as
    // before.
    call(func_800A01BC, view, root, 0, 0x40);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(SceneWalkTest, ObjectWithOwnFadeDistancesDrawsWithThemAndRestoresTheGlobals) {
    const std::uint32_t n = object_node(kPass | 0x8);
    const std::uint32_t child = level_node(), object_child = object_node();
    add_child(n, child);
    add_child(n, object_child);
    store_u32(ram, obj(n) + 0x20, 0x200000 | 0x800);
    // These two bytes are the object's own fade range. The far distance is the second, 80, and the
    // length their difference, 80 - 70 = 10.
    store_u8(ram, obj(n) + 0x26, 70);
    store_u8(ram, obj(n) + 0x27, 80);
    store_f32(ram, kFadeFar, 0.0f);
    // The globals start from values unlike the object's, so both the change during the draw and
    // the restoring after it can be seen.
    store_f32(ram, kFadeLength, 33.0f);
    float far_at_draw = -1, len_at_draw = -1;
    std::uint32_t render_at_draw = 0, flags_at_draw = 0;
    // The changes last only while the object draws, so they have to be sampled from inside this
    // call.
    TARVO_REPLACE(doubles, func_8008DB04, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), n);
        EXPECT_EQ(reg_u32(c, a1), view);
        far_at_draw = load_f32(r, kFadeFar);
        len_at_draw = load_f32(r, kFadeLength);
        render_at_draw = load_u32(r, n + 0x2C);
        flags_at_draw = load_u32(r, n + 0x30);
    });
    store_f32(ram, kObjectFade, 0.5f);
    call(func_800A046C, view, n, 0xFFFFFFFFu, 127);
    EXPECT_EQ(far_at_draw, 80.0f);
    EXPECT_EQ(len_at_draw, 10.0f);
    EXPECT_EQ(render_at_draw, kPass) << "bit 0x8 is cleared while the object draws";
    // The flag is set for the draw only. With an object fade of 0.5 the node carries 0x10000 here
    // and is back to 0 afterwards.
    EXPECT_EQ(flags_at_draw, 0x10000u);
    EXPECT_EQ(load_f32(ram, kFadeFar), 0.0f);
    EXPECT_EQ(load_f32(ram, kFadeLength), 33.0f);
    EXPECT_EQ(load_u32(ram, n + 0x2C), kPass | 0x8);
    EXPECT_EQ(load_u32(ram, n + 0x30), 0u);
    // Only the 0x800 bit goes. The bit 0x200000 stays, so the object keeps its own distances for
    // the next draw.
    EXPECT_EQ(load_u32(ram, obj(n) + 0x20), 0x200000u) << "drawn: 0x800 cleared";
    // Bit 0x20 is added to the 0x04 that was already there.
    EXPECT_EQ(load_u8(ram, obj(n) + 0x25), 0x24u);
    EXPECT_EQ(drawn, std::vector<std::uint32_t>{child}) << "object children are left to their own draw";
    EXPECT_TRUE(pushed.empty());
}

TEST_F(SceneWalkTest, ObjectVisibilityDecidesTheMark) {
    const std::uint32_t sphere = box(0, 0);
    // A sphere needs a centre and a radius, so the fourth float of the zero box becomes the
    // radius.
    store_f32(ram, sphere + 12, 2.0f);
    // Level 0 means culled. A visible object without children is still marked as drawn, but the
    // model call is left out.
    struct Case {
        std::uint32_t level_back, children;
        bool marked_drawn, model;
    } cases[] = {{0, 1, false, false}, {5, 1, true, true}, {5, 0, true, false}};
    // The double captures both variables by reference, and each case sets them before its call.
    std::uint32_t n = 0, level_back = 0;
    TARVO_REPLACE(doubles, func_8007EF44, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), sphere);
        EXPECT_EQ(reg_u32(c, a2), fbits(2.0f));
        EXPECT_EQ(reg_u32(c, a3), n + 0x40);
        // The level is the fifth argument and so lies on the stack. It is the 9 given to the
        // object draw.
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), 9u) << "the current level";
        set_ret(c, level_back);
    });
    TARVO_REPLACE(doubles, func_8008DB04);
    for (const Case& k : cases) {
        n = object_node();
        level_back = k.level_back;
        store_u32(ram, n + 0x34, sphere);
        if (k.children != 0) add_child(n, level_node());
        // Bit 0x20 is set beforehand, so the culled case has to clear it actively.
        store_u8(ram, obj(n) + 0x25, 0x24);
        // Calls pile up over the cases, so the check compares the count from before with the one
        // after.
        const std::size_t models = doubles.count("func_8008DB04");
        call(func_800A046C, view, n, 0xFFFFFFFFu, 9);
        // The two marks run opposite ways: a drawn object has 0x800 clear and 0x20 set, a culled
        // one the reverse.
        EXPECT_EQ((load_u32(ram, obj(n) + 0x20) & 0x800u) == 0, k.marked_drawn);
        EXPECT_EQ((load_u8(ram, obj(n) + 0x25) & 0x20u) != 0, k.marked_drawn);
        EXPECT_EQ(doubles.count("func_8008DB04") != models, k.model);
    }
}

TEST_F(SceneWalkTest, ActiveTableNodesAreSkippedWithTheirSubtree) {
    const std::uint32_t n = object_node(), sub = level_node();
    // Flag 0x20 makes both walks return before they push the node.
    store_u32(ram, n + 0x30, 0x20);
    store_u32(ram, sub + 0x30, 0x20);
    call(func_800A046C, view, n, 0, 127);
    call(func_800A032C, view, sub, 0xFFFFFFFFu);
    EXPECT_TRUE(doubles.calls_of("func_800A258C").empty());
    // The word stays 0, so a skipped object does not even get the 0x800 that a culled one
    // receives.
    EXPECT_EQ(load_u32(ram, obj(n) + 0x20), 0u);
}

TEST_F(SceneWalkTest, VisibilityPassMarksRootsAndSkipsObjectChildren) {
    const std::uint32_t root = object_node(), leafless = object_node(), part = level_node(), nested = object_node();
    add_child(root, part);
    add_child(root, nested);
    add_child(nested, level_node());
    // The pass takes its roots from a table of pointers, 4 bytes apart, and their number from a
    // separate word.
    store_u32(ram, 0x800E6230u, root);
    store_u32(ram, 0x800E6234u, leafless);
    store_u32(ram, 0x800C4610u, 2);
    // An arbitrary pattern shows that the word is left alone entirely, not rewritten with similar
    // marks.
    store_u32(ram, obj(leafless) + 0x20, 0x1234);
    TARVO_REPLACE(doubles, func_800A0F58, [this](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), view); });
    stub_all({SCENE_S(func_800875C0), SCENE_S(func_800875B0)});
    store_u8(ram, 0x800C3CFCu, 1);
    EXPECT_EQ(call(func_800A0BEC, view, 0xFFFFFFFFu), 1u);
    EXPECT_EQ(load_u8(ram, obj(root) + 0x25), 0x24u);
    EXPECT_EQ(load_u32(ram, obj(leafless) + 0x20), 0x1234u) << "an object without children is left unmarked";
    // Of the root's two children only the plain node is drawn. The nested object is left out along
    // with the node below it.
    EXPECT_EQ(drawn, std::vector<std::uint32_t>{part});
    EXPECT_EQ(load_u8(ram, obj(nested) + 0x25), 0x04u) << "object children are not entered";
    // The byte was 1 before the call and must be 1 again when the pass returns.
    EXPECT_EQ(load_u8(ram, 0x800C3CFCu), 1u);
    EXPECT_EQ(doubles.count("func_800875B0"), 1u);
    EXPECT_TRUE(pushed.empty());
}

// ---------------------------------------------------------------------------------------

class NodeDrawTest : public SceneTest {
protected:
    const std::uint32_t n = 0x80100000u, dc = 0x80180000u, model = 0x80190000u;
    std::vector<float> alphas;
    void SetUp() override {
        make_node(n, 8, 0x80100200u);
        // For kind 8 the payload's first word points to the model, so the draw has to follow one
        // more pointer.
        store_u32(ram, 0x80100200u, model);
        // The alpha in force before a draw is 200, the value that must be set again at the end.
        TARVO_REPLACE(doubles, func_80087BD0, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, 200.0f); });
        TARVO_REPLACE(doubles, func_8007E890, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, 0.5f); });
        TARVO_REPLACE(doubles, func_80087B2C, [this](std::uint8_t*, cpu_context* c) { alphas.push_back(f12_f32(c)); });
        stub_all({SCENE_S(func_80092E14), SCENE_S(func_80093634), SCENE_S(func_8008D818)});
    }
};

TEST_F(NodeDrawTest, FadingNodesBelowTwentyAreNotDrawn) {
    store_u32(ram, n + 0x30, 0x10000);
    // Just under the limit nothing is called, not even the read of the current alpha. At exactly
    // 20 the node draws.
    store_f32(ram, n + 0x38, 19.9f);
    call(func_800A28C8, dc, n, 7);
    EXPECT_TRUE(doubles.calls().empty());
    store_f32(ram, n + 0x38, 20.0f);
    store_u32(ram, n + 0x2C, 0x4000);
    call(func_800A28C8, dc, n, 7);
    // The node's fade of 20 times the factor 0.5 gives alpha 10 for the draw, and then the saved
    // 200 returns.
    EXPECT_EQ(alphas, (std::vector<float>{10.0f, 200.0f}));
    // The order matters: the old alpha is read before the new one is set, both effect calls
    // precede the draw, and the restore comes last.
    EXPECT_EQ(names(), (std::vector<std::string>{"func_80087BD0", "func_8007E890", "func_80087B2C", "func_80092E14",
                                                 "func_80093634", "func_8008D818", "func_80087B2C"}));
    const Call draw = doubles.calls_of("func_8008D818")[0];
    EXPECT_EQ(draw.a[0], dc);
    EXPECT_EQ(draw.a[1], model);
    EXPECT_EQ(draw.a[2], 7u);
    EXPECT_EQ(doubles.calls_of("func_80092E14")[0].a[0], model);
    EXPECT_EQ(load_u8(ram, 0x800C3D52u), 0u);
}

TEST_F(NodeDrawTest, CreationFlagsSkipTheEffectsAndEmptyNodesDrawNothing) {
    // With every render bit set the two effect calls are left out, while the model itself is still
    // drawn.
    store_u32(ram, n + 0x2C, 0xFFFFFFFFu);
    store_f32(ram, n + 0x38, 255.0f);
    call(func_800A28C8, dc, n, 0);
    EXPECT_EQ(doubles.count("func_80092E14") + doubles.count("func_80093634"), 0u);
    EXPECT_EQ(doubles.count("func_8008D818"), 1u);
    EXPECT_EQ(load_u8(ram, 0x800C3D52u), 0u);
    store_u32(ram, n, 1);
    // Cleared so that back() can only find a value set by the next call.
    alphas.clear();
    call(func_800A28C8, dc, n, 0);
    EXPECT_EQ(doubles.count("func_8008D818"), 1u);
    // A kind with nothing to draw still goes through the alpha change, so the restore must not
    // depend on a draw.
    EXPECT_EQ(alphas.back(), 200.0f) << "the saved alpha is put back";
    // Kind bit 0x80: the payload itself is drawn.
    store_u32(ram, n, 0x80);
    store_u32(ram, n + 0x2C, 0);
    call(func_800A28C8, dc, n, 0);
    // The draw receives the payload's address itself, not the model pointer stored in its first
    // word.
    EXPECT_EQ(doubles.calls_of("func_8008D818").back().a[1], 0x80100200u);
    EXPECT_EQ(load_u8(ram, 0x800C3D52u), 1u);
}

// ---------------------------------------------------------------------------------------

class PickTest : public SceneTest {
protected:
    const std::uint32_t p = 0x80108000u, d = 0x80108010u;
    std::vector<std::uint32_t> tested;
    void SetUp() override {
        stub_word_read();
        put_vec(p, 0, 0, 10);
        put_vec(d, 0, 0, -20);
        TARVO_REPLACE(doubles, func_80061B78, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 0x800CB768u);
            // The position is subtracted from the start point: 10 - 1 = 9 for the nodes that
            // mesh() places at z = 1.
            EXPECT_EQ(load_f32(r, 0x800CB768u + 8), 10.0f - 1.0f) << "the start in the node's space (position only)";
            tested.push_back(reg_u32(c, a2));
            // Only the shape 0x80170000 counts as hit, so a test chooses hits and misses through
            // the shape it gives a node.
            set_ret(c, reg_u32(c, a2) == 0x80170000u ? 1u : 0u);
        });
        // The box test misses by default. Nodes without a box must therefore get through without
        // relying on its answer.
        TARVO_REPLACE(doubles, func_8005E5CC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    }
    // A mesh-instance node at z = 1 whose payload's first word is `shape`.
    std::uint32_t mesh(std::uint32_t at, std::uint32_t shape) {
        // The payload sits at +0xA0 inside the node's own space, so nodes 0x200 apart do not
        // overlap.
        make_node(at, 8, at + 0xA0);
        store_u32(ram, at + 0xA0, shape);
        put_transform(at + 0x40, 2, 0, 0, 1.0f);
        store_u32(ram, at + 0x30, 0x4);
        return at;
    }
};

TEST_F(PickTest, UnboundedNodesPassAndObjectChildrenAreNotVisited) {
    const std::uint32_t root = mesh(0x80100000u, 0x80160000u), object = mesh(0x80100200u, 0x80170000u),
                        hit = mesh(0x80100400u, 0x80170000u);
    store_u32(ram, object, 2);
    TARVO_REPLACE(doubles, func_8002E164, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80170000u); });
    add_child(root, object);
    // The object child has a shape that would be hit, so a result of 0 proves that the walk passed
    // it by.
    EXPECT_EQ(call(func_800A1A5C, p, d, root), 0u);
    EXPECT_EQ(tested, std::vector<std::uint32_t>{0x80160000u});
    add_child(root, hit);
    // The new child has the same shape as the object but is a plain mesh, and this time the walk
    // finds it.
    EXPECT_EQ(call(func_800A1A5C, p, d, root), 1u);
    // Given directly, an object node is tested.
    EXPECT_EQ(call(func_800A1A5C, p, d, object), 1u);
    EXPECT_EQ(doubles.calls_of("func_8002E164").at(0).a[0], 3u);
}

TEST_F(PickTest, AMissedBoxStopsTheSubtreeUnlessFlag0x200) {
    const std::uint32_t root = mesh(0x80100000u, 0x80160000u), child = mesh(0x80100200u, 0x80170000u);
    add_child(root, child);
    const std::uint32_t b = 0x80108100u;
    // The corners differ on each axis, so a mixed-up component shows. With the position (10, 20,
    // 1) the minimum (-1, -2, -3) becomes (9, 18, -2).
    put_vec(b, -1, -2, -3);
    put_vec(b + 12, 4, 5, 6);
    store_u32(ram, root + 0x34, b);
    // The value is the 0x4 from mesh() plus 0x10. The second half of the test adds 0x200 and
    // leaves the rest alone.
    store_u32(ram, root + 0x30, 0x14);
    put_transform(root + 0x40, 2, 10, 20, 1.0f);
    TARVO_REPLACE(doubles, func_8005E5CC, [this](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), p);
        EXPECT_EQ(reg_u32(c, a1), d);
        EXPECT_EQ(reg_u32(c, a2), 0x800CB740u);
        EXPECT_EQ(reg_u32(c, a3), 0x800CB74Cu);
        EXPECT_EQ(vec(0x800CB740u), (std::vector<float>{9, 18, -2})) << "box min plus the position";
        EXPECT_EQ(vec(0x800CB74Cu), (std::vector<float>{14, 25, 7})) << "box max plus the position";
        set_ret(c, 0);
    });
    EXPECT_EQ(call(func_800A1A5C, p, d, root), 0u);
    // A missed box saves the root's own shape test as well as those of its children.
    EXPECT_TRUE(tested.empty());
    store_u32(ram, root + 0x30, 0x214);
    EXPECT_EQ(call(func_800A1A5C, p, d, root), 1u);
    // With 0x200 set the root's shape is still left out, because its box was missed, but the child
    // is visited and gives the hit.
    EXPECT_EQ(tested, std::vector<std::uint32_t>{0x80170000u});
}

}  // namespace
