#include "platform/gtk/folder_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace orvelin::gtk {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

std::string reason(int error) { return std::strerror(error); }

bool owned_by(const struct stat& info, uid_t user) { return info.st_uid == user || info.st_uid == 0; }

// Why a folder on the way is not safe, or empty: it belongs to the user or
// root, and only they may write in it, unless its sticky bit keeps others
// from renaming what is not theirs.
std::string unsafe_on_the_way(const struct stat& info, uid_t user, const std::string& path) {
    if (!owned_by(info, user)) return "the folder " + path + " belongs to another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX))
        return "other users can write in the folder " + path;
    return {};
}

// Why the folder itself is not the user's alone, or empty.
std::string not_private(const struct stat& info, uid_t user) {
    if (info.st_uid != user) return "it belongs to another user";
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return "other users can write in it";
    return {};
}

// Pushes the parts of `path` so that its first is on top.
void push_parts(std::vector<std::string>& stack, const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) stack.push_back(std::move(*it));
}

std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> stack;
    push_parts(stack, path);
    return {stack.rbegin(), stack.rend()};
}

// The real path of `path`, each link on the way checked: it and the folder
// it is in must be safe, or it could be pointed elsewhere after the check.
Result<std::string> resolve(const std::string& path, uid_t user) {
    std::vector<std::string> todo;
    push_parts(todo, path);
    std::string done;  // empty: the root
    int links = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.back());
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            done.erase(done.rfind('/') == std::string::npos ? 0 : done.rfind('/'));
            continue;
        }
        std::string candidate = done + "/" + part;
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) return Error{"cannot use " + candidate + ": " + reason(errno)};
        if (!S_ISLNK(info.st_mode)) {
            done = std::move(candidate);
            continue;
        }
        if (!owned_by(info, user)) return Error{"the link " + candidate + " belongs to another user"};
        struct stat holder {};
        const std::string holder_path = done.empty() ? "/" : done;
        if (::stat(holder_path.c_str(), &holder) != 0)
            return Error{"cannot use " + holder_path + ": " + reason(errno)};
        if (std::string why = unsafe_on_the_way(holder, user, holder_path); !why.empty()) return Error{why};
        if (++links > kMaxLinks) return Error{"cannot use " + candidate + ": " + reason(ELOOP)};
        std::vector<char> target(PATH_MAX + 1);
        ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size() - 1);
        if (n < 0) return Error{"cannot use " + candidate + ": " + reason(errno)};
        const std::string text(target.data(), size_t(n));
        if (!text.empty() && text[0] == '/') done.clear();
        push_parts(todo, text);
    }
    return done.empty() ? std::string("/") : done;
}

int open_at(int dir, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(dir, name, flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

FolderHandle::~FolderHandle() {
    if (m_fd >= 0) ::close(m_fd);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Result<FolderHandle> open_private_folder(const std::string& path, const std::string& home, uid_t user) {
    auto resolved = resolve(path, user);
    if (!resolved) return resolved.error();
    const std::vector<std::string> parts = parts_of(*resolved);

    // The folders from the home folder down are checked; all of them, the
    // root too, for a folder outside it.
    size_t checked_from = 0;  // index into the folders on the way, the root being 0
    char* real_home = home.empty() ? nullptr : ::realpath(home.c_str(), nullptr);
    if (real_home) {
        const std::string home_path = real_home;
        std::free(real_home);
        if (home_path == "/") {
            checked_from = 0;
        } else if (*resolved == home_path || resolved->starts_with(home_path + "/")) {
            checked_from = parts_of(home_path).size();
        }
    }

    FolderHandle current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.open()) return Error{"cannot use /: " + reason(errno)};
    std::string at;
    for (size_t i = 0; i <= parts.size(); ++i) {
        if (i > 0) {
            at += "/" + parts[i - 1];
            // The folder itself is opened to be read (locked, written in);
            // the ones on the way only to reach the next.
            const int flags = i == parts.size() ? O_RDONLY : O_PATH;
            FolderHandle next(open_at(current.fd(), parts[i - 1].c_str(), flags));
            if (!next.open()) {
                // A link or a file where the check found a folder: it changed since.
                const int error = errno == ELOOP ? ENOTDIR : errno;
                return Error{"cannot use " + at + ": " + reason(error)};
            }
            current = std::move(next);
        }
        const std::string shown = at.empty() ? "/" : at;
        struct stat info {};
        if (::fstat(current.fd(), &info) != 0) return Error{"cannot use " + shown + ": " + reason(errno)};
        if (i == parts.size()) {
            if (std::string why = not_private(info, user); !why.empty()) return Error{why};
        } else if (i >= checked_from) {
            if (std::string why = unsafe_on_the_way(info, user, shown); !why.empty()) return Error{why};
        }
    }
    return current;
}

}  // namespace orvelin::gtk
