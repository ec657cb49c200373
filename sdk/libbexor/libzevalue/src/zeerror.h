#pragma once
// ZEError: the one exception type of the value library and of the dialog code.
// Its text is composed once from two name parts and a description:
//   "\t" first (when not empty), "::" second (when not empty), "\n\t" description.
// The dialog code passes (operation, "ZEDialog", message); the value library
// passes ("ZEValue", operation, details). File and line are accepted for the
// caller's convenience and never appear in the text.
#include <stdexcept>
#include <string>

namespace ZE {

class ZEError : public std::runtime_error {
public:
  ZEError();
  ZEError(const std::string& first, const std::string& second, const std::string& description,
          const char* file = nullptr, int line = 0);

  static std::string compose(const std::string& first, const std::string& second,
                             const std::string& description);
};

}  // namespace ZE
