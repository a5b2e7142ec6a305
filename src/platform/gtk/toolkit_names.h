#pragma once

// What GTK and the desktop's icon theme call the menu model's accelerators
// and named icons. The model (shell/accelerator.h, shell/native_icons.h)
// stays the same on every system; these names are this back end's alone.

#include <string>
#include <string_view>

#include "shell/accelerator.h"
#include "shell/native_icons.h"

namespace orvelin::gtk {

// The notation of gtk_accelerator_parse: Command is mapped to Control first,
// then "<Control><Shift><Alt>" and the key's keysym name, letters in lower
// case ("<Control><Shift>k", "F11", "<Alt>Page_Up").
std::string gtk_accelerator_string(const shell::Accelerator& accelerator);

// The icon-theme name for a named icon: a freedesktop or Adwaita name of
// similar meaning, or kGenericIconName where the desktop has none.
std::string_view freedesktop_icon_name(shell::NativeIcon icon);

inline constexpr std::string_view kGenericIconName = "applications-other";

}  // namespace orvelin::gtk
