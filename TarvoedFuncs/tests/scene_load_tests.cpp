// The scene load (directory search, framebuffers, LIFO release of every block) and its option
// bytes; the scene set-up's entrance choice and placement flags; the passes and walks.
#include "scene_fixture.hpp"

#include <strings.h>

#include <algorithm>
#include <map>

namespace {
using namespace scene_test;

// A LIFO game heap of loaded resources: (kind, id) -> bytes planted at each load.
class SceneLoadTest : public SceneTest {
protected:
    // Address the next load gets. Each load moves it up and each release moves it back, so a test
    // that compares it with its starting value proves that no block is still held.
    std::uint32_t top = 0x80300000u;
    std::vector<std::uint32_t> blocks;
    // Content is given in halfwords. A key that is not planted still loads, as a zero-filled block
    // of the requested size.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint16_t>> resources;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> loads;
    void SetUp() override {
        // The block is zeroed on every load because a release hands the same addresses out again,
        // and bytes of the earlier resource would otherwise show through. Planted data longer than
        // the requested size is cut off.
        TARVO_REPLACE(doubles, func_80001E58, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t kind = reg_u32(c, a0), id = reg_u32(c, a1), size = reg_u32(c, a2);
            loads.push_back({kind, id});
            const std::uint32_t at = top;
            for (std::uint32_t b = 0; b < size; ++b) store_u8(r, at + b, 0);
            const auto it = resources.find({kind, id});
            if (it != resources.end())
                for (std::size_t k = 0; k < it->second.size() && 2 * k < size; ++k) store_u16(r, at + 2 * static_cast<std::uint32_t>(k), it->second[k]);
            // Sizes round up to 16 bytes: a 20-byte load moves the top by (20 + 15) & ~15 = 32.
            top += (size + 15) & ~15u;
            blocks.push_back(at);
            set_ret(c, at);
        });
        TARVO_REPLACE(doubles, func_800025B8, [this](std::uint8_t*, cpu_context* c) {
            // The assertion ends only this replacement, but that is enough to keep back() from
            // running on an empty vector.
            ASSERT_FALSE(blocks.empty());
            EXPECT_EQ(reg_u32(c, a0), blocks.back()) << "released strictly last in, first out";
            top = blocks.back();
            blocks.pop_back();
        });
    }
    // Writes one 64-byte directory record: the id in halfword 0, then the name with two characters
    // per halfword, the first in the high byte. "POND" becomes 0x504F, 0x4E44. The zero fill ends
    // the string, so a name may have at most 61 characters. Add records in ascending index order,
    // since resize() with a lower index drops the later ones.
    void put_name(std::vector<std::uint16_t>& rec, std::uint32_t index, std::uint16_t id, const char* name) {
        rec.resize(32 * (index + 1), 0);
        rec[32 * index] = id;
        const std::string text(name);
        for (std::size_t k = 0; k < text.size(); k += 2)
            rec[32 * index + 1 + k / 2] =
                static_cast<std::uint16_t>((text[k] << 8) | (k + 1 < text.size() ? static_cast<unsigned char>(text[k + 1]) : 0));
    }
};

// Runs a whole load by name. Records 1 and 2 both match "Marsh" when case is ignored, so the 9
// seen later can only come from the last match, 0x8009 without its top bit.
TEST_F(SceneLoadTest, TheLaterOfTwoEqualNamesWinsAndTheHeapTopComesBack) {
    stub_all({SCENE_S(func_80001ED0), SCENE_S(func_80093608), SCENE_S(func_800B3A28), SCENE_S(func_80001A80),
              SCENE_S(func_800277DC), SCENE_S(func_8000224C), SCENE_S(func_8000228C), SCENE_S(func_800F770C),
              SCENE_S(func_8009EAA0), SCENE_S(func_80062E9C), SCENE_S(func_800A0D54), SCENE_S(func_8003FA7C),
              SCENE_S(func_8002E818), SCENE_S(func_80035834), SCENE_S(func_80002310), SCENE_S(func_800022CC),
              SCENE_S(func_80002398), SCENE_S(func_8009F4FC), SCENE_S(func_8008389C), SCENE_S(func_8008F7EC),
              SCENE_S(func_8008EA90)});
    // Compares two strings in console RAM without regard to case; 0 means equal, as with
    // strcasecmp.
    TARVO_REPLACE(doubles, func_80016D40, [this](std::uint8_t*, cpu_context* c) {
        set_ret(c, static_cast<std::uint32_t>(strcasecmp(ram.get_string(reg_u32(c, a0)).c_str(), ram.get_string(reg_u32(c, a1)).c_str())));
    });
    // The poll answers 1, 1, 0. The decrement also runs on the last answer, so the counter ends at
    // -1 after exactly three polls; a loop that stopped early would leave it higher.
    int waits = 2;
    TARVO_REPLACE(doubles, func_80084024, [&](std::uint8_t*, cpu_context* c) { set_ret(c, waits-- > 0 ? 1u : 0u); });
    doubles.replace_yield();
    std::vector<std::uint16_t> dir;
    put_name(dir, 0, 0x8005, "POND");
    put_name(dir, 1, 0x8007, "MARSH");
    put_name(dir, 2, 0x8009, "marsh");
    resources[{43, 0x8000}] = dir;
    std::vector<std::uint16_t> header(32, 0);
    // Header offsets are in bytes and the vector holds halfwords, hence the division: 0x2E / 2 is
    // element 23. The 11 and the 4 planted here return below as the arguments 11 and 4 * 12 / 4 =
    // 12 words.
    header[0x2E / 2] = 11;
    header[0x32 / 2] = 4;
    resources[{44, 9}] = header;
    store_u16(ram, 0x80021F88u, 3);
    // Base address and size behind the two framebuffer addresses checked below: the second lies at
    // 0x80400000 + 2 * 0x1000 = 0x80402000.
    store_u32(ram, 0x8001F704u, 0x80400000u);
    store_u32(ram, 0x8001A160u, 0x1000);
    store_u16(ram, 0x800C0A38u, 1);
    ram.put_string(0x80108000u, "Marsh");
    const std::uint32_t start = top;
    call(func_800F7378, 0x80108000u, 0x00020001u);
    EXPECT_EQ(top, start) << "every block is released again";
    EXPECT_EQ(doubles.calls_of("func_80001A80").at(0).a[0], 9u);
    const Call setup = doubles.calls_of("func_800F770C").at(0);
    EXPECT_EQ(setup.a[0], 9u);
    EXPECT_EQ(setup.a[1], 0x00020001u);
    EXPECT_EQ(doubles.calls_of("func_800277DC").at(0).a[0], 0x80400000u) << "index 1: the back buffer is the first";
    EXPECT_EQ(load_u32(ram, 0x800FD080u), 0x80400000u);
    EXPECT_EQ(load_u32(ram, 0x800FD084u), 0x80402000u);
    const Call t127 = doubles.calls_of("func_8000224C").at(0);
    EXPECT_EQ(t127.a[0], 11u);
    EXPECT_EQ(t127.a[2], 12u) << "four 12-byte entries, counted in words";
    EXPECT_EQ(load_u8(ram, 0x800E282Bu), 3u);
    EXPECT_EQ(load_u8(ram, 0x800C0B29u), 1u);
    EXPECT_EQ(waits, -1) << "waited until the output had finished";
    // The directory has to be the first load, because the id for the later ones is found in it.
    EXPECT_EQ(loads.front(), (std::pair<std::uint32_t, std::uint32_t>{43, 0x8000}));
}

// The setters keep and return only the low byte, so 0x101 gives 1 and 0x2FF gives 0xFF. The first
// byte then decides whether func_800F6D10 passes the stored halfword on: it does with 1 and does
// not with 2.
TEST_F(SceneLoadTest, OptionBytesAndTheSettingsReapplication) {
    EXPECT_EQ(call(func_800F8560, 0x101), 1u);
    EXPECT_EQ(load_u8(ram, 0x800FDEB4u), 1u);
    EXPECT_EQ(call(func_800F856C, 0x2FF), 0xFFu);
    TARVO_REPLACE(doubles, func_800F8208);
    // The 77 is element 5, at byte offset 10 of the loaded block.
    resources[{0, 0x8000}] = std::vector<std::uint16_t>{0, 0, 0, 0, 0, 77};
    call(func_800F6D10);
    EXPECT_EQ(doubles.calls_of("func_800F8208").at(0).a[0], 77u);
    store_u8(ram, 0x800FDEB4u, 2);
    call(func_800F6D10);
    EXPECT_EQ(doubles.count("func_800F8208"), 1u);
    EXPECT_TRUE(blocks.empty());
}

// The single load is the settings record itself. It is released again and no further resource is
// requested, so the call gives up after looking at the record.
TEST_F(SceneLoadTest, SettingsOfAnotherLayoutChangeNothing) {
    resources[{143, 5}] = std::vector<std::uint16_t>{3, 145};
    call(func_800F8208, 5);
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_TRUE(blocks.empty());
}

// A list id of 0xFFFF means no list, so the count of 3 beside it is ignored, yet the closing call
// to func_8002E818 still comes. With list 12 and count 2, both entries are requested in order
// before that closing call.
TEST_F(SceneLoadTest, PreloadWithoutAListStillFinishes) {
    stub_all({SCENE_S(func_80001570), SCENE_S(func_80001660), SCENE_S(func_8002E818), SCENE_S(func_800F7170)});
    resources[{145, 0}] = std::vector<std::uint16_t>{0xFFFF, 3};
    call(func_800F6D80);
    EXPECT_EQ(doubles.count("func_800F7170"), 0u);
    EXPECT_EQ(doubles.count("func_8002E818"), 1u);
    // Resources are looked up at load time, so replacing the entry is enough to change what the
    // next call reads.
    resources[{145, 0}] = std::vector<std::uint16_t>{12, 2};
    resources[{53, 12}] = std::vector<std::uint16_t>{40, 41};
    call(func_800F6D80);
    EXPECT_EQ(doubles.calls_of("func_800F7170").size(), 2u);
    EXPECT_EQ(doubles.calls_of("func_800F7170")[1].a[0], 41u);
    EXPECT_EQ(names().back(), "func_8002E818");
    EXPECT_TRUE(blocks.empty());
}

class SceneSetUpTest : public SceneLoadTest {
protected:
    // Shared by both node-making replacements so that their nodes never overlap. The step of 0x100
    // leaves room for a node and its transform block, which ends at +0x98.
    std::uint32_t next_node = 0x80500000u;
    const std::uint32_t type = 0x80600000u, instance = 0x80600100u, model = 0x80600200u;
    void SetUp() override {
        // GoogleTest runs only the most derived SetUp, so the loader and release replacements have
        // to be installed from here.
        SceneLoadTest::SetUp();
        put_transform(0x80110000u, 1);
        store_u32(ram, 0x800F182Cu, 0x80110000u);
        stub_all({SCENE_S(func_800275E0), SCENE_S(func_80087258), SCENE_S(func_80040E70), SCENE_S(func_80087344),
                  SCENE_S(func_800A7BE4), SCENE_S(func_80001570), SCENE_S(func_8002AA24), SCENE_S(func_8003545C),
                  SCENE_S(func_8003E310), SCENE_S(func_8003E6D8), SCENE_S(func_80001660), SCENE_S(func_80039FB0)});
        TARVO_REPLACE(doubles, func_800A21E8, [this](std::uint8_t*, cpu_context* c) {
            const std::uint32_t n = make_node(next_node);
            next_node += 0x100;
            set_ret(c, n);
        });
        TARVO_REPLACE(doubles, func_800A0CF0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80610000u); });
        TARVO_REPLACE(doubles, func_800FCAA8, [this](std::uint8_t*, cpu_context* c) {
            const std::uint32_t n = make_node(next_node);
            next_node += 0x100;
            set_ret(c, n);
        });
        TARVO_REPLACE(doubles, func_80001D04, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
        // Gives the same type record for every id, so the test knows where the placement's node
        // will be stored: at instance + 8.
        TARVO_REPLACE(doubles, func_800F7170, [this](std::uint8_t*, cpu_context* c) { set_ret(c, type); });
        store_u32(ram, type, model);
        store_u32(ram, type + 4, instance);
        // Header: default entrance 0x45, entrance list 0x46 of two, placement/type ids.
        std::vector<std::uint16_t> h(32, 0);
        // The ids chain the resources together: header, entrance list 0x46, entrance, placement
        // list 0x60, placement 0x90. An id of 0xFFFF stands for none.
        h[0x00 / 2] = 0x45;
        h[0x02 / 2] = 0x46;
        h[0x06 / 2] = 0xFFFF;
        h[0x08 / 2] = 0xFFFF;
        h[0x0C / 2] = 2;
        h[0x36 / 2] = 4;
        h[0x38 / 2] = 0xFFFF;
        // Marker values: they lie 10 bytes apart here and must arrive 10 bytes apart at 0x800E2EAE
        // and 0x800E2EB8.
        h[0x10 / 2] = 0x1111;
        h[0x1A / 2] = 0x6666;
        resources[{44, 3}] = h;
        resources[{46, 0x46}] = std::vector<std::uint16_t>{0x50, 0x51};
        // Entrances: placement list 0x60 with one placement; no background; one variant.
        for (std::uint16_t e : {0x45, 0x50, 0x51}) resources[{45, e}] = std::vector<std::uint16_t>{0x60, 0x70, 0x80, 1, 1, 0xFFFF};
        resources[{48, 0x60}] = std::vector<std::uint16_t>{0x90};
        // Placement: type -32765 (negative), no variant, flags bit 5, value 9, node flags 0x25.
        resources[{47, 0x90}] = std::vector<std::uint16_t>{0x8003, 0xFFFF, 0x20, 0x0900, 0, 0x25};
    }
};

// Follows one placement to its node. Node flags 0x25 lose bit 5 (0x20) and gain bit 3 (0x08),
// giving 0x0D. The halfword 0x0900 yields 9 from its high byte, stored as a float.
TEST_F(SceneSetUpTest, EntranceOneVariantZeroAndThePlacementFlags) {
    const std::uint32_t start = top;
    call(func_800F770C, 3, 0);
    EXPECT_EQ(top, start) << "every block is released";
    EXPECT_NE(std::find(loads.begin(), loads.end(), std::pair<std::uint32_t, std::uint32_t>{45, 0x50}), loads.end())
        << "entry parameter 0: the first entrance of the list";
    const std::uint32_t x = load_u32(ram, instance + 8);
    // An assertion, because the checks after it read through this address.
    ASSERT_NE(x, 0u) << "the type's scene node was made";
    EXPECT_EQ(load_u32(ram, x + 0x30), 0x0Du) << "bit 5 cleared, bit 3 for a negative type id";
    EXPECT_EQ(load_f32(ram, x + 0x38), 9.0f);
    EXPECT_EQ(load_u32(ram, x + 0x20), model + 24);
    EXPECT_EQ(load_u32(ram, 0x800E1E08u), x);
    EXPECT_EQ(load_u32(ram, x + 0x1C), load_u32(ram, 0x800F1878u)) << "attached under the object parent";
    // The header's 4 is kept as a float together with its reciprocal, 1 / 4 = 0.25.
    EXPECT_EQ(load_f32(ram, 0x800C3D30u), 4.0f);
    EXPECT_EQ(load_f32(ram, 0x800C3D34u), 0.25f);
    EXPECT_EQ(load_f32(ram, 0x800C3CF4u), 256.0f);
    EXPECT_EQ(load_u16(ram, 0x800E2EAEu), 0x1111u);
    EXPECT_EQ(load_u16(ram, 0x800E2EB8u), 0x6666u);
    const std::uint32_t root = load_u32(ram, 0x800DD06Cu);
    EXPECT_EQ(load_u32(ram, root + 0x10), 3u) << "two fixed children and the entrance's node tree";
    EXPECT_EQ(load_u32(ram, 0x800E1A80u), load_u32(ram, root + 0x0C));
}

// The entrance index is in the upper half of the argument: 5, against a list of two. The range
// check comes before the list is loaded, so list 0x46 is never requested and the default 0x45 is
// used.
TEST_F(SceneSetUpTest, AnEntranceBeyondTheListTakesTheHeaderDefault) {
    call(func_800F770C, 3, 0x00050000u);
    EXPECT_NE(std::find(loads.begin(), loads.end(), std::pair<std::uint32_t, std::uint32_t>{45, 0x45}), loads.end());
    EXPECT_EQ(std::count(loads.begin(), loads.end(), std::pair<std::uint32_t, std::uint32_t>{46, 0x46}), 0);
}

// The tree has one type 8 node directly under the root and another below a type 2 node. Only the
// first may reach func_80063B14, with the address read from the start of its payload.
TEST_F(SceneTest, TheCollisionTreeWalkSkipsTheChildrenOfObjectNodes) {
    stub_word_read();
    TARVO_REPLACE(doubles, func_80063B14);
    const std::uint32_t root = make_node(0x80100000u, 1), mesh = make_node(0x80100100u, 8, 0x80100F00u),
                        object = make_node(0x80100200u, 2), inner = make_node(0x80100300u, 8, 0x80100F10u);
    store_u32(ram, 0x80100F00u, 0x80120000u);
    store_u32(ram, 0x80100F10u, 0x80130000u);
    add_child(root, mesh);
    add_child(root, object);
    add_child(object, inner);
    call(func_800F70DC, root);
    ASSERT_EQ(doubles.count("func_80063B14"), 1u);
    const Call build = doubles.calls_of("func_80063B14")[0];
    EXPECT_EQ(build.a[0], 0x80120000u);
    EXPECT_EQ(build.a[1], 10u);
    EXPECT_EQ(build.a[2], 5u);
    EXPECT_EQ(build.a[3], 3u);
    TARVO_REPLACE(doubles, func_800803AC);
    call(func_800F7080, root);
    // Two calls for the two type 8 nodes; a walk that skipped the children of the type 2 node
    // would make only one.
    EXPECT_EQ(doubles.count("func_800803AC"), 2u) << "this walk enters every node";
}

}  // namespace
