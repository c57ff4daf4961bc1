/*
 * Builds the JSON bodies of market-data subscriptions and reads symbol-search answers. The body
 * functions share small array writers and emit their members in name order through the order of
 * the calls. Reading goes the other way: each nesting level of the answer has its own type and
 * read_json_value overload, and parse_suggestions then flattens the result into a plain list. One
 * bad suggestion fails the whole answer.
 */
#include "dxtrade/market_data_request.hpp"

#include "model/json_writer.hpp"
#include "model/record_reader.hpp"

namespace velquor::dxtrade {
namespace {

void write_symbols(JsonWriter& w, const std::vector<std::string>& symbols) {
    w.begin_array();
    for (const auto& symbol : symbols) {
        w.value(symbol);
    }
    w.end_array();
}

// Each symbol yields two entries, so 2 symbols give 4, grouped by symbol rather than by filter.
void write_depth_entries(JsonWriter& w, const std::vector<std::string>& symbols) {
    w.begin_array();
    for (const auto& symbol : symbols) {
        for (const std::string_view filter : {"ORDER", "COMPOSITE_REGIONAL"}) {
            w.begin_object();
            w.key("modelFilter");
            w.value(filter);
            w.key("symbol");
            w.value(symbol);
            w.end_object();
        }
    }
    w.end_array();
}

// Both arrays are written even when empty, so neither member is ever left out.
std::string add_remove_body(const std::vector<std::string>& to_add,
                            const std::vector<std::string>& to_remove) {
    JsonWriter w;
    w.begin_object();
    w.key("symbolsToAdd");
    write_symbols(w, to_add);
    w.key("symbolsToRemove");
    write_symbols(w, to_remove);
    w.end_object();
    return w.take();
}

// The records of a search answer, read with the shared record reader.
struct Suggestion {
    SymbolMatch match;
};
struct SuggestRoot {
    std::optional<std::vector<Suggestion>> suggests;
};
struct SuggestResponse {
    std::optional<SuggestRoot> root;
};

// "id" may be any JSON value: a string as it is, a number as its decimal text, null as the
// empty text, anything else as compact JSON.
std::string id_text(const Json& id) {
    if (id.is_string()) {
        return id.get<std::string>();
    }
    if (id.is_null()) {
        return {};
    }
    return compact_json(id);
}

std::optional<std::string> read_json_value(const Json& j, Suggestion& out) {
    Json ignored;
    RecordReader r(j, "DxTradeSuggest", 6);
    // Naming "id" here makes it a known member to the reader; its value is dropped because it may
    // have any JSON type and is converted below.
    r.defaulted("id", ignored)
        .optional("name", out.match.name)
        .optional("description", out.match.description)
        .optional("type", out.match.type)
        .optional("exchange", out.match.exchange)
        .optional("tickSize", out.match.tick_size);
    // Looked up directly to keep two cases apart: a null id becomes empty text, while a missing
    // one leaves match.id unset.
    if (j.is_object()) {
        if (const auto id = j.find("id"); id != j.end()) {
            out.match.id = id_text(*id);
        }
    }
    // On an error, out may already be partly filled, so callers must check the result before using
    // it.
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, SuggestRoot& out) {
    RecordReader r(j, "MultiAssetRoot", 1);
    r.optional("suggests", out.suggests);
    return r.error();
}

std::optional<std::string> read_json_value(const Json& j, SuggestResponse& out) {
    RecordReader r(j, "MultiAssetSuggestResponse", 1);
    r.optional("root", out.root);
    return r.error();
}

}  // namespace

std::string instruments_body(const std::vector<std::string>& symbols) {
    JsonWriter w;
    w.begin_object();
    w.key("instruments");
    write_symbols(w, symbols);
    w.end_object();
    return w.take();
}

std::string quotes_body(const std::vector<std::string>& symbols) {
    // The empty second list still produces "symbolsToRemove":[].
    return add_remove_body(symbols, {});
}

std::string depth_body(const std::vector<std::string>& to_add,
                       const std::vector<std::string>& to_remove) {
    JsonWriter w;
    w.begin_object();
    w.key("symbolsToAdd");
    write_depth_entries(w, to_add);
    w.key("symbolsToRemove");
    write_depth_entries(w, to_remove);
    w.end_object();
    return w.take();
}

std::string time_and_sale_body(const std::vector<std::string>& to_add,
                               const std::vector<std::string>& to_remove) {
    return add_remove_body(to_add, to_remove);
}

std::expected<std::vector<SymbolMatch>, std::string> parse_suggestions(std::string_view text) {
    auto response = read_record<SuggestResponse>(text);
    if (!response) {
        return std::unexpected(response.error().message);
    }
    std::vector<SymbolMatch> matches;
    // Either level may be absent, and then the empty list is a success, not an error.
    if (response->root && response->root->suggests) {
        for (auto& suggestion : *response->root->suggests) {
            matches.push_back(std::move(suggestion.match));
        }
    }
    return matches;
}

}  // namespace velquor::dxtrade
