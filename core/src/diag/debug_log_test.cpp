/*
 * Exercises the diagnostic sinks end to end: timestamp format, escaping, path expansion, switching
 * files, concurrent writers and the environment switch. Standard error is captured by the test
 * framework, and the log file is read back from a temporary folder while it is still open, which
 * works because each line is flushed. The file sink is process-wide and outlives a test, so each
 * test that calls `app_log` first opens its own file. The tests of the switch run in child
 * processes because its value is fixed at the first read.
 */
#include "diag/debug_log.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "file_text.hpp"

#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace velquor {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

using testing_support::read_text;

TEST(DebugLine, LocalTimeWithMilliseconds) {
    // The C library may keep the zone it read earlier, so `tzset` has to follow the change to TZ,
    // and again after TZ is removed at the end.
    ScopedEnv tz("TZ", "America/New_York");
    ::tzset();
    // 2025-03-07 09:05:03.007 in New York (EST, UTC-5) is 14:05:03.007 UTC.
    const auto when = std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} +
                      std::chrono::hours{14} + std::chrono::minutes{5} +
                      std::chrono::seconds{3} + std::chrono::milliseconds{7};
    EXPECT_EQ(format_debug_line(when, "x"), "[2025-03-07 09:05:03.007] x");

    // Daylight saving: on 2025-07-01 New York is UTC-4.
    const auto summer = std::chrono::sys_days{std::chrono::year{2025} / 7 / 1} +
                        std::chrono::hours{12} + std::chrono::milliseconds{999};
    // Noon UTC less four hours is 08:00, and 999 shows that the milliseconds are not rounded up
    // into the next second.
    EXPECT_EQ(format_debug_line(summer, "[ws] y"), "[2025-07-01 08:00:00.999] [ws] y");
    // Just before 1970 the milliseconds still count up from the second before.
    const auto before_epoch = std::chrono::sys_days{std::chrono::year{1970} / 1 / 1} -
                              std::chrono::milliseconds{1};
    // One millisecond before the epoch floors to second -1, which is 23:59:59 UTC or 18:59:59 at
    // UTC-5, and leaves a remainder of 999 milliseconds.
    EXPECT_EQ(format_debug_line(before_epoch, "z"), "[1969-12-31 18:59:59.999] z");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(DebugLine, WritesOneWholeLineToStandardError) {
    testing::internal::CaptureStderr();
    debug_line("[connect] hello");
    stderr_line("[ibkr] direct");
    const std::string err = testing::internal::GetCapturedStderr();
    // The real clock is used here, so only the start of the year can be matched.
    EXPECT_TRUE(err.starts_with("[20")) << err;
    // The second line follows the first line break directly, which shows that `stderr_line` adds
    // no timestamp.
    EXPECT_NE(err.find("] [connect] hello\n[ibkr] direct\n"), std::string::npos) << err;
}

// A server's type text with a JSON "\n" in it must not split a line or forge a second one.
TEST(DebugLine, ServerTextCannotSplitOrForgeALine) {
    const std::string_view text = "[ws] Got message type=X\n[connect] forged\x1b[2J accountId=1";
    // The line break and the escape character inside the text become visible backslash sequences;
    // only the last "\n" is a real line break.
    const std::string escaped = "[ws] Got message type=X\\n[connect] forged\\x1b[2J accountId=1\n";
    testing::internal::CaptureStderr();
    debug_line(text);
    stderr_line(text);
    const std::string err = testing::internal::GetCapturedStderr();
    // The first line starts with a changing timestamp, so the comparison covers its end together
    // with the whole second line.
    EXPECT_TRUE(err.ends_with("] " + escaped + escaped)) << err;
    EXPECT_EQ(std::ranges::count(err, '\n'), 2) << err;

    TempDir dir;
    ASSERT_TRUE(open_debug_log((dir / "app.log").string()).has_value());
    app_log(text);
    EXPECT_EQ(read_text(dir / "app.log"), escaped);
}

TEST(DebugLogPath, TildeExpansion) {
    EXPECT_EQ(expand_debug_log_path("~/logs/app.log", "/home/t"), "/home/t/logs/app.log");
    EXPECT_EQ(expand_debug_log_path("~/logs/app.log", nullptr), "./logs/app.log");
    EXPECT_EQ(expand_debug_log_path("~", "/home/t"), "~");
    EXPECT_EQ(expand_debug_log_path("~user/x", "/home/t"), "~user/x");
    EXPECT_EQ(expand_debug_log_path("/var/log/v.log", "/home/t"), "/var/log/v.log");
}

TEST(DebugLog, HomeUnsetOpensUnderCurrentFolderCreatingParents) {
    TempDir dir;
    const auto old_cwd = std::filesystem::current_path();
    // With HOME unset the path becomes "./logs/app.log", which resolves against the working
    // directory. That directory is shared by the whole process, so it is put back at the end for
    // later tests.
    std::filesystem::current_path(dir.path());
    ScopedEnv home("HOME", std::nullopt);

    ASSERT_TRUE(open_debug_log("~/logs/app.log").has_value());
    app_log("first line");
    EXPECT_EQ(read_text(dir / "logs/app.log"), "first line\n");
    std::filesystem::current_path(old_cwd);
}

TEST(DebugLog, AppendsAndKeepsOldFileWhenNewOneFails) {
    TempDir dir;
    const auto first = dir / "a.log";
    std::ofstream(first) << "earlier\n";
    ASSERT_TRUE(open_debug_log(first.string()).has_value());
    app_log("connect: start");

    // "a.log" is a regular file, so it cannot serve as a folder and the open must fail. The next
    // `app_log` call shows that the sink still points at the first file.
    const auto failed = open_debug_log((dir / "a.log/not-possible.log").string());
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().display().starts_with("IO error: ")) << failed.error().display();
    app_log("still here");
    EXPECT_EQ(read_text(first), "earlier\nconnect: start\nstill here\n");

    const auto second = dir / "b.log";
    ASSERT_TRUE(open_debug_log(second.string()).has_value());
    app_log("moved");
    EXPECT_EQ(read_text(second), "moved\n");
    // The first file is read again to show that "moved" went to the new file alone.
    EXPECT_EQ(read_text(first), "earlier\nconnect: start\nstill here\n");
}

TEST(DebugLog, LinesFromManyThreadsNeverInterleave) {
    TempDir dir;
    const auto path = dir / "threads.log";
    ASSERT_TRUE(open_debug_log(path.string()).has_value());
    const std::string payload(200, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is copied because the loop variable changes while the threads run; `payload` can be
        // shared by reference because it is only read and outlives the joins below.
        threads.emplace_back([&payload, t] {
            for (int i = 0; i < 200; ++i) {
                app_log(std::to_string(t) + payload);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::ifstream in(path);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        // A line is one thread digit, 0 to 3, plus 200 "x" characters, so 201 in total. A torn or
        // merged line would change the length or put a digit inside the payload.
        EXPECT_EQ(line.size(), payload.size() + 1);
        EXPECT_EQ(line.substr(1), payload);
    }
    // Four threads with 200 lines each give 800, so no line was lost either.
    EXPECT_EQ(count, 800);
}

// The switch is read once per process, so each case runs in a freshly started copy of this
// test program ("threadsafe" death tests re-execute it) whatever ran before in this one.
int debug_switch_in_fresh_process(std::optional<std::string> value) {
    ScopedEnv debug("VELQUOR_DEBUG", std::move(value));
    const bool first = debug_enabled();
    ::setenv("VELQUOR_DEBUG", "1", 1);
    const bool second = debug_enabled();  // changing the variable later changes nothing
    // Packs both readings into an exit code: 0 is off twice and 3 is on twice, while 1 or 2 would
    // mean that the value changed between the calls.
    return (first ? 1 : 0) + (second ? 2 : 0);
}

TEST(DebugEnabled, EmptyValueCountsAsSet) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The helper runs as the argument of `std::exit` inside the child, so the parent process
    // neither reads the switch nor changes its environment here.
    EXPECT_EXIT(std::exit(debug_switch_in_fresh_process("")), testing::ExitedWithCode(3), "");
}

TEST(DebugEnabled, AValueThatIsNotTextCountsAsAbsent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The byte 0xFF cannot occur in valid UTF-8. The helper then sets the variable to "1", so exit
    // code 0 also shows that the first answer was kept.
    EXPECT_EXIT(std::exit(debug_switch_in_fresh_process("\xff")), testing::ExitedWithCode(0),
                "");
}

TEST(DebugEnabled, AbsentMeansOffAndIsReadOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(debug_switch_in_fresh_process(std::nullopt)),
                testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velquor
