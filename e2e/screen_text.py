"""Reading the parts of a captured main screen that the tests look at."""

import re


def quote_line(screen, symbol="AAPL"):
    """The quote line of the active `symbol`, or None."""
    for line in screen.splitlines():
        if line.startswith(f"  {symbol}  Bid "):
            return line.split("│")[0].strip()
    return None


def quote_price(screen, name, symbol="AAPL"):
    """The "Bid" or "Ask" figure of the quote line, or None."""
    match = re.search(rf"{name} ([0-9.]+)", quote_line(screen, symbol) or "")
    return float(match.group(1)) if match else None


def table_rows(screen, title):
    """The rows of the table whose frame starts with `title`, top to bottom."""
    lines = screen.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith(f"┌ {title} (")), None)
    if start is None:
        return []
    rows = []
    for line in lines[start + 2:]:
        if not line.startswith("│") or not line.strip("│ "):
            break
        rows.append(line)
    return rows


def order_row(screen, pattern):
    """The orders-table row matching the regular expression `pattern`, or None."""
    return next((row for row in table_rows(screen, "Orders") if re.search(pattern, row)), None)


# A watchlist row: symbol, bid, ask, last, change (prices may still be "--").
WATCHLIST_ROW = r"│{symbol} +([0-9.]+|--) +([0-9.]+|--) +([0-9.]+|--) +([-+][0-9.]+|--) +│"
# A book level on both sides: price, size and bar, a divider, price, size and bar.
BOOK_LEVEL = re.compile(r"│ +[0-9]+\.[0-9]{2} +[0-9.]+[kM]? [▏▎▍▌▋▊▉█]+ *│ +[0-9]+\.[0-9]{2} +")
# A print: local time, price, size, exchange.
PRINT_ROW = re.compile(r"│[0-9]{2}:[0-9]{2}:[0-9]{2} +[0-9]+\.[0-9]{2} +[0-9.]+[kM]? ")
BRAILLE = re.compile("[\u2801-\u28ff]")


def watchlist_row(screen, symbol):
    """A montage watchlist row's bid, ask, last and change texts, or None."""
    match = re.search(WATCHLIST_ROW.format(symbol=symbol), screen)
    return match.groups() if match else None
