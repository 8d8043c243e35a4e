/*
 * Compares the reported free space with what statvfs says of the same folder, and checks the empty
 * answer for a missing folder and the replaceable answer for tests.
 */
#include "platform/FreeSpace.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace {

TEST(FreeSpace, ReportsTheVolumesAvailableBytes) {
    testsupport::TempDir dir;
    std::optional<std::uint64_t> free = platform::availableBytes(dir.path());
    ASSERT_TRUE(free.has_value());
    struct statvfs st {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &st), 0);
    // Bounded by the volume's total size instead of compared exactly, because other processes may
    // write between the two queries.
    EXPECT_LE(*free, static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize);
    EXPECT_GT(*free, 0u);
}

TEST(FreeSpace, UnknownForAMissingFolder) {
    testsupport::TempDir dir;
    EXPECT_FALSE(platform::availableBytes(dir / "missing" / "deeper").has_value());
}

TEST(FreeSpace, OverrideAnswersWhileSet) {
    testsupport::TempDir dir;
    platform::setFreeSpaceOverride([](const fs::path&) { return std::optional<std::uint64_t>(42); });
    EXPECT_EQ(platform::availableBytes(dir.path()), std::optional<std::uint64_t>(42));
    // The override holds for the whole process, so it has to be cleared before other tests ask.
    platform::clearFreeSpaceOverride();
    EXPECT_NE(platform::availableBytes(dir.path()), std::optional<std::uint64_t>(42));
}

} // namespace
