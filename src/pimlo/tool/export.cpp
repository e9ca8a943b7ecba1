// Project export: packs the project its export info file describes into a
// game package (project.cpp's writer) and writes one package folder and zip
// per target into "<package>_exports" in the preference folder. Each package
// is built under a hidden name and swapped in whole (export_swap.cpp); the
// macOS bundle's property list and icon are export_bundle.cpp's. Globals:
// constant tables only (targets, templates). Called by the script function
// export() (lua_api_export.cpp); main thread only.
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
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "pimlo/base/debug.h"
#include "pimlo/file/dat.h"
#include "pimlo/file/file.h"
#include "pimlo/file/png.h"
#include "pimlo/file/project.h"
#include "pimlo/gfx/present.h"
#include "pimlo/tool/export_swap.h"

namespace pimlo::file {

// Deflating at level 9 is most of an export's time, and most items are the
// same in every package: data.pmk, the copied files, the templates. The
// first package that holds an item deflates it; once its zip is finished and
// in place it is opened again for reading, and later packages take the
// item's deflated bytes from there (libzip copies an entry taken whole from
// another archive without compressing it again). Items sharing a content key
// hold the same bytes.
struct deflated_t {
  std::vector<std::unique_ptr<::zip, _zip_discarder_t>> finished;  // zips in place, open for reading
  std::unordered_map<std::string, std::pair<::zip*, zip_uint64_t>> items;  // key -> where it lies deflated
};

void _zip_discarder_t::operator()(::zip* za) const { zip_discard(za); }

namespace {

using zip_ptr = std::unique_ptr<::zip, _zip_discarder_t>;

// The engine's own store, which holds the templates.
constexpr const char* __store = "pimlo";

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

// What the longest file name the package name is part of adds to it: the
// temporary file libzip writes a package's zip into before it takes the
// zip's name ("." <package> <suffix> ".part.zip." and six characters).
size_t longest_suffix() {
  size_t n = std::string("_exports").size();
  for (const target_t& t : __targets)
    n = std::max(n, 1 + std::string(t.suffix).size() + std::string(".part.zip.").size() + zip_temp_tail);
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

// The mode every zip entry carries, with the Unix host byte: unzip applies
// it whatever the umask, so no item unpacks writable by other users, who
// could put their own program in the game's place.
constexpr uint32_t file_mode = 0100644, folder_mode = 040755, executable_mode = 0100755;

// Gives an entry of the package's zip its mode. False when it could not.
bool set_mode(package_t& pkg, zip_int64_t idx, uint32_t mode) {
  return idx >= 0 &&
         zip_file_set_external_attributes(pkg.zip.get(), zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, mode << 16) == 0;
}

void failed_write(package_t& pkg, const std::string& what, int err) {
  debug::w_log("Could not write '" + what + "': " + std::strerror(err) + ".");
  pkg.failed = true;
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

void unreadable(const std::string& path, int err) {
  debug::w_log("Couldn't read '" + path + "' for export: " + _read_error_text(err) + ".");
}

// Makes an executable item of the folder runnable, as a new program file is
// made: mode 0777 under the process's mask.
void make_runnable(package_t& pkg, const std::string& path) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(path.c_str(), 0777 & ~mask) != 0) failed_write(pkg, path, errno);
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

// Adds an item to the package's zip under name, deflated at level 9: from a
// package written earlier when one holds the same key, else from make() (a
// zip source, null on failure). An entry of that name already there is
// replaced, as the folder's file is. False when it failed.
template <class make_t>
bool zip_put(package_t& pkg, const std::string& name, const std::string& key, make_t&& make) {
  ::zip* za = pkg.zip.get();
  if (!za) return false;
  zip_source_t* src = nullptr;
  bool shared = false;
  if (!key.empty()) {
    auto it = pkg.deflated.items.find(key);
    if (it != pkg.deflated.items.end()) src = zip_source_zip(za, it->second.first, it->second.second, 0, 0, -1);
    shared = src != nullptr;
  }
  if (!src && !(src = make())) return false;
  zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
  if (idx < 0) {
    zip_source_free(src);
    return false;
  }
  // An entry replaced by a later one of its name no longer holds its key's bytes.
  auto& pending = pkg.pending;
  pending.erase(std::remove_if(pending.begin(), pending.end(), [&](const auto& p) { return p.second == name; }),
                pending.end());
  if (!key.empty() && !shared) pending.push_back({key, name});
  return zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 9) == 0 && set_mode(pkg, idx, file_mode);
}

// The zip step's outcome, then the item's line: a failure of either is the
// package's failure, and an item not written is never "Done".
void written(const std::string& item, package_t& pkg, bool zipped) {
  if (!zipped) {
    debug::w_log("Failed to write '" + item + "' into zip file.");
    pkg.failed = true;
    return;
  }
  debug::log("Done writing '" + pkg.shown + "/" + item + "'.");
}

// Every writer begins alike: the package's build folder is made and its zip
// opened, both new (write_package has just discarded whatever an earlier
// build left at their names). The folder is filled even when the zip cannot
// be opened.
void begin_package(package_t& pkg) {
  abs_mkdir(pkg.at, false);
  std::string zip_path = pkg.at + ".zip";
  int err = 0;
  pkg.zip.reset(zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  if (!pkg.zip) {
    debug::w_log("Could not open zip file '" + pkg.shown + ".zip' for writing.");
    pkg.failed = true;
  }
}

// Compresses and writes the archive. A failure leaves no zip.
void finish_package(package_t& pkg) {
  if (!pkg.zip) return;
  if (zip_close(pkg.zip.get()) != 0) {
    debug::w_log("Could not write zip file '" + pkg.shown + ".zip': " + zip_strerror(pkg.zip.get()) + ".");
    pkg.failed = true;
    return;  // discarded by its owner
  }
  (void)pkg.zip.release();
}

// Once the package is in place: later packages take their shared items'
// deflated bytes from its zip.
void share_items(package_t& pkg, const std::string& zip_path) {
  if (pkg.pending.empty()) return;
  int err = 0;
  zip_ptr done(zip_open(zip_path.c_str(), ZIP_RDONLY, &err));
  if (!done) return;  // later packages deflate their items themselves
  for (const auto& [key, name] : pkg.pending) {
    zip_int64_t idx = zip_name_locate(done.get(), name.c_str(), 0);
    if (idx >= 0) pkg.deflated.items.emplace(key, std::make_pair(done.get(), zip_uint64_t(idx)));
  }
  pkg.pending.clear();
  pkg.deflated.finished.push_back(std::move(done));
}

// _add_data for items that hold the same bytes wherever they share a key.
void add_shared(const std::string& content, const std::string& key, const std::string& item, package_t& pkg) {
  bool opened = false;
  int err = 0;
  if (!_write_fresh(pkg.at + "/" + item, content, &opened, &err)) {
    failed_write(pkg, pkg.shown + "/" + item, err);
    return;
  }
  written(item, pkg, zip_put(pkg, item, key, [&] { return buffer_source(pkg.zip.get(), content); }));
}

// The copy list, each item under `under` (a folder of the package, or "").
void add_copies(const std::vector<_entry_t>& copies, const std::string& under, package_t& pkg) {
  for (const _entry_t& e : copies) {
    if (e.action == 'm')
      _add_folder(under + e.text, pkg);
    else
      _copy_file(_source_path(e.text, _type_ext(e.type)), under + e.text, pkg);
  }
}

// ---- Packing, the steps of expprj ----

// Why the package name cannot name the export's folders and items (the
// whole error report), or "".
std::string package_name_problem(const std::string& package) {
  // A zero byte would cut every path at it (the package folder would become
  // the preference folder itself), and a name longer than a file name can be
  // names nothing.
  if (package.find('\0') != std::string::npos) {
    std::string shown = package;
    for (char& c : shown)
      if (c == '\0') c = '?';
    return "Can't export to package name '" + shown + "': it holds a zero byte.";
  }
  if (package.size() + longest_suffix() > NAME_MAX)
    return "Can't export to package name '" + package + "': it is longer than a file name can be.";
  if (outside(package) || package == "." || package.find_first_of("/\\") != std::string::npos)
    return "Can't export to package name '" + package + "': it would reach outside the export folder.";
  return "";
}

// The name an included file is packed under: its path as written, the name
// the game asks for; but the main script written without its extension
// goes under the name the exported game starts from, the header's, by which
// the engine looks for it (_asked_names, project.h, gives the names the
// runtime asks the package for: the other side of one rule).
std::string packed_name(const std::string& text, const std::string& ext) {
  return _disk_name(text, ext) == __root ? __root : text;
}

// Packs every include entry (and info line that names a file) into the
// package text after its header, noting in `packed` whether each name's last
// entry holds content, and gathers the copy and make entries with the
// folders of the copied files. False after an error report.
bool pack_entries(uint32_t seed, std::string& payload, std::vector<_entry_t>& copies,
                  std::set<std::string>& folders, std::unordered_map<std::string, bool>& packed) {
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
        unreadable(path, err);
        continue;
      }
      // Copied under the name the game will look for, extension included.
      _entry_t copy = e;
      copy.text = _disk_name(copy.text, ext);
      size_t sep = copy.text.find_last_of("/\\");
      if (sep != std::string::npos) folders.insert(copy.text.substr(0, sep));
      copies.push_back(copy);
      continue;
    }
    std::string content;
    if (!_read_file(path, content, &err)) {
      unreadable(path, err);
      continue;
    }
    std::string name = packed_name(e.text, ext);
    std::string problem = _prj_entry_problem(name, content.size());
    if (!problem.empty()) {
      debug::r_log("Can't export. " + problem);
      return false;
    }
    _prj_entry(payload, seed, name, content);
    packed[name] = !content.empty();
  }
  return true;
}

// Where a relative name lands in the folder it is written into or read
// from, as the system resolves it: empty and "." parts name no folder, so
// "./main.lua" and "main.lua" are one file. Only '/' separates, as on the
// systems the Linux packages run on; ".." is kept (it goes through a folder
// that may not be there), and so are a leading '/' (an absolute name) and a
// trailing one (it asks for a folder).
std::string landing(const std::string& name) {
  std::string out = !name.empty() && name[0] == '/' ? "/" : "";
  size_t start = 0, sep = 0;
  std::string part;
  do {
    sep = name.find('/', start);
    part = name.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    if (!part.empty() && part != ".") out += (out.empty() || out.back() == '/' ? "" : "/") + part;
    start = sep + 1;
  } while (sep != std::string::npos);
  if (part.empty() || part == ".") out += '/';
  return out;
}

// A line of the export info file as it reads there, without the blanks that
// line the action words up.
std::string quoted(const _entry_t& e) {
  std::string line = _prjline(e);
  return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

// Why the exported game could not start, as the whole error report, or "".
// It runs the main script the package serves under one of the names the
// engine asks it for (an empty entry counts as none), as the packer requires
// of the games it packs, or else the one copied beside the executable to the
// place the engine reads it from there. `listed`: the lines are the export
// info file's, not the default table that stands in for a missing one.
std::string main_script_problem(const std::unordered_map<std::string, bool>& packed,
                                const std::vector<_entry_t>& copies, bool listed) {
  const std::vector<std::string> names = _main_names(__root);
  for (const std::string& n : names) {
    auto it = packed.find(n);
    if (it != packed.end() && it->second) return "";
  }
  const std::string on_disk = landing(_main_file(__root));
  const _entry_t* copied = nullptr;  // the last copy to land there, the one the package holds
  for (const _entry_t& c : copies)
    if (c.action == 'c' && landing(c.text) == on_disk) copied = &c;
  struct stat st;
  if (copied && ::stat(_source_path(copied->text, "").c_str(), &st) == 0 && st.st_size > 0) return "";

  const std::string info = __name + "_export_info";
  const std::string refused = "Can't export. The game starts from its main script '" + __root + "', and ";
  std::vector<std::string> places;  // of the names, as a line's file would land at them
  for (const std::string& n : names) places.push_back(landing(n));
  const _entry_t* line = nullptr;    // the last line that packs or copies it where the engine looks
  const _entry_t* astray = nullptr;  // the last line that names it in a form the engine never looks for
  for (const _entry_t& e : __files) {
    if (e.action == '#' || e.action == 'e' || e.action == 'm' || (e.action == 'c' && outside(e.text))) continue;
    std::string ext = _type_ext(e.type);
    std::string at = landing(_disk_name(e.text, ext));
    if (e.action == 'c' ? at == on_disk : std::count(names.begin(), names.end(), packed_name(e.text, ext)) != 0)
      line = &e;
    else if (std::count(places.begin(), places.end(), at) != 0)
      astray = &e;
  }
  if (!line && astray) {
    std::string ext = _type_ext(astray->type);
    std::string said = refused + "the line '" + quoted(*astray) + "' in '" + info + "' ";
    if (astray->action == 'c')
      return said + "copies it beside the engine as '" +
             _disk_name(astray->text, ext) +
             "', but the engine reads it from there only as '" + _main_file(__root) + "'.";
    said += "packs it as '" + packed_name(astray->text, ext) + "', but the engine asks the package for it only as ";
    for (size_t i = 0; i < names.size(); ++i) said += (i ? " or '" : "'") + names[i] + "'";
    return said + ".";
  }
  if (!line) return refused + "no line of '" + info + "' includes it (include : lua : " + __root + ").";
  std::string ext = _type_ext(line->type), source = _source_path(line->text, ext);
  int err = 0;
  const char* why = "could not be read";  // its warning said why
  if (!file_exists(source))
    why = "is missing";
  else if (line->action == 'c' ? readable_file(source, &err) : packed.count(packed_name(line->text, ext)) != 0)
    why = "is empty";  // packed or copied, and not taken
  // The default table's line is no line of a file.
  if (!listed) return refused + "with no '" + info + "' it is packed from beside the engine, where it " + why + ".";
  return refused + "the file of the line '" + quoted(*line) + "' in '" + info + "' " + why + ".";
}

// The copy list: a make entry for every ancestor of a copied file's folder,
// shortest first, so that each folder is made after its parent; then the
// copy and make entries.
std::vector<_entry_t> copy_list(const std::set<std::string>& folders, const std::vector<_entry_t>& copies) {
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
  return list;
}

// Compresses and scrambles the package text into data.pmk's content (the
// text is freed). False after an error report.
bool seal_package(std::string& payload, uint32_t seed, std::string& content) {
  int code = _prj_seal(payload, seed, content, 9);
  if (code == bad_size_code) {
    debug::r_log("Can't export. The game is too large to pack (2 GiB or more once uncompressed).");
    return false;
  }
  if (code != 0) {
    debug::r_log("Export failed when trying to compress final data file, with error code " + std::to_string(code));
    return false;
  }
  std::string().swap(payload);
  return true;
}

// ---- Platform packages, the steps of _export_binaries ----

// "all" first gives all six; none gives "win".
std::vector<std::string> settled_words(const std::vector<std::string>& targets) {
  std::vector<std::string> words = targets;
  if (words.empty()) {
    words = {"win"};
  } else if (words[0] == "all") {
    words.clear();
    for (const target_t& t : __targets) words.push_back(t.word);
  }
  return words;
}

const target_t* target_of(const std::string& word) {
  const target_t* target = nullptr;
  for (const target_t& t : __targets)
    if (word == t.word || (t.alias && word == t.alias)) target = &t;
  return target;
}

// The export folder, made when missing; "" with a warning when it is not a
// folder of its own (a link planted there would send the export, and its
// removals, wherever it points), or the system cannot tell what it is.
std::string export_folder(const std::string& package) {
  std::string exports = get_path(package + "_exports", false, true);
  unsigned mode = 0;
  int err = 0;
  if (!_look(exports, mode, err)) {
    debug::w_log("Can't export into '" + exports + "': " + std::strerror(err) + ".");
    return "";
  }
  if (mode != 0 && !S_ISDIR(mode)) {
    debug::w_log("Can't export into '" + exports + "': it is " + (S_ISLNK(mode) ? "a link" : "not a folder") + ".");
    return "";
  }
  if (mode == 0) _mkdirs(exports);
  return exports;
}

// The export's icon: its file, read once for every target, and its pixels.
struct icon_t {
  std::string path;   // "" for none
  std::string bytes;  // the file as the Linux packages carry it
  int error = 0;      // why it could not be read
  png_t image;        // no pixels when it could not be decoded
};

// False after the error report of a missing icon.
bool load_icon(const std::string& icon, icon_t& out) {
  if (icon.empty()) {
    debug::echo("No icon set for export.");
    return true;
  }
  out.path = _source_path(icon, "");
  if (!file_exists(out.path)) out.path = get_path(icon, false, false);  // reports the missing icon
  if (out.path.empty()) return false;
  // Read once, as every file is (a FIFO never blocks the export), and
  // decoded from those bytes; the Linux packages carry the file as it is.
  if (!_read_file(out.path, out.bytes, &out.error) ||
      !png_decode(out.bytes, pngfmt_e::rgba, png_max_pixels, "an icon", out.image).empty()) {
    debug::w_log("Couldn't load icon from '" + out.path + "' for export.");
    debug::echo("Couldn't load icon from '" + out.path + "' for export.");
  }
  return true;
}

// The line of a target that failed and kept what stood at its package
// folder: the previous export, or none for a first export. One whose folder
// cannot be looked at is said to have failed, no more.
void failed_keeping(const std::string& word, const std::string& folder) {
  unsigned mode = 0;
  int err = 0;
  if (!_look(folder, mode, err)) {
    debug::w_log("Could not look at '" + folder + "' to say what stands of it: " + std::strerror(err) + ".");
    debug::w_log(word + " export failed.");
  } else if (S_ISDIR(mode)) {
    debug::w_log(word + " export failed; its previous export is kept.");
  } else {
    debug::w_log(word + " export failed; there is no previous export to keep.");
  }
}

// Builds one target's package beside the previous one under a hidden name,
// then puts it in its place. Not placed when it could not be written whole.
swap_e write_package(const target_t& t, const place_t& p, package_t& pkg, const std::string& package,
                     const std::string& content, const std::vector<_entry_t>& copies, const icon_t& icon) {
  if (!discard(p)) return swap_e::kept;  // never built over what stayed
  const unsigned char* pixels = icon.image.pixels.empty() ? nullptr : icon.image.pixels.data();
  switch (t.platform) {
    case platform_e::win:
      _export_win(pkg, package, content, copies, pixels, icon.image.w, icon.image.h, t.steamless);
      break;
    case platform_e::mac:
      _export_mac(pkg, package, content, copies, pixels, icon.image.w, icon.image.h, t.steamless);
      break;
    case platform_e::lin:
      _export_linux(pkg, package, content, copies, icon.path, icon.bytes, icon.error, t.steamless);
      break;
  }
  // Every item was written whole (each write and close checked) before the
  // new package replaces the old one. The items are not synced one by one,
  // as the zip beside them is not: a package is a build product that can be
  // made again, and syncing doubled the export's time.
  return pkg.failed ? swap_e::kept : replace_package(p);
}

}  // namespace

bool _shorter(const std::string& a, const std::string& b) { return a.size() < b.size(); }

void expprj(const std::vector<std::string>& targets) {
  if (__root.empty()) {
    debug::r_log("No loaded project to export.");
    return;
  }
  const bool listed = _readprj();
  if (__package.empty()) {
    debug::r_log("Can't export without a package name in export info.");
    return;
  }
  // Names the export cannot be written under, and texts that do not fit
  // their length fields (a package the engine cannot read), are refused as a
  // missing name is, before anything is touched.
  std::string problem = package_name_problem(__package);
  if (problem.empty() && !(problem = _prj_header_problem(__title, __dev, __root)).empty())
    problem = "Can't export. " + problem;
  if (!problem.empty()) {
    debug::r_log(problem);
    return;
  }
  debug::echo("This may take a minute or two...");
  gfx::flip();

  uint32_t seed = _package_seed(__package);
  std::string payload;
  _prj_header(payload, __title, __dev, __root);
  std::set<std::string> folders;  // of the copied files
  std::vector<_entry_t> copies;
  std::unordered_map<std::string, bool> packed;  // name -> its last entry holds content
  if (!pack_entries(seed, payload, copies, folders, packed)) return;
  // A game that could not start is refused before any target is written.
  if (!(problem = main_script_problem(packed, copies, listed)).empty()) {
    debug::r_log(problem);
    return;
  }
  std::vector<_entry_t> list = copy_list(folders, copies);
  std::string content;
  if (!seal_package(payload, seed, content)) return;
  if (!_export_binaries(__package, content, list, __icon, targets)) {
    debug::w_log("Export failed: the lines above say what stands of the packages that could not be written.");
    debug::echo("Export failed.");
    return;
  }
  debug::log("Done exporting!");
  debug::echo("Exported to " + __package + "_export!");
}

bool _export_binaries(const std::string& package, const std::string& content, const std::vector<_entry_t>& copies,
                      const std::string& icon, const std::vector<std::string>& targets) {
  std::vector<std::string> words = settled_words(targets);
  std::string exports = export_folder(package);
  if (exports.empty()) return false;
  fd_t lock;
  if (!lock_exports(exports, lock)) {
    debug::w_log("Can't export into '" + exports + "': another export is writing there.");
    return false;
  }
  // Targets recovery did not leave clean, left as they are for the next
  // export to put right.
  std::map<const target_t*, recovery_e> left;
  for (const target_t& t : __targets) {
    const recovery_e r = recover(place_of(exports, package, t.suffix));
    if (r != recovery_e::clean) left[&t] = r;
  }
  icon_t icon_file;
  if (!load_icon(icon, icon_file)) return false;

  deflated_t deflated;
  bool whole = true;
  for (const std::string& word : words) {
    debug::log("Exporting " + word);
    const target_t* target = target_of(word);
    if (!target) continue;
    const place_t p = place_of(exports, package, target->suffix);
    package_t pkg{p.part, p.folder, deflated};
    // A target recovery did not leave clean is left as it is (its warning
    // says why), and so is one whose swap could not be undone (its warning
    // says what stands), also when its word comes again. Only one whose
    // package in place stands whole is said to keep its previous export.
    const auto was = left.find(target);
    const swap_e done = was == left.end() ? write_package(*target, p, pkg, package, content, copies, icon_file)
                        : was->second == recovery_e::kept ? swap_e::kept
                                                          : swap_e::unfinished;
    if (done != swap_e::placed) {
      pkg.zip.reset();
      if (done == swap_e::kept) {
        if (was == left.end()) discard(p);
        failed_keeping(word, p.folder);
      } else {
        left[target] = recovery_e::stuck;
        debug::w_log(word + " export failed.");
      }
      debug::echo(word + " export failed.");
      whole = false;
      continue;
    }
    share_items(pkg, p.folder + ".zip");
    debug::log(word + " export done.");
    debug::echo(word + " export done.");
    gfx::flip();
  }
  return whole;
}

// ---- The writers and their items ----

void _export_win(package_t& pkg, const std::string& package, const std::string& content,
                 const std::vector<_entry_t>& copies, const unsigned char* pixels, unsigned, unsigned,
                 bool steamless) {
  begin_package(pkg);
  std::string exe = package + ".exe";
  const char* key = steamless ? "export_exe_sl" : "export_exe";
  if (pixels) {
    // Where the icon would be set into the executable; the template is
    // zipped from the folder either way, unchanged.
    _dat_file(key, exe, pkg);
    _file_zip(exe, pkg);
  } else {
    _add_file(key, exe, pkg);
  }
  add_shared(content, "data.pmk", "data.pmk", pkg);
  add_copies(copies, "", pkg);
  _add_file("sdl2_dll", "SDL2.dll", pkg);
  _add_file("discord_game_sdk_dll", "discord_game_sdk.dll", pkg);
  if (!steamless) _add_file("steam_api_dll", "steam_api.dll", pkg);
  finish_package(pkg);
}

void _export_mac(package_t& pkg, const std::string& package, const std::string& content,
                 const std::vector<_entry_t>& copies, const unsigned char* pixels, unsigned width, unsigned height,
                 bool steamless) {
  begin_package(pkg);
  std::string app = package + ".app", contents = app + "/Contents", macos = contents + "/MacOS/";
  _add_folder(app, pkg);
  _add_folder(contents, pkg);
  _add_folder(contents + "/MacOS", pkg);
  _add_folder(contents + "/Resources", pkg);
  std::string exe = macos + package;
  _add_file(steamless ? "export_mac_sl" : "export_mac", exe, pkg);
  make_runnable(pkg, pkg.at + "/" + exe);
  add_shared(content, "data.pmk", macos + "data.pmk", pkg);
  add_copies(copies, macos, pkg);
  _add_file("sdl2_dylib", macos + "libSDL2-2.0.0.dylib", pkg);
  _add_file("freetype_dylib", macos + "libfreetype.6.dylib", pkg);
  if (!steamless) _add_file("steam_api_dylib", macos + "libsteam_api.dylib", pkg);
  add_shared(_get_plist(package), "info.plist", contents + "/info.plist", pkg);
  if (pixels) add_shared(_get_icns(pixels, width, height), "icns", contents + "/Resources/" + package + ".icns", pkg);
  _chmod_inzip(pkg, exe);
  finish_package(pkg);
}

void _export_linux(package_t& pkg, const std::string& package, const std::string& content,
                   const std::vector<_entry_t>& copies, const std::string& icon, const std::string& icon_bytes,
                   int icon_error, bool steamless) {
  begin_package(pkg);
  // The package carries the icon file itself: one it cannot read fails it.
  if (icon_error) {
    unreadable(icon, icon_error);
    pkg.failed = true;
  } else if (!icon.empty()) {
    add_shared(icon_bytes, "file " + icon, package + ".png", pkg);
  }
  _add_file(steamless ? "export_linux_sl" : "export_linux", package, pkg);
  make_runnable(pkg, pkg.at + "/" + package);
  add_shared(content, "data.pmk", "data.pmk", pkg);
  add_copies(copies, "", pkg);
  _add_file("sdl2_so", "libSDL2-2.0.so.0", pkg);
  if (!steamless) _add_file("steam_api_so", "libsteam_api.so", pkg);
  _chmod_inzip(pkg, package);
  finish_package(pkg);
}

void _add_data(const std::string& content, const std::string& item, package_t& pkg) {
  add_shared(content, "", item, pkg);
}

void _add_file(const std::string& key, const std::string& item, package_t& pkg) {
  add_shared(getdat(__store, key), "template " + key, item, pkg);
}

void _dat_file(const std::string& key, const std::string& item, package_t& pkg) {
  bool opened = false;
  int err = 0;
  if (!_write_fresh(pkg.at + "/" + item, getdat(__store, key), &opened, &err))
    failed_write(pkg, pkg.shown + "/" + item, err);
}

void _copy_file(const std::string& source, const std::string& item, package_t& pkg) {
  // Read as every file is (regular files only: a FIFO never blocks the
  // export), once for the folder and the zip.
  std::string content;
  int err = 0;
  if (!_read_file(source, content, &err)) {
    unreadable(source, err);
    pkg.failed = true;
    return;
  }
  add_shared(content, "file " + source, item, pkg);
}

void _file_zip(const std::string& item, package_t& pkg) {
  std::string path = pkg.at + "/" + item;
  written(item, pkg, zip_put(pkg, item, "", [&] { return zip_source_file(pkg.zip.get(), path.c_str(), 0, -1); }));
}

void _add_folder(const std::string& item, package_t& pkg) {
  const std::string path = pkg.at + "/" + item;
  abs_mkdir(path, false);
  unsigned mode = 0;
  int err = 0;
  if (!_look(path, mode, err)) {
    debug::w_log("Could not look at '" + pkg.shown + "/" + item + "' to make it a folder: " + std::strerror(err) +
                 ".");
    pkg.failed = true;
  } else if (!S_ISDIR(mode)) {
    debug::w_log("Could not make the folder '" + pkg.shown + "/" + item + "'.");
    pkg.failed = true;
  }
  if (!pkg.zip ||
      !set_mode(pkg, zip_dir_add(pkg.zip.get(), (item + "/").c_str(), ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS),
                folder_mode)) {
    debug::w_log("Failed to write '" + item + "/' into zip file.");
    pkg.failed = true;
  }
}

void _chmod_inzip(package_t& pkg, const std::string& entry) {
  // A zip that could not be opened has been reported. The entry is found by
  // its name's bytes, as it was added.
  ::zip* za = pkg.zip.get();
  if (!za) return;
  // Host Unix (version made by's high byte 3); the attributes' upper half is
  // the mode 0100755, a regular file that anyone may run and only its owner
  // change.
  if (!set_mode(pkg, zip_name_locate(za, entry.c_str(), ZIP_FL_ENC_RAW), executable_mode)) {
    debug::w_log("Could not mark '" + entry + "' as executable in zip file '" + pkg.shown + ".zip'.");
    pkg.failed = true;
  }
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
