#pragma once
// A value that two threads share without locks: the window's thread writes a
// parameter while the playback thread reads it. Each access moves the value
// whole (a relaxed atomic), so a reader never sees half of a double, and the
// ordering between different parameters is deliberately left free: a change
// may take effect in the middle of a block.

#include <atomic>
#include <cstdint>

namespace aurelune {

template <typename T>
class SharedValue {
public:
    static_assert(std::atomic<T>::is_always_lock_free,
                  "a shared parameter must be read and written whole without a lock");

    constexpr SharedValue() noexcept : value_(T{}) {}
    constexpr SharedValue(T initial) noexcept : value_(initial) {}  // NOLINT: implicit on purpose
    SharedValue(const SharedValue& other) noexcept : value_(other.get()) {}

    SharedValue& operator=(const SharedValue& other) noexcept {
        set(other.get());
        return *this;
    }
    SharedValue& operator=(T v) noexcept {
        set(v);
        return *this;
    }

    T get() const noexcept { return value_.load(std::memory_order_relaxed); }
    void set(T v) noexcept { value_.store(v, std::memory_order_relaxed); }
    operator T() const noexcept { return get(); }  // NOLINT: reads like the plain field it replaces

private:
    std::atomic<T> value_;
};

using SharedDouble = SharedValue<double>;
using SharedFlag = SharedValue<std::uint8_t>;
using SharedInt32 = SharedValue<std::int32_t>;

}  // namespace aurelune
