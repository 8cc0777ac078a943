// The material and light presets of a workload: draw-call material defaults by Z mode, materials
// of matching presets, preset lights placed at draw calls and automatic scene lights.
#include "interpreter_fixture.hpp"

#include <cstring>

#include "qx64/interpreter/workload.hpp"
#include "qx64/interpreter/workload_presets.hpp"

namespace {

using QX64::MaterialDescription;
using QX64::Projection;
using QX64::WorkloadPresetOutput;

// Bits of the low other-mode word. Decal is a two-bit field with both bits set, not a flag, so a
// test for it has to compare the whole field.
constexpr std::uint32_t ZCompare = 0x10, ZUpdate = 0x20, Decal = 0xC00;

QX64::DrawCall drawCall(std::uint32_t otherModeL) {
    QX64::DrawCall dc;
    dc.otherMode = otherModeL;
    dc.triangleCount = 1;
    return dc;
}

// One pair with one projection of `type` holding the draw calls.
void fill(QX64::Workload& w, std::uint32_t type, std::initializer_list<QX64::DrawCall> calls) {
    // The order matters: the projection is added to the current framebuffer pair, and the draw
    // calls then go into that projection. They keep their order, so the tests can index the output
    // by draw call.
    w.addFramebufferPair(0x80000, 0, 2, 320, 0);
    w.currentFramebufferPair().addProjection(0, type);
    for (const QX64::DrawCall& dc : calls) w.addDrawCall(dc);
}

TEST(WorkloadPresets, DefaultsFollowTheZMode) {
    const QX64::WorkloadPresetSettings settings;
    const MaterialDescription depth = QX64::defaultDrawCallMaterial(ZCompare | ZUpdate, settings);
    EXPECT_FLOAT_EQ(depth.uvDetailScale, 1.0f);
    EXPECT_FLOAT_EQ(depth.specularExponent, 5.0f);
    EXPECT_FLOAT_EQ(depth.shadowRayBias, 1.0f);
    EXPECT_EQ(depth.lightGroupMaskBits, 0xFFFFFFFFu);
    EXPECT_EQ(depth.selfLight, QX64::float3{});
    EXPECT_FLOAT_EQ(depth.depthOrderBias, 0.0f);
    // The decal mode sets both biases, while the plain depth case above leaves the order bias at
    // 0.
    const MaterialDescription decal = QX64::defaultDrawCallMaterial(Decal | ZCompare, settings);
    EXPECT_FLOAT_EQ(decal.depthOrderBias, 0.02f);
    EXPECT_FLOAT_EQ(decal.depthDecalBias, 0.02f);
    // Without Z bits the surface supplies its own light: selfLight is white and the empty group
    // mask keeps every light group off it.
    const MaterialDescription flat = QX64::defaultDrawCallMaterial(0, settings);
    EXPECT_EQ(flat.selfLight, (QX64::float3{1, 1, 1}));
    EXPECT_EQ(flat.lightGroupMaskBits, 0u);
    QX64::WorkloadPresetSettings mixed;
    mixed.rspLightDiffuseMixEnabled = true;
    EXPECT_FLOAT_EQ(QX64::defaultDrawCallMaterial(0, mixed).rspLightDiffuseMix, 1.0f);
    EXPECT_FLOAT_EQ(QX64::defaultDrawCallMaterial(0, settings).rspLightDiffuseMix, 0.0f);
}

// Holds the three preset tables, which are linked by name: a draw-call preset names a material
// preset, and that one may name a light preset.
class WorkloadPresetTest : public ::testing::Test {
protected:
    // The inputs borrow pointers to the fixture's tables, so presets added after this call are
    // still seen, and the result must not outlive the fixture.
    QX64::WorkloadPresetInputs inputs() {
        QX64::WorkloadPresetInputs in;
        in.library = &library;
        in.materialPresets = &materials;
        in.lightPresets = &lights;
        return in;
    }
    // Files a draw-call preset under the name of its material. It sets no matching criteria, so it
    // applies to the draw calls of these tests; the material itself has to be put into materials
    // by the test.
    void addPreset(const char* material) {
        QX64::PresetDrawCall p;
        p.enabled = true;
        p.materialPresetName = material;
        library.presets[material] = p;
        library.clearCache();  // keys resolved before see the new preset
    }
    QX64::DrawCallLibrary library;
    std::map<std::string, QX64::PresetMaterial> materials;
    std::map<std::string, QX64::PresetLights> lights;
};

TEST_F(WorkloadPresetTest, ADecalDrawCallKeepsBothBiasesUnlessAMaterialOverridesThem) {
    QX64::Workload w;
    fill(w, Projection::Perspective, {drawCall(Decal | ZCompare)});
    WorkloadPresetOutput out;
    QX64::applyWorkloadPresets(w, inputs(), out);
    ASSERT_EQ(out.materials.size(), 1u);
    EXPECT_FLOAT_EQ(out.materials[0].depthOrderBias, 0.02f);
    EXPECT_FLOAT_EQ(out.materials[0].depthDecalBias, 0.02f);

    materials["bias"].description.depthDecalBias = 0.5f;
    materials["bias"].description.depthOrderBias = 0.7f;
    // Both biases have values in the preset, but just the decal bias is enabled. The order bias of
    // 0.7 must therefore be ignored and the default 0.02 stay.
    materials["bias"].description.enabledAttributes = QX64::MaterialAttribute::DepthDecalBias;
    addPreset("bias");
    // Runs again on the same workload and output: the entry at index 0 must be replaced by the new
    // result, not kept from the first run.
    QX64::applyWorkloadPresets(w, inputs(), out);
    EXPECT_FLOAT_EQ(out.materials[0].depthDecalBias, 0.5f);
    EXPECT_FLOAT_EQ(out.materials[0].depthOrderBias, 0.02f);
}

TEST_F(WorkloadPresetTest, BitTwelveChangesOnlyTheInterpolationFlag) {
    QX64::Workload w;
    fill(w, Projection::Perspective, {drawCall(ZCompare)});
    // Bit 12 enables no material value, so the roughness set next to it must not be copied and the
    // material has to equal the default. The interpolation switch travels separately, in
    // interpolationEnabled.
    materials["nothing"].description.enabledAttributes = 1u << 12;
    materials["nothing"].description.roughnessFactor = 0.5f;
    materials["nothing"].interpolationEnabled = false;
    addPreset("nothing");
    WorkloadPresetOutput out;
    QX64::applyWorkloadPresets(w, inputs(), out);
    EXPECT_EQ(out.materials[0], QX64::defaultDrawCallMaterial(ZCompare, {}));
    EXPECT_FALSE(out.interpolationEnabled[0]);
}

TEST_F(WorkloadPresetTest, LightsOfEnabledPresetsAndOfNamedPresetsPlacedAtTheDrawCall) {
    QX64::PresetLight lamp;
    lamp.enabled = true;
    lamp.description.position[0] = 10.0f;
    lamp.description.diffuseColor[0] = 1.0f;
    lamp.description.attenuationRadius = 100.0f;
    // Copied from lamp so that the enabled switch is the one difference; if it were ignored, a
    // third light would show up in the output.
    QX64::PresetLight off = lamp;
    off.enabled = false;
    lights["scene"].enabled = true;
    lights["scene"].lights = {{"lamp", lamp}, {"off", off}};
    lights["named"].enabled = false;  // found by name all the same
    lights["named"].lights = {{"lamp", lamp}};
    materials["lit"].lightPresetName = "named";
    materials["lit"].lightScale = 2.0f;
    materials["lit"].lightPrimColorTint = 1.0f;
    materials["lit"].lightPrimAlphaAttenuation = 1.0f;
    addPreset("lit");
    QX64::DrawCall dc = drawCall(ZCompare);
    dc.primColor = {0.5f, 1.0f, 1.0f, 0.25f};
    QX64::Workload w;
    fill(w, Projection::Perspective, {dc});
    QX64::Matrix transform = QX64::Matrix::identity();
    transform.m[3][0] = 5.0f;
    QX64::WorkloadPresetInputs in = inputs();
    // The callback hands out a pointer to a local, so transform has to stay alive until
    // applyWorkloadPresets returns.
    in.transformOf = [&](const QX64::DrawCall&, const Projection&) { return &transform; };
    WorkloadPresetOutput out;
    QX64::applyWorkloadPresets(w, in, out);
    ASSERT_EQ(out.sceneLights.size(), 2u);
    EXPECT_FLOAT_EQ(out.sceneLights[0].position[0], 10.0f) << "the scene's own light, unchanged";
    const QX64::SceneLight& placed = out.sceneLights[1];
    // The scale comes before the translation: 10 * 2 + 5 = 25, where the other order would give
    // 30.
    EXPECT_FLOAT_EQ(placed.position[0], 10.0f * 2.0f + 5.0f);
    EXPECT_FLOAT_EQ(placed.diffuseColor[0], 0.5f);
    // The preset's scale enlarges the radius and the primitive alpha shrinks it: 100 * 2 * 0.25 =
    // 50. The colour takes the primitive red instead, 1 * 0.5.
    EXPECT_FLOAT_EQ(placed.attenuationRadius, 100.0f * 2.0f * 0.25f);
    EXPECT_TRUE(w.framebufferPairs[0].projections[0].sceneLights.empty()) << "no automatic light";
}

// Without a transform callback a preset light moves by the world transform of the draw call's
// first triangle; a draw call the streams do not reach is not moved.
TEST_F(WorkloadPresetTest, PresetLightsMoveByTheDrawCallsWorldTransform) {
    QX64::PresetLight lamp;
    lamp.enabled = true;
    lamp.description.position[1] = 1.0f;
    lights["named"].lights = {{"lamp", lamp}};
    materials["lit"].lightPresetName = "named";
    addPreset("lit");
    QX64::DrawCall reached = drawCall(ZCompare);
    reached.firstFaceIndex = 3;
    QX64::DrawCall unreached = drawCall(ZCompare);
    unreached.firstFaceIndex = 99;
    QX64::Workload w;
    fill(w, Projection::Perspective, {reached, unreached});
    QX64::WorkloadDrawData& d = w.drawData_;
    // The lookup for the reached call: firstFaceIndex 3 is an offset into this list, triIndices[3]
    // is vertex 2, worldIndices[2] is 1, and that selects the moved matrix. Offset 99 lies past
    // the six entries, so the other light keeps its place.
    d.triIndices = {0, 0, 0, 2, 1, 0};
    d.worldIndices = {0, 0, 1};
    QX64::Matrix moved = QX64::Matrix::identity();
    moved.m[3][0] = 7.0f;
    moved.m[3][1] = -2.0f;
    moved.m[3][2] = 3.0f;
    // Transform 0 stays the identity, so a lookup that ended at the wrong vertex would leave the
    // light unmoved and fail the checks.
    d.worldTransforms.resize(2, QX64::Matrix::identity());
    d.worldTransforms[1] = moved;
    WorkloadPresetOutput out;
    QX64::applyWorkloadPresets(w, inputs(), out);
    ASSERT_EQ(out.sceneLights.size(), 2u);
    EXPECT_FLOAT_EQ(out.sceneLights[0].position[0], 7.0f);
    // The light starts at (0, 1, 0) and the translation is (7, -2, 3), which gives (7, -1, 3).
    EXPECT_FLOAT_EQ(out.sceneLights[0].position[1], -1.0f);
    EXPECT_FLOAT_EQ(out.sceneLights[0].position[2], 3.0f);
    EXPECT_FLOAT_EQ(out.sceneLights[1].position[0], 0.0f);
    EXPECT_FLOAT_EQ(out.sceneLights[1].position[1], 1.0f);
}

TEST_F(WorkloadPresetTest, TrianglesOfTheFirstKindGetAnAutomaticSceneLight) {
    QX64::WorkloadPresetInputs in = inputs();
    in.settings.autoSceneLight = true;
    for (std::uint32_t type : {Projection::Perspective, Projection::Rectangles}) {
        // A new workload for each type, because the automatic light is written into the workload's
        // projection and not into the output.
        QX64::Workload w;
    fill(w, type, {drawCall(0)});
        WorkloadPresetOutput out;
        QX64::applyWorkloadPresets(w, in, out);
        EXPECT_EQ(w.framebufferPairs[0].projections[0].sceneLights.size(), type == Projection::Perspective ? 1u : 0u)
            << type;
    }
}

// Runs the presets through the interpreter state: RDP commands record a draw call and flush()
// applies the presets held by state_.
class FlushPresetTest : public qx64test::InterpreterTest {};

TEST_F(FlushPresetTest, TheFlushGivesEveryDrawCallItsMaterial) {
    auto w = std::make_unique<QX64::Workload>();
    // Taken before the move, as state_ owns the workload from then on. The pointer is good for as
    // long as state_ keeps this workload.
    QX64::Workload* workload = w.get();
    state_->setWorkload(std::move(w));
    state_->materialPresets["rough"].description.roughnessFactor = 0.75f;
    state_->materialPresets["rough"].description.enabledAttributes = QX64::MaterialAttribute::RoughnessFactor;
    QX64::PresetDrawCall all;
    all.enabled = true;
    all.materialPresetName = "rough";
    state_->drawCallLibrary.presets["all"] = all;
    state_->rdp->setColorImage(0, 2, 320, 0x80000);
    // Scissor and rectangle coordinates are in quarter pixels, so 1280 x 960 covers 320 x 240
    // pixels. The other mode set next selects the fill cycle, which the rectangle needs.
    state_->rdp->setScissor(0, 0, 0, 1280, 960);
    state_->rdp->setOtherMode(0x00300000, 0);
    state_->rdp->fillRectangle(0, 0, 40, 40);
    state_->flush();
    ASSERT_EQ(workload->flushed.materials.size(), 1u);
    EXPECT_FLOAT_EQ(workload->flushed.materials[0].roughnessFactor, 0.75f);
    ASSERT_EQ(workload->drawData_.materials.size(), 1u);
    MaterialDescription stored;
    // The draw data keeps materials as raw bytes. Copying them out avoids alignment trouble, and
    // the comparison then shows that the stored record agrees with the flushed material in layout
    // and values.
    std::memcpy(&stored, workload->drawData_.materials[0].bytes.data(), sizeof(stored));
    EXPECT_EQ(stored, workload->flushed.materials[0]);
}

// The frame's preset lights become the workload's extra records, one 80-byte record a light.
TEST_F(FlushPresetTest, TheFlushMakesThePresetLightsTheWorkloadsExtraRecords) {
    auto w = std::make_unique<QX64::Workload>();
    QX64::Workload* workload = w.get();
    state_->setWorkload(std::move(w));
    QX64::PresetLight lamp;
    lamp.enabled = true;
    lamp.description.position[0] = 7.0f;
    // A value distinct from the default, so that the copy below also checks a field beyond the
    // position.
    lamp.description.groupBits = 0x55;
    state_->lightPresets["scene"].enabled = true;
    state_->lightPresets["scene"].lights = {{"lamp", lamp}};
    state_->rdp->setColorImage(0, 2, 320, 0x80000);
    state_->rdp->setScissor(0, 0, 0, 1280, 960);
    state_->rdp->setOtherMode(0x00300000, 0);
    state_->rdp->fillRectangle(0, 0, 40, 40);
    state_->flush();
    ASSERT_EQ(workload->extraRecords.size(), 1u);
    QX64::SceneLight stored;
    std::memcpy(&stored, workload->extraRecords[0].bytes.data(), sizeof(stored));
    EXPECT_FLOAT_EQ(stored.position[0], 7.0f);
    EXPECT_EQ(stored.groupBits, 0x55u);
    // A frame without preset lights leaves none.
    state_->lightPresets.clear();
    // Colour image, scissor and fill mode persist in the RDP, so one more rectangle is enough to
    // give the second frame a draw call. Its flush has to rebuild the records, or the first
    // frame's light would remain.
    state_->rdp->fillRectangle(0, 0, 40, 40);
    state_->flush();
    EXPECT_TRUE(workload->extraRecords.empty());
}

}  // namespace
