/* The start-up timeline's probe: a library preloaded (LD_PRELOAD) into the
 * measured program, never linked into it. It wraps the calls that mark the
 * steps of a start-up (the toolkit initialised, the web context made, the
 * session bus, the engine's processes spawned, the page's load asked, the
 * window shown, spelling set up) and writes one line per call to the file
 * named by ORVELIN_TIMELINE_FILE:
 *
 *     <CLOCK_MONOTONIC seconds> TAB <step> TAB <phase: call or return> TAB <detail>
 *         TAB <the process's resident set then, KiB>
 *         TAB <CPU time of the main thread so far, ms; -1 on another thread>
 *
 * The same clock as Python's time.monotonic(), so the driver lays these
 * beside its own times. Both programs of the benchmark (orvelin and the bare
 * program) run unchanged under it: the figures of the one and of the other,
 * and of an older build, come from the same probe.
 *
 * It takes itself out of the environment at once, so that the engine's
 * helper processes (which see another file system inside the sandbox) run
 * without it.
 *
 * With ORVELIN_PROBE_SANDBOX=off it also turns the engine's sandbox off
 * whatever the program asks: a measurement of what the sandbox costs, never
 * a way to run the program.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <enchant.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static int out_fd = -1;
static int sandbox_off = 0;

/* The resident set in KiB, from the second field of /proc/self/statm. */
static long resident_kib(void)
{
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    long size = 0, resident = 0;
    if (sscanf(text, "%ld %ld", &size, &resident) != 2)
        return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

static void mark(const char* step, const char* phase, const char* detail)
{
    if (out_fd < 0)
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long rss = resident_kib();
    double cpu_ms = -1;
    if (gettid() == getpid()) {
        struct timespec used;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        cpu_ms = used.tv_sec * 1e3 + used.tv_nsec / 1e6;
    }
    char line[1024];
    int n = snprintf(line, sizeof line, "%lld.%09ld\t%s\t%s\t%s\t%ld\t%.2f\n", (long long)now.tv_sec,
                     now.tv_nsec, step, phase, detail ? detail : "", rss, cpu_ms);
    if (n > (int)sizeof line - 1)
        n = (int)sizeof line - 1;
    if (n > 0 && write(out_fd, line, (size_t)n) < 0) {
        /* Nothing to do: a lost line shows as a missing step. */
    }
}

__attribute__((constructor)) static void start(void)
{
    const char* path = getenv("ORVELIN_TIMELINE_FILE");
    if (path && *path)
        out_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    const char* sandbox = getenv("ORVELIN_PROBE_SANDBOX");
    sandbox_off = sandbox && strcmp(sandbox, "off") == 0;
    unsetenv("LD_PRELOAD");
    unsetenv("ORVELIN_TIMELINE_FILE");
    unsetenv("ORVELIN_PROBE_SANDBOX");
    mark("libraries loaded", "return", NULL);
}

/* The wrapped function, found once. */
#define NEXT(name)                                                                             \
    static __typeof__(name)* next_##name = NULL;                                               \
    if (!next_##name)                                                                          \
        next_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

/* What a spawned command is: the engine's programs are named by their path,
 * under the sandbox as arguments of bwrap. */
static void describe_argv(const char* const* argv, char* out, size_t size)
{
    out[0] = '\0';
    const char* kinds[] = {"WebKitWebProcess", "WebKitNetworkProcess", "xdg-dbus-proxy", NULL};
    for (const char* const* arg = argv; arg && *arg; ++arg)
        for (const char** kind = kinds; *kind; ++kind)
            if (strstr(*arg, *kind)) {
                snprintf(out, size, "%s", *kind);
                return;
            }
    if (argv && argv[0]) {
        const char* base = strrchr(argv[0], '/');
        snprintf(out, size, "%s", base ? base + 1 : argv[0]);
    }
}

gboolean gtk_init_check(int* argc, char*** argv)
{
    NEXT(gtk_init_check);
    mark("toolkit", "call", NULL);
    gboolean up = next_gtk_init_check(argc, argv);
    mark("toolkit", "return", NULL);
    return up;
}

void gtk_init(int* argc, char*** argv)
{
    NEXT(gtk_init);
    mark("toolkit", "call", NULL);
    next_gtk_init(argc, argv);
    mark("toolkit", "return", NULL);
}

WebKitWebContext* webkit_web_context_new_with_website_data_manager(WebKitWebsiteDataManager* manager)
{
    NEXT(webkit_web_context_new_with_website_data_manager);
    mark("context", "call", NULL);
    WebKitWebContext* context = next_webkit_web_context_new_with_website_data_manager(manager);
    mark("context", "return", NULL);
    return context;
}

void webkit_web_context_set_sandbox_enabled(WebKitWebContext* context, gboolean enabled)
{
    NEXT(webkit_web_context_set_sandbox_enabled);
    next_webkit_web_context_set_sandbox_enabled(context, sandbox_off ? FALSE : enabled);
}

GtkWidget* webkit_web_view_new(void)
{
    /* The bare program's web view makes the default context. */
    NEXT(webkit_web_view_new);
    mark("context", "call", "default, with the web view");
    GtkWidget* view = next_webkit_web_view_new();
    mark("context", "return", "default, with the web view");
    return view;
}

void webkit_web_context_set_spell_checking_languages(WebKitWebContext* context, const gchar* const* languages)
{
    NEXT(webkit_web_context_set_spell_checking_languages);
    mark("spelling languages set", "call", languages && languages[0] ? languages[0] : NULL);
    next_webkit_web_context_set_spell_checking_languages(context, languages);
    mark("spelling languages set", "return", NULL);
}

EnchantBroker* enchant_broker_init(void)
{
    NEXT(enchant_broker_init);
    mark("spelling broker", "call", NULL);
    EnchantBroker* broker = next_enchant_broker_init();
    mark("spelling broker", "return", NULL);
    return broker;
}

EnchantDict* enchant_broker_request_dict(EnchantBroker* broker, const char* tag)
{
    NEXT(enchant_broker_request_dict);
    mark("spelling dictionary", "call", tag);
    EnchantDict* dict = next_enchant_broker_request_dict(broker, tag);
    mark("spelling dictionary", "return", tag);
    return dict;
}

GDBusConnection* g_bus_get_sync(GBusType type, GCancellable* cancellable, GError** error)
{
    NEXT(g_bus_get_sync);
    mark("bus connection", "call", type == G_BUS_TYPE_SESSION ? "session" : "other");
    GDBusConnection* bus = next_g_bus_get_sync(type, cancellable, error);
    mark("bus connection", "return", type == G_BUS_TYPE_SESSION ? "session" : "other");
    return bus;
}

gboolean g_application_register(GApplication* application, GCancellable* cancellable, GError** error)
{
    NEXT(g_application_register);
    mark("bus name", "call", NULL);
    gboolean registered = next_g_application_register(application, cancellable, error);
    mark("bus name", "return", NULL);
    return registered;
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri)
{
    NEXT(webkit_web_view_load_uri);
    mark("load asked", "call", uri);
    next_webkit_web_view_load_uri(view, uri);
    mark("load asked", "return", uri);
}

GSubprocess* g_subprocess_launcher_spawnv(GSubprocessLauncher* launcher, const gchar* const* argv, GError** error)
{
    NEXT(g_subprocess_launcher_spawnv);
    char what[128];
    describe_argv(argv, what, sizeof what);
    mark("spawn", "call", what);
    GSubprocess* process = next_g_subprocess_launcher_spawnv(launcher, argv, error);
    mark("spawn", "return", what);
    return process;
}

GSubprocess* g_subprocess_newv(const gchar* const* argv, GSubprocessFlags flags, GError** error)
{
    NEXT(g_subprocess_newv);
    char what[128];
    describe_argv(argv, what, sizeof what);
    mark("spawn", "call", what);
    GSubprocess* process = next_g_subprocess_newv(argv, flags, error);
    mark("spawn", "return", what);
    return process;
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    NEXT(posix_spawn);
    char what[128];
    describe_argv((const char* const*)argv, what, sizeof what);
    mark("process", "call", what);
    return next_posix_spawn(pid, path, actions, attributes, argv, envp);
}

pid_t fork(void)
{
    NEXT(fork);
    mark("process", "call", "fork");
    return next_fork();
}

void gtk_window_present(GtkWindow* window)
{
    NEXT(gtk_window_present);
    mark("window shown", "call", "present");
    next_gtk_window_present(window);
    mark("window shown", "return", "present");
}

void gtk_widget_show_all(GtkWidget* widget)
{
    NEXT(gtk_widget_show_all);
    int toplevel = GTK_IS_WINDOW(widget);
    if (toplevel)
        mark("window shown", "call", "show all");
    next_gtk_widget_show_all(widget);
    if (toplevel)
        mark("window shown", "return", "show all");
}

void gtk_main(void)
{
    NEXT(gtk_main);
    mark("main loop", "call", NULL);
    next_gtk_main();
}

void g_main_loop_run(GMainLoop* loop)
{
    /* The session bus's worker thread runs a loop of its own. */
    NEXT(g_main_loop_run);
    static int first = 1;
    if (first && gettid() == getpid()) {
        first = 0;
        mark("main loop", "call", NULL);
    }
    next_g_main_loop_run(loop);
}

WebKitWebsiteDataManager* webkit_website_data_manager_new(const gchar* first_option_name, ...)
{
    /* The options are passed on as a property list. */
    va_list options;
    va_start(options, first_option_name);
    mark("data manager", "call", NULL);
    WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new_valist(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, first_option_name, options));
    va_end(options);
    mark("data manager", "return", NULL);
    return manager;
}

GtkSettings* gtk_settings_get_default(void)
{
    /* The first call makes the settings and loads the theme. */
    NEXT(gtk_settings_get_default);
    static int first = 1;
    if (!first)
        return next_gtk_settings_get_default();
    first = 0;
    mark("toolkit settings", "call", NULL);
    GtkSettings* settings = next_gtk_settings_get_default();
    mark("toolkit settings", "return", NULL);
    return settings;
}

GtkWidget* gtk_window_new(GtkWindowType type)
{
    NEXT(gtk_window_new);
    mark("window made", "call", NULL);
    GtkWidget* window = next_gtk_window_new(type);
    mark("window made", "return", NULL);
    return window;
}
