/*
 * Stages a model inside its target folder: create makes the target and a unique staging root in
 * it, the model is written to folder(), moveIntoPlace renames each model file over the target's,
 * and the destructor removes the staging root.
 */
#include "stagedmodelfolder.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "modelfiles.h"

StagedModelFolder::StagedModelFolder(const std::string& root, const std::string& language)
    : language_(language), target_(root + "/" + language + "/model/") {}

// Nothing was made when create failed before mkdtemp; errors of the removal are ignored.
StagedModelFolder::~StagedModelFolder() {
  if (stagingRoot_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(stagingRoot_, ignored);
}

// The folders are made by the path's bytes: a root's name need not be text,
// and no decoding into a QString gives such bytes back.
bool StagedModelFolder::create() {
  std::error_code error;
  std::filesystem::create_directories(target_, error);
  if (error || !std::filesystem::is_directory(target_, error)) {
    std::cerr << "cannot create the model folder " << target_ << "\n";
    return false;
  }
  const std::filesystem::path pattern =
      std::filesystem::absolute(target_ + ".simmodelgen-XXXXXX", error).lexically_normal();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.native().begin(), pattern.native().end());
  name.push_back('\0');
  if (!error && ::mkdtemp(name.data())) stagingRoot_ = name.data();
  folder_ = stagingRoot_ + "/" + language_ + "/model/";
  // Skipped when mkdtemp failed; the check below then reports the failure.
  if (!stagingRoot_.empty()) std::filesystem::create_directories(folder_, error);
  if (stagingRoot_.empty() || error) {
    std::cerr << "cannot create a temporary folder in " << target_ << "\n";
    return false;
  }
  return true;
}

bool StagedModelFolder::moveIntoPlace() const {
  // Stops at the first file that cannot be renamed; the files moved before it stay in the target.
  for (const std::string& name : modelFileNames()) {
    std::error_code error;
    std::filesystem::rename(folder_ + name, target_ + name, error);
    if (error) {
      std::cerr << "cannot move " << folder_ << name << " to " << target_ << name << ": " << error.message() << "\n";
      return false;
    }
  }
  return true;
}
