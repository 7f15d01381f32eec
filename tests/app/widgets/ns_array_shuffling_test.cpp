/*
 * Checks the shuffling helpers partly by exact properties and partly by counting many random
 * draws. The statistical tests set bounds so wide that a fair shuffle practically never fails
 * them. The rest holds for every draw: the same elements come back, the input of the copying form
 * stays as it was, and an index stays under its bound.
 */
#include "app/widgets/ns_array_shuffling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(ShufflingTest, EveryOrderOfThreeIsEquallyLikely) {
  // 6000 draws: each of the 6 orders is expected 1000 times (standard
  // deviation about 29); 800 to 1200 leaves about seven deviations.
  const std::vector<int> items = {1, 2, 3};
  std::map<std::vector<int>, int> counts;
  for (int i = 0; i < 6000; ++i) ++counts[shuffledArray(items)];
  EXPECT_EQ(counts.size(), 6u);
  for (const auto& [order, count] : counts) {
    EXPECT_GE(count, 800) << order[0] << order[1] << order[2];
    EXPECT_LE(count, 1200) << order[0] << order[1] << order[2];
  }
}

// With 400 fair draws each outcome is expected 200 times, with a standard deviation of 10, so a
// count of 100 lies ten deviations away.
TEST(ShufflingTest, TwoElementsAreNotAlwaysReversed) {
  int kept = 0, swapped = 0;
  for (int i = 0; i < 400; ++i) {
    std::vector<std::string> pair = {"a", "b"};
    shuffle(pair);
    (pair[0] == "a" ? kept : swapped)++;
  }
  EXPECT_GT(kept, 100);
  EXPECT_GT(swapped, 100);
}

TEST(ShufflingTest, OneAndNoElements) {
  std::vector<int> one = {7};
  shuffle(one);
  EXPECT_EQ(one, std::vector<int>{7});
  std::vector<int> none;
  shuffle(none);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(shuffledArray(none).empty());
}

TEST(ShufflingTest, KeypadDigitsArePermutedAndTheOriginalKept) {
  const std::vector<std::string> digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  auto copy = digits;
  bool changed = false;
  // One draw may leave the digits in order, with a chance of 1 in 10!, so a change is asked of the
  // twenty draws together and not of each.
  for (int i = 0; i < 20; ++i) {
    auto scrambled = shuffledArray(copy);
    EXPECT_EQ(copy, digits);
    changed = changed || scrambled != digits;
    // Sorting brings back the starting list only if no digit was lost or doubled.
    std::sort(scrambled.begin(), scrambled.end());
    EXPECT_EQ(scrambled, digits);
  }
  EXPECT_TRUE(changed);
}

TEST(ShufflingTest, RandomIndexStaysBelowTheBound) {
  for (std::size_t bound :
       {std::size_t{1}, std::size_t{2}, std::size_t{10}, std::size_t{1} << 40}) {
    for (int i = 0; i < 50; ++i) EXPECT_LT(shuffleRandomIndex(bound), bound);
  }
}

}  // namespace
