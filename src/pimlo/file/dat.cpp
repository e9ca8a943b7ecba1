// Dat stores and the dat file: a bare sequence of records (1-byte key length,
// key, 4-byte little-endian value length, value) with no header. Globals: the
// open stores by name. Called from C++ only (the manual, the exporter's
// templates and the template store builder); main thread only.
#include "pimlo/file/dat.h"
#include "pimlo/file/dat_testing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/file/file.h"

namespace pimlo::file {

std::unordered_map<std::string, dat_t> __datas;  // store name -> open store

namespace {

dat_t* find(const std::string& store) {
  auto it = __datas.find(store);
  return it == __datas.end() ? nullptr : &it->second;
}

// Whether a stored version text names a newer format than this engine's: a
// decimal number after optional blanks and a sign, read up to the first
// non-digit. A number too long for any range still counts as newer (unless
// negative), a text without digits as 0 (older).
bool newer_version(const std::string& s) {
  int64_t v = 0;
  size_t end = 0;
  if (bytes::parse_dec(s, INT64_MIN, INT64_MAX, &v, &end)) return v > dat_version;
  size_t i = s.find_first_not_of(" \t\n\v\f\r");
  bool negative = i != std::string::npos && s[i] == '-';
  if (i != std::string::npos && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = i != std::string::npos && i < s.size() && s[i] >= '0' && s[i] <= '9';
  return digits && !negative;
}

// Reads the records of a dat image. A record cut short by the end of the file
// is dropped and reading ends there; nothing is allocated beyond what the
// image holds, whatever a length field says.
void read_records(const std::string& image, std::unordered_map<std::string, std::string>& values) {
  const auto* p = reinterpret_cast<const unsigned char*>(image.data());
  size_t size = image.size(), pos = 0;
  while (pos < size) {
    size_t klen = p[pos];
    if (size - pos - 1 < klen + 4) return;
    std::string key(image, pos + 1, klen);
    pos += 1 + klen;
    uint64_t vlen = bytes::get_le32(p + pos);
    pos += 4;
    if (size - pos < vlen) return;
    values[std::move(key)].assign(image, pos, size_t(vlen));  // a later record of a key wins
    pos += size_t(vlen);
  }
}

bool key_ok(const std::string& key) {
  if (key.empty()) {
    debug::r_log("Empty key for setdat() call.");
    return false;
  }
  if (key.size() > 255) {
    debug::r_log("Key is too long for setdat() call. (>255)");
    return false;
  }
  return true;
}

}  // namespace

void newdat(const std::string& path, const std::string& store) {
  std::string p = path;
  if (!bytes::ends_with(p, ".pmk")) p += ".pmk";
  p = absolute_path(p);
  dat_t& d = __datas[store] = dat_t{p, {}, false};

  std::string image;
  int err = 0;
  if (_read_file(p, image, &err)) read_records(image, d.values);
  size_t read = d.values.size();
  auto ver = d.values.find(dat_version_key);
  if (read > 0 && ver != d.values.end()) {
    if (newer_version(ver->second)) {
      debug::w_log("Cannot use file " + p + " because it was made with a newer version of Pimlo.");
      d.values.clear();
      d.newer = true;
      read = 0;
    } else {
      d.values[dat_previous_key] = ver->second;
    }
  }
  d.values[dat_version_key] = std::to_string(dat_version);
  if (read > 0)
    debug::log("Opened dat '" + store + "' with " + std::to_string(read) + " blocks.");
  else
    debug::log("Opened empty dat '" + store + "'.");
}

void newdat(const std::string& path) { newdat(path, path); }

std::string getdat(const std::string& store, const std::string& key) {
  dat_t* d = find(store);
  if (!d) return "";
  auto it = d->values.find(key);
  return it == d->values.end() ? "" : it->second;
}

void setdat(const std::string& store, const std::string& key, const std::string& value, bool save) {
  dat_t* d = find(store);
  if (!d || !key_ok(key)) return;
  d->values[key] = value;
  if (save) savdat(store);
}

void filetodat(const std::string& store, const std::string& key, const std::string& path) {
  dat_t* d = find(store);
  if (!d || !key_ok(key)) return;
  std::string content;
  int err = 0;
  if (!_read_file(path, content, &err)) content.clear();  // unreadable: an empty value
  d->values[key] = std::move(content);
}

void dattofile(const std::string& store, const std::string& key, const std::string& path) {
  dat_t* d = find(store);
  if (!d) return;
  auto it = d->values.find(key);
  if (it == d->values.end()) {
    debug::r_log("Couldn't find '" + key + "' in data '" + store + "'.");
    return;
  }
  std::string p = get_path(path, false, true);
  bool opened = false;
  int err = 0;
  if (_write_file(p, it->second, &opened, &err))
    debug::log("Done writing to '" + p + "'.");
  else
    debug::w_log("Could not write '" + p + "': " + std::strerror(err) + ".");
}

void remdat(const std::string& store, const std::string& key) {
  if (dat_t* d = find(store)) d->values.erase(key);
}

void clrdat(const std::string& store) {
  dat_t* d = find(store);
  if (!d) return;
  d->values.clear();
  d->values[dat_version_key] = std::to_string(dat_version);
}

void savdat(const std::string& store) {
  dat_t* d = find(store);
  if (!d) return;
  if (d->newer) {
    // Its entries were dropped at opening: saving would destroy the newer file.
    debug::w_log("Not saving dat '" + store + "': " + d->path + " was made with a newer version of Pimlo.");
    return;
  }
  // Records in key order, so that the same store always saves the same bytes.
  std::vector<const std::pair<const std::string, std::string>*> entries;
  size_t total = 0;
  for (const auto& e : d->values) {
    if (e.second.size() > 0xFFFFFFFFu) {
      debug::w_log("Could not save dat '" + store + "': the value of '" + e.first + "' is 4 GiB or more.");
      return;
    }
    entries.push_back(&e);
    total += 5 + e.first.size() + e.second.size();
  }
  std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
  std::string image;
  image.reserve(total);
  for (const auto* e : entries) {
    uint32_t n = uint32_t(e->second.size());
    uint8_t len[4];
    bytes::put_le32(len, n);
    image += char(uint8_t(e->first.size()));
    image += e->first;
    image.append(reinterpret_cast<const char*>(len), 4);
    image += e->second;
  }
  // Through the save writer: the old file is replaced only once the new one is whole.
  bool opened = false;
  int err = 0;
  if (!_write_file(d->path, image, &opened, &err)) {
    debug::w_log("Could not save dat '" + store + "' to: " + d->path + ": " + std::strerror(err));
    return;
  }
  debug::log("Saved dat '" + store + "' to: " + d->path);
}

void deldat(const std::string& store) {
  if (__datas.erase(store) == 0) return;
  debug::log("Closed dat '" + store + "'.");
}

}  // namespace pimlo::file
