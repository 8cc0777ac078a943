// The back-end on a device whose memory cannot be mapped (the test runs with
// VARNE_LOSE_DEVICE_AFTER=0): no draw reads stale vertices and no texture is registered
// without its pixels; rebuilt on a working device it draws again.
#include <gtest/gtest.h>

#include <vector>

#include "tarvoui/render_interface_qx64.hpp"
#include "vulkan_test_support.hpp"

namespace {

using namespace varne;
using tarvoui::RmlRenderInterface_QX64_impl;
using tarvoui::engine::Vertex;

using UiMapFailureTest = varne::testing::VulkanTest;

// Drives the UI back-end first on a lost device and then on a working one. On the lost device a
// frame is opened, drawn into and closed without recording a draw, and both ways of making a
// texture fail without leaving an entry. The same back-end object then drops its device objects,
// takes new ones from a second device and draws the same triangle there. The image queue belongs
// to no device, so the picture queued during the failure can still be loaded afterwards.
TEST_F(UiMapFailureTest, UnmappableBuffersSkipTheFrameAndFailTextureLoads) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(device->isLost());
  RmlRenderInterface_QX64_impl backend(renderInterface.get(), device.get());
  const std::vector<Vertex> v = {{0, 0, {255, 0, 0, 255}, 0, 0}, {10, 0, {255, 0, 0, 255}, 0, 0},
                                 {0, 10, {255, 0, 0, 255}, 0, 0}};
  const int idx[3] = {0, 1, 2};
  list->begin();
  backend.start(list.get(), 64, 64);
  EXPECT_TRUE(backend.frame_skipped());
  backend.render_geometry(v, idx, 0, 0, 0);
  EXPECT_EQ(backend.frame_draw_count(), 0u);
  // The skipped frame has no draws to lay over a target, so no framebuffer is passed; this list is
  // ended but not submitted.
  backend.end(list.get(), nullptr);
  list->end();

  const std::vector<std::uint8_t> px(16, 0xFF);
  tarvoui::engine::TextureHandle h = 0;
  EXPECT_FALSE(backend.generate_texture(h, px, 2, 2));
  EXPECT_EQ(backend.texture_count(), 0u);
  ASSERT_TRUE(RmlRenderInterface_QX64_impl::queue_image_from_rgba32("?/mod_api/1", px, 2, 2));
  int w = 0, hh = 0;
  EXPECT_FALSE(backend.load_texture(h, w, hh, "?/mod_api/1"));

  // The recovery: released, then built on a device that works; the queued image survives.
  backend.release_device_objects();
  auto replacement = renderInterface->createDevice();
  ASSERT_NE(replacement, nullptr);
  backend.create_device_objects(renderInterface.get(), replacement.get());
  EXPECT_TRUE(backend.load_texture(h, w, hh, "?/mod_api/1"));
  EXPECT_EQ(w, 2);
  auto queue2 = replacement->createCommandQueue(RenderCommandListType::DIRECT);
  auto list2 = queue2->createCommandList();
  auto target = replacement->createTexture(
      RenderTextureDesc::ColorTarget(64, 64, replacement->getCapabilities().preferredSwapChainFormat));
  const RenderTexture* attachments[] = {target.get()};
  RenderFramebufferDesc fd;
  fd.colorAttachments = attachments;
  fd.colorAttachmentsCount = 1;
  auto framebuffer = replacement->createFramebuffer(fd);
  auto fence2 = replacement->createCommandFence();
  list2->begin();
  RenderTextureBarrier b{target.get(), RenderTextureLayout::COLOR_WRITE};
  list2->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
  list2->setFramebuffer(framebuffer.get());
  backend.start(list2.get(), 64, 64);
  EXPECT_FALSE(backend.frame_skipped());
  backend.render_geometry(v, idx, 0, 0, 0);
  EXPECT_EQ(backend.frame_draw_count(), 1u);
  backend.end(list2.get(), framebuffer.get());
  list2->end();
  const RenderCommandList* lists[] = {list2.get()};
  queue2->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence2.get());
  queue2->waitForCommandFence(fence2.get());
  // The fence wait above lets the GPU finish with the buffers first. The release is explicit
  // because backend was declared before replacement: at the end of the scope the device would go
  // first, while the back-end still held objects made from it.
  backend.release_device_objects();
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
