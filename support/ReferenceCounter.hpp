#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Norv {

// Thread-safe count, used both as a driver's module lifetime counter and as
// the reference count of one COM object.
class ReferenceCounter {
public:
    ReferenceCounter() = default;
    // The callback runs under the counter's lock whenever a decrement reaches
    // zero; it must not touch this counter.
    explicit ReferenceCounter(std::function<void()> zero_callback);

    // Takes over the other counter's callback and count; the source keeps no
    // callback.
    ReferenceCounter(ReferenceCounter&& other) noexcept;
    ReferenceCounter& operator=(ReferenceCounter&& other) noexcept;
    ReferenceCounter(const ReferenceCounter&) = delete;
    ReferenceCounter& operator=(const ReferenceCounter&) = delete;

    // Returns the new count.
    std::uint64_t increment();
    // Returns the new count; throws std::runtime_error and changes nothing
    // when the count is already zero.
    std::uint64_t decrement();

private:
    std::mutex count_lock_;
    std::function<void()> zero_callback_;
    std::uint64_t count_ = 0;
    std::condition_variable changed_;
};

} // namespace Norv
