#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "broker/broker_connection.hpp"
#include "broker/channel.hpp"
#include "config/config.hpp"
#include "ibkr/connect.hpp"
#include "tws/tws_sim.hpp"

namespace velquor::ibkr {

using namespace std::chrono_literals;

/// Upper bound for anything the simulator or the backend's threads do; a healthy run never
/// waits this long.
inline constexpr std::chrono::milliseconds kPatience = 5s;

/// Waits until `done` holds; false after kPatience.
inline bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// The error of a failed result; nothing for a success.
template <class T>
std::optional<CoreError> error_of(const Result<T>& result) {
    return result ? std::nullopt : std::optional<CoreError>(result.error());
}

/// The "[ibkr] …" lines of a connection, collected across threads.
class LineLog {
public:
    LineSink sink() {
        return [this](std::string_view line) {
            {
                std::lock_guard lock(mutex_);
                lines_.emplace_back(line);
            }
            changed_.notify_all();
        };
    }

    /// Waits until `line` has been written; false after kPatience.
    bool wait_for(std::string_view line) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return count_locked(line) > 0; });
    }

    int count(std::string_view line) const {
        std::lock_guard lock(mutex_);
        return count_locked(line);
    }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    int count_locked(std::string_view line) const {
        int n = 0;
        for (const auto& l : lines_) {
            n += l == line ? 1 : 0;
        }
        return n;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

/// Lets the position poller through one tick at a time, so a test decides when ticks pass.
class ManualTicker {
public:
    PollPace pace(int ticks_per_poll = 10) {
        PollPace pace;
        pace.ticks_per_poll = ticks_per_poll;
        pace.wait_tick = [this](const ShutdownFlag& shutdown) { return wait(shutdown); };
        return pace;
    }

    /// Lets `ticks` ticks pass, each time waiting until the poller has done that tick's work
    /// and waits for the next one; false when it did not come back within kPatience.
    bool advance(int ticks = 1) {
        std::unique_lock lock(mutex_);
        for (int k = 0; k < ticks; ++k) {
            if (!changed_.wait_for(lock, kPatience, [&] { return waiting_; })) {
                return false;
            }
            ++permits_;
            changed_.notify_all();
            if (!changed_.wait_for(lock, kPatience, [&] { return permits_ == 0 && waiting_; })) {
                return false;
            }
        }
        return true;
    }

    /// Lets one tick pass without waiting for the poller to come back.
    void release() {
        {
            std::lock_guard lock(mutex_);
            ++permits_;
        }
        changed_.notify_all();
    }

private:
    bool wait(const ShutdownFlag& shutdown) {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        while (permits_ == 0) {
            if (shutdown.is_set()) {
                waiting_ = false;
                return false;
            }
            changed_.wait_for(lock, 10ms);
        }
        --permits_;
        waiting_ = false;
        changed_.notify_all();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    int permits_ = 0;
};

/// Every event waiting in `events` now, without blocking.
inline std::vector<BrokerEvent> drain(Receiver<BrokerEvent>& events) {
    std::vector<BrokerEvent> out;
    BrokerEvent event;
    while (events.try_recv(event) == TryRecv::Value) {
        out.push_back(std::move(event));
    }
    return out;
}

/// The events of one kind among `events`.
template <class Event>
std::vector<Event> only(const std::vector<BrokerEvent>& events) {
    std::vector<Event> out;
    for (const auto& e : events) {
        if (const auto* wanted = std::get_if<Event>(&e)) {
            out.push_back(*wanted);
        }
    }
    return out;
}

/// Receives events until one of kind `Event` satisfies `match`; nullopt after kPatience or
/// when the channel closes first.
template <class Event>
std::optional<Event> next_event(Receiver<BrokerEvent>& events,
                                const std::function<bool(const Event&)>& match = {}) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    BrokerEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
        switch (events.try_recv(event)) {
            case TryRecv::Value:
                if (const auto* wanted = std::get_if<Event>(&event);
                    wanted && (!match || match(*wanted))) {
                    return *wanted;
                }
                break;
            case TryRecv::Empty:
                std::this_thread::sleep_for(2ms);
                break;
            case TryRecv::Closed:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

/// Waits until every sender of `events` is gone, i.e. every stream thread has ended; false
/// after kPatience. Events still waiting are dropped.
inline bool wait_closed(Receiver<BrokerEvent>& events) {
    return eventually([&] {
        BrokerEvent event;
        TryRecv got;
        while ((got = events.try_recv(event)) == TryRecv::Value) {
        }
        return got == TryRecv::Closed;
    });
}

/// A simulated TWS on a free loopback port and connects to it with a counter and a log of
/// their own.
class IbkrLoopback : public ::testing::Test {
protected:
    void SetUp() override { start_sim({}); }

    void start_sim(sim::TwsSimOptions options) {
        sim_ = std::make_unique<sim::TwsSim>(options);
        ASSERT_TRUE(sim_->start()) << sim_->last_error();
    }

    std::string address() const { return fmt::format("127.0.0.1:{}", sim_->port()); }

    Config config(std::optional<std::string> account = std::nullopt, bool allow_live = false) {
        Config c;
        c.broker.broker_type = BrokerType::Ibkr;
        c.broker.gateway_address = address();
        if (account || allow_live) {
            c.account = AccountConfig{std::move(account), allow_live};
        }
        return c;
    }

    ConnectOptions options(PollPace pace = {}) {
        ConnectOptions o;
        o.client_ids = &client_ids_;
        o.log = log_.sink();
        o.poll = std::move(pace);
        return o;
    }

    /// Connects with this test's counter and log; fails the test when the connect fails.
    std::optional<BrokerConnection> connect(const Config& c, PollPace pace = {}) {
        auto connection = ibkr::connect(c, options(std::move(pace)));
        EXPECT_TRUE(connection) << connection.error().display();
        if (!connection) {
            return std::nullopt;
        }
        return std::move(*connection);
    }

    // Declared first so that it outlives every connection of a test.
    ManualTicker ticker_;
    LineLog log_;
    ClientIdCounter client_ids_;
    std::unique_ptr<sim::TwsSim> sim_;
};

}  // namespace velquor::ibkr
