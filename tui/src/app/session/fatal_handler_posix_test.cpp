#include "app/session/fatal_handler.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/session/stderr_capture.hpp"
#include "temp_dir.hpp"

namespace velquor::app {
namespace {

[[noreturn]] void throw_boom() { throw std::runtime_error("boom"); }

// An exception that leaves a noexcept function ends in std::terminate, as an uncaught one
// does in the program, and unlike one thrown in a test body, which the test runner catches.
void escape_noexcept() noexcept { throw_boom(); }

struct CrashRun {
    std::string console;  // what reached the terminal
    int signal = 0;       // the signal that ended the child, 0 if it exited
};

// Runs a child whose standard error is a terminal, captured into `file`, that writes
// `captured` to standard error and then dies of an uncaught exception.
CrashRun crash_with_capture(const std::filesystem::path& file, const char* captured) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        ::close(master);
        dup2(slave, STDERR_FILENO);
        ::close(slave);
        auto capture = StderrCapture::start(file);
        if (!capture) {
            _exit(3);
        }
        std::fputs(captured, stderr);
        install_fatal_handler(&StderrCapture::restore_after_fault);
        escape_noexcept();
        _exit(4);
    }
    ::close(slave);
    CrashRun run;
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (::poll(&ready, 1, 10'000) > 0) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // EIO once the child's side is gone
        }
        run.console.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    waitpid(child, &status, 0);
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FatalHandler, TheCrashReportReachesTheConsoleAndTheCaptureIsNamed) {
    const struct {
        const char* name;
        const char* captured;
        bool notice;
    } cases[] = {
        {"diagnostics were captured", "[ibkr] captured line\n", true},
        {"nothing was captured", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const auto file = dir.path() / "stderr.log";
        const CrashRun run = crash_with_capture(file, c.captured);
        EXPECT_EQ(run.signal, SIGABRT);
        EXPECT_NE(run.console.find("terminate called after throwing an instance of "
                                   "'std::runtime_error'"),
                  std::string::npos)
            << run.console;
        const std::string notice =
            "velquor-tui: diagnostics of this session are in " + file.string();
        EXPECT_EQ(run.console.find(notice) != std::string::npos, c.notice) << run.console;
        const std::string kept = file_text(file);
        EXPECT_EQ(kept, c.captured);
    }
}

}  // namespace
}  // namespace velquor::app
