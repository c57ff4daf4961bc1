#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the simulated broker holds: accounts, instruments, orders, positions, short locates.
namespace velquor::dxsim {

struct SimAccount {
    std::string id;
    bool paper = true;
    double buying_power = 100'000;
    bool paper_flag_sent = true;  // false: its ACCOUNTS entry has no "paperMoney" member
};

struct SimInstrument {
    std::int64_t id = 0;
    std::string symbol;
    std::string type = "STOCK";  // "STOCK" or "ETF"
    std::string description;
    std::string exchange = "NASDAQ";
    double price = 100;
    double tick_size = 0.01;
    bool shortable = true;

    // The quoted market is one tick either side of `price`.
    double bid() const { return price - tick_size; }
    double ask() const { return price + tick_size; }
};

struct SimOrder {
    std::string order_id;
    std::string chain_id;
    std::string account;
    std::string symbol;
    std::string side;
    std::string type;
    std::string time_in_force;
    double quantity = 0;  // signed: negative sells
    std::optional<double> limit_price;
    std::optional<double> stop_price;
    std::string status;  // "WORKING", "FILLED", "CANCELED"
    std::optional<double> fill_price;
    std::string position_effect;  // "OPENING" or "CLOSING", as the order's leg said
    bool triggered = false;       // a stop order whose stop the market has reached
};

struct SimPosition {
    std::string account;
    std::string code;
    std::string symbol;
    double quantity = 0;
    double open_price = 0;
};

struct SimLocate {
    std::string locate_id;
    std::string order_id;  // the short-locate order id
    std::string account;
    std::string symbol;
    std::int64_t quantity = 0;
    std::string status;  // "PENDING", "ACCEPTED", "DECLINED"
};

}  // namespace velquor::dxsim
