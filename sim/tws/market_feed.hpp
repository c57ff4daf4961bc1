#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tws/depth_book.hpp"
#include "tws/quote.hpp"
#include "tws/world.hpp"

namespace velquor::sim {

class Session;

/// The simulator's clock in whole Unix seconds, the unit of trade times.
long long unix_now();

/// tickByTick's type codes, as reqTickByTickData names them: "Last", "AllLast", "BidAsk",
/// "MidPoint".
enum class TickByTickKind { Last = 1, AllLast = 2, BidAsk = 3, MidPoint = 4 };

std::optional<TickByTickKind> tick_by_tick_kind(std::string_view name);

/// The market-data, depth and tick-by-tick subscriptions of every connection and the seeded
/// walk that moves the quotes they watch; every change goes to the subscribers at once.
/// Not thread-safe: the simulator's lock guards it, which also keeps a subscription's first
/// messages ahead of its updates.
class MarketFeed {
public:
    explicit MarketFeed(std::uint64_t seed) : random_(seed) {}

    /// Whether `request_id` names a running subscription of any kind on `session`.
    bool in_use(const Session* session, int request_id) const;

    void add_quotes(Session* session, int request_id, int con_id, bool delayed);
    bool remove_quotes(const Session* session, int request_id);

    /// Sends the build-up rows at once.
    void add_depth(Session* session, int request_id, const Listing& listing, int rows,
                   bool smart);
    /// False when no depth subscription has this id and flag.
    bool remove_depth(const Session* session, int request_id, bool smart);

    void add_tick_by_tick(Session* session, int request_id, int con_id, TickByTickKind kind,
                          bool ignore_size);
    void remove_tick_by_tick(const Session* session, int request_id);

    /// Forgets every subscription of a connection that closed.
    void drop(const Session* session);

    /// One walk step for every listing somebody watches.
    void step(std::vector<Listing>& listings, long long now);
    /// Sends what `change` did to `listing`'s quote to everyone watching it.
    void publish(const Listing& listing, const QuoteChange& change, long long now);

private:
    struct QuoteWatch {
        Session* session;
        int request_id;
        int con_id;
        bool delayed;
    };
    struct DepthWatch {
        Session* session;
        int request_id;
        int con_id;
        bool smart;
        DepthBook book;
    };
    struct TickWatch {
        Session* session;
        int request_id;
        int con_id;
        TickByTickKind kind;
        bool ignore_size;
        long long last_mid = -1;  // twice the mid in ticks, so halves stay whole
    };

    bool watched(int con_id) const;
    void send_depth(DepthWatch& watch, const Quote& quote);
    void send_tick_by_tick(TickWatch& watch, const Quote& quote, const QuoteChange& change,
                           long long now);

    QuoteRandom random_;
    std::vector<QuoteWatch> quotes_;
    std::vector<DepthWatch> depths_;
    std::vector<TickWatch> ticks_;
};

}  // namespace velquor::sim
