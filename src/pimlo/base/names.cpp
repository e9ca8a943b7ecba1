// Runs of taken decimal names: a name entering joins or bridges its
// neighbours, a name leaving splits its run, and the first free number is
// the end of the run that holds the starting number, plus one.
#include "pimlo/base/names.h"

#include <iterator>

namespace pimlo::names {

bool plain_number(const std::string& name, uint64_t& n) {
  // 19 digits always fit 64 bits.
  if (name.empty() || name.size() > 19 || (name[0] == '0' && name.size() > 1)) return false;
  n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint64_t(c - '0');
  }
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
