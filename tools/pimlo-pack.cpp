// pimlo-pack: packs a game folder into a game package (data.pmk) with the
// engine's own writer, so that what it writes is exactly what the runtime
// reads. The options after the usual ones write deliberately odd packages
// for tests: extra (even duplicate or empty) entries, a raw payload, a false
// length field.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pimlo/base/bytes.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/core/core.h"

namespace {

namespace file = pimlo::file;

const char* usage =
    "usage: pimlo-pack DIR [-o FILE] [--title T] [--developer D] [--main NAME] [--package P]\n"
    "  packs every file under DIR, named by its path relative to DIR, into FILE\n"
    "  (default data.pmk). Defaults: title = DIR's name, developer empty,\n"
    "  main = main.lua, package = the title (it only picks the scrambler's seeds).\n"
    "test options:\n"
    "  --entry NAME PATH  add one more entry (after DIR's files; duplicates kept;\n"
    "                     an empty PATH gives an empty entry)\n"
    "  --raw PATH         use PATH's bytes as the whole payload (DIR not needed)\n"
    "  --length N         write N in the package's length field\n";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "pimlo-pack: %s\n", message.c_str());
  std::exit(1);
}

std::string read_or_fail(const std::string& path) {
  std::string out;
  int err = 0;
  if (!file::_read_file(path, out, &err)) fail("cannot read '" + path + "': " + std::strerror(err));
  return out;
}

// Every regular file under root, by its path relative to root, sorted.
// Links to folders are not followed.
void walk(const std::string& root, const std::string& rel, const std::string& skip, std::vector<std::string>& out) {
  std::string folder = rel.empty() ? root : root + "/" + rel;
  std::vector<std::string> names = file::_ls(folder, true);
  if (names.empty()) fail("cannot list '" + folder + "'");
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (name == "." || name == "..") continue;
    std::string item = rel.empty() ? name : rel + "/" + name;
    std::string full = root + "/" + item;
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) fail("cannot read '" + full + "': " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) {
      walk(root, item, skip, out);
    } else if (file::_isfile(full)) {
      if (file::_abs_path(full) != skip) out.push_back(item);
    }
  }
}

std::string base_name(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string real = file::_abs_path(path);
  size_t sep = real.find_last_of('/');
  return sep == std::string::npos ? real : real.substr(sep + 1);
}

// The engine runs the main script from the package: the last entry of its
// name, or of the name with ".lua" added, and an empty entry counts as none
// (it would then look on disk, beside the executable, and stop there). An
// empty --main names no script at all: the engine then runs nothing.
void check_main(const std::map<std::string, bool>& has_code, const std::string& main_name, const std::string& dir) {
  if (main_name.empty()) return;
  auto code = [&](const std::string& name) {
    auto it = has_code.find(name);
    return it == has_code.end() ? -1 : int(it->second);
  };
  int found = -1;
  for (const auto& name : file::_main_names(main_name)) found = std::max(found, code(name));
  if (found == 1) return;
  if (found == 0) fail("'" + main_name + "' in '" + dir + "' is empty: the main script must not be; name another with --main");
  fail("no '" + main_name + "' in '" + dir + "': the main script must be packed; name another with --main");
}

}  // namespace

int main(int argc, char** argv) {
  pimlo::link_modules();  // the engine's own wiring, as every program on it has
  std::string dir, out = "data.pmk", developer, main_name = "main.lua", raw_path;
  std::string title, package;
  bool has_title = false, has_package = false, has_raw = false, has_length = false;
  uint32_t length = 0;
  std::vector<std::pair<std::string, std::string>> extra;  // name, path

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](int count = 1) {
      if (i + count >= argc) fail("'" + a + "' needs a value\n" + usage);
      return std::string(argv[++i]);
    };
    if (a == "-h" || a == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else if (a == "-o") {
      out = value();
    } else if (a == "--title") {
      title = value();
      has_title = true;
    } else if (a == "--developer") {
      developer = value();
    } else if (a == "--main") {
      main_name = value();
    } else if (a == "--package") {
      package = value();
      has_package = true;
    } else if (a == "--entry") {
      std::string name = value(2);
      extra.push_back({name, value()});
    } else if (a == "--raw") {
      raw_path = value();
      has_raw = true;
    } else if (a == "--length") {
      std::string v = value();
      char* end = nullptr;
      errno = 0;
      unsigned long long n = std::strtoull(v.c_str(), &end, 0);
      if (v.empty() || *end || errno || n > 0xFFFFFFFFull) fail("--length wants a 32-bit number, not '" + v + "'");
      length = uint32_t(n);
      has_length = true;
    } else if (!a.empty() && a[0] == '-') {
      fail("unknown option '" + a + "'\n" + usage);
    } else if (dir.empty()) {
      dir = a;
    } else {
      fail("only one folder can be packed\n" + std::string(usage));
    }
  }
  if (dir.empty() && !has_raw) fail(std::string("no folder given\n") + usage);
  if (!dir.empty() && !file::_isfolder(dir)) fail("'" + dir + "' is not a folder");
  if (!has_title) title = dir.empty() ? "" : base_name(dir);
  if (!has_package) package = title;
  uint32_t seed = file::_package_seed(package);

  std::string payload;
  size_t count = 0;
  if (has_raw) {
    payload = read_or_fail(raw_path);
    std::printf("raw payload from %s (%zu bytes)\n", raw_path.c_str(), payload.size());
  } else {
    std::string problem = file::_prj_header_problem(title, developer, main_name);
    if (!problem.empty()) fail(problem);
    file::_prj_header(payload, title, developer, main_name);
    std::vector<std::pair<std::string, std::string>> entries;  // name, path
    std::vector<std::string> names;
    walk(dir, "", file::_abs_path(out), names);
    for (const auto& n : names) entries.push_back({n, dir + "/" + n});
    entries.insert(entries.end(), extra.begin(), extra.end());
    std::map<std::string, bool> has_code;  // name -> its last entry is not empty
    for (const auto& [name, path] : entries) {
      std::string content = path.empty() ? "" : read_or_fail(path);
      has_code[name] = !content.empty();
      if (name.size() > 0xFFFF) fail("the name '" + name.substr(0, 60) + "...' is longer than 65535 bytes");
      if (!file::_prj_entry(payload, seed, name, content)) fail("'" + path + "' is too large to pack");
      std::printf("packed %s (%zu bytes)\n", name.c_str(), content.size());
      ++count;
    }
    check_main(has_code, main_name, dir);
  }

  std::string bytes;
  int code = file::_prj_seal(payload, seed, bytes);
  if (code == file::bad_size_code) fail("the game is too large to pack (2 GiB or more uncompressed)");
  if (code != 0) fail("compression failed with zlib error " + std::to_string(code));
  if (has_length) {
    // Unscramble, put the false length in, scramble again with the same seed.
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    file::_decode_buffer(b, bytes.size());
    pimlo::bytes::put_be32(b, uint32_t(length));
    file::_encode_buffer(seed, b, bytes.size());
  }
  bool opened = false;
  int err = 0;
  if (!file::_write_file(out, bytes, &opened, &err))
    fail("cannot write '" + out + "': " + std::strerror(err));
  std::printf("wrote %s: %zu files, title '%s', developer '%s', main '%s', %zu bytes\n", out.c_str(), count,
              title.c_str(), developer.c_str(), main_name.c_str(), bytes.size());
  return 0;
}
