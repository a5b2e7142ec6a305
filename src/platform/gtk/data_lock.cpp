#include "platform/gtk/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orvelin::gtk {

namespace {

std::string reason(int error) { return std::strerror(error); }

// Close-on-exec: the engine's helper processes must not inherit the lock, or
// one that outlived the program would keep the next start out.
int open_for_lock(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int try_lock(int fd) {
    int status;
    do {
        status = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    return status == 0 ? 0 : errno;
}

Error held_elsewhere(const std::string& directory) {
    return Error{"another instance of the application is using the website data in " + directory};
}

}  // namespace

DataLock::~DataLock() {
    if (m_fd >= 0) ::close(m_fd);
}

DataLock::DataLock(DataLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

DataLock& DataLock::operator=(DataLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Result<DataLock> DataLock::acquire(const std::string& directory) {
    int fd = open_for_lock(directory, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return Error{"cannot open the website data folder " + directory + ": " + reason(errno)};
    DataLock folder(fd);
    return acquire(folder.m_fd, directory);
}

Result<DataLock> DataLock::acquire(int folder, const std::string& directory) {
    // A description of its own: the lock goes with it, not with the caller's.
    int fd;
    do {
        fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Error{"cannot open the website data folder " + directory + ": " + reason(errno)};
    DataLock lock(fd);
    int error = try_lock(fd);
    if (error == 0) return lock;
    if (error == EWOULDBLOCK) return held_elsewhere(directory);
    if (error != EBADF && error != ENOLCK && error != EOPNOTSUPP && error != EINVAL)
        return Error{"cannot lock the website data folder " + directory + ": " + reason(error)};

    // A folder this file system cannot lock: a file inside it, open for
    // writing, never through a link (which could point at any file of the
    // user's, to be created or locked).
    std::string file = directory + "/" + kFallbackName;
    int file_fd;
    do {
        file_fd = ::openat(folder, kFallbackName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (file_fd < 0 && errno == EINTR);
    if (file_fd < 0) return Error{"cannot open the lock file " + file + ": " + reason(errno)};
    DataLock file_lock(file_fd);
    error = try_lock(file_fd);
    if (error == 0) return file_lock;
    if (error == EWOULDBLOCK) return held_elsewhere(directory);
    return Error{"cannot lock the website data folder " + directory + ": " + reason(error)};
}

}  // namespace orvelin::gtk
