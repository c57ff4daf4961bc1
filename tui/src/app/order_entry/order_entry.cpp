/*
 * Runs the order popup: opening it, editing its fields by key, and sending the order.
 * `open_order_entry` builds a new form in `app.order_form` and switches the mode;
 * `handle_order_key` then changes that form one key at a time. Typed values stay as text until
 * `submit` parses them, so half-typed numbers are allowed while editing. After each key other than
 * Esc and Enter, an empty price is filled from the quote.
 */
#include "app/order_entry/order_entry.hpp"

#include <algorithm>

#include "app/number_format.hpp"
#include "app/order_entry/order_kinds.hpp"
#include "app/trading/quote_price.hpp"
#include "app/text_input.hpp"
#include "app/trading/order_gate.hpp"

namespace velquor::app {
namespace {

using term::Key;

std::string starting_symbol(App& app) {
    // A symbol the trader chose stands in for the selected row until that row changes.
    if (app.active_symbol_chosen && app.active_symbol) {
        return *app.active_symbol;
    }
    std::optional<std::string> symbol;
    if (app.orders_focused) {
        const auto& sorted = orders_shown(app).sorted;
        // The selected index is checked against the list's present length, because it is stored
        // apart from the list.
        if (app.orders_view.selected && *app.orders_view.selected < sorted.size()) {
            symbol = sorted[*app.orders_view.selected]->instrument;
        }
    } else if (app.positions_view.selected &&
               *app.positions_view.selected < app.state.positions.size()) {
        symbol = app.state.positions[*app.positions_view.selected].symbol;
    }
    // A row without a symbol falls back to the active symbol; if that is absent too, the empty
    // string tells the caller to open a blank form.
    if (!symbol || symbol->empty()) {
        symbol = app.active_symbol;
    }
    return symbol.value_or("");
}

void prefill_price(App& app) {
    OrderForm& form = app.order_form;
    // Only an empty price is filled, so typed text survives new quotes and a change of side.
    // Deleting the last character empties the field and refills it within the same key press.
    if (!form.price.empty() || form.symbol.empty()) {
        return;
    }
    if (const auto price = reference_price(app.state, form.symbol, form.side)) {
        form.price = format_price(*price);
    }
}

void toggle_choice(OrderForm& form, bool montage, bool backwards) {
    switch (form.field) {
        case OrderField::Side:
            // Side and time in force have two values each, so the direction matters only for the
            // order type.
            form.side = form.side == OrderSide::Buy ? OrderSide::Sell : OrderSide::Buy;
            break;
        case OrderField::Type:
            form.order_type = next_kind(form.order_type, montage, backwards);
            break;
        case OrderField::Tif:
            form.tif = form.tif == TimeInForce::Day ? TimeInForce::Gtc : TimeInForce::Day;
            break;
        default:
            break;
    }
}

bool is_choice(OrderField field) {
    return field == OrderField::Side || field == OrderField::Type || field == OrderField::Tif;
}

std::string* focused_text(OrderForm& form) {
    switch (form.field) {
        case OrderField::Symbol:
            return &form.symbol;
        case OrderField::Qty:
            return &form.quantity;
        case OrderField::Price:
            return &form.price;
        case OrderField::Stop:
            return &form.stop_price;
        default:
            return nullptr;
    }
}

void type_character(OrderForm& form, char32_t ch, bool montage) {
    if (is_choice(form.field)) {
        if (ch == U' ') {
            toggle_choice(form, montage, false);
        }
        return;
    }
    if (form.field == OrderField::Symbol) {
        // Only ASCII letters are raised here; other characters enter the symbol as typed.
        if (ch >= U'a' && ch <= U'z') {
            ch = ch - U'a' + U'A';
        }
        append_utf8(form.symbol, ch);
        return;
    }
    if ((ch >= U'0' && ch <= U'9') || ch == U'.') {
        // Choices and the symbol were handled above, so a text field is left. A new field must be
        // known to `is_choice` or `focused_text`, or this would dereference null.
        append_utf8(*focused_text(form), ch);
    }
}

void move_focus(App& app, bool backwards) {
    OrderForm& form = app.order_form;
    // Quotes are requested on leaving the field rather than per letter, so partial symbols are not
    // subscribed.
    if (form.field == OrderField::Symbol && !form.symbol.empty() && app.broker) {
        (void)app.broker->subscribe_quotes({form.symbol});
    }
    const auto order = focus_order(form.order_type);
    const auto at = std::ranges::find(order, form.field);
    // The focused field may be missing from the order, as the tab order depends on the order type;
    // it then counts as index 0.
    const auto index = at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin());
    // Stepping back is done by adding size - 1, which avoids going below zero in unsigned
    // arithmetic: with six fields, index 0 goes to (0 + 5) % 6 = 5.
    const std::size_t step = backwards ? order.size() - 1 : 1;
    form.field = order[(index + step) % order.size()];
}

std::optional<double> positive_number(const std::string& text) {
    const auto value = parse_decimal(trim(text));
    // Written as a negated comparison so that NaN is rejected along with zero and negatives.
    if (!value || !(*value > 0)) {
        return std::nullopt;
    }
    return value;
}

void submit(App& app) {
    OrderForm& form = app.order_form;
    if (!app.broker) {
        form.message = "Not connected";
        return;
    }
    const std::string symbol = to_upper_ascii(trim(form.symbol));
    if (symbol.empty()) {
        form.message = "Enter symbol";
        return;
    }
    const auto quantity = positive_number(form.quantity);
    if (!quantity) {
        form.message = "Enter valid quantity";
        return;
    }
    // Stays empty for types without a limit price, so text left in that field is neither checked
    // nor sent.
    std::optional<double> limit_price;
    if (takes_limit_price(form.order_type)) {
        limit_price = positive_number(form.price);
        if (!limit_price) {
            form.message = "Enter valid price";
            return;
        }
    }
    std::optional<double> stop_price;
    if (takes_stop_price(form.order_type)) {
        stop_price = positive_number(form.stop_price);
        if (!stop_price) {
            form.message = "Enter valid stop price";
            return;
        }
    }
    // From here the answer is either a block, with its reason, or the broker's result. Both end up
    // in the form's message, and the popup stays open with its fields unchanged.
    const SendResult sent = send_order(
        app, {symbol, form.side, form.order_type, *quantity, limit_price, form.tif, stop_price});
    if (const auto* blocked = std::get_if<Blocked>(&sent)) {
        form.message = blocked->text;
        return;
    }
    const auto& result = std::get<Result<std::string>>(sent);
    form.message = result ? "Sent: " + *result : "Error: " + result.error().display();
}

}  // namespace

void open_order_entry(App& app, OrderSide side) {
    if (!app.broker) {
        app.status = "Not connected — press c to connect";
        return;
    }
    const std::string symbol = starting_symbol(app);
    app.order_form = OrderForm{};
    app.order_form.side = side;
    // With a symbol known, typing starts at the quantity; otherwise the default form is shown.
    if (!symbol.empty()) {
        app.order_form.symbol = symbol;
        app.order_form.field = OrderField::Qty;
        if (const auto price = reference_price(app.state, symbol, side)) {
            app.order_form.price = format_price(*price);
        }
        (void)app.broker->subscribe_quotes({symbol});
    }
    app.mode = Mode::OrderEntry;
}

void handle_order_key(App& app, const term::KeyEvent& key) {
    OrderForm& form = app.order_form;
    const bool montage = app.config.montage.has_value();
    switch (key.code.key) {
        case Key::Esc:
            app.mode = Mode::Main;
            return;
        case Key::Enter:
            // Returns before the prefill, so sending never alters the price on the form.
            submit(app);
            return;
        case Key::Char:
            type_character(form, key.code.ch, montage);
            break;
        case Key::Backspace:
            if (std::string* text = focused_text(form)) {
                pop_utf8(*text);
            }
            break;
        case Key::Left:
        case Key::Right:
            toggle_choice(form, montage, key.code.key == Key::Left);
            break;
        case Key::Tab:
            move_focus(app, term::has_modifier(key.modifiers, term::KeyModifiers::Shift));
            break;
        default:
            break;
    }
    prefill_price(app);
}

}  // namespace velquor::app
