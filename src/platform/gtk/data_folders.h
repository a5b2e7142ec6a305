#pragma once

// The folders the web engine writes to, checked before it starts. Its
// sandbox cannot start on a home that is full or read-only, and then takes
// the whole process down with a trap; finding out here turns that into a
// start-up failure that names the folder and the system's reason.

#include <string>
#include <vector>

#include "base/result.h"

namespace orvelin::gtk {

struct EngineFolder {
    std::string path;
    std::string role;  // how a report names it: "website data folder", ...
    bool create = true;  // made with its parents when missing
};

// Makes every folder that is missing and may be made (mode 0700, parents
// included) and checks that each is a folder. The first failure is returned:
// "cannot create the website data folder /home/u/.local/share/x: No space
// left on device".
Result<void> make_engine_folders(const std::vector<EngineFolder>& folders);
// Checks that a block can be written in each folder, without leaving
// anything in it: "cannot write in the website cache folder ...: Read-only
// file system".
Result<void> check_engine_folders(const std::vector<EngineFolder>& folders);

// The folders of the engine with these website data and cache folders: the
// two themselves, and the runtime folder where its sandbox writes (the
// session's own, never made here; without one, the toolkit's fallback).
std::vector<EngineFolder> engine_folders(const std::string& data_directory,
                                         const std::string& cache_directory);

}  // namespace orvelin::gtk
