#pragma once
// The widescreen patches: native routines that translated game functions call at fixed points so
// the game fills a window wider than its 4:3 picture, and the pacing of its framebuffer swaps.
// They run on the console thread that builds the display lists; their state is not locked.
//
// Other names the game's documentation uses for the same hooks: hud_rect_begin_patch and
// hud_rect_end_patch (align_fullscreen_rect, end_fullscreen_rect), hud_texrect_seam_patch
// (fix_texture_rect_seams), hud_clipped_rect_patch (widen_background), hud_grid_widen_patch and
// hud_grid_unwiden_patch (widen_hud_positions, base_hud_position), hud_sprite_begin_patch and
// hud_sprite_end_patch (align_hud_rectangle, restore_hud_align), hud_anchor_frame_begin,
// hud_anchor_images_end and hud_anchor_frame_end (begin_hud_pass, end_hud_align, end_hud_pass),
// hud_anchor_label_begin and hud_anchor_label_end (begin_measure, end_measure).

#include <cstdint>
#include <functional>

#include "tarvo/cpu_context.hpp"

extern "C" {
// The scene load (func_800F7378), before it draws into the back buffer: waits (yielding) while the
// video interface still shows that buffer, for at most three retraces.
void wait_for_framebuffer_swap(std::uint8_t* rdram, std::uint32_t framebuffer);
// The projection set-up (func_80093B8C): opens the camera's two side clipping planes.
void hud_scale_patch(std::uint8_t* rdram, std::uint32_t camera);
// The ripple grid (func_800931E8): spreads the 30 grid x positions over the wide picture, and
// gives back the x from before the spreading when the game reads one.
void widen_hud_positions(std::uint8_t* rdram);
std::int32_t base_hud_position(std::uint8_t* rdram, std::uint32_t address, std::int32_t value);
// The clipped rectangle writer (func_80091AF0), at its entry with its own registers: 1 when it
// drew the rectangle itself (v0 then holds the new display-list position), else 0.
std::uint32_t widen_background(std::uint8_t* rdram, tarvo::cpu_context* ctx);
// The screen overlay pass (func_800B439C): brackets the pass and ends the image anchoring.
void begin_hud_pass(std::uint8_t* rdram);
void end_hud_align(std::uint8_t* rdram);
void end_hud_pass(std::uint8_t* rdram);
// The sprite writer (func_800912C4): anchors an image near a screen edge to that edge; each
// returns the display-list position after what it wrote.
std::uint32_t align_hud_rectangle(std::uint8_t* rdram, std::uint32_t position, std::uint32_t rect);
std::uint32_t restore_hud_align(std::uint8_t* rdram, std::uint32_t position);
// The label drawing of the overlay pass (func_800BB0F0): measures a label's images at the game's
// display-list head (0x800C0A40) and moves the whole label with the anchored image it overlaps.
void begin_measure(std::uint8_t* rdram);
void end_measure(std::uint8_t* rdram);
// The rectangle emitter (func_80091C5C), at its entry and exit and before a texture rectangle.
std::uint32_t align_fullscreen_rect(std::uint8_t* rdram, std::uint32_t position, std::uint32_t rect);
std::uint32_t end_fullscreen_rect(std::uint8_t* rdram, std::uint32_t position);
void fix_texture_rect_seams(std::uint8_t* rdram, std::uint32_t rect, std::uint32_t position);
}

namespace pondpanic::widescreen {

// The same routines with the widescreen factor given (1 = a 4:3 picture), for the game's hooks
// above and for tests.
void reset_state();
void wait_for_swap(std::uint8_t* rdram, std::uint32_t framebuffer, const std::function<std::uint32_t()>& shown,
                   const std::function<void()>& yield);
void scale_camera_planes(std::uint8_t* rdram, std::uint32_t camera, double factor);
void widen_positions(std::uint8_t* rdram, double factor);
std::int32_t base_position(std::uint8_t* rdram, std::uint32_t address, std::int32_t value);
using RectangleBuilder = std::function<void(std::uint8_t* rdram, tarvo::cpu_context* ctx)>;
bool widen_background(std::uint8_t* rdram, tarvo::cpu_context* ctx, double factor, const RectangleBuilder& builder);
void begin_pass(double factor);
void end_align();
void end_pass();
std::uint32_t align_rectangle(std::uint8_t* rdram, std::uint32_t position, std::uint32_t rect, double factor);
std::uint32_t restore_align(std::uint8_t* rdram, std::uint32_t position);
void begin_measure(std::uint8_t* rdram);
void end_measure(std::uint8_t* rdram, double factor);
std::uint32_t align_fullscreen(std::uint8_t* rdram, std::uint32_t position, std::uint32_t rect, double factor);
std::uint32_t end_fullscreen(std::uint8_t* rdram, std::uint32_t position, double factor);
void fix_seams(std::uint8_t* rdram, std::uint32_t rect, std::uint32_t position, double factor);

// Console addresses of the game's data these routines use.
inline constexpr std::uint32_t screen_width_vram = 0x8001A1B0;
inline constexpr std::uint32_t screen_height_vram = 0x8001A1B4;
inline constexpr std::uint32_t hud_positions_vram = 0x800E11A8;  // 30 halfwords, 16 bytes apart
inline constexpr std::uint32_t retrace_counter_vram = 0x800C0A50;
inline constexpr std::uint32_t frame_counter_vram = 0x800C0A54;
inline constexpr std::uint32_t display_list_head_vram = 0x800C0A40;
inline constexpr std::uint32_t no_background_widening_vram = 0x800BF7E0;
inline constexpr std::uint32_t side_fullscreen_vram = 0x800A5628;

}  // namespace pondpanic::widescreen
