#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxtrade/cookie_jar.hpp"
#include "dxtrade/dxtrade_client.hpp"
#include "dxtrade/http_client.hpp"
#include "dxtrade_sim.hpp"
#include "scoped_env.hpp"

namespace velquor::dxtrade::loopback {

/// A test CA, a server certificate for 127.0.0.1 and 127.0.0.2 signed by it, and an unrelated second CA,
/// made once per test program with the openssl command.
struct TestCertificates {
    std::filesystem::path ca_file;
    std::filesystem::path other_ca_file;
    std::filesystem::path server_cert_file;
    std::filesystem::path server_key_file;
};

/// Null when the openssl command failed; the failure is printed.
const TestCertificates* test_certificates();

/// Everything written to standard error (the file descriptor) while it lives.
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    /// What was written so far.
    std::string text() const;

  private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
};

/// The lines of `text` that contain `needle`.
std::vector<std::string> lines_containing(const std::string& text, const std::string& needle);

/// A simulator over TLS, trusted through SSL_CERT_FILE, and helpers to log a client in.
class LoopbackTest : public ::testing::Test {
  protected:
    static constexpr const char* kTrackingId = "trk-7Q2";
    static constexpr const char* kAccount = "DEMO-1001";

    void SetUp() override;

    /// Replaces the running simulator with one started with `options` (TLS files added).
    void restart_sim(dxsim::SimOptions options);

    /// Fetches the login page, logs in with the simulator's user and password and builds a
    /// client on the same HTTP client. Fails the test (fatally) when any step fails.
    std::unique_ptr<DxTradeClient> connect(
        std::optional<std::string> active_account = std::string(kAccount),
        std::optional<std::string> route = std::nullopt, HttpClientSettings settings = {});

    /// The recorded requests to `path`; fails the test unless there is exactly one.
    dxsim::RecordedRequest only_request_to(const std::string& path) const;

    dxsim::DxTradeSim& sim() { return *sim_; }
    std::string base_url() const { return sim_->base_url(); }

    dxsim::SimOptions options_;
    std::unique_ptr<testing_support::ScopedEnv> trust_;
    std::unique_ptr<dxsim::DxTradeSim> sim_;
};

}  // namespace velquor::dxtrade::loopback
