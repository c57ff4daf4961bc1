// Key to wire: the release binary in a pseudo-terminal, connected to the in-process
// dxtrade-sim over loopback; a hotkey's byte is written to the terminal and the arrival of the
// pre-check and of the order request at the simulator is timestamped on the same monotonic
// clock. Beside it, the floor: the same two requests replayed by bare libcurl on one
// kept-alive connection. Needs a credential store: run it through scripts/with-keyring.
//
//   scripts/with-keyring build/bench/bench/key_to_wire_measure build/bench/tui/velquor-tui [N]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "dxtrade_sim.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using velquor::dxsim::RecordedRequest;

// Request targets as the simulator records them; main uses them to tell the two requests of a key
// press apart.
constexpr const char* kPreCheck = "/api/prospectiveMetrics/orders/single";
constexpr const char* kOrder = "/api/orders/single";

// Everything the program writes to its terminal, read on a thread so it never blocks.
class Screen {
  public:
    explicit Screen(int fd) : fd_(fd), reader_([this] { read_all(); }) {}
    // The reader sees the flag within about 50 ms, its poll timeout. The descriptor is not closed
    // here; it belongs to main, which closes it after the join.
    ~Screen() {
        stop_ = true;
        reader_.join();
    }
    // Looks every 20 ms and releases the lock before sleeping, so the reader is not held up. A hit
    // discards all text so far, so the next call matches only what is written later. Returns false
    // once the limit has passed.
    bool wait_for(const std::string& text, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                if (seen_.find(text) != std::string::npos) {
                    seen_.clear();
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

  private:
    void read_all() {
        char buffer[65536];
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            // A timeout or an interrupted poll goes round again, so that stop_ is checked even
            // when the program writes nothing.
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // End of file or an error ends the thread; on Linux, reading the master fails once the
            // child's side is closed.
            if (n <= 0) {
                return;
            }
            std::lock_guard lock(mutex_);
            seen_.append(buffer, static_cast<std::size_t>(n));
            // Bounds the memory: past 1 MiB only the last 64 KiB stay. With 1,050,000 bytes held,
            // the first 984,464 are erased.
            if (seen_.size() > (1 << 20)) {
                seen_.erase(0, seen_.size() - (1 << 16));
            }
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string seen_;
    // Declared last so that it is constructed last: the thread starts at once and uses the flag,
    // the mutex and the text above.
    std::thread reader_;
};

// Takes a copy, since it sorts. Picks the nearest rank: for 200 values, p = 0.5 gives index 100
// and p = 0.99 gives 197. The values must not be empty, because size() - 1 would wrap around.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* what, const std::vector<double>& values) {
    std::printf("%-34s p50 %7.3f ms   p99 %7.3f ms   (n=%zu)\n", what, percentile(values, 0.5),
                percentile(values, 0.99), values.size());
}

// Reports the whole answer as consumed; with any other count libcurl would abort the transfer.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// One request replayed with the headers it arrived with (less those curl sets itself).
struct Replay {
    std::string url;
    std::string body;
    // Not freed by the struct: bare_curl releases both lists after its last transfer.
    curl_slist* headers = nullptr;
};

Replay replay_of(const RecordedRequest& request, const std::string& base_url) {
    Replay replay{base_url + request.target, request.body, nullptr};
    for (const auto& header : request.headers) {
        std::string name = header.name;
        // Lower case serves the comparison only; the header is sent with its name as it was
        // recorded.
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name == "host" || name == "content-length" || name == "accept-encoding") {
            continue;
        }
        replay.headers =
            curl_slist_append(replay.headers, (header.name + ": " + header.value).c_str());
    }
    return replay;
}

// Each time covers both requests including their answers, since curl_easy_perform returns only
// when a transfer is complete. The key figures end at a request's arrival instead. The first press
// also pays for opening the connection.
std::vector<double> bare_curl(const RecordedRequest& pre_check, const RecordedRequest& order,
                              const std::string& base_url, int presses) {
    const Replay first = replay_of(pre_check, base_url);
    const Replay second = replay_of(order, base_url);
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        const auto start = Clock::now();
        for (const Replay* r : {&first, &second}) {
            // All four options are set again for each request because the handle is shared.
            // libcurl keeps pointers to the headers and the body, so both replays have to outlive
            // the loop.
            curl_easy_setopt(easy, CURLOPT_URL, r->url.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r->headers);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r->body.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(r->body.size()));
            curl_easy_perform(easy);
        }
        times.push_back(ms(Clock::now() - start));
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(first.headers);
    curl_slist_free_all(second.headers);
    return times;
}

}  // namespace

// Returns 2 for a missing argument, 0 when figures were printed and 1 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s VELQUOR_TUI [PRESSES]\n", argv[0]);
        return 2;
    }
    const std::string binary = argv[1];
    // atoi turns text that is no number into 0; the loop then never runs, nothing is reported and
    // the result is 1.
    const int presses = argc > 2 ? std::atoi(argv[2]) : 200;

    velquor::dxsim::SimOptions options;
    // Must agree with the user and password written to config.toml below, or the program cannot
    // log in.
    options.user = "demo";
    options.password = "demo-password";
    auto sim = velquor::dxsim::DxTradeSim::start(options);
    if (!sim) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }
    // A writable array, because mkdtemp replaces the X's in place.
    char folder_template[] = "/tmp/velquor-key-to-wire.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(folder_template);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the child is started to read it.
    std::ofstream(folder / "config.toml")
        << "[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"" << (*sim)->base_url()
        << "\"\nusername = \"demo\"\npassword = \"demo-password\"\n";

    int master = -1;
    // 40 rows by 120 columns.
    winsize size{40, 120, 0, 0};
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("HOME", folder.c_str(), 1);
        setenv("APPDATA", folder.c_str(), 1);
        execl(binary.c_str(), binary.c_str(), "-c", (folder / "config.toml").c_str(), nullptr);
        // Reached only when execl fails. _exit ends the child without running the exit handlers it
        // inherited from this process.
        _exit(127);
    }
    int status = 1;
    {
        // The inner block ends the reader thread before the master is closed below, so the thread
        // never polls a closed descriptor.
        Screen screen(master);
        const auto press = [&](const char* bytes) {
            (void)::write(master, bytes, std::strlen(bytes));
        };
        if (!screen.wait_for("DISCONNECTED", std::chrono::seconds(10))) {
            std::fprintf(stderr, "the program did not start\n");
        } else {
            press("c");
            // Curses writes only the cells that change, so the screen's texts cannot tell when
            // the connect is done; the quote subscription of the selected position can.
            const auto deadline = Clock::now() + std::chrono::seconds(60);
            while ((*sim)->requests_to("/api/marketdata").empty() && Clock::now() < deadline) {
                press("j");  // selects the AAPL position once connected
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            // Asked again because the loop also ends at its deadline.
            if ((*sim)->requests_to("/api/marketdata").empty()) {
                std::fprintf(stderr, "the program did not connect\n");
            } else {
                // Lets the traffic of connecting and subscribing settle before the first timed
                // key.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                std::vector<double> to_pre_check;
                std::vector<double> to_order;
                RecordedRequest pre_check;
                RecordedRequest order;
                for (int i = 0; i < presses; ++i) {
                    (*sim)->clear_requests();
                    // Taken before the write, so the figures include the way through the terminal
                    // to the program.
                    const auto pressed = Clock::now();
                    press("!");  // Shift+!: buy 1 at the ask
                    const auto deadline = pressed + std::chrono::seconds(10);
                    std::vector<RecordedRequest> orders;
                    // Waiting in steps of 50 microseconds does not blur the result: the times come
                    // from received_at, stamped by the simulator, not from when this loop notices
                    // the request.
                    while ((orders = (*sim)->requests_to(kOrder)).empty() &&
                           Clock::now() < deadline) {
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    }
                    // The program sends the pre-check before the order, so once the order is there
                    // the pre-check has been recorded too.
                    const auto checks = (*sim)->requests_to(kPreCheck);
                    if (orders.empty() || checks.empty()) {
                        std::fprintf(stderr, "press %d reached no order request\n", i);
                        break;
                    }
                    // The requests of the latest press are kept after the loop, where bare_curl
                    // replays them.
                    pre_check = checks.front();
                    order = orders.front();
                    to_pre_check.push_back(ms(pre_check.received_at - pressed));
                    to_order.push_back(ms(order.received_at - pressed));
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                }
                // A press that failed ends the loop, but the presses measured before it are still
                // reported.
                if (!to_order.empty()) {
                    report("key -> pre-check on the wire", to_pre_check);
                    report("key -> order on the wire", to_order);
                    report("bare libcurl, both requests",
                           bare_curl(pre_check, order, (*sim)->base_url(), presses));
                    status = 0;
                }
            }
        }
        // Still inside the block, so the reader goes on emptying the terminal while the program
        // has half a second to leave before the SIGTERM below.
        press("q");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ::close(master);
    // Only after the child has been waited for, so it no longer uses the folder, which is also its
    // HOME.
    std::filesystem::remove_all(folder);
    return status;
}
