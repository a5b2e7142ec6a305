/*
 * Carries the process from launch to the running loop in a fixed order: invoke key, context,
 * platform, application, loop. The context is built on a second thread that the main thread waits
 * for, then lent to the platform factory and finally moved into the application. A failed step
 * reports on standard error and ends the process there, so each later step can use the earlier
 * results unchecked.
 */
#include "app/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/application.h"
#include "base/entropy.h"
#include "base/z85.h"

namespace orvelin::app {

namespace {

// The launch's invoke key: 16 bytes of entropy, Z85-encoded (20 characters).
Result<std::string> make_invoke_key(const StartupFaults& faults) {
    if (faults.entropy) return make_error(*faults.entropy);
    std::array<uint8_t, 16> bytes{};
    if (auto filled = fill_random(bytes.data(), bytes.size()); !filled) return filled.error();
    // Z85 turns every 4 bytes into 5 characters and needs a length divisible by 4; 16 bytes meet
    // that, so the result is dereferenced without a test.
    return *z85_encode(bytes);
}

// Shared by the two threads without a lock: the main thread fills `options` before the thread
// starts and reads `result` after joining it.
struct ContextJob {
    const StartupOptions* options = nullptr;
    std::optional<Result<identity::AppContext>> result;
};

void* build_context_thread(void* argument) {
    auto* job = static_cast<ContextJob*>(argument);
    if (job->options->name_thread) job->options->name_thread(std::string(kContextThreadName));
    const auto& faults = job->options->faults;
    if (faults.context) {
        job->result.emplace(make_error(*faults.context));
    } else {
        job->result.emplace(job->options->build_context ? job->options->build_context()
                                                        : identity::build_context());
    }
    if (!job->result->has_value()) {
        // The thread's own report comes first; the main thread then adds its line.
        std::string report = "thread '" + std::string(kContextThreadName) +
                             "' failed to build the application context: " + job->result->error().text + "\n";
        std::fputs(report.c_str(), stderr);
    }
    return nullptr;
}

// Runs the context build on a thread with exactly 8 MiB of stack.
Result<identity::AppContext> build_context_on_thread(const StartupOptions& options) {
    if (options.faults.thread_spawn)
        fatal("main", "unable to create thread with 8MiB stack: " + *options.faults.thread_spawn);

    // The job can live in this stack frame because the join below holds the function until the
    // thread has finished with it.
    ContextJob job;
    job.options = &options;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread{};
    // The pthread calls return their error number instead of setting errno, so one `status`
    // carries the first failure, and a refused stack size skips the creation.
    if (status == 0) status = pthread_create(&thread, &attributes, build_context_thread, &job);
    pthread_attr_destroy(&attributes);
    if (status != 0) fatal("main", std::string("unable to create thread with 8MiB stack: ") + std::strerror(status));
    pthread_join(thread, nullptr);

    if (!job.result || !job.result->has_value()) {
        std::fputs("the generated Bridge `Context` panicked during creation\n", stderr);
        std::fflush(stderr);
        _exit(kFatalStatus);  // at once: no unwinding, no clean-up
    }
    return std::move(*job.result);
}

}  // namespace

// The shared path behind both public overloads. A non-null `given` is borrowed and the factory is
// not called; with null, the factory makes the platform and this function owns it.
int run(const PlatformFactory& make_platform,
        const StartupOptions& options, shell::Platform* given);

void fatal(std::string_view thread, std::string_view message) {
    std::string report = "thread '" + std::string(thread) + "' stopped Orvelin: " + std::string(message) + "\n";
    std::fputs(report.c_str(), stderr);
    // _exit does not promise to flush stdio, so the report is flushed by hand first.
    std::fflush(stderr);
    _exit(kFatalStatus);
}

int run(shell::Platform& platform, const StartupOptions& options) {
    return run([](const identity::AppContext&) { return std::unique_ptr<shell::Platform>(); },
               options, &platform);
}

int run(const PlatformFactory& make_platform,
        const StartupOptions& options) {
    return run(make_platform, options, nullptr);
}

int run(const PlatformFactory& make_platform,
        const StartupOptions& options, shell::Platform* given) {
    auto invoke_key = make_invoke_key(options.faults);
    if (!invoke_key) fatal("main", "failed to generate the launch's invoke key: " + invoke_key.error().text);

    identity::AppContext context = *build_context_on_thread(options);

    // Declared before `app` so that it is destroyed after it: the application keeps a reference to
    // the platform until its own end.
    std::unique_ptr<shell::Platform> owned;
    if (!given) {
        owned = make_platform(context);
        if (!owned) fatal("main", "error while running Orvelin desktop: failed to open a display");
        given = owned.get();
    }
    shell::Platform& platform = *given;

    // The context is moved from here on, which is why the factory has to read it earlier. A forced
    // fault skips the build and moves nothing.
    auto app = options.faults.build ? Result<std::unique_ptr<Application>>(make_error(*options.faults.build))
                                    : Application::build(std::move(context), platform, std::move(*invoke_key));
    if (!app) fatal("main", "error while running Orvelin desktop: " + app.error().text);

    (*app)->set_setup_failure_handler([](const Error& error) { fatal("main", "Failed to setup app: " + error.text); });
    return (*app)->run();
}

}  // namespace orvelin::app
