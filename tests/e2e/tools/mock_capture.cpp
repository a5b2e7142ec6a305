// The program as it is, but with the engine's stand-in camera and microphone,
// so that the end-to-end tests can ask for them on a machine that has none.

#include "app/startup.h"
#include "identity/context.h"
#include "platform/gtk/gtk_platform.h"

int main() {
    return orvelin::app::run([](const orvelin::identity::AppContext& context) {
        return orvelin::gtk::make_gtk_platform(
            {.application_id = context.config.identifier,
             .application_name = context.package.name,
             .application_url = context.application_url(),
             .mock_capture_devices = true});
    });
}
