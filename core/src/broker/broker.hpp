#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/result.hpp"
#include "broker/symbol_match.hpp"
#include "model/instrument.hpp"
#include "model/order.hpp"
#include "model/order_ticket.hpp"
#include "model/position.hpp"

namespace velquor {

/// What a backend does by itself, so that callers never tell backends apart by name.
struct BrokerCapabilities {
    /// `close_position` closes a position at the broker. Without it a market order for the
    /// opposite side closes.
    bool closes_positions = false;
    /// The backend's events report an account switch (`AccountSwitched`). Without it a
    /// successful `switch_account` is the switch.
    bool reports_account_switch = false;
    /// Without a close of its own, a whole close goes out as a market order for the opposite
    /// side, whichever key asked for it (a setting of the backend).
    bool market_order_closes = false;
    /// `fetch_positions` and `fetch_open_orders` answer nothing of use (empty lists): the
    /// stream alone delivers the positions and working orders, so its lists are the truth.
    bool lists_from_stream = false;

    bool operator==(const BrokerCapabilities&) const = default;
};

/// The one interface the application talks to a brokerage through. Operations are called
/// from the application's main thread; implementations guard their own state, so each
/// operation is safe while the backend's threads run. Nothing throws: failures are values.
class Broker {
public:
    virtual ~Broker() = default;

    /// Sends an order; the text is the backend's confirmation message.
    virtual Result<std::string> place_order(const OrderTicket& ticket) const = 0;
    virtual Result<std::string> cancel_order(std::string_view account_id,
                                             std::string_view order_id) const = 0;
    virtual Result<std::string> close_position(std::string_view position_code,
                                               std::string_view symbol) const = 0;
    virtual Result<std::vector<SymbolMatch>> search_symbol(std::string_view text) const = 0;
    virtual Result<Instrument> get_instrument_info(std::string_view symbol) const = 0;
    virtual Result<void> switch_account(std::string_view account_id) const = 0;
    virtual Result<void> subscribe_quotes(const std::vector<std::string>& symbols) const = 0;
    virtual Result<void> subscribe_depth(const std::vector<std::string>& symbols_to_add,
                                         const std::vector<std::string>& symbols_to_remove) const = 0;
    virtual Result<void> subscribe_time_and_sale(
        const std::vector<std::string>& symbols_to_add,
        const std::vector<std::string>& symbols_to_remove) const = 0;
    virtual Result<std::vector<Position>> fetch_positions() const = 0;
    virtual Result<std::vector<Order>> fetch_open_orders() const = 0;
    /// "dxtrade" or "ibkr"; callable before the stream starts.
    virtual std::string_view broker_name() const = 0;
    /// `from` and `to` in milliseconds since 1970-01-01 UTC.
    virtual Result<void> request_order_history(std::int64_t from, std::int64_t to) const = 0;
    virtual Result<void> issue_short_locate(std::string_view symbol, std::int64_t quantity) const = 0;
    virtual Result<void> accept_short_locate(std::string_view short_locate_order_id) const = 0;
    virtual Result<void> decline_short_locate(std::string_view locate_id) const = 0;
    /// Stops the backend's threads; calling it twice is harmless.
    virtual void disconnect() const = 0;
    virtual BrokerCapabilities capabilities() const = 0;
};

}  // namespace velquor
