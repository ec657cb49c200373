// PointerIndex: numbers in order of first addition, per (pointer, tag), kept
// across the table's growth.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/pointerindex.h"

using ZE::Dialog::PointerIndex;

TEST(PointerIndexTest, NumbersPairsInOrderAcrossGrowth) {
  PointerIndex index;
  std::vector<int> cells(5000);
  bool added = false;
  EXPECT_EQ(index.find(&cells[0]), -1);
  // Every cell twice, under two tags: 10000 numbers, each handed out once.
  for (int round = 0; round < 2; ++round)
    for (int tag = 0; tag < 2; ++tag)
      for (size_t i = 0; i < cells.size(); ++i) {
        const int number = index.add(&cells[i], tag, added);
        EXPECT_EQ(added, round == 0);
        ASSERT_EQ(number, tag * 5000 + static_cast<int>(i));
      }
  EXPECT_EQ(index.size(), 10000);
  EXPECT_EQ(index.find(&cells[42], 1), 5042);
  EXPECT_FALSE(index.contains(&cells[42], 2));
  // A null pointer is a key like any other.
  EXPECT_EQ(index.add(nullptr, added), 10000);
  EXPECT_TRUE(added);
  EXPECT_EQ(index.find(nullptr), 10000);
}

TEST(PointerIndexTest, ClearForgetsEveryPairAndNumbersAfreshWhateverItsRoom) {
  // A few pairs keep the room for the next walk; many give it back. Either
  // way no pair of an earlier walk may be found again.
  std::vector<int> cells(5000);
  for (const size_t walked : {size_t{1}, size_t{10}, size_t{5000}}) {
    SCOPED_TRACE(walked);
    PointerIndex index;
    bool added = false;
    for (size_t i = 0; i < walked; ++i) index.add(&cells[i], 3, added);
    index.clear();
    EXPECT_EQ(index.size(), 0);
    EXPECT_FALSE(index.contains(&cells[0], 3));
    EXPECT_FALSE(index.contains(&cells[walked - 1], 3));
    // The next walk numbers from 0 again, in its own order, the pairs of
    // the earlier walk included.
    for (size_t i = 0; i < 20; ++i) {
      ASSERT_EQ(index.add(&cells[cells.size() - 1 - i], 3, added), static_cast<int>(i));
      EXPECT_TRUE(added);
    }
    EXPECT_EQ(index.add(&cells[0], 3, added), 20);
    EXPECT_TRUE(added);
  }
}
