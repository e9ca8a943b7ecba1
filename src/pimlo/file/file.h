// Path model, whole-file reading and writing, compressed enc files and
// folders, and the game's identity that names the preference folder. The
// game package and the readers that ask it before the disk are in project.h,
// above this module.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pimlo::file {

// Deflate produces at most 1032 bytes per compressed byte; a stated size
// above this bound (plus a little for tiny streams) cannot be genuine.
constexpr uint64_t inflate_ratio = 1032;
constexpr uint64_t inflate_slack = 64;
// The code given for a size field that is negative as a signed 32-bit number.
constexpr int bad_size_code = -10000;

// The size a compressed blob of `stream` bytes states for its content,
// checked before anything is allocated, and the buffer for that content (one
// byte more, so that an empty content still has an address). Z_OK, or
// bad_size_code for a negative size, Z_DATA_ERROR for a size the stream
// cannot inflate to, Z_MEM_ERROR when the buffer cannot be had. Used by the
// package reader and the enc-file reader.
int _inflate_buffer(int32_t stated, uint64_t stream, std::unique_ptr<unsigned char[]>& out);

// The game's identity, which names the preference folder: set when the
// package is read (project.h), empty before.
extern std::string __title;  // the game's title
extern std::string __dev;    // the developer's name
void prjtitle(std::string* title, std::string* developer);

// Owns a file descriptor: closed when the guard goes, however the function
// is left (a script error unwinds through it).
class fd_t {
 public:
  fd_t() = default;
  explicit fd_t(int fd) : fd_(fd) {}
  fd_t(const fd_t&) = delete;
  fd_t& operator=(const fd_t&) = delete;
  fd_t(fd_t&& o) noexcept : fd_(o.release()) {}
  fd_t& operator=(fd_t&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~fd_t() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held (its close error is lost: a caller that needs
  // it closes through release()) and holds fd.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Folder texts, each ending with '/' once start-up has run (the others are
// in file_testing.h).
extern std::string __load_path;  // the executable's folder
extern std::string __prefpath;   // preference folder; empty until first asked for

// Path model.
std::string init_files(const std::string& program_path);
std::string pref_path();
std::string get_path(const std::string& name, bool project, bool allow_missing);
std::string get_path(const std::string& name, const std::string& extension, bool project, bool allow_missing);
// The name get_path looks for under an extension: the extension (a '.' put
// in front when it lacks one) is added unless the name ends with it, case
// counting, so "a.PNG" is looked for as "a.PNG.png".
std::string _with_ext(const std::string& name, const std::string& extension);
std::string absolute_path(const std::string& name);
bool file_exists(const std::string& path);
std::string _at_path(const std::string& name);
std::string _smp_path(const std::string& path);
std::string _rel_path(const std::string& path, bool simplify);
std::string _abs_path(const std::string& path);
std::string _find_existing(const std::string& name);
void _mkdirs(const std::string& path);
// Copies the source file's bytes into the destination through the save
// writer; false with the error number when it could not be read or written.
bool _copy_file(const std::string& destination, const std::string& source, int* error);
std::string exe_name(bool full);
std::string _get_parent_path(const std::string& path);
void _working_path(const std::string& path);
bool _exists(const std::string& path);
// What stands at a path, a link not followed (lstat): true with its mode, 0
// when nothing is there (ENOENT, or ENOTDIR: a folder on the way is none);
// false with the error number when the system could not tell, which is
// never to be read as "not there".
bool _look(const std::string& path, unsigned& mode, int& error);
// Absolute as the path model counts it: a leading separator ('/' or '\\')
// or a drive letter's colon.
bool _is_absolute(const std::string& path);
bool _isfolder(const std::string& path);
bool _isfile(const std::string& path);
int _mkdir(const std::string& path, unsigned mode);
// Reads a whole regular file; false with the system's error number otherwise
// (a folder gives EISDIR, a device or a FIFO EINVAL).
bool _read_file(const std::string& path, std::string& out, int* error);
// The reason a failed _read_file gives, for messages.
std::string _read_error_text(int error);
// The warning of a reader whose resolved file cannot be read: "Could not
// open file '<path>': <reason>."
std::string _unreadable(const std::string& path, int error);
// Writes a whole file (made or truncated); false with the error number when
// it cannot be opened (*opened false) or not every byte reached it.
bool _write_file(const std::string& path, const std::string& data, bool* opened, int* error);
// Writes a file into a folder that is being built and takes its place only
// whole (the exporter's packages): in place and not synced, since nothing old
// is at stake there.
bool _write_fresh(const std::string& path, const std::string& data, bool* opened, int* error);

// Files and folders. The writers return whether every byte reached the file.
bool file(const std::string& name, const std::string& data);
std::string file(const std::string& name);
bool encfile(const std::string& name, const std::string& data);
std::string encfile(const std::string& name);
std::string _dec(const std::string& data, const std::string& name);
std::string cd();
std::string cd(const std::string& name);
std::vector<std::string> ls();
std::vector<std::string> ls(const std::string& name, bool quiet);
std::vector<std::string> _ls(const std::string& path, bool quiet);
void folder();
// Starts the desktop opener "xdg-open" with `arg` as its one argument and no
// shell between, for a folder (folder) or a URL (pimlo::url). It is not
// waited for: a browser run in the foreground would freeze the game.
void _open_desktop(const std::string& arg);
// Reaps the openers that have ended; called before each start and once per
// frame step. Returns how many still run.
size_t _reap_openers();
std::string desktop_path();
bool isfile(const std::string& name);
bool isfolder(const std::string& name);
void mkdir(const std::string& name, bool clear);
void abs_mkdir(const std::string& path, bool clear);
void _rm_content(const std::string& path);
void rm(const std::string& name);
std::string namefind(const std::string& base, const std::string& extension, int digits);
// The first number from `from` on that taken(number) says is free: the one
// search behind every "first free name" (numbered files, unnamed objects).
template <class taken_t>
uint64_t _first_free(uint64_t from, taken_t&& taken) {
  while (taken(from)) ++from;
  return from;
}

}  // namespace pimlo::file
