"""Filling in the order popup of the real binary."""

import re


def price_field(screen):
    """The text in the popup's Price field, or None."""
    match = re.search(r" Price ([0-9.]+)", screen)
    return match.group(1) if match else None


def retype_price(tui, wanted):
    """Moves from Qty to Price and makes it read `wanted`. An emptied Price field fills itself
    again with the quote, so its first character stays and `wanted` must start with it."""
    tui.send("Tab")
    shown = price_field(tui.screen()) or ""
    if not shown:
        tui.type_text(wanted)
        return
    if not wanted.startswith(shown[0]):
        raise AssertionError(f"cannot turn price {shown!r} into {wanted!r}")
    tui.send(*["BSpace"] * (len(shown) - 1))
    tui.type_text(wanted[1:])
    tui.wait_until(lambda s: price_field(s) == wanted, f"price {wanted} in the popup")


def send_order(tui, quantity, price):
    """In the open popup (focus on Qty): types the quantity and the price, sends with Enter,
    waits for the broker's answer and closes the popup."""
    tui.type_text(quantity)
    retype_price(tui, price)
    tui.send("Enter")
    tui.wait_for("Sent: ")
    tui.send("Escape")


def send_stop_order(tui, quantity, stop):
    """In the open popup of a montage session (focus on Qty): types the quantity, turns the
    type from LIMIT to STOP, types the stop price, sends with Enter, waits for the broker's
    answer and closes the popup."""
    tui.type_text(quantity)
    tui.send("Tab", "Tab", "Tab", "Space", "Space")  # Price, Side, Type: LIMIT → STOP
    tui.wait_for("   Stop ")
    tui.send("BTab", "BTab")  # back over Side to the stop price
    tui.type_text(stop)
    tui.wait_for(f"Stop {stop}▌")
    tui.send("Enter")
    tui.wait_for("Sent: ")
    tui.send("Escape")
