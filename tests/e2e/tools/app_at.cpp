// The program as it is, for another hosted application URL, given as the
// only argument: the end-to-end tests run it for an https address under
// host names and a certificate authority of their own, as the program is
// used in production, while the e2e build's own URL is plain http on
// loopback.

#include <cstdio>
#include <string>

#include "app/startup.h"
#include "identity/config.h"
#include "identity/context.h"
#include "platform/gtk/gtk_platform.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s APPLICATION_URL\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    orvelin::app::StartupOptions options;
    options.build_context = [url]() -> orvelin::Result<orvelin::identity::AppContext> {
        auto context = orvelin::identity::build_context();
        if (!context) return context.error();
        auto config = orvelin::identity::make_config(url, context->config.identifier);
        if (!config) return config.error();
        context->config = std::move(*config);
        return context;
    };
    return orvelin::app::run(
        [](const orvelin::identity::AppContext& context) {
            return orvelin::gtk::make_gtk_platform({.application_id = context.config.identifier,
                                                    .application_name = context.package.name,
                                                    .application_url = context.application_url()});
        },
        options);
}
