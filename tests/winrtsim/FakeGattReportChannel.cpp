/*
 * Implements the report channel. Values written to the characteristic are framed and passed to the
 * simulated device. The device's replies and unsolicited reports lose their first two bytes and
 * are queued, and a worker thread turns each queued value into a notification. The constructor
 * installs both callbacks; the destructor removes them, then sets stopping_, wakes the worker and
 * joins it.
 */
#include "tests/winrtsim/FakeGattReportChannel.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"

#include <utility>

namespace ffbtest::winrt {

FakeGattReportChannel::FakeGattReportChannel(ComPtr<FakeGattCharacteristic> characteristic,
                                             std::shared_ptr<SimulatedVxpDevice> device)
    : characteristic_(std::move(characteristic)), device_(std::move(device)),
      worker_([this] { run(); }, "the notifying thread of the simulated wheel") {
    characteristic_->set_writer([this](const Bytes& value) { on_write(value); });
    device_->set_unsolicited_listener([this] {
        for (const InputReport& report : device_->take_unsolicited()) {
            queue(report.bytes);
        }
    });
}

FakeGattReportChannel::~FakeGattReportChannel() {
    characteristic_->set_writer(nullptr);
    device_->set_unsolicited_listener(nullptr);
    {
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

std::vector<Bytes> FakeGattReportChannel::notified() const {
    std::lock_guard lock(queue_mutex_);
    return notified_;
}

void FakeGattReportChannel::on_write(const Bytes& value) {
    // An 18-byte value becomes a 20-byte frame: 0x11, 0xFF, then the value.
    Bytes frame{0x11, 0xFF};
    frame.insert(frame.end(), value.begin(), value.end());
    for (const InputReport& report : device_->receive(frame)) {
        queue(report.bytes);
    }
}

void FakeGattReportChannel::queue(const Bytes& report) {
    // A report shorter than two bytes has nothing after the report id and device index, so it is
    // dropped.
    if (report.size() < 2) {
        return;
    }
    {
        std::lock_guard lock(queue_mutex_);
        pending_.emplace_back(report.begin() + 2, report.end());
    }
    wake_.notify_all();
}

void FakeGattReportChannel::run() {
    std::unique_lock lock(queue_mutex_);
    for (;;) {
        // Stopping wins over pending work: values still queued when stopping_ is set are never
        // notified.
        wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (stopping_) {
            return;
        }
        Bytes value = std::move(pending_.front());
        pending_.pop_front();
        // Recorded before it goes out, so whoever got it finds it here.
        notified_.push_back(value);
        // The lock is released around notify so that queue() can keep adding while the
        // characteristic's handlers run.
        lock.unlock();
        const bool sent = characteristic_->notify(value);
        lock.lock();
        if (!sent) {
            // Only this worker pushes to notified_, so pop_back removes exactly the value that was
            // not delivered.
            notified_.pop_back();
        }
    }
}

} // namespace ffbtest::winrt
