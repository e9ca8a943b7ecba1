// The first free decimal name of a table of named objects ("1", "2", ... for
// surfaces and fonts, "0", "1", ... for sounds), found without trying every
// name before it: the table's plain decimal names are kept as runs.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace pimlo::names {

struct numbered_t {
  // Runs of taken numbers, first -> last, disjoint and not touching.
  std::map<uint64_t, uint64_t> runs;

  // Called as a name enters or leaves the table; names that are not plain
  // decimal (no sign, no leading zero) are ignored.
  void take(const std::string& name);
  void free(const std::string& name);
  // The lowest number from `from` on that no name of the table holds.
  uint64_t first_free(uint64_t from) const;
  void clear() { runs.clear(); }
};

// A name in plain decimal and its number.
bool plain_number(const std::string& name, uint64_t& n);

}  // namespace pimlo::names
