#pragma once

#include "DeviceEventLog.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/winrtsim/FakeBluetoothClassicDevice.hpp"
#include "tests/winrtsim/FakeBluetoothDeviceStatics.hpp"
#include "tests/winrtsim/FakeBluetoothLEDeviceStatics.hpp"
#include "tests/winrtsim/FakeVxpPeripheral.hpp"
#include "tests/winrtsim/FakeWinRTSystem.hpp"
#include "tests/winrtsim/FakeWinRTTest.hpp"

#include "Windows/winrt/WinRTBluetoothDevice.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"

#include <memory>
#include <string>

namespace ffbtest::winrt {

// A simulated runtime with one LE wheel in range (a FakeVxpPeripheral over a
// simulated VXP device) and the runtime device made for it. Every fake
// runtime object must be released exactly once by the end of the test.
class BluetoothLEDeviceTest : public FakeWinRTTest {
protected:
    BluetoothLEDeviceTest() {
        runtime->set_bluetooth_le_device_statics(le_devices);
        runtime->set_bluetooth_device_statics(classic_devices);
    }
    ~BluetoothLEDeviceTest() override {
        peripheral.reset();
        runtime->clear();
        le_devices.Reset();
        classic_devices.Reset();
    }

    // Puts a wheel with `options` in range (replacing the one there).
    FakeVxpPeripheral& add_peripheral(FakeVxpPeripheral::Options options = {}) {
        peripheral.reset();
        peripheral = std::make_unique<FakeVxpPeripheral>(sim, std::move(options));
        le_devices->add(peripheral->device);
        return *peripheral;
    }

    // The device the bus would make for the wheel in range.
    std::shared_ptr<portix::WinRTBluetoothDevice> make_device(bool low_energy = true) {
        const std::string address = peripheral ? peripheral->address_text() : "0a:1b:2c:3d:4e:5f";
        return std::make_shared<portix::WinRTBluetoothDevice>(
            std::shared_ptr<portix::IWinRTSystem>(runtime), address, "LE Wheel", low_energy);
    }

    // A wheel in range, its device opened and marked connected, with `log`
    // following it.
    std::shared_ptr<portix::WinRTBluetoothDevice> connected_device(DeviceEventLog& log) {
        if (!peripheral) {
            add_peripheral();
        }
        auto device = make_device();
        log.follow(device);
        EXPECT_TRUE(device->open());
        device->set_connected(true);
        EXPECT_TRUE(log.wait_for(1));
        return device;
    }

    std::shared_ptr<SimulatedVxpDevice> sim = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<FakeWinRTSystem> runtime = std::make_shared<FakeWinRTSystem>();
    ComPtr<FakeBluetoothLEDeviceStatics> le_devices = make_fake<FakeBluetoothLEDeviceStatics>();
    ComPtr<FakeBluetoothDeviceStatics> classic_devices = make_fake<FakeBluetoothDeviceStatics>();
    std::unique_ptr<FakeVxpPeripheral> peripheral;
};

// The code and detail a future failed with; code Success when it did not.
// Throws when it has not completed within kWaitLimit.
template <class T>
std::pair<portix::ErrorCode, std::string> failure_of(portix::future<T> f) {
    try {
        get_in_time(f);
        return {portix::ErrorCode::Success, ""};
    } catch (const portix::PortixException& e) {
        const char* detail = e.status().effective_detail();
        return {e.status().effective_code(), detail != nullptr ? detail : ""};
    } catch (const portix::executor_error&) {
        return {portix::ErrorCode::JobQueueStopped, "executor_error"};
    }
}

} // namespace ffbtest::winrt
