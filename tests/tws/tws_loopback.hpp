#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ibkr/tws/connection.hpp"
#include "tws/tws_sim.hpp"

namespace velquor::tws {

using namespace std::chrono_literals;

/// Upper bound for anything the simulator answers; a healthy run never waits this long.
inline constexpr std::chrono::milliseconds kPatience = 5s;

/// Error messages handed to the connection's handler, collected across threads.
class ErrorLog {
public:
    void add(const ErrorMessage& error) {
        {
            std::lock_guard lock(mutex_);
            errors_.push_back(error);
        }
        changed_.notify_all();
    }

    /// Waits until an error with `code` arrived; false after kPatience.
    bool wait_for(int code) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] {
            for (const auto& e : errors_) {
                if (e.code == code) {
                    return true;
                }
            }
            return false;
        });
    }

    std::vector<ErrorMessage> all() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ErrorMessage> errors_;
};

/// A simulator on a free loopback port and connections to it with short time-outs.
class TwsLoopback : public ::testing::Test {
protected:
    void SetUp() override { start_sim({}); }

    void start_sim(sim::TwsSimOptions options) {
        sim_ = std::make_unique<sim::TwsSim>(options);
        ASSERT_TRUE(sim_->start()) << sim_->last_error();
    }

    ConnectOptions options(int client_id = 7) {
        ConnectOptions o;
        o.host = "127.0.0.1";
        o.port = sim_->port();
        o.client_id = client_id;
        o.connect_timeout = kPatience;
        o.ready_timeout = kPatience;
        o.request_timeout = kPatience;
        o.cancel_timeout = kPatience;
        o.on_error = [log = errors_](const ErrorMessage& e) { log->add(e); };
        return o;
    }

    std::shared_ptr<Connection> connect(int client_id = 7) {
        auto connection = Connection::connect(options(client_id));
        EXPECT_TRUE(connection) << connection.error().message;
        return connection ? *connection : nullptr;
    }

    std::unique_ptr<sim::TwsSim> sim_;
    std::shared_ptr<ErrorLog> errors_ = std::make_shared<ErrorLog>();
};

/// Reads order events until `done` accepts one; gives up after kPatience without a match.
inline std::vector<OrderEvent> read_until(Subscription<OrderEvent>& stream,
                                          const std::function<bool(const OrderEvent&)>& done) {
    std::vector<OrderEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        auto event = stream.next_for(100ms);
        if (!event) {
            if (stream.ended()) {
                break;
            }
            continue;
        }
        events.push_back(*event);
        if (done(events.back())) {
            break;
        }
    }
    return events;
}

/// "OpenOrder Submitted", "OrderStatus Filled", "Error 202": a compact trace of order events.
inline std::string describe(const OrderEvent& event) {
    if (const auto* o = std::get_if<OpenOrder>(&event)) {
        return "OpenOrder " + o->state.status;
    }
    if (const auto* s = std::get_if<OrderStatus>(&event)) {
        return "OrderStatus " + s->status;
    }
    if (const auto* e = std::get_if<ErrorMessage>(&event)) {
        return "Error " + std::to_string(e->code);
    }
    return "OpenOrderEnd";
}

inline std::vector<std::string> describe_all(const std::vector<OrderEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        out.push_back(describe(e));
    }
    return out;
}

}  // namespace velquor::tws
