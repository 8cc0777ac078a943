// The entity instance pool and the template list: building the pool, registering and
// maintaining templates, spawning into the first free slot, releasing by handle, the
// per-frame pass that frees released slots, and the composition of two transform records.
#include "modes_fixture.hpp"

#include "tarvo/overlays.hpp"
#include "tarvoed/tables.hpp"

namespace {
using namespace modes_test;
namespace ov = tarvo::overlays;

// The pool is three parallel arrays indexed by slot number: 60-byte slots, 44-byte cache rows and
// 4-byte tags. The template list header holds the first node, the last node and the count, in that
// order.
constexpr std::uint32_t kCount = 0x800BF674u, kTemplates = 0x800BF678u, kSlots = 0x800BF684u, kCache = 0x800BF688u,
                        kTags = 0x800BF68Cu, kOps = 0x800BF550u, kStamp = 0x800EB84Cu, kWorld = 0x800E1A80u,
                        kChannel = 0x800EBA54u, kClock = 0x800E1BC4u;

// A heap double: blocks handed out one after another from a zeroed area, sizes recorded.
class InstancePoolTest : public ModesTest {
protected:
    std::uint32_t next_block = 0x80200000u;
    std::vector<std::uint32_t> sizes;
    // This is not part of a common set-up because some tests build the pool by hand, and one swaps
    // in a heap that fails.
    void stub_heap() {
        TARVO_REPLACE(doubles, func_8002E598, [this](std::uint8_t*, cpu_context* c) {
            const std::uint32_t size = reg_u32(c, a0);
            sizes.push_back(size);
            set_ret(c, next_block);
            next_block += (size + 15) & ~15u;
        });
    }
    // The base is read from memory on each call, so the helper follows whatever the build or
    // set_pool stored there. With set_pool, slot(2) is 0x80100000 + 120.
    std::uint32_t slot(std::uint32_t i) const { return load_u32(ram, kSlots) + 60 * i; }
    std::uint32_t tag(std::uint32_t i) const { return load_u32(ram, load_u32(ram, kTags) + 4 * i); }
    // An entity at e with its info at info and handle h.
    void make_entity(std::uint32_t e, std::uint32_t info, std::uint32_t h) {
        store_u32(ram, e + 4, info);
        store_u32(ram, info + 4, h);
    }
    // Only the count and the three array pointers are set. Slots, cache rows and tags stay zero
    // until a test fills them, so an untouched slot has no entity and counts as free.
    void set_pool(std::uint32_t count) {
        store_u32(ram, kCount, count);
        store_u32(ram, kSlots, 0x80100000u);
        store_u32(ram, kCache, 0x80110000u);
        store_u32(ram, kTags, 0x80118000u);
    }
    void add_template(std::uint32_t node, std::uint32_t e, std::uint32_t handle) {
        store_u32(ram, node + 0x0C, handle);
        store_u32(ram, node + 0x10, e);
        const std::uint32_t last = load_u32(ram, kTemplates + 4);
        store_u32(ram, node + 4, last);
        store_u32(ram, node + 8, kTemplates);
        // The first-node word of the header and the next word of a node both sit at offset 0, so
        // one store covers the empty and the non-empty list. The old last node must be read before
        // the header is updated.
        store_u32(ram, last != 0 ? last : kTemplates, node);
        store_u32(ram, kTemplates + 4, node);
        store_u32(ram, kTemplates + 8, load_u32(ram, kTemplates + 8) + 1);
    }
};

// The count is left at 0, so the build must return before its first allocation and leave the slot
// pointer at 0.
TEST_F(InstancePoolTest, BuildDoesNothingWithoutSlots) {
    stub_heap();
    stub_all(doubles, {MODES_S(func_800A2278), MODES_S(func_8003E470)});
    call(func_8003E4DC);
    EXPECT_TRUE(doubles.calls().empty());
    EXPECT_EQ(load_u32(ram, kSlots), 0u);
}

TEST_F(InstancePoolTest, BuildKeepsTheStartUpComponentsInTheCacheAndEmptiesTheEntity) {
    stub_heap();
    store_u32(ram, kCount, 2);
    TARVO_REPLACE(doubles, func_800A2278, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80100000u); });
    // The components come from the three constructors; the second slot's entity fails.
    int made = 0;
    // Each constructor leaves its product in the entity word for its own component: info at +4,
    // component 0 at +0 and component 3 at +0xC. The cache row has to repeat exactly these
    // offsets.
    TARVO_REPLACE(doubles, func_80035848, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0) + 4, 0x80180000u); });
    TARVO_REPLACE(doubles, func_8002E840, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0), 0x80190000u); });
    TARVO_REPLACE(doubles, func_8002F258, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0) + 0xC, 0x801A0000u); });
    TARVO_REPLACE(doubles, func_80035F14);
    // This fill really writes, because the test later reads the entity back as zeros. A recording
    // double would leave the constructors' pointers in it.
    TARVO_REPLACE(doubles, func_800162C0, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, static_cast<std::uint8_t>(reg_u32(c, a1)));
    });
    sizes.clear();
    // After the three arrays, the heap answers 0 for the second entity.
    TARVO_REPLACE(doubles, func_8002E598, [&](std::uint8_t*, cpu_context* c) {
        sizes.push_back(reg_u32(c, a0));
        // The first two requests are the arrays. The size check alone would not do for a pool of
        // one slot, whose cache row is 44 bytes as well.
        const bool entity = sizes.size() > 2 && reg_u32(c, a0) == 44;
        if (entity && ++made == 2) return set_ret(c, 0);
        set_ret(c, next_block);
        next_block += 0x100;
    });
    call(func_8003E4DC);
    EXPECT_EQ(calls_of("func_800A2278")[0].a[0], 2u);
    // For two slots the cache takes 2 * 44 = 88 bytes and the tags 2 * 4 = 8, followed by the
    // first entity with its eleven words, 44 bytes.
    EXPECT_EQ((std::vector<std::uint32_t>(sizes.begin(), sizes.begin() + 3)), (std::vector<std::uint32_t>{88, 8, 44}));
    const std::uint32_t cache = load_u32(ram, kCache), e = load_u32(ram, slot(0) + 4);
    EXPECT_EQ(load_u32(ram, slot(0)), 2u);
    // The slot points 0x18 bytes into component 0, the same place where a spawn stores the
    // caller's 22-word record.
    EXPECT_EQ(load_u32(ram, slot(0) + 0x20), 0x80190000u + 0x18);
    EXPECT_EQ(load_u32(ram, cache + 0), 0x80190000u);
    EXPECT_EQ(load_u32(ram, cache + 4), 0x80180000u);
    EXPECT_EQ(load_u32(ram, cache + 0xC), 0x801A0000u);
    for (std::uint32_t w = 0; w < 44; w += 4) EXPECT_EQ(load_u32(ram, e + w), 0u) << w;
    // The entity's info was stamped before the entity was emptied.
    EXPECT_EQ(load_u32(ram, 0x80180000u), 0xFFFFFFFFu);
    // A slot that is not in use carries the bare base 0x10000. The slot number is added at the
    // spawn, and releasing takes it off again.
    EXPECT_EQ(load_u32(ram, 0x80180000u + 4), 0x10000u);
    const auto link = calls_of("func_80035F14");
    ASSERT_EQ(link.size(), 1u);
    EXPECT_EQ(link[0].a[0], 0x80180000u);
    EXPECT_EQ(link[0].a[1], slot(0));
    // A slot whose entity could not be allocated is marked 1 instead of 2, keeps a null entity
    // pointer and is not linked.
    EXPECT_EQ(load_u32(ram, slot(1)), 1u);
    EXPECT_EQ(load_u32(ram, slot(1) + 4), 0u);
}

TEST_F(InstancePoolTest, TemplatesAreRegisteredMaintainedAndRecognised) {
    stub_heap();
    const std::uint32_t e1 = 0x80150000u, e2 = 0x80150100u, e3 = 0x80150200u;
    make_entity(e1, 0x80160000u, 7);
    make_entity(e2, 0x80160100u, 9);
    make_entity(e3, 0x80160200u, 0x10003);
    // A null entity is ignored before a node is allocated, so the size record stays empty.
    call(func_8003E6D8, 0);
    EXPECT_TRUE(sizes.empty());
    call(func_8003E6D8, e1);
    call(func_8003E6D8, e2);
    const std::uint32_t n1 = load_u32(ram, kTemplates), n2 = load_u32(ram, kTemplates + 4);
    EXPECT_EQ(load_u32(ram, kTemplates + 8), 2u);
    EXPECT_EQ(load_u32(ram, n1), n2);
    EXPECT_EQ(load_u32(ram, n2 + 4), n1);
    EXPECT_EQ(load_u32(ram, n2 + 8), kTemplates);
    EXPECT_EQ(load_u32(ram, n2 + 0xC), 9u);
    EXPECT_EQ(load_u32(ram, n2 + 0x10), e2);
    // A node has five words: next, previous, list header, handle and entity.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{20, 20}));

    // Handles below 0x10000 belong to templates. The third entity has 0x10003, so it is no
    // template, yet it is recognised without being in the list.
    const struct {
        std::uint32_t e;
        std::uint32_t is_template, known;
    } cases[] = {{e1, 1, 1}, {e2, 1, 1}, {e3, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(call(func_8003E934, c.e), c.is_template);
        EXPECT_EQ(call(func_8003E948, c.e), c.known);
    }
    // With handle 8 the entity leaves the instance range, and no registered node has that handle,
    // so it becomes unknown.
    store_u32(ram, 0x80160200u + 4, 8);
    EXPECT_EQ(call(func_8003E948, e3), 0u);

    TARVO_REPLACE(doubles, func_8002B418);
    // The value is passed on to each registered template in list order.
    call(func_8003E8E8, 3);
    const auto applied = calls_of("func_8002B418");
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].a[0], e1);
    EXPECT_EQ(applied[0].a[1], 3u);
    EXPECT_EQ(applied[1].a[0], e2);

    // Maintenance keeps the templates whose test answers non-zero in its low byte.
    TARVO_REPLACE(doubles, func_80034E48, [&](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == e1 ? 0x100u : 0x101u); });
    TARVO_REPLACE(doubles, func_8002B548);
    call(func_8003E800);
    ASSERT_EQ(calls_of("func_8002B548").size(), 1u);
    EXPECT_EQ(calls_of("func_8002B548")[0].a[0], e2);
    EXPECT_EQ(calls_of("func_8002B548")[0].a[1], 1u);
    // The list must close up after the first node is dropped: the head moves to the second node,
    // whose previous link becomes 0, and the count falls to 1. The dropped node also loses its
    // entity word.
    EXPECT_EQ(load_u32(ram, kTemplates), n2);
    EXPECT_EQ(load_u32(ram, kTemplates + 8), 1u);
    EXPECT_EQ(load_u32(ram, n1 + 0x10), 0u);
    EXPECT_EQ(load_u32(ram, n2 + 4), 0u);
}

// Spawns go through the component operations of the game data (looked up by address).
class SpawnTest : public InstancePoolTest {
protected:
    // The operations are reached through addresses kept in game memory, so those addresses must
    // resolve to functions before a spawn runs. The tables are registered first, then the sections
    // are prepared, and only then is the section loaded.
    static void SetUpTestSuite() {
        ov::reset_for_tests();
        tarvoed::register_code_tables();
        ov::prepare_sections();
        ov::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);
    }
    static constexpr std::uint32_t kCopy = 0x80027970u, kCreate = 0x8002A9A0u, kNotify = 0x80029230u;
    const std::uint32_t t = 0x80150000u, tinfo = 0x80160000u, owner = 0x80170000u, tagnode = 0x80171000u;
    const std::uint32_t block = 0x80172000u, comp0 = 0x80173000u, attach = 0x80174000u;
    // One shared log for copy, create and notify, so that their order relative to each other can
    // be checked.
    std::vector<std::string> ops;
    void SetUp() override {
        stub_reports();
        set_pool(3);
        // There is one 24-byte table entry for each of the eleven entity words, with copy at +0,
        // create at +8 and notify at +0x10.
        for (std::uint32_t i = 0; i < 11; ++i) {
            store_u32(ram, kOps + 24 * i, kCopy);
            store_u32(ram, kOps + 24 * i + 8, kCreate);
            store_u32(ram, kOps + 24 * i + 0x10, kNotify);
        }
        make_entity(t, tinfo, 42);
        // The template has only words 0, 1 and 3 set. Its other words are null, and the copies
        // must skip them.
        store_u32(ram, t + 0, 0x80175000u);
        store_u32(ram, t + 0xC, 0x80176000u);
        add_template(0x80177000u, t, 42);
        // Slot 0 is tagged, slot 1 still linked: slot 2 is the first free one.
        store_u32(ram, load_u32(ram, kTags), 0x80178000u);
        // A slot is free only when both its tag and its link at +0x14 are zero. Slot 0 fails the
        // first condition and slot 1 the second, so the search must test both.
        store_u32(ram, slot(1) + 0x14, 0x80179000u);
        const std::uint32_t s = 0x80140000u, sinfo = 0x80141000u;
        store_u32(ram, slot(2) + 4, s);
        store_u32(ram, sinfo + 4, 0x10000);
        store_u32(ram, s + 0x20, 0x80142000u);
        store_u32(ram, slot(2) + 0x24, 0x80143000u);
        store_u32(ram, slot(2) + 0x20, 0x80144000u);
        // A non-zero value here shows that the spawn clears the word and does not rely on a fresh
        // slot.
        store_u32(ram, slot(2) + 0x30, 0xFFu);
        store_u32(ram, owner + 0x24, 0x80145000u);
        // The cache already holds component 0; component 3 is made at the spawn.
        store_u32(ram, load_u32(ram, kCache) + 44 * 2, comp0);
        // Word 3 of this row stays 0, so only component 3 needs the create operation; components 0
        // and 1 are taken from the cache.
        store_u32(ram, load_u32(ram, kCache) + 44 * 2 + 4, sinfo);
        store_u32(ram, comp0 + 0x14, 0x80146000u);
        store_u32(ram, comp0 + 0x04, 0x80147000u);
        store_u8(ram, 0x80148000u + 3, 6);
        // 22 words make one 88-byte transform record. Each word has its own value, so a shifted or
        // short copy shows up.
        for (std::uint32_t w = 0; w < 22; ++w) store_u32(ram, block + 4 * w, 0x100 + w);
        store_u32(ram, kStamp, 0x55);
        store_u32(ram, kClock, 1234);
        store_u32(ram, kWorld, 0x80149000u);
        store_u32(ram, tagnode + 4, 0x8014A000u);

        TARVO_REPLACE(doubles, func_80027970, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), t);
            ops.push_back("copy " + std::to_string(reg_u32(c, a0)));
        });
        TARVO_REPLACE(doubles, func_8002A9A0, [this](std::uint8_t* r, cpu_context* c) {
            // Create receives the cache row and not a single word: slot 2 starts at 2 * 44 = 88.
            // It leaves the new component in the row at +0xC, and the spawn takes it from there.
            EXPECT_EQ(reg_u32(c, a0), load_u32(r, kCache) + 88);
            store_u32(r, reg_u32(c, a0) + 0xC, 0x8014B000u);
            ops.push_back("create");
        });
        TARVO_REPLACE(doubles, func_80029230, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), 5u);
            ops.push_back("notify " + std::to_string(reg_u32(c, a0)));
        });
        stub_all(doubles, {MODES_S(func_80035F14), MODES_S(func_8007B4E4), MODES_S(func_80035368), MODES_S(func_8002F1A8)});
        TARVO_REPLACE(doubles, func_80035370, [this](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == tagnode ? tagnode : 0); });
        TARVO_REPLACE(doubles, func_8009E338, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        TARVO_REPLACE(doubles, func_8009E408, [this](std::uint8_t*, cpu_context* c) { set_ret(c, attach); });
        TARVO_REPLACE(doubles, func_80040D80, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0) + 0x24)); });
        TARVO_REPLACE(doubles, func_8002C74C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80148000u); });
        store_u32(ram, 0x80146000u + 0x24, 0x77);
    }
    std::uint32_t spawn(std::uint32_t handle) {
        // The fifth argument travels on the stack at sp + 0x10. The frame has to be opened first
        // so that the store lands in its own space, above the 16 bytes kept for the register
        // arguments.
        StackFrame frame(&ctx, 0x20);
        store_u32(ram, reg_u32(&ctx, sp) + 0x10, block);
        return call(func_8003E998, handle, owner, tagnode, 0);
    }
};

TEST_F(SpawnTest, FillsTheFirstFreeSlotFromTheTemplateAndLinksItIntoTheOwner) {
    const std::uint32_t s = 0x80140000u, sinfo = 0x80141000u, sl = slot(2);
    const std::uint32_t got = spawn(42);
    EXPECT_EQ(got, sl);
    EXPECT_EQ(tag(2), tagnode);
    EXPECT_EQ(load_u32(ram, sl + 0x30), 0u);
    EXPECT_EQ(load_u32(ram, sl + 0x2C), 0xFFFFFFFFu);
    const std::string sa = std::to_string(s);
    // The create stands directly before the third copy, so a missing component is made when its
    // turn comes. The notifications start only after the last copy.
    EXPECT_EQ(ops, (std::vector<std::string>{"copy " + sa, "copy " + sa, "create", "copy " + sa, "notify " + sa, "notify " + sa,
                                             "notify " + sa, "notify " + sa}));  // words 0, 1, 3 and the group cell
    EXPECT_EQ(load_u32(ram, s + 0), comp0);
    EXPECT_EQ(load_u32(ram, s + 0xC), 0x8014B000u);
    // The handle is 0x10000 plus the slot number, here 2. The info still held the bare 0x10000
    // before the spawn.
    EXPECT_EQ(load_u32(ram, sinfo + 4), 0x10002u);
    for (std::uint32_t w = 0; w < 22; ++w) EXPECT_EQ(load_u32(ram, comp0 + 0x18 + 4 * w), 0x100 + w);
    // The composition applies its second operand first, so the slot's own record at +0x20 is
    // carried through the owner's transform, and the result goes to the record at +0x24.
    const auto tr = calls_of("func_8007B4E4")[0];
    EXPECT_EQ(tr.a[0], 0x80143000u);
    EXPECT_EQ(tr.a[1], 0x80145000u);
    EXPECT_EQ(tr.a[2], 0x80144000u);
    EXPECT_EQ(load_u32(ram, sl + 0x28), 0x55u);
    const auto zone = calls_of("func_8009E338")[0];
    // The position starts 4 bytes into a transform record, after the kind word, so the test gets
    // the freshly composed position. As it answers 1, the lookup in func_8009E408 is skipped.
    EXPECT_EQ(zone.a[0], 0x80143004u);
    EXPECT_EQ(zone.a[1], 0x8014A000u);
    EXPECT_EQ(doubles.count("func_8009E408"), 0u);
    const auto cell = calls_of("func_80035368")[0];
    EXPECT_EQ(cell.a[0], 0x80142000u);
    EXPECT_EQ(cell.a[1], tagnode);
    // The owner keeps its slots in a list with the first at +0x08, the last at +0x0C and the count
    // at +0x10. With a single slot, first and last are the same.
    EXPECT_EQ(load_u32(ram, owner + 0x08), sl);
    EXPECT_EQ(load_u32(ram, owner + 0x0C), sl);
    EXPECT_EQ(load_u32(ram, owner + 0x10), 1u);
    EXPECT_EQ(load_u32(ram, sl + 0x1C), owner);
    // Bit 0x04 is among the bits set here. The frame pass reads it to tell whether a tag node is
    // spawned.
    EXPECT_EQ(load_u8(ram, sinfo + 0x25), 0x06u);
    // The value comes through two steps: component 0 holds a pointer at +0x14, and the word at
    // +0x24 behind that pointer is 0x77.
    EXPECT_EQ(load_u32(ram, sl + 0x34), 0x77u);
    EXPECT_EQ(load_u32(ram, comp0 + 0xB4), 1234u);
    EXPECT_EQ(load_u32(ram, comp0 + 0xBC), 1234u);
    const auto grow = calls_of("func_8002F1A8")[0];
    EXPECT_EQ(grow.a[0], comp0);
    // The 6 is the fourth byte of the record that func_8002C74C returns for the word at +0x04 of
    // component 0.
    EXPECT_EQ(grow.a[1], 6u);
    EXPECT_EQ(calls_of("func_8002C74C")[0].a[0], 0x80147000u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(SpawnTest, HeadSideInsertsBeforeTheOwnersFirstSlot) {
    const std::uint32_t other = 0x8017A000u;
    store_u32(ram, owner + 0x08, other);
    store_u32(ram, owner + 0x0C, other);
    store_u32(ram, owner + 0x10, 1);
    store_u32(ram, other + 0x1C, owner);
    // A non-zero byte at +0x24 of the info picks insertion at the head. The new slot becomes the
    // first, the old one stays last, and the links at +0x14 and +0x18 join them.
    store_u8(ram, 0x80141000u + 0x24, 1);
    const std::uint32_t sl = spawn(42);
    EXPECT_EQ(load_u32(ram, owner + 0x08), sl);
    EXPECT_EQ(load_u32(ram, owner + 0x0C), other);
    EXPECT_EQ(load_u32(ram, sl + 0x14), other);
    EXPECT_EQ(load_u32(ram, other + 0x18), sl);
    EXPECT_EQ(load_u32(ram, owner + 0x10), 2u);
}

TEST_F(SpawnTest, FailuresAnswerZero) {
    // An unregistered handle is reported (the report, then the pending entry cleared).
    EXPECT_EQ(spawn(43), 0u);
    const auto& c = doubles.calls();
    // Exactly two calls means the spawn stopped at the lookup: no copy ran and no transform was
    // composed.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].name, "func_800781BC");
    EXPECT_EQ(c[0].a[0], 48u);
    EXPECT_EQ(c[0].a[3], 54u);
    EXPECT_EQ(report_stack[0], (std::array<std::uint32_t, 4>{0xFFFFFFFFu, 255, 255, 0}));
    EXPECT_EQ(c[1].name, "func_80078054");
    EXPECT_EQ(c[1].a[0], 0u);
    // No attachment: the tag is given back.
    TARVO_REPLACE(doubles, func_8009E338, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    // The position test now answers 0, which sends the spawn to func_8009E408 with the kWorld word
    // and the position. Its 0 ends the spawn.
    TARVO_REPLACE(doubles, func_8009E408, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    EXPECT_EQ(spawn(42), 0u);
    // The tag is claimed before the attachment is known, so a failure has to clear it; otherwise
    // the slot would stay taken without holding an instance.
    EXPECT_EQ(tag(2), 0u);
    EXPECT_EQ(calls_of("func_8009E408")[0].a[0], 0x80149000u);
    EXPECT_EQ(calls_of("func_8009E408")[0].a[1], 0x80143004u);
    // A full pool.
    store_u32(ram, load_u32(ram, kTags) + 8, 1);
    // Slots 0 and 2 are tagged and slot 1 is linked, so the search finds nothing and answers 0.
    EXPECT_EQ(spawn(42), 0u);
}

TEST_F(InstancePoolTest, ReleaseEmptiesTheEntityAndLeavesTheSlotLinked) {
    set_pool(2);
    const std::uint32_t sl = slot(1), e = 0x80140000u, info = 0x80141000u, comp = 0x80142000u;
    store_u32(ram, sl + 4, e);
    make_entity(e, info, 0x10001);
    store_u32(ram, e + 0, comp);
    store_u32(ram, e + 8, 0x80143000u);
    store_u8(ram, info + 0x24, 1);
    store_u32(ram, sl + 0x30, 0x20);
    store_u32(ram, sl + 0x14, 0x80150000u);
    store_u32(ram, load_u32(ram, kTags) + 4, 0x80160000u);
    store_u32(ram, kChannel, 0x99);
    // Two list elements, only the first of type 2.
    store_u32(ram, sl + 8, 0x80144000u);
    store_u32(ram, 0x80144000u, 2);
    store_u32(ram, 0x80144000u + 0x14, 0x80145000u);
    store_u32(ram, 0x80145000u, 1);
    stub_all(doubles, {MODES_S(func_800A5A68), MODES_S(func_80035310), MODES_S(func_80037D98), MODES_S(func_800404F4),
                       MODES_S(func_800317EC), MODES_S(func_800A2164), MODES_S(func_8002909C), MODES_S(func_800A1E94)});
    // The double follows the link at +0x14. The second element has none, so the walk ends after
    // two steps.
    TARVO_REPLACE(doubles, func_800A2368, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0) + 0x14)); });
    call(func_8003EEF0, 0x10001);
    // func_8002909C appears once, between the two steps, because only the first element is of type
    // 2. The step runs for both elements.
    EXPECT_EQ(doubles.call_names(),
              (std::vector<std::string>{"func_800A5A68", "func_80035310", "func_80037D98", "func_800404F4", "func_800317EC",
                                        "func_800A2164", "func_800A2368", "func_8002909C", "func_800A2368", "func_800A1E94"}));
    const auto& c = doubles.calls();
    EXPECT_EQ(c[0].a[0], sl);
    EXPECT_EQ(c[0].a[1], 0x99u);
    EXPECT_EQ(c[2].a[0], sl);
    EXPECT_EQ(c[2].a[1], e);
    EXPECT_EQ(c[3].a[0], comp + 0xB0);
    EXPECT_EQ(c[4].a[0], 0x80143000u);
    EXPECT_EQ(c[7].a[0], 0x80144000u);
    EXPECT_EQ(load_u32(ram, info), 0xFFFFFFFFu);
    // The handle drops from 0x10001 to the bare 0x10000, the same state the build leaves behind.
    EXPECT_EQ(load_u32(ram, info + 4), 0x10000u);
    EXPECT_EQ(tag(1), 0u);
    for (std::uint32_t w = 0; w < 44; w += 4) EXPECT_EQ(load_u32(ram, e + w), 0u);
    // The link is kept on purpose: a spawn passes over a slot whose +0x14 is non-zero, so this one
    // cannot be reused until the frame pass clears it.
    EXPECT_EQ(load_u32(ram, sl + 0x14), 0x80150000u);
}

TEST_F(InstancePoolTest, FramePassStartsInstancesAndFreesReleasedSlots) {
    set_pool(4);
    // Slot 0: kind 1 with the frame test on; slot 1: kind 7 whose tag node is not spawned;
    // slot 2: kind 7 whose tag node is spawned, frame test off; slot 3: released, still linked.
    const std::uint32_t tagged = 0x80150000u, tagged2 = 0x80150100u;
    // A tag node leads to its entity at +4, and from there to the info whose byte +0x25 has bit
    // 0x04 set once it is spawned.
    store_u32(ram, tagged + 4, 0x80151000u);
    make_entity(0x80151000u, 0x80152000u, 5);
    store_u32(ram, tagged2 + 4, 0x80151100u);
    make_entity(0x80151100u, 0x80152100u, 6);
    store_u8(ram, 0x80152100u + 0x25, 0x04);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t e = 0x80140000u + 0x100 * i, info = 0x80148000u + 0x100 * i;
        store_u32(ram, slot(i) + 4, e);
        make_entity(e, info, 0x10000 + i);
        store_u32(ram, info + 0xC, i == 0 ? 1 : 7);
        // This bit in the info word at +0x20 switches the frame test on. Slots 1 and 2 leave it
        // off.
        if (i == 0) store_u32(ram, info + 0x20, 0x20000);
        store_u32(ram, load_u32(ram, kTags) + 4 * i, i == 2 ? tagged2 : tagged);
        store_u32(ram, slot(i) + 0x14, 0x80160000u);
    }
    store_u32(ram, slot(3) + 0x14, 0x80160000u);
    TARVO_REPLACE(doubles, func_80038B34, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(doubles, func_8002BA78);
    call(func_8003F230, 4);
    auto started = calls_of("func_8002BA78");
    // Slot 0 starts because the frame test answers 1, slot 1 because its tag node is not spawned
    // yet. Slot 2 meets neither condition.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].a[0], 0x80140000u);
    EXPECT_EQ(started[1].a[0], 0x80140100u);
    EXPECT_EQ(calls_of("func_80038B34")[0].a[0], slot(0));
    EXPECT_EQ(load_u32(ram, slot(2) + 0x14), 0x80160000u);
    // Slot 2 is still tagged and keeps its link. Slot 3 has a link but no tag, so the pass clears
    // the link and the slot is free again.
    EXPECT_EQ(load_u32(ram, slot(3) + 0x14), 0u);
    // Once the tag node is spawned, the kind-7 slot waits for the frame test instead.
    store_u8(ram, 0x80152000u + 0x25, 0x04);
    // A second set of doubles starts with an empty record, so only the starts of the next pass are
    // counted.
    Doubles d;
    TARVO_REPLACE(d, func_80038B34, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(d, func_8002BA78);
    call(func_8003F230, 3);
    EXPECT_EQ(d.count("func_8002BA78"), 1u);
    // A number beyond the pool visits the pool only.
    store_u32(ram, slot(3) + 0x14, 0x80160000u);
    // Slot 4 lies just past the pool of four. Its link must survive, which shows that 1000 is cut
    // down to the pool's count.
    store_u32(ram, slot(4) + 0x14, 0x80160000u);
    call(func_8003F230, 1000);
    EXPECT_EQ(load_u32(ram, slot(3) + 0x14), 0u);
    EXPECT_EQ(load_u32(ram, slot(4) + 0x14), 0x80160000u);
}

TEST_F(InstancePoolTest, TagMatchAndFlagReaders) {
    set_pool(2);
    const std::uint32_t sl = slot(1), e = 0x80140000u, info = 0x80141000u;
    store_u32(ram, sl + 4, e);
    make_entity(e, info, 0x10001);
    store_u32(ram, load_u32(ram, kTags) + 4, 0x80150000u);
    // Besides the match and a differing tag, the cases cover a null slot, a zero value and a slot
    // that has neither entity nor tag; those three must answer 0 as well.
    const struct {
        std::uint32_t slot, value, want;
    } cases[] = {{sl, 0x80150000u, 1}, {sl, 0x80150004u, 0}, {0, 0x80150000u, 0}, {sl, 0, 0}, {slot(0), 0x80150000u, 0}};
    for (const auto& c : cases) EXPECT_EQ(call(func_8003F340, c.slot, c.value), c.want) << c.slot << " " << c.value;
    store_u8(ram, info + 0x25, 0x40);
    EXPECT_EQ(call(func_8003E444, sl), 1u);
    // 0xBF has every bit set except 0x40, so together with the case above it proves that this one
    // bit decides.
    store_u8(ram, info + 0x25, 0xBF);
    EXPECT_EQ(call(func_8003E444, sl), 0u);
    EXPECT_EQ(call(func_8003E468, e), info);
    store_u32(ram, 0x800E1DFCu, 0x80170000u);
    EXPECT_EQ(call(func_8003E45C), 0x80170000u);
}

TEST_F(InstancePoolTest, SlotBuffersTakeTheLargestNeedAndTheSlotNumber) {
    stub_heap();
    set_pool(3);
    const std::uint32_t e1 = 0x80140000u, e2 = 0x80140100u;
    store_u32(ram, e1 + 0xC, 0x80141000u);
    store_u32(ram, 0x80141000u, 0x11);
    store_u32(ram, e2 + 0xC, 0x80142000u);
    store_u32(ram, 0x80142000u, 0x22);
    add_template(0x80143000u, e1, 1);
    add_template(0x80144000u, e2, 2);
    const std::uint32_t cache = load_u32(ram, kCache);
    // Only slots 0 and 2 have a component 3 in the cache. Slot 1 gets no buffer, which is why
    // three slots lead to two allocations.
    store_u32(ram, cache + 0xC, 0x80145000u);
    store_u32(ram, cache + 88 + 0xC, 0x80146000u);
    // The needs must be compared as unsigned numbers. Read as signed, 0xFFFFFFF0 would be -16 and
    // the 40 would win.
    TARVO_REPLACE(doubles, func_80042E24, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 0x11 ? 0xFFFFFFF0u : 40u); });
    // The fill only records, as a fill of 0xFFFFFFF0 bytes could not be carried out.
    TARVO_REPLACE(doubles, func_800162C0);
    call(func_8003F12C);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{0xFFFFFFF0u, 0xFFFFFFF0u}));
    const auto fills = calls_of("func_800162C0");
    ASSERT_EQ(fills.size(), 2u);
    // The fill byte is the slot number plus one: 1 for slot 0 and 3 for slot 2. The skipped slot
    // still uses up its number.
    EXPECT_EQ(fills[0].a[1], 1u);
    EXPECT_EQ(fills[1].a[1], 3u);
    EXPECT_EQ(fills[1].a[2], 0xFFFFFFF0u);
    EXPECT_EQ(load_u32(ram, 0x80145000u), fills[0].a[0]);
    EXPECT_EQ(load_u32(ram, 0x80146000u), fills[1].a[0]);
}

TEST_F(InstancePoolTest, ReleaseAllJoinsTrackedSlotsToTheFocusGroupAndForgetsTheArrays) {
    set_pool(2);
    const std::uint32_t e = 0x80140000u, info = 0x80141000u;
    store_u32(ram, slot(0) + 4, e);
    make_entity(e, info, 0x10000);
    store_u32(ram, e + 0x20, 0x80142000u);
    // Bit 0x20 marks the slot as tracked, which is what makes the release join its group to the
    // focus group first.
    store_u32(ram, slot(0) + 0x30, 0x20);
    // The focus entry names a node whose object's +0x20 word is the group cell.
    store_u32(ram, 0x800E1DF0u, 0x80143000u);
    store_u32(ram, 0x80143000u + 4, 0x80144000u);
    store_u32(ram, 0x80144000u + 4, 0x80145000u);
    store_u32(ram, 0x80145000u + 0x20, 0x80146000u);
    stub_all(doubles, {MODES_S(func_800A1E94), MODES_S(func_80035368), MODES_S(func_800351D0), MODES_S(func_8003EEF0)});
    // Adding 1 marks a value that went through this call. 0x80146001 therefore comes from the
    // focus cell and 0x80142001 from the entity's own cell.
    TARVO_REPLACE(doubles, func_80035360, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 1); });
    call(func_8003E694);
    EXPECT_EQ(doubles.call_names(),
              (std::vector<std::string>{"func_800A1E94", "func_80035360", "func_80035368", "func_80035360", "func_800351D0",
                                        "func_8003EEF0"}));
    const auto& c = doubles.calls();
    EXPECT_EQ(c[1].a[0], 0x80146000u);
    EXPECT_EQ(c[2].a[0], 0x80142000u);
    EXPECT_EQ(c[2].a[1], 0x80146001u);
    EXPECT_EQ(c[3].a[0], 0x80142000u);
    EXPECT_EQ(c[4].a[0], 0x80142001u);
    EXPECT_EQ(c[4].a[1], 0x80100000u);
    EXPECT_EQ(c[5].a[0], 0x10000u);
    EXPECT_EQ(load_u32(ram, kSlots), 0u);
    EXPECT_EQ(load_u32(ram, kCache), 0u);
    EXPECT_EQ(load_u32(ram, kTags), 0u);
    // The count outlives the arrays. A count of 2 therefore does not prove that slots exist, and
    // code that walks the pool has to check the array pointers too.
    EXPECT_EQ(load_u32(ram, kCount), 2u);
    // With the arrays gone, a second release and a frame pass find nothing.
    Doubles d;
    TARVO_REPLACE(d, func_8003EEF0);
    call(func_8003F044);
    // The count is still 2 here, so it must be the null array pointers that stop both calls.
    call(func_8003F230, 2);
    EXPECT_TRUE(d.calls().empty());
}

// ---------------------------------------------------------------------------------------
// Composition of transform records

void put_transform(ConsoleRam& ram, std::uint32_t t, std::uint32_t kind, std::array<float, 21> f) {
    // A record is the kind word and 21 floats, 88 bytes in all: the position at +4, rot at +0x10
    // and rot_aux at +0x34. Each matrix lists the image of the x axis first, then y, then z.
    store_u32(ram, t, kind);
    for (std::uint32_t i = 0; i < 21; ++i) store_f32(ram, t + 4 + 4 * i, f[i]);
}

TEST_F(ModesTest, CompositionAppliesTheSecondTransformFirst) {
    const std::uint32_t t1 = 0x80100000u, t2 = 0x80100100u, out = 0x80100200u;
    // T1: a quarter turn about z (x axis -> y), moved by (1, 2, 3), scaled by 2 in rot_aux.
    put_transform(ram, t1, 4, {1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 2, 0, -2, 0, 0, 0, 0, 2});
    // T2: a translation by (10, 0, 0) with identity matrices.
    put_transform(ram, t2, 2, {10, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    call(func_8007B4E4, out, t1, t2);
    EXPECT_EQ(load_u32(ram, out), 4u);
    EXPECT_EQ(load_f32(ram, out + 4), 1.0f);
    // T2 moves the origin to (10, 0, 0). The scaled turn of T1 takes that to (0, 20, 0), and
    // adding (1, 2, 3) gives (1, 22, 3). In the other order y would be 2.
    EXPECT_EQ(load_f32(ram, out + 8), 22.0f);
    EXPECT_EQ(load_f32(ram, out + 12), 3.0f);
    EXPECT_EQ(load_f32(ram, out + 0x10 + 4), 1.0f);  // rot keeps the unscaled turn
    EXPECT_EQ(load_f32(ram, out + 0x34 + 4), 2.0f);  // rot_aux the scaled one
    // Composing into an operand gives the same record as composing into a third one.
    std::vector<std::uint32_t> expected;
    // The result is saved before the next call, which writes over its own second operand.
    for (std::uint32_t w = 0; w < 88; w += 4) expected.push_back(load_u32(ram, out + w));
    // The output is also an input here, so the composition must not store a word it still has to
    // read. Comparing raw words demands the same bits, not just close values.
    call(func_8007B4E4, t2, t1, t2);
    for (std::uint32_t w = 0; w < 88; w += 4) EXPECT_EQ(load_u32(ram, t2 + w), expected[w / 4]) << w;
    // A kind-1 operand yields the other operand byte for byte, its own pos ignored.
    put_transform(ram, t2, 1, {5, 5, 5, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    call(func_8007B4E4, out, t1, t2);
    for (std::uint32_t w = 0; w < 88; w += 4) EXPECT_EQ(load_u32(ram, out + w), load_u32(ram, t1 + w)) << w;
    // The kind-1 record is now the first operand, and the outcome must be the same from either
    // side.
    call(func_8007B4E4, out, t2, t1);
    for (std::uint32_t w = 0; w < 88; w += 4) EXPECT_EQ(load_u32(ram, out + w), load_u32(ram, t1 + w)) << w;
}

TEST_F(ModesTest, CompositionOfRigidRecordsKeepsRotAuxEqualToRot) {
    const std::uint32_t t1 = 0x80100000u, t2 = 0x80100100u;
    put_transform(ram, t1, 3, {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 1});
    put_transform(ram, t2, 2, {0, 0, 5, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    // This time the output is the first operand, the other way the two can share memory.
    call(func_8007B4E4, t1, t1, t2);
    // Kinds 3 and 2 give 3, just as 4 and 2 gave 4 above: the result carries the higher of the two
    // kinds.
    EXPECT_EQ(load_u32(ram, t1), 3u);
    // The offset (0, 0, 5) lies on the axis of the turn, so it comes through unchanged.
    EXPECT_EQ(load_f32(ram, t1 + 12), 5.0f);
    for (std::uint32_t w = 0; w < 36; w += 4) EXPECT_EQ(load_u32(ram, t1 + 0x34 + w), load_u32(ram, t1 + 0x10 + w));
}

}  // namespace
