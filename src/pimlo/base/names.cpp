// The first-free-name index: the plain decimal names a table holds, kept as
// runs of taken numbers. A name entering joins or bridges its neighbours, a
// name leaving splits its run, and the first free number is the end of the
// run that holds the starting number, plus one. No globals: each table
// (surfaces in gfx, fonts in gfx/text, sounds in audio) keeps its own index.
#include "pimlo/base/names.h"

#include <iterator>

#include "pimlo/base/bytes.h"

namespace pimlo::names {

bool plain_number(const std::string& name, uint64_t& n) {
  // The number's own text: digits only, no leading zero. At most 19 digits,
  // so that one past any taken number still fits 64 bits.
  if (name.empty() || name[0] < '0' || name[0] > '9' || (name[0] == '0' && name.size() > 1)) return false;
  uint64_t v = 0;
  size_t end = 0;
  if (!bytes::parse_dec(name, 0, 9999999999999999999u, &v, &end) || end != name.size()) return false;
  n = v;
  return true;
}

void numbered_t::take(const std::string& name) {
  uint64_t n;
  if (!plain_number(name, n)) return;
  auto next = runs.upper_bound(n);
  if (next != runs.begin()) {
    auto prev = std::prev(next);
    if (prev->second >= n) return;
    if (prev->second + 1 == n) {
      prev->second = n;
      if (next != runs.end() && next->first == n + 1) {
        prev->second = next->second;
        runs.erase(next);
      }
      return;
    }
  }
  uint64_t last = n;
  if (next != runs.end() && next->first == n + 1) {
    last = next->second;
    runs.erase(next);
  }
  runs[n] = last;
}

void numbered_t::free(const std::string& name) {
  uint64_t n;
  if (!plain_number(name, n)) return;
  auto it = runs.upper_bound(n);
  if (it == runs.begin()) return;
  --it;
  if (it->second < n) return;
  uint64_t first = it->first, last = it->second;
  runs.erase(it);
  if (first < n) runs[first] = n - 1;
  if (n < last) runs[n + 1] = last;
}

uint64_t numbered_t::first_free(uint64_t from) const {
  auto next = runs.upper_bound(from);
  if (next == runs.begin()) return from;
  auto prev = std::prev(next);
  return prev->second >= from ? prev->second + 1 : from;
}

}  // namespace pimlo::names
