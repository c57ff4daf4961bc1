/*
 * Writes the JSON bodies for placing orders and closing positions, and supplies the request ids
 * and enum texts that go into them. The enum functions yield the same strings that the body code
 * compares against, so both sides must change together. Optional members are left out rather than
 * sent as null. Quantities pass through one signing rule, whether written into an order or asked
 * for as text.
 */
#include "dxtrade/order_request.hpp"

#include <charconv>
#include <cmath>
#include <random>
#include <variant>

#include <fmt/format.h>

#include "model/json_writer.hpp"
#include "model/number_text.hpp"

namespace velquor::dxtrade {
namespace {

// One engine per thread, seeded on that thread's first use, so drawing numbers needs no lock.
std::mt19937_64& random_engine() {
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    return engine;
}

// The texts must match wire_order_type exactly; an unknown type takes neither price. STOP_LIMIT is
// in both tests and can carry two prices.
bool takes_limit_price(std::string_view type) {
    return type == "LIMIT" || type == "STOP_LIMIT";
}
bool takes_stop_price(std::string_view type) {
    return type == "STOP_MARKET" || type == "STOP_LIMIT";
}

void write_leg(JsonWriter& w, const OrderRequest& order) {
    w.begin_object();
    if (order.instrument_id) {
        // An id that is not a whole number is omitted without an error, and the leg then names the
        // instrument by symbol alone.
        if (const auto id = parse_instrument_id(*order.instrument_id)) {
            w.key("instrumentId");
            w.value(*id);
        }
    }
    w.key("positionEffect");
    w.value(order.position_effect.value_or("OPENING"));
    w.key("ratioQuantity");
    w.value(std::int64_t{1});
    w.key("symbol");
    w.value(order.symbol);
    w.end_object();
}

}  // namespace

// The side alone decides the sign: SELL with 5 or -5 gives -5, and any other side gives 5. Whole
// values become integers, while 0.5 stays a double.
std::variant<std::int64_t, double> signed_quantity(std::string_view side, double quantity) {
    const double magnitude = std::fabs(quantity);
    const double value = side == "SELL" ? -magnitude : magnitude;
    // Beyond 2^63 every double is whole but no longer fits an integer; the number form holds it.
    constexpr double kIntegerLimit = 9.2e18;
    // The limit sits just under 2^63, about 9.223e18, so the cast cannot overflow. Infinity fails
    // the limit test and NaN the equality test, so both stay doubles, as does zero.
    if (value != 0 && std::trunc(value) == value && magnitude < kIntegerLimit) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

std::string signed_quantity_text(std::string_view side, double quantity) {
    JsonWriter w;
    std::visit([&w](auto number) { w.value(number); }, signed_quantity(side, quantity));
    return w.take();
}

// std::from_chars rejects a leading plus, so one is removed first: "+5" gives 5. The check for a
// following minus keeps "+-5" from being read as -5.
std::optional<std::int64_t> parse_instrument_id(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12a" fails, and so does a number beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string order_body(const OrderRequest& order) {
    JsonWriter w;
    w.begin_object();
    w.key("accountId");
    w.value(order.account_id);
    if (order.route) {
        w.key("additionalParameters");
        w.begin_object();
        w.key("DXBRO_ROUTING");
        w.value(*order.route);
        w.end_object();
    }
    w.key("legs");
    w.begin_array();
    write_leg(w, order);
    w.end_array();
    // A limit price given with a MARKET order is dropped, and a LIMIT order without one is written
    // without the member.
    if (takes_limit_price(order.order_type) && order.limit_price) {
        w.key("limitPrice");
        w.value(*order.limit_price);
    }
    w.key("orderSide");
    w.value(order.side);
    w.key("orderType");
    w.value(order.order_type);
    w.key("quantity");
    // The generic lambda picks the writer's integer or double overload to suit the variant's
    // content.
    std::visit([&w](auto number) { w.value(number); }, signed_quantity(order.side, order.quantity));
    w.key("requestId");
    w.value(order.request_id);
    if (takes_stop_price(order.order_type) && order.stop_price) {
        w.key("stopPrice");
        w.value(*order.stop_price);
    }
    w.key("timeInForce");
    w.value(order.time_in_force);
    w.end_object();
    return w.take();
}

// A missing account only drops "accountId" from the position key; the other members are always
// written.
std::string close_position_body(std::optional<std::string_view> account_id,
                                std::string_view position_code, std::string_view symbol,
                                std::string_view request_id) {
    JsonWriter w;
    w.begin_object();
    w.key("positionKey");
    w.begin_object();
    if (account_id) {
        w.key("accountId");
        w.value(*account_id);
    }
    w.key("positionCode");
    w.value(position_code);
    w.key("symbol");
    w.value(symbol);
    w.end_object();
    w.key("requestId");
    w.value(request_id);
    w.end_object();
    return w.take();
}

// The number always has four digits, as in "gwt-uid-4821-x". With 9000 possible values it can
// repeat, so the suffix has to tell requests apart.
std::string gwt_request_id(std::string_view suffix) {
    std::uniform_int_distribution<int> number(1000, 9999);
    return fmt::format("gwt-uid-{}-{}", number(random_engine()), suffix);
}

std::string uuid_v4() {
    // Draws unsigned values because the standard does not allow character types in this
    // distribution.
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char b[16];
    for (auto& value : b) {
        value = static_cast<unsigned char>(byte(random_engine()));
    }
    // Only the high four bits are replaced: 0xAB becomes 0x4B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits are fixed: 0xFF becomes 0xBF, so this group starts with 8, 9, a or b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return fmt::format(
        "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-"
        "{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
        b[14], b[15]);
}

std::string_view wire_side(OrderSide side) { return side == OrderSide::Buy ? "BUY" : "SELL"; }

std::string_view wire_order_type(OrderKind kind) {
    switch (kind) {
        case OrderKind::Limit:
            return "LIMIT";
        case OrderKind::Market:
            return "MARKET";
        case OrderKind::Stop:
            return "STOP_MARKET";
        case OrderKind::StopLimit:
            return "STOP_LIMIT";
    }
    // Reached only by a value outside the four enumerators.
    return "LIMIT";
}

// Every value other than Day is sent as "GTC".
std::string_view wire_time_in_force(TimeInForce tif) {
    return tif == TimeInForce::Day ? "DAY" : "GTC";
}

std::string_view wire_position_effect(PositionEffect effect) {
    return effect == PositionEffect::Opening ? "OPENING" : "CLOSING";
}

}  // namespace velquor::dxtrade
