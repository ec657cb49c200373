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
