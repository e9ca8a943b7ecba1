// PNG decoding for every image the engine reads: surfaces, palettes, font
// strips and the export icon. The declared size is checked before the
// decoder is trusted with it, since the decoder makes room for every pixel a
// header declares before reading any.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pimlo::file {

enum class pngfmt_e { rgb, rgba };

struct png_t {
  std::vector<unsigned char> pixels;  // row-major, 3 or 4 bytes a pixel
  unsigned w = 0, h = 0;
};

// Decodes bytes (a whole PNG file) into out. Gives "" on success, else the
// reason, a phrase to follow "Can't load <name>: ". An image declaring more
// than max_pixels pixels is refused as more than `holder` can hold; one
// declaring more pixel bytes than its compressed data could ever inflate to
// is refused as damaged.
std::string png_decode(const std::string& bytes, pngfmt_e format, uint64_t max_pixels, const char* holder,
                       png_t& out);

// The most pixels any image may declare: what a surface can hold.
constexpr uint64_t png_max_pixels = 0xFFFFFFFFull;

}  // namespace pimlo::file
