#pragma once

#include <string>

#include "model/order_ticket.hpp"

namespace velquor::app {

/// Stop is focusable only while a stop type is chosen (the montage's types).
enum class OrderField { Symbol, Qty, Price, Stop, Side, Type, Tif };

/// The order entry popup's form; a default-constructed form is the empty form.
struct OrderForm {
    std::string symbol;
    std::string quantity;
    std::string price;
    std::string stop_price;
    std::string message;
    OrderSide side = OrderSide::Buy;
    OrderKind order_type = OrderKind::Limit;
    TimeInForce tif = TimeInForce::Day;
    OrderField field = OrderField::Symbol;

    bool operator==(const OrderForm&) const = default;
};

}  // namespace velquor::app
