#include "xu/logstream.h"

#include <cstring>

namespace xu {
namespace log {

std::string qualifiedFunction(const char* prettyFunction) {
  if (!prettyFunction) return std::string();
  const std::string text(prettyFunction);
  // The parameter list starts at the first '(' outside template brackets that
  // does not belong to an operator name such as "operator()".
  std::string::size_type open = std::string::npos;
  int angle = 0;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<') ++angle;
    else if (c == '>' && angle > 0) --angle;
    else if (c == '(' && angle == 0) {
      if (i >= 8 && text.compare(i - 8, 8, "operator") == 0) { ++i; continue; }
      open = i;
      break;
    }
  }
  std::string::size_type end = open == std::string::npos ? text.size() : open;
  // The name starts after the last blank outside template brackets.
  std::string::size_type begin = 0;
  angle = 0;
  for (std::string::size_type i = end; i-- > 0;) {
    char c = text[i];
    if (c == '>') ++angle;
    else if (c == '<' && angle > 0) --angle;
    else if ((c == ' ' || c == '*' || c == '&') && angle == 0) {
      begin = i + 1;
      break;
    }
  }
  return text.substr(begin, end - begin);
}

}  // namespace log
}  // namespace xu
