/*
 * Drives the channel from both ends: values go in through senders and come out of the receiver in
 * order, and the tests then take one end away to see what the other reports. A handle is dropped
 * by moving it into a short-lived local, because a structured binding cannot be destroyed early;
 * the move empties the original without changing the sender count, and the local's destructor does
 * the closing. The single-threaded cases call `recv` only where a value or the closed state is
 * already there, since it would otherwise block forever.
 */
#include "broker/channel.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(Channel, DeliversInOrderThenReportsClosedWhenSendersAreGone) {
    auto [sender, receiver] = make_channel<std::string>();
    EXPECT_TRUE(sender.send("a"));
    EXPECT_TRUE(sender.send("b"));
    std::string value;
    EXPECT_EQ(receiver.try_recv(value), TryRecv::Value);
    EXPECT_EQ(value, "a");
    {
        // The move keeps the sender count at 1, and the end of this block takes it to 0, which
        // closes the channel with "b" still queued.
        Sender<std::string> gone = std::move(sender);
    }
    // Queued values survive the last sender.
    EXPECT_EQ(receiver.try_recv(value), TryRecv::Value);
    EXPECT_EQ(value, "b");
    EXPECT_EQ(receiver.try_recv(value), TryRecv::Closed);
    EXPECT_EQ(receiver.recv(), std::nullopt);
}

TEST(Channel, EmptyWhileASenderLives) {
    auto [sender, receiver] = make_channel<int>();
    auto copy = sender;
    { auto dropped = std::move(sender); }
    int value = 0;
    // The copy raised the count to 2 and the dropped original took it back to 1, so the empty
    // queue reads as Empty, not Closed.
    EXPECT_EQ(receiver.try_recv(value), TryRecv::Empty);
    copy.send(4);
    EXPECT_EQ(receiver.recv(), 4);
}

TEST(Channel, SendFailsOnceTheReceiverIsDropped) {
    auto [sender, receiver] = make_channel<int>();
    EXPECT_TRUE(sender.receiver_alive());
    { auto dropped = std::move(receiver); }
    EXPECT_FALSE(sender.receiver_alive());
    EXPECT_FALSE(sender.send(1));
}

TEST(Channel, BlockingReceiveWakesForEveryProducer) {
    auto [sender, receiver] = make_channel<int>();
    constexpr int kProducers = 4;
    constexpr int kEach = 1000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        // Each thread owns its own sender, so the channel closes by itself when the last producer
        // ends; the loop below needs no stop signal.
        producers.emplace_back([s = sender, p] {
            for (int i = 0; i < kEach; ++i) {
                s.send(p * kEach + i);
            }
        });
    }
    { auto dropped = std::move(sender); }
    std::vector<int> last_seen(kProducers, -1);
    int received = 0;
    while (auto value = receiver.recv()) {
        // Values encode their producer: 2345 is p = 2, i = 345, and 2345 / 1000 gives 2 again.
        const int producer = *value / kEach;
        EXPECT_GT(*value, last_seen[producer]);  // each producer's order is kept
        last_seen[producer] = *value;
        ++received;
    }
    for (auto& thread : producers) {
        thread.join();
    }
    EXPECT_EQ(received, kProducers * kEach);
}

// The waker rings for the first value of an empty queue only (the receiver takes them all
// at once), for values already waiting when it is set, and when the last sender goes; never
// after the receiver is gone.
TEST(Channel, WakerRingsWhenNewsArrive) {
    auto [sender, receiver] = make_channel<int>();
    sender.send(1);
    int rings = 0;
    receiver.set_waker([&rings] { ++rings; });
    EXPECT_EQ(rings, 1) << "a value was already waiting";
    sender.send(2);
    EXPECT_EQ(rings, 1) << "the queue was not empty";
    int value = 0;
    // Emptying the queue arms the waker again, as only a send into an empty queue rings it.
    while (receiver.try_recv(value) == TryRecv::Value) {
    }
    sender.send(3);
    EXPECT_EQ(rings, 2);
    receiver.try_recv(value);
    auto copy = sender;
    { auto dropped = std::move(sender); }
    EXPECT_EQ(rings, 2) << "a sender is left";
    { auto dropped = std::move(copy); }
    EXPECT_EQ(rings, 3) << "the channel closed";

    auto [next_sender, next_receiver] = make_channel<int>();
    int later = 0;
    next_receiver.set_waker([&later] { ++later; });
    EXPECT_EQ(later, 0);
    { auto gone = std::move(next_receiver); }
    // Closing the receiver also cleared the stored waker, so neither this send nor the loss of the
    // last sender can ring it.
    EXPECT_FALSE(next_sender.send(1));
    { auto dropped = std::move(next_sender); }
    EXPECT_EQ(later, 0);
}

// The waker runs outside the channel's lock: it may use the channel itself.
TEST(Channel, WakerMayUseTheChannel) {
    auto [sender, receiver] = make_channel<int>();
    std::vector<int> taken;
    receiver.set_waker([&receiver, &taken] {
        int value = 0;
        while (receiver.try_recv(value) == TryRecv::Value) {
            taken.push_back(value);
        }
    });
    std::thread producer([s = std::move(sender)] { s.send(7); });
    producer.join();
    // `taken` is filled on the producer's thread; the join before this line makes reading it here
    // free of a data race.
    EXPECT_EQ(taken, std::vector<int>{7});
}

}  // namespace
}  // namespace velquor
