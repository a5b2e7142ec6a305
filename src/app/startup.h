#pragma once

// The program's entry path: builds the application context on its own
// thread, builds the application on the main thread and runs the loop.
// Every start-up failure is fatal: a report on standard error, status 101.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "identity/context.h"
#include "shell/platform.h"

namespace orvelin::app {

inline constexpr int kFatalStatus = 101;
inline constexpr size_t kContextThreadStack = 0x800000;  // 8 MiB
inline constexpr const char* kContextThreadName = "generated bridge context creation";

// Failures a test can force at the start-up steps. (A window that cannot be
// created is forced through the platform, which is injected anyway.)
struct StartupFaults {
    std::optional<std::string> entropy;         // the invoke key cannot be made
    std::optional<std::string> thread_spawn;    // the context thread cannot start
    std::optional<std::string> context;         // the context thread fails
    std::optional<std::string> build;           // building the application fails
};

struct StartupOptions {
    StartupFaults faults;
    // Builds the context; defaults to the compiled-in one.
    std::function<Result<identity::AppContext>()> build_context;
    // Names the calling thread (shell::name_current_thread); the context
    // thread calls it first thing. None: threads stay unnamed.
    std::function<void(const std::string&)> name_thread;
};

// Runs the whole program on `platform`; returns the exit status of a normal
// end. Fatal failures end the process with status 101 and never return.
int run(shell::Platform& platform, const StartupOptions& options = {});

// The same, with the window shell made from the context when the application
// is built; a shell that cannot be made (null) is a fatal failure.
using PlatformFactory =
    std::function<std::unique_ptr<shell::Platform>(const identity::AppContext&)>;
int run(const PlatformFactory& make_platform, const StartupOptions& options = {});

// Writes a fatal report for `thread` and exits with status 101.
[[noreturn]] void fatal(std::string_view thread, std::string_view message);

}  // namespace orvelin::app
