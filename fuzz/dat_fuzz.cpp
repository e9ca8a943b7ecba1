// Dat files (the engine's key-value stores): the file's bytes are opened as a
// store, every value is read back through getdat, the store is saved and the
// saved file opened again, which must give the same values (the previous-
// version record aside); a store opened from its own save saves the same
// bytes again. A file refused as newer is never written over.
//
// The store's reader and saver work on paths only. So that no input touches
// the disk, this target is linked with the whole-file reader and the system
// calls of the saver (open, rename, unlink) wrapped (fuzz/CMakeLists.txt):
// paths under /pimlo-fuzz-dat/ are files held here in memory (written
// through memory file descriptors), every other path goes to the real call.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "fuzz_util.h"
#include "pimlo/file/dat.h"
#include "pimlo/file/dat_testing.h"

namespace {

namespace file = pimlo::file;

constexpr char __folder[] = "/pimlo-fuzz-dat/";  // the in-memory folder; no such folder is ever made

// Files of the in-memory folder by path, and those being written: path ->
// a descriptor of the memory file the engine writes through.
std::unordered_map<std::string, std::string>& files() {
  static std::unordered_map<std::string, std::string> held;
  return held;
}
std::unordered_map<std::string, int>& writing() {
  static std::unordered_map<std::string, int> held;
  return held;
}

bool in_memory(const char* path) { return std::strncmp(path, __folder, sizeof __folder - 1) == 0; }

std::string content_of(int fd) {
  std::string out;
  char buf[4096];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n) out.append(buf, size_t(n));
  return out;
}

}  // namespace

// The wrapped calls: the system's, and pimlo::file::_read_file under the
// name the linker knows it by.
#define READ_FILE(prefix) \
  prefix##_ZN5pimlo4file10_read_fileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERS6_Pi

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);
bool READ_FILE(__real_)(const std::string& path, std::string& out, int* error);

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = mode_t(va_arg(args, int));
    va_end(args);
  }
  if (!in_memory(path)) return __real_open(path, flags, mode);
  int fd = memfd_create("dat", MFD_CLOEXEC);
  if (fd < 0) return -1;
  auto [it, fresh] = writing().emplace(path, -1);
  if (!fresh) ::close(it->second);
  it->second = ::dup(fd);
  return fd;
}

int __wrap_rename(const char* from, const char* to) {
  if (!in_memory(from) && !in_memory(to)) return __real_rename(from, to);
  auto it = writing().find(from);
  if (it == writing().end() || !in_memory(to)) {
    errno = ENOENT;
    return -1;
  }
  files()[to] = content_of(it->second);
  ::close(it->second);
  writing().erase(it);
  return 0;
}

int __wrap_unlink(const char* path) {
  if (!in_memory(path)) return __real_unlink(path);
  auto it = writing().find(path);
  if (it != writing().end()) {
    ::close(it->second);
    writing().erase(it);
  }
  return 0;
}

bool READ_FILE(__wrap_)(const std::string& path, std::string& out, int* error) {
  if (!in_memory(path.c_str())) return READ_FILE(__real_)(path, out, error);
  out.clear();
  auto it = files().find(path);
  if (it == files().end()) {
    *error = ENOENT;
    return false;
  }
  out = it->second;
  return true;
}
}  // extern "C"

namespace {

// The values of a store, less the previous-version record, which a reopened
// file always names as this engine's own version.
std::unordered_map<std::string, std::string> values_of(const std::string& store) {
  auto values = file::__datas[store].values;
  values.erase(file::dat_previous_key);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = std::string(__folder) + "d.pmk";
  const std::string image = fuzz::text(data, size);
  files().clear();
  files()[path] = image;

  file::newdat(path, "a");
  const file::dat_t& a = file::__datas["a"];
  for (const auto& [key, value] : a.values)
    if (file::getdat("a", key) != value) std::abort();
  file::savdat("a");
  if (a.newer) {
    // Refused as newer: its entries are gone and its file stays as it was.
    if (a.values.size() != 1 || files()[path] != image) std::abort();
  } else {
    file::newdat(path, "b");
    if (values_of("b") != values_of("a") ||
        file::getdat("b", file::dat_previous_key) != std::to_string(file::dat_version))
      std::abort();
    file::savdat("b");
    const std::string second = files()[path];
    file::newdat(path, "c");
    file::savdat("c");
    if (files()[path] != second) std::abort();
    if (values_of("b") != values_of("c")) std::abort();
  }
  file::__datas.clear();
  return 0;
}
