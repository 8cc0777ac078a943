#include "qx64/app/ui_hooks.hpp"

#include <atomic>

namespace QX64 {
namespace {

// Set once on the Gfx Thread before set-up; read by set-up, end and the present thread.
std::atomic<UICreateHook> g_create{nullptr};
std::atomic<UIDrawHook> g_draw{nullptr};
std::atomic<UIDestroyHook> g_destroy{nullptr};
std::atomic<UIReattachHook> g_reattach{nullptr};

}  // namespace

void setUIRenderHooks(UICreateHook create, UIDrawHook draw, UIDestroyHook destroy) {
    g_create.store(create);
    g_draw.store(draw);
    g_destroy.store(destroy);
}
void setUIReattachHook(UIReattachHook reattach) { g_reattach.store(reattach); }
UICreateHook getUICreateHook() { return g_create.load(); }
UIDrawHook getUIDrawHook() { return g_draw.load(); }
UIDestroyHook getUIDestroyHook() { return g_destroy.load(); }
UIReattachHook getUIReattachHook() { return g_reattach.load(); }

}  // namespace QX64
