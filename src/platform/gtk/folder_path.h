#pragma once

// A folder of the user's own, opened so that what was checked is what is
// used. Another user who may write in a folder on the way to it (a parent
// without the sticky bit that others may write in, or one that belongs to
// them) could swap a folder on the way for a link to a folder of theirs
// after the check; a link on the way that belongs to another user can be
// pointed elsewhere at any time. So, as a key file's path is checked before
// it is trusted, every folder from this one up to the home folder must
// belong to the user or to root, none may be writable by group or others
// unless it has the sticky bit, and every link on the way must belong to
// the user or to root. The folder is then opened along its real path one
// folder at a time, never through a link, and each folder is checked as it
// is opened: a link planted after the check is not followed, and the
// descriptor is of the folder that was checked.
//
// Linux only (openat with O_NOFOLLOW and O_PATH).

#include <sys/types.h>

#include <string>

#include "base/result.h"

namespace orvelin::gtk {

// An open folder; closed with its owner.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : m_fd(fd) {}
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int fd() const { return m_fd; }
    bool open() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Opens the folder at `path` (absolute) for `user`, checking the way to it
// as above, up to `home` where the folder is inside it and up to "/" where
// it is not. The folder itself must belong to `user`, and nobody else may
// write in it. The error says which folder or link fails and why: "the
// folder /home/u/.local belongs to another user", "other users can write in
// the folder /srv/shared", "the link /home/u/.cache belongs to another user".
Result<FolderHandle> open_private_folder(const std::string& path, const std::string& home, uid_t user);

}  // namespace orvelin::gtk
