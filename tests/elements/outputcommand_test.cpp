// Output commands: constructors, argument access and shared children.
#include <gtest/gtest.h>

#include "elements/outputcommand.h"

using namespace ZE::Dialog;

namespace {

// A default command has type 0 and empty parts everywhere.
TEST(OutputCommandTest, Constructors) {
  const OutputCommand none;
  EXPECT_EQ(none.getType(), 0);
  EXPECT_TRUE(none.getArguments().isEmpty());
  EXPECT_TRUE(none.getSourceText().isEmpty());
  EXPECT_TRUE(none.getAuxText().isEmpty());
  EXPECT_TRUE(none.getChildren().isEmpty());

  const OutputCommand empty(1, QString());
  // One empty string is still stored as one argument, so the list has one entry rather than none.
  EXPECT_EQ(empty.getArguments(), QStringList(QString()));

  const OutputCommand binding(34, QStringList{"name", "value"});
  EXPECT_EQ(binding.getType(), 34);
  EXPECT_EQ(binding.getArgument(1), QStringLiteral("value"));
}

// An index outside the list, on either side, gives an empty string rather than failing.
TEST(OutputCommandTest, ArgumentOutsideTheListIsEmpty) {
  const OutputCommand text(1, QStringLiteral("hi"));
  EXPECT_EQ(text.getArgument(0), QStringLiteral("hi"));
  EXPECT_TRUE(text.getArgument(1).isEmpty());
  EXPECT_TRUE(text.getArgument(-1).isEmpty());
  EXPECT_TRUE(OutputCommand().getArgument(0).isEmpty());
}

// The list constructor always makes a group, type 79, with no arguments. Copies share the child
// objects, so the copy's children survive deleting the original.
TEST(OutputCommandTest, GroupSharesChildrenWithCopies) {
  EXPECT_EQ(OutputCommand(QList<OutputCommand>()).getType(), 79);
  EXPECT_TRUE(OutputCommand(QList<OutputCommand>()).getChildren().isEmpty());

  OutputCommand* group = new OutputCommand(
      QList<OutputCommand>{OutputCommand(1, QStringLiteral("a")), OutputCommand(3, QStringLiteral("c"))});
  EXPECT_EQ(group->getType(), 79);
  EXPECT_TRUE(group->getArguments().isEmpty());
  const OutputCommand copy(*group);
  EXPECT_EQ(copy.getChildPointers().at(0).get(), group->getChildPointers().at(0).get());
  delete group;
  const QList<OutputCommand> children = copy.getChildren();
  ASSERT_EQ(children.size(), 2);
  EXPECT_EQ(children[0].getArgument(0), QStringLiteral("a"));
  EXPECT_EQ(children[1].getType(), 3);
}

}  // namespace
