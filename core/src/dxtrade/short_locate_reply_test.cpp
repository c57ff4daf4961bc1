/*
 * Checks how the two short-locate readers turn an answer body into an optional text. Each test
 * walks a table of literal bodies and compares the whole optional, so an empty message and no
 * message count as different results.
 */
#include "dxtrade/short_locate_reply.hpp"

#include <gtest/gtest.h>

namespace velquor::dxtrade {
namespace {

TEST(ShortLocateRejection, OnlyFailedOrErrorStatusRejects) {
    struct Case {
        const char* body;
        std::optional<std::string> message;
    };
    // A present but empty message still rejects, with "" as its text, while a missing message or
    // the number 42 gives "unknown error". The status must match in case: "failed" rejects
    // nothing.
    const Case cases[] = {
        {R"({"status":"FAILED","message":"No shares"})", "No shares"},
        {R"({"status":"ERROR","message":""})", ""},
        {R"({"status":"FAILED"})", "unknown error"},
        {R"({"status":"FAILED","message":42})", "unknown error"},
        {R"({"status":"PENDING","message":"x"})", std::nullopt},
        {R"({"status":"failed"})", std::nullopt},
        {R"({"status":7})", std::nullopt},
        {R"({"message":"x"})", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
        {R"(["FAILED"])", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(short_locate_rejection(c.body), c.message) << c.body;
    }
}

TEST(ShortLocateErrorDetail, MessageFirstThenErrorBothNonEmpty) {
    struct Case {
        const char* body;
        std::optional<std::string> detail;
    };
    // An empty message and the number 5 both fall through to "error". A "FAILED" status alone
    // gives no detail.
    const Case cases[] = {
        {R"({"message":"Too late","error":"E"})", "Too late"},
        {R"({"message":"","error":"Locate expired"})", "Locate expired"},
        {R"({"message":5,"error":"E"})", "E"},
        {R"({"message":"","error":""})", std::nullopt},
        {R"({"status":"FAILED"})", std::nullopt},
        {"<html><body>Internal error</body></html>", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(short_locate_error_detail(c.body), c.detail) << c.body;
    }
}

}  // namespace
}  // namespace velquor::dxtrade
