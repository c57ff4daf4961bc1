// The market-data side of a connection: top of book, depth and tick-by-tick requests, whose
// answers all go to one subscriber.
#include "ibkr/tws/connection.hpp"

#include <fmt/format.h>

#include "ibkr/tws/decoder.hpp"
#include "ibkr/tws/encoder.hpp"

namespace velquor::tws {

namespace {

// Depth can run at hundreds of rows a second; a subscriber stuck that long behind has lost
// the picture anyway, so the oldest make room rather than memory growing without end.
constexpr std::size_t kMarketBacklog = 100'000;

// Finds the id a message is filtered by, chosen at compile time for each alternative of the
// variant: `request_id` if the type has one, otherwise `id`, as in ErrorMessage. A type with
// neither yields -1, which push_market_message lets through unfiltered.
int request_id_of(const MarketMessage& message) {
    return std::visit(
        [](const auto& m) -> int {
            if constexpr (requires { m.request_id; }) {
                return m.request_id;
            } else if constexpr (requires { m.id; }) {
                return m.id;
            } else {
                return -1;
            }
        },
        message);
}

}  // namespace

// Decodes on the reader thread and hands the result to push_market_message; a decoding failure is
// logged and the message skipped, so the session goes on. The body lives in this source file, so a
// decoder with a new function type needs its own explicit instantiation below.
template <class Decode>
void Connection::on_market_message(const std::vector<std::string>& fields, Decode decode) {
    auto decoded = decode(fields);
    if (!decoded) {
        return log(decoded.error().message);
    }
    // Some decoders return a Result around an optional, others a Result around the message itself.
    // The first kind needs two dereferences, one for each wrapper, and may succeed with nothing to
    // deliver.
    if constexpr (requires { decoded->has_value(); }) {
        if (!decoded->has_value()) {
            return;  // a kind of tick this client never asks for
        }
        push_market_message(std::move(**decoded));
    } else {
        push_market_message(std::move(*decoded));
    }
}

// Explicit instantiations for the decoders the reader dispatches to.
template void Connection::on_market_message(const std::vector<std::string>&,
                                            decltype(&decode_tick_price));
template void Connection::on_market_message(const std::vector<std::string>&,
                                            decltype(&decode_tick_size));
template void Connection::on_market_message(const std::vector<std::string>&,
                                            decltype(&decode_tick_string));
template void Connection::on_market_message(const std::vector<std::string>&,
                                            decltype(&decode_market_data_type));
template void Connection::on_market_message(const std::vector<std::string>&,
                                            decltype(&decode_depth_row));
template void Connection::on_market_message(const std::vector<std::string>&,
                                            decltype(&decode_tick_by_tick));

// Claims an error whose id belongs to a registered market request and returns true; otherwise
// returns false so that the caller can route it elsewhere. The id stays registered, so a request
// that TWS has refused remains in the set until forget_market_request or a cancel removes it.
bool Connection::route_market_error(const ErrorMessage& error) {
    {
        std::lock_guard lock(mutex_);
        if (!market_requests_.contains(error.id)) {
            return false;
        }
    }
    // The lock's scope has ended by here because push_market_message takes mutex_ itself, and a
    // std::mutex cannot be locked twice by one thread.
    push_market_message(error);
    return true;
}

void Connection::push_market_message(MarketMessage message) {
    const int id = request_id_of(message);
    std::lock_guard lock(mutex_);
    // Answers still on the wire after a cancel name an id nobody wants any more.
    const bool wanted = std::holds_alternative<MarketDataNudge>(message) || id == -1 ||
                        market_requests_.contains(id);
    // For example, once request 7 is cancelled, a late tick for 7 is dropped here, while a nudge
    // still passes. Without a subscriber, messages are discarded, not kept for a later one.
    if (wanted && market_stream_) {
        market_stream_->push(std::move(message));
    }
}

Result<Subscription<MarketMessage>> Connection::subscribe_market_data() {
    auto queue = std::make_shared<detail::StreamQueue<MarketMessage>>(kMarketBacklog);
    std::lock_guard lock(mutex_);
    // Relies on close_reason_ being set whenever closed_ is true.
    if (closed_) {
        return fail(*close_reason_);
    }
    // The earlier subscriber's queue ends with an error that says why. market_requests_ is left
    // alone, so requests already running carry on into the new queue.
    if (market_stream_) {
        market_stream_->end(CoreError::configuration("replaced by a new market-data subscriber"));
    }
    market_stream_ = queue;
    return Subscription<MarketMessage>(std::move(queue), {});
}

void Connection::nudge_market_data() {
    push_market_message(MarketDataNudge{});
}

// Carries no request id, so nothing is registered, and success means only that the message was
// sent.
Result<void> Connection::request_market_data_type(MarketDataKind kind) {
    return send(encode_req_market_data_type(kind));
}

// Shared path of the three requests below. A payload that failed to encode returns its error
// before the id is registered, so nothing has to be undone.
Result<int> Connection::start_market_request(const Result<std::string>& payload, int request_id) {
    if (!payload) {
        return fail(payload.error());
    }
    {
        // Registered before it goes out: the first answers can beat `send`'s return.
        std::lock_guard lock(mutex_);
        if (closed_) {
            return fail(*close_reason_);
        }
        market_requests_.insert(request_id);
    }
    // A failed send takes the registration back, otherwise the id would stay in the set with no
    // request behind it.
    if (auto sent = send(*payload); !sent) {
        forget_market_request(request_id);
        return fail(sent.error());
    }
    return request_id;
}

Result<int> Connection::request_market_data(const Contract& contract) {
    const int id = allocate_request_id();
    return start_market_request(encode_req_mkt_data(id, contract), id);
}

Result<int> Connection::request_market_depth(const Contract& contract, int rows,
                                             bool smart_depth) {
    const int id = allocate_request_id();
    return start_market_request(encode_req_mkt_depth(id, contract, rows, smart_depth), id);
}

Result<int> Connection::request_tick_by_tick(const Contract& contract,
                                             std::string_view tick_type) {
    const int id = allocate_request_id();
    return start_market_request(encode_req_tick_by_tick(id, contract, tick_type), id);
}

void Connection::stop_market_request(int request_id, std::string_view cancel_payload) {
    {
        std::lock_guard lock(mutex_);
        // The erase runs first, so the id is forgotten even on a closed connection. A second
        // cancel of the same id erases 0 entries and sends nothing.
        if (market_requests_.erase(request_id) == 0 || closed_) {
            return;
        }
    }
    (void)send(cancel_payload);
}

void Connection::cancel_market_data(int request_id) {
    stop_market_request(request_id, encode_cancel_mkt_data(request_id));
}

// The depth flag is not stored with the id, so the caller has to supply it again for the cancel
// message.
void Connection::cancel_market_depth(int request_id, bool smart_depth) {
    stop_market_request(request_id, encode_cancel_mkt_depth(request_id, smart_depth));
}

void Connection::cancel_tick_by_tick(int request_id) {
    stop_market_request(request_id, encode_cancel_tick_by_tick(request_id));
}

void Connection::forget_market_request(int request_id) {
    std::lock_guard lock(mutex_);
    market_requests_.erase(request_id);
}

}  // namespace velquor::tws
