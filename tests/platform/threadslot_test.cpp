// A thread slot hands its object back and forth and releases what it cannot
// hold exactly once: an object released while the slot still points at it
// would be released again when the thread ends.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "xu/threadslot.h"

namespace {

struct Kept {
  int released = 0;
};

void countRelease(Kept* object) { ++object->released; }

xu::ThreadSlot<Kept, &countRelease> slot;

}  // namespace

TEST(ThreadSlot, KeepsOneObjectAndReleasesOthersOnce) {
  struct Case {
    const char* what;
    int keeps;         // the first object kept this many times
    bool keepsSecond;  // then another object kept as well
    int firstReleased;
    int secondReleased;
  };
  const std::vector<Case> cases = {
      {"kept once", 1, false, 0, 0},
      {"kept again while held", 2, false, 0, 0},
      {"kept three times", 3, false, 0, 0},
      {"another kept while one is held", 1, true, 0, 1},
      {"kept again, then another", 2, true, 0, 1},
  };
  for (const Case& c : cases) {
    Kept first;
    Kept second;
    for (int i = 0; i < c.keeps; ++i) slot.keep(&first);
    if (c.keepsSecond) slot.keep(&second);
    EXPECT_EQ(first.released, c.firstReleased) << c.what;
    EXPECT_EQ(second.released, c.secondReleased) << c.what;
    EXPECT_EQ(slot.take(), &first) << c.what;
    EXPECT_EQ(slot.take(), nullptr) << c.what;
  }
}

TEST(ThreadSlot, AThreadsObjectIsReleasedOnceWhenItEnds) {
  Kept first;
  std::thread user([&first] {
    slot.keep(&first);
    slot.keep(&first);
  });
  user.join();
  EXPECT_EQ(first.released, 1);
}
