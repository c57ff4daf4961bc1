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

}  // namespace
}  // namespace velquor
