#pragma once

// The folders the web engine writes to, checked before it starts. Its
// sandbox cannot start on a home that is full or read-only, and then takes
// the whole process down with a trap; finding out here turns that into a
// start-up failure that names the folder and the system's reason.

#include <string>
#include <vector>

#include "base/result.h"
#include "platform/gtk/folder_path.h"
#include "shell/platform.h"

namespace orvelin::gtk {

struct EngineFolder {
    std::string path;
    std::string role;  // how a report names it: "website data folder", ...
    bool create = true;  // made with its parents when missing
    // The user's own: owned by the user, and nobody else may write in it.
    bool private_to_user = true;
};

// Makes every folder that is missing and may be made (mode 0700, parents
// included) and opens each, checking that it is a folder, and that a private
// one is the user's alone and so is the way to it (folder_path.h): another
// user who owns it or a folder on the way, or may write in one, could put
// cookies and scripts there for the engine to trust. The handles are in the
// order of `folders`. The first failure is returned: "cannot create the
// website data folder /home/u/.local/share/x: No space left on device",
// "cannot use the website cache folder /x: it belongs to another user",
// "cannot use the website data folder /x/y: other users can write in the
// folder /x".
Result<std::vector<FolderHandle>> make_engine_folders(const std::vector<EngineFolder>& folders);
// Checks that a block can be written in each folder (opened by
// make_engine_folders), without leaving anything in it: "cannot write in the
// website cache folder ...: Read-only file system".
Result<void> check_engine_folders(const std::vector<EngineFolder>& folders,
                                  const std::vector<FolderHandle>& handles);

// The folders of the engine with these website data and cache folders: the
// two themselves, and the runtime folder where its sandbox writes (the
// session's own, never made here; without one, the toolkit's fallback).
std::vector<EngineFolder> engine_folders(const std::string& data_directory,
                                         const std::string& cache_directory);

// Where an application's website data and caches go: <identifier> in the
// user's data and cache homes, as GLib finds them (XDG_DATA_HOME and
// XDG_CACHE_HOME, else under the home folder). Without a home folder (no
// HOME and no entry in the user database) there is no place that is the
// user's own, and that is the failure: never a shared folder such as /tmp.
Result<shell::WebDataLocations> web_data_locations(const std::string& identifier);

}  // namespace orvelin::gtk
