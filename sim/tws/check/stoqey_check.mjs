// Checks tws-sim with @stoqey/ib, a TWS client library written elsewhere: every message the
// simulator sends must decode without boundary errors and carry the expected values.
// Run: node stoqey_check.mjs <port> [server version, default 178] [port of a second tws-sim
// started with --market-data delayed-only]. Exits 0 when every step passed, 1 on a mismatch, a
// decoding error or the overall time-out.

import ib from "@stoqey/ib";

const { IBApi, EventName, SecType, OrderAction, OrderType, TimeInForce } = ib;

const OVERALL_TIMEOUT_MS = 30000;
const STEP_TIMEOUT_MS = 5000;

const port = Number(process.argv[2]);
const serverVersion = Number(process.argv[3] ?? 178);
const delayedPort = process.argv[4] === undefined ? undefined : Number(process.argv[4]);
if (!Number.isInteger(port) || port <= 0 || !Number.isInteger(serverVersion) ||
    (delayedPort !== undefined && !(Number.isInteger(delayedPort) && delayedPort > 0))) {
  console.error("usage: node stoqey_check.mjs <port> [server version] [delayed-only port]");
  process.exit(2);
}

const overall = setTimeout(
  () => fail(`no result within ${OVERALL_TIMEOUT_MS} ms`),
  OVERALL_TIMEOUT_MS,
);

function fail(why) {
  console.error(`FAIL: ${why}`);
  process.exit(1);
}

function expect(condition, what) {
  if (!condition) {
    fail(what);
  }
  console.log(`ok - ${what}`);
}

const api = new IBApi({ host: "127.0.0.1", port, clientId: 7 });

// Every event kept in arrival order, so a step can wait for what it expects.
const events = [];
const waiters = [];
function record(name, args) {
  events.push({ name, args });
  for (const waiter of [...waiters]) {
    if (waiter.name === name && waiter.accept(...args)) {
      waiters.splice(waiters.indexOf(waiter), 1);
      waiter.resolve(args);
    }
  }
}

function waitFor(name, accept = () => true, timeoutMs = STEP_TIMEOUT_MS) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => fail(`no ${name} event within ${timeoutMs} ms`), timeoutMs);
    waiters.push({
      name,
      accept,
      resolve: (args) => {
        clearTimeout(timer);
        resolve(args);
      },
    });
  });
}

// Error codes a step expects; any other error event fails the check.
const expectedErrorCodes = new Set([202]);

// Records every event of `client` that the steps look at.
function listen(client) {
  client.on(EventName.error, (err, code, reqId) => {
    const text = err && err.message ? err.message : String(err);
    console.log(`error ${code} ${reqId} ${text}`);
    if (/Decoding error|Underrun error|No parser/.test(text) || !expectedErrorCodes.has(code)) {
      fail(`unexpected error event: ${code} ${text}`);
    }
    record("error", [code, reqId, text]);
  });
  client.on(EventName.info, (message, code) => record("info", [code, message]));
  client.on(EventName.server, (version, time) => record("server", [version, time]));
  for (const name of [
    EventName.managedAccounts,
    EventName.nextValidId,
    EventName.position,
    EventName.positionEnd,
    EventName.openOrder,
    EventName.openOrderEnd,
    EventName.orderStatus,
    EventName.contractDetails,
    EventName.contractDetailsEnd,
    EventName.symbolSamples,
    EventName.accountSummary,
    EventName.accountSummaryEnd,
    EventName.pnl,
    EventName.execDetails,
    EventName.commissionReport,
    EventName.currentTime,
    EventName.disconnected,
    EventName.tickReqParams,
    EventName.marketDataType,
    EventName.tickPrice,
    EventName.tickSize,
    EventName.tickString,
    EventName.tickGeneric,
    EventName.updateMktDepth,
    EventName.updateMktDepthL2,
    EventName.tickByTickAllLast,
    EventName.tickByTickBidAsk,
    EventName.tickByTickMidPoint,
  ]) {
    client.on(name, (...args) => record(name, args));
  }
}
listen(api);

// Waits for an error event with `code` for `reqId`, accepting that code meanwhile.
async function expectError(code, reqId, send) {
  const seen = waitFor("error", (c, id) => c === code && id === reqId);
  expectedErrorCodes.add(code);
  send();
  const [, , text] = await seen;
  expectedErrorCodes.delete(code);
  return text;
}

// Everything `client` was sent before this call has arrived once it returns.
async function barrier(client = api) {
  const answer = waitFor(EventName.currentTime);
  client.reqCurrentTime();
  await answer;
}

const aapl = { symbol: "AAPL", secType: SecType.STK, exchange: "SMART", currency: "USD" };
const msft = { symbol: "MSFT", secType: SecType.STK, exchange: "SMART", currency: "USD" };

async function handshake() {
  const firstId = waitFor(EventName.nextValidId);
  const server = waitFor("server");
  const farmNotice = waitFor("info", (code) => code === 2158);
  api.connect();
  const [version] = await server;
  expect(version === serverVersion, `server version ${serverVersion} negotiated (got ${version})`);
  const [nextId] = await firstId;
  expect(nextId >= 1, `nextValidId announced (${nextId})`);
  const notices = await farmNotice;
  expect(notices[1].startsWith("Sec-def data farm"), "farm notices arrive as info");
  return nextId;
}

async function managedAccounts() {
  const answer = waitFor(EventName.managedAccounts);
  api.reqManagedAccts();
  const [list] = await answer;
  expect(list === "DU111,U222", `managed accounts DU111,U222 (got ${list})`);
}

async function positions() {
  const start = events.length;
  const end = waitFor(EventName.positionEnd);
  api.reqPositions();
  await end;
  api.cancelPositions();
  const rows = events.slice(start).filter((e) => e.name === EventName.position).map((e) => e.args);
  expect(rows.length === 3, `three positions (got ${rows.length})`);
  const [account, contract, quantity, avgCost] = rows[0];
  expect(account === "DU111" && contract.symbol === "AAPL" && contract.conId === 265598,
    "first position is DU111 AAPL");
  expect(Number(quantity) === 100 && avgCost === 150.5, "AAPL 100 at 150.5");
  expect(rows.some(([a, c, q]) => a === "U222" && c.symbol === "MSFT" && Number(q) === 50),
    "U222 holds 50 MSFT");
}

async function allOpenOrders() {
  const start = events.length;
  const end = waitFor(EventName.openOrderEnd);
  api.reqAllOpenOrders();
  await end;
  const orders = events.slice(start).filter((e) => e.name === EventName.openOrder);
  const statuses = events.slice(start).filter((e) => e.name === EventName.orderStatus);
  expect(orders.length === 1 && statuses.length === 1, "one open order with its status");
  const [orderId, contract, order, state] = orders[0].args;
  expect(orderId === 0 && order.clientId === 0, "the manual order has order id 0, client 0");
  expect(contract.symbol === "MSFT" && order.action === "SELL" && order.orderType === "LMT",
    "manual order is SELL MSFT LMT");
  expect(order.lmtPrice === 500 && Number(order.totalQuantity) === 10 && order.tif === "GTC",
    "manual order is 10 at 500 GTC");
  expect(state.status === "Submitted", `manual order state Submitted (got ${state.status})`);
}

async function contractDetails() {
  const details = waitFor(EventName.contractDetails, (reqId) => reqId === 11);
  const end = waitFor(EventName.contractDetailsEnd, (reqId) => reqId === 11);
  api.reqContractDetails(11, aapl);
  const [, d] = await details;
  await end;
  expect(d.contract.conId === 265598 && d.longName === "APPLE INC", "AAPL details");
  expect(d.minTick === 0.01 && d.timeZoneId === "US/Eastern", "AAPL tick and time zone");
  expect(d.secIdList && d.secIdList.length === 1 && d.secIdList[0].value === "US0378331005",
    "AAPL ISIN");
  const unknown = waitFor("error", (code, reqId) => code === 200 && reqId === 12);
  expectedErrorCodes.add(200);
  api.reqContractDetails(12, { ...aapl, symbol: "ZZZZ" });
  await unknown;
  expectedErrorCodes.delete(200);
  expect(true, "unknown symbol ends with error 200");
}

async function matchingSymbols() {
  const answer = waitFor(EventName.symbolSamples, (reqId) => reqId === 13);
  api.reqMatchingSymbols(13, "AM");
  const [, list] = await answer;
  const symbols = list.map((d) => d.contract.symbol).join(",");
  expect(symbols === "AMD,AMZN", `symbol search AM finds AMD,AMZN (got ${symbols})`);
  expect(list[0].derivativeSecTypes.length === 5, "derivative types decoded");
}

async function accountSummary() {
  const start = events.length;
  const end = waitFor(EventName.accountSummaryEnd, (reqId) => reqId === 14);
  api.reqAccountSummary(14, "All", "AccountType,NetLiquidation,$LEDGER:ALL");
  await end;
  api.cancelAccountSummary(14);
  const rows = events.slice(start).filter((e) => e.name === EventName.accountSummary);
  const find = (account, tag, currency) =>
    rows.map((e) => e.args).find(([, a, t, , c]) => a === account && t === tag && c === currency);
  expect(find("DU111", "NetLiquidation", "USD")?.[3] === "1000000.00", "DU111 net liquidation");
  expect(find("U222", "AccountType", "")?.[3] === "INDIVIDUAL", "U222 account type");
  expect(find("DU111", "TotalCashBalance", "BASE") !== undefined, "ledger rows in BASE");
}

async function pnl() {
  const update = waitFor(EventName.pnl, (reqId) => reqId === 15);
  api.reqPnL(15, "U222", "");
  const [, daily, unrealized, realized] = await update;
  api.cancelPnL(15);
  expect(daily === -2.75, `daily P&L -2.75 (got ${daily})`);
  expect([unrealized, realized].every((v) => v === undefined || v === Number.MAX_VALUE),
    "unknown unrealized and realized P&L come as the sentinel");
}

async function currentTime() {
  const answer = waitFor(EventName.currentTime);
  const before = Math.floor(Date.now() / 1000);
  api.reqCurrentTime();
  const [time] = await answer;
  const after = Math.floor(Date.now() / 1000);
  expect(time >= before && time <= after, `current time is the simulator's clock (got ${time})`);
}

async function placeAndCancel(orderId) {
  const submitted = waitFor(EventName.orderStatus,
    (id, status) => id === orderId && status === "Submitted");
  const opened = waitFor(EventName.openOrder, (id) => id === orderId);
  api.placeOrder(orderId, aapl, {
    action: OrderAction.BUY,
    orderType: OrderType.LMT,
    totalQuantity: 100,
    lmtPrice: 150.25,
    tif: TimeInForce.DAY,
    account: "DU111",
    transmit: true,
  });
  const [, contract, order, state] = await opened;
  expect(contract.symbol === "AAPL" && order.action === "BUY" && order.lmtPrice === 150.25,
    "openOrder echoes the limit order");
  expect(order.account === "DU111" && order.clientId === 7 && order.permId > 0,
    "openOrder carries account, client id and permId");
  expect(state.status === "PreSubmitted", `first state PreSubmitted (got ${state.status})`);
  await submitted;
  expect(true, "limit order rests as Submitted");

  const cancelled = waitFor(EventName.orderStatus,
    (id, status) => id === orderId && status === "Cancelled");
  const confirmed = waitFor("error", (code, reqId) => code === 202 && reqId === orderId);
  api.cancelOrder(orderId);
  const [, , filled, remaining] = await cancelled;
  expect(Number(filled) === 0 && Number(remaining) === 100, "cancelled with nothing filled");
  await confirmed;
  expect(true, "error 202 confirms the cancel");
}

async function marketFill(orderId) {
  const filled = waitFor(EventName.orderStatus,
    (id, status) => id === orderId && status === "Filled");
  const execution = waitFor(EventName.execDetails, (reqId, c, exec) => exec.orderId === orderId);
  const commission = waitFor(EventName.commissionReport);
  api.placeOrder(orderId, msft, {
    action: OrderAction.SELL,
    orderType: OrderType.MKT,
    totalQuantity: 1,
    tif: TimeInForce.DAY,
    account: "DU111",
    transmit: true,
  });
  const [, , done, remaining, avgFillPrice] = await filled;
  expect(Number(done) === 1 && Number(remaining) === 0 && avgFillPrice > 0,
    `market order filled at ${avgFillPrice}`);
  const [, , exec] = await execution;
  expect(exec.side === "SLD" && Number(exec.shares) === 1, "execution details decoded");
  const [report] = await commission;
  expect(report.commission === 1 && report.currency === "USD", "commission report decoded");
}

// Tick type numbers (TWS's enumeration).
const TICK = {
  BID_SIZE: 0, BID: 1, ASK: 2, ASK_SIZE: 3, LAST: 4, LAST_SIZE: 5, HIGH: 6, LOW: 7, VOLUME: 8,
  CLOSE: 9, OPEN: 14, LAST_TIMESTAMP: 45, HALTED: 49,
  DELAYED_BID: 66, DELAYED_ASK: 67, DELAYED_LAST: 68, DELAYED_BID_SIZE: 69,
  DELAYED_ASK_SIZE: 70, DELAYED_LAST_SIZE: 71, DELAYED_HIGH: 72, DELAYED_LOW: 73,
  DELAYED_VOLUME: 74, DELAYED_CLOSE: 75, DELAYED_OPEN: 76, DELAYED_LAST_TIMESTAMP: 88,
  DELAYED_HALTED: 90,
};
const TICK_EVENTS = [EventName.tickPrice, EventName.tickSize, EventName.tickString,
  EventName.tickGeneric];

const onGrid = (price) => Math.abs(price * 100 - Math.round(price * 100)) < 1e-6;
const roundLot = (size) => Number(size) > 0 && Number(size) % 100 === 0;
const cents = (a, b) => Math.round((b - a) * 100);

// The tick events for `reqId` since event `start`, in arrival order.
function ticksFor(reqId, start) {
  return events.slice(start)
    .filter((e) => TICK_EVENTS.includes(e.name) && e.args[0] === reqId)
    .map((e) => ({ name: e.name, field: e.args[1], value: e.args[2] }));
}

// The latest value of every tick field among `ticks`.
function latest(ticks) {
  const values = new Map();
  for (const t of ticks) {
    values.set(t.field, t.value);
  }
  return values;
}

const QUOTES = 21;
const DEPTH = 31;
const PRINTS = 41;

async function marketData() {
  api.reqMarketDataType(1); // the default said out loud: TWS does not answer it
  const start = events.length;
  const params = waitFor(EventName.tickReqParams, (id) => id === QUOTES);
  const type = waitFor(EventName.marketDataType, (id) => id === QUOTES);
  const burstEnd = waitFor(EventName.tickGeneric, (id) => id === QUOTES);
  let quoteTicks = 0;
  const moved = waitFor(EventName.tickPrice, (id, field) =>
    id === QUOTES && (field === TICK.BID || field === TICK.ASK) && ++quoteTicks === 3);
  api.reqMktData(QUOTES, aapl, "", false, false);
  const [, , bbo, permissions] = await params;
  expect(bbo === "a6" && permissions === 3, "tickReqParams carries bboExchange a6, permissions 3");
  const [, dataType] = await type;
  expect(dataType === 1, `live data: marketDataType 1 (got ${dataType})`);
  const [, haltField, halted] = await burstEnd;
  expect(haltField === TICK.HALTED && halted === 0, "the burst ends with tickGeneric 49 = 0");
  const firstTick = events.findIndex((e, k) => k >= start && TICK_EVENTS.includes(e.name));
  const announced = events.findIndex((e, k) => k >= start && e.name === EventName.marketDataType);
  expect(announced < firstTick, "marketDataType comes before the first tick");

  const burst = latest(ticksFor(QUOTES, start));
  const [bid, ask, last] = [burst.get(TICK.BID), burst.get(TICK.ASK), burst.get(TICK.LAST)];
  expect([bid, ask, last].every((p) => p > 0 && onGrid(p)),
    `bid ${bid}, ask ${ask}, last ${last} on the 0.01 grid`);
  expect(cents(bid, ask) >= 1 && cents(bid, ask) <= 3, "the spread is 1-3 ticks");
  expect([TICK.BID_SIZE, TICK.ASK_SIZE, TICK.LAST_SIZE].every((f) => roundLot(burst.get(f))),
    "bid, ask and last sizes are round lots");
  const [high, low, close, open] =
    [TICK.HIGH, TICK.LOW, TICK.CLOSE, TICK.OPEN].map((f) => burst.get(f));
  expect(high >= low && low > 0 && close > 0 && open > 0,
    `high ${high}, low ${low}, close ${close}, open ${open}`);
  expect(Number(burst.get(TICK.VOLUME)) > 0, "day volume");
  const lastTime = Number(burst.get(TICK.LAST_TIMESTAMP));
  expect(Math.abs(lastTime - Date.now() / 1000) < 3600,
    `last trade time in Unix seconds (${lastTime})`);

  await moved;
  expect(true, "the quote moves on its own");
  const updates = ticksFor(QUOTES, start);
  expect(updates.filter((t) => t.name === EventName.tickPrice)
    .every((t) => t.value > 0 && onGrid(t.value)), "every price tick on the grid");
  expect(updates.filter((t) => t.name === EventName.tickSize && t.field !== TICK.VOLUME)
    .every((t) => roundLot(t.value)), "every size tick a round lot");
}

// Replays the depth rows against the quote ticks that came with them: every operation keeps
// to inserts at the end, updates in place and deletes of the last row, and the best rows
// match the bid and the ask announced just before. Fails at the first row that does not.
function checkBook(rows) {
  const book = { 0: [], 1: [] };
  const quote = new Map();
  let operations = 0;
  for (const { name, args } of events) {
    if (TICK_EVENTS.includes(name) && args[0] === QUOTES) {
      quote.set(args[1], Number(args[2]));
      continue;
    }
    if (name !== EventName.updateMktDepthL2 || args[0] !== DEPTH) {
      continue;
    }
    const [, position, venue, operation, side, price, size, smart] = args;
    const row = `row ${operations}: ${operation} at ${position} side ${side} ${price} x ${size}`;
    const rowsOfSide = book[side];
    if (operation === 0 && position === rowsOfSide.length) {
      rowsOfSide.push({ price, size });
    } else if (operation === 1 && position < rowsOfSide.length) {
      rowsOfSide[position] = { price, size };
    } else if (operation === 2 && position === rowsOfSide.length - 1) {
      rowsOfSide.pop();
    } else {
      fail(`depth ${row}: only inserts at the end, updates in place, deletes of the last row`);
    }
    if (!(smart === true && venue.length > 0 && onGrid(price) && roundLot(size))) {
      fail(`depth ${row}: a SMART row names its venue, a price on the grid and a round lot`);
    }
    if (rowsOfSide.length > rows) {
      fail(`depth ${row}: more than ${rows} rows`);
    }
    const [priceTick, sizeTick] = side === 1 ? [TICK.BID, TICK.BID_SIZE] : [TICK.ASK, TICK.ASK_SIZE];
    if (position === 0 && operation !== 2 &&
        (price !== quote.get(priceTick) || Number(size) !== quote.get(sizeTick))) {
      fail(`depth ${row}: the best row differs from the quote ` +
        `${quote.get(priceTick)} x ${quote.get(sizeTick)}`);
    }
    ++operations;
  }
  return { book, operations };
}

async function depth() {
  let rowsSeen = 0;
  const builtAndMoved = waitFor(EventName.updateMktDepthL2, (id) => id === DEPTH && ++rowsSeen === 14);
  api.reqMktDepth(DEPTH, aapl, 5, true);
  await builtAndMoved;
  api.cancelMktDepth(DEPTH, true);
  await barrier();
  const { book, operations } = checkBook(5);
  expect(operations >= 14, `${operations} depth rows keep to inserts at the end, updates in ` +
    "place, deletes of the last row; the best rows match the quote");
  expect(book[0].length === 5 && book[1].length === 5, "five rows a side");
  expect(book[1].every((r, k) => k === 0 || r.price < book[1][k - 1].price),
    "bid rows fall in price");
  expect(book[0].every((r, k) => k === 0 || r.price > book[0][k - 1].price),
    "ask rows rise in price");
  const quiet = events.length;
  await barrier();
  await barrier();
  expect(!events.slice(quiet).some((e) => e.name === EventName.updateMktDepthL2),
    "no rows after the cancel");
  await expectError(310, DEPTH, () => api.cancelMktDepth(DEPTH, true));
  expect(true, "a second cancel draws error 310");
}

// Places a market order on AAPL for DU111 and waits until its fill has been reported.
async function marketOrder(orderId, action, quantity) {
  const filled = waitFor(EventName.orderStatus,
    (id, status) => id === orderId && status === "Filled");
  api.placeOrder(orderId, aapl, {
    action, orderType: OrderType.MKT, totalQuantity: quantity, tif: TimeInForce.DAY,
    account: "DU111", transmit: true,
  });
  const [, , , , avgFillPrice] = await filled;
  await barrier();
  return avgFillPrice;
}

function aaplRows(start) {
  return events.slice(start)
    .filter((e) => e.name === EventName.position && e.args[1].symbol === "AAPL")
    .map((e) => e.args);
}

async function fillsReachEveryStream(nextId) {
  const end = waitFor(EventName.positionEnd);
  api.reqPositions();
  await end;
  api.reqTickByTickData(PRINTS, aapl, "Last", 0, false);

  let start = events.length;
  const price = await marketOrder(nextId, OrderAction.BUY, 100);
  const prints = events.slice(start).filter((e) =>
    e.name === EventName.tickByTickAllLast && e.args[0] === PRINTS && e.args[6] === "ISLAND");
  expect(prints.length === 1, `one tick-by-tick print of the fill (got ${prints.length})`);
  const [, type, time, printed, size, attribs, , conditions] = prints[0].args;
  expect(type === 1 && printed === price && Number(size) === 100 && conditions === "",
    `tickByTick Last ${printed} x ${size} at the fill price ${price}`);
  expect(!attribs.pastLimit && !attribs.unreported && Math.abs(Number(time) - Date.now() / 1000) < 60,
    "print time in Unix seconds, no attributes");
  const trade = ticksFor(QUOTES, start);
  const at = trade.findIndex((t) => t.name === EventName.tickPrice && t.field === TICK.LAST &&
    t.value === price);
  expect(at >= 0, "the fill prints as tickPrice 4");
  const after = trade.slice(at + 1);
  expect(after.some((t) => t.field === TICK.LAST_SIZE && Number(t.value) === 100) &&
    after.some((t) => t.field === TICK.VOLUME) &&
    after.some((t) => t.field === TICK.LAST_TIMESTAMP), "with last size, volume and time");
  let rows = aaplRows(start);
  expect(rows.length === 1 && Number(rows[0][2]) === 200, "the open subscription gets AAPL 200");
  const average = (150.5 * 100 + price * 100) / 200;
  expect(Math.abs(rows[0][3] - average) < 1e-9, `average cost ${rows[0][3]}`);

  start = events.length;
  await marketOrder(nextId + 1, OrderAction.SELL, 200);
  rows = aaplRows(start);
  expect(rows.length === 1 && Number(rows[0][2]) === 0, "a flat position arrives as quantity 0");

  const again = waitFor(EventName.positionEnd);
  api.reqPositions(); // a second one while the first is open
  await again;
  start = events.length;
  await marketOrder(nextId + 2, OrderAction.BUY, 10);
  expect(aaplRows(start).length === 1, "a second reqPositions does not double the updates");

  api.cancelPositions();
  start = events.length;
  await marketOrder(nextId + 3, OrderAction.SELL, 10);
  expect(aaplRows(start).length === 0, "no position rows after cancelPositions");

  api.cancelTickByTickData(PRINTS);
  api.cancelMktData(QUOTES);
  await barrier();
  const quiet = events.length;
  await marketOrder(nextId + 4, OrderAction.BUY, 1);
  expect(!events.slice(quiet).some((e) => (TICK_EVENTS.includes(e.name) && e.args[0] === QUOTES) ||
    e.name === EventName.tickByTickAllLast), "nothing after cancelMktData and cancelTickByTickData");
  await expectError(300, QUOTES, () => api.cancelMktData(QUOTES));
  expect(true, "cancelling an unknown id draws error 300");
  api.reqMktData(22, msft, "", false, false);
  const duplicate = await expectError(102, 22, () => api.reqMktData(22, msft, "", false, false));
  expect(duplicate === "Duplicate ticker ID.", "a running id draws error 102");
  api.cancelMktData(22);
}

async function delayedOnly() {
  const other = new IBApi({ host: "127.0.0.1", port: delayedPort, clientId: 8 });
  listen(other);
  const ready = waitFor(EventName.nextValidId);
  other.connect();
  await ready;

  let start = events.length;
  const refusal = await expectError(354, 51, () => other.reqMktData(51, aapl, "", false, false));
  expect(refusal.startsWith("Requested market data is not subscribed.Delayed market data is available."),
    "live data without the subscription: error 354");
  await barrier(other);
  expect(ticksFor(51, start).length === 0 &&
    !events.slice(start).some((e) => e.name === EventName.marketDataType),
    "and nothing else for that request");

  other.reqMarketDataType(3);
  start = events.length;
  const type = waitFor(EventName.marketDataType, (id) => id === 52);
  const burstEnd = waitFor(EventName.tickGeneric, (id) => id === 52);
  const notice = await expectError(10167, 52, () => other.reqMktData(52, aapl, "", false, false));
  expect(notice === "Requested market data is not subscribed. Displaying delayed market data.",
    "delayed data is announced by error 10167");
  const [, dataType] = await type;
  expect(dataType === 3, `delayed data: marketDataType 3 (got ${dataType})`);
  const [, haltField, halted] = await burstEnd;
  expect(haltField === TICK.DELAYED_HALTED && halted === 0, "tickGeneric 90 = 0");
  const order = events.slice(start).map((e) => e.name === "error" ? "error" : e.name);
  expect(order.indexOf(EventName.marketDataType) < order.indexOf("error") &&
    order.indexOf("error") < order.indexOf(EventName.tickPrice),
    "marketDataType, then 10167, then the ticks");
  const burst = latest(ticksFor(52, start));
  const delayedFields = [TICK.DELAYED_BID, TICK.DELAYED_ASK, TICK.DELAYED_LAST,
    TICK.DELAYED_BID_SIZE, TICK.DELAYED_ASK_SIZE, TICK.DELAYED_LAST_SIZE, TICK.DELAYED_HIGH,
    TICK.DELAYED_LOW, TICK.DELAYED_VOLUME, TICK.DELAYED_CLOSE, TICK.DELAYED_OPEN,
    TICK.DELAYED_LAST_TIMESTAMP];
  expect(delayedFields.every((f) => burst.has(f)), "every field on its delayed tick id");
  expect([...burst.keys()].every((f) => f >= 66), "no live tick ids");
  expect(cents(burst.get(TICK.DELAYED_BID), burst.get(TICK.DELAYED_ASK)) >= 1,
    "delayed bid below delayed ask");

  await expectError(10092, 53, () => other.reqMktDepth(53, aapl, 5, true));
  expect(true, "no depth without live data: error 10092");
  await expectError(354, 54, () => other.reqTickByTickData(54, aapl, "Last", 0, false));
  expect(true, "no tick-by-tick without live data: error 354");
  other.cancelMktData(52);

  const gone = waitFor(EventName.disconnected);
  other.disconnect();
  await gone;
}

async function main() {
  const nextId = await handshake();
  await managedAccounts();
  await positions();
  await allOpenOrders();
  await contractDetails();
  await matchingSymbols();
  await accountSummary();
  await pnl();
  await currentTime();
  await placeAndCancel(nextId);
  await marketFill(nextId + 1);
  await marketData();
  await depth();
  await fillsReachEveryStream(nextId + 2);
  const gone = waitFor(EventName.disconnected);
  api.disconnect();
  await gone;
  if (delayedPort === undefined) {
    console.log("skipped: delayed-only market data (no second simulator given)");
  } else {
    await delayedOnly();
  }
  clearTimeout(overall);
  console.log("stoqey check passed");
  process.exit(0);
}

main().catch((e) => fail(e && e.stack ? e.stack : String(e)));
