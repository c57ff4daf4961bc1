/*
 * Handles the keys that enter, walk and edit the session's watchlist. `watchlist_view.selected` is
 * an index into `app.watchlist`, so moving checks it against the current size and removing pulls
 * it back into range. Edits change `app.watchlist` and leave the configured list alone.
 */
#include "app/montage/watchlist_keys.hpp"

#include <algorithm>
#include <iterator>

#include "app/active_symbol.hpp"

namespace velquor::app {
namespace {

std::optional<std::size_t> row_of(const App& app, const std::optional<std::string>& symbol) {
    if (!symbol) {
        return std::nullopt;
    }
    const auto found = std::ranges::find(app.watchlist, *symbol);
    if (found == app.watchlist.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::distance(app.watchlist.begin(), found));
}

}  // namespace

void focus_watchlist(App& app) {
    app.montage.watchlist_focused = true;
    TableView& view = app.montage.watchlist_view;
    // A row selected earlier is kept when the focus returns, even if another symbol is active by
    // now.
    if (!view.selected) {
        view.selected = row_of(app, app.active_symbol);
    }
}

void move_in_watchlist(App& app, bool up) {
    const std::size_t rows = app.watchlist.size();
    if (rows == 0) {
        return;
    }
    TableView& view = app.montage.watchlist_view;
    // An index past the end, as after the list shrank, is treated like no selection.
    if (!view.selected || *view.selected >= rows) {
        view.selected = up ? rows - 1 : 0;
    } else if (up) {
        view.selected = *view.selected == 0 ? rows - 1 : *view.selected - 1;
    } else {
        // With three rows, ↓ from row 2 gives (2 + 1) % 3 = 0.
        view.selected = (*view.selected + 1) % rows;
    }
    choose_active_symbol(app, app.watchlist[*view.selected]);
}

void add_to_watchlist(App& app) {
    if (!app.active_symbol) {
        app.status = "No active symbol to add to the watchlist";
        return;
    }
    const std::string symbol = *app.active_symbol;
    // Refusing duplicates keeps `row_of`, which finds the first match, unambiguous.
    if (row_of(app, symbol)) {
        app.status = symbol + " is already in the watchlist";
        return;
    }
    app.watchlist.push_back(symbol);
    if (app.broker) {
        (void)app.broker->subscribe_quotes({symbol});
    }
    app.status = "Added " + symbol + " to the watchlist";
}

void remove_from_watchlist(App& app) {
    TableView& view = app.montage.watchlist_view;
    std::optional<std::size_t> row;
    if (app.montage.watchlist_focused && view.selected && *view.selected < app.watchlist.size()) {
        row = view.selected;
    } else {
        row = row_of(app, app.active_symbol);
    }
    if (!row) {
        app.status = "Nothing to remove from the watchlist";
        return;
    }
    // Copied because the status line needs the name after the row is erased.
    const std::string symbol = app.watchlist[*row];
    app.watchlist.erase(app.watchlist.begin() + static_cast<std::ptrdiff_t>(*row));
    // Removing the last of three rows moves the selection from 2 to 1. After removing an earlier
    // row the index stays and names the symbol that moved up; the active symbol does not change.
    if (view.selected && *view.selected >= app.watchlist.size()) {
        if (app.watchlist.empty()) {
            view.clear();
        } else {
            view.selected = app.watchlist.size() - 1;
        }
    }
    app.status = "Removed " + symbol + " from the watchlist";
}

}  // namespace velquor::app
