// The crash-safe swap of a package and its recovery. Holds no state: what
// an export left is read from the names on disk, under the export folder's
// lock (lock_exports). Called by _export_binaries (export.cpp).
//
// The names of one target's package, in the export folder:
//   F   <package><suffix>          the package folder
//   Z   F.zip                      its zip
//   P   .<package><suffix>.part    the new package being built (hidden, so
//                                  that the emptying of a package folder
//                                  leaves it alone)
//   PZ  P.zip                      its finished zip
//   T   PZ.xxxxxx                  libzip's temporary file for PZ
//   O   P.old                      the previous package folder, stepped aside
//
// The steps of one target's export; what a kill during or after a step
// leaves (the previous F and Z stand where they are not named); and what
// the next export's recover() makes of it, with the line it logs:
//
//   step                              left by a kill            recovery
//   0 recover(); discard() removes    what recovery found,      as for that
//     PZ, then T, then P              part-removed
//   1 P made, every item written      P part-built              discard P, PZ, T:
//   2 zip_close() writes T and        P whole; T, or PZ whole   "Discarded the
//     renames it to PZ                                          unfinished export"
//   3 F renamed to O                  O, P, PZ; no F            O back to F; discard P,
//                                                               PZ: "previous export is
//                                                               back in place"
//   4 P renamed to F                  O, F new, PZ; no P        complete (below): "new
//   5 O's entries carried into F      as 4, some carried        export is now complete"
//   6 PZ renamed to Z                 O, F and Z new
//   7 O removed                       O part-removed, F, Z new
//
// A first export (no F before) skips steps 3, 5 and 7: a kill between its
// steps 4 and 6 leaves F and PZ without O, and PZ is renamed to Z ("new
// export is now complete").
//
// Carrying O's entries into F (step 5): the hidden entries of O (the
// player's: the emptying of a package folder always kept them) go over into
// F, and so does every entry inside a folder that both hold. Where F has an
// entry of the same name, the swap lets a file of the new build replace a
// file of the previous package, as writing the item over the folder would;
// any other pair is kept, the previous one beside the other as
// "<name>.previous-export" (or the first free "<name>.previous-export-<n>"),
// with a line naming both.
// Completing (O and F both there): O's entries are carried into F, keeping
// every pair, since recovery cannot tell the new build's files from those
// the player made since (after a kill in step 7 this also keeps what the
// swap was dropping); PZ, when P is gone, is renamed to Z; O is removed.
//
// Which names may stand together: O only while F is the new package or
// absent. PZ without P only once P has become F (discard removes PZ and T
// before P). P only ever holds a build, never anything of the player's, so a
// P that did not become F is discarded whole. PZ is only ever a whole zip
// (libzip renames a whole T to it): anything else at that name is not this
// exporter's, and recovery of that target stops with a warning naming it,
// touching nothing, until it is moved away.
#include "pimlo/tool/export_swap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pimlo/base/debug.h"

namespace pimlo::file {

namespace {

bool is_dir(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_there(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool hidden(const std::string& name) { return name[0] == '.' && name != "." && name != ".."; }

// The entries of a folder but "." and "..", without a warning when it
// cannot be listed (the caller sees what it cannot change).
std::vector<std::string> entries(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// Removes a folder with everything it holds, hidden entries too (only
// folders this exporter made itself). False when something stayed: where
// the first thing that could not be removed is and why.
bool remove_tree(const std::string& path, std::string* where = nullptr, int* err = nullptr) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return true;
  bool whole = true;
  auto failed = [&](const std::string& what) {
    if (whole && where) *where = what, *err = errno;
    whole = false;
  };
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) failed(path);
    return whole;
  }
  for (const auto& name : entries(path)) {
    std::string item = path + "/" + name;
    if (::lstat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::string w;
      int e = 0;
      if (!remove_tree(item, &w, &e)) {
        if (whole && where) *where = w, *err = e;
        whole = false;
      }
    } else if (::unlink(item.c_str()) != 0) {
      failed(item);
    }
  }
  if (::rmdir(path.c_str()) != 0) failed(path);
  return whole;
}

// Whether the previous package can be replaced: step aside, hand its hidden
// entries to the new package (a folder moved to another parent has its ".."
// rewritten) and be removed. Checked before anything moves, so that a
// package the engine cannot change stays where it was, whole. Else where the
// first thing that refuses is and why. A folder with entries must take
// changes; a file only refuses when nothing may change it (immutable, or a
// read-only file system), since removing it changes its folder.
bool changeable(const std::string& dir, bool top, std::string* where, int* err) {
  std::vector<std::string> names = entries(dir);
  if (!names.empty() && ::access(dir.c_str(), W_OK) != 0) {
    *where = dir, *err = errno;
    return false;
  }
  for (const auto& name : names) {
    std::string item = dir + "/" + name;
    struct stat st;
    if (::lstat(item.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) {
      if (top && hidden(name)) {
        if (::access(item.c_str(), W_OK) != 0) {
          *where = item, *err = errno;
          return false;
        }
      } else if (!changeable(item, false, where, err)) {
        return false;
      }
    } else if (::access(item.c_str(), W_OK) != 0 && (errno == EPERM || errno == EROFS)) {
      *where = item, *err = errno;
      return false;
    }
  }
  return true;
}

// One entry carried from the previous package into the new one; `aside`
// when it was kept beside an entry of the same name.
struct move_t {
  std::string from, to;
  bool aside;
};

// The first free name for an entry kept beside another of its name.
std::string aside_name(const std::string& path) {
  std::string name = path + ".previous-export";
  for (int n = 2; is_there(name); ++n) name = path + ".previous-export-" + std::to_string(n);
  return name;
}

// Carries the previous package's entries into the new one (the table at the
// head of this file): the hidden entries of `from`, or every entry below
// the top. `keep_both` keeps a file the new one also has (recovery), where
// the swap lets the new build's file replace it. Each move is noted in
// `moved`. False at the first that does not move: which, and why.
bool carry_previous(const std::string& from, const std::string& to, bool top, bool keep_both,
                    std::vector<move_t>& moved, std::string* where, int* err) {
  for (const auto& name : entries(from)) {
    if (top && !hidden(name)) continue;
    std::string src = from + "/" + name, dst = to + "/" + name;
    struct stat a, b;
    if (::lstat(src.c_str(), &a) != 0) continue;
    bool clash = ::lstat(dst.c_str(), &b) == 0;
    if (clash && S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode)) {
      if (!carry_previous(src, dst, false, keep_both, moved, where, err)) return false;
      continue;
    }
    if (clash && !keep_both && S_ISREG(a.st_mode) && S_ISREG(b.st_mode)) continue;  // goes with the previous package
    if (clash) dst = aside_name(dst);
    if (::rename(src.c_str(), dst.c_str()) != 0) {
      *where = src, *err = errno;
      return false;
    }
    moved.push_back({src, dst, clash});
  }
  return true;
}

// One line for each entry kept beside another, once it stays there.
void say_kept_aside(const std::vector<move_t>& moved, const std::string& folder) {
  for (const move_t& m : moved) {
    if (!m.aside) continue;
    std::string beside = m.to.substr(0, m.to.rfind(".previous-export"));
    debug::log("The previous export's '" + beside.substr(folder.size() + 1) + "' is kept as '" + m.to +
               "' beside '" + beside + "'.");
  }
}

// What stands at a finished zip's name when it is not one ("" when it is,
// or nothing is there): only a regular file that libzip opens, its
// consistency checked, counts.
std::string not_a_zip(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISLNK(st.st_mode)) return "a link";
  if (!S_ISREG(st.st_mode)) return "a special file";
  int err = 0;
  ::zip* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) return "a file";
  zip_discard(za);
  return "";
}

// The temporary file libzip writes a zip into before renaming it: the zip's
// name, "." and six letters or digits.
bool zip_temporary(const std::string& name, const std::string& zip_name) {
  if (name.size() != zip_name.size() + 1 + zip_temp_tail || name.compare(0, zip_name.size(), zip_name) != 0 ||
      name[zip_name.size()] != '.')
    return false;
  for (size_t i = zip_name.size() + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

void unchangeable(const std::string& what, const std::string& why, int err) {
  debug::w_log("Could not change '" + what + "' " + why + ": " + std::strerror(err) + ".");
}

void unwritable(const std::string& what, int err) {
  debug::w_log("Could not write '" + what + "': " + std::strerror(err) + ".");
}

}  // namespace

place_t place_of(const std::string& exports, const std::string& package, const std::string& suffix) {
  std::string part = exports + "/." + package + suffix + ".part";
  return {exports + "/" + package + suffix, part, part + ".old"};
}

bool lock_exports(const std::string& exports, fd_t& lock) {
  lock.reset(::open(exports.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return !lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// The zip (and libzip's temporary for it) goes before the folder, so that a
// zip found without its folder is always one a swap cut short had not put
// in place yet.
bool discard(const place_t& p) {
  std::string zip = p.part + ".zip";
  bool found = std::remove(zip.c_str()) == 0;
  size_t sep = zip.find_last_of('/');
  std::string exports = zip.substr(0, sep), zip_name = zip.substr(sep + 1);
  for (const auto& name : entries(exports))
    if (zip_temporary(name, zip_name) && ::unlink((exports + "/" + name).c_str()) == 0) found = true;
  found = is_there(p.part) || found;
  remove_tree(p.part);
  return found;
}

bool recover(const place_t& p) {
  const char* why = "to recover an interrupted export";
  const std::string zip = p.folder + ".zip", part_zip = p.part + ".zip";
  std::string what = not_a_zip(part_zip);
  if (!what.empty()) {
    debug::w_log("Could not recover '" + p.folder + "' from an interrupted export: '" + part_zip + "' is " + what +
                 ", not a zip an export finished.");
    return false;
  }
  enum { nothing, restored, completed } done = nothing;
  std::string where;
  int err = 0;
  if (is_dir(p.old)) {
    if (!is_there(p.folder)) {
      // Cut short after the previous package stepped aside.
      if (::rename(p.old.c_str(), p.folder.c_str()) != 0) {
        unchangeable(p.old, why, errno);
        return false;
      }
      done = restored;
    } else {
      // Cut short after the new package took its place: the previous one's
      // entries still there, then the zip, then the previous package goes.
      std::vector<move_t> moved;
      bool carried = carry_previous(p.old, p.folder, true, true, moved, &where, &err);
      say_kept_aside(moved, p.folder);
      if (!carried) {
        unchangeable(where, why, err);
        return false;
      }
      if (!is_dir(p.part) && is_there(part_zip) && ::rename(part_zip.c_str(), zip.c_str()) != 0) {
        unchangeable(zip, why, errno);
        return false;
      }
      if (!remove_tree(p.old, &where, &err)) {
        unchangeable(where, why, err);
        return false;
      }
      done = completed;
    }
  } else if (!is_dir(p.part) && is_there(part_zip) && is_dir(p.folder)) {
    // A first export cut short between putting its folder and its zip in place.
    if (::rename(part_zip.c_str(), zip.c_str()) != 0) {
      unchangeable(zip, why, errno);
      return false;
    }
    done = completed;
  }
  bool discarded = discard(p);
  if (done == restored)
    debug::log("Recovered '" + p.folder + "' from an interrupted export: its previous export is back in place.");
  else if (done == completed)
    debug::log("Recovered '" + p.folder + "' from an interrupted export: its new export is now complete.");
  else if (discarded)
    debug::log("Discarded the unfinished export of '" + p.folder + "' that an interrupted export left.");
  return true;
}

// Steps 3 to 7 of the table: the previous folder steps aside whole, the new
// one takes its name, the previous one's entries are carried into it, the
// new zip replaces the old, and the previous folder goes.
bool replace_package(const place_t& p) {
  const char* why = "to put the new export in place";
  const std::string zip = p.folder + ".zip", part_zip = p.part + ".zip";
  struct stat st;
  // What would refuse the zip's rename is found before the folder changes.
  if (::lstat(zip.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    unwritable(zip, EISDIR);
    return false;
  }
  if (::lstat(p.folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(p.folder.c_str());
  const bool had = _isfolder(p.folder);
  std::string where;
  int err = 0;
  if (had && (!changeable(p.folder, true, &where, &err) || (is_there(p.old) && !remove_tree(p.old, &where, &err)))) {
    unchangeable(where, why, err);
    return false;
  }
  std::vector<move_t> carried;  // entries moved from the previous folder
  // Undoes the steps taken, in reverse.
  auto undo = [&](bool placed) {
    for (auto m = carried.rbegin(); m != carried.rend(); ++m) ::rename(m->to.c_str(), m->from.c_str());
    if (placed) ::rename(p.folder.c_str(), p.part.c_str());
    if (had) ::rename(p.old.c_str(), p.folder.c_str());
    return false;
  };
  if (had && ::rename(p.folder.c_str(), p.old.c_str()) != 0) {
    unchangeable(p.folder, why, errno);
    return false;
  }
  if (::rename(p.part.c_str(), p.folder.c_str()) != 0) {
    unwritable(p.folder, errno);
    return undo(false);
  }
  if (had && !carry_previous(p.old, p.folder, true, false, carried, &where, &err)) {
    // Named where the player sees it: in the previous package's folder.
    unchangeable(p.folder + where.substr(p.old.size()), why, err);
    return undo(true);
  }
  if (::rename(part_zip.c_str(), zip.c_str()) != 0) {
    unwritable(zip, errno);
    return undo(true);
  }
  say_kept_aside(carried, p.folder);
  if (had && !remove_tree(p.old, &where, &err)) unchangeable(where, "to remove the previous export", err);
  return true;
}

}  // namespace pimlo::file
