// The first free decimal name, checked against a plain set of the names a
// table holds, over random arrivals and departures.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "pimlo/base/names.h"

using pimlo::names::numbered_t;

TEST(Names, FirstFreeNameFollowsTheTableOverRandomChanges) {
  numbered_t numbers;
  std::set<std::string> names;
  auto first_free = [&](uint64_t from) {
    while (names.count(std::to_string(from))) ++from;
    return from;
  };
  std::mt19937 rng(7);
  // Names that are not plain decimal never count as taken.
  for (const char* odd : {"01", "-1", "+2", "a", "", "1x", "99999999999999999999"}) numbers.take(odd);
  for (int step = 0; step < 4000; ++step) {
    std::string name = std::to_string(rng() % 40);
    if (rng() % 3 == 0) {
      names.erase(name);
      numbers.free(name);
    } else {
      names.insert(name);
      numbers.take(name);
    }
    for (uint64_t from : {0u, 1u, 17u}) ASSERT_EQ(numbers.first_free(from), first_free(from)) << "step " << step;
  }
}
