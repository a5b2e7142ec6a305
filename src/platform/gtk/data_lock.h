#pragma once

// Never two processes on one website data store: the running instance holds
// an exclusive lock on its website data folder until it exits. The kernel
// drops the lock with the last descriptor, so an instance that crashed or
// was killed never keeps the next one from starting.

#include <string>

#include "base/result.h"

namespace orvelin::gtk {

class DataLock {
public:
    DataLock() = default;
    ~DataLock();
    DataLock(DataLock&& other) noexcept;
    DataLock& operator=(DataLock&& other) noexcept;
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

    // Locks the folder `directory`, which must exist, without waiting. The
    // lock is on the folder itself, so no file of ours appears among the
    // user's data; only where the file system cannot lock a folder (network
    // file systems that lock byte ranges, which need a file open for writing)
    // a file named kFallbackName inside it is locked instead. The error names
    // the folder and says whether another instance holds it.
    static Result<DataLock> acquire(const std::string& directory);
    // The same on the folder open as `folder` (named `directory` in errors):
    // the folder that was checked, however its path changed since.
    static Result<DataLock> acquire(int folder, const std::string& directory);

    bool held() const { return m_fd >= 0; }

    static constexpr const char* kFallbackName = ".instance-lock";

private:
    explicit DataLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace orvelin::gtk
