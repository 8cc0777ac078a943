// Contact list insertion: ordering by key and vector C, class exclusion, equivalent edge
// contacts and a full list.
#include "scene_fixture.hpp"

namespace {
using namespace scene_test;

// The first three are addresses of words: the pointer to the record array, the number of records
// in use and the capacity. Records are 108 bytes apart. kEnd is an address against which one test
// lays its array, so that four records end exactly there.
constexpr std::uint32_t kList = 0x800C5520u, kCount = 0x800C5524u, kCap = 0x800C55A0u, kEnd = 0x800E82C0u;

// Calls the insertion func_800B3470 on a list of capacity four and reads the records back from
// emulated memory. SetUp does not write the count, so the tests rely on the base fixture leaving
// it zero.
class ContactListTest : public SceneTest {
protected:
    std::uint32_t base = 0x80200000u;
    const std::uint32_t va = 0x80108000u, vb = 0x80108010u, vc = 0x80108020u, vd = 0x80108030u, two = 0x80108040u;
    const std::uint32_t plain = 0x80109000u;  // an object without a class
    void SetUp() override {
        store_u32(ram, kList, base);
        store_u32(ram, kCap, 4);
        store_f64(ram, 0x800C9640u, 0.01);
        store_f64(ram, 0x800C9648u, 0.01);
        store_u32(ram, plain + 0x0C, 0xFFFFFFFFu);
        put_vec(va, 1, 2, 3);
        put_vec(vb, 4, 5, 6);
        put_vec(vd, 7, 8, 9);
        store_u32(ram, two, 0x11);
        store_u32(ram, two + 4, 0x22);
    }
    // The key travels in float register 12 and the remaining values on the stack. The defaults
    // give two objects without a class and kind 1, so a plain add(key, cx) varies just the two
    // values that decide the order.
    void add(float key, float cx, std::int32_t kind = 1, std::uint32_t first = 0x80109000u, std::uint32_t second = 0x80109000u,
             std::uint32_t owner = 0x555) {
        put_vec(vc, cx, 0, 0);
        set_fpr_f32(&ctx, 12, key);
        stack_args({first, second, 0x77, static_cast<std::uint32_t>(kind), owner, 0xFFFF0001u, vd, fbits(0.5f), two});
        call(func_800B3470, 0, va, vb, vc);
    }
    // Reads through the member base, so a test that moves the list has to change base and the word
    // at kList together.
    std::vector<float> keys() {
        std::vector<float> v;
        for (std::uint32_t k = 0; k < load_u32(ram, kCount); ++k) v.push_back(load_f32(ram, base + 108 * k));
        return v;
    }
};

TEST_F(ContactListTest, RecordsKeepAscendingKeys) {
    add(2.0f, 0);
    const std::uint32_t r = base;
    EXPECT_EQ(load_u32(ram, kCount), 1u);
    EXPECT_EQ(vec(r + 0x34), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(vec(r + 0x10), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(vec(r + 0x40), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(load_s32(ram, r + 0x28), 1) << "the low 16 bits, sign-extended";
    EXPECT_EQ(load_u32(ram, r + 0x2C), 0x77u);
    EXPECT_EQ(load_u32(ram, r + 0x24), 0x555u);
    EXPECT_EQ(load_u32(ram, r + 0x4C), 0x11u);
    EXPECT_EQ(load_f32(ram, r + 0x58), 0.5f);
    add(1.0f, 0);
    add(1.5f, 0);
    EXPECT_EQ(keys(), (std::vector<float>{1.0f, 1.5f, 2.0f}));
    add(2.00005f, 0);
    EXPECT_EQ(keys(), (std::vector<float>{1.0f, 1.5f, 2.0f, 2.00005f})) << "an equal C component goes after";
}

// The keys differ by 0.00005 and count as near, so the first component of vector C decides: 1
// sorts before 5 although its key is the larger one.
TEST_F(ContactListTest, ANearKeyWithASmallerComponentGoesBefore) {
    add(2.0f, 5.0f);
    add(2.00005f, 1.0f);
    EXPECT_EQ(keys(), (std::vector<float>{2.00005f, 2.0f}));
}

// The second kind-7 contact adds no record but sets bit 0x2 in the listed one's flag word, turning
// 1 into 3.
TEST_F(ContactListTest, EquivalentEdgeContactsMarkTheListedOne) {
    add(1.0f, 0, 7);
    add(1.0f, 0, 7);
    EXPECT_EQ(load_u32(ram, kCount), 1u);
    EXPECT_EQ(load_u32(ram, base + 0x28), 3u);
    add(1.0f, 0, 7, plain, plain, 0x666);  // another owner
    add(1.0f, 0, 1);                       // faces are never merged
    EXPECT_EQ(load_u32(ram, kCount), 3u);
}

// The halfword at class + 2 decides. With 0x8 on one side, a partner without a class or with 0x0
// there is refused; a partner with 0x4 is accepted.
TEST_F(ContactListTest, ClassExclusion) {
    const std::uint32_t picky = 0x8010A000u, cls = 0x8010A100u, other = 0x8010B000u, ocls = 0x8010B100u;
    store_u32(ram, picky + 0x0C, cls);
    store_u16(ram, cls + 2, 0x8);
    store_u32(ram, other + 0x0C, ocls);
    store_u16(ram, ocls + 2, 0x0);
    add(1.0f, 0, 1, picky, plain);
    add(1.0f, 0, 1, picky, other);
    EXPECT_EQ(load_u32(ram, kCount), 0u);
    store_u16(ram, ocls + 2, 0x4);
    add(1.0f, 0, 1, picky, other);
    EXPECT_EQ(load_u32(ram, kCount), 1u);
}

TEST_F(ContactListTest, AFullListDropsItsLastOrRefusesANewLast) {
    base = kEnd - 4 * 108;
    store_u32(ram, kList, base);
    for (float k : {1.0f, 2.0f, 3.0f, 4.0f}) add(k, 0);
    add(9.0f, 0);
    EXPECT_EQ(keys(), (std::vector<float>{1, 2, 3, 4}));
    add(0.5f, 0);
    EXPECT_EQ(keys(), (std::vector<float>{0.5f, 1, 2, 3}));
    // A buffer elsewhere: a full list still never grows past its capacity.
    base = 0x80200000u;
    store_u32(ram, kList, base);
    store_u32(ram, kCount, 0);
    for (float k : {1.0f, 2.0f, 3.0f, 4.0f}) add(k, 0);
    // A marker in the first bytes after the fourth record, which shifting the records up by one
    // too many would overwrite.
    store_f32(ram, base + 4 * 108, 123.0f);
    add(0.5f, 0);
    EXPECT_EQ(keys(), (std::vector<float>{0.5f, 1, 2, 3}));
    EXPECT_EQ(load_f32(ram, base + 4 * 108), 123.0f) << "nothing written past the capacity";
}

}  // namespace
