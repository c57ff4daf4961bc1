/*
 * Gives the loopback tests a simulator that speaks TLS with certificates made on the spot, and
 * clients that are logged in to it. The certificates are made at the first request and shared by
 * later tests, while each test starts its own simulator in SetUp. SetUp points SSL_CERT_FILE at
 * the test CA before any client exists, and connect then fetches the login page, logs in and hands
 * its cookies and token to a DxTradeClient. The stderr capture swaps the file descriptor itself,
 * so output from all threads of the process ends up in it.
 */
#include "loopback_fixture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dxtrade/auth.hpp"
#include "temp_dir.hpp"

namespace velquor::dxtrade::loopback {
namespace {

// The log is appended to and shared by the openssl commands, so a failure prints the output of the
// earlier ones too.
bool run(const std::string& command, const std::filesystem::path& log) {
    const std::string line = command + " >>" + log.string() + " 2>&1";
    if (std::system(line.c_str()) != 0) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        ADD_FAILURE() << "failed: " << command << "\n" << text.str();
        return false;
    }
    return true;
}

std::optional<TestCertificates> make_certificates(const std::filesystem::path& dir) {
    const auto log = dir / "openssl.log";
    const auto at = [&](const char* name) { return (dir / name).string(); };
    {
        // The inner block closes the file before openssl reads it; with the stream still open the
        // text could be sitting in its buffer. The addresses are listed as IP names because
        // clients connect by address and check it against this list.
        std::ofstream ext(dir / "server.ext");
        ext << "subjectAltName=IP:127.0.0.1,IP:127.0.0.2\n"
               "basicConstraints=CA:FALSE\n"
               "keyUsage=digitalSignature\n"
               "extendedKeyUsage=serverAuth\n";
    }
    // -nodes leaves the keys without a passphrase, so openssl never stops to ask for one.
    const std::string new_key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The && chain stops at the first failure. The order matters: the last command signs
    // server.csr with the CA's key, so both must exist by then.
    const bool ok =
        run("openssl req -x509 " + new_key + " -keyout " + at("ca.key") + " -out " + at("ca.pem") +
                " -days 2 -subj '/CN=Velquor Loopback Test CA'",
            log) &&
        run("openssl req -x509 " + new_key + " -keyout " + at("other-ca.key") + " -out " +
                at("other-ca.pem") + " -days 2 -subj '/CN=Unrelated Test CA'",
            log) &&
        run("openssl req " + new_key + " -keyout " + at("server.key") + " -out " +
                at("server.csr") + " -subj '/CN=127.0.0.1'",
            log) &&
        run("openssl x509 -req -in " + at("server.csr") + " -CA " + at("ca.pem") + " -CAkey " +
                at("ca.key") + " -CAcreateserial -out " + at("server.pem") + " -days 2 -extfile " +
                at("server.ext"),
            log);
    if (!ok) {
        return std::nullopt;
    }
    return TestCertificates{dir / "ca.pem", dir / "other-ca.pem", dir / "server.pem",
                            dir / "server.key"};
}

}  // namespace

// A failed attempt is remembered as well: later calls return null without running openssl again.
// `dir` is declared first and so destroyed last, and it outlives the certificates that point into
// it.
const TestCertificates* test_certificates() {
    // One folder for the whole program; removed at exit.
    static testing_support::TempDir dir;
    static const std::optional<TestCertificates> certificates = make_certificates(dir.path());
    return certificates ? &*certificates : nullptr;
}

StderrCapture::StderrCapture() {
    // Sends text buffered earlier to the real stderr, so that it does not show up in the capture.
    std::fflush(stderr);
    char name[] = "/tmp/velquor-stderr-XXXXXX";
    // The file is unlinked right after it is opened. It lives on through the descriptor and
    // vanishes once the last one is closed, even if the test crashes.
    capture_fd_ = ::mkstemp(name);
    ::unlink(name);
    saved_fd_ = ::dup(STDERR_FILENO);
    ::dup2(capture_fd_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    // Has to come before the descriptor is put back, or buffered text from the captured period
    // would appear on the real stderr.
    std::fflush(stderr);
    ::dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
    ::close(capture_fd_);
}

std::string StderrCapture::text() const {
    std::fflush(stderr);
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    std::size_t offset = 0;
    // pread leaves the file position alone. Descriptor 2 shares that position with capture_fd_, so
    // a plain read from the start would make later output overwrite what is already there.
    while ((n = ::pread(capture_fd_, buffer, sizeof buffer, static_cast<off_t>(offset))) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        offset += static_cast<std::size_t>(n);
    }
    return out;
}

// A line counts once however often it holds `needle`, and a last line without a newline counts
// too.
std::vector<std::string> lines_containing(const std::string& text, const std::string& needle) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(needle) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

void LoopbackTest::SetUp() {
    const TestCertificates* certificates = test_certificates();
    ASSERT_NE(certificates, nullptr);
    trust_ = std::make_unique<testing_support::ScopedEnv>("SSL_CERT_FILE",
                                                          certificates->ca_file.string());
    restart_sim(options_);
}

// Accounts, faults and recorded requests go with the old simulator, so tests have to set them up
// again afterwards.
void LoopbackTest::restart_sim(dxsim::SimOptions options) {
    const TestCertificates* certificates = test_certificates();
    ASSERT_NE(certificates, nullptr);
    sim_.reset();
    options.tls = dxsim::TlsFiles{certificates->server_cert_file.string(),
                                  certificates->server_key_file.string()};
    // Copied before the move below. connect later logs in with the user and password kept here, so
    // they must be the ones the simulator was started with.
    options_ = options;
    auto started = dxsim::DxTradeSim::start(std::move(options));
    ASSERT_TRUE(started.has_value()) << started.error();
    sim_ = std::move(*started);
}

std::unique_ptr<DxTradeClient> LoopbackTest::connect(std::optional<std::string> active_account,
                                                     std::optional<std::string> route,
                                                     HttpClientSettings settings) {
    auto http = std::make_unique<HttpClient>(settings);
    CookieMap cookies;
    auto token = fetch_login_page(*http, base_url(), cookies);
    EXPECT_TRUE(token.has_value()) << token.error().display();
    auto logged_in = login(*http, base_url(), options_.user, options_.password, cookies);
    EXPECT_TRUE(logged_in.has_value()) << logged_in.error().display();
    // ASSERT cannot be used in a function that returns a value. Callers get null instead and must
    // check for it before using the client.
    if (!token || !logged_in) {
        return nullptr;
    }
    // No stream is opened here; the fixed tracking id stands in for the one a stream would give,
    // which makes request ids predictable.
    return std::make_unique<DxTradeClient>(base_url(), *token, kTrackingId, std::move(cookies),
                                           std::move(active_account), std::move(route),
                                           std::move(http));
}

dxsim::RecordedRequest LoopbackTest::only_request_to(const std::string& path) const {
    auto requests = sim_->requests_to(path);
    EXPECT_EQ(requests.size(), 1u) << path;
    // With no request an empty record is returned, so the caller's own checks fail instead of
    // reading past the end.
    return requests.empty() ? dxsim::RecordedRequest{} : requests.front();
}

}  // namespace velquor::dxtrade::loopback

// The DXtrade stream thread runs detached (it lives until the server closes the stream), so a
// test process can exit while that thread still tears down its TLS session; OpenSSL's
// allocations for the session are then reported as leaks although nothing leaks while running.
extern "C" const char* __lsan_default_suppressions() { return "leak:CRYPTO_zalloc\n"; }
