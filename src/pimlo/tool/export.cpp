// Project export: packs the project its export info file describes into a
// game package with the package writer of project.cpp (the one the packer
// tool uses), then writes one package folder and one zip archive per target
// platform into "<package>_exports" in the preference folder. Executables and
// libraries come from templates in the engine's own store "pimlo", which the
// runtime never opens, so they come out as empty files. No globals of its
// own. Called by the script function export(); main thread only.
#include "pimlo/tool/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/file/dat.h"
#include "pimlo/file/file.h"
#include "pimlo/file/png.h"
#include "pimlo/file/project.h"
#include "pimlo/gfx/present.h"

namespace pimlo::file {

namespace {

// The engine's own store, which holds the templates.
constexpr const char* __store = "pimlo";
// Reverse-domain prefix of the macOS bundle identifier.
constexpr const char* __bundle_prefix = "com.pimlo.";

enum class platform_e { win, mac, lin };

struct target_t {
  const char* word;
  const char* alias;   // second word of the same target, or null
  const char* suffix;  // the package folder is <package> followed by it
  platform_e platform;
  bool steamless;
};
// In the order "all" exports them.
constexpr target_t __targets[] = {
    {"win", "windows", "_windows", platform_e::win, false},
    {"win_sl", "windows_sl", "_windows_steamless", platform_e::win, true},
    {"mac", nullptr, "_mac", platform_e::mac, false},
    {"mac_sl", nullptr, "_mac_steamless", platform_e::mac, true},
    {"linux", nullptr, "_linux", platform_e::lin, false},
    {"linux_sl", nullptr, "_linux_steamless", platform_e::lin, true},
};

// What the longest name the package name is part of adds to it: the zip of
// a package still being built ("." <package> <suffix> ".part.zip").
size_t longest_suffix() {
  size_t n = std::string("_exports").size();
  for (const target_t& t : __targets) n = std::max(n, 1 + std::string(t.suffix).size() + 9);
  return n;
}

struct template_t {
  const char* key;
  const char* file;  // in the working folder, when the store is built
};
constexpr template_t __exe_templates[] = {
    {"export_exe", "PIMLO_EXPORT.exe"},     {"export_exe_sl", "PIMLO_EXPORT_SL.exe"},
    {"export_mac", "PIMLO_EXPORT_MAC"},     {"export_mac_sl", "PIMLO_EXPORT_MAC_SL"},
    {"export_linux", "PIMLO_EXPORT_LINUX"}, {"export_linux_sl", "PIMLO_EXPORT_LINUX_SL"},
};
constexpr template_t __dll_templates[] = {
    {"sdl2_dll", "SDL2.dll"}, {"discord_game_sdk_dll", "discord_game_sdk.dll"}, {"steam_api_dll", "steam_api.dll"}};
constexpr template_t __dylib_templates[] = {{"sdl2_dylib", "libSDL2-2.0.0.dylib"},
                                            {"freetype_dylib", "libfreetype.6.dylib"},
                                            {"steam_api_dylib", "libsteam_api.dylib"}};
constexpr template_t __so_templates[] = {{"sdl2_so", "libSDL2-2.0.so.0"}, {"steam_api_so", "libsteam_api.so"}};

struct zip_discarder_t {
  void operator()(::zip* za) const { zip_discard(za); }
};
using zip_ptr = std::unique_ptr<::zip, zip_discarder_t>;

// Deflating at level 9 is most of an export's time, and most items are the
// same in every package: data.pmk, the copied files, the templates. The
// first package that holds an item deflates it; once its zip is finished it
// is opened again for reading, and later packages take the item's deflated
// bytes from there (libzip copies an entry taken whole from another archive
// without compressing it again). Items sharing a content key hold the same
// bytes.
struct deflated_t {
  std::vector<zip_ptr> finished;  // zips written by this export, open for reading
  std::unordered_map<std::string, std::pair<::zip*, zip_uint64_t>> items;  // key -> where it lies deflated
  std::vector<std::pair<std::string, std::string>> pending;  // key, entry name in the zip being written
};

deflated_t* __deflated = nullptr;  // while _export_binaries runs, else null

// The package being built: its items are written into a folder beside the
// package folder, which takes the old one's place only once every item is
// written, so a failed export leaves the previous one as it was.
struct building_t {
  std::string at;     // the folder written into
  std::string shown;  // the package folder it becomes, as log lines name it
  bool failed = false;
};
building_t* __building = nullptr;  // while a package is built, else null

// The package folder a log line names for the folder written into.
std::string shown(const std::string& folder) {
  return __building && folder == __building->at ? __building->shown : folder;
}

void failed_write(const std::string& what, int err) {
  debug::w_log("Could not write '" + what + "': " + std::strerror(err) + ".");
  if (__building) __building->failed = true;
}

// A name that would put an item outside the folder it is written into:
// empty, absolute (as the path model counts it), or with a ".." part.
bool outside(const std::string& text) {
  // A zero byte cuts every path built from the text where it stands.
  if (text.empty() || _is_absolute(text) || text.find('\0') != std::string::npos) return true;
  for (size_t start = 0;;) {
    size_t sep = text.find_first_of("/\\", start);
    size_t end = sep == std::string::npos ? text.size() : sep;
    if (end - start == 2 && text.compare(start, 2, "..") == 0) return true;
    if (sep == std::string::npos) return false;
    start = sep + 1;
  }
}

// A regular file that can be opened for reading; else the reason.
// Without waiting: a FIFO there would block the export until a writer came.
bool readable_file(const std::string& path, int* error) {
  fd_t f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!f) {
    *error = errno;
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(f.get(), &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  return ok;
}

void put_u32(std::string& out, size_t at, uint64_t v) {
  bytes::put_be32(reinterpret_cast<uint8_t*>(&out[at]), uint32_t(v));
}

// Makes an executable item of the folder runnable, as unpacking its zip
// entry (mode 0777) would under the process's mask.
void make_runnable(const std::string& path) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(path.c_str(), 0777 & ~mask) != 0) failed_write(path, errno);
}

// Removes a folder with everything it holds, hidden entries too (only
// folders this exporter made itself).
void remove_tree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  for (const auto& name : _ls(path, true)) {
    if (name == "." || name == "..") continue;
    std::string item = path + "/" + name;
    struct stat st;
    if (::lstat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      remove_tree(item);
    else
      ::unlink(item.c_str());
  }
  ::rmdir(path.c_str());
}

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

// Adds an item to the zip under name, deflated at level 9: from a package
// written earlier when one holds the same key, else from make() (a zip
// source, null on failure). An entry of that name already there is
// replaced, as the folder's file is. False when it failed.
template <class make_t>
bool zip_put(::zip* za, const std::string& name, const std::string& key, make_t&& make) {
  if (!za) return false;
  zip_source_t* src = nullptr;
  bool shared = false;
  if (__deflated && !key.empty()) {
    auto it = __deflated->items.find(key);
    if (it != __deflated->items.end()) src = zip_source_zip(za, it->second.first, it->second.second, 0, 0, -1);
    shared = src != nullptr;
  }
  if (!src && !(src = make())) return false;
  zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
  if (idx < 0) {
    zip_source_free(src);
    return false;
  }
  if (__deflated) {
    // An entry replaced by a later one of its name no longer holds its key's bytes.
    auto& pending = __deflated->pending;
    pending.erase(std::remove_if(pending.begin(), pending.end(), [&](const auto& p) { return p.second == name; }),
                  pending.end());
    if (!key.empty() && !shared) pending.push_back({key, name});
  }
  return zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 9) == 0;
}

// A zip source over a copy of data: libzip reads its sources only when the
// archive is closed, after the caller's text may be gone.
zip_source_t* buffer_source(::zip* za, const std::string& data) {
  if (data.empty()) return zip_source_buffer(za, nullptr, 0, 0);
  void* copy = std::malloc(data.size());
  if (!copy) return nullptr;
  std::memcpy(copy, data.data(), data.size());
  zip_source_t* src = zip_source_buffer(za, copy, data.size(), 1);
  if (!src) std::free(copy);
  return src;
}

// The zip step's outcome, then the item's line: a failure of either is the
// package's failure, and an item not written is never "Done".
void written(const std::string& item, const std::string& folder, bool zipped) {
  if (!zipped) {
    debug::w_log("Failed to write '" + item + "' into zip file.");
    if (__building) __building->failed = true;
    return;
  }
  debug::log("Done writing '" + shown(folder) + "/" + item + "'.");
}

// Every writer begins alike: the package folder is made or emptied (a link in
// its place is removed, never emptied through), an old zip removed and a new
// one opened. The folder is filled even when the zip cannot be opened.
zip_ptr begin_package(const std::string& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(folder.c_str());
  abs_mkdir(folder, true);
  std::string zip_path = folder + ".zip";
  std::remove(zip_path.c_str());
  int err = 0;
  zip_ptr za(zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  if (!za) {
    debug::w_log("Could not open zip file '" + shown(folder) + ".zip' for writing.");
    if (__building) __building->failed = true;
  }
  if (__deflated) __deflated->pending.clear();
  return za;
}

// Compresses and writes the archive. A failure leaves no zip.
void finish_package(zip_ptr& za, const std::string& folder) {
  if (!za) return;
  if (zip_close(za.get()) != 0) {
    debug::w_log("Could not write zip file '" + shown(folder) + ".zip': " + zip_strerror(za.get()) + ".");
    if (__building) __building->failed = true;
    return;  // discarded by its owner
  }
  za.release();
}

// Once the package is in place: later packages take their shared items'
// deflated bytes from its zip.
void share_items(const std::string& zip_path) {
  if (!__deflated || __deflated->pending.empty()) return;
  int err = 0;
  zip_ptr done(zip_open(zip_path.c_str(), ZIP_RDONLY, &err));
  if (!done) return;  // later packages deflate their items themselves
  for (const auto& [key, name] : __deflated->pending) {
    zip_int64_t idx = zip_name_locate(done.get(), name.c_str(), 0);
    if (idx >= 0) __deflated->items.emplace(key, std::make_pair(done.get(), zip_uint64_t(idx)));
  }
  __deflated->pending.clear();
  __deflated->finished.push_back(std::move(done));
}

// _add_data for items that hold the same bytes wherever they share a key.
void add_shared(const std::string& content, const std::string& key, const std::string& item,
                const std::string& folder, ::zip* za) {
  bool opened = false;
  int err = 0;
  if (!_write_fresh(folder + "/" + item, content, &opened, &err)) {
    failed_write(shown(folder) + "/" + item, err);
    return;
  }
  written(item, folder, zip_put(za, item, key, [&] { return buffer_source(za, content); }));
}

// The copy list, each item under `under` (a folder of the package, or "").
void add_copies(const std::vector<_entry_t>& copies, const std::string& under, const std::string& folder,
                ::zip* za) {
  for (const _entry_t& e : copies) {
    if (e.action == 'm')
      _add_folder(under + e.text, folder, za);
    else
      _add_copy(_source_path(e.text, _type_ext(e.type)), under + e.text, folder, za);
  }
}

// Puts a whole new package (folder `built`, zip beside it) in the place of
// the previous one. The previous folder steps aside whole and comes back on
// any failure, so a package that cannot be put in place leaves the old one
// as it was; its hidden entries, which emptying a package folder always
// kept, move over to the new one. False, with a warning, on a failure.
bool replace_package(const std::string& built, const std::string& folder) {
  struct stat st;
  // What would refuse the zip's rename is found before the folder changes.
  if (::lstat((folder + ".zip").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    failed_write(folder + ".zip", EISDIR);
    return false;
  }
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(folder.c_str());
  const bool had = _isfolder(folder);
  const std::string aside = built + ".old";
  std::vector<std::string> carried;  // hidden entries moved from the old folder
  auto restore = [&] {
    if (had) ::rename(aside.c_str(), folder.c_str());
    for (const auto& name : carried) ::rename((built + "/" + name).c_str(), (folder + "/" + name).c_str());
  };
  if (had) {
    remove_tree(aside);
    for (const auto& name : _ls(folder, true)) {
      if (name == "." || name == ".." || name[0] != '.' || ::lstat((built + "/" + name).c_str(), &st) == 0) continue;
      if (::rename((folder + "/" + name).c_str(), (built + "/" + name).c_str()) == 0) carried.push_back(name);
    }
    if (::rename(folder.c_str(), aside.c_str()) != 0) {
      failed_write(folder, errno);
      restore();
      return false;
    }
  }
  if (::rename(built.c_str(), folder.c_str()) != 0) {
    failed_write(folder, errno);
    restore();
    return false;
  }
  if (::rename((built + ".zip").c_str(), (folder + ".zip").c_str()) != 0) {
    failed_write(folder + ".zip", errno);
    ::rename(folder.c_str(), built.c_str());
    restore();
    return false;
  }
  if (had) remove_tree(aside);
  return true;
}

}  // namespace

// ---- Packing ----

bool _shorter(const std::string& a, const std::string& b) { return a.size() < b.size(); }

void expprj(const std::vector<std::string>& targets) {
  if (__root.empty()) {
    debug::r_log("No loaded project to export.");
    return;
  }
  _readprj();
  if (__package.empty()) {
    debug::r_log("Can't export without a package name in export info.");
    return;
  }
  // The package name names folders and items inside the export folder. A
  // zero byte would cut every path at it (the package folder would become
  // the preference folder itself), and a name longer than a file name can be
  // names nothing: refused before anything is touched.
  if (__package.find('\0') != std::string::npos) {
    std::string shown_name = __package;
    for (char& c : shown_name)
      if (c == '\0') c = '?';
    debug::w_log("Can't export to package name '" + shown_name + "': it holds a zero byte.");
    return;
  }
  if (__package.size() + longest_suffix() > NAME_MAX) {
    debug::w_log("Can't export to package name '" + __package + "': it is longer than a file name can be.");
    return;
  }
  if (outside(__package) || __package == "." || __package.find_first_of("/\\") != std::string::npos) {
    debug::w_log("Can't export to package name '" + __package + "': it would reach outside the export folder.");
    return;
  }
  // Texts that do not fit their length fields would write a package the
  // engine cannot read: refused before anything is written.
  std::string problem = _prj_header_problem(__title, __dev, __root);
  if (!problem.empty()) {
    debug::r_log("Can't export. " + problem);
    return;
  }
  debug::echo("This may take a minute or two...");
  gfx::flip();

  uint32_t seed = _package_seed(__package);
  std::string payload;
  _prj_header(payload, __title, __dev, __root);
  std::set<std::string> folders;  // of the copied files
  std::vector<_entry_t> copies;
  for (const _entry_t& e : __files) {
    if (e.action == '#') continue;
    debug::log("treating " + e.text);
    if (e.action == 'e') {
      debug::log("excluding " + e.text);
      continue;
    }
    std::string ext = _type_ext(e.type);
    std::string path = _source_path(e.text, ext);
    if (!file_exists(path)) continue;
    int err = 0;
    if (e.action == 'c' || e.action == 'm') {
      if (outside(e.text)) {
        debug::w_log("export info '" + e.text + "' would reach outside the export folder; it is left out.");
        continue;
      }
      if (e.action == 'm') {
        copies.push_back(e);
        continue;
      }
      if (!readable_file(path, &err)) {
        debug::w_log("Couldn't read '" + path + "' for export: " + std::strerror(err) + ".");
        continue;
      }
      // Copied under the name the game will look for, extension included.
      _entry_t copy = e;
      if (!bytes::ends_with(copy.text, ext)) copy.text += ext;
      size_t sep = copy.text.find_last_of("/\\");
      if (sep != std::string::npos) folders.insert(copy.text.substr(0, sep));
      copies.push_back(copy);
      continue;
    }
    std::string content;
    if (!_read_file(path, content, &err)) {
      debug::w_log("Couldn't read '" + path + "' for export: " + std::strerror(err) + ".");
      continue;
    }
    if (!(problem = _prj_entry_problem(e.text, content.size())).empty()) {
      debug::r_log("Can't export. " + problem);
      return;
    }
    _prj_entry(payload, seed, e.text, content);
  }

  // Every ancestor of a copied file's folder, shortest first, so that each
  // folder is made after its parent.
  std::set<std::string> all = folders;
  for (const std::string& f : folders)
    for (size_t i = f.find_first_of("/\\"); i != std::string::npos; i = f.find_first_of("/\\", i + 1))
      if (i > 0) all.insert(f.substr(0, i));
  std::vector<std::string> order(all.begin(), all.end());
  std::stable_sort(order.begin(), order.end(), _shorter);
  std::vector<_entry_t> list;
  list.reserve(order.size() + copies.size());
  for (const std::string& f : order) list.push_back({f, 'm', exptype_e::dir});
  list.insert(list.end(), copies.begin(), copies.end());

  std::string content;
  int code = _prj_seal(payload, seed, content, 9);
  if (code == bad_size_code) {
    debug::r_log("Can't export. The game is too large to pack (2 GiB or more once uncompressed).");
    return;
  }
  if (code != 0) {
    debug::r_log("Export failed when trying to compress final data file, with error code " + std::to_string(code));
    return;
  }
  std::string().swap(payload);
  if (!_export_binaries(__package, content, list, __icon, targets)) {
    debug::w_log("Export failed: the packages that could not be written keep their previous export.");
    debug::echo("Export failed.");
    return;
  }
  debug::log("Done exporting!");
  debug::echo("Exported to " + __package + "_export!");
}

// ---- Platform packages ----

bool _export_binaries(const std::string& package, const std::string& content, const std::vector<_entry_t>& copies,
                      const std::string& icon, const std::vector<std::string>& targets) {
  std::vector<std::string> words = targets;
  if (words.empty()) {
    words = {"win"};
  } else if (words[0] == "all") {
    words.clear();
    for (const target_t& t : __targets) words.push_back(t.word);
  }
  std::string exports = get_path(package + "_exports", false, true);
  // The exporter's own folder: a link planted there would send the export,
  // and the emptying of its package folders, wherever it points.
  struct stat st;
  if (::lstat(exports.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    debug::w_log("Can't export into '" + exports + "': it is " + (S_ISLNK(st.st_mode) ? "a link" : "not a folder") +
                 ".");
    return false;
  }
  abs_mkdir(exports, false);
  deflated_t deflated;
  struct sharing_t {
    explicit sharing_t(deflated_t* d) { __deflated = d; }
    ~sharing_t() { __deflated = nullptr; }
  } sharing(&deflated);

  std::string icon_path;
  std::string icon_bytes;  // the icon file, read once for every target
  int icon_error = 0;      // why it could not be read
  png_t image;
  if (icon.empty()) {
    debug::echo("No icon set for export.");
  } else {
    icon_path = _source_path(icon, "");
    if (!file_exists(icon_path)) icon_path = get_path(icon, false, false);  // reports the missing icon
    if (icon_path.empty()) return false;
    // Read once, as every file is (a FIFO never blocks the export), and
    // decoded from those bytes; the Linux packages carry the file as it is.
    if (!_read_file(icon_path, icon_bytes, &icon_error) ||
        !png_decode(icon_bytes, pngfmt_e::rgba, png_max_pixels, "an icon", image).empty())
      debug::echo("Couldn't load icon from '" + icon_path + "' for export.");
  }
  const unsigned char* pixels = image.pixels.empty() ? nullptr : image.pixels.data();

  bool whole = true;
  for (const std::string& word : words) {
    debug::log("Exporting " + word);
    const target_t* target = nullptr;
    for (const target_t& t : __targets)
      if (word == t.word || (t.alias && word == t.alias)) target = &t;
    if (!target) continue;
    std::string folder = exports + "/" + package + target->suffix;
    // Built beside the previous package under a hidden name (which the
    // emptying of a package folder leaves alone), then put in its place.
    building_t b{exports + "/." + package + target->suffix + ".part", folder, false};
    remove_tree(b.at);
    std::remove((b.at + ".zip").c_str());
    struct build_t {
      explicit build_t(building_t* b) { __building = b; }
      ~build_t() { __building = nullptr; }
    } build(&b);
    switch (target->platform) {
      case platform_e::win:
        _export_win(b.at, package, content, copies, pixels, image.w, image.h, target->steamless);
        break;
      case platform_e::mac:
        _export_mac(b.at, package, content, copies, pixels, image.w, image.h, target->steamless);
        break;
      case platform_e::lin:
        _export_linux(b.at, package, content, copies, icon_path, icon_bytes, icon_error, target->steamless);
        break;
    }
    // Every item was written whole (each write and close checked) before
    // the new package replaces the old one. The items are not synced one by
    // one, as the zip beside them is not: a package is a build product that
    // can be made again, and syncing doubled the export's time.
    if (!b.failed) b.failed = !replace_package(b.at, folder);
    if (b.failed) {
      remove_tree(b.at);
      std::remove((b.at + ".zip").c_str());
      if (__deflated) __deflated->pending.clear();
      debug::w_log(word + " export failed; its previous export is kept.");
      debug::echo(word + " export failed.");
      whole = false;
      continue;
    }
    share_items(folder + ".zip");
    debug::log(word + " export done.");
    debug::echo(word + " export done.");
    gfx::flip();
  }
  return whole;
}

void _export_win(const std::string& folder, const std::string& package, const std::string& content,
                 const std::vector<_entry_t>& copies, const unsigned char* pixels, unsigned, unsigned,
                 bool steamless) {
  zip_ptr za = begin_package(folder);
  std::string exe = package + ".exe";
  const char* key = steamless ? "export_exe_sl" : "export_exe";
  if (pixels) {
    // Where the icon would be set into the executable; the template is
    // zipped from the folder either way, unchanged.
    _dat_file(key, exe, folder);
    _file_zip(exe, folder, za.get());
  } else {
    _add_file(key, exe, folder, za.get());
  }
  add_shared(content, "data.pmk", "data.pmk", folder, za.get());
  add_copies(copies, "", folder, za.get());
  _add_file("sdl2_dll", "SDL2.dll", folder, za.get());
  _add_file("discord_game_sdk_dll", "discord_game_sdk.dll", folder, za.get());
  if (!steamless) _add_file("steam_api_dll", "steam_api.dll", folder, za.get());
  finish_package(za, folder);
}

void _export_mac(const std::string& folder, const std::string& package, const std::string& content,
                 const std::vector<_entry_t>& copies, const unsigned char* pixels, unsigned width, unsigned height,
                 bool steamless) {
  zip_ptr za = begin_package(folder);
  std::string app = package + ".app", contents = app + "/Contents", macos = contents + "/MacOS/";
  _add_folder(app, folder, za.get());
  _add_folder(contents, folder, za.get());
  _add_folder(contents + "/MacOS", folder, za.get());
  _add_folder(contents + "/Resources", folder, za.get());
  std::string exe = macos + package;
  _add_file(steamless ? "export_mac_sl" : "export_mac", exe, folder, za.get());
  make_runnable(folder + "/" + exe);
  add_shared(content, "data.pmk", macos + "data.pmk", folder, za.get());
  add_copies(copies, macos, folder, za.get());
  _add_file("sdl2_dylib", macos + "libSDL2-2.0.0.dylib", folder, za.get());
  _add_file("freetype_dylib", macos + "libfreetype.6.dylib", folder, za.get());
  if (!steamless) _add_file("steam_api_dylib", macos + "libsteam_api.dylib", folder, za.get());
  add_shared(_get_plist(package), "info.plist", contents + "/info.plist", folder, za.get());
  if (pixels) add_shared(_get_icns(pixels, width, height), "icns", contents + "/Resources/" + package + ".icns", folder, za.get());
  finish_package(za, folder);
  _chmod_inzip(folder + ".zip", exe);
}

void _export_linux(const std::string& folder, const std::string& package, const std::string& content,
                   const std::vector<_entry_t>& copies, const std::string& icon, const std::string& icon_bytes,
                   int icon_error, bool steamless) {
  zip_ptr za = begin_package(folder);
  // The package carries the icon file itself: one it cannot read fails it.
  if (icon_error) {
    debug::w_log("Couldn't read '" + icon + "' for export: " + std::strerror(icon_error) + ".");
    if (__building) __building->failed = true;
  } else if (!icon.empty()) {
    add_shared(icon_bytes, "file " + icon, package + ".png", folder, za.get());
  }
  _add_file(steamless ? "export_linux_sl" : "export_linux", package, folder, za.get());
  make_runnable(folder + "/" + package);
  add_shared(content, "data.pmk", "data.pmk", folder, za.get());
  add_copies(copies, "", folder, za.get());
  _add_file("sdl2_so", "libSDL2-2.0.so.0", folder, za.get());
  if (!steamless) _add_file("steam_api_so", "libsteam_api.so", folder, za.get());
  finish_package(za, folder);
  _chmod_inzip(folder + ".zip", package);
}

void _add_data(const std::string& content, const std::string& item, const std::string& folder, ::zip* za) {
  add_shared(content, "", item, folder, za);
}

void _add_file(const std::string& key, const std::string& item, const std::string& folder, ::zip* za) {
  add_shared(getdat(__store, key), "template " + key, item, folder, za);
}

void _dat_file(const std::string& key, const std::string& item, const std::string& folder) {
  bool opened = false;
  int err = 0;
  if (!_write_fresh(folder + "/" + item, getdat(__store, key), &opened, &err))
    failed_write(shown(folder) + "/" + item, err);
}

void _add_copy(const std::string& source, const std::string& item, const std::string& folder, ::zip* za) {
  // Read as every file is (regular files only: a FIFO never blocks the
  // export), once for the folder and the zip.
  std::string content;
  int err = 0;
  if (!_read_file(source, content, &err)) {
    debug::w_log("Couldn't read '" + source + "' for export: " + std::strerror(err) + ".");
    if (__building) __building->failed = true;
    return;
  }
  add_shared(content, "file " + source, item, folder, za);
}

void _file_zip(const std::string& item, const std::string& folder, ::zip* za) {
  std::string path = folder + "/" + item;
  written(item, folder, zip_put(za, item, "", [&] { return zip_source_file(za, path.c_str(), 0, -1); }));
}

void _add_folder(const std::string& item, const std::string& folder, ::zip* za) {
  abs_mkdir(folder + "/" + item, false);
  if (!_isfolder(folder + "/" + item)) {
    debug::w_log("Could not make the folder '" + shown(folder) + "/" + item + "'.");
    if (__building) __building->failed = true;
  }
  if (!za || zip_dir_add(za, (item + "/").c_str(), ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) < 0) {
    debug::w_log("Failed to write '" + item + "/' into zip file.");
    if (__building) __building->failed = true;
  }
}

void _chmod_inzip(const std::string& zip_path, const std::string& entry) {
  // A zip that is not there (it could not be written) has been reported.
  std::string z;
  int err = 0;
  if (!_read_file(zip_path, z, &err)) return;
  const auto* p = reinterpret_cast<const unsigned char*>(z.data());
  const uint64_t size = z.size();
  auto u16 = [&](uint64_t at) { return uint64_t(bytes::get_le16(p + at)); };
  auto u32 = [&](uint64_t at) { return uint64_t(bytes::get_le32(p + at)); };
  auto u64 = [&](uint64_t at) { return u32(at) | u32(at + 4) << 32; };
  auto unmarked = [&] {
    debug::w_log("Could not mark '" + entry + "' as executable in zip file '" + zip_path + "'.");
    if (__building) __building->failed = true;
  };

  // The end record lies within the last 22 + 65535 bytes (its comment).
  uint64_t eocd = UINT64_MAX;
  if (size >= 22) {
    uint64_t lowest = size - 22 > 0xFFFF ? size - 22 - 0xFFFF : 0;
    for (uint64_t at = size - 22 + 1; at-- > lowest;) {
      if (u32(at) == 0x06054b50u && at + 22 + u16(at + 20) == size) {
        eocd = at;
        break;
      }
    }
  }
  if (eocd == UINT64_MAX) return unmarked();
  uint64_t count = u16(eocd + 10), offset = u32(eocd + 16);
  if (offset == 0xFFFFFFFFu || count == 0xFFFF) {
    // A zip64 archive: its own end record, found through the locator.
    if (eocd < 20 || u32(eocd - 20) != 0x07064b50u) return unmarked();
    uint64_t z64 = u64(eocd - 20 + 8);
    if (z64 > size || size - z64 < 56 || u32(z64) != 0x06064b50u) return unmarked();
    count = u64(z64 + 32);
    offset = u64(z64 + 48);
  }
  for (uint64_t at = offset, i = 0; i < count; ++i) {
    if (at > size || size - at < 46 || u32(at) != 0x02014b50u) return unmarked();
    uint64_t n = u16(at + 28), rest = n + u16(at + 30) + u16(at + 32);
    if (size - at - 46 < rest) return unmarked();
    if (n == entry.size() && z.compare(size_t(at + 46), size_t(n), entry) == 0) {
      // Host byte of "version made by": Unix; upper half of the external
      // attributes: 0100777, a regular file that anyone may run.
      const unsigned char host = 3, mode[] = {0xFF, 0x81};
      fd_t f(::open(zip_path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
      bool ok = f && ::pwrite(f.get(), &host, 1, off_t(at + 5)) == 1 && ::pwrite(f.get(), mode, 2, off_t(at + 40)) == 2;
      if (f && ::close(f.release()) != 0) ok = false;
      if (!ok) unmarked();
      return;
    }
    at += 46 + rest;
  }
  unmarked();
}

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

void make_pimlo_pmk() {
  debug::log("Making pimlo.pmk file.");
  newdat("../pimlo.pmk", __store);
  clrdat(__store);
  debug::log("Adding manual.");
  filetodat(__store, "manual", "man.dat");
  debug::log("Adding Pimlo exports.");
  for (const template_t& t : __exe_templates) filetodat(__store, t.key, t.file);
  debug::log("Adding DLL files.");
  for (const template_t& t : __dll_templates) filetodat(__store, t.key, t.file);
  debug::log("Adding dylib files.");
  for (const template_t& t : __dylib_templates) filetodat(__store, t.key, t.file);
  debug::log("Adding so files.");
  for (const template_t& t : __so_templates) filetodat(__store, t.key, t.file);
  savdat(__store);
  debug::log("All done!");
}

}  // namespace pimlo::file
