#include <gtest/gtest.h>

#include "parser/error.h"
#include "parser/parsedcommand.h"
#include "parser/parseerrorlist.h"

using ZE::Dialog::Error;
using ZE::Dialog::ParsedCommand;
using ZE::Dialog::ParseErrorList;

TEST(ParsedCommand, ConstructorsAndArguments) {
  const ParsedCommand empty;
  EXPECT_TRUE(empty.getName().isEmpty());
  EXPECT_EQ(empty.argumentCount(), 0);
  EXPECT_EQ(empty.getPosition(), -1);
  EXPECT_EQ(empty.getLine(), -1);

  const ParsedCommand one("word", "hello", 47, 3);
  ASSERT_EQ(one.argumentCount(), 1);
  EXPECT_EQ(one.getArgument(0), "hello");
  EXPECT_EQ(one.getPosition(), 47);
  EXPECT_EQ(one.getLine(), 3);
  // An index past the end answers the empty text instead of reading past the list.
  EXPECT_EQ(one.getArgument(1), QString());
  EXPECT_EQ(empty.getArgument(0), QString());

  const ParsedCommand many("predicate", QStringList{"likes", "tea", "coffee"}, -1, -1);
  EXPECT_EQ(many.argumentCount(), 3);
  EXPECT_EQ(many.getArgument(2), "coffee");

  // The argument in place answers as the copy does, the record's own text
  // inside the range and the null text outside it.
  for (const ParsedCommand* record : {&empty, &one, &many})
    for (int i = -1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(record->argumentAt(i), record->getArgument(i));
      EXPECT_EQ(record->argumentAt(i).isNull(), record->getArgument(i).isNull());
      if (i >= 0 && i < record->argumentCount()) {
        EXPECT_EQ(&record->argumentAt(i), &record->arguments.at(i));
      }
    }
}

TEST(Error, MessageCopyAndSetters) {
  Error error("first", "token", 5, 2);
  error.setMessage("second");
  error.setPosition(7);
  error.setLine(9);
  EXPECT_EQ(error.getMessage(), "second");
  EXPECT_EQ(error.getInitialMessage(), "first");
  EXPECT_EQ(error.getText(), "token");
  EXPECT_EQ(error.getPosition(), 7);
  EXPECT_EQ(error.getLine(), 9);

  const Error copy = error;
  EXPECT_EQ(copy.getMessage(), "second");
  EXPECT_EQ(copy.getInitialMessage(), "first");

  const Error blank;
  EXPECT_TRUE(blank.getMessage().isEmpty());
  EXPECT_EQ(blank.getPosition(), 0);
  EXPECT_EQ(blank.getLine(), -1);
}

TEST(ParseErrorList, PendingErrorLifecycle) {
  ParseErrorList list;
  EXPECT_EQ(list.getPosition(), -2);
  EXPECT_EQ(list.commitError(), -2);
  EXPECT_EQ(list.errorCount(), 0);

  list.setError("real", "tok", 12, 2);
  EXPECT_EQ(list.getLastMessage(), "real");
  // Position -1 leaves the last message alone, yet the text is committed.
  list.setError("unplaced", "other", -1, 4);
  EXPECT_EQ(list.getLastMessage(), "real");
  EXPECT_EQ(list.commitError(), -1);
  ASSERT_EQ(list.errorCount(), 1);
  EXPECT_EQ(list.getErrors()[0].getMessage(), "unplaced");
  EXPECT_EQ(list.getErrors()[0].getText(), "other");
  EXPECT_EQ(list.getErrors()[0].getLine(), 4);
  EXPECT_TRUE(list.getToken().isEmpty());
  EXPECT_EQ(list.getText(), "unplaced");

  list.clearPending();
  EXPECT_EQ(list.commitError(), -2);
  EXPECT_EQ(list.errorCount(), 1);
  EXPECT_EQ(list.errorsText(), "unplaced\n");

  ParseErrorList fresh;
  fresh.setError("only pending", "x", 3, 1);
  EXPECT_EQ(fresh.errorsText(), "only pending");
  fresh.clear();
  EXPECT_EQ(fresh.getPosition(), -2);
  EXPECT_TRUE(fresh.errorsText().isEmpty());
}

TEST(ParseErrorList, StartOfTokenCountsLinesAndCharacters) {
  struct Case {
    const char* source;
    int position;
    int line;
    int column;
  };
  const Case cases[] = {
      {"%script a\nb\n", 1, 1, 1},          // a block at the very start of the text
      {"x\n  %script a\nb\n", 5, 2, 3},    // a block starting inside a later line
      {"\xC3\xA9\n\xC3\xA9 %m\n", 7, 2, 3},  // characters, not bytes
      {"abc", 0, 1, 1},                       // positions before the text stay on it
  };
  for (const Case& c : cases) {
    int line = -1;
    int column = -1;
    ParseErrorList::startOfToken(QByteArray(c.source), c.position, line, column);
    EXPECT_EQ(line, c.line) << c.source;
    EXPECT_EQ(column, c.column) << c.source;
  }
}

TEST(ParseErrorList, FormatErrorsComputesTheColumn) {
  struct Case {
    const char* source;
    int position;
    int line;
    int column;
  };
  const Case cases[] = {
      {"topic: ~t ()\n", 5, 1, 5},          // line 1: the position itself
      {"012345678\nab\n", 11, 2, 1},        // first character after the only newline
      {"a\nb\nc\nxyz\n", 7, 4, 1},          // after several newlines
      {"a\nb\n", 9, -1, 9},                 // no line: keeps the position
      {"topic: ~t ()\n\n", 14, 3, 0},       // end of input: the token is the last newline
      {"x\n\xC3\xA9t\xC3\xA9 )\n", 9, 2, 5},  // columns count characters, not bytes
  };
  for (const Case& c : cases) {
    ParseErrorList list;
    list.setError("raw", ")", c.position, c.line);
    list.commitError();
    list.formatErrors(QString::fromUtf8(c.source));
    ASSERT_EQ(list.errorCount(), 1);
    const Error error = list.getErrors()[0];
    EXPECT_EQ(error.getPosition(), c.column) << c.source;
    EXPECT_EQ(error.getLine(), c.line);
    EXPECT_EQ(error.getText(), ")");
    EXPECT_EQ(error.getMessage(), QString(" unexpected \")\" at line %1 (character %2) ")
                                      .arg(c.line)
                                      .arg(c.column));
  }
}
