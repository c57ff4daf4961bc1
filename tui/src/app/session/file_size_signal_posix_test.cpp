/*
 * Lowers the process's own file size limit to four bytes, writes up to it and one byte past it,
 * and checks that only the second write fails.
 */
#include "app/session/file_size_signal.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace velquor::app {
namespace {

using testing_support::TempDir;

TEST(FileSizeSignal, AWritePastTheLimitFailsInsteadOfEndingTheProgram) {
    TempDir dir;
    const int fd = ::open((dir / "file").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Starts from the default action, which ends the process, so a signal ignored earlier cannot
    // make the test pass.
    const auto handler_before = std::signal(SIGXFSZ, SIG_DFL);

    ignore_file_size_signal();
    rlimit limit = saved;
    limit.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    errno = 0;
    const ssize_t within = ::write(fd, "abcd", 4);
    const ssize_t past = ::write(fd, "e", 1);
    // Saved at once, before the restoring calls can overwrite errno.
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler_before);
    ::close(fd);

    EXPECT_EQ(within, 4);
    EXPECT_EQ(past, -1);
    EXPECT_EQ(error, EFBIG);
}

}  // namespace
}  // namespace velquor::app
