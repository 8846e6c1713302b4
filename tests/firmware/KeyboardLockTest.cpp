#include "firmware/KeyboardLock.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <string>

namespace tesseler::test {
namespace {

TEST(KeyboardLock, OneHolderAtATimeAndSeenWithoutTaking) {
    TempFolder dir;
    const auto folder = dir.path() / "locks";
    EXPECT_FALSE(KeyboardLock::isHeld(folder, "Olvane"));
    auto first = KeyboardLock::tryTake(folder, "Olvane");
    ASSERT_TRUE(first);
    EXPECT_TRUE(KeyboardLock::isHeld(folder, "Olvane"));
    EXPECT_FALSE(KeyboardLock::tryTake(folder, "Olvane")) << "a second holder, even in-process";
    EXPECT_FALSE(KeyboardLock::isHeld(folder, "Tavrin"));
    EXPECT_TRUE(KeyboardLock::tryTake(folder, "Tavrin"));

    // Looking must not take it: a taker right after a look succeeds.
    first.reset();
    EXPECT_FALSE(KeyboardLock::isHeld(folder, "Olvane"));
    auto again = KeyboardLock::tryTake(folder, "Olvane");
    ASSERT_TRUE(again);
    KeyboardLock moved = std::move(*again);
    again.reset();
    EXPECT_TRUE(KeyboardLock::isHeld(folder, "Olvane")) << "the moved-to object holds it";
}

// Device names come from other programs: none may name a file outside the folder.
TEST(KeyboardLock, EveryNameStaysOneFileInTheFolder) {
    const std::filesystem::path folder = "/run/locks";
    const struct {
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
    const std::string longName(300, '/');
    const auto path = KeyboardLock::filePath(folder, longName);
    EXPECT_EQ(path.parent_path(), folder);
    EXPECT_LE(path.filename().string().size(), 210u);
    EXPECT_NE(path, KeyboardLock::filePath(folder, std::string(299, '/') + "x"));
}

} // namespace
} // namespace tesseler::test
