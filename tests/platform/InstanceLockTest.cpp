/*
 * Opens several locks on one folder within a single process and checks that they notice each
 * other, and that files of ended instances are cleaned up.
 */
#include "platform/InstanceLock.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::InstanceLock;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// flock locks belong to open files, so two locks in one process see each other as two instances would.
TEST(InstanceLockTest, EachInstanceSeesTheOtherWhileItRuns) {
    TempDir dir;
    // Neither level of this folder exists yet; the lock has to create both to register.
    const fs::path folder = dir / "run/Quorrin";
    InstanceLock first(folder);
    ASSERT_TRUE(first.registered());
    EXPECT_FALSE(first.otherInstanceRunning());
    {
        InstanceLock second(folder);
        ASSERT_TRUE(second.registered());
        EXPECT_TRUE(first.otherInstanceRunning());
        EXPECT_TRUE(second.otherInstanceRunning());
    }
    EXPECT_FALSE(first.otherInstanceRunning());
    EXPECT_FALSE(fs::exists(folder / "x"));
}

TEST(InstanceLockTest, AFileLeftByAnEndedInstanceDoesNotCountAndIsRemoved) {
    TempDir dir;
    InstanceLock self(dir.path());
    // Named like an instance's file, but nobody holds a lock on it. That marks it as stale, so the
    // query below deletes it, while the file with another kind of name stays.
    const fs::path stale = dir / "instance-0F1E2D3C-0000-4000-8000-000000000000.lock";
    writeFile(stale, "");
    writeFile(dir / "unrelated.txt", "");
    EXPECT_FALSE(self.otherInstanceRunning());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(dir / "unrelated.txt"));
    EXPECT_TRUE(fs::exists(self.file()));
}

} // namespace
