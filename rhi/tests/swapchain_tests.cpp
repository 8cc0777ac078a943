// Swap chains on an SDL window's Vulkan surface (run under xvfb-run on lavapipe).
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "vulkan_test_support.hpp"

namespace varne::testing {
namespace {

// A window-system guard as a host supplies it: one thread inside at a time, a connection that
// can be lost; it knows which thread holds it and whether one waits for it.
class TestWindowSystem final : public RenderWindowSystemGuard {
public:
    // Counts the caller as waiting before it blocks on `calls`, so another thread can see that it
    // has arrived, and writes `holder` once `calls` is owned. A thread that gets in at once is
    // also counted for that short moment. `state` is released before `calls.lock()`: holding it
    // while blocked would stop the thread inside from answering heldHere() or leaving.
    void lock() override {
        {
            std::lock_guard<std::mutex> lock(state);
            ++waiting;
        }
        changed.notify_all();
        calls.lock();
        {
            std::lock_guard<std::mutex> lock(state);
            --waiting;
            holder = std::this_thread::get_id();
        }
        changed.notify_all();
    }
    // Clears `holder` while `calls` is still owned. In the other order the next thread could get
    // in and write its id, and this thread would then wipe it, so calls made inside the guard
    // would be counted as outside.
    void unlock() override {
        {
            std::lock_guard<std::mutex> lock(state);
            holder = {};
        }
        calls.unlock();
    }
    bool lost() const override { return connectionLost.load(); }

    // Answers for the calling thread, so it has to be asked on the thread whose call is being
    // judged. With nobody inside, `holder` is a default id, which equals no running thread's id.
    bool heldHere() {
        std::lock_guard<std::mutex> lock(state);
        return holder == std::this_thread::get_id();
    }
    // Waits until a thread waits to come in, or `done` says true (told through notify()); true
    // for a thread waiting.
    bool waitForAWaiterOr(const std::function<bool()> &done) {
        std::unique_lock<std::mutex> lock(state);
        // `done` runs with `state` held, so it must not call lock(), unlock(), heldHere() or
        // notify(); the wait test's predicate just reads an atomic flag.
        changed.wait(lock, [&] { return waiting > 0 || done(); });
        return waiting > 0;
    }
    // The caller changes what `done` reads first, then calls this. Taking `state` for a moment
    // closes the gap between the waiter's check of its predicate and its going to sleep: without
    // it the notification could fall into that gap and the waiter would sleep on.
    void notify() {
        { std::lock_guard<std::mutex> lock(state); }
        changed.notify_all();
    }

    // Atomic because lost() reads it without taking either mutex.
    std::atomic<bool> connectionLost{false};

private:
    // The guard proper, owned from lock() to unlock(). It is not recursive: a thread that is
    // inside must not enter again.
    std::mutex calls;
    // Held briefly, for `waiting` and `holder`, and never while blocking on `calls`.
    std::mutex state;
    std::condition_variable changed;
    int waiting = 0;
    std::thread::id holder;
};

// The driver's calls on the window's connection, counted (and whether each was made inside the
// guard), then passed on to the driver.
struct DriverCall {
    int made = 0;
    // Counts a subset of `made`, so a 0 here proves something only together with a check that
    // `made` is not 0.
    int outsideTheGuard = 0;
};
// Holds the counters and the loader's own function pointers, which HookedDriver fills in. The
// object must outlive the HookedDriver, whose destructor reads the pointers back from here.
struct DriverCalls {
    // While this is null, each call counts as made outside the guard.
    TestWindowSystem *guard = nullptr;
    DriverCall createSwapchain, destroySwapchain, acquire, present;
    PFN_vkCreateSwapchainKHR realCreate = nullptr;
    PFN_vkDestroySwapchainKHR realDestroy = nullptr;
    PFN_vkAcquireNextImageKHR realAcquire = nullptr;
    PFN_vkQueuePresentKHR realPresent = nullptr;

    // Must run on the thread that makes the driver call, since heldHere() compares thread ids. It
    // takes the guard's `state` while holding `mutex`; code that holds `state` must therefore not
    // call note() or read(), or the two locks could be taken in opposite orders.
    void note(DriverCall &call) {
        std::lock_guard<std::mutex> lock(mutex);
        ++call.made;
        if (guard == nullptr || !guard->heldHere()) ++call.outsideTheGuard;
    }
    // Returns a copy taken under the mutex, so the test thread can look while a frame thread is
    // counting.
    DriverCall read(const DriverCall &call) {
        std::lock_guard<std::mutex> lock(mutex);
        return call;
    }
    std::mutex mutex;
};
// The replacement functions are lambdas without captures, as a plain function pointer requires, so
// they reach their counters through this global. It allows one HookedDriver at a time: a second
// would save the first one's lambdas as the real functions, and a lambda would then call itself
// without end.
DriverCalls *hooked = nullptr;

// Puts the counting calls in the loader's place for its lifetime.
class HookedDriver {
public:
    // Saves the loader's pointers before overwriting them, so they must already be loaded. The
    // tests construct this in their bodies, after the fixture's SetUp.
    explicit HookedDriver(DriverCalls &calls) {
        calls.realCreate = vkCreateSwapchainKHR;
        calls.realDestroy = vkDestroySwapchainKHR;
        calls.realAcquire = vkAcquireNextImageKHR;
        calls.realPresent = vkQueuePresentKHR;
        hooked = &calls;
        vkCreateSwapchainKHR = [](VkDevice d, const VkSwapchainCreateInfoKHR *info, const VkAllocationCallbacks *a,
                                  VkSwapchainKHR *s) {
            // Counted before the call is passed on, so a driver call that fails or blocks is
            // counted as well.
            hooked->note(hooked->createSwapchain);
            return hooked->realCreate(d, info, a, s);
        };
        vkDestroySwapchainKHR = [](VkDevice d, VkSwapchainKHR s, const VkAllocationCallbacks *a) {
            hooked->note(hooked->destroySwapchain);
            hooked->realDestroy(d, s, a);
        };
        vkAcquireNextImageKHR = [](VkDevice d, VkSwapchainKHR s, uint64_t t, VkSemaphore sem, VkFence f, uint32_t *i) {
            hooked->note(hooked->acquire);
            return hooked->realAcquire(d, s, t, sem, f, i);
        };
        vkQueuePresentKHR = [](VkQueue q, const VkPresentInfoKHR *info) {
            hooked->note(hooked->present);
            return hooked->realPresent(q, info);
        };
    }
    ~HookedDriver() {
        vkCreateSwapchainKHR = hooked->realCreate;
        vkDestroySwapchainKHR = hooked->realDestroy;
        vkAcquireNextImageKHR = hooked->realAcquire;
        vkQueuePresentKHR = hooked->realPresent;
        hooked = nullptr;
    }
    HookedDriver(const HookedDriver &) = delete;
    HookedDriver &operator=(const HookedDriver &) = delete;
};

class SwapChainTest : public VulkanTest {
protected:
    // A failed ASSERT here returns before the base's SetUp, yet GoogleTest still runs TearDown;
    // that is why TearDown checks the window for null.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("varne swap chain", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        VulkanTest::SetUp();
    }
    // Releases what was made from the device before the base fixture's TearDown runs; as members
    // they would otherwise live until the fixture's destructor. The window goes after the swap
    // chain, whose surface was made from it.
    void TearDown() override {
        swapChain.reset();
        renderSemaphore.reset();
        acquireSemaphore.reset();
        framebuffers.clear();
        VulkanTest::TearDown();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Leaves the swap chain empty: the tests call resize() before the first acquire. There is one
    // semaphore for acquiring and one for rendering, which is enough because drawFrame() waits for
    // the GPU before it returns.
    void makeSwapChain(uint32_t textureCount, RenderWindowSystemGuard *guard = nullptr) {
        RenderSwapChainDesc desc;
        desc.window = window;
        desc.windowSystemGuard = guard;
        desc.format = device->getCapabilities().preferredSwapChainFormat;
        desc.textureCount = textureCount;
        swapChain = queue->createSwapChain(desc);
        acquireSemaphore = device->createCommandSemaphore();
        renderSemaphore = device->createCommandSemaphore();
    }

    // Asks the driver directly, so that a test can compare the swap chain with the surface's own
    // limits. Needs makeSwapChain() first, for the surface.
    VkSurfaceCapabilitiesKHR surfaceCapabilities() {
        VkSurfaceCapabilitiesKHR caps{};
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(vkDevice().physicalDevice,
                                                  static_cast<VulkanSwapChain *>(swapChain.get())->surface, &caps);
        return caps;
    }

    // Acquires, clears and presents one frame.
    bool presentFrame(RenderColor color) {
        uint32_t index = 0;
        // The acquire signals `acquireSemaphore`, the submission in drawFrame() waits for it and
        // signals `renderSemaphore`, and the present waits for that one. Leaving out a step would
        // leave a semaphore signalled or a wait unanswered.
        if (!swapChain->acquireTexture(acquireSemaphore.get(), &index)) return false;
        drawFrame(index, color);
        return presentDrawn(index);
    }
    // Clears the acquired texture `index` for its present.
    void drawFrame(uint32_t index, RenderColor color) {
        RenderTexture *texture = swapChain->getTexture(index);
        // The previous frame's framebuffer can go here, since the last drawFrame() waited on the
        // fence for the GPU to finish with it.
        framebuffers.clear();
        const RenderTexture *attachments[] = {texture};
        RenderFramebufferDesc fbDesc;
        fbDesc.colorAttachments = attachments;
        fbDesc.colorAttachmentsCount = 1;
        framebuffers.push_back(device->createFramebuffer(fbDesc));
        list->begin();
        RenderTextureBarrier toColor{texture, RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list->setFramebuffer(framebuffers.back().get());
        list->clearColor(0, color);
        // Vulkan requires an image to be in its present layout when it is presented, so this
        // barrier must be the list's last use of the texture.
        RenderTextureBarrier toPresent{texture, RenderTextureLayout::PRESENT};
        list->barriers(RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        list->end();
        const RenderCommandList *lists[] = {list.get()};
        RenderCommandSemaphore *wait = acquireSemaphore.get();
        RenderCommandSemaphore *signal = renderSemaphore.get();
        queue->executeCommandLists(lists, 1, &wait, 1, &signal, 1, fence.get());
        // After this wait the list, the fence and the framebuffer are free for the next frame.
        queue->waitForCommandFence(fence.get());
    }
    // Needs a drawFrame() before it, whose submission signals the semaphore that this present
    // waits for.
    bool presentDrawn(uint32_t index) {
        RenderCommandSemaphore *presentWait = renderSemaphore.get();
        return swapChain->present(index, &presentWait, 1);
    }

    // A resize may reach the window some time after SDL_SetWindowSize() returns, so this pumps
    // events and polls up to 100 times, 10 ms apart: about a second before it gives up with false.
    bool waitForWindowSize(int w, int h) {
        for (int i = 0; i < 100; ++i) {
            SDL_PumpEvents();
            uint32_t cw = 0, ch = 0;
            VulkanSwapChain::sdlClientSize(window, cw, ch);
            if (int(cw) == w && int(ch) == h) return true;
            SDL_Delay(10);
        }
        return false;
    }

    SDL_Window *window = nullptr;
    std::unique_ptr<RenderSwapChain> swapChain;
    std::unique_ptr<RenderCommandSemaphore> acquireSemaphore, renderSemaphore;
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
};

TEST_F(SwapChainTest, ARequestForTwoImagesGetsWhatTheSurfaceAllows) {
    makeSwapChain(2);
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    const VkSurfaceCapabilitiesKHR caps = surfaceCapabilities();
    // The request is clamped to the surface's limits: with a minimum of 3 and a maximum of 8, a
    // request for 2 becomes 3. The checks below use "at least" because a driver may create more
    // images than it was asked for.
    const uint32_t expected = vk::swapChainTextureCount(2, caps.minImageCount, caps.maxImageCount);
    EXPECT_GE(swapChain->getTextureCount(), expected);
    EXPECT_GE(swapChain->getTextureCount(), caps.minImageCount);
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    EXPECT_EQ(swapChain->getWindow(), window);
    EXPECT_EQ(swapChain->getRefreshRate(), 0u);  // no display timing on lavapipe
    EXPECT_TRUE(swapChain->reservedFlag());
    EXPECT_EQ(swapChain->reservedValueA(), 0u);
    auto *texture = static_cast<VulkanTexture *>(swapChain->getTexture(0));
    ASSERT_NE(texture, nullptr);
    // The images belong to the Vulkan swap chain, so the texture must not destroy them.
    EXPECT_FALSE(texture->ownership);
    EXPECT_EQ(texture->textureLayout, RenderTextureLayout::UNKNOWN);
}

TEST_F(SwapChainTest, AcquireClearAndPresentSeveralFrames) {
    makeSwapChain(3);
    ASSERT_TRUE(swapChain->resize());
    // Four frames on a request for three images: if the surface gives three, one of them comes
    // round again, and its barrier then starts from the present layout instead of the unknown one.
    // Red goes 0, 0.25, 0.5, 0.75.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(presentFrame(RenderColor{float(i) / 4, 0, 0, 1})) << "frame " << i;
    swapChain->wait();  // present wait is off here: returns at once
}

TEST_F(SwapChainTest, ResizeFollowsTheWindowAndTexturesStartOverInUnknownLayout) {
    makeSwapChain(2);
    ASSERT_TRUE(swapChain->resize());
    // Presents before the resize, so that a texture has left the unknown layout; the check after
    // the resize then shows that tracking starts afresh with the new images.
    ASSERT_TRUE(presentFrame(RenderColor{0, 1, 0, 1}));
    SDL_SetWindowSize(window, 200, 100);
    ASSERT_TRUE(waitForWindowSize(200, 100));
    EXPECT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->getWidth(), 200u);
    EXPECT_EQ(swapChain->getHeight(), 100u);
    EXPECT_EQ(static_cast<VulkanTexture *>(swapChain->getTexture(0))->textureLayout, RenderTextureLayout::UNKNOWN);
    EXPECT_FALSE(swapChain->needsResize());
    ASSERT_TRUE(presentFrame(RenderColor{0, 0, 1, 1}));
}

TEST_F(SwapChainTest, VsyncOffTakesEffectAtTheNextResize) {
    makeSwapChain(2);
    ASSERT_TRUE(swapChain->resize());
    auto *vs = static_cast<VulkanSwapChain *>(swapChain.get());
    swapChain->setVsyncEnabled(false);
    // The outcome depends on the surface. With immediate mode the request waits for the next
    // resize(); without it the request changes nothing and no resize is asked for.
    if (vs->immediatePresentModeSupported) {
        EXPECT_TRUE(swapChain->needsResize());
        EXPECT_TRUE(swapChain->isVsyncEnabled());  // still the mode in use
        ASSERT_TRUE(swapChain->resize());
        EXPECT_FALSE(swapChain->isVsyncEnabled());
        ASSERT_TRUE(presentFrame(RenderColor{}));
    } else {
        EXPECT_FALSE(swapChain->needsResize());
        EXPECT_TRUE(swapChain->isVsyncEnabled());
    }
    swapChain->setVsyncEnabled(true);
    // A resize is due only if the mode in use differs from the request. Where immediate mode is
    // unsupported, vsync was on throughout and this is skipped.
    if (swapChain->needsResize()) {
        ASSERT_TRUE(swapChain->resize());
    }
    EXPECT_TRUE(swapChain->isVsyncEnabled());
}

TEST_F(SwapChainTest, AZeroSizeWindowMakesResizeFail) {
    makeSwapChain(2);
    auto *vs = static_cast<VulkanSwapChain *>(swapChain.get());
    vs->clientSizeQuery = [](RenderWindow, uint32_t &w, uint32_t &h) { w = 0; h = 0; };  // a minimised window
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());
    uint32_t index = 0;
    EXPECT_FALSE(swapChain->acquireTexture(acquireSemaphore.get(), &index));  // no swap chain yet
    // With the real size query back, the same object succeeds, so a failed resize() is not final.
    vs->clientSizeQuery = &VulkanSwapChain::sdlClientSize;
    EXPECT_TRUE(swapChain->resize());
}

// A swap chain given a window-system guard, whose calls on the window's connection are counted.
// (Members outlive the fixture's teardown, which destroys a swap chain still there.)
class GuardedSwapChainTest : public SwapChainTest {
protected:
    // The counters judge calls by this guard, so a test must hand the same one to makeSwapChain();
    // with another guard, or none, the calls would count as outside.
    GuardedSwapChainTest() { calls.guard = &guard; }
    TestWindowSystem guard;
    DriverCalls calls;
};

// The host's window system takes one thread at a time (another thread's call may wait for good
// once the connection breaks): every driver call the swap chain makes on the window's connection
// is made inside the guard the description hands it.
TEST_F(GuardedSwapChainTest, EveryCallOnTheWindowsConnectionIsMadeInsideTheGuard) {
    {
        // The block ends the hooks' life after `swapChain.reset()`, so the last destroy is counted
        // too.
        const HookedDriver driver(calls);
        makeSwapChain(2, &guard);
        ASSERT_TRUE(swapChain->resize());
        ASSERT_TRUE(presentFrame(RenderColor{1, 0, 0, 1}));
        SDL_SetWindowSize(window, 200, 100);
        ASSERT_TRUE(waitForWindowSize(200, 100));
        ASSERT_TRUE(swapChain->resize());  // the old swap chain is destroyed
        ASSERT_TRUE(presentFrame(RenderColor{0, 1, 0, 1}));
        swapChain.reset();
    }
    const std::pair<const char *, const DriverCall &> made[] = {
        {"vkCreateSwapchainKHR", calls.createSwapchain},
        {"vkDestroySwapchainKHR", calls.destroySwapchain},
        {"vkAcquireNextImageKHR", calls.acquire},
        {"vkQueuePresentKHR", calls.present},
    };
    for (const auto &[name, call] : made) {
        // Two of each: a create per resize(), a destroy of the old swap chain at the second
        // resize() and of the last one at reset(), and an acquire and a present per frame. The
        // exact count also shows that the hooks were reached; with no calls at all the next check
        // would pass emptily.
        EXPECT_EQ(call.made, 2) << name;
        EXPECT_EQ(call.outsideTheGuard, 0) << name << " was called outside the window-system guard";
    }
}

// While another thread is inside the window system (the event pump), a frame's acquire or present
// waits for it to leave, and only then reaches the driver.
struct WaitCase {
    const char *name;
    bool present;  // the present waits (else the acquire)
};
// GoogleTest prints a test's parameter with this, giving the case's name in its messages.
std::ostream &operator<<(std::ostream &os, const WaitCase &c) { return os << c.name; }

class SwapChainWaitTest : public GuardedSwapChainTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(SwapChainWaitTest, WaitsWhileAnotherThreadIsInsideTheWindowSystem) {
    const WaitCase &c = GetParam();
    const HookedDriver driver(calls);
    makeSwapChain(2, &guard);
    ASSERT_TRUE(swapChain->resize());
    uint32_t index = 0;
    // The present case needs an acquired and drawn image. That has to happen before this thread
    // enters the guard below, because the acquire enters it too and would block on its own thread.
    if (c.present) {
        ASSERT_TRUE(swapChain->acquireTexture(acquireSemaphore.get(), &index));
        drawFrame(index, RenderColor{0, 0, 1, 1});
    }
    const DriverCall &call = c.present ? calls.present : calls.acquire;
    // 0 in both cases, as the present case has acquired but not yet presented; the count must stay
    // 0 while the guard is held and be 1 after the join.
    const int before = calls.read(call).made;

    guard.lock();  // the event pump is inside
    std::atomic<bool> returned{false};
    bool answer = false;
    std::thread frame([&] {
        answer = c.present ? presentDrawn(index) : swapChain->acquireTexture(acquireSemaphore.get(), &index);
        // Set after `answer`, then announced, so that a call which returns without entering the
        // guard ends the wait below instead of leaving the test hanging. `answer` itself is read
        // after the join.
        returned = true;
        guard.notify();
    });
    const bool waited = guard.waitForAWaiterOr([&] { return returned.load(); });
    // EXPECT, not ASSERT, up to the join: returning early would destroy a thread that is still
    // joinable, which ends the whole process.
    EXPECT_TRUE(waited) << "the " << c.name << " did not wait for the window system";
    EXPECT_FALSE(returned.load()) << "the " << c.name << " returned while another thread was in the window system";
    EXPECT_EQ(calls.read(call).made, before) << "the " << c.name << " reached the driver while another thread was in "
                                                "the window system";
    // Must come before the join, since the frame thread cannot finish while the guard is held.
    guard.unlock();  // the pump leaves
    frame.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(calls.read(call).made, before + 1);
    EXPECT_EQ(calls.read(call).outsideTheGuard, 0);
    // The acquire case still holds an image; drawing and presenting it shows that an acquire which
    // had to wait gives a usable one.
    if (!c.present) {
        drawFrame(index, RenderColor{0, 0, 1, 1});
        EXPECT_TRUE(presentDrawn(index));
    }
    swapChain.reset();
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(SwapChain, SwapChainWaitTest,
                         ::testing::Values(WaitCase{"Acquire", false}, WaitCase{"Present", true}),
                         [](const ::testing::TestParamInfo<WaitCase> &info) { return std::string(info.param.name); });

// Once the window system's connection is lost, neither a frame's acquire nor its present reaches
// the driver: both report failure, as for a swap chain that has to be made again.
TEST_F(GuardedSwapChainTest, OnceTheConnectionIsLostNoFrameReachesTheDriver) {
    const HookedDriver driver(calls);
    makeSwapChain(2, &guard);
    ASSERT_TRUE(swapChain->resize());
    ASSERT_TRUE(presentFrame(RenderColor{1, 1, 0, 1}));
    uint32_t index = 0;
    // The second frame is acquired and drawn while the connection still stands, so that the loss
    // falls between drawing and presenting. The counts saved below are 2 acquires and 1 present.
    ASSERT_TRUE(swapChain->acquireTexture(acquireSemaphore.get(), &index));
    drawFrame(index, RenderColor{0, 1, 1, 1});
    const DriverCall acquired = calls.read(calls.acquire), presented = calls.read(calls.present);

    guard.connectionLost = true;
    EXPECT_FALSE(presentDrawn(index)) << "a drawn frame was presented on a lost connection";
    EXPECT_EQ(calls.read(calls.present).made, presented.made) << "vkQueuePresentKHR was called on a lost connection";
    EXPECT_FALSE(swapChain->acquireTexture(acquireSemaphore.get(), &index)) << "an image was acquired on a lost connection";
    EXPECT_EQ(calls.read(calls.acquire).made, acquired.made) << "vkAcquireNextImageKHR was called on a lost connection";
    EXPECT_FALSE(swapChain->resize());
    // The one create is from the first resize(); the failed resize() above must not add another.
    EXPECT_EQ(calls.read(calls.createSwapchain).made, 1) << "vkCreateSwapchainKHR was called on a lost connection";
    swapChain.reset();
}

}  // namespace
}  // namespace varne::testing
