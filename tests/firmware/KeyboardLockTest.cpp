// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "firmware/KeyboardLock.h"

#include "TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tesseler::test {
namespace {

TEST(KeyboardLock, OneHolderAtATimeAndSeenWithoutTaking) {
    TempFolder dir;
    const auto folder = dir.path() / "locks";
    // Nothing has made the folder yet, and asking must answer false instead of failing.
    EXPECT_FALSE(KeyboardLock::isHeld(folder, "Olvane"));
    // The lock lasts as long as the returned object, so it is kept in a variable while the checks
    // below run.
    auto first = KeyboardLock::tryTake(folder, "Olvane");
    ASSERT_TRUE(first);
    EXPECT_TRUE(KeyboardLock::isHeld(folder, "Olvane"));
    EXPECT_FALSE(KeyboardLock::tryTake(folder, "Olvane")) << "a second holder, even in-process";
    EXPECT_FALSE(KeyboardLock::isHeld(folder, "Tavrin"));
    // This lock is a temporary that is gone at the end of the statement; it shows that a different
    // name can be taken while "Olvane" is held.
    EXPECT_TRUE(KeyboardLock::tryTake(folder, "Tavrin"));

    // Looking must not take it: a taker right after a look succeeds.
    first.reset();
    EXPECT_FALSE(KeyboardLock::isHeld(folder, "Olvane"));
    auto again = KeyboardLock::tryTake(folder, "Olvane");
    ASSERT_TRUE(again);
    // Moving out of the optional leaves `again` engaged with a moved-from lock. Destroying that
    // leftover in the next step must not release what `moved` now holds.
    KeyboardLock moved = std::move(*again);
    again.reset();
    EXPECT_TRUE(KeyboardLock::isHeld(folder, "Olvane")) << "the moved-to object holds it";
}

// Every process of the user finds the same locks, whatever its environment: the place names only
// the user.
TEST(KeyboardLock, ThePlaceIsTheUsersOnTheMachineWhateverTheEnvironment) {
    const auto place = KeyboardLock::folder();
    // The effective user ID is used, the one that decides who owns the files this process makes.
    EXPECT_EQ(place, "/tmp/preset-tesseler-" + std::to_string(::geteuid()));
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "HOME"}) {
        SCOPED_TRACE(variable);
        // The pointer may go stale once setenv or unsetenv changes the variable, so the value is
        // copied into a string before either call.
        const char* was = std::getenv(variable);
        const std::optional<std::string> kept =
            was ? std::optional<std::string>(was) : std::nullopt;
        ::setenv(variable, "/somewhere/else", 1);
        EXPECT_EQ(KeyboardLock::folder(), place);
        ::unsetenv(variable);
        // Both states are tried, since a variable set elsewhere and a missing one could lead to
        // different fallbacks.
        EXPECT_EQ(KeyboardLock::folder(), place);
        // Puts the variable back for later tests in this process; one that was unset at the start
        // simply stays unset. The checks above are EXPECTs, so a failure still reaches this step.
        if (kept)
            ::setenv(variable, kept->c_str(), 1);
    }
}

// A folder another user could have prepared (a link, a folder open to others, another user's)
// is never used: another user could hold or swap the locks in it.
TEST(KeyboardLock, OnlyAPrivateFolderOfTheUsersHoldsLocks) {
    using testing::HasSubstr;
    struct Case {
        const char* what;
        // Builds the bad layout inside a fresh temporary folder and returns the path to try as
        // lock folder.
        std::function<std::filesystem::path(const std::filesystem::path&)> prepare;
        // Part of the error text, which shows that the folder was refused for the intended reason
        // and not for another one.
        const char* said;
    };
    const Case cases[] = {
        {"the folder is a link to a private folder",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "real");
             // A new folder's mode depends on the umask, so it is set explicitly. With the target
             // private, the link is the one thing left to refuse.
             std::filesystem::permissions(dir / "real", std::filesystem::perms::owner_all);
             std::filesystem::create_directory_symlink(dir / "real", dir / "locks");
             return dir / "locks";
         },
         "is a link or not a folder"},
        {"the folder is open to others",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "locks");
             // owner_all is 0700 and others_all is 0007, which gives the 0707 in the message.
             // Setting the mode after creation keeps the umask from removing the bits for others.
             std::filesystem::permissions(dir / "locks", std::filesystem::perms::owner_all |
                                                             std::filesystem::perms::others_all);
             return dir / "locks";
         },
         "others may use it (mode 0707)"},
        {"its parent is open to others",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "shared");
             std::filesystem::permissions(dir / "shared", std::filesystem::perms::all);
             // The "locks" folder itself is not created: the open parent alone must be enough for
             // a refusal.
             return dir / "shared" / "locks";
         },
         "others may use it (mode 0777)"},
        {"the folder is a file",
         [](const std::filesystem::path& dir) {
             std::ofstream(dir / "locks") << "x";
             return dir / "locks";
         },
         "is a link or not a folder"},
        {"the system's shared temporary folder, another user's (root's, unless the tests run as "
         "root) and open to all",
         [](const std::filesystem::path&) { return std::filesystem::path("/tmp"); },
         "is not private"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const auto folder = c.prepare(dir.path());
        try {
            // Expected to throw, so the next line is reached just when the folder was wrongly
            // accepted. An exception of another type is not caught here and fails the test.
            KeyboardLock::tryTake(folder, "Olvane");
            ADD_FAILURE() << "the lock was taken in " << folder;
        } catch (const std::system_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.said));
        }
        // For the same refused folder, looking answers false where taking throws.
        EXPECT_FALSE(KeyboardLock::isHeld(folder, "Olvane"));
    }

    // Made where missing, private.
    TempFolder dir;
    // Neither "user" nor "alsa" exists, so taking the lock has to create two levels, both with
    // mode 0700.
    const auto folder = dir.path() / "user" / "alsa";
    ASSERT_TRUE(KeyboardLock::tryTake(folder, "Olvane"));
    for (const auto& made : {folder.parent_path(), folder}) {
        // lstat does not follow links, so a link in place of a folder would show up as a link and
        // fail S_ISDIR.
        struct stat status {};
        ASSERT_EQ(::lstat(made.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u) << made;
    }
}

// Device names come from other programs: none may name a file outside the folder.
TEST(KeyboardLock, EveryNameStaysOneFileInTheFolder) {
    // The path is just computed here, so the folder need not exist.
    const std::filesystem::path folder = "/run/locks";
    const struct {
        // A std::string can hold the zero byte of the "nul" case, whose length of 8 is given
        // explicitly because a C string would end after "nul".
        std::string name;
        std::string file;
    } cases[] = {
        {"Olvane", "keyboard-Olvane.lock"},
        {"../../etc/passwd", "keyboard-..%2F..%2Fetc%2Fpasswd.lock"},
        {"a2j:Tavrin [20]", "keyboard-a2j%3ATavrin%20%5B20%5D.lock"},
        {std::string("nul\0byte", 8), "keyboard-nul%00byte.lock"},
        {"", "keyboard-.lock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = KeyboardLock::filePath(folder, c.name);
        EXPECT_EQ(path.parent_path(), folder);
        EXPECT_EQ(path.filename().string(), c.file);
    }
    // At three characters per encoded slash this would become 900 characters, far over the 255
    // bytes that common Linux file systems allow for a name.
    const std::string longName(300, '/');
    const auto path = KeyboardLock::filePath(folder, longName);
    EXPECT_EQ(path.parent_path(), folder);
    EXPECT_LE(path.filename().string().size(), 210u);
    // Both names are 300 bytes long and differ in the last one alone, so shortening by plain
    // cutting would give them the same lock.
    EXPECT_NE(path, KeyboardLock::filePath(folder, std::string(299, '/') + "x"));
}

} // namespace
} // namespace tesseler::test
