#pragma once
// A ring of 16-bit sample values between one writing and one reading
// thread, without a lock: the writer never waits (what does not fit is
// counted as lost and left out), the reader takes what is there. Used
// between a decoding thread and the audio thread (a source), and between
// the audio thread and each output's own thread (an encoder, the recorder),
// so that neither a slow disk, a stalled server nor a decoder can hold up
// the audio thread.
//
// Capacity in values, rounded up to a power of two; allocated once.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace aurelune::cli::station {

class SampleRing {
public:
    explicit SampleRing(std::size_t capacity) {
        std::size_t size = 1;
        while (size < capacity) size <<= 1;
        capacity_ = size;
        values_ = std::make_unique<std::int16_t[]>(size);
    }

    std::size_t capacity() const { return capacity_; }
    // Values waiting to be read (exact for the reader, a lower bound for the writer).
    std::size_t available() const {
        return writeIndex_.load(std::memory_order_acquire) - readIndex_.load(std::memory_order_acquire);
    }
    std::size_t space() const { return capacity_ - available(); }

    // Writer: as many of `count` values as fit; returns how many.
    std::size_t write(const std::int16_t* values, std::size_t count) {
        const std::size_t write = writeIndex_.load(std::memory_order_relaxed);
        const std::size_t read = readIndex_.load(std::memory_order_acquire);
        const std::size_t room = capacity_ - (write - read);
        const std::size_t taken = count < room ? count : room;
        copyIn(write, values, taken);
        writeIndex_.store(write + taken, std::memory_order_release);
        if (taken < count) lost_.fetch_add(count - taken, std::memory_order_relaxed);
        lastWriteNanos_.store(now(), std::memory_order_relaxed);
        lastWriteValues_.store(taken, std::memory_order_relaxed);
        return taken;
    }

    // Reader: up to `count` values; returns how many.
    std::size_t read(std::int16_t* values, std::size_t count) {
        const std::size_t read = readIndex_.load(std::memory_order_relaxed);
        const std::size_t write = writeIndex_.load(std::memory_order_acquire);
        const std::size_t there = write - read;
        const std::size_t taken = count < there ? count : there;
        copyOut(read, values, taken);
        readIndex_.store(read + taken, std::memory_order_release);
        return taken;
    }

    // Reader: drops everything waiting.
    void clear() { readIndex_.store(writeIndex_.load(std::memory_order_acquire), std::memory_order_release); }

    // Reader: how long the oldest value waiting has waited, in seconds, with
    // `valuesPerSecond` the writer's pace (values written in one go are
    // taken to have come evenly over the time they stand for).
    double oldestAge(double valuesPerSecond) const {
        const std::size_t waiting = available();
        if (waiting == 0) return 0.0;
        const double sinceLast = static_cast<double>(now() - lastWriteNanos_.load(std::memory_order_relaxed)) * 1e-9;
        const double before = static_cast<double>(waiting) - static_cast<double>(lastWriteValues_.load(std::memory_order_relaxed));
        const double age = sinceLast + before / valuesPerSecond;
        return age > 0.0 ? age : 0.0;
    }

    // Values the writer had to leave out because the reader fell behind.
    std::uint64_t lost() const { return lost_.load(std::memory_order_relaxed); }
    // Values written since the start.
    std::uint64_t written() const { return writeIndex_.load(std::memory_order_relaxed); }

private:
    void copyIn(std::size_t at, const std::int16_t* values, std::size_t count) {
        const std::size_t start = at & (capacity_ - 1);
        const std::size_t first = count < capacity_ - start ? count : capacity_ - start;
        std::memcpy(values_.get() + start, values, first * sizeof *values);
        std::memcpy(values_.get(), values + first, (count - first) * sizeof *values);
    }
    void copyOut(std::size_t at, std::int16_t* values, std::size_t count) const {
        const std::size_t start = at & (capacity_ - 1);
        const std::size_t first = count < capacity_ - start ? count : capacity_ - start;
        std::memcpy(values, values_.get() + start, first * sizeof *values);
        std::memcpy(values + first, values_.get(), (count - first) * sizeof *values);
    }

    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::size_t capacity_;
    std::unique_ptr<std::int16_t[]> values_;
    std::atomic<std::int64_t> lastWriteNanos_{0};
    std::atomic<std::size_t> lastWriteValues_{0};
    alignas(64) std::atomic<std::size_t> writeIndex_{0};
    alignas(64) std::atomic<std::size_t> readIndex_{0};
    std::atomic<std::uint64_t> lost_{0};
    static_assert(std::atomic<std::size_t>::is_always_lock_free, "the ring's indices must be lock-free");
};

}  // namespace aurelune::cli::station
