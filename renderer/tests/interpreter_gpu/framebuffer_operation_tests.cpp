// Framebuffer operations on lavapipe: tile copies sized at the resolution scale, reinterpretation
// sizes, and the recorded refill, copy and reinterpretation of a framebuffer region.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/gpu/cpu_write_texels.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/framebuffer_operations.hpp"
#include "qx64/textures/draw_data.hpp"

namespace QX64::testing {
namespace {

// Drives FramebufferOperations through its prepare and record steps and compares the tile copy
// records, bindings and texels with fixed expected values. The fixture's context points at a
// single set of managers, pool and RAM copies, so what a preparation stores under an id is what
// the recording and later operations find there. Tile copies and reinterpretations are prepared
// before they are recorded, and a reinterpretation needs its source copy first. RAM writes go
// straight to recording, with their texture uploaded or their texels attached beforehand.
// Recording runs inside a RenderWorkerExecution scope, and texels are read back after that scope
// closes.
constexpr std::uint32_t Address = 0x80000, Width = 64, Height = 48;

class FramebufferOperationTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be checked here
        // before the worker is used. TearDown still runs in that case, with library empty.
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        Framebuffer& fb = manager.get(Address, 2, Width, Height);
        // The RAM write tests keep this tag and expect their pixels in the ColorUsage target of
        // Address.
        fb.renderTargetTag = 1;
        context.worker = worker.get();
        context.shaderLibrary = library.get();
        context.framebufferManager = &manager;
        context.targetManager = &targets;
        context.texturePool = &pool;
        context.ramCopies = &copies;
    }
    // Members live until the fixture is destroyed, which is after TearDown. The holders of GPU
    // objects are therefore emptied here, before the base class tears down its own part.
    void TearDown() override {
        operations.reset();
        targets.destroyAll();
        pool.entries.clear();
        library.reset();
        GpuTest::TearDown();
    }
    // The rectangle is in unscaled framebuffer pixels with exclusive right and bottom edges: left
    // 10 and right 42 give 32 columns. The address goes into both the operation and its key, and a
    // test passes another one to name a framebuffer that does not exist.
    static FramebufferOperation tileCopy(std::uint64_t id, std::uint32_t l, std::uint32_t t, std::uint32_t r,
                                         std::uint32_t b, std::uint32_t address = Address) {
        FramebufferOperation op;
        op.kind = FramebufferOperation::TileCopy;
        op.address = address;
        op.tileCopyId = id;
        op.key.address = address;
        op.key.siz = 2;
        op.key.left = l;
        op.key.top = t;
        op.key.right = r;
        op.key.bottom = b;
        return op;
    }
    // The source is named by tileCopyId, so a copy with that id has to be prepared first. Flags of
    // 3 differ from the 1 a tile copy gets, which shows that the destination record takes them
    // from the operation. The two parameter words and the palette fields are left for the tests to
    // set.
    static FramebufferOperation reinterpret(std::uint64_t source, std::uint64_t destination, std::uint8_t fromSiz,
                                            std::uint8_t toSiz) {
        FramebufferOperation op;
        op.kind = FramebufferOperation::Reinterpret;
        op.tileCopyId = source;
        op.destinationId = destination;
        op.sourceSiz = fromSiz;
        op.destinationSiz = toSiz;
        op.flags[0] = 3;
        return op;
    }

    std::unique_ptr<ShaderLibrary> library;
    FramebufferManager manager;
    RenderTargetManager targets;
    RenderTexturePool pool;
    RDRAMCopyBuffer copies;
    // Holds bare pointers to the other members and to the base's worker, so they must outlive its
    // use. Its scale starts at 1; a test that needs another scale, a palette lookup or a pool for
    // RAM writes sets it before preparing or recording.
    FramebufferOperations::Context context;
    std::unique_ptr<FramebufferOperations> operations = std::make_unique<FramebufferOperations>();
    std::unordered_set<RenderTarget *> touched;
};

// At scale 2 the region (10, 20)-(42, 36) starts at 10 * 2 = 20 and 20 * 2 = 40 and measures 32 *
// 2 = 64 by 16 * 2 = 32 texels. Both the origin and the size have to be scaled.
TEST_F(FramebufferOperationTest, TileCopiesFollowTheScaleAndTheirFramebuffer) {
    struct Case {
        float scale;
        std::uint32_t x, y, width, height, allocated;
    } cases[] = {{1.0f, 10, 20, 32, 16, 32}, {2.0f, 20, 40, 64, 32, 64}};
    std::uint64_t id = 1;
    for (const Case &c : cases) {
        context.scale = {c.scale, c.scale};
        // Emptied for each scale, so that the count of 1 below covers this preparation alone.
        touched.clear();
        operations->prepareTileCopy(context, tileCopy(id, 10, 20, 42, 36), touched);
        const TileCopy &t = manager.tileCopies.at(id);
        EXPECT_FALSE(t.invalid);
        EXPECT_EQ(t.x, c.x);
        EXPECT_EQ(t.y, c.y);
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.height, c.height);
        EXPECT_EQ(t.allocatedWidth, c.allocated);
        EXPECT_EQ(t.flags, 1u);
        // All ones is the mask that leaves texel coordinates unchanged. It reaches the binding as
        // two halves of 0xFFFFFFFF.
        EXPECT_EQ(t.words[1], ~0ull);
        EXPECT_TRUE(t.newTexture);
        EXPECT_TRUE(t.refillColor) << "the colour target grew to the scale";
        EXPECT_EQ(touched.size(), 1u);
        ASSERT_NE(operations->tileCopyTexture(id), nullptr);
        EXPECT_EQ(operations->tileCopyTexture(id)->copyWidth, c.width);
        // A fresh id for each scale makes the second pass create its own texture instead of
        // meeting the first one's record.
        ++id;
    }
    // A region of width 0 is one texel wide; a missing framebuffer makes the copy invalid.
    operations->prepareTileCopy(context, tileCopy(9, 5, 5, 5, 6), touched);
    EXPECT_EQ(manager.tileCopies.at(9).width, 1u);
    operations->prepareTileCopy(context, tileCopy(10, 0, 0, 8, 8, 0x90000), touched);
    // The record is still made for a missing framebuffer, since at() would throw otherwise. Users
    // of a tile copy have to check invalid, or the null texture, and not just whether the id is
    // present.
    EXPECT_TRUE(manager.tileCopies.at(10).invalid);
    EXPECT_EQ(operations->tileCopyTexture(10), nullptr);
}

// The bytes of a row stay the same while the pixel size changes. The 32 pixels of 16 bits (siz 2)
// become 64 of 8 bits (siz 1) with a scale of 0.5 source pixels each; read the other way, 32
// pixels of 8 bits become 16 with a scale of 2. The height stays at 8 rows.
TEST_F(FramebufferOperationTest, ReinterpretationsScaleTheWidthByThePixelSizes) {
    operations->prepareTileCopy(context, tileCopy(1, 0, 0, 32, 8), touched);
    struct Case {
        std::uint8_t from, to;
        std::uint32_t width;
        float scale;
    } cases[] = {{2, 1, 64, 0.5f}, {1, 2, 16, 2.0f}, {2, 2, 32, 1.0f}};
    std::uint64_t destination = 100;
    for (const Case &c : cases) {
        operations->prepareReinterpretation(context, reinterpret(1, destination, c.from, c.to));
        const TileCopy &d = manager.tileCopies.at(destination);
        EXPECT_EQ(d.width, c.width) << int(c.from) << "->" << int(c.to);
        EXPECT_EQ(d.height, 8u);
        EXPECT_FLOAT_EQ(d.scale, c.scale);
        EXPECT_EQ(d.flags, 3u);
        ++destination;
    }
    // The copy's texel shift and mask reach the binding the GPU tiles read: a tile copy's are
    // none, a reinterpretation's come from its operation's two words.
    struct Words {
        std::uint64_t destination, shift, mask;
        std::uint32_t shiftS, shiftT, maskS, maskT;
    } words[] = {{300, 0, ~0ull, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
                 {301, (std::uint64_t(3) << 32) | 2u, (std::uint64_t(0x1F) << 32) | 0xFu, 2, 3, 0xF, 0x1F}};
    ASSERT_NE(operations->tileCopyTexture(1), nullptr);
    EXPECT_EQ(operations->tileCopyTexture(1)->texelShift[0], 0u);
    EXPECT_EQ(operations->tileCopyTexture(1)->texelMask[1], 0xFFFFFFFFu);
    for (const Words &w : words) {
        FramebufferOperation op = reinterpret(1, w.destination, 2, 2);
        // Each word packs the S value in its low 32 bits and the T value in its high 32 bits. Thus
        // (3 << 32) | 2 must arrive as texelShift {2, 3}, and (0x1F << 32) | 0xF as texelMask
        // {0xF, 0x1F}; swapped halves would fail the second row.
        op.parameters[0] = w.shift;
        op.parameters[1] = w.mask;
        operations->prepareReinterpretation(context, op);
        const TileCopyTexture *binding = operations->tileCopyTexture(w.destination);
        ASSERT_NE(binding, nullptr) << w.destination;
        EXPECT_EQ(binding->texelShift[0], w.shiftS) << w.destination;
        EXPECT_EQ(binding->texelShift[1], w.shiftT) << w.destination;
        EXPECT_EQ(binding->texelMask[0], w.maskS) << w.destination;
        EXPECT_EQ(binding->texelMask[1], w.maskT) << w.destination;
    }

    // Without a source texture the source is marked invalid.
    manager.tileCopies[50];
    // The lookup by operator[] has just inserted a default record for id 50, so the source is
    // known but has no texture to read.
    operations->prepareReinterpretation(context, reinterpret(50, 200, 2, 2));
    EXPECT_TRUE(manager.tileCopies.at(50).invalid);
    // The failed preparation leaves no destination record behind, so a later lookup of 200 finds
    // nothing rather than a copy without content.
    EXPECT_EQ(manager.tileCopies.count(200), 0u);
}

TEST_F(FramebufferOperationTest, ACopyRefillsItsTargetFromRAMAndAReinterpretationReadsIt) {
    // The stored RAM of the framebuffer: opaque red 16-bit pixels, two per host-order word.
    std::vector<std::uint8_t> ram(Width * Height * 2);
    for (std::size_t i = 0; i < ram.size(); i += 4) {
        // In RGBA5551 0xF801 is red 31, green 0, blue 0 and alpha 1. Both halves of the word are
        // equal, so the order of the two pixels within it does not affect this test.
        const std::uint32_t word = 0xF801F801u;
        std::memcpy(&ram[i], &word, 4);
    }
    copies.addCopy(0, Address, ram);
    // The order matters: the second operation reads tile copy 1, which the first one fills.
    const std::vector<FramebufferOperation> ops = {tileCopy(1, 8, 8, 40, 24), reinterpret(1, 2, 2, 2)};
    {
        RenderWorkerExecution execution(worker.get());
        operations->prepareAndRecordOperations(context, ops, touched);
    }
    EXPECT_EQ(operations->reinterpretationCount, 1u);
    const TileCopy &copy = manager.tileCopies.at(1);
    // Preparation sets newTexture, and recording the copy clears it again.
    EXPECT_FALSE(copy.newTexture);
    // The readback covers the allocated size, which is a separate field from the copy's own size.
    // Rows are therefore stepped by allocatedWidth below, while only the copy's width and height
    // are checked.
    const auto texels = readTexture(operations->textures.at(1).texture.get(),
                                    RenderTarget::colorBufferFormat(false), copy.allocatedWidth,
                                    copy.allocatedHeight, 4);
    ASSERT_EQ(texels.size(), std::size_t(copy.allocatedWidth) * copy.allocatedHeight * 4);
    for (std::uint32_t y = 0; y < copy.height; ++y) {
        for (std::uint32_t x = 0; x < copy.width; ++x) {
            const std::uint8_t *p = &texels[(y * copy.allocatedWidth + x) * 4];
            ASSERT_EQ(p[0], 255) << x << "," << y;
            ASSERT_EQ(p[1], 0) << x << "," << y;
            ASSERT_EQ(p[3], 255) << x << "," << y;
        }
    }
    const TileCopy &re = manager.tileCopies.at(2);
    // The reinterpreted texture holds four floats per texel, hence 16 bytes each where the tile
    // copy has 4. Red 31 of 31 comes out as 1.0.
    const auto values = readTexture(operations->textures.at(2).texture.get(), varne::RenderFormat::R32G32B32A32_FLOAT,
                                    re.allocatedWidth, re.allocatedHeight, 16);
    ASSERT_EQ(values.size(), std::size_t(re.allocatedWidth) * re.allocatedHeight * 16);
    float first[4];
    std::memcpy(first, values.data(), sizeof(first));
    EXPECT_FLOAT_EQ(first[0], 1.0f);
    EXPECT_FLOAT_EQ(first[1], 0.0f);
}

// A 16-bit image re-read as 8-bit indices takes each index's colour from the palette the texture
// cache holds for the operation's palette hash (RGBA16 entries, every fourth halfword from 2048).
TEST_F(FramebufferOperationTest, AReinterpretationReadsThePaletteOfItsHash) {
    std::vector<std::uint8_t> ram(Width * Height * 2);
    for (std::size_t i = 0; i < ram.size(); i += 4) {
        const std::uint32_t word = 0xF801F801u;  // opaque red
        std::memcpy(&ram[i], &word, 4);
    }
    copies.addCopy(0, Address, ram);
    std::vector<std::uint8_t> tmem(4096, 0);
    // Palette entries lie 8 bytes apart with the high byte first. Index 0xF8 is at 2048 + 248 * 8
    // = 4032, where 07 C1 reads as 0x07C1: green 31, alpha 1. Index 0x01 is at 2056, where 00 3F
    // gives blue 31, alpha 1.
    tmem[2048 + 0xF8 * 8] = 0x07;  // index 0xF8: opaque green
    tmem[2048 + 0xF8 * 8 + 1] = 0xC1;
    tmem[2048 + 0x01 * 8] = 0x00;  // index 0x01: opaque blue
    tmem[2048 + 0x01 * 8 + 1] = 0x3F;
    // One R8_UINT texel holds one byte, so the texture is 4096 texels long and the shader can
    // address it by byte offset. The helper describes a 2D texture, and the dimension is changed
    // to 1D before creation.
    varne::RenderTextureDesc desc = varne::RenderTextureDesc::Texture2D(4096, 1, 1, varne::RenderFormat::R8_UINT);
    desc.dimension = varne::RenderTextureDimension::TEXTURE_1D;
    auto palette = device->createTexture(desc);
    // Declared outside the execution's scope, because the copy recorded there reads this buffer
    // when the commands run.
    auto upload = device->createBuffer(varne::RenderBufferDesc::UploadBuffer(4096));
    std::memcpy(upload->map(), tmem.data(), tmem.size());
    upload->unmap();
    std::vector<std::uint64_t> asked;
    // Keeps a list of the hashes requested, so the test can tell that the palette was looked up
    // exactly once and by the operation's own hash. Other hashes get null.
    context.paletteTexture = [&](std::uint64_t hash) -> varne::RenderTexture * {
        asked.push_back(hash);
        return hash == 0x1234 ? palette.get() : nullptr;
    };
    FramebufferOperation toIndices = reinterpret(1, 2, 2, 1);
    toIndices.paletteHash = 0x1234;
    toIndices.paletteValue = 0x8000;
    const std::vector<FramebufferOperation> ops = {tileCopy(1, 8, 8, 40, 24), toIndices};
    {
        RenderWorkerExecution execution(worker.get());
        // The texture has to be in the COPY_DEST layout before the copy writes to it. The upload
        // is recorded ahead of the operations so that the reinterpretation finds the palette
        // filled.
        varne::RenderTextureBarrier toCopy{palette.get(), varne::RenderTextureLayout::COPY_DEST};
        worker->commandList->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        worker->commandList->copyTextureRegion(
            varne::RenderTextureCopyLocation::Subresource(palette.get()),
            varne::RenderTextureCopyLocation::PlacedFootprint(upload.get(), varne::RenderFormat::R8_UINT, 4096, 1, 1,
                                                              4096));
        operations->prepareAndRecordOperations(context, ops, touched);
    }
    EXPECT_EQ(asked, std::vector<std::uint64_t>{0x1234});
    const TileCopy &re = manager.tileCopies.at(2);
    ASSERT_EQ(re.width, 2u * 32u) << "two indices per 16-bit pixel";
    const auto values = readTexture(operations->textures.at(2).texture.get(), varne::RenderFormat::R32G32B32A32_FLOAT,
                                    re.allocatedWidth, re.allocatedHeight, 16);
    ASSERT_EQ(values.size(), std::size_t(re.allocatedWidth) * re.allocatedHeight * 16);
    // Room for the first two RGBA texels, which are the two indices of the first pixel: 0xF801
    // splits into 0xF8 and then 0x01. Elements 0 to 2 are the first colour and 4 to 6 the second.
    float pixels[8];
    std::memcpy(pixels, values.data(), sizeof(pixels));
    EXPECT_FLOAT_EQ(pixels[0], 0.0f) << "high byte 0xF8: green";
    EXPECT_FLOAT_EQ(pixels[1], 1.0f);
    EXPECT_FLOAT_EQ(pixels[2], 0.0f);
    EXPECT_FLOAT_EQ(pixels[4], 0.0f) << "low byte 0x01: blue";
    EXPECT_FLOAT_EQ(pixels[5], 0.0f);
    EXPECT_FLOAT_EQ(pixels[6], 1.0f);
}

TEST_F(FramebufferOperationTest, RAMPixelsAreDrawnIntoTheTargetOfTheFramebuffersTag) {
    RenderTarget &target = targets.get({Address, Width, 2, RenderTarget::ColorUsage});
    target.resize(worker.get(), Width, Height);
    std::vector<std::uint8_t> ram(Width * Height * 2);
    for (std::size_t i = 0; i < ram.size(); i += 4) {
        const std::uint32_t word = 0x07C107C1u;  // opaque green
        std::memcpy(&ram[i], &word, 4);
    }
    FramebufferTransfer transfer;
    transfer.address = Address;
    transfer.pixelSize = 2;
    transfer.width = Width;
    FramebufferOperation op;
    op.kind = FramebufferOperation::RAMToTarget;
    op.address = Address;
    // The interpreter's own consumer: the write's texture is named in the pool it was uploaded into.
    context.ramWriteTextures = &pool;
    {
        RenderWorkerExecution execution(worker.get());
        // The upload comes first in the same execution, because the operation needs the id of the
        // pool entry it returns.
        RenderTexturePool::Entry *entry = transfer.uploadRAMToTexture(worker.get(), &pool, RenderTarget::ColorUsage,
                                                                      0, ram.data(), 0, Height, library.get());
        ASSERT_NE(entry, nullptr);
        op.textureId = entry->id;
        operations->recordOperations(context, {op});
        // A texture that is not in the pool draws nothing.
        FramebufferOperation missing = op;
        missing.textureId = 999;
        // Recorded after the good write, so the green pixels checked below also show that the
        // unknown id left the target as it was.
        operations->recordOperations(context, {missing});
    }
    const auto texels = readTexture(target.texture.get(), RenderTarget::colorBufferFormat(false), Width, Height, 4);
    ASSERT_EQ(texels.size(), std::size_t(Width) * Height * 4);
    EXPECT_EQ(texels[0], 0);
    EXPECT_EQ(texels[1], 255);
    // The green channel of the last texel, at (64 * 48 - 1) * 4 + 1 = 12285, shows that the draw
    // reached the bottom right corner.
    EXPECT_EQ(texels[(Width * Height - 1) * 4 + 1], 255);
}


// A consumer with a pool of its own (the workload thread) draws a CPU write from the texels the
// operation carries, copied out of the interpreter's texture after its upload; the id of that
// texture means nothing in the consumer's pool, where the same id names an unrelated texture.
TEST_F(FramebufferOperationTest, AConsumerWithAPoolOfItsOwnDrawsTheTexelsTheWriteCarries) {
    const auto consoleWords = [](std::uint32_t word) {
        std::vector<std::uint8_t> ram(Width * Height * 2);
        for (std::size_t i = 0; i < ram.size(); i += 4) std::memcpy(&ram[i], &word, 4);
        return ram;
    };
    const std::vector<std::uint8_t> green = consoleWords(0x07C107C1u), red = consoleWords(0xF801F801u);
    FramebufferTransfer interpreterSide, consumerSide;
    for (FramebufferTransfer* t : {&interpreterSide, &consumerSide}) {
        t->address = Address;
        t->pixelSize = 2;
        t->width = Width;
    }
    // The interpreter's upload of the CPU's pixels (all of them changed), copied out.
    RenderTexturePool writes;
    CPUWriteTexelReadback readback;
    std::uint64_t writeId = 0;
    {
        RenderWorkerExecution execution(worker.get());
        RenderTexturePool::Entry* entry = interpreterSide.uploadRAMToTexture(
            worker.get(), &writes, RenderTarget::ColorUsage, 0, green.data(), 0, Height, library.get());
        ASSERT_NE(entry, nullptr);
        writeId = entry->id;
        // Recorded after the upload in the same execution, so it copies the finished texture. The
        // result is taken once the scope has closed.
        ASSERT_TRUE(readback.record(worker.get(), *entry, Width, Height, false, library->usesHDR));
    }
    const std::shared_ptr<const CPUWriteTexels> texels = readback.take();
    ASSERT_NE(texels, nullptr);
    // The consumer's pool: the same id names its own texture of other pixels.
    {
        RenderWorkerExecution execution(worker.get());
        RenderTexturePool::Entry* unrelated = consumerSide.uploadRAMToTexture(
            worker.get(), &pool, RenderTarget::ColorUsage, 0, red.data(), 0, Height, library.get());
        ASSERT_NE(unrelated, nullptr);
        // The ids must collide for the last case to mean anything. If they differed, an operation
        // with an id alone could draw nothing simply because the pool had no such entry.
        ASSERT_EQ(unrelated->id, writeId);
    }
    // The carried texels are const and shared, so the variant is made on a copy. The changed array
    // has one entry per pixel in row order, and 0 keeps the target's pixel: columns 0 to 31 are
    // set to 0, columns 32 to 63 still draw.
    auto leftHalfKept = std::make_shared<CPUWriteTexels>(*texels);
    for (std::uint32_t y = 0; y < Height; ++y)
        for (std::uint32_t x = 0; x < Width / 2; ++x) leftHalfKept->changed[y * Width + x] = 0;

    struct Case {
        const char* what;
        std::shared_ptr<const CPUWriteTexels> texels;
        std::uint8_t left[3], right[3];  // the target's pixels (8-bit channels) either side of the middle
    };
    const Case cases[] = {
        {"the carried texels", texels, {0, 255, 0}, {0, 255, 0}},
        {"the carried texels, the left half unchanged by the CPU", leftHalfKept, {0, 0, 0}, {0, 255, 0}},
        {"an id alone", nullptr, {0, 0, 0}, {0, 0, 0}},
    };
    RenderTarget& target = targets.get({Address, Width, 2, RenderTarget::ColorUsage});
    target.resize(worker.get(), Width, Height);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FramebufferOperation op;
        op.kind = FramebufferOperation::RAMToTarget;
        op.address = Address;
        // All cases carry the colliding id, and context.ramWriteTextures is left unset, unlike in
        // the test before. The red texture of that id must not show up in any of them.
        op.textureId = writeId;
        op.texels = c.texels;
        {
            RenderWorkerExecution execution(worker.get());
            // Clearing for each case keeps the green of an earlier one from passing as a draw, and
            // gives black wherever nothing is drawn.
            target.clearColorTarget(worker.get());
            pool.releaseAll();  // as the consumer does at each frame's start
            operations->recordOperations(context, {op});
        }
        // Called after the scope closes, so that the uploads outlast the commands recorded from
        // them.
        operations->releaseRAMWriteUploads();
        const auto shown = readTexture(target.texture.get(), RenderTarget::colorBufferFormat(false), Width, Height, 4);
        ASSERT_EQ(shown.size(), std::size_t(Width) * Height * 4);
        // Samples the first and last rows at columns 0, 31, 32 and 63, which covers the corners
        // and both sides of the boundary between kept and changed pixels. Alpha is not compared.
        for (std::uint32_t y : {0u, Height - 1})
            for (std::uint32_t x : {0u, Width / 2 - 1, Width / 2, Width - 1}) {
                const std::uint8_t* expected = x < Width / 2 ? c.left : c.right;
                const std::uint8_t* got = &shown[(std::size_t(y) * Width + x) * 4];
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(got[i], expected[i]) << "channel " << i << " at (" << x << ", " << y << ")";
            }
    }
}


// On the workload thread a depth image's modified rectangle is in target pixels: at twice the
// size, a tile copy takes from the depth target only what that rectangle covers, and the colour
// target's own pixels beyond it.
TEST_F(FramebufferOperationTest, ATileCopyTakesTheDepthTargetsModifiedRectangleInTargetPixels) {
    context.scale = {2.0f, 2.0f};
    Framebuffer &fb = manager.get(Address, 2, Width, Height);
    fb.isDepth = true;
    // Prepared while the framebuffer is already marked as depth. This also sizes the colour target
    // to 128 texels across, as the assertion below requires before anything is cleared.
    operations->prepareTileCopy(context, tileCopy(1, 0, 0, Width, Height), touched);
    RenderTarget &color = targets.get({Address, Width, 2, RenderTarget::ColorUsage});
    RenderTarget &depth = targets.get({Address, Width, 2, RenderTarget::DepthUsage});
    ASSERT_EQ(color.width, 2 * Width);
    fb.renderTargetTag = RenderTarget::DepthUsage;
    // Rectangle coordinates are in quarter pixels, so 4 * 16 is 16 pixels. Taken as unscaled
    // pixels and doubled, the rectangle would reach 32 and include the sample at (24, 24), which
    // has to stay black.
    fb.modifiedRect = FixedPointRect(0, 0, 4 * 16, 4 * 16);  // target pixels 0..16
    {
        RenderWorkerExecution execution(worker.get());
        color.clearColorTarget(worker.get());  // black
        depth.clearDepthTarget(worker.get());  // the far plane, a light colour word
        // Uses the id and rectangle prepared above, since recordOperations alone does not make the
        // tile copy's texture.
        operations->recordOperations(context, {tileCopy(1, 0, 0, Width, Height)});
    }
    EXPECT_EQ(fb.renderTargetTag, 0u) << "the colour target holds the depth it took";
    const TileCopy &copy = manager.tileCopies.at(1);
    const auto texels = readTexture(operations->textures.at(1).texture.get(), RenderTarget::colorBufferFormat(false),
                                    copy.allocatedWidth, copy.allocatedHeight, 4);
    ASSERT_EQ(texels.size(), std::size_t(copy.allocatedWidth) * copy.allocatedHeight * 4);
    const auto red = [&](std::uint32_t x, std::uint32_t y) { return texels[(y * copy.allocatedWidth + x) * 4]; };
    // The sample at (8, 8) lies inside 0..16 on both axes, (24, 24) outside on both, and (8, 24)
    // only below the bottom edge, so each axis limit matters. The depth's colour is only required
    // to be light, not an exact value.
    EXPECT_GT(red(8, 8), 128) << "inside the rectangle: the depth";
    EXPECT_EQ(red(24, 24), 0) << "beyond it: the colour target's own pixels";
    EXPECT_EQ(red(8, 24), 0);
}

}  // namespace
}  // namespace QX64::testing
