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

// A name counts as a number only when it is that number's own decimal text,
// of at most 19 digits (so one past it still fits 64 bits).
TEST(Names, PlainNumbersAreTheNumbersOwnText) {
  struct {
    const char* name;
    bool plain;
    uint64_t n;
  } cases[] = {
      {"0", true, 0},
      {"7", true, 7},
      {"9999999999999999999", true, 9999999999999999999u},
      {"10000000000000000000", false, 0},
      {"18446744073709551615", false, 0},
      {"", false, 0},
      {"00", false, 0},
      {"07", false, 0},
      {"-0", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1x", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t n = 12345;
    EXPECT_EQ(pimlo::names::plain_number(c.name, n), c.plain);
    if (c.plain) {
      EXPECT_EQ(n, c.n);
    }
  }
}
