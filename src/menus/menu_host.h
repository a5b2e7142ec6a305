#pragma once

// The menu host is one of the back end's interfaces and lives with them, in
// shell/menu_host.h. This older name stays only while gtk_platform.cpp still
// spells Platform::menu_host's type with it; both go together.

#include "shell/menu_host.h"

namespace orvelin::menus {

using MenuHost = shell::MenuHost;

}  // namespace orvelin::menus
