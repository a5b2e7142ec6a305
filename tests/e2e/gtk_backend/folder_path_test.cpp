// The way to a folder of the user's own: who owns and who may write in each
// folder and link on it, up to the home folder.

#include "platform/gtk/folder_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace orvelin::gtk {
namespace {

namespace fs = std::filesystem;

// The user the folders are checked for, and another one; neither is root.
constexpr uid_t kUser = 4242;
// Stands for the intruding user: cases hand folders and links to this id, while the check is
// always asked about kUser.
constexpr uid_t kOther = 4343;

// Missing parents are created too, but only the last folder gets the mode and owner; the parents
// stay root's, with the mode the umask leaves. The chmod is separate because the umask also trims
// modes at creation: under 022, 0777 would come out as 0755.
void make_folder(const fs::path& path, mode_t mode, uid_t owner = kUser) {
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

// lchown changes the link itself. chown would follow it and give away the target, so the cases
// about a link's owner would test the wrong thing. The folder that holds the link must exist
// already.
void make_link(const fs::path& path, const fs::path& target, uid_t owner) {
    fs::create_directory_symlink(target, path);
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

TEST(FolderPath, EveryFolderUpToTheHomeFolderIsTheUsersOrRoots) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give folders and links to other users";
    // A writable array, since mkdtemp replaces the X's in place; base then copies the finished
    // name.
    char pattern[] = "/tmp/orvelin-folders-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path base = pattern;

    // home (the user's, 0700) / .local (0755) / share (0700) / app (0700),
    // and a folder outside the home folder; each case changes one thing.
    struct Case {
        const char* name;
        // Runs on the complete standard tree and gets the home folder; cases that need base itself
        // take its parent_path().
        std::function<void(const fs::path& home)> spoil;
        const char* folder;  // under base
        const char* error;   // empty: opened; else the error, "%" standing for base
    };
    // The modes 0777 and 01777 differ only in the sticky bit, which keeps users from renaming or
    // removing entries that others own, so the second is accepted. Write permission for the group
    // alone (0770) is refused with the same text as for everyone.
    const Case cases[] = {
        {"every folder the user's", [](const fs::path&) {}, "home/.local/share/app", ""},
        {"a parent that others may write in",
         [](const fs::path& home) { ::chmod((home / ".local").c_str(), 0777); }, "home/.local/share/app",
         "other users can write in the folder %/home/.local"},
        {"a parent that others may write in, with the sticky bit",
         [](const fs::path& home) { ::chmod((home / ".local").c_str(), 01777); }, "home/.local/share/app", ""},
        {"a parent that its group may write in",
         [](const fs::path& home) { ::chmod((home / ".local" / "share").c_str(), 0770); },
         "home/.local/share/app", "other users can write in the folder %/home/.local/share"},
        {"a parent of another user's",
         [](const fs::path& home) { ::chown((home / ".local").c_str(), kOther, kOther); },
         "home/.local/share/app", "the folder %/home/.local belongs to another user"},
        {"a parent of root's", [](const fs::path& home) { ::chown((home / ".local").c_str(), 0, 0); },
         "home/.local/share/app", ""},
        {"the home folder that others may write in",
         [](const fs::path& home) { ::chmod(home.c_str(), 0777); }, "home/.local/share/app",
         "other users can write in the folder %/home"},
        {"above the home folder nothing is checked",
         [](const fs::path& home) { ::chmod(home.parent_path().c_str(), 0777); }, "home/.local/share/app", ""},
        {"the folder itself another user's",
         [](const fs::path& home) { ::chown((home / ".local/share/app").c_str(), kOther, kOther); },
         "home/.local/share/app", "it belongs to another user"},
        {"a link of the user's on the way",
         [](const fs::path& home) {
             // "elsewhere" is made only as a parent here, so it belongs to root, which the check
             // accepts just as it does the user's own folders.
             make_folder(home / "elsewhere" / "app", 0700);
             make_link(home / ".local" / "linked", home / "elsewhere", kUser);
         },
         "home/.local/linked/app", ""},
        {"a link of another user's on the way",
         [](const fs::path& home) {
             make_folder(home / "elsewhere" / "app", 0700);
             // Only the link's owner differs from the case before, so the refusal must come from
             // the link and name it, not its target.
             make_link(home / ".local" / "linked", home / "elsewhere", kOther);
         },
         "home/.local/linked/app", "the link %/home/.local/linked belongs to another user"},
        {"a link of the user's in a folder others may write in",
         [](const fs::path& home) {
             make_folder(home / "elsewhere" / "app", 0700);
             // Made before the link that goes into it. Link and target are both acceptable here,
             // which leaves this folder's mode as the only reason to refuse.
             make_folder(home / "open", 0777);
             make_link(home / "open" / "linked", home / "elsewhere", kUser);
         },
         "home/open/linked/app", "other users can write in the folder %/home/open"},
        {"outside the home folder, the way up to the root is checked",
         [](const fs::path& home) { make_folder(home.parent_path() / "shared" / "app", 0700);
                                    ::chmod((home.parent_path() / "shared").c_str(), 0777); },
         "shared/app", "other users can write in the folder %/shared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh tree, so one case's change can't reach the next.
        // remove_all deletes a link without following it, and a missing path is no error, as in
        // the first round.
        fs::remove_all(base / "home");
        fs::remove_all(base / "shared");
        // The case above the home folder leaves base at 0777; without this reset the later case
        // outside the home folder would meet it on its way up.
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
        // One call per level, because a single call for "app" would leave the folders above it
        // root's instead of the user's.
        make_folder(base / "home", 0700);
        make_folder(base / "home" / ".local", 0755);
        make_folder(base / "home" / ".local" / "share", 0700);
        make_folder(base / "home" / ".local" / "share" / "app", 0700);
        c.spoil(base / "home");
        auto handle = open_private_folder((base / c.folder).string(), (base / "home").string(), kUser);
        std::string error = c.error;
        // The temporary name differs on every run, so "%/home/.local" becomes something like
        // "/tmp/orvelin-folders-ab12cd/home/.local". A text without "%" is compared as it stands.
        if (auto at = error.find('%'); at != std::string::npos) error.replace(at, 1, base.string());
        if (error.empty()) {
            ASSERT_TRUE(handle) << handle.error().text;
            // The descriptor is of the folder at the end of the way.
            struct stat opened {}, expected {};
            ASSERT_EQ(::fstat(handle->fd(), &opened), 0);
            // stat follows links, so for "home/.local/linked/app" the expected inode is that of
            // "elsewhere/app".
            ASSERT_EQ(::stat((base / c.folder).c_str(), &expected), 0);
            EXPECT_EQ(opened.st_ino, expected.st_ino);
        } else {
            ASSERT_FALSE(handle);
            EXPECT_EQ(handle.error().text, error);
        }
    }
    fs::remove_all(base);
}

}  // namespace
}  // namespace orvelin::gtk
