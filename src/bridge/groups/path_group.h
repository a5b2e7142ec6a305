#pragma once

// The path command group: path arithmetic and the system's base directories.

#include <memory>
#include <string>

#include "bridge/command_group.h"
#include "bridge/groups/directories.h"

namespace orvelin::bridge {

// `identifier` is the application identifier that the per-application
// directories end in; `platform` chooses the directory table.
std::unique_ptr<CommandGroup> make_path_group(std::string identifier, DirectoryPlatform platform,
                                              std::shared_ptr<const Environment> environment);

}  // namespace orvelin::bridge
