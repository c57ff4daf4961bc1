// Checks tws-sim with @stoqey/ib, a TWS client library written elsewhere: every message the
// simulator sends must decode without boundary errors and carry the expected values.
// Run: node stoqey_check.mjs <port> [server version, default 178]. Exits 0 when every step
// passed, 1 on a mismatch, a decoding error or the overall time-out.

import ib from "@stoqey/ib";

const { IBApi, EventName, SecType, OrderAction, OrderType, TimeInForce } = ib;

const OVERALL_TIMEOUT_MS = 30000;
const STEP_TIMEOUT_MS = 5000;

const port = Number(process.argv[2]);
const serverVersion = Number(process.argv[3] ?? 178);
if (!Number.isInteger(port) || port <= 0 || !Number.isInteger(serverVersion)) {
  console.error("usage: node stoqey_check.mjs <port> [server version]");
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

const expectedErrorCodes = new Set([202]);
api.on(EventName.error, (err, code, reqId) => {
  const text = err && err.message ? err.message : String(err);
  console.log(`error ${code} ${reqId} ${text}`);
  if (/Decoding error|Underrun error|No parser/.test(text) || !expectedErrorCodes.has(code)) {
    fail(`unexpected error event: ${code} ${text}`);
  }
  record("error", [code, reqId, text]);
});
api.on(EventName.info, (message, code) => record("info", [code, message]));
api.on(EventName.server, (version, time) => record("server", [version, time]));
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
]) {
  api.on(name, (...args) => record(name, args));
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
  const gone = waitFor(EventName.disconnected);
  api.disconnect();
  await gone;
  clearTimeout(overall);
  console.log("stoqey check passed");
  process.exit(0);
}

main().catch((e) => fail(e && e.stack ? e.stack : String(e)));
