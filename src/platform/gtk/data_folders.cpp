#include "platform/gtk/data_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <array>
#include <cerrno>
#include <string>

namespace orvelin::gtk {

namespace {

std::string reason(int error) { return g_strerror(error); }

// Makes `path` and its missing parents: 0 or the errno of the failure.
int make_folders(const std::string& path) {
    return g_mkdir_with_parents(path.c_str(), 0700) == 0 ? 0 : errno;
}

int is_folder(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Why a folder (a link is followed: its target is what the engine uses) is
// not the user's alone; empty when it is.
std::string not_private(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return reason(errno);
    if (info.st_uid != ::geteuid()) return "it belongs to another user";
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return "other users can write in it";
    return {};
}

bool has_home() {
    if (const char* home = g_getenv("HOME"); home && *home) return true;
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir && *entry->pw_dir;
}

int write_block(int fd) {
    static const std::array<char, 4096> block{};
    size_t written = 0;
    while (written < block.size()) {
        ssize_t n = ::write(fd, block.data() + written, block.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        written += size_t(n);
    }
    return 0;
}

// Writes one block in `folder` and takes it away again: 0 or the errno. A
// nameless file where the file system has them, so nothing ever shows in the
// folder; elsewhere a named one, removed at once.
int probe_write(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        int error = write_block(fd);
        ::close(fd);
        return error;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    std::string name = folder + "/.write-check-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = write_block(fd);
    ::close(fd);
    ::unlink(name.c_str());
    return error;
}

}  // namespace

Result<void> make_engine_folders(const std::vector<EngineFolder>& folders) {
    for (const auto& folder : folders) {
        if (folder.path.empty() || folder.path[0] != '/')
            return make_error("the " + folder.role + " `" + folder.path + "` is not an absolute path");
        int error = folder.create ? make_folders(folder.path) : is_folder(folder.path);
        if (error != 0)
            return make_error("cannot " + std::string(folder.create ? "create" : "use") + " the " +
                              folder.role + " " + folder.path + ": " + reason(error));
        if (!folder.private_to_user) continue;
        if (std::string why = not_private(folder.path); !why.empty())
            return make_error("cannot use the " + folder.role + " " + folder.path + ": " + why);
    }
    return {};
}

Result<shell::WebDataLocations> web_data_locations(const std::string& identifier) {
    // GLib falls back to "/" for a home it cannot find.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const char* value = g_getenv(variable);
        if ((!value || !*value) && !has_home())
            return make_error("cannot find a home folder: HOME is not set and the user database has no entry "
                              "for user id " + std::to_string(::getuid()));
    }
    g_autofree char* data = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
    g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
    return shell::WebDataLocations{data, cache};
}

Result<void> check_engine_folders(const std::vector<EngineFolder>& folders) {
    for (const auto& folder : folders) {
        if (int error = probe_write(folder.path); error != 0)
            return make_error("cannot write in the " + folder.role + " " + folder.path + ": " + reason(error));
    }
    return {};
}

std::vector<EngineFolder> engine_folders(const std::string& data_directory,
                                         const std::string& cache_directory) {
    std::vector<EngineFolder> folders{{data_directory, "website data folder"},
                                      {cache_directory, "website cache folder"}};
    // The sandbox writes its start-up report there: on a full one it dies
    // with a trap before the first page. The session makes XDG_RUNTIME_DIR;
    // without it the toolkit uses the user's cache folder, which may be made.
    const char* session_runtime = g_getenv("XDG_RUNTIME_DIR");
    bool from_session = session_runtime && *session_runtime;
    // Shared with the rest of the session: not the application's own.
    folders.push_back({g_get_user_runtime_dir(), "runtime folder", !from_session, false});
    return folders;
}

}  // namespace orvelin::gtk
