// Throughput of the DXtrade stream decoder: text frames through parse_frame, to_events and
// AccountState::apply, beside a bare nlohmann parse of the same envelopes. The mix is what a
// busy stream delivers: mostly quotes, some trades and summaries, now and then a metrics
// update, an orders list and a positions list for the current account.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "broker/broker_event.hpp"
#include "dxtrade/wire/frame.hpp"
#include "dxtrade/wire/to_events.hpp"
#include "dxtrade/wire/wire_diagnostics.hpp"
#include "model/json.hpp"
#include "state/account_state.hpp"

namespace velquor::dxtrade {
namespace {

// symbol_name wraps at this count, so all the quotes, trades, summaries and orders share 50
// symbols.
constexpr int kSymbols = 50;
// A multiple of 100, so mix_envelopes completes whole rounds of its slots: ten rounds give 800
// quotes, 100 trades, 40 summaries, 30 metrics updates, 20 orders lists and 10 positions lists.
constexpr int kFrames = 1000;
constexpr int kOrdersPerList = 20;
constexpr int kPositionsPerList = 5;

// Zero-padded to two digits, so every name has the same length: 3 gives SYM03, and so does 53.
std::string symbol_name(int i) {
    return fmt::format("SYM{:02}", i % kSymbols);
}

// Doubled braces are fmt's escape for a literal brace. Stepping the symbol by 7, which shares no
// factor with 50, makes 50 consecutive values of i name 50 different symbols. For i = 10 the
// symbol is SYM20, bid 10.10, ask 10.12, markPrice 10.110, bidSize 200 and askSize 500.
std::string quote_envelope(int i) {
    const double bid = 10.0 + (i % 97) * 0.01;
    return fmt::format(R"({{"type":"QUOTE","accountId":null,"body":[{{"symbol":"{}","bid":{:.2f},)"
                       R"("ask":{:.2f},"markPrice":{:.3f},"date":{},"bidSize":{},"askSize":{},)"
                       R"("change":0.12,"changePercent":1.21,"dayVolume":{}}}]}})",
                       symbol_name(i * 7), bid, bid + 0.02, bid + 0.01, 1741350000000 + i,
                       100 + i % 9 * 100, 200 + i % 7 * 100, 1000000 + i);
}

// In the mix i always ends in 9 here, so i * 3 lands on just five symbols: SYM07, SYM17, SYM27,
// SYM37 and SYM47.
std::string trade_envelope(int i) {
    return fmt::format(R"({{"type":"TRADE","accountId":null,"body":[{{"symbol":"{}","last":{:.2f},)"
                       R"("volume":{},"quantity":100,"time":{},"lastDirection":1}}]}})",
                       symbol_name(i * 3), 10.0 + (i % 89) * 0.01, 1000000 + i, 1741350000000 + i);
}

std::string summary_envelope(int i) {
    return fmt::format(
        R"({{"type":"SUMMARY","accountId":null,"body":[{{"symbol":"{}","dayHigh":11.5,)"
        R"("dayLow":9.5,"dayOpen":10.1,"dayClosePrice":10.4,"prevDayClose":10.2,)"
        R"("openInterest":0,"quantity":{}}}]}})",
        symbol_name(i), 500000 + i);
}

// The body is one object, not an array as in the other envelopes. The fractions are literal text
// after an integer, so i = 5 gives availableFunds 50005.5, openPl 5.25 and equity 100005.75.
std::string metrics_envelope(int i) {
    return fmt::format(
        R"({{"type":"ACCOUNT_METRICS","accountId":"ACC-7","body":{{"allMetrics":{{)"
        R"("availableFunds":{}.5,"openPl":{}.25,"equity":{}.75,"initialMargin":2500,)"
        R"("maintenanceMargin":2000,"netLiquidation":100500,"cashWithoutLoan":50000,)"
        R"("stockBuyingPower":{},"settledFunds":50000,"dayClosedPl":12.5,"dayNetPl":30,)"
        R"("dayOpenPl":17.5}}}}}})",
        50000 + i, i, 100000 + i, 200000 + i);
}

// The arguments follow the placeholders strictly by position, and the instrument is passed twice:
// for the leg and as the key of "instruments". The side shows only in the sign of the outer
// quantity, while the leg's stays 100. For i = 17 the order is 900017, WORKING, SYM17, at 10.17,
// with quantity -100.
std::string order_object(int i) {
    return fmt::format(
        R"({{"orderId":"{}","orderCode":"OC{}","version":3,"clientOrderId":)"
        R"("6f1c2b9e-4a8d-4e0b-9c1f-{:012}","type":"LIMIT","status":"{}","finalStatus":{},)"
        R"("legs":[{{"instrument":"{}","positionEffect":"OPENING","price":{:.2f},)"
        R"("legRatio":1,"quantity":100,"filledQuantity":0,"remainingQuantity":100}}],)"
        R"("orderChainId":"CH{}","quantity":{},"limitPrice":{:.2f},"filledQuantity":0,)"
        R"("remainingQuantity":100,"timeInForce":"DAY","instruments":{{"{}":{{}}}},)"
        R"("createdTime":{},"modifiedTime":{}}})",
        900000 + i, 900000 + i, i, i % 4 == 0 ? "COMPLETED" : "WORKING",
        i % 4 == 0 ? "true" : "false", symbol_name(i), 10.0 + i * 0.01, 900000 + i,
        i % 2 == 0 ? 100 : -100, 10.0 + i * 0.01, symbol_name(i), 1741350000000 + i,
        1741350000500 + i);
}

// Holds orders i to i + 19. The mix calls this at slots 17 and 67, 50 apart, so no two lists in
// one set of frames share an order id; a further pass over the frames repeats the same ids.
std::string orders_envelope(int i) {
    std::string body;
    for (int k = 0; k < kOrdersPerList; ++k) {
        // The comma goes before each object but the first, since JSON allows none after the last.
        if (k > 0) {
            body += ',';
        }
        body += order_object(i + k);
    }
    return fmt::format(R"({{"type":"ORDERS","accountId":"ACC-7","body":[{}]}})", body);
}

// Identity depends on k alone, so each list carries the same five positions, SYM00 to SYM04 with
// quantities 100 to 500; only the costs and times move with i.
std::string positions_envelope(int i) {
    std::string body;
    for (int k = 0; k < kPositionsPerList; ++k) {
        body += fmt::format(
            R"({}{{"uid":"U{}","accountId":"ACC-7","positionKey":{{"instrumentId":"{}",)"
            R"("positionCode":"P{}"}},"quantity":{},"cost":{:.2f},"costBasis":{:.2f},)"
            R"("openCost":{:.2f},"marginRate":0.25,"time":{},"modifiedTime":{},)"
            R"("userLogin":"trader","takeProfit":null,"stopLoss":null,"symbol":"{}"}})",
            k > 0 ? "," : "", k, symbol_name(k), k, 100 * (k + 1), 1000.0 + i, 1000.0 + i,
            1000.0 + i, 1741350000000 + i, 1741350000500 + i, symbol_name(k));
    }
    return fmt::format(R"({{"type":"POSITIONS","accountId":"ACC-7","body":[{}]}})", body);
}

// Each envelope as the server frames it: its length in bytes, "|", the envelope.
std::string framed(const std::string& envelope) {
    return fmt::format("{}|{}", envelope.size(), envelope);
}

// Per 100 frames: 80 quotes, 10 trades, 4 summaries, 3 metrics, 2 orders lists, 1 positions
// list.
std::vector<std::string> mix_envelopes() {
    std::vector<std::string> envelopes;
    envelopes.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const int slot = i % 100;
        // No slot satisfies two of these tests, so their order does not change the mix. A new kind
        // of envelope has to take slots that now fall through to the quotes.
        if (slot == 17 || slot == 67) {
            envelopes.push_back(orders_envelope(i));
        } else if (slot == 41) {
            envelopes.push_back(positions_envelope(i));
        } else if (slot % 33 == 5) {
            // Slots 5, 38 and 71.
            envelopes.push_back(metrics_envelope(i));
        } else if (slot % 25 == 3) {
            // Slots 3, 28, 53 and 78, which name only SYM03 and SYM28.
            envelopes.push_back(summary_envelope(i));
        } else if (slot % 10 == 9) {
            envelopes.push_back(trade_envelope(i));
        } else {
            envelopes.push_back(quote_envelope(i));
        }
    }
    return envelopes;
}

std::vector<std::string> quote_envelopes() {
    std::vector<std::string> envelopes;
    envelopes.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        envelopes.push_back(quote_envelope(i));
    }
    return envelopes;
}

std::vector<std::string> framed_all(const std::vector<std::string>& envelopes) {
    std::vector<std::string> frames;
    frames.reserve(envelopes.size());
    for (const std::string& envelope : envelopes) {
        frames.push_back(framed(envelope));
    }
    return frames;
}

// For the pipeline this counts the length prefixes too, for the bare parse only the envelopes, so
// the two byte rates differ slightly in what they measure.
std::int64_t total_bytes(const std::vector<std::string>& texts) {
    std::int64_t bytes = 0;
    for (const std::string& text : texts) {
        bytes += static_cast<std::int64_t>(text.size());
    }
    return bytes;
}

// The account id has to match the "ACC-7" written into the envelopes, so that their metrics,
// orders and positions belong to the current account. The trace sink is left empty.
AccountState connected_state() {
    AccountState state{AccountState::TraceSink{}};
    AccountInfo account;
    account.id = "ACC-7";
    state.apply(event::Accounts{{account}, account});
    return state;
}

// The stream thread's work for each frame, with the lines given to `sinks`.
void run_pipeline(benchmark::State& bench, const std::vector<std::string>& frames,
                  const WireDiagnostics& sinks) {
    // Made once and kept for all iterations, so after the first pass the frames are applied to a
    // state that has already seen them all.
    AccountState state = connected_state();
    // Reused for every frame: clear() keeps the capacity, so the vector stops allocating once it
    // has held its largest batch.
    std::vector<BrokerEvent> events;
    std::int64_t messages = 0;
    for (auto _ : bench) {
        for (const std::string& frame : frames) {
            ParsedFrame parsed = parse_frame(frame, sinks);
            for (WsMessage& message : parsed.messages) {
                append_events(std::move(message), events, sinks);
                // Counts what the parser returned, not the frames given, so the item rate is in
                // decoded messages.
                ++messages;
            }
            for (BrokerEvent& event : events) {
                state.apply(std::move(event));
            }
            // append_events adds to the end, so without this the next frame would apply the
            // moved-from events of this one again.
            events.clear();
        }
        benchmark::DoNotOptimize(state.quotes.size());
    }
    bench.SetItemsProcessed(messages);
    bench.SetBytesProcessed(bench.iterations() * total_bytes(frames));
}

// The floor for decoding: it builds and destroys the JSON tree and does nothing with it. The
// destruction is timed as well, because the value lives inside the loop.
void run_bare_parse(benchmark::State& bench, const std::vector<std::string>& envelopes) {
    for (auto _ : bench) {
        for (const std::string& envelope : envelopes) {
            nlohmann::json value = nlohmann::json::parse(envelope);
            benchmark::DoNotOptimize(value);
        }
    }
    bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(envelopes.size()));
    bench.SetBytesProcessed(bench.iterations() * total_bytes(envelopes));
}

// Lines are built and handed over, then dropped: the cost of the diagnostics text alone.
const WireDiagnostics& discarding_sinks() {
    // Static, so the returned reference stays valid after the call. DoNotOptimize makes each line
    // count as used, which keeps the compiler from dropping the work of building it.
    static const WireDiagnostics sinks{
        [](std::string_view line) { benchmark::DoNotOptimize(line); },
        [](std::string_view line) { benchmark::DoNotOptimize(line); }};
    return sinks;
}

// The checked parse alone (one JSON value, duplicate keys refused): its share of the pipeline.
void run_checked_parse(benchmark::State& bench, const std::vector<std::string>& envelopes) {
    // Shaped like run_bare_parse, so the two item rates for the same envelopes can be set side by
    // side. Only items are reported here, no bytes.
    for (auto _ : bench) {
        for (const std::string& envelope : envelopes) {
            JsonResult<Json> value = parse_json(envelope);
            benchmark::DoNotOptimize(value);
        }
    }
    bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(envelopes.size()));
}

// The frames are built while the arguments are evaluated, before the timed loop starts; the same
// holds for the other benchmarks below.
void quote_frames_pipeline(benchmark::State& bench) {
    run_pipeline(bench, framed_all(quote_envelopes()), WireDiagnostics::silent());
}

// Differs from quote_frames_pipeline only in the sinks, so the gap between the two is the cost of
// the line text.
void quote_frames_pipeline_with_line_text(benchmark::State& bench) {
    run_pipeline(bench, framed_all(quote_envelopes()), discarding_sinks());
}

void quote_envelopes_bare_parse(benchmark::State& bench) {
    run_bare_parse(bench, quote_envelopes());
}

void quote_envelopes_checked_parse(benchmark::State& bench) {
    run_checked_parse(bench, quote_envelopes());
}

// Items here are messages of very different size, from a short trade to a list of 20 orders, so
// compare its item rate with the other mix runs and not with the quote runs.
void mix_frames_pipeline(benchmark::State& bench) {
    run_pipeline(bench, framed_all(mix_envelopes()), WireDiagnostics::silent());
}

void mix_frames_pipeline_with_line_text(benchmark::State& bench) {
    run_pipeline(bench, framed_all(mix_envelopes()), discarding_sinks());
}

void mix_envelopes_bare_parse(benchmark::State& bench) {
    run_bare_parse(bench, mix_envelopes());
}

BENCHMARK(quote_frames_pipeline);
BENCHMARK(quote_frames_pipeline_with_line_text);
BENCHMARK(quote_envelopes_bare_parse);
BENCHMARK(quote_envelopes_checked_parse);
BENCHMARK(mix_frames_pipeline);
BENCHMARK(mix_frames_pipeline_with_line_text);
BENCHMARK(mix_envelopes_bare_parse);

}  // namespace
}  // namespace velquor::dxtrade
