// The GTK back end as the program's native platform.

#include "shell/native_platform.h"

#include <pthread.h>

#include "platform/gtk/gtk_platform.h"

namespace orvelin::shell {

std::unique_ptr<Platform> make_native_platform(const NativePlatformOptions& options) {
    return gtk::make_gtk_platform({.application_id = options.application_id,
                                   .application_name = options.application_name,
                                   .application_url = options.application_url});
}

void name_current_thread(const std::string& name) {
    // Linux keeps at most 15 bytes of a thread's name; longer ones are refused.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace orvelin::shell
