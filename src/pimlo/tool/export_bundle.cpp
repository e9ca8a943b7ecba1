// The macOS bundle's own items: its property list and its icon file (the
// icon resampled to 128 x 128 and run-length encoded per channel). Pure
// functions of their arguments; called by _export_mac (export.cpp).
#include <cstdint>
#include <string>
#include <utility>

#include "pimlo/base/bytes.h"
#include "pimlo/tool/export.h"

namespace pimlo::file {

namespace {

// Reverse-domain prefix of the macOS bundle identifier.
constexpr const char* __bundle_prefix = "com.pimlo.";

std::string xml_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

void put_u32(std::string& out, size_t at, uint64_t v) {
  bytes::put_be32(reinterpret_cast<uint8_t*>(&out[at]), uint32_t(v));
}

}  // namespace

std::string _get_plist(const std::string& package) {
  std::string p = xml_escaped(package);
  const std::pair<const char*, std::string> entries[] = {
      {"CFBundleExecutable", p},
      {"CFBundleGetInfoString", p + "o"},
      {"CFBundleIconFile", p + ".icns"},
      {"CFBundleIdentifier", __bundle_prefix + p},
      {"CFBundleInfoDictionaryVersion", "6.0"},
      {"CFBundleName", p},
      {"CFBundlePackageType", "APPL"},
      {"CFBundleShortVersionString", p},
      {"CFBundleSignature", "????"},
      {"CFBundleVersion", p},
      {"LSMinimumSystemVersion", "10.7"},
      {"NSHighResolutionCapable", "YES"},
      {"NSSupportsAutomaticGraphicsSwitching", "TRUE"},
  };
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n";
  for (const auto& [key, value] : entries) out += std::string("\t<key>") + key + "</key>\n\t<string>" + value + "</string>\n";
  return out + "</dict>\n</plist>";
}

uint64_t _mapidx(uint32_t i, uint32_t width, uint32_t height) {
  uint64_t x = uint64_t(i % 128) * width / 128, y = uint64_t(i / 128) * height / 128;
  return 4 * (y * width + x);
}

void _write_encoded(std::string& out, const unsigned char* channel, unsigned width, unsigned height) {
  constexpr uint32_t n = 128 * 128;
  unsigned char s[n];
  for (uint32_t i = 0; i < n; ++i) s[i] = channel[_mapidx(i, width, height)];
  for (uint32_t i = 0; i < n;) {
    // Literals, until three equal samples begin, 128 are held or the
    // channel ends.
    uint32_t start = i;
    while (i < n && i - start < 128 && !(i + 2 < n && s[i] == s[i + 1] && s[i] == s[i + 2])) ++i;
    if (i > start) {
      out += char(i - start - 1);
      out.append(reinterpret_cast<const char*>(s + start), i - start);
    }
    if (i == n) break;
    // Then the samples equal to the current one, up to 128: a run from 3 on,
    // else as literals.
    uint32_t k = 1;
    while (i + k < n && k < 128 && s[i + k] == s[i]) ++k;
    if (k >= 3) {
      out += char(0x80 + k - 3);
      out += char(s[i]);
    } else {
      out += char(k - 1);
      out.append(k, char(s[i]));
    }
    i += k;
  }
}

std::string _get_icns(const unsigned char* rgba, unsigned width, unsigned height) {
  std::string out = "icns";
  out.append(4, '\0');  // the whole file's length, filled in at the end
  out += "it32";
  out.append(4, '\0');  // the it32 element's length, from its tag
  out.append(4, '\0');
  for (int c = 0; c < 3; ++c) _write_encoded(out, rgba + c, width, height);
  put_u32(out, 12, out.size() - 8);
  out += "t8mk";
  out.append(4, '\0');
  put_u32(out, out.size() - 4, 8 + 128 * 128);
  for (uint32_t i = 0; i < 128 * 128; ++i) out += char(rgba[_mapidx(i, width, height) + 3]);
  put_u32(out, 4, out.size());
  return out;
}

}  // namespace pimlo::file
