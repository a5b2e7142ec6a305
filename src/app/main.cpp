// The process entry: runs Orvelin on the window shell this build was
// configured with. Command-line arguments are ignored.

#include "app/startup.h"
#include "shell/native_platform.h"

namespace orvelin_lib {
int run() {
    orvelin::app::StartupOptions options;
    options.name_thread = orvelin::shell::name_current_thread;
    return orvelin::app::run(
        [](const orvelin::identity::AppContext& context) {
            return orvelin::shell::make_native_platform(
                {.application_id = context.config.identifier,
                 .application_name = context.package.name,
                 .application_url = context.application_url()});
        },
        options);
}
}  // namespace orvelin_lib

namespace orvelin {
int main() { return orvelin_lib::run(); }
}  // namespace orvelin

int main() { return orvelin::main(); }
