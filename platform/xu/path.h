#pragma once
// Data paths of the middleware stand-in: where installed and user data files
// are found.
//
// Search order (first match wins):
//   1. the user data folder: $VANTOREX_USER_DATA_DIR, else $XDG_DATA_HOME/vantorex,
//      else <home>/.local/share/vantorex, the home folder being $HOME or,
//      when that is unset or empty, the account's in the password database;
//      with neither there is no user data folder (never a shared one): it is
//      left out of the search and `userWritableDataPath` answers empty;
//   2. each installed data folder: the folders of $VANTOREX_DATA_DIRS
//      (colon-separated) when set, else the project's own data/ folder
//      (the source tree's, so the build tree runs without installing), then
//      <sdkPrefix>/share/vantorex.
// A file of application A named F is looked up as <folder>/A/F; an empty
// application looks up <folder>/F.
//
// Tests replace the folders with `setUserDataFolder`, `setDataFolders` and
// `setSdkPrefix`; `resetFolders` restores the defaults.
#include <string>
#include <vector>

namespace xu {
namespace path {

// Full path of the first existing data file or folder <folder>/<application>/<file>,
// searching the user folder first unless excludeUserWritable; empty when none exists.
std::string findData(const std::string& application, const std::string& file,
                     bool excludeUserWritable = false);

// The data folders in search order, each with "/<application>" appended when
// the application is not empty.
std::vector<std::string> dataPaths(const std::string& application = std::string(),
                                   bool excludeUserWritable = false);

// The user-writable data folder, or a file in it: <user>/<application>/<file>
// (empty parts are left out); empty when there is no user data folder, and
// a caller then writes nothing. Nothing is created.
std::string userWritableDataPath(const std::string& application, const std::string& file);

// The installation prefix (the folder that holds share/, bin/...).
std::string sdkPrefix();

void setUserDataFolder(const std::string& folder);
void setDataFolders(const std::vector<std::string>& folders);
void setSdkPrefix(const std::string& prefix);
void resetFolders();

}  // namespace path
}  // namespace xu
