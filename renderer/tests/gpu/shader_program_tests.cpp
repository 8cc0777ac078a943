// The built-in programs' arithmetic on lavapipe: framebuffer change detection and drawing, TMEM
// decoding, reinterpretation through a palette and the vertex passes; and every descriptor-set
// class created live.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/shader_library.hpp"

namespace QX64::testing {
namespace {

using varne::RenderFormat;
using varne::RenderTextureLayout;
namespace Flag = varne::RenderBufferFlag;

// Four floats with no padding make 16 bytes, which is why readColors can copy an
// R32G32B32A32_FLOAT readback straight into a vector of these. Equality here is exact; expectNear
// is the comparison that allows for rounding.
struct Rgba {
    float r, g, b, a;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
// Lets the failure messages of expectNear print the whole colour, so that a wrong channel is seen
// beside the other three.
std::ostream &operator<<(std::ostream &os, const Rgba &c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Reference decodings written from the console formats, in 8-bit steps.
Rgba rgba16(uint32_t c) {
    // Widens 5 bits to 8 by repeating the top three bits at the bottom, so both ends of the range
    // are reached: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132 and 0 stays 0. With the shift
    // alone, full intensity would stop at 248 and white would not come out as 1.0.
    auto widen = [](uint32_t v) { return float((v << 3) | (v >> 2)) * (1.0f / 255.0f); };
    // Red is in bits 15 to 11, green in 10 to 6, blue in 5 to 1 and alpha in bit 0. So 0xF801 is
    // opaque red, and 0x003E is full blue with alpha 0.
    return {widen((c >> 11) & 31), widen((c >> 6) & 31), widen((c >> 1) & 31), (c & 1) ? 1.0f : 0.0f};
}
// Exchanges the two low bytes and drops everything above bit 15: 0xF801 becomes 0x01F8. Applying
// it twice gives the 16-bit word back.
uint32_t swap16(uint32_t v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }

// The tolerance is far below one 8-bit step (1/255 is about 0.0039), so it absorbs float rounding
// but still fails on a channel that is off by a single step. `what` should name the pixel, as the
// four checks differ in nothing else.
void expectNear(const Rgba &got, const Rgba &want, const std::string &what) {
    EXPECT_NEAR(got.r, want.r, 1e-6f) << what << " got " << got << " want " << want;
    EXPECT_NEAR(got.g, want.g, 1e-6f) << what << " got " << got << " want " << want;
    EXPECT_NEAR(got.b, want.b, 1e-6f) << what << " got " << got << " want " << want;
    EXPECT_NEAR(got.a, want.a, 1e-6f) << what << " got " << got << " want " << want;
}

class ProgramTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A fatal assertion inside the base SetUp only returns from that function, so it has to be
        // looked for here before the library is built on a device that may not exist.
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
    }
    void TearDown() override {
        // The library's pipelines and samplers are released first, before the base fixture takes
        // down what it set up for them.
        library.reset();
        GpuTest::TearDown();
    }

    // Creates a one-mip texture that compute programs can write, and hands it back already in
    // GENERAL, the layout under which the tests bind their storage outputs. The barrier needs its
    // own execution scope, which ends with the function, so the caller can open the next one on
    // the same command list.
    std::unique_ptr<varne::RenderTexture> storageTexture(uint32_t w, uint32_t h, RenderFormat format) {
        auto texture = device->createTexture(
            varne::RenderTextureDesc::Texture2D(w, h, 1, format, varne::RenderTextureFlag::STORAGE));
        RenderWorkerExecution execution(worker.get());
        varne::RenderTextureBarrier toGeneral{texture.get(), RenderTextureLayout::GENERAL};
        worker->commandList->barriers(varne::RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
        return texture;
    }

    // Colours come back row by row, so texel (x, y) is at index y * w + x: in a 4-wide texture (2,
    // 1) is at index 6.
    std::vector<Rgba> readColors(varne::RenderTexture *texture, uint32_t w, uint32_t h) {
        const auto bytes = readTexture(texture, RenderFormat::R32G32B32A32_FLOAT, w, h, 16);
        std::vector<Rgba> colors(size_t(w) * h);
        // A readback of unexpected size is not copied. The colours then stay zero, and the
        // caller's comparisons report the problem instead of the copy running past either buffer.
        if (bytes.size() == colors.size() * 16) std::memcpy(colors.data(), bytes.data(), bytes.size());
        return colors;
    }

    // One compute job: bind, push and dispatch.
    void dispatch(const BuiltinPipeline &entry, std::initializer_list<varne::RenderDescriptorSet *> sets,
                  const void *push, uint32_t pushSize, uint32_t x, uint32_t y = 1) {
        RenderWorkerExecution execution(worker.get());
        auto *list = worker->commandList.get();
        list->setPipeline(entry.pipeline.get());
        list->setComputePipelineLayout(entry.pipelineLayout.get());
        uint32_t index = 0;
        // Sets are bound at 0, 1 and so on in the order of the list, so callers must list them in
        // the order of the program's set numbers, for example input before output for the
        // framebuffer change passes.
        for (varne::RenderDescriptorSet *set : sets) list->setComputeDescriptorSet(set, index++);
        // Programs without push constants, such as fbChangesClear, pass a null pointer and size 0,
        // and the call is skipped for them.
        if (pushSize > 0) list->setComputePushConstants(0, push, 0, pushSize);
        // x and y count workgroups, not pixels. The tests here dispatch a single group, which is
        // enough for their textures of a few texels.
        list->dispatch(x, y, 1);
    }

    // Makes a one-dimensional R8_UINT texture with one texel per byte, so a shader's texel index
    // is the byte address. The TMEM and palette contents are uploaded this way.
    std::unique_ptr<varne::RenderTexture> bytes1D(const std::vector<uint8_t> &bytes) {
        varne::RenderTextureDesc desc = varne::RenderTextureDesc::Texture2D(uint32_t(bytes.size()), 1, 1, RenderFormat::R8_UINT);
        desc.dimension = varne::RenderTextureDimension::TEXTURE_1D;
        return textureWith(desc, bytes);
    }

    // Built anew for each test by SetUp. The descriptor sets that take samplers are constructed
    // from it, so it has to be ready before them.
    std::unique_ptr<ShaderLibrary> library;
};

// The constructors are what is tested here. Each object must also be entered in the `all` array
// below: a set that is constructed but not listed there would have its handle unchecked.
TEST_F(ProgramTest, EveryDescriptorSetClassIsCreatedLive) {
    BicubicScalingDescriptorSet a(library.get(), device.get());
    BoxFilterDescriptorSet b(device.get());
    LightingComposeDescriptorSet c(library.get(), device.get());
    FbChangesClearDescriptorSet d(device.get());
    FbChangesInputDescriptorSet e(device.get());
    FbChangesOutputDescriptorSet f(device.get());
    FbReinterpretDescriptorSet g(device.get());
    FbReadbackOutputDescriptorSet h(device.get());
    FbReadbackInputDescriptorSet i(device.get());
    TextureFilterDescriptorSet j(library.get(), device.get());
    HistogramAverageDescriptorSet k(device.get());
    HistogramClearDescriptorSet l(device.get());
    HistogramSetDescriptorSet m(device.get());
    LuminanceHistogramDescriptorSet n(device.get());
    RSPModifyDescriptorSet o(device.get());
    RSPProcessDescriptorSet p(device.get());
    RSPSmoothNormalDescriptorSet q(device.get());
    RSPWorldDescriptorSet r(device.get());
    TextureCopyDescriptorSet s(device.get());
    VideoInterfaceDescriptorSet t(library->linearSamplers.borderBorder.get(), device.get());
    FbChangesDrawDescriptorSet u(device.get());
    RenderTargetCopyDescriptorSet v(device.get());
    PostProcessDescriptorSet w(library.get(), device.get());
    RSPVertexTestZDescriptorSet x(device.get());
    RasterDescriptorSet y(library.get(), false, device.get());
    FramebufferDescriptorSet z(device.get());
    TileTextureDescriptorSet tiles(device.get());
    TMEMPoolDescriptorSet pool(device.get());
    TextureArrayDescriptorSet array(16, device.get());
    TextureDecodeDescriptorSet decode(device.get());
    const BuiltinDescriptorSet *all[] = {&a, &b, &c, &d, &e, &f, &g, &h, &i, &j, &k, &l, &m, &n, &o, &p, &q,
                                         &r, &s, &t, &u, &v, &w, &x, &y, &z, &tiles, &pool, &array, &decode};
    for (const BuiltinDescriptorSet *set : all) {
        // A fatal check, because the next statement dereferences the pointer.
        ASSERT_NE(set->descriptorSet, nullptr);
        // The wrapper object may exist although the pool gave out no set, so the Vulkan handle
        // inside is checked as well. The cast relies on the device being a Vulkan one.
        EXPECT_NE(static_cast<const varne::VulkanDescriptorSet *>(set->descriptorSet.get())->vk, VK_NULL_HANDLE)
            << (set - all[0]);
    }
}

// Follows one row of four pixels through clear, compare, draw and full pass. Pixels 0 and 2 are
// the same in the new and the known contents, 1 and 3 differ, so changed and unchanged pixels
// alternate and an offset by one would show.
TEST_F(ProgramTest, FramebufferChangesAreFlaggedCountedAndDrawn) {
    constexpr uint32_t W = 4;
    const uint32_t logical[W] = {0xF801, 0x07C1, 0x003E, 0xFFFF};
    std::vector<uint32_t> fresh(W), known(W, 0);
    for (uint32_t x = 0; x < W; ++x) fresh[x] = swap16(logical[x]);  // as console RAM holds them
    // Only entries 0 and 2 are copied; 1 and 3 keep the initial 0, which differs from both of
    // their new words.
    known[0] = fresh[0];
    known[2] = fresh[2];
    auto newInput = bufferWith(Flag::FORMATTED, fresh);
    auto curInput = bufferWith(Flag::FORMATTED, known);
    // Each 16-bit pixel takes up a whole 32-bit element, hence the R32_UINT views. Typed buffers
    // are bound through such a view, while the counter is bound as a plain storage buffer.
    auto newView = newInput->createBufferFormattedView(RenderFormat::R32_UINT);
    auto curView = curInput->createBufferFormattedView(RenderFormat::R32_UINT);
    // Starts at 5 so that the clear pass has something to do: if it did not write, the two changes
    // would be added on top and the count would read 7 instead of 2.
    auto count = bufferWith(Flag::STORAGE, std::vector<uint32_t>{5});
    auto color = storageTexture(W, 1, RenderFormat::R32G32B32A32_FLOAT);
    auto depth = storageTexture(W, 1, RenderFormat::R32_FLOAT);
    auto flags = storageTexture(W, 1, RenderFormat::R32_UINT);

    FbChangesClearDescriptorSet clearSet(device.get());
    clearSet.descriptorSet->setBuffer(clearSet.gOutputCount, count.get());
    FbChangesInputDescriptorSet input(device.get());
    input.descriptorSet->setBuffer(input.gNewInput, newInput.get(), 0, nullptr, newView.get());
    input.descriptorSet->setBuffer(input.gCurInput, curInput.get(), 0, nullptr, curView.get());
    input.descriptorSet->setBuffer(input.gOutputCount, count.get());
    FbChangesOutputDescriptorSet output(device.get());
    output.descriptorSet->setTexture(output.gOutputChangeColor, color.get(), RenderTextureLayout::GENERAL);
    output.descriptorSet->setTexture(output.gOutputChangeDepth, depth.get(), RenderTextureLayout::GENERAL);
    output.descriptorSet->setTexture(output.gOutputChangeBoolean, flags.get(), RenderTextureLayout::GENERAL);
    const FbCommonCB push{{0, 0}, {W, 1}, 0, 2, 0, 0, 0};

    // The clear has to come before the compare, which adds to whatever the counter holds. Both
    // bind the same count buffer, through different sets.
    dispatch(library->fbChangesClear, {clearSet.descriptorSet.get()}, nullptr, 0, 1);
    dispatch(library->fbChangesCompare, {input.descriptorSet.get(), output.descriptorSet.get()}, &push, sizeof(push), 1);
    EXPECT_EQ(readValues<uint32_t>(count.get(), 1)[0], 2u);
    const auto changed = readTexture(flags.get(), RenderFormat::R32_UINT, W, 1, 4);
    // The flags are 32-bit values read as little-endian bytes, so pixel 1 shows at byte 4 and
    // pixel 3 at byte 12.
    EXPECT_EQ(changed, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    auto colors = readColors(color.get(), W, 1);
    // Only the changed pixels are compared after this pass; nothing is claimed about the colour
    // texture at pixels 0 and 2.
    expectNear(colors[1], rgba16(logical[1]), "changed pixel 1");
    expectNear(colors[3], rgba16(logical[3]), "changed pixel 3");

    // Drawing puts only the changed pixels into the target.
    auto target = device->createTexture(varne::RenderTextureDesc::ColorTarget(W, 1, RenderFormat::R8G8B8A8_UNORM));
    FbChangesDrawDescriptorSet draw(device.get());
    draw.descriptorSet->setTexture(draw.gColor, color.get(), RenderTextureLayout::SHADER_READ);
    draw.descriptorSet->setTexture(draw.gDepth, depth.get(), RenderTextureLayout::SHADER_READ);
    draw.descriptorSet->setTexture(draw.gBoolean, flags.get(), RenderTextureLayout::SHADER_READ);
    {
        auto framebuffer = colorFramebuffer(target.get());
        RenderWorkerExecution execution(worker.get());
        auto *list = worker->commandList.get();
        varne::RenderTextureBarrier barriers[] = {{target.get(), RenderTextureLayout::COLOR_WRITE},
                                                  {color.get(), RenderTextureLayout::SHADER_READ},
                                                  {depth.get(), RenderTextureLayout::SHADER_READ},
                                                  {flags.get(), RenderTextureLayout::SHADER_READ}};
        // The draw set names the three textures as SHADER_READ, so they must be moved into that
        // layout before the draw, as the target must be into COLOR_WRITE before it is cleared.
        list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 4);
        list->setFramebuffer(framebuffer.get());
        // Opaque blue marks the pixels the draw leaves alone. Pixel 2 is itself blue but with
        // alpha 0, so an alpha of 255 there shows the clear colour and not a drawn pixel.
        list->clearColor(0, {0, 0, 1, 1});
        list->setPipeline(library->fbChangesDrawColor.pipeline.get());
        list->setGraphicsPipelineLayout(library->fbChangesDrawColor.pipelineLayout.get());
        list->setGraphicsDescriptorSet(draw.descriptorSet.get(), 0);
        const FbChangesDrawCommonCB drawPush{{W, 1}};
        list->setGraphicsPushConstants(0, &drawPush, 0, sizeof(drawPush));
        const varne::RenderViewport viewport{0, 0, float(W), 1, 0, 1};
        list->setViewports(&viewport, 1);
        const varne::RenderRect scissor{0, 0, int32_t(W), 1};
        list->setScissors(&scissor, 1);
        // Three vertices without a vertex buffer make one triangle that covers the viewport; which
        // of its pixels are kept is decided by the flag texture.
        list->drawInstanced(3, 1, 0, 0);
    }
    // Pixels 0 and 2 keep the blue clear colour, pixel 1 becomes opaque green from 0x07C1 and
    // pixel 3 opaque white from 0xFFFF.
    EXPECT_EQ(readTexture(target.get(), RenderFormat::R8G8B8A8_UNORM, W, 1, 4),
              (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));

    // The full pass takes every word as changed and counts nothing.
    {
        RenderWorkerExecution execution(worker.get());
        // The output set still names GENERAL, so the textures go back to it before a compute pass
        // writes them again.
        varne::RenderTextureBarrier back[] = {{color.get(), RenderTextureLayout::GENERAL},
                                              {depth.get(), RenderTextureLayout::GENERAL},
                                              {flags.get(), RenderTextureLayout::GENERAL}};
        worker->commandList->barriers(varne::RenderBarrierStage::COMPUTE, nullptr, 0, back, 3);
    }
    dispatch(library->fbChangesFull, {input.descriptorSet.get(), output.descriptorSet.get()}, &push, sizeof(push), 1);
    // The counter was not cleared in between, so the 2 left by the compare pass shows that the
    // full pass does not touch it.
    EXPECT_EQ(readValues<uint32_t>(count.get(), 1)[0], 2u);
    colors = readColors(color.get(), W, 1);
    for (uint32_t x = 0; x < W; ++x) expectNear(colors[x], rgba16(logical[x]), "full pixel " + std::to_string(x));
}

TEST_F(ProgramTest, TextureDecodeReadsTMEMWithOddRowsSwapped) {
    std::vector<uint8_t> tmem(4096);
    // Since 7 is odd, any 256 consecutive bytes all differ, so reading from a wrong nearby address
    // gives a wrong value. Byte 0 is 3, byte 1 is 10 and byte 8 is 59.
    for (size_t i = 0; i < tmem.size(); ++i) tmem[i] = uint8_t(i * 7 + 3);
    auto tmemTexture = bytes1D(tmem);
    auto output = storageTexture(4, 2, RenderFormat::R32G32B32A32_FLOAT);
    TextureDecodeDescriptorSet set(device.get());
    set.descriptorSet->setTexture(set.TMEM, tmemTexture.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.RGBA32, output.get(), RenderTextureLayout::GENERAL);
    // Words are stored high byte first: bytes 16 and 17 are 0x73 and 0x7A, so word(16) is 0x737A.
    auto word = [&](uint32_t a) { return (uint32_t(tmem[a]) << 8) | tmem[a + 1]; };
    const float k = 1.0f / 255.0f;

    struct Case {
        const char *what;
        TextureDecodeCB push;
        // Expected colours of texels (0,0), (1,0), (0,1), (2,1).
        Rgba expected[4];
    };
    // In the RGBA16 case the tile starts at byte 16 with 8 bytes per row, so row 1 starts at 24.
    // Its texel 0 is expected from 28 and its texel 2, nominally at 28, from 24. In the palette
    // case an entry takes 8 bytes and palette 1 starts 16 entries in, at 2048 + 128. Byte 0 is
    // 0x03, so the first two texels use entries 0 and 3, at 2176 and 2200.
    const Case cases[] = {
        {"RGBA16: row 1 reads the 32-bit words swapped in pairs",
         {{4, 2}, 0, 2, 16, 8, 0, 0},
         {rgba16(word(16)), rgba16(word(18)), rgba16(word(16 + 12)), rgba16(word(16 + 8))}},
        {"I8: one byte per texel in every channel",
         {{4, 2}, 4, 1, 0, 4, 0, 0},
         {{tmem[0] * k, tmem[0] * k, tmem[0] * k, tmem[0] * k},
          {tmem[1] * k, tmem[1] * k, tmem[1] * k, tmem[1] * k},
          {tmem[8] * k, tmem[8] * k, tmem[8] * k, tmem[8] * k},
          {tmem[10] * k, tmem[10] * k, tmem[10] * k, tmem[10] * k}}},
        // Row 1 of this 2-byte-stride tile: tile bytes 2 and 3 are read from TMEM bytes 8 and 9.
        {"CI4 through an RGBA16 palette in the upper half",
         {{4, 2}, 2, 0, 0, 2, 0x8000, 1},
         {rgba16(word(2048 + 128 + ((tmem[0] >> 4) << 3))), rgba16(word(2048 + 128 + ((tmem[0] & 15) << 3))),
          rgba16(word(2048 + 128 + ((tmem[8] >> 4) << 3))), rgba16(word(2048 + 128 + ((tmem[9] >> 4) << 3)))}},
        {"YUV is not decoded", {{4, 2}, 1, 2, 0, 8, 0, 0}, {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}},
    };
    for (const Case &c : cases) {
        {
            // The same output serves all cases and is read back between them, so it is put into
            // GENERAL again before each dispatch.
            RenderWorkerExecution execution(worker.get());
            varne::RenderTextureBarrier toGeneral{output.get(), RenderTextureLayout::GENERAL};
            worker->commandList->barriers(varne::RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
        }
        dispatch(library->textureDecode, {set.descriptorSet.get()}, &c.push, sizeof(c.push), 1);
        const auto colors = readColors(output.get(), 4, 2);
        expectNear(colors[0], c.expected[0], std::string(c.what) + " (0,0)");
        expectNear(colors[1], c.expected[1], std::string(c.what) + " (1,0)");
        // The rows are four texels long, so index 4 is texel (0, 1) and index 6 is texel (2, 1).
        expectNear(colors[4], c.expected[2], std::string(c.what) + " (0,1)");
        expectNear(colors[6], c.expected[3], std::string(c.what) + " (2,1)");
    }
}

TEST_F(ProgramTest, ReinterpretingSixteenBitColourAsPaletteIndices) {
    // Two source pixels: opaque red (word 0xF801) and transparent blue (word 0x003E).
    auto source = textureWith(varne::RenderTextureDesc::Texture2D(2, 1, 1, RenderFormat::R8G8B8A8_UNORM),
                              {255, 0, 0, 255, 0, 0, 255, 0});
    std::vector<uint8_t> tlut(4096, 0);
    // Writes one palette entry into the upper half of the 4096 bytes, 8 bytes apart and high byte
    // first. Index 0xF8 lands at 2048 + 248 * 8 = 4032, and the highest index, 255, still fits at
    // 4088.
    auto setEntry = [&](uint32_t index, uint32_t color) {
        tlut[2048 + index * 8] = uint8_t(color >> 8);
        tlut[2048 + index * 8 + 1] = uint8_t(color);
    };
    // Red's word 0xF801 splits into indices 0xF8 and 0x01, and blue's 0x003E into 0x00 and 0x3E.
    // All four entries have different colours, so swapped bytes or pixels would be noticed. Entry
    // 0 is opaque black, which differs from the transparent black of entries left at zero.
    setEntry(0xF8, 0x07C1);
    setEntry(0x01, 0xFFFF);
    setEntry(0x00, 0x0001);
    setEntry(0x3E, 0xF800);
    auto tlutTexture = bytes1D(tlut);
    auto output = storageTexture(4, 1, RenderFormat::R32G32B32A32_FLOAT);
    FbReinterpretDescriptorSet set(device.get());
    set.descriptorSet->setTexture(set.gInputColor, source.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gInputTLUT, tlutTexture.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);

    // Four 8-bit output pixels are made from two 16-bit source pixels, hence the output width of 4
    // and the ratio 0.5: outputs 0 and 1 come from source pixel 0, outputs 2 and 3 from pixel 1.
    FbReinterpretCB push{{4, 1}, 0.5f, 2, 0, 1, 2, 0x8001, 3, 0, {0, 0}, 0};
    dispatch(library->fbReinterpret, {set.descriptorSet.get()}, &push, sizeof(push), 1);
    auto colors = readColors(output.get(), 4, 1);
    expectNear(colors[0], rgba16(0x07C1), "high byte of pixel 0");
    expectNear(colors[1], rgba16(0xFFFF), "low byte of pixel 0");
    expectNear(colors[2], rgba16(0x0001), "high byte of pixel 1");
    expectNear(colors[3], rgba16(0xF800), "low byte of pixel 1");

    // Without a palette the same sizes copy the source colour.
    push.tlutFormat = 0;
    {
        RenderWorkerExecution execution(worker.get());
        varne::RenderTextureBarrier toGeneral{output.get(), RenderTextureLayout::GENERAL};
        worker->commandList->barriers(varne::RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
    }
    dispatch(library->fbReinterpret, {set.descriptorSet.get()}, &push, sizeof(push), 1);
    colors = readColors(output.get(), 4, 1);
    // Pixels 1 and 2 lie on either side of the border between the two source pixels, so they check
    // the horizontal ratio as well as the copy.
    expectNear(colors[1], {1, 0, 0, 1}, "copied pixel 0");
    expectNear(colors[2], {0, 0, 1, 0}, "copied pixel 1");
}

TEST_F(ProgramTest, VertexModificationsSetDepthOrPackedPosition) {
    auto screen = bufferWith(Flag::STORAGE, std::vector<float>(8, 0.0f));
    // Each modification is a pair of words: the vertex index shifted left by one with a flag in
    // bit 0, then the value. With the flag set the value is a 16.16 depth: 0x00018000 is 98304 /
    // 65536 = 1.5. Without it the value packs x and y as signed 16-bit numbers in quarter pixels:
    // 0xFFFC is -4, giving -1.0, and 0x0008 gives 2.0.
    auto modify = bufferWith(Flag::FORMATTED, std::vector<uint32_t>{(0u << 1) | 1u, 0x00018000u, (1u << 1), 0xFFFC0008u});
    auto view = modify->createBufferFormattedView(RenderFormat::R32_UINT);
    RSPModifyDescriptorSet set(device.get());
    set.descriptorSet->setBuffer(set.srcModifyPos, modify.get(), 0, nullptr, view.get());
    set.descriptorSet->setBuffer(set.screenPos, screen.get());
    const RSPModifyCB push{2};
    dispatch(library->rspModify, {set.descriptorSet.get()}, &push, sizeof(push), 1);
    const auto values = readValues<float>(screen.get(), 8);
    // Vertex 0 has only its z changed and vertex 1 only its x and y; the other components must
    // keep their initial 0.
    EXPECT_EQ(values, (std::vector<float>{0, 0, 1.5f, 0, -1.0f, 2.0f, 0, 0}));
}

TEST_F(ProgramTest, WorldPassTransformsBlendsAndNormalises) {
    const std::vector<float> pos = {1, 2, 3, -4, 5, 6};
    const std::vector<float> vel = {0.5f, 0, 0, 0, 0, 2};
    // Normals take four integers per vertex, while positions and velocities take three floats.
    // Vertex 0 has a zero normal, which must come out as zero and not as the NaN of a division by
    // its length; vertex 1 has (0, 3, 4) with length 5.
    const std::vector<int32_t> norm = {0, 0, 0, 0, 0, 3, 4, 0};
    const std::vector<uint32_t> indices = {0, 0};
    // Row-by-row matrices: a translation by (10, 20, 30) and two identities.
    const std::vector<float> world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    // As the inverse-transpose matrix this leaves normals unrotated, and as the previous world
    // matrix it leaves previous positions where they were, so the world translation shows up in
    // the velocities.
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto posBuffer = bufferWith(Flag::FORMATTED, pos);
    auto velBuffer = bufferWith(Flag::FORMATTED, vel);
    auto normBuffer = bufferWith(Flag::FORMATTED, norm);
    auto indexBuffer = bufferWith(Flag::FORMATTED, indices);
    auto posView = posBuffer->createBufferFormattedView(RenderFormat::R32_FLOAT);
    auto velView = velBuffer->createBufferFormattedView(RenderFormat::R32_FLOAT);
    auto normView = normBuffer->createBufferFormattedView(RenderFormat::R32_SINT);
    auto indexView = indexBuffer->createBufferFormattedView(RenderFormat::R32_UINT);
    auto worldBuffer = bufferWith(Flag::STORAGE, world);
    auto invTBuffer = bufferWith(Flag::STORAGE, identity);
    auto prevBuffer = bufferWith(Flag::STORAGE, identity);
    const std::vector<float> zeros(8, 0.0f);
    auto dstPos = bufferWith(Flag::STORAGE, zeros), dstNorm = bufferWith(Flag::STORAGE, zeros),
         dstVel = bufferWith(Flag::STORAGE, zeros);
    RSPWorldDescriptorSet set(device.get());
    set.descriptorSet->setBuffer(set.srcPos, posBuffer.get(), 0, nullptr, posView.get());
    set.descriptorSet->setBuffer(set.srcVel, velBuffer.get(), 0, nullptr, velView.get());
    set.descriptorSet->setBuffer(set.srcNorm, normBuffer.get(), 0, nullptr, normView.get());
    set.descriptorSet->setBuffer(set.srcIndices, indexBuffer.get(), 0, nullptr, indexView.get());
    set.descriptorSet->setBuffer(set.worldMats, worldBuffer.get());
    set.descriptorSet->setBuffer(set.invTWorldMats, invTBuffer.get());
    set.descriptorSet->setBuffer(set.prevWorldMats, prevBuffer.get());
    set.descriptorSet->setBuffer(set.dstPos, dstPos.get());
    set.descriptorSet->setBuffer(set.dstNorm, dstNorm.get());
    set.descriptorSet->setBuffer(set.dstVel, dstVel.get());
    const RSPWorldCB push{0, 2, 0.0f, 1.0f};
    dispatch(library->rspWorld, {set.descriptorSet.get()}, &push, sizeof(push), 1);
    // Both vertices use matrix 0, whose translation stands in the last row: (1, 2, 3) moves to
    // (11, 22, 33) and (-4, 5, 6) to (6, 25, 36).
    EXPECT_EQ(readValues<float>(dstPos.get(), 8), (std::vector<float>{11, 22, 33, 1, 6, 25, 36, 1}));
    // The previous position is p - v with the previous weight 0.
    EXPECT_EQ(readValues<float>(dstVel.get(), 8), (std::vector<float>{10.5f, 20, 30, 0, 10, 20, 32, 0}));
    // The zero normal is compared exactly. The other goes through a division by its length, 3/5
    // and 4/5, so it is compared with the few units in the last place that EXPECT_FLOAT_EQ allows.
    const auto normals = readValues<float>(dstNorm.get(), 8);
    EXPECT_EQ(std::vector<float>(normals.begin(), normals.begin() + 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(normals[4], 0.0f);
    EXPECT_FLOAT_EQ(normals[5], 0.6f);
    EXPECT_FLOAT_EQ(normals[6], 0.8f);
    EXPECT_FLOAT_EQ(normals[7], 1.0f);
}

TEST_F(ProgramTest, VertexStageTransformsLightsFogsAndMapsTextureCoordinates) {
    // Vertex 0: vertex colour, no fog, texture coordinates moved back by half their velocity.
    // Vertex 1: fogged alpha, one directional light plus ambient, look-at texture coordinates.
    const std::vector<float> pos = {1, 2, 3, 0, 0, 2};
    const std::vector<float> vel(6, 0.0f);
    // Vertex 0 uses its own coordinates: 64 - 0.5 * 2 = 63 and 128 - 0.5 * 4 = 126. Vertex 1's
    // pair is chosen for its normal (0, 0, 1), whose products with the two look-at vectors are 0
    // and 1: (0 + 1) * 65536 equals (1 + 1) * 32768, so both coordinates end at the same 512.
    const std::vector<float> tc = {64, 128, 65536, 32768};
    const std::vector<float> tcVel = {2, 4, 0, 0};
    const std::vector<uint32_t> col = {255, 128, 0, 51, 0, 0, 0, 0};
    const std::vector<int32_t> norm = {0, 0, 127, 0, 0, 0, 127, 0};
    const std::vector<uint32_t> zeroIndex = {0, 0};
    // For fog and look-at, 0 means none and 1 picks the first entry. A light count of 0 keeps the
    // vertex colour, and 2 means one directional light followed by the ambient one.
    const std::vector<uint32_t> fogIndex = {0, 1}, lightIndex = {0, 0}, lightCount = {0, 2}, lookAt = {0, 1};
    // The scale comes first, then the translation. Vertex 0 gives x = 1 * 2 + 10 = 12, z = 3 * 4 +
    // 30 = 42 and, with y turned over, 20 - 2 * 3 = 14.
    const std::vector<float> viewport = {2, 3, 4, 0, 10, 20, 30, 0};
    // Multiplier and offset: vertex 1 has z = 2 and w = 1, so its alpha is 2 * 100 + 10 = 210 out
    // of 255, replacing the alpha 0 of its colour input.
    const std::vector<float> fog = {100, 10};
    // Must match the element layout of the shader's light buffer: three rows of 16 bytes, each
    // made of three floats and one integer, 48 bytes in all.
    struct Light {
        float posDir[3];
        uint32_t kc;
        float col[3];
        uint32_t kl;
        float colc[3];
        uint32_t kq;
    };
    // Vertex 1's normal points straight at the first light, so that light counts in full: 0.5 +
    // 0.1, 0.25 + 0.1 and 0 + 0.1 give the expected 0.6, 0.35 and 0.1.
    const std::vector<Light> lights = {{{0, 0, 1}, 0, {0.5f, 0.25f, 0}, 0, {0, 0, 0}, 0},
                                       {{0, 0, 0}, 0, {0.1f, 0.1f, 0.1f}, 0, {0, 0, 0}, 0}};
    const std::vector<float> lookAts = {1, 0, 0, 0, 0, 0, 1, 0};
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The descriptor set is given raw pointers, so these vectors own the buffers and views until
    // the dispatch is done. Growing a vector moves only the owning pointers, not the objects, so
    // bindings made earlier stay good.
    std::vector<std::unique_ptr<varne::RenderBuffer>> keep;
    std::vector<std::unique_ptr<varne::RenderBufferFormattedView>> views;
    RSPProcessDescriptorSet set(device.get());
    // Binds a typed buffer, which needs a view with the element format; `structured` below binds a
    // storage buffer without one. In both, `index` is the binding number held by the set's member.
    auto typed = [&](uint32_t index, auto values, RenderFormat format) {
        keep.push_back(bufferWith(Flag::FORMATTED, values));
        views.push_back(keep.back()->createBufferFormattedView(format));
        set.descriptorSet->setBuffer(index, keep.back().get(), 0, nullptr, views.back().get());
    };
    auto structured = [&](uint32_t index, auto values) {
        keep.push_back(bufferWith(Flag::STORAGE, values));
        set.descriptorSet->setBuffer(index, keep.back().get());
    };
    typed(set.srcPos, pos, RenderFormat::R32_FLOAT);
    typed(set.srcVel, vel, RenderFormat::R32_FLOAT);
    typed(set.srcTc, tc, RenderFormat::R32_FLOAT);
    typed(set.srcTcVel, tcVel, RenderFormat::R32_FLOAT);
    typed(set.srcCol, col, RenderFormat::R32_UINT);
    typed(set.srcNorm, norm, RenderFormat::R32_SINT);
    typed(set.srcViewProjIndices, zeroIndex, RenderFormat::R32_UINT);
    typed(set.srcWorldIndices, zeroIndex, RenderFormat::R32_UINT);
    typed(set.srcFogIndices, fogIndex, RenderFormat::R32_UINT);
    typed(set.srcLightIndices, lightIndex, RenderFormat::R32_UINT);
    typed(set.srcLightCounts, lightCount, RenderFormat::R32_UINT);
    typed(set.srcLookAtIndices, lookAt, RenderFormat::R32_UINT);
    structured(set.rspViewportVector, viewport);
    structured(set.rspFogVector, fog);
    structured(set.rspLightVector, lights);
    structured(set.rspLookAtVector, lookAts);
    structured(set.viewProjTransforms, identity);
    structured(set.worldTransforms, identity);
    // Filled with -1, a value that no expected result contains, so an element the shader did not
    // write cannot pass as a computed 0.
    auto dstPos = bufferWith(Flag::STORAGE, std::vector<float>(8, -1.0f));
    auto dstTc = bufferWith(Flag::STORAGE, std::vector<float>(4, -1.0f));
    auto dstCol = bufferWith(Flag::STORAGE, std::vector<float>(8, -1.0f));
    set.descriptorSet->setBuffer(set.dstPos, dstPos.get());
    set.descriptorSet->setBuffer(set.dstTc, dstTc.get());
    set.descriptorSet->setBuffer(set.dstCol, dstCol.get());
    const RSPProcessCB push{0, 2, 0.0f, 0.5f};
    dispatch(library->rspProcess, {set.descriptorSet.get()}, &push, sizeof(push), 1);

    EXPECT_EQ(readValues<float>(dstPos.get(), 8), (std::vector<float>{12, 14, 42, 1, 10, 20, 38, 1}));
    EXPECT_EQ(readValues<float>(dstTc.get(), 4), (std::vector<float>{63, 126, 512, 512}));
    const auto colors = readValues<float>(dstCol.get(), 8);
    const float want[8] = {1, 128 / 255.0f, 0, 51 / 255.0f, 0.6f, 0.35f, 0.1f, 210 / 255.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(colors[i], want[i]) << i;
}

TEST_F(ProgramTest, VertexDepthTestCollapsesFacesBehindTheBackground) {
    auto background = device->createTexture(varne::RenderTextureDesc::DepthTarget(4, 4, RenderFormat::D32_FLOAT));
    {
        varne::RenderFramebufferDesc desc;
        desc.depthAttachment = background.get();
        auto framebuffer = device->createFramebuffer(desc);
        RenderWorkerExecution execution(worker.get());
        varne::RenderTextureBarrier toDepth{background.get(), RenderTextureLayout::DEPTH_WRITE};
        worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toDepth, 1);
        worker->commandList->setFramebuffer(framebuffer.get());
        // The whole background gets depth 0.75, which lies between the depths of the two test
        // vertices, 0.5 and 0.9. It must then be in SHADER_READ before the compute pass samples
        // it.
        worker->commandList->clearDepthStencil(true, false, 0.75f, 0);
        varne::RenderTextureBarrier toRead{background.get(), RenderTextureLayout::SHADER_READ};
        worker->commandList->barriers(varne::RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
    }
    auto screen = bufferWith(Flag::STORAGE, std::vector<float>{1, 1, 0.5f, 1, 2, 2, 0.9f, 1});
    auto faces = bufferWith(Flag::STORAGE, std::vector<uint32_t>{5, 6, 7, 8});
    RSPVertexTestZDescriptorSet set(device.get());
    FramebufferDescriptorSet framebufferSet(device.get());
    set.descriptorSet->setBuffer(set.screenPos, screen.get());
    set.descriptorSet->setBuffer(set.srcFaceIndices, faces.get());
    framebufferSet.descriptorSet->setTexture(framebufferSet.gBackgroundDepth, background.get(),
                                             RenderTextureLayout::SHADER_READ);
    struct Case {
        uint32_t vertex;
        std::vector<uint32_t> faces;
    };
    // Vertex 0 at depth 0.5 is in front of the background, so three indices are copied from source
    // position 1 on: 6, 7, 8. Vertex 1 at 0.9 is behind it and gets three equal indices, a
    // triangle without area. The fourth slot must stay 0 in both cases, as only three indices are
    // asked for.
    for (const Case &c : {Case{0, {6, 7, 8, 0}}, Case{1, {1, 1, 1, 0}}}) {
        auto out = bufferWith(Flag::STORAGE, std::vector<uint32_t>(4, 0));
        // The output buffer belongs to one pass of the loop, so the binding has to be renewed here
        // before each dispatch.
        set.descriptorSet->setBuffer(set.dstFaceIndices, out.get());
        const RSPVertexTestZCB push{{1.0f, 1.0f}, c.vertex, 1, 0, 3};
        dispatch(library->rspVertexTestZ, {set.descriptorSet.get(), framebufferSet.descriptorSet.get()}, &push,
                 sizeof(push), 1);
        EXPECT_EQ(readValues<uint32_t>(out.get(), 4), c.faces) << "vertex " << c.vertex;
    }
}

// Each colour is turned back into its 16-bit word and that word is read as a depth. For opaque
// blue, 0x003F without its two low bits is 15, so exponent 0 and mantissa 15, which decodes to 15
// << 6 = 960.
TEST_F(ProgramTest, ColorToDepthCopyReadsPixelsAsDepthWords) {
    struct Case {
        varne::RenderColor color;
        uint32_t z;  // the 18-bit depth the pixel's word decodes to
    };
    // White opaque is word 0xFFFF (the largest depth); opaque blue is 0x003F (exponent 0,
    // mantissa 15); transparent black is word 0.
    for (const Case &c : {Case{{1, 1, 1, 1}, 0x3FFFF}, Case{{0, 0, 1, 1}, 15u << 6}, Case{{0, 0, 0, 0}, 0}}) {
        // The source holds the colour through a clear of a render target.
        auto source = device->createTexture(varne::RenderTextureDesc::ColorTarget(2, 2, RenderFormat::R8G8B8A8_UNORM));
        {
            auto framebuffer = colorFramebuffer(source.get());
            RenderWorkerExecution execution(worker.get());
            varne::RenderTextureBarrier toColor{source.get(), RenderTextureLayout::COLOR_WRITE};
            worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
            worker->commandList->setFramebuffer(framebuffer.get());
            worker->commandList->clearColor(0, c.color);
            varne::RenderTextureBarrier toRead{source.get(), RenderTextureLayout::SHADER_READ};
            worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        }
        auto color = device->createTexture(varne::RenderTextureDesc::ColorTarget(2, 2, RenderFormat::R8G8B8A8_UNORM));
        auto depth = device->createTexture(varne::RenderTextureDesc::DepthTarget(2, 2, RenderFormat::D32_FLOAT));
        const varne::RenderTexture *attachments[] = {color.get()};
        varne::RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        // The framebuffer has both attachments, but only the depth one is read back; the colour
        // one is neither cleared nor checked.
        desc.depthAttachment = depth.get();
        auto framebuffer = device->createFramebuffer(desc);
        RenderTargetCopyDescriptorSet set(device.get());
        set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
        {
            RenderWorkerExecution execution(worker.get());
            auto *list = worker->commandList.get();
            varne::RenderTextureBarrier barriers[] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                                      {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
            list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
            list->setFramebuffer(framebuffer.get());
            // Differs from all three expected depths, so a draw that wrote nothing would fail in
            // every case.
            list->clearDepthStencil(true, false, 0.5f, 0);
            list->setPipeline(library->rtCopyColorToDepth.pipeline.get());
            list->setGraphicsPipelineLayout(library->rtCopyColorToDepth.pipelineLayout.get());
            list->setGraphicsDescriptorSet(set.descriptorSet.get(), 0);
            const RenderTargetCopyCB push{0};
            list->setGraphicsPushConstants(0, &push, 0, sizeof(push));
            const varne::RenderViewport viewport{0, 0, 2, 2, 0, 1};
            list->setViewports(&viewport, 1);
            const varne::RenderRect scissor{0, 0, 2, 2};
            list->setScissors(&scissor, 1);
            list->drawInstanced(3, 1, 0, 0);
        }
        const auto bytes = readTexture(depth.get(), RenderFormat::D32_FLOAT, 2, 2, 4);
        ASSERT_EQ(bytes.size(), 16u);
        // The factor is 1/262143, the inverse of the largest 18-bit value: 0x3FFFF becomes 1.0 and
        // blue's 960 about 0.00366.
        const float want = float(c.z) * 3.8147118e-06f;
        // The source was cleared to a single colour, so all four pixels must hold the same depth.
        for (int i = 0; i < 4; ++i) {
            float d;
            std::memcpy(&d, &bytes[i * 4], 4);
            EXPECT_FLOAT_EQ(d, want) << "z " << c.z;
        }
    }
}

}  // namespace
}  // namespace QX64::testing
