/*
 * Checks that captured output lands in a file and folder closed to everyone but the owner, whether
 * or not the file existed before. Each case puts standard error on a pseudo-terminal, starts the
 * capture, writes a line and releases it.
 */
#include "app/session/stderr_capture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "scoped_umask.hpp"
#include "temp_dir.hpp"

namespace velquor::app {
namespace {

using testing_support::mode_of;
using testing_support::ScopedUmask;
using testing_support::TempDir;

// Standard error on a pseudo-terminal for one scope, since the capture only starts on a
// terminal.
class StderrOnTerminal {
public:
    // Any failure before `dup` leaves `saved_` at -1, so `ready` reports false and the destructor
    // leaves standard error alone.
    StderrOnTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return;
        }
        const int terminal = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
        if (terminal < 0) {
            return;
        }
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(terminal, STDERR_FILENO);
        ::close(terminal);
    }
    ~StderrOnTerminal() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    StderrOnTerminal(const StderrOnTerminal&) = delete;
    StderrOnTerminal& operator=(const StderrOnTerminal&) = delete;

    bool ready() const { return saved_ >= 0 && isatty(STDERR_FILENO) != 0; }

private:
    int master_ = -1;
    int saved_ = -1;
};

struct CaptureCase {
    const char* name;
    std::optional<mode_t> existing;  // the capture file before; none: missing with its folder
};

TEST(StderrCaptureFile, TheCaptureFileIsOwnerOnlyFromTheStart) {
    const CaptureCase cases[] = {
        {"new file in a new folder", std::nullopt},
        {"world-readable file of an earlier run", 0644},
    };
    // Under this mask an ordinary new file would get 0644 (0666 without 022), so 0600 cannot come
    // from the environment.
    ScopedUmask mask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "velquor/stderr.log";
        if (c.existing) {
            std::filesystem::create_directory(dir / "velquor");
            // The temporary stream closes at the end of the statement, so its 8 bytes are in the
            // file before `start` measures it.
            std::ofstream(file) << "earlier\n";
            ASSERT_EQ(::chmod(file.c_str(), *c.existing), 0);
        }
        StderrOnTerminal terminal;
        ASSERT_TRUE(terminal.ready());

        // Declared after `terminal`, so it is destroyed first, even when an assertion leaves
        // early, and each puts back what it found.
        auto capture = StderrCapture::start(file);
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(mode_of(file), 0600);
        std::fputs("captured\n", stderr);
        const auto written = capture->release();

        // In the second case the file grows from 8 to 17 bytes; the earlier text alone would not
        // count as written.
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*written, file);
        EXPECT_EQ(mode_of(file), 0600);
        // In the other case the test made the folder itself, so its mode says nothing about the
        // capture.
        if (!c.existing) {
            EXPECT_EQ(mode_of(dir / "velquor"), 0700);
        }
    }
}

}  // namespace
}  // namespace velquor::app
