#pragma once

// The application context: built once by the context thread at start-up, then
// moved to the main thread and owned by the application for the whole run.

#include <memory>

#include "acl/authority.h"
#include "base/result.h"
#include "identity/config.h"
#include "identity/content_store.h"
#include "identity/icon.h"
#include "identity/package_info.h"

namespace orvelin::identity {

struct AppContext {
    Config config;
    PackageInfo package;
    const Image* default_icon = nullptr;  // compiled in; lives for the whole process
    ContentStore content;
    std::unique_ptr<acl::Authority> authority;

    // The hosted application's URL as text; empty when the frontend is not a URL.
    std::string application_url() const;
};

// Builds the whole context from compiled-in data. The three URL parses and the
// version parse are checked; a failure is returned.
Result<AppContext> build_context();

}  // namespace orvelin::identity
