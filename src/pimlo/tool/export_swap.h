// How an export puts a new package in the place of the previous one so that
// a kill at any moment leaves one of them whole, and how the next export puts
// right what such a kill left. The table of what may stand on disk, and what
// each combination means, heads export_swap.cpp. Only the exporter
// (export.cpp) includes this header; main thread only.
#pragma once
#include <cstddef>
#include <string>

#include "pimlo/file/file.h"

namespace pimlo::file {

// The names one target's package goes by in the export folder. The package
// is built at `part` (its zip at part + ".zip"), under a hidden name; the
// previous package steps aside to `old` while the new one takes its place.
struct place_t {
  std::string folder;  // <exports>/<package><suffix>
  std::string part;    // <exports>/.<package><suffix>.part
  std::string old;     // part + ".old"
};
place_t place_of(const std::string& exports, const std::string& package, const std::string& suffix);

// The characters libzip's temporary file for a zip adds after the zip's name
// and a dot: the longest name an export makes.
constexpr size_t zip_temp_tail = 6;

// One export at a time writes into an export folder, and only while it
// holds this lock, which the system lets go when its process ends however it
// ends: what a package's hidden names hold when the lock is taken was left
// by an export that is over. False when another export holds it. (Where no
// lock can be had at all, as on a file system without locks, the export
// goes on unguarded.)
bool lock_exports(const std::string& exports, fd_t& lock);

// What recover() left of one target's package.
enum class recovery_e {
  clean,  // put right, or nothing to put right: the target may be exported
  kept,   // put right, but what an unfinished build left beside it could not
          // be discarded (a warning says why): the package in place (or none,
          // for a first export) stands whole, and is left as it is
  stuck,  // could not be put right (a warning says why): left as it is
};

// Puts right what an export cut short left of one target's package (or the
// previous package stepped aside beside the new one), before anything else
// is written there, with a line saying what it did. A target it does not
// leave clean is not exported.
recovery_e recover(const place_t& p);

// Drops a package that was being built (its folder, its zip and libzip's
// temporary for it); `found` tells whether any of them was there. False,
// with a warning naming what stayed and why, when something could not be
// removed, or could not be seen (the export folder not listed, the build's
// folder not looked at).
bool discard(const place_t& p, bool* found = nullptr);

// What replace_package left in the package's place.
enum class swap_e {
  placed,      // the new package, folder and zip
  kept,        // the previous package as it was, or none for a first export:
               // nothing was tried (what would refuse was found first), or a
               // step failed and was undone; the exporter also gives it for a
               // build that failed, which was never swapped
  unfinished,  // a step failed and so did its undo: what a kill there leaves
               // stands, with a warning saying what; the next export's
               // recover() puts it right
};

// Puts a whole new package (built at p.part, its zip beside it) in the place
// of the previous one. A previous package that cannot be listed, looked at
// or changed, or a step that fails, leaves it as it was, with a warning,
// unless its undo fails too.
swap_e replace_package(const place_t& p);

}  // namespace pimlo::file
