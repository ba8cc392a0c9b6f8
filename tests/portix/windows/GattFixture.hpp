// The GATT bus of a Win32Bus over the simulated Windows system and its GATT
// stack, scripts of LE devices answered by a simulated VXP device, and a
// recorder of one device's reads and write outcomes.
#pragma once

#include "BluetoothFixture.hpp"
#include "Windows/bluetooth/GattBus.hpp"
#include "Windows/bluetooth/GattDevice.hpp"
#include "core/LastError.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

#include <memory>
#include <string>
#include <vector>

namespace ffbtest::windows {

// An LE device interface of the VXP service as the simulated system spells
// it; the bus lowers it. Its product id is 0xB301.
inline const std::wstring kGattPath =
    L"\\\\?\\BTHLEDevice#{00010000-0000-1000-8000-011F20002E4B}_Dev_VID&022E4B_PID&B301_REV&0001_"
    L"C0FFEE123456#8&1#{00010000-0000-1000-8000-011F20002E4B}";
inline const std::string kGattId =
    "\\\\?\\bthledevice#{00010000-0000-1000-8000-011f20002e4b}_dev_vid&022e4b_pid&b301_rev&0001_"
    "c0ffee123456#8&1#{00010000-0000-1000-8000-011f20002e4b}";
inline constexpr std::uint16_t kGattProduct = 0xB301;
inline const std::wstring kOtherGattPath =
    L"\\\\?\\BTHLEDevice#{00010000-0000-1000-8000-011F20002E4B}_Dev_VID&022E4B_PID&B302_REV&0001_"
    L"C0FFEE654321#8&2#{00010000-0000-1000-8000-011F20002E4B}";

enum class Frames { Vxp, Full };

inline FakeGattApi::Script vxp_script(std::shared_ptr<SimulatedVxpDevice> peer,
                                      Frames frames = Frames::Vxp) {
    return FakeGattApi::vxp_device(std::move(peer), frames == Frames::Full);
}

// Reads and write outcomes of one device, on the raising thread.
class GattTraffic : public portix::Subscriber<portix::IIHardwareDevice::Read>,
                    public portix::Subscriber<portix::IIHardwareDevice::Write> {
public:
    struct Read {
        Bytes report;
        unsigned length;
    };
    struct Written {
        Bytes report;
        portix::ErrorCode code;
        unsigned os_error;
    };

    void watch_reads(const std::shared_ptr<portix::GattDevice>& device) {
        portix::Subscriber<portix::IIHardwareDevice::Read>::subscribe(device,
                                                                      portix::immediate_executor());
    }
    void watch_writes(const std::shared_ptr<portix::GattDevice>& device) {
        portix::Subscriber<portix::IIHardwareDevice::Write>::subscribe(
            device, portix::immediate_executor());
    }
    void onRead(std::vector<portix::Byte> report, unsigned, unsigned length,
                portix::DeviceInterface) override {
        std::lock_guard lock(traffic_mutex_);
        reads_.push_back({std::move(report), length});
        changed_.notify_all();
    }
    void onWrite(std::vector<portix::Byte> report, portix::ErrorCode code,
                 unsigned os_error) override {
        std::lock_guard lock(traffic_mutex_);
        writes_.push_back({std::move(report), code, os_error});
    }
    bool wait_for_reads(std::size_t count) {
        std::unique_lock lock(traffic_mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return reads_.size() >= count; });
    }
    std::vector<Read> reads() {
        std::lock_guard lock(traffic_mutex_);
        return reads_;
    }
    std::vector<Written> writes() {
        std::lock_guard lock(traffic_mutex_);
        return writes_;
    }

private:
    std::mutex traffic_mutex_; // guards the two lists
    std::condition_variable changed_;
    std::vector<Read> reads_;
    std::vector<Written> writes_;
};

class GattFixture : public BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        host_->set_config_value(portix::ConfigItem::BluetoothLowEnergy, true);
    }

    // The HID bus's GATT bus, made with the HID bus on first use.
    std::shared_ptr<portix::GattBus> gatt_bus() {
        if (!bus_) {
            make_bus();
        }
        auto buses = bus_->ble_buses();
        return buses.empty() ? nullptr : std::dynamic_pointer_cast<portix::GattBus>(buses[0]);
    }

    // The listed device of that id, closed.
    std::shared_ptr<portix::GattDevice> listed(const std::string& id = kGattId) {
        for (const auto& device : present(gatt_bus(), "the GATT bus")->devices()) {
            if (device->id() == id) {
                return std::dynamic_pointer_cast<portix::GattDevice>(device);
            }
        }
        return nullptr;
    }

    // A present VXP device, listed, watched and open.
    std::shared_ptr<portix::GattDevice> opened(Frames frames, GattTraffic& traffic) {
        system_->add_gatt_device(kGattPath, vxp_script(peer_, frames));
        auto device = listed();
        if (!device) {
            return nullptr;
        }
        traffic.watch_reads(device);
        traffic.watch_writes(device);
        return device->open() ? device : nullptr;
    }
    std::shared_ptr<portix::GattDevice> opened(Frames frames = Frames::Vxp) {
        return opened(frames, traffic_);
    }

    FakeGattApi& gatt() { return system_->gatt(); }

    std::shared_ptr<SimulatedVxpDevice> peer_ = std::make_shared<SimulatedVxpDevice>();
    GattTraffic traffic_;
};

} // namespace ffbtest::windows
