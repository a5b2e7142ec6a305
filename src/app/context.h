#pragma once

// The application context: built once by the context thread at start-up, then
// moved to the main thread and owned by the application for the whole run.

#include <memory>

#include "acl/authority.h"
#include "app/config.h"
#include "app/content_store.h"
#include "app/icon.h"
#include "app/package_info.h"
#include "base/result.h"

namespace orvelin::app {

struct AppContext {
    Config config;
    PackageInfo package;
    const Image* default_icon = nullptr;  // compiled in; lives for the whole process
    ContentStore content;
    std::unique_ptr<acl::Authority> authority;
};

// Builds the whole context from compiled-in data. The three URL parses and the
// version parse are checked; a failure is returned.
Result<AppContext> build_context();

}  // namespace orvelin::app
