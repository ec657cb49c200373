#pragma once
// ShownLog: names a category in the level list while it lives, at level 4,
// so its information messages are shown (a personal category's are not by
// default), then sets it back to warnings.
#include <string>
#include <utility>

#include "xu/log.h"

struct ShownLog {
  explicit ShownLog(std::string name) : name(std::move(name)) { xu::log::setLevel(this->name, xu::log::LogLevel_Info); }
  ~ShownLog() { xu::log::setLevel(name, xu::log::LogLevel_Warning); }
  ShownLog(const ShownLog&) = delete;
  ShownLog& operator=(const ShownLog&) = delete;
  const std::string name;
};
