/*
 * Pins the exact what() text of ZEError: a tab and the first name when it is non-empty, "::" and
 * the second name when that is non-empty, then a newline, a tab and the description. The file and
 * line never appear, copies keep the text, and a default error reads "ZEError".
 */
#include <gtest/gtest.h>

#include "zeerror.h"

TEST(ZEError, TextLayout) {
  struct Case { const char* first; const char* second; const char* description; const char* text; };
  const Case cases[] = {
      {"ZEValue", "xAssertArraySize", "try to use a Int like an array", "\tZEValue::xAssertArraySize\n\ttry to use a Int like an array"},
      {"", "", "message", "\n\tmessage"},
      {"", "ZEDialog", "m", "::ZEDialog\n\tm"},
      {"Parser", "", "m", "\tParser\n\tm"},
      {"getConcept", "ZEDialog", "", "\tgetConcept::ZEDialog\n\t"},
  };
  for (const Case& c : cases) {
    ZE::ZEError error(c.first, c.second, c.description, "somefile.cpp", 42);
    EXPECT_STREQ(error.what(), c.text);
    EXPECT_EQ(std::string(error.what()).find("somefile"), std::string::npos);
    ZE::ZEError copy(error);
    EXPECT_STREQ(copy.what(), c.text);
  }
  EXPECT_STREQ(ZE::ZEError().what(), "ZEError");
}
