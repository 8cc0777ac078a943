// The Textures tab's dump switch: a folder chosen in the dialog receives the dumps of the next
// flushed frame's textures, stopping leaves the folder alone, and starting again dumps every
// texture once more. The folder dialog is scripted.
#include "interpreter_fixture.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qx64/app/configuration_window.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_manager.hpp"
#include "tarvo/platform/dialogs.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qx64test;
using tarvo::platform::DialogResult;
using tarvo::platform::DialogStatus;

// Answers every folder dialog with the next of its answers (cancelled once they run out).
class ScriptedFolders final : public tarvo::platform::FileDialogs {
public:
    explicit ScriptedFolders(std::vector<DialogResult>* answers) : answers_(answers) {}
    DialogResult open_file(const std::string&, const std::vector<tarvo::platform::FileFilter>&, const fs::path&) override { return next(); }
    DialogResult open_files(const std::string&, const std::vector<tarvo::platform::FileFilter>&, const fs::path&) override { return next(); }
    DialogResult pick_folder(const fs::path&) override { return next(); }

private:
    DialogResult next() {
        if (answers_->empty()) return {DialogStatus::Cancelled, {}, ""};
        DialogResult r = answers_->front();
        answers_->erase(answers_->begin());
        return r;
    }
    std::vector<DialogResult>* answers_;
};

class NullCache : public QX64::TextureUploadQueue {
public:
    void useTexture(std::uint64_t, std::uint64_t) override {}
    void queueTextureUpload(std::uint64_t, std::uint64_t, const std::uint8_t*, std::size_t, std::uint16_t,
                            std::uint16_t, std::uint32_t, const QX64::RDP::Tile&, bool) override {}
};

constexpr std::uint32_t TextureA = 0x30000, TextureB = 0x30100;

class TextureDumpSwitch : public InterpreterTest {
protected:
    void SetUp() override {
        tarvo::platform::set_file_dialogs(std::make_unique<ScriptedFolders>(&answers_));
        for (const char* name : {"first", "second"}) fs::create_directories(root_ / name);
        for (std::uint32_t t = 0; t < 64; ++t) {
            memory_.u16(TextureA + t * 2, static_cast<std::uint16_t>(0xF801 + t));
            memory_.u16(TextureB + t * 2, static_cast<std::uint16_t>(0x07C1 + t * 3));
        }
    }
    void TearDown() override {
        tarvo::platform::set_file_dialogs(nullptr);
    }
    void answer(const fs::path& folder) { answers_.push_back({DialogStatus::Ok, {folder}, ""}); }

    // Interprets a frame of one texture rectangle sampling the 8 x 8 RGBA16 texture at `image`
    // and names its textures as the frame's flush does.
    void flushFrameOf(std::uint32_t image) {
        state_->setWorkload(std::make_unique<QX64::Workload>());
        auto& workload = static_cast<QX64::Workload&>(*state_->workload);
        state_->drawCallTiles.clear();
        startTask(F3DText, F3DData);
        const std::vector<Cmd> cmds = f3d::texturedRectangles(0x80000, {image});
        runList(cmds, 0xB8);  // F3D's end of list
        state_->submitDrawCall();
        state_->closeFramebufferPair(5);
        ASSERT_EQ(workload.framebufferPairCount(), 1u);
        NullCache cache;
        state_->loadWorkloadTextures(workload, 0, &cache, ++frame_);
        state_->finishWorkloadLoads();
    }
    // The TMEM dumps in a folder.
    std::size_t dumpsIn(const fs::path& folder) const {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".tmem";
        return n;
    }

    std::vector<DialogResult> answers_;
    tarvo::testing::TempFolder root_{"qx64-dump-switch"};
    std::uint64_t frame_ = 0;
};

TEST_F(TextureDumpSwitch, ACancelledDialogLeavesDumpingOff) {
    EXPECT_FALSE(QX64::switchTextureDumping(*state_));
    EXPECT_TRUE(state_->textureDumpPath.empty());
    flushFrameOf(TextureA);
    EXPECT_EQ(dumpsIn(root_ / "first"), 0u);
}

TEST_F(TextureDumpSwitch, StartingDumpsTheNextFrameAndStoppingEndsIt) {
    answer(root_ / "first");
    ASSERT_TRUE(QX64::switchTextureDumping(*state_));
    EXPECT_EQ(state_->textureDumpPath, root_ / "first");
    flushFrameOf(TextureA);
    EXPECT_EQ(dumpsIn(root_ / "first"), 1u);
    ASSERT_EQ(state_->textureManager->dumpedHashes.size(), 1u);

    // Stopping asks for nothing and clears the folder: a texture not dumped before is not dumped.
    answer(root_ / "second");
    EXPECT_FALSE(QX64::switchTextureDumping(*state_));
    EXPECT_TRUE(state_->textureDumpPath.empty());
    flushFrameOf(TextureB);
    EXPECT_EQ(dumpsIn(root_ / "first"), 1u);
    EXPECT_EQ(dumpsIn(root_ / "second"), 0u);

    // Starting again (the scripted answer left from above) forgets what was dumped: A once more.
    ASSERT_TRUE(QX64::switchTextureDumping(*state_));
    EXPECT_TRUE(state_->textureManager->dumpedHashes.empty());
    flushFrameOf(TextureA);
    EXPECT_EQ(dumpsIn(root_ / "second"), 1u);
}

}  // namespace
