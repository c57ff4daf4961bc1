// The readers of the DXtrade session's REST answers. The first byte picks the answer, the next
// two give its HTTP status, the rest is its body; every answer also goes through the wire log's
// formatting, as each exchange does.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dxtrade/auth.hpp"
#include "dxtrade/market_data_request.hpp"
#include "dxtrade/order_answer.hpp"
#include "dxtrade/pre_check.hpp"
#include "dxtrade/short_locate_reply.hpp"
#include "dxtrade/wire/market_wire.hpp"
#include "dxtrade/wire/settings_wire.hpp"
#include "dxtrade/wire/short_locate_conversion.hpp"
#include "dxtrade/wire/short_locate_wire.hpp"
#include "dxtrade/wire_log.hpp"
#include "fuzz_check.hpp"
#include "model/instrument.hpp"
#include "model/record_reader.hpp"

namespace {

using namespace velquor;
using namespace velquor::dxtrade;

// The values number the readers from 0, so Count, being last, equals how many there are and serves
// as the modulus for the input's first byte. A new answer goes before Count, and adding one
// changes which reader an existing input reaches.
enum class Answer : std::uint8_t {
    LoginPage,
    Login,
    PreCheck,
    Order,
    Instrument,
    MarketData,
    Suggestions,
    ShortLocate,
    UserSettings,
    Count
};

// An empty token passes the check too, because find("") gives 0.
void login_page(std::uint16_t status, std::string_view body) {
    const std::string token = extract_csrf_token(body);
    fuzz::check(body.find(token) != std::string_view::npos, "the token is a piece of the page");
    // The page is logged with its token hidden.
    (void)format_http_rx(status, {}, body, {token});
}

void order(std::uint16_t status, std::string_view body) {
    const auto answer = order_answer(HttpReply{status, std::string(body)}, "Order");
    // The equality tests both directions: status 399 must give an answer and status 400 must give
    // an error, whatever the body holds.
    fuzz::check(answer.has_value() == (status < 400), "an answer below 400 is taken");
    if (answer) {
        fuzz::check(*answer == body, "a taken answer is the body");
    } else {
        (void)answer.error().display();
    }
}

// The same body goes to all three readers, so each also meets records shaped for the others. A
// record that is read is converted as well, since the conversion handles values the reader let
// through.
void market_data(std::string_view body) {
    if (auto quotes = read_record<std::vector<QuoteWire>>(body)) {
        (void)to_price_quotes(std::move(*quotes));
    }
    if (auto trades = read_record<std::vector<TradeWire>>(body)) {
        (void)to_price_quotes(std::move(*trades));
    }
    (void)read_record<std::vector<SummaryWire>>(body);
}

// The status only decides which text reader runs. The two record readers below it run for every
// status.
void short_locate(std::uint16_t status, std::string_view body) {
    if (status < 400) {
        (void)short_locate_rejection(body);
    } else {
        (void)short_locate_error_detail(body);
    }
    // Read once, so every request converted from one body gets the same time.
    const auto now = std::chrono::system_clock::now();
    if (auto orders = read_record<std::vector<ShortLocateOrderWire>>(body)) {
        for (auto& wire : *orders) {
            (void)to_short_locate_request(std::move(wire), now);
        }
    }
    if (auto update = read_record<ShortLocateUpdateBody>(body)) {
        (void)to_short_locate_request(std::move(*update), now);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One byte for the answer and two for the status are required. An input of exactly three bytes
    // goes on with an empty body.
    if (size < 3) {
        return 0;
    }
    // The remainder makes every first byte pick a reader: with nine answers, byte 12 gives 3,
    // which is Order.
    const auto answer = static_cast<Answer>(data[0] % static_cast<std::uint8_t>(Answer::Count));
    // High byte first: 0x01 0x90 gives 400. Any value from 0 to 65535 can come out, not just real
    // HTTP statuses.
    const auto status = static_cast<std::uint16_t>((data[1] << 8) | data[2]);
    const std::string_view body(reinterpret_cast<const char*>(data) + 3, size - 3);
    switch (answer) {
        case Answer::LoginPage:
            // Returns instead of breaking, because login_page has already formatted this answer
            // with the token hidden, while the shared call after the switch names nothing to hide.
            login_page(status, body);
            return 0;
        case Answer::Login:
            if (const auto login = read_login_answer(body); !login) {
                (void)login.error().display();
            }
            break;
        case Answer::PreCheck:
            (void)pre_check_line(status, body);
            break;
        case Answer::Order:
            order(status, body);
            break;
        case Answer::Instrument:
            (void)read_record<Instrument>(body);
            break;
        case Answer::MarketData:
            market_data(body);
            break;
        case Answer::Suggestions:
            (void)parse_suggestions(body);
            break;
        case Answer::ShortLocate:
            short_locate(status, body);
            break;
        case Answer::UserSettings:
            (void)read_record<UserSettingsBody>(body);
            (void)read_record<DefaultRoutesBody>(body);
            break;
        // The remainder is below Count, so this case is not reached; it makes the switch name
        // every enumerator.
        case Answer::Count:
            break;
    }
    (void)format_http_rx(status, {}, body);
    return 0;
}
