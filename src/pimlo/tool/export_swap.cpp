// The crash-safe swap of a package and its recovery. Holds no state: what
// an export left is read from the names on disk, under the export folder's
// lock (lock_exports). Called by _export_binaries (export.cpp).
//
// The names of one target's package, in the export folder:
//   F   <package><suffix>          the package folder
//   Z   F.zip                      its zip
//   P   .<package><suffix>.part    the new package being built (hidden, so
//                                  that nobody takes it for a package)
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
//   3 a link at F removed; a stray    P, PZ; no F               as 2
//     O removed (left when step 8     or O part-removed, F, Z   complete (below),
//     of an earlier export of F in    (the earlier export's)    discard P, PZ: the
//     this call failed)                                         line of 8, then of 2
//   4 F renamed to O                  O, P, PZ; no F            O back to F; discard P,
//                                                               PZ: "previous export is
//                                                               back in place"
//   5 P renamed to F                  O, F new, PZ; no P        complete (below): "new
//   6 O's entries carried into F      as 5, some carried        export is now complete"
//   7 PZ renamed to Z                 O, F and Z new            complete (below), no zip
//   8 O removed; one that fails is    O part-removed, F, Z new  to place: "Removed the
//     named in a warning, and the                               previous export ...,
//     export is done                                            found stepped aside"
//
// A first export (no F before) skips steps 4, 6 and 8: a kill between its
// steps 5 and 7 leaves F and PZ without O, and PZ is renamed to Z ("new
// export is now complete").
//
// A step of 4 to 7 that fails is undone, in reverse, each undo step checked:
//   u1 the entries carried in 6 go    as 6                      as 6
//      back into O, last first
//   u2 F renamed back to P            O, P, PZ; no F            as 4 (as 2 for a first
//                                                               export: no O)
//   u3 O renamed back to F            F, Z previous; P, PZ      as 2
//   u4 discard() (export.cpp), and    as 0                      as 0
//      "its previous export is kept"
// An undo step that fails ends the undo there: what stands is what a kill
// at that point leaves, so the new zip PZ is kept (not discarded), no line
// says the previous export is kept, and one warning says what stands and
// what the next export's recover() will make of it; the target is not
// exported again in that call.
//
// Carrying O's entries into F (step 6) keeps what the emptying of a package
// folder keeps. That emptying is the rule each export of a package follows:
// its folder is emptied as abs_mkdir's clearing mode empties one, keeping
// only the entries whose names begin with "." (the player's). The new
// package is built in P instead (begin_package, export.cpp), and the carry
// is what keeps those: the hidden entries of O go over into F, and so does
// every entry inside a folder that both hold. Where F has an entry of the
// same name, the swap lets a file of the new build replace a file of the
// previous package, as writing the item over the folder would; any other
// pair is kept, the previous one beside the other as
// "<name>.previous-export" (or the first free "<name>.previous-export-<n>"),
// a name free in both folders, so that no entry still to be carried meets
// it; the name is cut short, at the start of a character, where it would
// not fit in a file name; the line naming both is logged before the rename,
// so that no kept entry goes unmentioned, and a rename that fails is said
// not to have kept it. A folder of O that cannot be listed (opendir's or
// readdir's error), or an entry of O or F that cannot be looked at, fails
// the step: what it holds would go unseen, and be removed with O, or a file
// of the previous package would replace the new build's. A look (lstat)
// finds nothing there only when the system says so (ENOENT, ENOTDIR); any
// other error tells nothing, and is never read as "not there", in a step or
// in recovery.
// Completing (O and F both there): O's entries are carried into F, keeping
// every pair, since recovery cannot tell the new build's files from those
// the player made since (so after any completion, of a kill in steps 5 to 8
// or of an undo that failed, it also keeps what the swap was dropping); PZ,
// when P is gone, is renamed to Z; O is removed.
//
// Which names may stand together: O only while F is the new package or
// absent. PZ without P only once P has become F (discard removes PZ and T
// before P). P only ever holds a build, never anything of the player's, so a
// P that did not become F is discarded whole (and the undo stops before u2
// while an entry of the player's is still in F). PZ is only ever a whole zip
// (libzip renames a whole T to it): anything else at that name is not this
// exporter's, and recovery of that target stops with a warning naming it,
// touching nothing, until it is moved away. A removal that fails is named in
// a warning; recovery then stops, and the build is not written over what
// stayed. A folder that cannot be listed, or a path that cannot be looked
// at, is named in a warning likewise, and no removal follows it: recovery
// stops, a swap is undone. Recovery that stops only in its last part, the
// discard of what a build left beside the package, leaves the package in
// place whole (recovery_e::kept).
#include "pimlo/tool/export_swap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pimlo/base/debug.h"

namespace pimlo::file {

namespace {

bool hidden(const std::string& name) { return name[0] == '.' && name != "." && name != ".."; }

// Where a step stopped: the first thing that refused and the system's
// error, and what was asked of it; `kept_as` when it was an entry of the
// previous package that could not be kept under that name (`where` then
// names the entry inside the package).
struct stop_t {
  enum kind_e { change, list, look };
  std::string where;
  int err = 0;
  kind_e kind = change;
  std::string kept_as;
  // A folder that could not be listed, or a path whose look told nothing:
  // what stands there would go unseen, so nothing is removed after it.
  bool blind() const { return kind != change; }
};

struct dir_closer_t {
  void operator()(DIR* d) const { ::closedir(d); }
};

// The entries of a folder but "." and "..". False when it cannot be listed
// whole (opendir's error, or readdir's), with `stop` naming it: nothing is
// ever done on part of a listing, since what it misses would go unseen.
bool entries(const std::string& path, std::vector<std::string>& names, stop_t& stop) {
  names.clear();
  std::unique_ptr<DIR, dir_closer_t> d(::opendir(path.c_str()));
  int err = d ? 0 : errno;
  while (d) {
    errno = 0;  // readdir's end and its error differ by errno alone
    const dirent* e = ::readdir(d.get());
    if (!e) {
      err = errno;
      break;
    }
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  if (err == 0) return true;
  stop = {path, err, stop_t::list, ""};
  return false;
}

// What stands at `path`, a link not followed: its mode, 0 when nothing is
// there. False when the system could not tell, with `stop` naming it.
bool look(const std::string& path, unsigned& mode, stop_t& stop) {
  int err = 0;
  if (_look(path, mode, err)) return true;
  stop = {path, err, stop_t::look, ""};
  return false;
}

// Removes what stands at `path`: a folder with everything it holds, hidden
// entries too (only folders this exporter made itself), or a file; nothing
// there is nothing to remove. False when something stayed, with `stop`
// naming the first thing that could not be removed and why. A folder that
// cannot be listed, or a path that cannot be looked at, ends the removal
// there, whatever failed before it: nothing more is removed.
bool remove_tree(const std::string& path, stop_t& stop) {
  unsigned mode = 0;
  if (!look(path, mode, stop)) return false;
  if (mode == 0) return true;
  auto failed = [&](const std::string& what) {
    if (stop.where.empty()) stop = {what, errno, stop_t::change, ""};
    return false;
  };
  if (!S_ISDIR(mode)) return ::unlink(path.c_str()) == 0 || failed(path);
  std::vector<std::string> names;
  if (!entries(path, names, stop)) return false;
  bool whole = true;
  for (const auto& name : names) {
    if (!remove_tree(path + "/" + name, stop)) {
      if (stop.blind()) return false;
      whole = false;
    }
  }
  if (::rmdir(path.c_str()) != 0) whole = failed(path);
  return whole;
}

// Whether the previous package can be replaced: step aside, hand its hidden
// entries to the new package (a folder moved to another parent has its ".."
// rewritten) and be removed. Checked before anything moves, so that a
// package the engine cannot change stays where it was, whole. Else `stop`
// names the first thing that refuses and why. A folder must be listed, and
// take changes when it has entries; every entry must be looked at; a file
// only refuses when nothing may change it (immutable, or a read-only file
// system) or the system cannot tell, since removing it changes its folder.
bool changeable(const std::string& dir, bool top, stop_t& stop) {
  std::vector<std::string> names;
  if (!entries(dir, names, stop)) return false;
  if (!names.empty() && ::access(dir.c_str(), W_OK) != 0) {
    stop = {dir, errno, stop_t::change, ""};
    return false;
  }
  for (const auto& name : names) {
    std::string item = dir + "/" + name;
    unsigned mode = 0;
    if (!look(item, mode, stop)) return false;
    if (mode == 0 || S_ISLNK(mode)) continue;  // gone since the listing; a link goes as a file
    if (S_ISDIR(mode)) {
      if (top && hidden(name)) {
        if (::access(item.c_str(), W_OK) != 0) {
          stop = {item, errno, stop_t::change, ""};
          return false;
        }
      } else if (!changeable(item, false, stop)) {
        return false;
      }
    } else if (::access(item.c_str(), W_OK) != 0 && errno != EACCES && errno != ETXTBSY && errno != ENOENT &&
               errno != ENOTDIR) {
      // Not writable, or a program running, is no matter: its folder is.
      stop = {item, errno, stop_t::change, ""};
      return false;
    }
  }
  return true;
}

// One entry carried from the previous package into the new one.
struct move_t {
  std::string from, to;
};

// The first free name for an entry of the folder `from` kept beside the one
// at `path`, in the same folder: its name and ".previous-export", or "-<n>"
// after that from 2 on. Free in both folders, so that the kept entry meets
// none that is still to be carried. A name too long for that to fit in a
// file name is cut short at the start of a character (a byte that does not
// continue a UTF-8 sequence), so that the kept name still says whose it
// was; a hidden name stays hidden. False when a name cannot be looked at
// (`stop` names it): one that may be taken is never used.
bool aside_name(const std::string& path, const std::string& from, std::string& aside, stop_t& stop) {
  const size_t sep = path.rfind('/') + 1;
  const std::string name = path.substr(sep);
  for (int n = 1;; ++n) {
    std::string suffix = ".previous-export";
    if (n > 1) suffix += "-" + std::to_string(n);
    size_t keep = std::min(name.size(), size_t{NAME_MAX} - suffix.size());
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    const std::string kept = name.substr(0, keep) + suffix;
    aside = path.substr(0, sep) + kept;
    unsigned here = 0, there = 0;
    if (!look(aside, here, stop) || !look(from + "/" + kept, there, stop)) return false;
    if (here == 0 && there == 0) return true;
  }
}

// Carries the previous package's entries from `from` into the new one at
// `to` (the table at the head of this file): the hidden entries at the top
// (`to` is the package folder `folder`), every entry below it. `keep_both`
// keeps a file the new one also has (recovery), where the swap lets the new
// build's file replace it. An entry kept beside another is logged before
// it moves. Each move is noted in `moved`. False at the first folder that
// cannot be listed, entry of either folder that cannot be looked at, or
// entry that does not move, with `stop` saying which and why.
bool carry_previous(const std::string& from, const std::string& to, const std::string& folder, bool keep_both,
                    std::vector<move_t>& moved, stop_t& stop) {
  std::vector<std::string> names;
  if (!entries(from, names, stop)) return false;
  for (const auto& name : names) {
    if (to == folder && !hidden(name)) continue;
    std::string src = from + "/" + name, dst = to + "/" + name;
    unsigned a = 0, b = 0;
    if (!look(src, a, stop) || !look(dst, b, stop)) return false;
    if (a == 0) continue;  // gone since the listing
    const bool clash = b != 0;
    if (clash && S_ISDIR(a) && S_ISDIR(b)) {
      if (!carry_previous(src, dst, folder, keep_both, moved, stop)) return false;
      continue;
    }
    if (clash && !keep_both && S_ISREG(a) && S_ISREG(b)) continue;  // goes with the previous package
    std::string kept;  // the entry's name in the package, when it is kept beside another
    if (clash) {
      const std::string beside = dst;
      kept = beside.substr(folder.size() + 1);
      if (!aside_name(beside, from, dst, stop)) return false;
      debug::log("Keeping the previous export's '" + kept + "' as '" + dst + "' beside '" + beside + "'.");
    }
    if (::rename(src.c_str(), dst.c_str()) != 0) {
      stop = kept.empty() ? stop_t{src, errno, stop_t::change, ""} : stop_t{kept, errno, stop_t::change, dst};
      return false;
    }
    moved.push_back({src, dst});
  }
  return true;
}

// What stands at a finished zip's name, of that mode (0: nothing), when it
// is not one ("" when it is, or nothing is there): only a regular file that
// libzip opens, its consistency checked, counts. False when the file could
// not be read to tell (`stop` names it).
bool not_a_zip(const std::string& path, unsigned mode, std::string& what, stop_t& stop) {
  what.clear();
  if (mode == 0) return true;
  if (!S_ISREG(mode)) {
    what = S_ISDIR(mode) ? "a folder" : S_ISLNK(mode) ? "a link" : "a special file";
    return true;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_file_create(path.c_str(), 0, -1, &error);
  ::zip* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (za) {
    zip_discard(za);  // and its source
  } else {
    zip_source_free(src);
    // Read or not opened: the system's error says nothing of what it holds.
    const int code = zip_error_code_zip(&error);
    int err = zip_error_system_type(&error) == ZIP_ET_SYS ? zip_error_code_system(&error) : 0;
    if (code == ZIP_ER_MEMORY) err = ENOMEM;
    if (err != 0 && (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_MEMORY))
      stop = {path, err, stop_t::look, ""};
    else
      what = "a file";
  }
  zip_error_fini(&error);
  return stop.where.empty();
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

// The warning for a step that stopped; `why` says what the step was for.
void stopped(const stop_t& stop, const std::string& why) {
  if (!stop.kept_as.empty())
    debug::w_log("Could not keep the previous export's '" + stop.where + "' as '" + stop.kept_as +
                 "': " + std::strerror(stop.err) + ".");
  else if (stop.kind == stop_t::list)
    debug::w_log("Could not list '" + stop.where + "' " + why + ": " + std::strerror(stop.err) + ".");
  else if (stop.kind == stop_t::look)
    debug::w_log("Could not look at '" + stop.where + "' " + why + ": " + std::strerror(stop.err) + ".");
  else
    unchangeable(stop.where, why, stop.err);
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
// in place yet. An export folder that cannot be listed hides that temporary,
// and a folder that cannot be looked at may be there: nothing more is
// removed then.
bool discard(const place_t& p, bool* found) {
  std::string zip = p.part + ".zip";
  stop_t stop;
  bool any = false;
  auto drop = [&](const std::string& path) {
    if (std::remove(path.c_str()) == 0)
      any = true;
    else if (errno != ENOENT && errno != ENOTDIR && stop.where.empty())
      stop = {path, errno, stop_t::change, ""};
  };
  drop(zip);
  size_t sep = zip.find_last_of('/');
  std::string exports = zip.substr(0, sep), zip_name = zip.substr(sep + 1);
  std::vector<std::string> names;
  stop_t s;
  unsigned mode = 0;
  if (entries(exports, names, s)) {
    for (const auto& name : names)
      if (zip_temporary(name, zip_name)) drop(exports + "/" + name);
    if (look(p.part, mode, s) && mode != 0) {
      any = true;
      remove_tree(p.part, s);
    }
  }
  if (stop.where.empty()) stop = s;
  if (found) *found = any;
  if (stop.where.empty()) return true;
  if (stop.kind == stop_t::change)
    debug::w_log("Could not remove '" + stop.where + "', left by an unfinished export: " + std::strerror(stop.err) +
                 ".");
  else
    stopped(stop, "to remove an unfinished export");
  return false;
}

recovery_e recover(const place_t& p) {
  const char* why = "to recover an interrupted export";
  const std::string zip = p.folder + ".zip", part_zip = p.part + ".zip";
  stop_t stop;
  unsigned old = 0, folder = 0, part = 0, zipped = 0;  // what stands at O, F, P and PZ
  auto blind = [&] {
    stopped(stop, why);
    return recovery_e::stuck;
  };
  if (!look(part_zip, zipped, stop)) return blind();
  std::string what;
  if (!not_a_zip(part_zip, zipped, what, stop)) return blind();
  if (!what.empty()) {
    debug::w_log("Could not recover '" + p.folder + "' from an interrupted export: '" + part_zip + "' is " + what +
                 ", not a zip an export finished.");
    return recovery_e::stuck;
  }
  if (!look(p.old, old, stop)) return blind();
  enum { nothing, restored, completed, removed } done = nothing;
  if (S_ISDIR(old)) {
    if (!look(p.folder, folder, stop)) return blind();
    if (folder == 0) {
      // Cut short after the previous package stepped aside.
      if (::rename(p.old.c_str(), p.folder.c_str()) != 0) {
        unchangeable(p.old, why, errno);
        return recovery_e::stuck;
      }
      done = restored;
    } else {
      // The new package in place beside the previous one stepped aside:
      // cut short after it took its place (its zip still to be put in place
      // when P is gone), or before the previous one was removed. The
      // previous one's entries still there, then the zip, then the previous
      // package goes.
      if (!look(p.part, part, stop)) return blind();
      const bool zip_left = !S_ISDIR(part) && zipped != 0;
      const char* how = zip_left ? why : "to remove the previous export";
      std::vector<move_t> moved;
      if (!carry_previous(p.old, p.folder, p.folder, true, moved, stop)) {
        stopped(stop, how);
        return recovery_e::stuck;
      }
      if (zip_left && ::rename(part_zip.c_str(), zip.c_str()) != 0) {
        unchangeable(zip, why, errno);
        return recovery_e::stuck;
      }
      if (!remove_tree(p.old, stop)) {
        stopped(stop, how);
        return recovery_e::stuck;
      }
      done = zip_left ? completed : removed;
    }
  } else if (zipped != 0) {
    // A first export cut short between putting its folder and its zip in place.
    if (!look(p.part, part, stop) || (!S_ISDIR(part) && !look(p.folder, folder, stop))) return blind();
    if (!S_ISDIR(part) && S_ISDIR(folder)) {
      if (::rename(part_zip.c_str(), zip.c_str()) != 0) {
        unchangeable(zip, why, errno);
        return recovery_e::stuck;
      }
      done = completed;
    }
  }
  if (done == restored)
    debug::log("Recovered '" + p.folder + "' from an interrupted export: its previous export is back in place.");
  else if (done == completed)
    debug::log("Recovered '" + p.folder + "' from an interrupted export: its new export is now complete.");
  else if (done == removed)
    debug::log("Removed the previous export of '" + p.folder + "', found stepped aside beside the new one.");
  // The package in place is whole from here on, whatever discard leaves.
  bool found = false;
  if (!discard(p, &found)) return recovery_e::kept;
  // The previous export back in place says the unfinished one is dropped.
  if (found && done != restored)
    debug::log("Discarded the unfinished export of '" + p.folder + "' that an interrupted export left.");
  return recovery_e::clean;
}

// Steps 3 to 8 of the table: the previous folder steps aside whole, the new
// one takes its name, the previous one's entries are carried into it, the
// new zip replaces the old, and the previous folder goes; a failed step is
// undone (u1 to u3).
swap_e replace_package(const place_t& p) {
  const char* why = "to put the new export in place";
  const std::string zip = p.folder + ".zip", part_zip = p.part + ".zip";
  stop_t stop;
  unsigned zip_mode = 0, folder = 0;
  if (!look(zip, zip_mode, stop) || !look(p.folder, folder, stop)) {
    stopped(stop, why);
    return swap_e::kept;
  }
  // What would refuse the zip's rename is found before the folder changes.
  if (S_ISDIR(zip_mode)) {
    unwritable(zip, EISDIR);
    return swap_e::kept;
  }
  // A link at the package folder's name is no package: it goes, never what
  // it points at.
  if (S_ISLNK(folder) && ::unlink(p.folder.c_str()) != 0) {
    unchangeable(p.folder, why, errno);
    return swap_e::kept;
  }
  const bool had = S_ISDIR(folder);
  if (had && (!changeable(p.folder, true, stop) || !remove_tree(p.old, stop))) {
    stopped(stop, why);
    return swap_e::kept;
  }
  std::vector<move_t> carried;  // entries moved from the previous folder
  // Undoes the steps taken, in reverse, up to the first undo step that
  // fails: that leaves what a kill there would, for the next export's
  // recover(), with a line saying what stands.
  auto undo = [&](bool placed) {
    std::string what;
    int err = 0;
    for (auto m = carried.rbegin(); m != carried.rend() && what.empty(); ++m)
      if (::rename(m->to.c_str(), m->from.c_str()) != 0) what = m->to, err = errno;
    if (what.empty() && placed && ::rename(p.folder.c_str(), p.part.c_str()) != 0) what = p.folder, err = errno;
    if (!what.empty()) {
      debug::w_log("Could not undo putting the new export of '" + p.folder + "' in place ('" + what +
                   "': " + std::strerror(err) + "): the new export stands there, its zip as '" + part_zip +
                   "', and the next export completes it.");
      return swap_e::unfinished;
    }
    if (had && ::rename(p.old.c_str(), p.folder.c_str()) != 0) {
      debug::w_log("Could not put the previous export of '" + p.folder + "' back in place ('" + p.old +
                   "': " + std::strerror(errno) + "): it stands as '" + p.old +
                   "', and the next export puts it back.");
      return swap_e::unfinished;
    }
    return swap_e::kept;
  };
  if (had && ::rename(p.folder.c_str(), p.old.c_str()) != 0) {
    unchangeable(p.folder, why, errno);
    return swap_e::kept;
  }
  if (::rename(p.part.c_str(), p.folder.c_str()) != 0) {
    unwritable(p.folder, errno);
    return undo(false);
  }
  if (had && !carry_previous(p.old, p.folder, p.folder, false, carried, stop)) {
    // What the previous package's folder holds is named where the player
    // sees it, there.
    if (stop.kept_as.empty() && stop.where.compare(0, p.old.size(), p.old) == 0 &&
        (stop.where.size() == p.old.size() || stop.where[p.old.size()] == '/'))
      stop.where = p.folder + stop.where.substr(p.old.size());
    stopped(stop, why);
    return undo(true);
  }
  if (::rename(part_zip.c_str(), zip.c_str()) != 0) {
    unwritable(zip, errno);
    return undo(true);
  }
  if (had && !remove_tree(p.old, stop)) stopped(stop, "to remove the previous export");
  return swap_e::placed;
}

}  // namespace pimlo::file
