// The game package: read once at start-up into one decompressed payload whose
// files stay scrambled until getprj serves a copy; written by the packer tool
// and the exporter through the same scrambler and constants. Globals: the
// payload, the name map and the project identity.
#include "pimlo/file/project.h"
#include "pimlo/file/project_testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/base/guard.h"
#include "pimlo/base/math.h"
#include "pimlo/file/file.h"

namespace pimlo::file {

std::unique_ptr<unsigned char[]> __data;               // decompressed payload; null while none is loaded
uint64_t __data_size = 0;                              // its length
std::unordered_map<std::string, _dat_chunk_t> __map;  // file name -> where it lies in __data
std::string __data_file;                               // the package name start-up gave
std::string __root;                                    // main script, later the running program
std::string __name;                                    // running program's bare name

namespace {

// A byte taken as signed and widened with its sign, as the seeds want it.
uint32_t sext(char c) { return uint32_t(int32_t(int8_t(c))); }

// The scrambler's byte stream: after seeding, one draw whose low nibble says
// how many more to skip, then one draw per even offset. The draws are those
// of the engine's generator (math::rnd), taken from its state in registers
// for speed and written back at the end, so the generator ends exactly where
// math::rnd would have left it; then it is reseeded from the clock, so that
// scripts never continue the scrambler's sequence.
class keystream_t {
 public:
  explicit keystream_t(uint32_t seed) {
    math::srand(seed);
    const math::rng_t& g = math::__rng;
    x = g.oldest, y = g.second, z = g.third, w = g.fourth, v = g.newest;
    uint32_t r = draw();
    for (uint32_t k = 0; k < (r & 15); ++k) draw();
  }
  ~keystream_t() {
    math::__rng = {x, y, z, w, v};
    math::srand();
  }
  // XORs the even offsets of the next n bytes (the block must start at an
  // even offset of the scrambled whole).
  void apply(const unsigned char* src, unsigned char* dst, uint64_t n) {
    // Four draws at a time, the state words renamed instead of moved: the
    // same draws as draw(), a third faster on a large package.
    uint32_t X = x, Y = y, Z = z, W = w, V = v;
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint32_t t0 = X ^ (X >> 7), v0 = V ^ (V << 6) ^ t0 ^ (t0 << 13);
      uint32_t t1 = Y ^ (Y >> 7), v1 = v0 ^ (v0 << 6) ^ t1 ^ (t1 << 13);
      uint32_t t2 = Z ^ (Z >> 7), v2 = v1 ^ (v1 << 6) ^ t2 ^ (t2 << 13);
      uint32_t t3 = W ^ (W >> 7), v3 = v2 ^ (v2 << 6) ^ t3 ^ (t3 << 13);
      dst[i] = src[i] ^ uint8_t(v0 * (2 * Z + 1));
      dst[i + 2] = src[i + 2] ^ uint8_t(v1 * (2 * W + 1));
      dst[i + 4] = src[i + 4] ^ uint8_t(v2 * (2 * V + 1));
      dst[i + 6] = src[i + 6] ^ uint8_t(v3 * (2 * v0 + 1));
      X = V, Y = v0, Z = v1, W = v2, V = v3;
    }
    x = X, y = Y, z = Z, w = W, v = V;
    for (; i < n; i += 2) dst[i] = src[i] ^ uint8_t(draw());
  }

 private:
  uint32_t x, y, z, w, v;
  uint32_t draw() { return math::_step(x, y, z, w, v); }
};

std::string damaged(const std::string& what) {
  return "The project data in '" + __data_file + "' is damaged: " + what + ".";
}

}  void _encode_buffer(uint32_t seed, unsigned char* buffer, uint64_t length) {
  if (length < 4) return;
  bytes::put_be32(buffer + length - 4, seed ^ scramble_mask);
  keystream_t(seed).apply(buffer, buffer, length - 4);
}

void _decode_buffer(unsigned char* source, uint64_t length, unsigned char* destination) {
  if (length < 4) return;
  keystream_t(bytes::get_be32(source + length - 4) ^ scramble_mask).apply(source, destination ? destination : source,
                                                                 length - 4);
}

bool _get_info(const unsigned char* buffer, uint64_t size, uint64_t& pos, std::string& out) {
  if (pos > size || size - pos < 2) return false;
  uint64_t n = bytes::get_be16(buffer + pos);
  if (size - pos - 2 < n) return false;
  out.assign(reinterpret_cast<const char*>(buffer + pos + 2), n);
  pos += 2 + n;
  return true;
}

bool _set_info(std::string& out, const std::string& text) {
  if (text.size() > 0xFFFF) return false;
  uint8_t length[2];
  bytes::put_be16(length, uint16_t(text.size()));
  out.append(reinterpret_cast<const char*>(length), 2);
  out += text;
  return true;
}

namespace {

// The package is unscrambled and inflated a block at a time as it is read,
// so the scrambled file never needs a buffer of its own and each block is
// still in cache when zlib reads it. read(from, n, dst) gives the package's
// bytes [from, from + n); a failure there gives *error (as errno) and false.
template <class read_t>
std::string open_stream(uint64_t n, read_t&& read, int* error) {
  if (n < 8) return "'" + __data_file + "' is too short to be a game package.";
  auto failed_read = [&] {
    return "Could not read '" + __data_file + "': " + std::string(std::strerror(*error)) + ".";
  };
  unsigned char trailer[4];
  if (!read(n - 4, 4, trailer)) return failed_read();
  constexpr uint64_t block = 1 << 18;  // even, so every block starts at an even offset
  std::unique_ptr<unsigned char[]> buf(new unsigned char[block]);
  const uint64_t end = n - 4;  // the scrambled part: everything before the trailer
  uint64_t at = std::min(block, end);
  if (!read(0, at, buf.get())) return failed_read();

  int code = Z_OK;
  std::unique_ptr<unsigned char[]> data;
  uint64_t got = 0;
  {
    keystream_t keys(bytes::get_be32(trailer) ^ scramble_mask);
    keys.apply(buf.get(), buf.get(), at);
    // A size the stream cannot produce is a damaged stream, like any other.
    int32_t stated = int32_t(bytes::get_be32(buf.get()));
    code = _inflate_buffer(stated, n - 8, data);
    if (code != Z_OK) return "Failed to uncompress export data with error code " + std::to_string(code);

    // Inflate as zlib's uncompress would, with the same result codes.
    z_stream zs{};
    if ((code = inflateInit(&zs)) != Z_OK)
      return "Failed to uncompress export data with error code " + std::to_string(code);
    on_exit_t end_guard([&zs] { inflateEnd(&zs); });
    unsigned char spare;  // uncompress's own stand-in for an empty output
    zs.next_out = stated > 0 ? data.get() : &spare;
    zs.avail_out = stated > 0 ? uInt(stated) : 1;
    zs.next_in = buf.get() + 4;
    zs.avail_in = uInt(at - 4);
    for (;;) {
      code = inflate(&zs, Z_NO_FLUSH);
      if (code != Z_OK) break;
      if (zs.avail_in == 0) {
        if (at == end) {
          code = inflate(&zs, Z_NO_FLUSH);  // ends, or reports the stream cut short
          break;
        }
        uint64_t take = std::min(block, end - at);
        if (!read(at, take, buf.get())) return failed_read();
        keys.apply(buf.get(), buf.get(), take);
        at += take;
        zs.next_in = buf.get();
        zs.avail_in = uInt(take);
      }
    }
    got = stated > 0 ? uint64_t(stated) - zs.avail_out : 0;
    bool room_left = stated > 0 ? zs.avail_out > 0 : zs.total_out > 0;
    if (code == Z_STREAM_END && stated == 0 && zs.total_out > 0) code = Z_BUF_ERROR;
    if (code == Z_STREAM_END)
      code = Z_OK;
    else if (code == Z_NEED_DICT || (code == Z_BUF_ERROR && room_left))
      code = Z_DATA_ERROR;
  }
  if (code != Z_OK) return "Failed to uncompress export data with error code " + std::to_string(code);

  // Every field is checked against the end before it is read.
  const unsigned char* p = data.get();
  uint64_t size = got, pos = 0;
  std::string title, dev, root;
  if (!_get_info(p, size, pos, title) || !_get_info(p, size, pos, dev) || !_get_info(p, size, pos, root))
    return damaged("a text runs past the end");
  // Title and developer name the folder of the log and of every save.
  std::string bad = _identity_problem(title, dev);
  if (!bad.empty()) return damaged(bad);
  std::unordered_map<std::string, _dat_chunk_t> map;
  std::string name;
  while (pos < size) {
    if (!_get_info(p, size, pos, name) || size - pos < 4) return damaged("an entry runs past the end");
    uint64_t length = bytes::get_be32(p + pos);
    pos += 4;
    if (length < 4) return damaged("the entry '" + name + "' is shorter than its trailer");
    if (size - pos < length) return damaged("the entry '" + name + "' runs past the end");
    map[name] = {pos, length};  // the last entry of a name wins
    pos += length;
  }
  __data = std::move(data);
  __data_size = size;
  __map = std::move(map);
  __title = std::move(title);
  __dev = std::move(dev);
  __root = std::move(root);
  return "";
}

}  // namespace

std::string _openprj(const std::string& bytes) {
  int error = 0;
  return open_stream(
      bytes.size(),
      [&](uint64_t from, uint64_t n, unsigned char* dst) {
        std::memcpy(dst, bytes.data() + from, n);
        return true;
      },
      &error);
}

std::string loadprj(const std::string& name) {
  closeprj();
  __data_file = name;
  std::string path = get_path(name, true, true);
  int error = 0;
  std::string problem;
  // Not waiting on the open: a FIFO named like the package would block it
  // until some writer came, and start-up would hang without a word.
  fd_t f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!f || ::fstat(f.get(), &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    problem = "'" + name + "' is not a regular file.";
  } else {
    problem = open_stream(
        uint64_t(st.st_size),
        [&](uint64_t from, uint64_t n, unsigned char* dst) {
          while (n > 0) {
            ssize_t r = ::pread(f.get(), dst, size_t(n), off_t(from));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
              error = r == 0 ? EIO : errno;  // the file shrank under us
              return false;
            }
            dst += r, from += uint64_t(r), n -= uint64_t(r);
          }
          return true;
        },
        &error);
  }
  if (problem.empty() && error != 0) problem = "Could not read '" + name + "': " + std::strerror(error) + ".";
  if (!problem.empty()) {
    // The log is not open yet: the box is the only way this reaches the user.
    debug::r_box("Error while loading project", problem);
    debug::abort();
  }
  return __root;
}

std::string getprj(const std::string& name) {
  if (!__data) {
    debug::r_log("Could not load project file '" + name + "' because no project is loaded at the moment.");
    return "";
  }
  debug::log("Loading " + name);
  auto it = __map.find(name);
  if (it == __map.end()) return "";
  unsigned char* stored = __data.get() + it->second.offset;
  uint64_t length = it->second.length;
  std::string out(reinterpret_cast<const char*>(stored), length - 4);
  _decode_buffer(stored, length, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

void logprj() {
  debug::log("Successfully loaded " + __data_file + ".");
  debug::log(__title + " :: by " + __dev);
  std::string list;
  for (const auto& [name, chunk] : __map) list += (list.empty() ? "" : ", ") + name;
  debug::log("Found " + std::to_string(__map.size()) + " files: " + list);
}

void closeprj() {
  __data.reset();
  __data_size = 0;
  __map.clear();
}

void newprj(const std::string& path) {
  __root = path;
  // Folder first, then the extension: a dot in a folder name is not one.
  size_t sep = path.find_last_of("/\\");
  __name = sep == std::string::npos ? path : path.substr(sep + 1);
  size_t dot = __name.find_last_of('.');
  if (dot != std::string::npos) __name.resize(dot);
}

uint32_t _package_seed(const std::string& package) {
  uint32_t s = 0;
  for (size_t i = 0; i < package.size() && i < 4; ++i) s |= sext(package[i]) << (8 * i);
  return s;
}

uint32_t _file_seed(uint32_t package_seed, const std::string& name) {
  uint32_t s = package_seed;
  size_t n = name.size();
  if (n < 5) return s;
  for (size_t k = 0; k <= n - 5 && k <= 3; ++k) s ^= sext(name[n - 5 - k]) << (8 * k);
  return s;
}

std::string _prj_header_problem(const std::string& title, const std::string& developer, const std::string& main) {
  if (title.size() > 0xFFFF) return "The title is longer than 65535 bytes.";
  if (developer.size() > 0xFFFF) return "The developer's name is longer than 65535 bytes.";
  if (main.size() > 0xFFFF) return "The main script's name is longer than 65535 bytes.";
  std::string bad = _identity_problem(title, developer);
  return bad.empty() ? "" : _identity_refusal(bad);
}

std::string _prj_entry_problem(const std::string& name, uint64_t size) {
  if (name.size() > 0xFFFF) return "The file name '" + name.substr(0, 64) + "...' is longer than 65535 bytes.";
  // The stored length counts the trailer and is read back as signed.
  if (size > 0x7FFFFFFBu) return "The file '" + name + "' is too large to pack.";
  return "";
}

bool _prj_header(std::string& payload, const std::string& title, const std::string& developer,
                 const std::string& main) {
  if (!_prj_header_problem(title, developer, main).empty()) return false;
  _set_info(payload, title);
  _set_info(payload, developer);
  _set_info(payload, main);
  return true;
}

bool _prj_entry(std::string& payload, uint32_t package_seed, const std::string& name, const std::string& content) {
  if (!_prj_entry_problem(name, content.size()).empty()) return false;
  _set_info(payload, name);
  bytes::append_be32(payload, uint32_t(content.size() + 4));
  size_t body = payload.size();
  payload += content;
  payload.append(4, '\0');
  _encode_buffer(_file_seed(package_seed, name), reinterpret_cast<unsigned char*>(payload.data() + body),
                 content.size() + 4);
  return true;
}

int _prj_seal(const std::string& payload, uint32_t package_seed, std::string& out, int level) {
  if (payload.size() > 0x7FFFFFFFu) return bad_size_code;
  uLongf bound = compressBound(uLong(payload.size()));
  out.assign(bound + 8, '\0');
  auto* buf = reinterpret_cast<unsigned char*>(out.data());
  int code = compress2(buf + 4, &bound, reinterpret_cast<const unsigned char*>(payload.data()),
                       uLong(payload.size()), level);
  if (code != Z_OK) {
    out.clear();
    return code;
  }
  out.resize(bound + 8);
  bytes::put_be32(buf, uint32_t(payload.size()));
  _encode_buffer(package_seed, buf, out.size());
  return Z_OK;
}

std::string _identity_problem(const std::string& title, const std::string& developer) {
  // Each becomes one folder name under the user's data folder, which the
  // platform joins as given: anything else would put the log and the saves
  // somewhere else (or, for an empty title, straight into the folder above).
  auto problem = [](const std::string& text, const std::string& what) -> std::string {
    if (text.find('\0') != std::string::npos) return what + " holds a zero byte";
    if (text.find_first_of("/\\") != std::string::npos) return what + " '" + text + "' holds a path separator";
    if (text == "." || text == "..") return what + " '" + text + "' is not a folder name";
    return "";
  };
  if (title.empty()) return "the title is empty";
  std::string bad = problem(title, "the title");
  return bad.empty() ? problem(developer, "the developer's name") : bad;
}

std::string _identity_refusal(std::string problem) {
  problem[0] = char(std::toupper(static_cast<unsigned char>(problem[0])));
  return problem + ": the title and the developer's name become the folder of the game's log and saves.";
}

// Both as the runtime reads a main script: read_resource(main, script_ext).
std::vector<std::string> _main_names(const std::string& main) { return _asked_names(main, script_ext); }

std::string _main_file(const std::string& main) { return _disk_name(main, script_ext); }

std::string writeprj(const std::string& package, const std::string& title, const std::string& developer,
                     const std::string& main, const std::vector<prjentry_t>& files, std::string& out) {
  std::string payload;
  std::string problem = _prj_header_problem(title, developer, main);
  if (!problem.empty()) return problem;
  _prj_header(payload, title, developer, main);
  uint32_t seed = _package_seed(package);
  for (const auto& f : files) {
    if (!(problem = _prj_entry_problem(f.name, f.data.size())).empty()) return problem;
    _prj_entry(payload, seed, f.name, f.data);
  }
  int code = _prj_seal(payload, seed, out);
  if (code == bad_size_code) return "The game is too large to pack (2 GiB or more once uncompressed).";
  if (code != Z_OK) return "Failed to compress the game, with error code " + std::to_string(code);
  return "";
}

resource_t read_resource(const std::string& name, const std::string& extension, resmode_e mode) {
  resource_t r;
  r.shown = name;
  if (mode == resmode_e::bank) {
    r.bytes = file(name);
    if (r.bytes.empty()) r.packed = !(r.bytes = getprj(name)).empty();
    return r;
  }
  for (const std::string& n : _asked_names(name, extension)) {
    // Only the name itself is asked of a missing package, which getprj
    // reports once.
    if (n != name && !__data) break;
    if (!(r.bytes = getprj(n)).empty()) {
      r.shown = n;
      break;
    }
  }
  if ((r.packed = !r.bytes.empty())) return r;
  if (mode == resmode_e::text) {
    r.bytes = file(name);
    return r;
  }
  return _read_asset_file(name, extension);
}

resource_t _read_asset_file(const std::string& name, const std::string& extension) {
  resource_t r;
  std::string path = get_path(_disk_name(name, extension), false, false);
  if (path.empty()) {
    r.shown = name;
    r.found = false;
    return r;
  }
  r.shown = path;
  _read_file(path, r.bytes, &r.error);
  return r;
}

std::vector<std::string> _asked_names(const std::string& name, const std::string& extension) {
  std::string with = _disk_name(name, extension);
  if (with == name) return {name};
  return {name, with};
}

std::string _disk_name(const std::string& name, const std::string& extension) {
  return extension.empty() ? name : _with_ext(name, extension);
}

std::string prjfile(const std::string& name) {
  std::string c = getprj(name);
  return c.empty() ? file(name) : c;
}

std::string encprjfile(const std::string& name) {
  std::string c = getprj(name);
  return c.empty() ? encfile(name) : _dec(c, name);
}

}  // namespace pimlo::file
