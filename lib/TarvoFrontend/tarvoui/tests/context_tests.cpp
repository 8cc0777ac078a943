/*
 * Exercises UI contexts and the resources in them, from handles and locking to queued updates,
 * destruction and fatal misuse. Creating or looking up a resource needs its context open, so tests
 * open it directly or through a scoped guard, while the document and the capture flags are also
 * reached through a closed context's handle. Updates and texts are queued and take effect in
 * process_updates(). Misuse ends the process, so it is run in death tests, whose child process
 * leaves the state of the test itself untouched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tarvoui/ui_runtime.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace tarvoui;
using uitest::Open;

class Contexts : public uitest::UiFixture {};

// Whether thread `tid` of this process is blocked in the kernel waiting on the futex word at
// `word`, as a thread that waits for a locked mutex is (the kernel names the system call a
// blocked thread is in, and its arguments).
bool blocked_on_futex(pid_t tid, const void* word) {
  // For a blocked thread the line starts with the system call's number, followed by its arguments
  // in hexadecimal. The first argument of futex is the address of the word waited on.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string call, first;
  // A thread that is not blocked reads as "running". A thread that has ended, or a file that
  // cannot be read, makes the extraction fail and also counts as not waiting.
  if (!(in >> call >> first) || call == "running") return false;
  return std::stol(call) == SYS_futex && std::stoull(first, nullptr, 16) == reinterpret_cast<std::uintptr_t>(word);
}

TEST_F(Contexts, RootAndFirstElementHandles) {
  ContextId ctx = create_context();
  // Masking leaves the handle unchanged, so a context's handle carries no flag bits outside the
  // key.
  EXPECT_EQ(ctx.slot_id & handle_key_mask, ctx.slot_id);
  EXPECT_FALSE(ctx.get_document()->is_shown()) << "a new context is hidden";
  Open open(ctx);
  EXPECT_EQ(ctx.get_root_element()->get_resource_id().id, 0x00100000u);
  Element* e = ctx.create_element<Element>(ctx.get_root_element());
  // Bit 30 marks an element, the generation counts from bit 20, and the low bits are the slot. The
  // root holds slot 0, so the first element is generation 1 of slot 1, 0x40100001.
  const std::uint32_t expect = (1u << 30) + (1u << 20) + 1;
  EXPECT_EQ(e->get_resource_id().id, expect);
  EXPECT_EQ(e->get_id(), "Element-" + std::to_string(expect));
  EXPECT_EQ(e->base()->id(), e->get_id());
  EXPECT_EQ(ContextId::get_element(e->get_resource_id()), e);
  // The root handle reaches the wrapper stored among the resources, not the Document.
  Style* root_wrapper = ContextId::get_resource(ResourceId{0x00100000u});
  EXPECT_TRUE(root_wrapper->is_element());
  EXPECT_NE(root_wrapper, static_cast<Style*>(ctx.get_root_element()));
  Style* style = ctx.create_style();
  EXPECT_EQ(style->get_resource_id().id, 0x00100002u) << "a style carries no element flag";
  EXPECT_FALSE(style->is_element());
}

TEST_F(Contexts, DocumentsAnchorAtTheAssetsFolderAndMapBack) {
  ContextId ctx = create_context();
  const std::string source = ctx.get_document()->source();
  EXPECT_TRUE(source.ends_with("assets/")) << source;
  EXPECT_EQ(get_context_from_document(ctx.get_document()), ctx);
  engine::Document* other = engine_->create_document();
  // A document made directly by the engine belongs to no context, and the lookup answers with the
  // empty handle instead of ending the process.
  EXPECT_EQ(get_context_from_document(other).slot_id, handle_none);
}

TEST_F(Contexts, OpenIfNotOpenAndCloseCurrent) {
  ContextId a = create_context();
  // Unlike close(), this is allowed with nothing open and reports that through the empty handle.
  EXPECT_EQ(ContextId::close_current().slot_id, handle_none);
  EXPECT_TRUE(a.open_if_not_open());
  // A second open() would be fatal. Here false tells the caller that the context was already open
  // and that this call did not open it.
  EXPECT_FALSE(a.open_if_not_open());
  EXPECT_EQ(get_current_context(), a);
  EXPECT_EQ(ContextId::close_current(), a);
  EXPECT_EQ(ContextId::close_current().slot_id, handle_none);
}

TEST_F(Contexts, CaptureFlags) {
  ContextId a = create_context();
  EXPECT_TRUE(a.captures_input());
  EXPECT_TRUE(a.captures_mouse());
  a.set_captures_mouse(false);
  EXPECT_FALSE(a.captures_mouse());
  // A handle that names no live context reads as false and ignores writes, whereas opening such a
  // handle is fatal.
  ContextId bad{0x00300000u};
  EXPECT_FALSE(bad.captures_input());
  bad.set_captures_input(true);  // ignored
  EXPECT_FALSE(bad.captures_input());
}

TEST_F(Contexts, SecondThreadWaitsUntilTheContextIsClosed) {
  ContextId ctx = create_context();
  ctx.open();
  std::atomic<bool> opened{false};
  std::atomic<pid_t> other_tid{0};
  std::thread other([&] {
    // Publishes the kernel's thread number, which names the thread's entry under /proc. Until it
    // is set, the main thread has nothing to look up.
    other_tid = static_cast<pid_t>(::syscall(SYS_gettid));
    ContextId c = ctx;
    c.open();
    opened = true;
    c.close();
  });
  // Until the other thread waits for the UI's lock that this one holds with the context open,
  // or (the fault) has opened it all the same.
  while (other_tid.load() == 0) std::this_thread::yield();
  // Without a readable entry blocked_on_futex() would stay false, and the loop below could spin
  // forever.
  ASSERT_TRUE(std::ifstream("/proc/self/task/" + std::to_string(other_tid.load()) + "/syscall").is_open())
      << "the kernel does not show what a thread waits for";
  // Waiting for the actual block avoids a sleep of guessed length. The comparison relies on the
  // lock word lying at the start of the native mutex, as glibc lays it out.
  while (!opened.load() && !blocked_on_futex(other_tid.load(), get_ui_mutex().native_handle()))
    std::this_thread::yield();
  EXPECT_FALSE(opened.load()) << "a second thread opened the context while this one had it open";
  // Has to come before join(), because the other thread cannot finish until the lock is released.
  ctx.close();
  other.join();
  EXPECT_TRUE(opened.load());
}

TEST_F(Contexts, UpdatesAndTextsApplyAtTheNextFrame) {
  // Counts Update events in an int owned by the test, so the count can still be read after the
  // element is destroyed.
  struct Counting : Element {
    Counting(ResourceId id, Element* parent, int* updates)
        : Element(id, parent, 0, "div", true), updates(updates) {}
    void process_event(const Event& e) override {
      if (e.type == EventType::Update) ++*updates;
    }
    int* updates;
  };
  ContextId ctx = create_context();
  Open open(ctx);
  int a_updates = 0, b_updates = 0;
  auto* a = ctx.create_element<Counting>(ctx.get_root_element(), &a_updates);
  auto* b = ctx.create_element<Counting>(ctx.get_root_element(), &b_updates);
  a->queue_update();
  a->queue_update();
  a->set_text("first");
  // Two texts queued for the same element leave the later one.
  a->set_text("second");
  b->set_text("gone");
  b->queue_update();
  // Destroys b while it still has a text and an update queued. Both must be dropped, as
  // process_updates() would otherwise reach a dead element, and b must not be used from here on.
  ctx.get_root_element()->remove_child(b->get_resource_id(), true);
  ctx.process_updates();
  EXPECT_EQ(a_updates, 1) << "a new element gets one update however often it was queued";
  EXPECT_EQ(b_updates, 0);
  EXPECT_EQ(a->base()->text_content(), "second");
  // Nothing was queued since the last pass, so the count has to stay at 1.
  ctx.process_updates();
  EXPECT_EQ(a_updates, 1);
  // The root's handle is accepted and updates the root document.
  ctx.queue_element_update(ctx.get_root_element()->get_resource_id());
  ctx.process_updates();
}

TEST_F(Contexts, DestroyingAParentDestroysItsChildren) {
  ContextId ctx = create_context();
  Open open(ctx);
  Element* parent = ctx.create_element<Element>(ctx.get_root_element());
  Element* child = ctx.create_element<Element>(parent);
  Element* grandchild = ctx.create_element<Element>(child);
  // The handles are copied out first because the three pointers dangle once the children are
  // cleared.
  const ResourceId ids[] = {parent->get_resource_id(), child->get_resource_id(), grandchild->get_resource_id()};
  engine::Element* root_base = ctx.get_document();
  EXPECT_EQ(root_base->child_count(), 1u);
  ctx.get_root_element()->clear_children();
  EXPECT_EQ(root_base->child_count(), 0u);
  for (ResourceId id : ids) {
    // A stale handle is fatal to look up and does not give null. The lookup dies in a child
    // process, so the loop can go on to the next handle.
    EXPECT_EXIT(ContextId::get_resource(id), ::testing::ExitedWithCode(1), "context_error");
  }
}

TEST_F(Contexts, AnElementDestroyedOnItsOwnLeavesItsParentAndTheLooseList) {
  ContextId ctx = create_context();
  {
    Open open(ctx);
    Element* parent = ctx.create_element<Element>(ctx.get_root_element());
    Element* child = ctx.create_element<Element>(parent);
    Element* loose = ctx.create_element<Element>(ctx.get_root_element());
    // Destroys the child without going through its parent, so the parent's list has to drop it.
    // Otherwise destroying the parent later would reach the child a second time.
    ctx.destroy_resource(child);
    EXPECT_TRUE(parent->get_children().empty());
    ctx.destroy_resource(loose);
    ctx.destroy_resource(parent);
  }
  // Runs after the guard's scope has ended, so no context is open during the shutdown.
  destroy_all_contexts();  // must not touch the destroyed elements
}

TEST_F(Contexts, ShutdownDestroysEverythingOnce) {
  struct Counted : Element {
    Counted(ResourceId id, Element* parent, int* alive) : Element(id, parent), alive(alive) { ++*alive; }
    // The count falls by one per destructor run, so an element that is leaked or destroyed twice
    // would keep it from ending at 0.
    ~Counted() override { --*alive; }
    int* alive;
  };
  int alive = 0;
  ContextId a = create_context();
  ContextId b = create_context();
  {
    Open open(a);
    Element* loose = a.create_element<Counted>(a.get_root_element(), &alive);
    a.create_element<Counted>(loose, &alive);
    // With a null parent the element belongs to the context but is not attached to its document.
    // Shutdown has to find it, and the child made below it, all the same.
    Element* parentless = a.create_element<Counted>(nullptr, &alive);
    a.create_element<Counted>(parentless, &alive);
    a.create_style();
    a.set_autofocus_element(loose);
    EXPECT_EQ(a.get_autofocus_element(), loose);
  }
  {
    Open open(b);
    b.create_element<Counted>(b.get_root_element(), &alive);
  }
  EXPECT_EQ(alive, 5);
  // Only loose hangs directly under the document; its child is one level lower and the parentless
  // element was never attached. The total of 5 is made of four elements in a and one in b.
  EXPECT_EQ(a.get_document()->child_count(), 1u);
  destroy_all_contexts();
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(a.captures_input()) << "the handle is gone with its context";
}

TEST_F(Contexts, FindWrappedElementFollowsEngineFocus) {
  ContextId ctx = create_context();
  Element* e = nullptr;
  {
    Open open(ctx);
    e = ctx.create_element<Element>(ctx.get_root_element());
    // Makes the element able to take focus, which the focus() call below relies on.
    e->enable_focus();
  }
  layout(ctx);
  Open open(ctx);
  EXPECT_EQ(ctx.find_wrapped_element(), nullptr) << "the document itself has focus";
  e->focus();
  EXPECT_EQ(ctx.find_wrapped_element(), e);
  e->blur();
  EXPECT_EQ(ctx.find_wrapped_element(), nullptr);
}

TEST_F(Contexts, FreedSlotsComeBackAfter65Frees) {
  ContextId ctx = create_context();
  Open open(ctx);
  std::vector<Element*> made;
  for (int i = 0; i < 65; ++i) made.push_back(ctx.create_element<Element>(ctx.get_root_element()));
  const ResourceId first = made[0]->get_resource_id();
  // Frees the slots in creation order, so the slot of made[0] is the oldest when the next element
  // is created.
  for (Element* e : made) ctx.get_root_element()->remove_child(e->get_resource_id(), true);
  Element* reused = ctx.create_element<Element>(ctx.get_root_element());
  // Reuse keeps the slot and raises the generation, so 0x40100001 comes back as 0x40200001. The
  // old handle then no longer matches and its lookup stays fatal instead of reaching the new
  // element.
  EXPECT_EQ(reused->get_resource_id().id, first.id + (1u << 20)) << "oldest freed slot, generation 2";
  EXPECT_EXIT(ContextId::get_resource(first), ::testing::ExitedWithCode(1), "context_error");
}

// Each misuse ends the process with status 1 after showing its text.
TEST_F(Contexts, MisuseIsFatal) {
  // Death tests match what the child writes to stderr, so the box text is sent there. The BOX<...>
  // frame lets the match cover the whole text, including its end.
  set_message_box_shower([](std::string_view text) {
    std::fprintf(stderr, "BOX<%.*s>\n", static_cast<int>(text.size()), text.data());
  });
  ContextId a = create_context();
  ContextId b = create_context();
  struct Case {
    const char* text;
    std::function<void()> misuse;
  };
  // Each misuse runs in its own child process, so a context opened by one case is closed again for
  // the next, and every case starts with a and b closed.
  const Case cases[] = {
      {"Attempted to open a UI context without closing another UI context", [&] { a.open(); a.open(); }},
      {"Attempted to open a UI context without closing another UI context", [&] { a.open(); b.open(); }},
      {"Attempted to open an invalid UI context", [&] { ContextId{0x00500007u}.open(); }},
      {"Attempted to close a UI context without one being open", [&] { a.close(); }},
      {"Attempted to close a different UI context than the one that's open", [&] { a.open(); b.close(); }},
      {"Attempted to get the current UI context with no UI context open", [&] { get_current_context(); }},
      {"Attempted to create a UI resource with no open UI context", [&] { a.create_style(); }},
      {"Attempted to create a UI resource in a different UI context than the one that's open",
       [&] { b.open(); a.create_element<Element>(nullptr); }},
      {"Attempted to get a UI resource with no open UI context", [&] { ContextId::get_resource(ResourceId{0x00100000u}); }},
      {"Failed to get a UI resource from the current open UI context", [&] { a.open(); ContextId::get_resource(ResourceId{}); }},
      {"Attempted to update a UI element with no open UI context", [&] { a.queue_element_update(ResourceId{0x00100000u}); }},
      {"Attempted to update a UI element in a different UI context than the one that's open",
       [&] { a.open(); a.queue_element_update(ResourceId{0x40100009u}); }},
      {"Attempted to get the document of an invalid UI context", [&] { ContextId{}.get_document(); }},
      {"Attempted to get the autofocus element of an invalid UI context", [&] { ContextId{}.get_autofocus_element(); }},
      {"Attempted to set the autofocus element of an invalid UI context", [&] { ContextId{}.set_autofocus_element(nullptr); }},
      {"Internal error in UI context", [&] { a.process_updates(); }},
      {"Attempted to destroy a UI resource with no open UI context", [&] {
         // Creates the element legally and closes the context again, so that the destroy call is
         // the only misuse.
         a.open();
         Element* e = a.create_element<Element>(nullptr);
         a.close();
         a.destroy_resource(e);
       }},
  };
  for (const Case& c : cases) {
    // HasSubstr compares literally, so the full stops, quotes and brackets in the messages need no
    // escaping as they would in a regular expression.
    EXPECT_EXIT(c.misuse(), ::testing::ExitedWithCode(1),
                ::testing::AllOf(::testing::HasSubstr(std::string("BOX<Fatal error in mod - ") + c.text + ".>"),
                                 ::testing::HasSubstr("Exiting with exit status '1'. Function context_error, at file "
                                                      "lib/TarvoFrontend/tarvoui/src/core/ui_context:176")))
        << c.text;
  }
  // Looks up by number a text that no case above provokes; 21 has no text of its own and gets the
  // general one.
  EXPECT_EQ(context_error_text(4), "Attempted to destroy an invalid UI element");
  EXPECT_EQ(context_error_text(21), "Unknown UI context error");
  // The shower is set through a free function and not by the fixture, so it is cleared here to
  // keep it out of later tests.
  set_message_box_shower(nullptr);
}

}  // namespace
