// Path model and whole-file operations: the executable, working, current and
// preference folders; the resolver get_path, which copies a file found beside
// the executable into the preference folder on first use; files, enc files
// and folders; the save writer, which writes a new file beside a save and
// renames it over (removing what saves cut short by a kill left). Globals:
// the folder texts and the game's identity. Main thread only.
#include "pimlo/file/file.h"
#include "pimlo/file/file_testing.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"

extern char** environ;

namespace pimlo::file {

std::string __exe_name;   // the program's file name
std::string __path;       // current folder, ends with '/'
std::string __work_path;  // working folder, ends with '/'
std::string __load_path;  // executable's folder, ends with '/'
std::string __prefpath;   // preference folder; empty until first asked for
std::string __title;      // the game's title
std::string __dev;        // the developer's name

namespace {

int open_tmp(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

int64_t free_bytes(int fd) {
  struct statvfs v;
  if (::fstatvfs(fd, &v) != 0) return -1;
  return int64_t(std::min<uint64_t>(uint64_t(v.f_bavail) * v.f_frsize, INT64_MAX));
}

}  // namespace

_save_sys_t __save_sys = {open_tmp, free_bytes};  // the system's calls; the unit tests swap them

void fd_t::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

std::vector<pid_t> __openers;  // desktop openers (folders, URLs) not yet reaped
unsigned long __tmp_count = 0;  // numbers this process's temporary files (see _write_file)

bool is_sep(char c) { return c == '/' || c == '\\'; }

struct dir_closer_t {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Copies a folder with what it holds. The tree is listed whole before
// anything is made, so a destination inside the source is never walked.
// Links to folders are not followed (no cycles); links to files are copied.
void copy_tree(const std::string& destination, const std::string& source) {
  std::vector<std::pair<std::string, bool>> items;  // relative path, is a folder
  std::vector<std::string> todo{""};
  while (!todo.empty()) {
    std::string rel = todo.back();
    todo.pop_back();
    for (const auto& name : _ls(source + "/" + rel, true)) {
      if (name == "." || name == "..") continue;
      std::string item = rel.empty() ? name : rel + "/" + name;
      struct stat st;
      if (::lstat((source + "/" + item).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        items.push_back({item, true});
        todo.push_back(item);
      } else if (_isfile(source + "/" + item)) {
        items.push_back({item, false});
      }
    }
  }
  _mkdir(destination, 0775);
  int err = 0;
  for (const auto& [item, is_folder] : items) {
    if (is_folder)
      _mkdir(destination + "/" + item, 0775);
    else if (!_copy_file(destination + "/" + item, source + "/" + item, &err))
      debug::w_log("Could not copy '" + source + "/" + item + "': " + std::strerror(err) + ".");
  }
}

// Whether path lies inside folder (or is it), by their real places: the
// path's nearest existing folder is resolved, so links and "..", and a
// path still to be made, are all taken into account.
bool inside(const std::string& path, const std::string& folder) {
  char real[PATH_MAX];
  if (!::realpath(folder.c_str(), real)) return false;
  std::string f = real;
  std::string p = _smp_path(path);
  std::string rest;
  while (!::realpath(p.c_str(), real)) {
    size_t sep = p.find_last_of('/');
    if (sep == std::string::npos || sep == 0) return false;
    rest = p.substr(sep) + rest;
    p.resize(sep);
  }
  std::string at = real + rest;
  return at == f || (at.size() > f.size() && at.compare(0, f.size(), f) == 0 && (f == "/" || at[f.size()] == '/'));
}

}  // namespace

// ---- Path model ----

std::string init_files(const std::string& program_path) {
  std::string program = program_path;
  // Started through PATH, or with no program path at all: the text says
  // nothing about where the executable lies, but the system knows.
  if (program.find_first_of("/\\") == std::string::npos) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) program.assign(buf, size_t(n));
  }
  std::string named = program_path.empty() ? program : program_path;
  size_t sep = named.find_last_of("/\\");
  __exe_name = sep == std::string::npos ? named : named.substr(sep + 1);

  __work_path.clear();
  std::string resolved = _abs_path(program);
  sep = resolved.find_last_of("/\\");
  std::string folder = sep == std::string::npos ? resolved : resolved.substr(0, sep);
  _working_path(folder);
  __path = __load_path = folder + "/";
  __prefpath.clear();
  return __path;
}

void prjtitle(std::string* title, std::string* developer) {
  if (title) *title = __title;
  if (developer) *developer = __dev;
}

// namespace

int _inflate_buffer(int32_t stated, uint64_t stream, std::unique_ptr<unsigned char[]>& out) {
  if (stated < 0) return bad_size_code;
  if (uint64_t(stated) > stream * inflate_ratio + inflate_slack) return Z_DATA_ERROR;
  out.reset(new (std::nothrow) unsigned char[uint64_t(stated) + 1]);
  return out ? Z_OK : Z_MEM_ERROR;
}

std::string pref_path() {
  if (__prefpath.empty()) {
    std::string title, dev;
    prjtitle(&title, &dev);
    char* p = SDL_GetPrefPath(dev.c_str(), title.c_str());
    if (p) {
      __prefpath = p;
      SDL_free(p);
    } else {
      // No home folder, or it cannot be made: the game's files then live
      // beside the executable rather than nowhere.
      debug::w_log("Could not get the preference folder (" + std::string(SDL_GetError()) + "); using " +
                   __load_path);
      __prefpath = __load_path;
    }
  }
  return __prefpath;
}

std::string get_path(const std::string& name, bool project, bool allow_missing) {
  if (name.empty()) return __path;
  if (_is_absolute(name)) {
    if (!allow_missing && !_exists(name)) {
      debug::r_log("Could not find '" + name + "'.");
      return "";
    }
    return name;
  }
  if (project) {
    std::string f = _find_existing(name);
    if (!f.empty()) return _rel_path(f, false);
    if (allow_missing) return _rel_path(_at_path(name), true);
    debug::r_log("Could not find '" + name + "'.");
    return "";
  }
  std::string p = pref_path() + name;
  if (_exists(p)) return p;
  std::string f = _find_existing(name);
  // Only a regular file or a folder is copied: a device or a FIFO found
  // there would never end (or never start) being read.
  if (!f.empty() && (_isfile(f) || _isfolder(f))) {
    std::string parent = _get_parent_path(p);
    if (!_isfolder(parent)) _mkdirs(parent);
    if (!_isfolder(f)) {
      int err = 0;
      if (!_copy_file(p, f, &err)) {
        debug::w_log("Could not copy '" + name + "' into the preference folder: " + std::strerror(err) +
                     "; reading it from '" + f + "'.");
        return f;
      }
    } else if (inside(p, f)) {
      // The preference folder can lie inside the folder found (beside the
      // executable): the copy would then hold itself, again at each read.
      debug::w_log("Could not copy the folder '" + name + "' into itself.");
      return p;
    } else {
      copy_tree(p, f);
    }
    return p;
  }
  if (allow_missing) return p;
  debug::r_log("Could not find '" + name + "'.");
  return "";
}

std::string get_path(const std::string& name, const std::string& extension, bool project, bool allow_missing) {
  return get_path(_with_ext(name, extension), project, allow_missing);
}

std::string _with_ext(const std::string& name, const std::string& extension) {
  std::string ext = (!extension.empty() && extension[0] == '.') ? extension : "." + extension;
  return bytes::ends_with(name, ext) ? name : name + ext;
}

std::string absolute_path(const std::string& name) { return _smp_path(_is_absolute(name) ? name : __path + name); }

bool file_exists(const std::string& path) { return _exists(path); }

std::string _at_path(const std::string& name) {
  if (name.empty() || _is_absolute(name)) return name;
  return (__prefpath.empty() ? __path : __prefpath) + name;
}

// One pass, left to right, remembering where separators that precede an
// ordinary name were written, so that ".." can cut back to them.
std::string _smp_path(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  std::vector<size_t> marks;
  size_t i = 0, n = path.size();
  while (i < n) {
    if (!is_sep(path[i])) {
      out += path[i++];
      continue;
    }
    size_t at = out.size();
    out += path[i];  // a run of separators is written as its first one
    while (i < n && is_sep(path[i])) ++i;
    for (;;) {
      bool dot = i < n && path[i] == '.' && (i + 1 == n || is_sep(path[i + 1]));
      bool dotdot = i + 1 < n && path[i] == '.' && path[i + 1] == '.' && (i + 2 == n || is_sep(path[i + 2]));
      if (dot && i + 1 == n) {
        // A trailing "/." goes, but a root separator stays.
        if (at > 0) out.resize(at);
        i = n;
      } else if (dot) {
        // "./": the next separator takes the place of the one just written.
        ++i;
        while (i < n && is_sep(path[i])) ++i;
        continue;
      } else if (dotdot && !marks.empty()) {
        size_t back = marks.back();
        marks.pop_back();
        i += 2;
        // Never cut below the root: "/a/.." is "/".
        out.resize(i == n && back == 0 ? 1 : back);
      } else {
        marks.push_back(at);
      }
      break;
    }
  }
  return out;
}

std::string _rel_path(const std::string& path, bool simplify) {
  std::string p = simplify ? _smp_path(path) : path;
  size_t shared = 0;
  while (shared < p.size() && shared < __work_path.size() && p[shared] == __work_path[shared]) ++shared;
  size_t slash = p.rfind('/', shared == 0 ? std::string::npos : shared - 1);
  if (shared == 0 || slash == std::string::npos) return p;
  shared = slash + 1;
  std::string out;
  for (size_t k = shared; k < __work_path.size(); ++k)
    if (__work_path[k] == '/') out += "../";
  size_t rest = shared < p.size() && p[shared] == '/' ? shared + 1 : shared;
  return out + p.substr(rest);
}

std::string _abs_path(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real)) return real;
  return _is_absolute(path) ? path : __work_path + path;
}

std::string _find_existing(const std::string& name) {
  std::string at = _at_path(name);
  if (_exists(at)) return at;
  if (!__load_path.empty() && _exists(__load_path + name)) return __load_path + name;
  if (_exists(name)) return name;
  return "";
}

void _mkdirs(const std::string& path) {
  std::string parent = _get_parent_path(path);
  // Each step is strictly shorter, so the ascent always ends.
  if (!parent.empty() && parent != path && !_isfolder(parent)) _mkdirs(parent);
  _mkdir(path, 0775);
}

bool _copy_file(const std::string& destination, const std::string& source, int* error) {
  // Read as every file is, written as every save is: the copy is whole or
  // absent, never a cut file that later runs would take for the original.
  std::string bytes;
  bool opened = false;
  return _read_file(source, bytes, error) && _write_file(destination, bytes, &opened, error);
}

std::string exe_name(bool full) {
  if (full) return __exe_name;
  size_t dot = __exe_name.find_last_of('.');
  return dot == std::string::npos ? __exe_name : __exe_name.substr(0, dot);
}

std::string _get_parent_path(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(0, sep);
}

void _working_path(const std::string& path) {
  // A folder that cannot be entered leaves the process where it was; the
  // package read that follows reports what is missing.
  if (::chdir(path.c_str()) != 0) {
  }
  __work_path = path + "/";
}

bool _is_absolute(const std::string& s) { return (s.size() > 1 && s[1] == ':') || (!s.empty() && is_sep(s[0])); }

bool _exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool _look(const std::string& path, unsigned& mode, int& error) {
  struct stat st;
  mode = 0;
  if (::lstat(path.c_str(), &st) == 0) {
    mode = st.st_mode;
    return true;
  }
  error = errno;
  return error == ENOENT || error == ENOTDIR;
}

bool _isfolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool _isfile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int _mkdir(const std::string& path, unsigned mode) { return ::mkdir(path.c_str(), mode_t(mode)); }

bool _read_file(const std::string& path, std::string& out, int* error) {
  out.clear();
  // Only regular files (links followed) are read. A device or a FIFO is a
  // missing file: /dev/zero would never end, and opening a FIFO waits for a
  // writer. So the kind is checked before opening, and again on what opened
  // (without waiting), in case the path changed in between.
  auto refused = [&](const struct stat& st) {
    if (S_ISREG(st.st_mode)) return false;
    *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return true;
  };
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    *error = errno;
    return false;
  }
  if (refused(st)) return false;
  fd_t f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!f || ::fstat(f.get(), &st) != 0) {
    *error = errno;
    return false;
  }
  if (refused(st)) return false;
  // One read of the known size, then on until the end in case it grew.
  size_t have = 0;
  out.resize(size_t(st.st_size) + 1);
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(f.get(), out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      out.clear();
      return false;
    }
    if (n == 0) break;
    have += size_t(n);
  }
  out.resize(have);
  return true;
}

namespace {

// Writes every byte to fd; 0, or the error number of the first failure.
int write_all(int fd, const std::string& data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    p += n, left -= size_t(n);
  }
  return 0;
}

// Closes fd, keeping the first error: a full disk often shows only there.
int close_kept(fd_t& f, int err) {
  if (::close(f.release()) != 0 && !err) err = errno;
  return err;
}

// Whether size bytes can replace the file at path in place: the free space
// of its file system, as the writer's own user may use it, holds them whole
// (the old file's blocks are not counted: they are freed only by the
// truncation) and the process may write a file that long.
// 0 when the new bytes are known to fit over the file; ENOSPC or EFBIG when
// they are known not to; -1 when it cannot be told (the file cannot be read
// or the free space is not given).
int in_place_room(const std::string& path, uint64_t size) {
  fd_t f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!f) return -1;
  int64_t free = __save_sys.free_bytes(f.get());
  if (free < 0) return -1;
  if (uint64_t(free) < size) return ENOSPC;
  struct rlimit lim;
  bool limited = ::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY;
  return limited && size > lim.rlim_cur ? EFBIG : 0;
}

// The plain write, over the file itself. Without waiting: a FIFO with no
// reader is refused rather than blocking the game.
bool write_in_place(const std::string& path, const std::string& data, bool* opened, int* error) {
  fd_t f(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
  *opened = bool(f);
  if (!f) {
    *error = errno;
    return false;
  }
  *error = close_kept(f, write_all(f.get(), data));
  return *error == 0;
}

// A temporary file of this writer (".pimlo_<pid>_<n>.tmp", exactly as
// _write_file names them) that a process which has since ended left behind:
// killed, or crashed, between its write and its rename. A living process's
// (this one's, another engine's, or whatever now holds that pid) is never
// one; nor is any other name.
bool dead_temporary(const std::string& name) {
  static const std::string head = ".pimlo_", tail = ".tmp";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      !bytes::ends_with(name, tail))
    return false;
  std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  size_t sep = middle.find('_');
  int64_t pid = 0, n = 0;
  if (sep == std::string::npos || !bytes::parse_dec(middle.substr(0, sep), 1, INT32_MAX, &pid) ||
      !bytes::parse_dec(middle.substr(sep + 1), 1, INT64_MAX, &n) ||
      name != head + std::to_string(pid) + "_" + std::to_string(n) + tail)
    return false;
  return pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes from a folder the temporary files that ended processes of this
// engine left there (regular files only); failures pass silently.
void remove_dead_temporaries(const std::string& folder) {
  std::unique_ptr<DIR, dir_closer_t> d(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!d) return;
  while (dirent* e = ::readdir(d.get())) {
    struct stat st;
    if (dead_temporary(e->d_name) && ::fstatat(::dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(d.get()), e->d_name, 0);
  }
}

}  // namespace

bool _write_fresh(const std::string& path, const std::string& data, bool* opened, int* error) {
  return write_in_place(path, data, opened, error);
}

bool _write_file(const std::string& path, const std::string& data, bool* opened, int* error) {
  // A save is never written over in place: a full disk (or a crash) half way
  // would leave neither the old save nor the new one. The bytes go to a new
  // file in the same folder, which takes the old one's place by a rename
  // only once every byte is written and on the disk.
  struct stat st;
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    *opened = false;
    *error = EISDIR;
    return false;
  }
  // A device or a FIFO has nothing to keep: it is written as it is.
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(path, data, opened, error);
  // A link is followed: the file it leads to is replaced, not the link.
  std::string target = path;
  char real[PATH_MAX];
  if (exists && ::realpath(path.c_str(), real)) target = real;
  // A file the game may not write stays refused, as an in-place write is.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    *opened = false;
    *error = errno;
    return false;
  }
  size_t sep = target.find_last_of('/');
  std::string folder = sep == std::string::npos ? "" : target.substr(0, sep + 1);
  // What earlier saves cut short left here goes first (it may be what fills
  // the disk), once a folder per run: a process that dies later can only be
  // another engine's, whose leftovers the next run sweeps.
  static std::unordered_set<std::string> swept;
  if (swept.insert(folder).second) remove_dead_temporaries(folder);
  std::string tmp;
  fd_t f;
  int made = 0;  // why the temporary file could not be made
  for (int tries = 0; !f && tries < 16; ++tries) {
    tmp = folder + ".pimlo_" + std::to_string(::getpid()) + "_" + std::to_string(++__tmp_count) + ".tmp";
    f.reset(__save_sys.open_tmp(tmp.c_str()));
    made = f ? 0 : errno;
    if (!f && made != EEXIST) break;
  }
  if (!f) {
    // A missing folder (or a new file the folder refuses): the plain write,
    // which reports what stands in its way as it always has.
    bool full = made == ENOSPC || made == EDQUOT;
    if ((!exists && !full) || made == ENOENT || made == ENOTDIR) return write_in_place(path, data, opened, error);
    // A folder that refuses new files while the file itself may be written:
    // in place, but only when the new bytes are known to fit, since a write
    // cut short there loses the old save too.
    if (made == EACCES || made == EPERM || made == EROFS) {
      int room = in_place_room(target, data.size());
      if (room == 0) return write_in_place(target, data, opened, error);
      if (room > 0) made = room;
    }
    // No space or no inode left (or any other refusal): the old file stays,
    // and a new one is not begun, since it could only be cut short.
    *opened = true;
    *error = made;
    return false;
  }
  *opened = true;
  if (exists) ::fchmod(f.get(), st.st_mode & 07777);
  int err = write_all(f.get(), data);
  if (!err && ::fdatasync(f.get()) != 0) err = errno;
  err = close_kept(f, err);
  if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
  if (err) ::unlink(tmp.c_str());
  *error = err;
  return err == 0;
}

// ---- Files ----

std::string _read_error_text(int error) { return error == EINVAL ? "not a regular file" : std::strerror(error); }

std::string _unreadable(const std::string& path, int error) {
  return "Could not open file '" + path + "': " + _read_error_text(error) + ".";
}

namespace {

// Writes data to name's place, reporting as the file operations do.
bool write_named(const std::string& name, const std::string& data) {
  bool opened = false;
  int err = 0;
  if (_write_file(_at_path(name), data, &opened, &err)) {
    debug::log("Successfully wrote '" + name + "'.");
    return true;
  }
  if (!opened)
    debug::r_log("Could not create file '" + name + "': " + std::strerror(err) + ".");
  else
    debug::w_log("Could not write file '" + name + "': " + std::strerror(err) + ".");
  return false;
}

// Reads the file name resolves to, as the readers report: false (out empty)
// when it cannot be read.
bool read_named(const std::string& name, std::string& path, std::string& out) {
  path = get_path(name, false, true);
  if (path.empty()) return false;
  int err = 0;
  if (_read_file(path, out, &err)) return true;
  debug::w_log(_unreadable(path, err));
  return false;
}

}  // namespace

bool file(const std::string& name, const std::string& data) { return write_named(name, data); }

std::string file(const std::string& name) {
  std::string path, out;
  read_named(name, path, out);
  return out;
}

bool encfile(const std::string& name, const std::string& data) {
  uLongf bound = compressBound(uLong(data.size()));
  std::string buf(size_t(bound) + 4, '\0');
  auto* b = reinterpret_cast<unsigned char*>(buf.data());
  int code = compress2(b + 4, &bound, reinterpret_cast<const unsigned char*>(data.data()), uLong(data.size()), 1);
  if (code != Z_OK) {
    debug::r_log("Failed to compress data for writing to '" + name + "': " + std::to_string(code));
    return false;
  }
  bytes::put_be32(b, uint32_t(data.size()));
  buf.resize(size_t(bound) + 4);
  return write_named(name, buf);
}

std::string encfile(const std::string& name) {
  std::string path, content;
  return read_named(name, path, content) ? _dec(content, path) : "";
}

std::string _dec(const std::string& data, const std::string& name) {
  int code = Z_OK;
  std::unique_ptr<unsigned char[]> out;
  uLongf got = 0;
  if (data.size() < 4) {
    code = bad_size_code;
  } else {
    int32_t stated = int32_t(bytes::get_be32(reinterpret_cast<const unsigned char*>(data.data())));
    uint64_t stream = data.size() - 4;
    code = _inflate_buffer(stated, stream, out);
    if (code == Z_OK) {
      got = uLongf(stated);
      code = uncompress(out.get(), &got, reinterpret_cast<const unsigned char*>(data.data()) + 4, uLong(stream));
    }
  }
  if (code != Z_OK) {
    debug::r_log("Failed to decode '" + name + "' with error code " + std::to_string(code));
    return "";
  }
  return std::string(reinterpret_cast<const char*>(out.get()), got);
}

// ---- Folders ----

std::string cd() {
  std::string rel = _rel_path(__path, false);
  debug::echo("Directory: " + rel);
  return rel;
}

std::string cd(const std::string& name) {
  std::string t = _smp_path(_at_path(name));
  if (_isfolder(t)) {
    __path = t.back() == '/' ? t : t + "/";
    std::string rel = cd();
    debug::log("Moved to directory: " + rel);
    return rel;
  }
  std::string rel = _rel_path(__path, false);
  debug::log("Directory '" + name + "' not found from " + rel);
  debug::echo("Directory not found.");
  return rel;
}

std::vector<std::string> ls() {
  cd();
  return _ls(__path, false);
}

std::vector<std::string> ls(const std::string& name, bool quiet) {
  std::string path = name;
  if (!name.empty() && !_is_absolute(name)) {
    if (!__prefpath.empty() && _isfolder(__prefpath + name)) return _ls(__prefpath + name, quiet);
    path = __path + name;
  }
  if (_isfolder(path)) {
    if (!quiet) debug::echo("Directory: " + _rel_path(path, true));
    return _ls(path, quiet);
  }
  debug::log("Directory '" + name + "' not found from " + _rel_path(__path, false));
  if (!quiet) debug::echo("Directory not found.");
  return {};
}

std::vector<std::string> _ls(const std::string& path, bool quiet) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, dir_closer_t> d(::opendir(path.c_str()));
  if (!d) {
    debug::w_log("Couldn't open directory");
    return names;
  }
  std::string line;
  while (dirent* e = ::readdir(d.get())) {
    names.push_back(e->d_name);
    if (!quiet) line += names.back() + "   ";
  }
  if (!quiet) debug::echo(line);
  return names;
}

void folder() { _open_desktop(__path); }

void _open_desktop(const std::string& arg) {
  _reap_openers();
  std::string copy = arg;  // the argument list is not const
  char prog[] = "xdg-open";
  char* args[] = {prog, copy.data(), nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, prog, nullptr, nullptr, args, environ) == 0) __openers.push_back(pid);
}

size_t _reap_openers() {
  for (size_t i = 0; i < __openers.size();) {
    if (::waitpid(__openers[i], nullptr, WNOHANG) != 0) {
      __openers[i] = __openers.back();
      __openers.pop_back();
    } else {
      ++i;
    }
  }
  return __openers.size();
}

std::string desktop_path() {
  const char* home = std::getenv("HOME");
  if (!home) return "";
  std::string p = std::string(home) + "/Desktop";
  return _isfolder(p) ? p : "";
}

bool isfile(const std::string& name) {
  return _isfile(name.empty() ? (__prefpath.empty() ? __path : __prefpath) : _at_path(name));
}

bool isfolder(const std::string& name) {
  return _isfolder(name.empty() ? (__prefpath.empty() ? __path : __prefpath) : _at_path(name));
}

void mkdir(const std::string& name, bool clear) {
  std::string path = (name.empty() || _is_absolute(name)) ? name : (__prefpath.empty() ? __path : __prefpath) + name;
  abs_mkdir(_smp_path(path), clear);
}

void abs_mkdir(const std::string& path, bool clear) {
  if (_isfolder(path)) {
    if (clear) _rm_content(path);
  } else {
    _mkdirs(path);
  }
}

void _rm_content(const std::string& path) {
  if (!_isfolder(path)) return;
  for (const auto& name : _ls(path, true)) {
    if (name.empty() || name[0] == '.') continue;
    std::string item = path + "/" + name;
    // lstat: a link to a folder is removed as a link; what it points to,
    // which may lie outside this folder, is never touched.
    struct stat st;
    if (::lstat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      _rm_content(item);
      ::rmdir(item.c_str());
    } else {
      ::unlink(item.c_str());
    }
  }
}

void rm(const std::string& name) {
  std::string p = get_path(name, false, true);
  if (name.empty()) {
    debug::w_log("Couldn't remove file '" + name + "': file wasn't found.");
    return;
  }
  if (p.empty()) return;
  if (std::remove(p.c_str()) != 0) {
    debug::w_log("Couldn't remove file '" + name + "': " + std::strerror(errno));
    return;
  }
  debug::log("Removed file '" + name + "'.");
}

std::string namefind(const std::string& base, const std::string& extension, int digits) {
  std::string b = _smp_path(_at_path(base));
  // A number wider than a file name can be would never name a file, and
  // padding it would take the whole memory first.
  if (digits > NAME_MAX) {
    debug::w_log("Could not find a free name for '" + base + "': " + std::to_string(digits) +
                 " digits do not fit in a file name.");
    return "";
  }
  size_t width = digits > 0 ? size_t(digits) : 0;
  auto candidate = [&](uint64_t n) {
    std::string num = std::to_string(n);
    if (num.size() < width) num.insert(0, width - num.size(), '0');
    return b + num + extension;
  };
  return candidate(_first_free(0, [&](uint64_t n) { return _exists(candidate(n)); }));
}

}  // namespace pimlo::file
