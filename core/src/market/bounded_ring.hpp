#pragma once

#include <cstddef>
#include <deque>
#include <utility>

namespace velquor {

/// A queue of at most `capacity` items, oldest first: a push onto a full ring drops the
/// oldest item. A capacity of 0 keeps nothing.
template <class T>
class BoundedRing {
public:
    using const_iterator = typename std::deque<T>::const_iterator;

    explicit BoundedRing(std::size_t capacity = 0) : capacity_(capacity) {}

    void push_back(T item) {
        if (capacity_ == 0) {
            return;
        }
        if (items_.size() == capacity_) {
            items_.pop_front();
        }
        items_.push_back(std::move(item));
    }

    /// Shrinking drops the oldest items beyond the new capacity.
    void set_capacity(std::size_t capacity) {
        capacity_ = capacity;
        while (items_.size() > capacity_) {
            items_.pop_front();
        }
    }

    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    /// The newest item; the ring must not be empty.
    const T& back() const { return items_.back(); }
    /// Item `index` counted from the oldest.
    const T& operator[](std::size_t index) const { return items_[index]; }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    bool operator==(const BoundedRing&) const = default;

private:
    std::size_t capacity_;
    std::deque<T> items_;
};

}  // namespace velquor
