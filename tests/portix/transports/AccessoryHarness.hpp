// A bus of accessories over a fake parent device, and the means to raise the
// parent's reports and write outcomes exactly as given.
#pragma once

#include "BusHarness.hpp"
#include "EventRecorder.hpp"

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "device/interfaces/IDevice.hpp"
#include "tests/sim/FakeDevice.hpp"
#include "transports/AccessoryBus.hpp"
#include "transports/AccessoryDevice.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace ffbtest::transports {

class ReenumerateCounter : public portix::Subscriber<portix::IIAccessoryBus::Reenumerate> {
public:
    void onReenumerate() override { ++count; }
    std::atomic<int> count{0};
};

class AccessoryBusTest : public ::testing::Test {
protected:
    static constexpr int kProduct = 0x1A0E;

    // No manager: the bus then lives without the manager's queue and events.
    void SetUp() override {
        bus_ = portix::AccessoryBus::create(nullptr, parent_);
        plugs_.listen(bus_);
    }

    std::shared_ptr<portix::AccessoryDevice> accessory(int slot) {
        for (const auto& d : bus_->devices()) {
            if (d->device_index() == slot) {
                return std::dynamic_pointer_cast<portix::AccessoryDevice>(d);
            }
        }
        return nullptr;
    }

    // Announces a plain accessory of the parent's product.
    void announce(int slot, bool present, bool connected = true, int report_size = 20,
                  int kind = 0) {
        bus_->set_subdevice_present(slot, present, connected, kProduct,
                                    "Accessory #" + std::to_string(slot), report_size, kind);
    }

    // The parent's report exactly as given (no padding).
    void parent_report(const Bytes& report) {
        static_cast<portix::Producer<portix::IIDevice::Report>&>(*parent_).notify(
            [report](portix::IIDevice::Report* s) {
                s->onReport(report, 0, static_cast<unsigned>(report.size()),
                            portix::IIDevice::Notification);
            },
            "test report");
    }
    void parent_write_outcome(const Bytes& report, portix::ErrorCode code) {
        static_cast<portix::Producer<portix::IIDevice::WriteReport>&>(*parent_).notify(
            [report, code](portix::IIDevice::WriteReport* s) { s->onWriteReport(report, code, 7); },
            "test write outcome");
    }

    std::shared_ptr<FakeDevice> parent_ = FakeDevice::create();
    std::shared_ptr<portix::AccessoryBus> bus_;
    PlugRecorder plugs_;
};

} // namespace ffbtest::transports
