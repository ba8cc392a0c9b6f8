/*
 * Runs a simulated Windows system whose HID collection stands for the wheel, plus a helper thread
 * that wakes every millisecond to serve any newly opened pipe with the plugged wheel and to
 * forward its unsolicited input reports. plug and unplug change the wheel and the system under
 * road_mutex_, the same lock tend holds between its waits.
 */
#include "tests/vxp_driver/end_to_end/PipeRoad.hpp"

#include "Windows/hid/Win32Bus.hpp"
#include "Windows/manager/DeviceManager.hpp"
#include "Windows/manager/ManagerDeviceHost.hpp"
#include "Windows/manager/StandardBuses.hpp"
#include "tests/winsim/FakeHidCollection.hpp"

namespace ffbtest::vxp {

const std::wstring PipeRoad::kPath = L"\\\\?\\HID#VID_2E4B&PID_1A20#Sim#{4d1e55b2}";

PipeRoad::PipeRoad()
    : scope_([system = system_](const std::shared_ptr<portix::DeviceManager>& manager) {
          portix::Win32Bus::Options options;
          options.make_system = [system] { return system; };
          return portix::Win32Bus::create(manager->device_host(), manager->config_items(),
                                          portix::with_standard_buses(std::move(options)));
      }),
      tender_([this] { tend(); }) {}

PipeRoad::~PipeRoad() {
    {
        std::lock_guard lock(road_mutex_);
        // Set under the lock so tend cannot miss it between checking its predicate and waiting.
        stop_ = true;
    }
    stop_signal_.notify_all();
    tender_.join();
}

void PipeRoad::plug(std::shared_ptr<SimulatedWheel> wheel, bool announce) {
    std::lock_guard lock(road_mutex_);
    wheel_ = std::move(wheel);
    if (!added_) {
        // Reports of 64 bytes: the periodic, condition and ramp records do
        // not fit the 20 bytes of a plain long report.
        auto collection =
            windows::FakeHidCollection::vxp(kPath, 0x2E4B, kProduct, 2, 0x11, kReportPayload);
        // The collection is listed up front only when it is not announced; otherwise plugging
        // announces it.
        collection.present = !announce;
        system_->add(collection);
        added_ = true;
    }
    if (announce) {
        system_->plug(kPath);
    } else {
        system_->set_present(kPath, true);
    }
}

void PipeRoad::unplug() {
    std::lock_guard lock(road_mutex_);
    system_->unplug(kPath);
    // With no wheel, tend skips serving and forwarding until the next plug.
    wheel_.reset();
}

void PipeRoad::tend() {
    std::unique_lock lock(road_mutex_);
    while (!stop_signal_.wait_for(lock, std::chrono::milliseconds(1), [&] { return stop_; })) {
        if (!wheel_) {
            continue;
        }
        const auto endpoint = system_->endpoint(kPath);
        // Each new pipe is served once; after an unplug and a replug the new endpoint is served
        // again.
        if (endpoint && endpoint != served_) {
            endpoint->serve(wheel_->device);
            served_ = endpoint;
        }
        if (served_) {
            for (const InputReport& report : wheel_->device->take_unsolicited()) {
                served_->send_input(report.bytes);
            }
        }
    }
}

} // namespace ffbtest::vxp
