/*
 * Fixes the order of the web palette and its nearest-colour search, then checks named shared
 * memory between two processes and against a larger request. The memory tests close their views
 * and remove the block's name at the end.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/testing/TempDir.h"
#include "viewers/clipslate/CWebPalette.h"
#include "viewers/clipslate/SharedMemory.h"

namespace {

TEST(WebPaletteTest, EntriesRunRedSlowestBlueFastest) {
    const CWebPalette palette;
    // The index is 36 * red + 6 * green + blue, each a step from 0 to 5 worth 51. So 215 = 180 +
    // 30 + 5 is white.
    EXPECT_EQ(palette.entry(0), 0x000000u);
    EXPECT_EQ(palette.entry(1), 0x330000u);  // blue 51: COLORREF keeps blue high
    EXPECT_EQ(palette.entry(6), 0x003300u);
    EXPECT_EQ(palette.entry(36), 0x000033u);
    EXPECT_EQ(palette.entry(215), 0xFFFFFFu);
}

TEST(WebPaletteTest, NearestEntryByDistance) {
    const CWebPalette palette;
    // (200, 10, 10) lies nearest (204, 0, 0).
    EXPECT_EQ(palette.entry(palette.nearestIndex(0x0A0AC8)), 0x0000CCu);
    // The steps lie 51 apart: 25 is nearer 0, 26 nearer 51.
    EXPECT_EQ(palette.nearestIndex(0x000019), 0);
    // 0x1A is red 26: 26 away from 0 but 25 from 51.
    EXPECT_EQ(palette.nearestIndex(0x00001A), 36);
}

TEST(SharedMemoryTest, FirstOpenerGetsZerosAndASecondProcessSeesTheData) {
    zoq::test::TempHome home;
    SharedMemoryHandle handle;
    void* view = nullptr;
    ASSERT_EQ(OpenSharedMemory("Clipslate Test Block", 292, handle, view), 0);
    ASSERT_NE(view, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(view);
    for (int i = 0; i < 292; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    std::memcpy(view, "hello", 5);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        SharedMemoryHandle other;
        void* seen = nullptr;
        // The child opens the block by name instead of using the mapping inherited through fork.
        const bool ok = OpenSharedMemory("Clipslate Test Block", 292, other, seen) == 0 &&
                        std::memcmp(seen, "hello", 5) == 0;
        if (ok) {
            // Offset 10 lies clear of "hello".
            std::memcpy(static_cast<char*>(seen) + 10, "back", 4);
        }
        CloseSharedMemory(other, seen);
        // _exit keeps the child from running the parent's test cleanup.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(std::memcmp(static_cast<char*>(view) + 10, "back", 4), 0);

    EXPECT_EQ(CloseSharedMemory(handle, view), 0);
    EXPECT_EQ(view, nullptr);
    zoq::platform::ipc::SharedMemory::remove("Clipslate Test Block");
}

TEST(SharedMemoryTest, ASmallerExistingBlockIsRefused) {
    zoq::test::TempHome home;
    SharedMemoryHandle small, large;
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(OpenSharedMemory("Clipslate Small Block", 16, small, a), 0);
    // The block holds 16 bytes, so asking for 4096 returns 1 and leaves the pointer null.
    EXPECT_EQ(OpenSharedMemory("Clipslate Small Block", 4096, large, b), 1);
    EXPECT_EQ(b, nullptr);
    CloseSharedMemory(small, a);
    zoq::platform::ipc::SharedMemory::remove("Clipslate Small Block");
}

}  // namespace
