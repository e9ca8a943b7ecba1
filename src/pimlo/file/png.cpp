// The one PNG decoder: reads the header and the sizes of the image-data
// chunks first, refuses a declared size that no surface holds or that the
// data cannot inflate to, then decodes with lodepng. No globals. Called by
// the surface, palette and font-strip loaders and the exporter's icon.
#include "pimlo/file/png.h"

#include <lodepng.h>

#include <algorithm>

#include "pimlo/base/bytes.h"
#include "pimlo/file/file.h"

namespace pimlo::file {

namespace {

// The total length of the IDAT chunks, walking the chunk list within the
// bytes; a list that runs past the end counts what lies inside.
uint64_t idat_bytes(const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint64_t size = bytes.size();
  uint64_t total = 0;
  for (uint64_t at = 8; at <= size && size - at >= 12;) {
    uint64_t len = bytes::get_be32(p + at);
    if (std::string(bytes, size_t(at + 4), 4) == "IDAT") total += std::min(len, size - at - 12);
    if (size - at - 12 < len) break;
    at += 12 + len;
  }
  return total;
}

}  // namespace

std::string png_decode(const std::string& bytes, pngfmt_e format, uint64_t max_pixels, const char* holder,
                       png_t& out) {
  out = png_t{};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  unsigned w = 0, h = 0;
  lodepng::State header;
  if (lodepng_inspect(&w, &h, &header, data, bytes.size()) == 0) {
    uint64_t pixels = uint64_t(w) * h;
    if (pixels > max_pixels)
      return "its " + std::to_string(w) + " x " + std::to_string(h) + " pixels are more than " + holder +
             " can hold.";
    // Every row needs at least its pixels' bytes once inflated; deflate
    // gives at most inflate_ratio bytes per byte it reads.
    uint64_t row = (uint64_t(w) * lodepng_get_bpp(&header.info_png.color) + 7) / 8;
    if (row * h > idat_bytes(bytes) * inflate_ratio + inflate_slack)
      return "its " + std::to_string(w) + " x " + std::to_string(h) + " pixels are more than its data can hold.";
  }
  unsigned error = lodepng::decode(out.pixels, out.w, out.h, data, bytes.size(),
                                   format == pngfmt_e::rgba ? LCT_RGBA : LCT_RGB, 8);
  if (error) {
    out = png_t{};
    return lodepng_error_text(error);
  }
  return "";
}

}  // namespace pimlo::file
