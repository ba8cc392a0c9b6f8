// A wheel registry with wheels set up by the test under fixed serial
// numbers; pairing calls go into the log.
#pragma once

#include "tests/vxp_driver/FakeWheel.hpp"
#include "vxp_driver/wheel/IWheelRegistry.hpp"

#include <map>
#include <mutex>

namespace ffbtest::vxp {

// Keeps the wheels a test creates in a map keyed by serial number, guarded by a mutex so that
// add_wheel and findWheel can be called from different threads.
class FakeWheelRegistry : public Norv::Portix::IWheelRegistry {
public:
    explicit FakeWheelRegistry(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    // A wheel writing into the registry's log, or into `log` when given.
    std::shared_ptr<FakeWheel> add_wheel(std::uint32_t serial,
                                         std::shared_ptr<CallLog> log = nullptr) {
        // A null log falls back to the registry's own log. Unless a test passes its own log, every
        // wheel's calls and the registry's pairing calls land in one ordered log.
        auto wheel = std::make_shared<FakeWheel>(log ? std::move(log) : log_);
        std::lock_guard lock(wheels_mutex_);
        // Adding under a serial that is already used replaces the earlier wheel in the map. A
        // caller still holding the old pointer keeps that wheel alive, but findWheel then returns
        // the new one.
        wheels_[serial] = wheel;
        return wheel;
    }

    std::shared_ptr<Norv::Portix::IWheel> findWheel(std::uint32_t serial) override {
        std::lock_guard lock(wheels_mutex_);
        const auto it = wheels_.find(serial);
        // An unknown serial returns null and leaves the map unchanged, unlike operator[], which
        // would insert an empty entry.
        return it != wheels_.end() ? it->second : nullptr;
    }
    void addDirectInputDevice(
        const std::shared_ptr<Norv::DirectInput::IDirectInputDevice>& device) override {
        // Only the serial number is logged, so a test can check pairing by serial but cannot tell
        // two device objects apart.
        log_->add("addDirectInputDevice(" + std::to_string(device->serial_number()) + ")");
    }
    void removeDirectInputDevice(
        const std::shared_ptr<Norv::DirectInput::IDirectInputDevice>& device) override {
        log_->add("removeDirectInputDevice(" + std::to_string(device->serial_number()) + ")");
    }
    void addPortixDevice(const std::shared_ptr<portix::IDevice>& device,
                         const portix::safe_executor& events) override {
        // The entry records only whether the executor is valid, for example
        // "addPortixDevice(executor)" or "addPortixDevice(none)".
        log_->add(std::string("addPortixDevice(") + (events.valid() ? "executor" : "none") + ")");
        // Only the most recent device is kept, as a shared reference that lasts until the next add
        // or until the registry is destroyed.
        last_device = device;
    }
    void removePortixDevice(const std::shared_ptr<portix::IDevice>&) override {
        // The device is neither named in the log nor compared, and last_device is left unchanged.
        log_->add("removePortixDevice()");
    }

    std::shared_ptr<portix::IDevice> last_device;

private:
    std::shared_ptr<CallLog> log_;
    std::mutex wheels_mutex_; // guards wheels_
    std::map<std::uint32_t, std::shared_ptr<FakeWheel>> wheels_;
};

} // namespace ffbtest::vxp
