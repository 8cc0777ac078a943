#pragma once
// Synthetic console memory with two recognisable microcodes, an interpreter and its State.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <xxhash.h>

#include "display_list_builder.hpp"
#include "qx64/gbi.hpp"
#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"
#include "tarvo/rdram.hpp"

namespace qx64test {

class InterpreterTest : public testing::Test {
protected:
    static constexpr std::uint32_t RamSize = 1u << 20;
    // F3DEX2 and F3DEX microcode segments, and one the database does not know.
    static constexpr std::uint32_t Text = 0x1000, Data = 0x2000, ExText = 0x3000, ExData = 0x4000;
    static constexpr std::uint32_t UnknownText = 0x5000, UnknownData = 0x6000;
    // The game's own family (F3D), and S2DEX2 for the background and object commands.
    static constexpr std::uint32_t F3DText = 0x7000, F3DData = 0x8000, S2DText = 0x9000, S2DData = 0xA000;
    // The F3D variants: Wave Race, GE007 and PD.
    static constexpr std::uint32_t WRText = 0xB000, WRData = 0xB800, GEText = 0xC000, GEData = 0xC800;
    static constexpr std::uint32_t PDText = 0xD000, PDData = 0xD800;
    static constexpr std::uint32_t SegmentSize = 0x100;

    InterpreterTest() : ram_(RamSize), memory_(ram_) {
        std::mt19937 rng(99);
        for (std::uint32_t a = Text; a < PDData + SegmentSize; ++a) ram_[a] = static_cast<std::uint8_t>(rng());
        const auto* f3dex2 = QX64::GBIDatabase::findDescription("F3DEX2.fifo 2.08");
        const auto* f3dex = QX64::GBIDatabase::findDescription("F3DEX 1.21");
        const auto* f3d = QX64::GBIDatabase::findDescription("2.0D, 04-01-96 (F3D SDK 2.0E)");
        const auto* s2dex2 = QX64::GBIDatabase::findDescription("S2DEX2.fifo 2.08");
        const auto* wr = QX64::GBIDatabase::findDescription("SW Version: 2.0D, 04-01-96 (Wave Race)");
        const auto* ge = QX64::GBIDatabase::findDescription("SW Version: 2.0G, 09-30-96 (GE007)");
        const auto* pd = QX64::GBIDatabase::findDescription("SW Version: Unknown (PD)");
        db_.textHashes = {row(Text, f3dex2), row(ExText, f3dex), row(F3DText, f3d), row(S2DText, s2dex2),
                          row(WRText, wr),   row(GEText, ge),    row(PDText, pd)};
        db_.dataHashes = {row(Data, f3dex2), row(ExData, f3dex), row(F3DData, f3d), row(S2DData, s2dex2),
                          row(WRData, wr),   row(GEData, ge),    row(PDData, pd)};
        interpreter_ = std::make_unique<QX64::Interpreter>(db_);
        state_ = std::make_unique<QX64::State>(ram_.data(), ram_.size(), &mi_, nullptr);
        interpreter_->setup(state_.get());
    }

    QX64::GBISegmentHash row(std::uint32_t at, const QX64::GBIDescription* d) const {
        return {SegmentSize, XXH3_64bits(ram_.data() + at, SegmentSize), {d}};
    }

    // Places commands at a physical address as the console would store them.
    void put(std::uint32_t address, const std::vector<Cmd>& cmds) {
        for (const Cmd& c : cmds) {
            tarvo::rdram_write_u32(ram_.data(), tarvo::rdram_base_vram | address, c.w0);
            tarvo::rdram_write_u32(ram_.data(), tarvo::rdram_base_vram | (address + 4), c.w1);
            address += 8;
        }
    }
    QX64::DisplayList* at(std::uint32_t address) { return reinterpret_cast<QX64::DisplayList*>(ram_.data() + address); }

    // A new graphics task as the renderer context starts one.
    void startTask(std::uint32_t text = Text, std::uint32_t data = Data) {
        state_->rsp->reset();
        interpreter_->loadUCodeGBI(text, data, true);
    }
    void run(std::uint32_t address) { interpreter_->processDisplayLists(address, at(address)); }
    // Runs the commands at 0x10000 followed by an end of list.
    void runList(std::vector<Cmd> cmds, std::uint8_t endOpcode = 0xDF) {
        cmds.push_back({static_cast<std::uint32_t>(endOpcode) << 24, 0});
        put(0x10000, cmds);
        run(0x10000);
    }
    std::string captureStderr(const std::function<void()>& f) {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    QX64::BasicWorkload& basicWorkload() { return static_cast<QX64::BasicWorkload&>(*state_->workload); }
    QX64::BasicGeometry& basicGeometry() { return static_cast<QX64::BasicGeometry&>(*state_->geometry); }
    bool marked(QX64::DrawAttribute a) const {
        return (state_->changedAttributes & (1u << static_cast<std::uint32_t>(a))) != 0;
    }

    std::vector<std::uint8_t> ram_;
    ConsoleMemoryBuilder memory_;
    std::uint32_t mi_ = 0;
    QX64::GBIDatabase db_;
    std::unique_ptr<QX64::Interpreter> interpreter_;
    std::unique_ptr<QX64::State> state_;
};

// The same with a workload of the interpreter's own kind taking the State's draws.
class InterpreterWorkloadTest : public InterpreterTest {
protected:
    void SetUp() override {
        auto w = std::make_unique<QX64::Workload>();
        workload_ = w.get();
        state_->setWorkload(std::move(w));
    }
    QX64::Workload* workload_ = nullptr;
};

}  // namespace qx64test
