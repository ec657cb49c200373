#pragma once
// Test helper: makes a locale global for a scope: a decimal comma and grouped
// digits, as a host program's national locale has (none may be installed here).
#include <locale>
#include <string>

class CommaLocale {
public:
  CommaLocale() : previous(std::locale::global(std::locale(std::locale::classic(), new Punct))) {}
  ~CommaLocale() { std::locale::global(previous); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

private:
  struct Punct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::locale previous;
};
