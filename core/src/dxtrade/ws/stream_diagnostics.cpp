/*
 * Counts what one stream receives and renders the counters as a log line. record updates the
 * totals, gap buckets and type counts for each message; line and session_age only read them,
 * measuring against the time the caller passes in.
 */
#include "dxtrade/ws/stream_diagnostics.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "text/utf8_text.hpp"

namespace velquor::dxtrade {
namespace {

std::int64_t whole_seconds(StreamDiagnostics::Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

void StreamDiagnostics::record(std::optional<std::string_view> kind, std::uint64_t byte_count,
                               Clock::time_point now) {
    if (last_receive) {
        const double gap = std::chrono::duration<double>(now - *last_receive).count();
        // Lower bounds are inclusive: a gap of exactly 5 s fails gap < 5 and lands in bucket 2.
        // The first message has no gap, so the buckets add up to one less than msgs.
        const std::size_t bucket = gap < 1    ? 0
                                   : gap < 5  ? 1
                                   : gap < 15 ? 2
                                   : gap < 30 ? 3
                                   : gap < 60 ? 4
                                              : 5;
        ++gap_buckets[bucket];
    }
    last_receive = now;
    ++msgs;
    bytes += byte_count;
    if (kind) {
        // Type texts are the server's choice: keep each short and their number bounded.
        const std::string_view name = utf8_prefix_bytes(*kind, kMaxTypeNameBytes);
        if (const auto it = type_counts.find(name); it != type_counts.end()) {
            ++it->second;
        } else if (type_counts.size() < kMaxTypeCounts) {
            // There is still room for a new name. Once 64 are stored, a 65th counts under
            // kOtherTypes below, while known names keep their own count.
            type_counts.emplace(std::string(name), 1);
        } else {
            ++type_counts[std::string(kOtherTypes)];
        }
    }
}

std::int64_t StreamDiagnostics::session_age(Clock::time_point now) const {
    return whole_seconds(now - start);
}

std::string StreamDiagnostics::line(std::string_view label, Clock::time_point now) const {
    const auto age = [&](const std::optional<Clock::time_point>& at) -> std::int64_t {
        // -1 stands for a time that was never set.
        return at ? whole_seconds(now - *at) : -1;
    };
    std::vector<std::pair<std::string_view, std::uint64_t>> top(type_counts.begin(),
                                                                 type_counts.end());
    // Descending by count; the map iterates by name and the sort is stable, so equal counts stay
    // in name order. The views in top point at the map's keys, which do not change here.
    std::ranges::stable_sort(top, std::greater<>{}, &std::pair<std::string_view, std::uint64_t>::second);
    if (top.size() > 8) {
        top.resize(8);
    }
    std::vector<std::string> types;
    for (const auto& [name, count] : top) {
        types.push_back(fmt::format("{}={}", name, count));
    }
    return fmt::format(
        "[ws/diag] {} session_age={}s last_recv_age={}s last_send_age={}s last_X_age=-1s "
        "msgs={} bytes={} pings={} X_sent=0 X_fail=0 gaps[<1s,1-5,5-15,15-30,30-60,>60s]=[{}] "
        "top_types=[{}]",
        label, session_age(now), age(last_receive), age(last_send), msgs, bytes, pings,
        fmt::join(gap_buckets, ", "), fmt::join(types, ","));
}

}  // namespace velquor::dxtrade
