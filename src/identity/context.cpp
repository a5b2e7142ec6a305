/*
 * Assembles the application context from compiled-in parts one after another, so the first part
 * that fails ends the build and its error is returned instead.
 */
#include "identity/context.h"

namespace orvelin::identity {

Result<AppContext> build_context() {
    AppContext context;
    ORVELIN_TRY(context.config, compiled_config());
    ORVELIN_TRY(context.package, compiled_package_info());
    context.default_icon = &default_window_icon();
    ORVELIN_TRY(context.authority, acl::Authority::compiled());
    return context;
}

std::string AppContext::application_url() const {
    const Url* url = config.app_url();
    return url ? url->serialize() : std::string();
}

}  // namespace orvelin::identity
