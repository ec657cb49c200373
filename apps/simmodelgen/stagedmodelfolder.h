#pragma once
// StagedModelFolder: where a generated model is written and loaded before it
// replaces the model of <root>/<language>/model/.
//
// The staging root is a temporary folder inside the target folder (so a move
// never crosses file systems); the model is written to folder(), which is
// <stagingRoot()>/<language>/model/, the layout setModel reads. Only
// moveIntoPlace touches the target's model files; the staging root and all in
// it are removed with the object, whatever happened. Paths are the file
// system's bytes, never decoded (a root's name need not be text).
#include <string>

class StagedModelFolder {
public:
  StagedModelFolder(const std::string& root, const std::string& language);
  StagedModelFolder(const StagedModelFolder&) = delete;
  StagedModelFolder& operator=(const StagedModelFolder&) = delete;
  ~StagedModelFolder();

  // False, with a message on standard error, when the folders cannot be made.
  bool create();
  const std::string& stagingRoot() const { return stagingRoot_; }
  const std::string& folder() const { return folder_; }
  const std::string& target() const { return target_; }
  // Renames each model file over the target's; false, with a message on
  // standard error, when one cannot be moved.
  bool moveIntoPlace() const;

private:
  std::string language_, target_;
  // Empty until `create` has made them.
  std::string stagingRoot_, folder_;
};
