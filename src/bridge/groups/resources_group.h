#pragma once

// The resources command group: lets the page release a native object it holds
// by id, whichever table it lives in.

#include <memory>

#include "bridge/command_group.h"

namespace orvelin::bridge {

std::unique_ptr<CommandGroup> make_resources_group();

}  // namespace orvelin::bridge
