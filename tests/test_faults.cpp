// pimlo-test's failing file system calls: rename, unlink, unlinkat,
// opendir, lstat and stat are defined here and exported, so that the
// engine's and its libraries' calls (libzip's rename of a finished zip among
// them) come here first. Unless PIMLO_TEST_FAULT picks a call to fail, each
// passes straight to the C library's. A tracer could inject the same
// failures, but LeakSanitizer does not run under one; these runs keep it.
//   PIMLO_TEST_FAULT       "<calls>:error=<name>:when=<first>[..<last>][+[<step>]]"
//                          calls: names joined by ","; error: EIO, ENOSPC,
//                          EACCES, EPERM, EXDEV, EROFS, ENAMETOOLONG,
//                          EMFILE, ENFILE or ENOMEM; when: which calls of
//                          each name fail, counted from 1 ("6+": the sixth
//                          and every one after it; "6..10+4": the sixth and
//                          the tenth); no when: every one
//   PIMLO_TEST_FAULT_PATH  only calls naming this path count (a relative one
//                          taken in the folder the run starts in)
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

struct fault_t {
  bool on = false;
  std::string calls;  // ",rename,unlink,": each name between commas
  int error = 0;
  unsigned long first = 1, last = ~0ul, step = 1;  // step 0: only the first
  std::string path;
};

int error_of(const std::string& name) {
  static const struct {
    const char* name;
    int value;
  } errors[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM},
                {"EXDEV", EXDEV}, {"EROFS", EROFS}, {"ENAMETOOLONG", ENAMETOOLONG}, {"EMFILE", EMFILE},
                {"ENFILE", ENFILE}, {"ENOMEM", ENOMEM}};
  for (const auto& e : errors)
    if (name == e.name) return e.value;
  return 0;
}

// The path a call names, absolute: relative ones against the folder of
// `dirfd` (AT_FDCWD: the current folder).
std::string absolute(int dirfd, const char* path) {
  if (path[0] == '/') return path;
  char base[4096] = {0};
  if (dirfd == AT_FDCWD) {
    if (!::getcwd(base, sizeof base - 1)) return path;
  } else {
    std::string link = "/proc/self/fd/" + std::to_string(dirfd);
    if (::readlink(link.c_str(), base, sizeof base - 1) < 0) return path;
  }
  return std::string(base) + "/" + path;
}

// Read once, at the first call: a malformed variable stops the run at once,
// so that a test cannot pass by injecting nothing.
const fault_t& fault() {
  static const fault_t f = [] {
    fault_t f;
    const char* text = std::getenv("PIMLO_TEST_FAULT");
    if (!text) return f;
    std::string s = text;
    size_t colon = s.find(':');
    f.calls = "," + s.substr(0, colon) + ",";
    bool bad = colon == std::string::npos;
    for (size_t at = colon; !bad && at != std::string::npos;) {
      size_t end = s.find(':', at + 1);
      std::string field = s.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      at = end;
      if (field.rfind("error=", 0) == 0) {
        bad = (f.error = error_of(field.substr(6))) == 0;
      } else if (field.rfind("when=", 0) == 0) {
        char* p = nullptr;
        const char* w = field.c_str() + 5;
        f.first = std::strtoul(w, &p, 10);
        f.last = f.first, f.step = 0;
        if (std::strncmp(p, "..", 2) == 0) f.last = std::strtoul(p + 2, &p, 10);
        if (*p == '+') {
          f.step = std::isdigit(static_cast<unsigned char>(p[1])) ? std::strtoul(p + 1, &p, 10) : (++p, 1);
          if (f.last == f.first) f.last = ~0ul;
        }
        bad = *p != '\0' || f.first == 0 || f.last < f.first;
      } else {
        bad = true;
      }
    }
    if (bad || f.error == 0) {
      std::fprintf(stderr, "pimlo-test: cannot read PIMLO_TEST_FAULT='%s'\n", text);
      std::_Exit(97);
    }
    if (const char* path = std::getenv("PIMLO_TEST_FAULT_PATH")) f.path = absolute(AT_FDCWD, path);
    f.on = true;
    return f;
  }();
  return f;
}

// The calls that can fail, each counting its own.
enum call_e { c_rename, c_unlink, c_unlinkat, c_opendir, c_lstat, c_stat };
const char* const __names[] = {"rename", "unlink", "unlinkat", "opendir", "lstat", "stat"};

// True when this call is to fail (then errno is set). Each name counts its
// own calls, those on the chosen path only when one is chosen.
bool fails(call_e call, int dirfd, const char* a, const char* b = nullptr) {
  const fault_t& f = fault();
  if (!f.on || f.calls.find("," + std::string(__names[call]) + ",") == std::string::npos) return false;
  if (!f.path.empty() && absolute(dirfd, a) != f.path && !(b && absolute(AT_FDCWD, b) == f.path)) return false;
  static unsigned long counts[std::size(__names)] = {};
  unsigned long n = ++counts[call];
  bool chosen = n >= f.first && n <= f.last && (f.step == 0 ? n == f.first : (n - f.first) % f.step == 0);
  if (chosen) errno = f.error;
  return chosen;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  return fails(c_rename, AT_FDCWD, from, to) ? -1 : next(from, to);
}

extern "C" int unlink(const char* path) {
  static const auto next = real<int (*)(const char*)>("unlink");
  return fails(c_unlink, AT_FDCWD, path) ? -1 : next(path);
}

extern "C" int unlinkat(int dirfd, const char* path, int flags) {
  static const auto next = real<int (*)(int, const char*, int)>("unlinkat");
  return fails(c_unlinkat, dirfd, path) ? -1 : next(dirfd, path, flags);
}

extern "C" DIR* opendir(const char* path) {
  static const auto next = real<DIR* (*)(const char*)>("opendir");
  return fails(c_opendir, AT_FDCWD, path) ? nullptr : next(path);
}

extern "C" int lstat(const char* path, struct stat* st) {
  static const auto next = real<int (*)(const char*, struct stat*)>("lstat");
  return fails(c_lstat, AT_FDCWD, path) ? -1 : next(path, st);
}

extern "C" int stat(const char* path, struct stat* st) {
  static const auto next = real<int (*)(const char*, struct stat*)>("stat");
  return fails(c_stat, AT_FDCWD, path) ? -1 : next(path, st);
}
