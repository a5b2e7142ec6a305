// The program as it is, but with page calls going to the "ipc" scheme first
// (and from there to the message transport), as on a back end whose engine
// cannot answer posted messages: the end-to-end tests run every carrier with it.

#include "app/startup.h"
#include "identity/context.h"
#include "platform/gtk/gtk_platform.h"

int main() {
    return orvelin::app::run([](const orvelin::identity::AppContext& context) {
        return orvelin::gtk::make_gtk_platform(
            {.application_id = context.config.identifier,
             .application_name = context.package.name,
             .application_url = context.application_url(),
             .answer_call_messages = false});
    });
}
