/*
 * Builds each exception's text once, in the constructor, through compose; the default
 * constructor's text is just the class name, and the file and line arguments are dropped unused.
 */
#include "zeerror.h"

namespace ZE {

ZEError::ZEError() : std::runtime_error("ZEError") {}

ZEError::ZEError(const std::string& first, const std::string& second, const std::string& description,
                 const char* /*file*/, int /*line*/)
    : std::runtime_error(compose(first, second, description)) {}

std::string ZEError::compose(const std::string& first, const std::string& second,
                             const std::string& description) {
  std::string text;
  if (!first.empty()) text += "\t" + first;
  if (!second.empty()) text += "::" + second;
  text += "\n\t";
  text += description;
  return text;
}

}  // namespace ZE
