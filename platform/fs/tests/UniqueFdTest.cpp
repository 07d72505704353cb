/*
 * Checks on real descriptors that UniqueFd closes what it owns once, through moves, release and
 * explicit close, and that the whole-buffer helpers report short input and errors. The kernel is
 * asked whether a descriptor number is still open.
 */
#include "platform/fs/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

namespace zoq::platform {
namespace {

// Numbers are reused, so ask before anything else is opened.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

struct Pipe {
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
    UniqueFd read;
    UniqueFd write;
};

TEST(UniqueFdTest, OwnershipMovesAndEndsOnce) {
    Pipe pipe;
    const int fd = pipe.read.get();
    UniqueFd moved(std::move(pipe.read));
    EXPECT_FALSE(pipe.read.ok());
    EXPECT_EQ(moved.get(), fd);
    UniqueFd assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(isOpen(fd));
    assigned = UniqueFd();  // closes what it held
    EXPECT_FALSE(isOpen(fd));

    const int other = pipe.write.release();
    EXPECT_FALSE(pipe.write);
    EXPECT_TRUE(isOpen(other));  // released: the caller owns it now
    UniqueFd again(other);
    EXPECT_TRUE(again.close());
    EXPECT_FALSE(isOpen(other));
    EXPECT_TRUE(again.close());  // nothing left to close
}

TEST(UniqueFdTest, WriteAllAndReadAllMoveWholeBuffers) {
    Pipe pipe;
    // Small enough for a pipe's default buffer on Linux; with no reader running, a larger text
    // could block the write.
    const std::string text(3000, 'x');
    ASSERT_TRUE(writeAll(pipe.write.get(), text.data(), text.size()));
    // Without this end of input, readAll would wait for the 1000 bytes that never come.
    pipe.write.reset();
    std::string back(4000, '\0');
    EXPECT_EQ(readAll(pipe.read.get(), back.data(), back.size()), 3000);  // short only at the end
    back.resize(3000);
    EXPECT_EQ(back, text);
}

TEST(UniqueFdTest, FailuresReportErrno) {
    // On this device each write fails with ENOSPC.
    const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    errno = 0;
    EXPECT_FALSE(writeAll(full.get(), "abc", 3));
    EXPECT_EQ(errno, ENOSPC);
    char byte = 0;
    EXPECT_EQ(readAll(-1, &byte, 1), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace zoq::platform
