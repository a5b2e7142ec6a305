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

// A shared folder (the runtime folder), opened as its path says.
int open_shared(const std::string& path, FolderHandle& handle) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    handle = FolderHandle(fd);
    return 0;
}

std::string home_folder() {
    const char* home = g_get_home_dir();
    return home ? home : "";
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

// Writes one block in the open folder and takes it away again: 0 or the
// errno. A nameless file where the file system has them, so nothing ever
// shows in the folder; elsewhere a named one, removed at once.
int probe_write(int folder) {
    int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        int error = write_block(fd);
        ::close(fd);
        return error;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = ".write-check-" + std::to_string(g_random_int());
        fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        int error = write_block(fd);
        ::close(fd);
        ::unlinkat(folder, name.c_str(), 0);
        return error;
    }
    return EEXIST;
}

}  // namespace

Result<std::vector<FolderHandle>> make_engine_folders(const std::vector<EngineFolder>& folders) {
    std::vector<FolderHandle> handles;
    for (const auto& folder : folders) {
        if (folder.path.empty() || folder.path[0] != '/')
            return make_error("the " + folder.role + " `" + folder.path + "` is not an absolute path");
        if (folder.create) {
            if (int error = make_folders(folder.path); error != 0)
                return make_error("cannot create the " + folder.role + " " + folder.path + ": " + reason(error));
        }
        FolderHandle handle;
        if (folder.private_to_user) {
            auto opened = open_private_folder(folder.path, home_folder(), ::geteuid());
            if (!opened) return make_error("cannot use the " + folder.role + " " + folder.path + ": " + opened.error().text);
            handle = std::move(*opened);
        } else if (int error = open_shared(folder.path, handle); error != 0) {
            return make_error("cannot use the " + folder.role + " " + folder.path + ": " + reason(error));
        }
        handles.push_back(std::move(handle));
    }
    return handles;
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

Result<void> check_engine_folders(const std::vector<EngineFolder>& folders,
                                  const std::vector<FolderHandle>& handles) {
    for (size_t i = 0; i < folders.size() && i < handles.size(); ++i) {
        const EngineFolder& folder = folders[i];
        if (int error = probe_write(handles[i].fd()); error != 0)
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
