// The GIF recorder: a ring of raw frames of palette indices captured from the
// draw target, drawn back onto it for replays, and written out as a looping
// GIF89a file with its own LZW coder. Defined in gif.cpp; called by the
// script API.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pimlo::gfx {

// Replaces the ring with one of max_frames frames of w x h, each shown for
// frame_time seconds in hundredths (at most 655.35); true, or false after a
// warning when it cannot be had. All three 0 releases the ring.
bool newgif(uint32_t w, uint32_t h, int32_t max_frames, double frame_time);
// Captures the next frame from the draw target at (x, y), in target
// coordinates; pixels beyond the target are 0.
void gifframe(int32_t x, int32_t y);
uint32_t giflen();  // frames held
// Draws frame i (0 = the oldest held) onto the draw target through the
// camera and the clip rectangle: unscaled, scaled to w x h, or the part
// (sx, sy, sw, sh) scaled to w x h; raw indices, nearest neighbour.
void gifstream(uint32_t i, int32_t x, int32_t y);
void gifstream(uint32_t i, int32_t x, int32_t y, int32_t w, int32_t h);
void gifstream(uint32_t i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
               int32_t sh);
// Writes the frames held, oldest first, at an integer scale.
void endgif(const std::string& path, uint32_t scale);

// The whole GIF file of `frames` (each w x h indices, oldest first) with the
// palette `plt` of n colours (1 to 256), each pixel written scale x scale
// times, and a frame delay in hundredths of a second (0 also drops the
// looping block). Logs the palette's bit depth.
std::string _gif_file(const std::vector<const uint8_t*>& frames, uint32_t w, uint32_t h, uint32_t scale,
                      const uint32_t* plt, uint32_t n, int32_t frame_time);
// Appends one LZW code of `width` bits to the bit writer; a full sub-block
// goes to `out` once a further byte comes.
void _write_code(std::string& out, uint32_t code, uint32_t width);

}  // namespace pimlo::gfx
