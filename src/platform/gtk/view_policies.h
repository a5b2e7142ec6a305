#pragma once

// What a web view lets its pages do beyond the page itself: any site may be
// loaded, but nothing opens a second window or saves a download; script
// dialogs answer at once without showing anything; there is no inspector.

#include <webkit2/webkit2.h>

#include <vector>

#include "platform/gtk/signal_connection.h"

namespace orvelin::gtk {

// Connects the policies to `view` for as long as the connections live.
void connect_view_policies(WebKitWebView* view, std::vector<SignalConnection>& connections);

}  // namespace orvelin::gtk
