// A pairing bus over a fake hardware bus and a fake Bluetooth bus, with the
// host that runs its queue, for the pairing bus and paired device suites.
#pragma once

#include "tests/portix/transports/BusHarness.hpp"
#include "tests/sim/FakeBluetoothBus.hpp"
#include "tests/sim/FakeBluetoothDevice.hpp"
#include "tests/sim/FakeHardwareBus.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

#include "core/IExecutor.hpp"
#include "core/future.hpp"
#include "transports/PairingBus.hpp"
#include "transports/PairingDevice.hpp"

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::transports {

inline const std::string radio_a = "\\\\?\\usb#vid_2e4b&pid_1c01#radio-a";
inline const std::string radio_b = "\\\\?\\usb#vid_2e4b&pid_1c02#radio-b";

struct PairingWorld {
    using DevicePtr = std::shared_ptr<portix::IHardwareDevice>;

    std::shared_ptr<FakeBusHost> host = std::make_shared<FakeBusHost>();
    std::shared_ptr<FakeHardwareBus> wrapped = std::make_shared<FakeHardwareBus>();
    std::shared_ptr<FakeBluetoothBus> bluetooth = std::make_shared<FakeBluetoothBus>();
    std::shared_ptr<portix::PairingBus> bus;
    PlugRecorder recorder;

    PairingWorld() { wrapped->set_bluetooth_buses({bluetooth}); }

    // The options are read when the bus is made.
    void make_bus() {
        bus = std::make_shared<portix::PairingBus>(host, wrapped);
        recorder.listen(bus);
    }

    // A Bluetooth device behind the hardware device path.
    std::shared_ptr<FakeBluetoothDevice> pair(const std::string& path,
                                              FakeBluetoothDevice::Options options = {}) {
        auto device = std::make_shared<FakeBluetoothDevice>(bluetooth, std::move(options));
        bluetooth->set_device(path, device);
        return device;
    }

    static std::shared_ptr<FakeHardwareDevice> hid(const std::string& path, int transport = 0,
                                                   std::uint16_t product = 0x1A01) {
        return FakeHardwareDevice::create({.id = path,
                                           .product_id = product,
                                           .name = "HID " + path,
                                           .connection_type = transport});
    }

    std::shared_ptr<portix::PairingDevice> make_device(DevicePtr primary, const std::string& path,
                                                       std::shared_ptr<FakeBluetoothDevice> bt,
                                                       const std::string& radio,
                                                       int interface_code) {
        return host->run([&] {
            return portix::PairingDevice::create(bus, std::move(primary), path, 0x1A01, "Wheel", bt,
                                                 radio, interface_code);
        });
    }

    std::vector<DevicePtr> list() {
        return host->run([this] { return bus->devices(); });
    }
    void plug(const DevicePtr& d) {
        wrapped->plug(d);
        settle();
    }
    void unplug(const DevicePtr& d) {
        wrapped->unplug(d);
        settle();
    }
    // Lets the queue finish its work, including the requests that the
    // paired devices' Bluetooth handlers post to the bus from there.
    void settle() {
        host->drain();
        host->drain();
    }
    void persist(const std::string& directory) {
        host->run([&] { bus->set_persist(directory); });
    }
    void refresh() {
        host->run([this] { bus->refresh(); });
    }
};

// Runs each job at once on the posting thread and keeps its name.
class NamingExecutor : public portix::IExecutor {
public:
    void post(portix::job j) override {
        {
            std::lock_guard lock(mutex_);
            names_.push_back(j.name());
        }
        j.run();
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    mutable std::mutex mutex_; // guards names_
    std::vector<std::string> names_;
};

// Holds the host's queue until opened, so that a test sees what happens
// before the queue gets to its jobs.
class QueueGate {
public:
    explicit QueueGate(FakeBusHost& host) {
        auto opened = opened_.get_future().share();
        // At most kWaitLimit: a test that failed before opening still ends.
        host.job_queue().async([opened] { opened.wait_for(kWaitLimit); }, "test gate").ignore();
    }
    ~QueueGate() { open(); }
    QueueGate(const QueueGate&) = delete;
    QueueGate& operator=(const QueueGate&) = delete;

    void open() {
        if (!done_) {
            done_ = true;
            opened_.set_value();
        }
    }

private:
    std::promise<void> opened_;
    bool done_ = false;
};

} // namespace ffbtest::transports
