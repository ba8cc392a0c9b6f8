/*
 * Records what one or more devices report through their four producers, for tests to wait on and
 * inspect. `follow` subscribes the log to each producer with the immediate executor, and each
 * callback turns its event into a short text and appends it with the event's bytes. The device's
 * threads can reach the log, so `add` appends under the mutex and wakes `wait_for`. Tests read the
 * texts and bytes back as copies. The two vectors grow in step, so the bytes at index i belong to
 * the text at index i.
 */
#pragma once

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::winrt {

// Records the four events of a hardware device, in the order they arrive,
// as short texts ("connect", "fast disconnect", "disconnect", "read 0 6 1",
// "write 0 0"), with the bytes of reads and writes.
class DeviceEventLog : public portix::Subscriber<portix::IIHardwareDevice::Read>,
                       public portix::Subscriber<portix::IIHardwareDevice::Write>,
                       public portix::Subscriber<portix::IIHardwareDevice::Connect>,
                       public portix::Subscriber<portix::IIHardwareDevice::FastDisconnect> {
public:
    // Works for any device type that derives from all four producers. Each conversion to a
    // producer pointer picks one base, so the log holds four subscriptions to the same device.
    template <class Device>
    void follow(const std::shared_ptr<Device>& device) {
        using namespace portix;
        Subscriber<IIHardwareDevice::Read>::subscribe(
            std::shared_ptr<Producer<IIHardwareDevice::Read>>(device), immediate_executor());
        Subscriber<IIHardwareDevice::Write>::subscribe(
            std::shared_ptr<Producer<IIHardwareDevice::Write>>(device), immediate_executor());
        Subscriber<IIHardwareDevice::Connect>::subscribe(
            std::shared_ptr<Producer<IIHardwareDevice::Connect>>(device), immediate_executor());
        Subscriber<IIHardwareDevice::FastDisconnect>::subscribe(
            std::shared_ptr<Producer<IIHardwareDevice::FastDisconnect>>(device),
            immediate_executor());
    }

    // The three numbers are written as plain decimals, so error 0, length 6 and channel 1 give
    // "read 0 6 1". The report goes to the byte list.
    void onRead(std::vector<portix::Byte> report, unsigned error, unsigned length,
                portix::DeviceInterface channel) override {
        add("read " + std::to_string(error) + " " + std::to_string(length) + " " +
                std::to_string(static_cast<int>(channel)),
            std::move(report));
    }
    // The code is written as its numeric value and the error after it, so "write 0 0" is a write
    // with code 0 and error 0.
    void onWrite(std::vector<portix::Byte> frame, portix::ErrorCode code, unsigned error) override {
        add("write " + std::to_string(static_cast<int>(code)) + " " + std::to_string(error),
            std::move(frame));
    }
    // Connection events carry no bytes, so their byte entry is empty, which keeps the two vectors
    // the same length.
    void onConnect(std::shared_ptr<portix::IHardwareDevice>) override { add("connect", {}); }
    void onDisconnect(std::shared_ptr<portix::IHardwareDevice>) override { add("disconnect", {}); }
    void onFastDisconnect() override { add("fast disconnect", {}); }

    // Waits until `count` events have arrived; false after ten seconds.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(log_mutex_);
        // The predicate is checked before the first wait, so events already logged count and a
        // count of 0 returns true at once. The predicate also absorbs spurious wakeups.
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return texts_.size() >= count; });
    }
    // Returns a copy, so the caller can compare it while events are still arriving.
    std::vector<std::string> texts() {
        std::lock_guard lock(log_mutex_);
        return texts_;
    }
    std::vector<std::vector<portix::Byte>> bytes() {
        std::lock_guard lock(log_mutex_);
        return bytes_;
    }
    std::size_t size() {
        std::lock_guard lock(log_mutex_);
        return texts_.size();
    }

private:
    void add(std::string text, std::vector<portix::Byte> bytes) {
        std::lock_guard lock(log_mutex_);
        // Both vectors are pushed under one lock so that no reader ever sees them with different
        // lengths.
        texts_.push_back(std::move(text));
        bytes_.push_back(std::move(bytes));
        // Wakes every waiter, since several may wait for different counts.
        changed_.notify_all();
    }

    std::mutex log_mutex_; // guards texts_ and bytes_
    std::condition_variable changed_;
    std::vector<std::string> texts_;
    std::vector<std::vector<portix::Byte>> bytes_;
};

} // namespace ffbtest::winrt
