#pragma once
// A UI engine context with the framework's contexts made in it, torn down after each test.

#include <gtest/gtest.h>

#include <memory>

#include "tarvoui/engine/context.hpp"
#include "tarvoui/ui_context.hpp"
#include "tarvoui/ui_host.hpp"

namespace uitest {

class UiFixture : public ::testing::Test {
protected:
  void SetUp() override {
    engine_ = std::make_unique<tarvoui::engine::Context>("main", tarvoui::engine::Vector2f{1000, 800});
    tarvoui::set_ui_engine_context(engine_.get());
  }
  void TearDown() override {
    if (tarvoui::ContextId::close_current().slot_id != tarvoui::handle_none) {
      ADD_FAILURE() << "a test left a UI context open";
    }
    tarvoui::destroy_all_contexts();
    tarvoui::take_queued_ui_callbacks();
    tarvoui::set_ui_engine_context(nullptr);
    engine_.reset();
  }
  // Lays out the context's document (shown) so that computed values and boxes are valid.
  void layout(tarvoui::ContextId ctx) {
    ctx.get_document()->show();
    engine_->update();
  }

  std::unique_ptr<tarvoui::engine::Context> engine_;
};

// The same with one framework context made and open for the whole test.
class OpenContextFixture : public UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    ctx = tarvoui::create_context();
    ctx.open();
  }
  void TearDown() override {
    ctx.close();
    UiFixture::TearDown();
  }
  tarvoui::Document* root() { return ctx.get_root_element(); }

  tarvoui::ContextId ctx;
};

// Opens a context for the scope.
struct Open {
  explicit Open(tarvoui::ContextId id) : id(id) { this->id.open(); }
  ~Open() { id.close(); }
  tarvoui::ContextId id;
};

}  // namespace uitest
