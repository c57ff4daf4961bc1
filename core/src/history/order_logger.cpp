#include "history/order_logger.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "diag/debug_log.hpp"

namespace velquor {
namespace {

// When batches pile up they share one transaction, but a commit stays bounded in size.
constexpr std::size_t max_rows_per_transaction = 1000;

// Waits for one batch, then takes whatever else is already queued, so a burst of updates
// costs few commits.
bool next_group(Receiver<OrderBatch>& receiver, std::vector<OrderBatch>& group) {
    group.clear();
    auto first = receiver.recv();
    if (!first) {
        return false;
    }
    std::size_t rows = first->orders.size();
    group.push_back(std::move(*first));
    OrderBatch next;
    while (rows < max_rows_per_transaction && receiver.try_recv(next) == TryRecv::Value) {
        rows += next.orders.size();
        group.push_back(std::move(next));
    }
    return true;
}

Result<void> run_journal(const std::filesystem::path& path, Receiver<OrderBatch> receiver) {
    auto journal = OrderJournal::open(path);
    if (!journal) {
        // Nobody waits for the outcome until quitting: say now why no row will be stored.
        app_log("order logger failed: " + journal.error().message);
        return fail(journal.error());
    }
    std::vector<OrderBatch> group;
    while (next_group(receiver, group)) {
        journal->write(group);
    }
    return {};
}

void logger_main(std::filesystem::path path, Receiver<OrderBatch> receiver,
                 std::promise<Result<void>> done) {
    pthread_setname_np(pthread_self(), "order-logger");
    Result<void> outcome;
    try {
        outcome = run_journal(path, std::move(receiver));
    } catch (const std::exception& e) {
        outcome = fail(CoreError::io(fmt::format("order-logger stopped: {}", e.what())));
    }
    // Ready only once the thread is gone, so a waiter knows the database is closed.
    done.set_value_at_thread_exit(std::move(outcome));
}

}  // namespace

OrderLogger::OrderLogger(Sender<OrderBatch> sender, std::shared_future<Result<void>> outcome)
    : sender_(std::move(sender)), outcome_(std::move(outcome)) {}

void OrderLogger::log(std::string account_id, std::vector<Order> orders) const {
    (void)sender_.send(OrderBatch{std::move(account_id), std::move(orders)});
}

std::optional<Result<void>> OrderLogger::finish(std::chrono::milliseconds timeout) {
    sender_ = Sender<OrderBatch>();
    if (!outcome_.valid() || outcome_.wait_for(timeout) != std::future_status::ready) {
        return std::nullopt;
    }
    return outcome_.get();
}

Result<OrderLogger> start_order_logger(std::filesystem::path path) {
    auto [sender, receiver] = make_channel<OrderBatch>();
    std::promise<Result<void>> done;
    std::shared_future<Result<void>> outcome = done.get_future().share();
    try {
        std::thread(logger_main, std::move(path), std::move(receiver), std::move(done)).detach();
    } catch (const std::system_error& e) {
        return fail(CoreError::io(fmt::format("Failed to spawn order-logger thread: {}",
                                              os_error_text(e.code().value()))));
    }
    return OrderLogger(std::move(sender), std::move(outcome));
}

}  // namespace velquor
