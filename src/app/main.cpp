// The process entry: runs Orvelin on the GTK + WebKitGTK window shell.
// Command-line arguments are ignored.

#include "app/startup.h"
#include "platform/gtk/gtk_platform.h"

namespace orvelin_lib {
int run() {
    return orvelin::app::run([](const orvelin::identity::AppContext& context) {
        return orvelin::gtk::make_gtk_platform({.application_id = context.config.identifier});
    });
}
}  // namespace orvelin_lib

namespace orvelin {
int main() { return orvelin_lib::run(); }
}  // namespace orvelin

int main() { return orvelin::main(); }
