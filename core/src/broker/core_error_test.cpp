/*
 * Pins the exact text of `display` for each error kind and of `os_error_text`, so a change of
 * wording shows up here before a user sees it.
 */
#include "broker/core_error.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(CoreErrorDisplay, EveryAlternativeHasItsFixedText) {
    // Holds the kinds that are a prefix plus a message; the account guard has a test of its own
    // because it is built from other fields.
    const std::pair<CoreError, std::string> cases[] = {
        {CoreError::configuration("bad"), "config error: bad"},
        {CoreError::login("Invalid credentials"), "login failed: Invalid credentials"},
        {CoreError::http("Short locate not supported"), "HTTP error: Short locate not supported"},
        {CoreError::web_socket("closed"), "WebSocket error: closed"},
        {CoreError::json("expected value at line 1 column 1"),
         "JSON error: expected value at line 1 column 1"},
        {CoreError::io("No such file or directory (os error 2)"),
         "IO error: No such file or directory (os error 2)"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.display(), text);
    }
}

TEST(CoreErrorDisplay, LiveAccountGuardShowsThePaperFlag) {
    EXPECT_EQ(CoreError::live_account_guard("ABC", false).display(),
              "live account guard: account ABC is not a paper account (paperMoney=Some(false)). "
              "Set allow_live = true to trade on live accounts.");
    // An absent flag must stay visible as None rather than be folded into false.
    EXPECT_EQ(CoreError::live_account_guard("unknown", std::nullopt).display(),
              "live account guard: account unknown is not a paper account (paperMoney=None). "
              "Set allow_live = true to trade on live accounts.");
}

TEST(CoreErrorDisplay, OsErrorText) {
    // The words come from the C library, so this expects a system where 2 and 13 carry these texts
    // and an untranslated locale.
    EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(CoreError::io_errno(13).display(), "IO error: Permission denied (os error 13)");
}

}  // namespace
}  // namespace velquor
