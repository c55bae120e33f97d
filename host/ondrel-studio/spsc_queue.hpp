#pragma once
// SpscQueue: a bounded lock-free queue with one producing and one consuming thread.
//
// The storage is allocated once, in the constructor (main thread). try_push and try_pop never
// allocate, lock or block, so either side may be the audio thread. A push into a full queue hands
// the item back: the caller's object is left untouched and keeps ownership.
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace ondrel::engine {

template <class T>
class SpscQueue {
    static_assert(std::is_nothrow_move_constructible_v<T>, "items move without throwing");

public:
    explicit SpscQueue(std::size_t capacity)
        : capacity_(capacity), cells_(std::make_unique<Cell[]>(capacity + 1)) {}
    ~SpscQueue() {
        while (try_pop()) {
        }
    }
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    std::size_t capacity() const { return capacity_; }

    // Producer side. On success the item is moved from; when the queue is full it is left as it was.
    bool try_push(T& item) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t next = advance(tail);
        if (next == head_.load(std::memory_order_acquire)) {
            return false;
        }
        ::new (cells_[tail].raw) T(std::move(item));
        tail_.store(next, std::memory_order_release);
        return true;
    }
    bool try_push(T&& item) noexcept { return try_push(item); }

    // Consumer side.
    std::optional<T> try_pop() noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        T* cell = std::launder(reinterpret_cast<T*>(cells_[head].raw));
        std::optional<T> item(std::move(*cell));
        cell->~T();
        head_.store(advance(head), std::memory_order_release);
        return item;
    }

    // Approximate when the other side is running; exact when it is not.
    bool empty() const noexcept {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

private:
    struct Cell {
        alignas(T) unsigned char raw[sizeof(T)];
    };
    std::size_t advance(std::size_t i) const noexcept { return i == capacity_ ? 0 : i + 1; }

    const std::size_t capacity_;
    std::unique_ptr<Cell[]> cells_;  // one cell more than the capacity tells full from empty
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace ondrel::engine
