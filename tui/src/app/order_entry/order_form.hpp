#pragma once

#include <string>

namespace velquor::app {

enum class OrderSide { Buy, Sell };
enum class OrderKind { Limit, Market };
enum class TimeInForce { Day, Gtc };
enum class OrderField { Symbol, Qty, Price, Side, Type, Tif };

/// The order entry popup's form; a default-constructed form is the empty form.
struct OrderForm {
    std::string symbol;
    std::string quantity;
    std::string price;
    std::string message;
    OrderSide side = OrderSide::Buy;
    OrderKind order_type = OrderKind::Limit;
    TimeInForce tif = TimeInForce::Day;
    OrderField field = OrderField::Symbol;

    bool operator==(const OrderForm&) const = default;
};

}  // namespace velquor::app
