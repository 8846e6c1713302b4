// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "FileContents.h"
#include "TempFolder.h"
#include "presets/FileBytes.h"
#include "presets/FileError.h"
#include "presets/PresetStore.h"
#include "presets/UserFolderLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesseler {
namespace {

namespace fs = std::filesystem;

// Lists one level without going into subfolders. The set sorts the names, because
// directory_iterator gives them in no fixed order.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

unsigned modeOf(const fs::path& path) {
    // stat follows a symbolic link, so the mode is that of the target. The mask drops the file
    // type bits: 0100600 becomes 0600.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Whether another holder could take the folder's lock now (and lets it go again at once).
bool lockIsFree(const fs::path& folder) {
    // Opened without O_CREAT, so a missing lock file shows as a failure and is not created by the
    // check itself.
    const int fd = ::open((folder / UserFolderLock::fileName).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    // flock locks belong to the open file description, so this new one conflicts with a lock held
    // elsewhere in the same process. LOCK_NB makes the call return at once, and closing the
    // descriptor lets the lock go.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// The span points into the text and doesn't copy it, so the text must outlive it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(UserFolderLock, HeldAcrossTheCallersStepsAndTakenOnce) {
    test::TempFolder temp;
    PresetStore store(temp / "user");
    EXPECT_TRUE(lockIsFree(temp / "user")); // reading took it and let it go

    auto held = store.lockUserFolder();
    EXPECT_FALSE(lockIsFree(temp / "user"));
    // Asking again returns the handle already held and does not wait for a second lock, which
    // would never come free.
    EXPECT_EQ(store.lockUserFolder(), held);
    // The store's own steps reuse the lock the caller holds instead of waiting on it.
    PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
    EXPECT_TRUE(store.writeUserPackage().written());
    store.reloadModified();
    EXPECT_FALSE(lockIsFree(temp / "user"));

    // Dropping the caller's handle frees the lock, so the store can't be holding a reference that
    // keeps it alive.
    held.reset();
    EXPECT_TRUE(lockIsFree(temp / "user"));

    // A second holder in the same process is excluded like another process.
    PresetStore other(temp / "user", UserFolderLock::take(temp / "user"));
    EXPECT_TRUE(lockIsFree(temp / "user")); // the store keeps no lock that its caller let go
}

// What writers killed before their rename left behind, and names planted where they wrote.
TEST(UserFolderWrites, LeftoversOfKilledWritersGoAndAreNeverFollowed) {
    test::TempFolder temp;
    const fs::path user = temp / "user";
    PresetStore store(user);
    const fs::path victim = temp / "victim";
    test::writeText(victim, "not to be overwritten");
    fs::create_symlink(victim, user / "modified.bin.partial"); // the older fixed name
    // If a write followed one of these links, the text in victim would be overwritten.
    fs::create_symlink(victim, user / "modified.bin.Q7xk2A.partial");
    test::writeBytes(user / "modified.bin.Zr4T0b.partial", std::vector<std::uint8_t>(917520, 1));
    // Not ours: a folder, another name, another file's temporary.
    fs::create_directory(user / "modified.bin.Ab12Cd.partial");
    test::writeText(user / "modified.bin.notes.partial", "x");
    test::writeText(user / "mine.tessel.Ab12Cd.partial", "x");

    PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
    // The write removes the two links and the abandoned regular file. The folder stays although
    // its name has the same form, and so do the two files with other names.
    ASSERT_TRUE(store.writeUserPackage().written());

    EXPECT_EQ(test::fileText(victim), "not to be overwritten");
    EXPECT_EQ(namesIn(user), (std::set<std::string>{
                                 "modified.bin", "modified.bin.lock", "modified.bin.Ab12Cd.partial",
                                 "modified.bin.notes.partial", "mine.tessel.Ab12Cd.partial"}));
}

TEST(UserFolderWrites, SaveWritesWhereTheUserPointedAndRefusesWhatIsNoFile) {
    test::TempFolder temp;
    PresetStore store(temp / "user");
    const fs::path folder = temp / "files";
    fs::create_directories(folder / "sub");
    test::writeText(folder / "sub" / "target.tessel", "old\r\n");
    // Relative targets count from the folder of the link, so this one means
    // files/sub/target.tessel. The chain adds a second step, and the dangling link points at a
    // file that the save has to create.
    fs::create_symlink("sub/target.tessel", folder / "link.tessel");
    fs::create_symlink("link.tessel", folder / "chain.tessel");
    fs::create_symlink("sub/new.tessel", folder / "dangling.tessel");
    // Opening a pipe for writing waits until someone reads from it, so the save must find out what
    // it is before it opens it.
    ASSERT_EQ(::mkfifo((folder / "pipe.tessel").c_str(), 0600), 0);
    fs::create_directory(folder / "dir.tessel");
    fs::create_symlink("dir.tessel", folder / "dirlink.tessel");

    struct Case {
        const char* name;
        fs::path written; // where the lines go; empty: refused
        const char* refusal;
    };
    const Case cases[] = {
        {"link.tessel", folder / "sub" / "target.tessel", nullptr},
        {"chain.tessel", folder / "sub" / "target.tessel", nullptr},
        {"dangling.tessel", folder / "sub" / "new.tessel", nullptr},
        {"fresh.tessel", folder / "fresh.tessel", nullptr},
        {"pipe.tessel", {}, "it is a named pipe, not a regular file; nothing was written"},
        {"dir.tessel", {}, "it is a folder, not a regular file; nothing was written"},
        {"dirlink.tessel", {}, "it is a folder, not a regular file; nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        // symlink_status looks at the link itself, so the check after the save can tell whether a
        // link was kept or replaced by a regular file.
        const auto before = fs::symlink_status(path).type();
        if (c.refusal != nullptr) {
            try {
                store.saveArrangement(path);
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << "saved";
            } catch (const FileError& e) {
                EXPECT_EQ(e.cause(), std::string("cannot write: ") + c.refusal);
            }
        } else {
            store.saveArrangement(path);
            // The first line has nine characters including CR LF. Reading it from the final target
            // shows that the save went through the links.
            EXPECT_EQ(test::fileText(c.written).substr(0, 9), "7,0,7,0\r\n");
        }
        EXPECT_EQ(fs::symlink_status(path).type(),
                  before == fs::file_type::not_found ? fs::file_type::regular : before);
    }
    // Nothing left beside the files, whatever happened.
    EXPECT_EQ(namesIn(folder).size(), 8u);
    EXPECT_EQ(namesIn(folder / "sub"), (std::set<std::string>{"target.tessel", "new.tessel"}));
}

TEST(UserFolderWrites, ReplacedFilesKeepTheirPermissions) {
    test::TempFolder temp;
    PresetStore store(temp / "user");
    const fs::path saved = temp / "mine.tessel";
    // This first save creates the file, so that there is something whose mode can be changed and
    // then kept.
    store.saveArrangement(saved);
    ASSERT_EQ(::chmod(store.userPackagePath().c_str(), 0600), 0);
    ASSERT_EQ(::chmod(saved.c_str(), 0640), 0);

    PresetStore::assignSlot(store.modified(), 7, 0, 2158, 12);
    ASSERT_TRUE(store.writeUserPackage().written());
    store.saveArrangement(saved);
    // The user package is replaced twice, by the write and by this reset, and has to keep 0600
    // through both.
    store.resetUserPackage();

    EXPECT_EQ(modeOf(store.userPackagePath()), 0600u);
    EXPECT_EQ(modeOf(saved), 0640u);
}

// Refused by the program itself, not only by the system: replacing a file needs only the right
// to write its folder. Root may write anything, so as root the check runs as "nobody".
TEST(UserFolderWrites, AFileTheUserMayNotWriteIsRefused) {
    test::TempFolder temp;
    const fs::path folder = temp / "open";
    fs::create_directory(folder);
    const fs::path file = folder / "locked.tessel";
    test::writeText(file, "old\r\n");
    // Others may pass through the temporary folder and write in the inner one, so just the file's
    // own mode 0444 stands in the way.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);

    // The result doubles as the exit code of the child: 0 for the expected refusal, 1 if the file
    // was written, 2 for another error.
    auto attempt = [&] {
        try {
            replaceFileContents(file, bytesOf("new\r\n"));
        } catch (const FileError& e) {
            return e.cause() == "cannot write: Permission denied" ? 0 : 2;
        }
        return 1;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(attempt(), 0);
    } else {
        // Giving up root can't be undone, so it happens in a child and the parent keeps its rights
        // for the checks and the cleanup.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after setuid the process may no longer change it. The
            // child then leaves through _exit, which skips destructors; its copy of temp would
            // otherwise remove the folder the parent still needs.
            const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            ::_exit(dropped ? attempt() : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit code has a meaning only if the child ended by itself and not through a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: another error, 3: not dropped";
    }
    EXPECT_EQ(test::fileText(file), "old\r\n");
    // The refusal must also leave no temporary file in the folder.
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"locked.tessel"}));
}

TEST(UserFolderWrites, APipeAsTheUserPackageFileIsSetAsideNotWaitedOn) {
    test::TempFolder temp;
    const fs::path user = temp / "user";
    fs::create_directory(user);
    // Opening a pipe for reading waits for a writer, and there is none here, so a store that
    // simply opened the file would hang.
    ASSERT_EQ(::mkfifo((user / "modified.bin").c_str(), 0600), 0);

    const PresetStore store(user);

    ASSERT_TRUE(store.replacedUserPackage().has_value());
    EXPECT_TRUE(store.replacedUserPackage()->replaced);
    EXPECT_EQ(store.replacedUserPackage()->reason, UserPackageReplacement::Reason::Unreadable);
    // The pipe itself was moved under the new name, not read or copied, and a regular file with
    // the factory bytes took its place.
    EXPECT_EQ(fs::status(store.replacedUserPackage()->movedTo).type(), fs::file_type::fifo);
    EXPECT_EQ(test::fileBytes(user / "modified.bin"), PresetStore::factoryPackageBytes());
}

} // namespace
} // namespace tesseler
