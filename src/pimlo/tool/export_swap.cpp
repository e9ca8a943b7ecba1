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
// The steps of one target's export, what a kill during or after each leaves
// (besides the previous F and Z where they are not named), and what the next
// export's recover() makes of it:
//
//   step                             left by a kill            recovery
//   0 recover(), then discard():     whatever recover()        as before
//     PZ, T, then P removed          found, part removed
//   1 P made, the items written      P part-built              P discarded
//   2 zip_close(): T written, then   P, and T or PZ            P, PZ, T discarded
//     renamed to PZ
//   3 F renamed to O                 O, P, PZ; no F            O renamed back to F; P, PZ
//                                                              discarded: "previous
//                                                              export is back in place"
//   4 P renamed to F                 O, F new, PZ; no P        see below: "new export is
//   5 hidden entries of O that F     O, F new with some of     now complete"
//     lacks moved into F             O's hidden entries, PZ
//   6 PZ renamed to Z                O, F and Z new
//   7 O removed                      O part-removed, F, Z new
//
// Completing (O and F both there): the hidden entries of O that F lacks move
// into F, PZ (when P is gone) is renamed to Z, and O is removed.
// A first export (no F before) skips steps 3, 5 and 7; a kill between its
// steps 4 and 6 leaves F and PZ without O: PZ is renamed to Z ("new export is
// now complete").
// A P found beside F hands the hidden entries F lacks to F before it is
// discarded (an earlier engine moved the player's entries into P before the
// previous folder stepped aside); when any moved and nothing else was done,
// the line is "previous export is back in place".
// Which names may stand together: O only while F is the new package or
// absent; PZ without P only once P has become F (discard removes PZ, and T,
// before P, and libzip makes PZ only from a whole T).
#include "pimlo/tool/export_swap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Moves the hidden entries of `from` that `to` lacks into `to`, noting each
// in `moved`. False at the first that does not move: which, and why.
bool carry_hidden(const std::string& from, const std::string& to, std::vector<std::string>& moved,
                  std::string* where, int* err) {
  for (const auto& name : entries(from)) {
    if (!hidden(name) || is_there(to + "/" + name)) continue;
    if (::rename((from + "/" + name).c_str(), (to + "/" + name).c_str()) != 0) {
      *where = from + "/" + name, *err = errno;
      return false;
    }
    moved.push_back(name);
  }
  return true;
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
void discard(const place_t& p) {
  std::string zip = p.part + ".zip";
  std::remove(zip.c_str());
  size_t sep = zip.find_last_of('/');
  std::string exports = zip.substr(0, sep), zip_name = zip.substr(sep + 1);
  for (const auto& name : entries(exports))
    if (zip_temporary(name, zip_name)) ::unlink((exports + "/" + name).c_str());
  remove_tree(p.part);
}

// No hidden entry is ever removed: those still in the previous package, or
// that an earlier engine moved into the package being built, join the
// package in place.
bool recover(const place_t& p) {
  const char* why = "to recover an interrupted export";
  const std::string zip = p.folder + ".zip", part_zip = p.part + ".zip";
  enum { nothing, restored, completed } done = nothing;
  std::string where;
  int err = 0;
  std::vector<std::string> moved;
  if (is_dir(p.old)) {
    if (!is_there(p.folder)) {
      // Cut short after the previous package stepped aside.
      if (::rename(p.old.c_str(), p.folder.c_str()) != 0) {
        unchangeable(p.old, why, errno);
        return false;
      }
      done = restored;
    } else {
      // Cut short after the new package took its place: the hidden entries
      // still in the previous one, then the zip, then the previous package
      // goes.
      if (!carry_hidden(p.old, p.folder, moved, &where, &err)) {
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
  if (is_dir(p.part) && is_dir(p.folder)) {
    moved.clear();
    if (!carry_hidden(p.part, p.folder, moved, &where, &err)) {
      unchangeable(where, why, err);
      return false;
    }
    if (!moved.empty() && done == nothing) done = restored;
  }
  discard(p);
  if (done == restored)
    debug::log("Recovered '" + p.folder + "' from an interrupted export: its previous export is back in place.");
  else if (done == completed)
    debug::log("Recovered '" + p.folder + "' from an interrupted export: its new export is now complete.");
  return true;
}

// Steps 3 to 7 of the table: the previous folder steps aside whole, the new
// one takes its name, the hidden entries of the previous one (which emptying
// a package folder always kept) move into it, the new zip replaces the old,
// and the previous folder goes.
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
  std::vector<std::string> carried;  // hidden entries moved from the previous folder
  // Undoes the steps taken, in reverse.
  auto undo = [&](bool placed) {
    for (const auto& name : carried) ::rename((p.folder + "/" + name).c_str(), (p.old + "/" + name).c_str());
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
  if (had && !carry_hidden(p.old, p.folder, carried, &where, &err)) {
    // Named where the player sees it: in the previous package's folder.
    unchangeable(p.folder + where.substr(p.old.size()), why, err);
    return undo(true);
  }
  if (::rename(part_zip.c_str(), zip.c_str()) != 0) {
    unwritable(zip, errno);
    return undo(true);
  }
  if (had && !remove_tree(p.old, &where, &err)) unchangeable(where, "to remove the previous export", err);
  return true;
}

}  // namespace pimlo::file
