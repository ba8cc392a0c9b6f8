#pragma once

#include "tests/sim/SimTypes.hpp"
#include "tests/winrtsim/FakeBluetoothLEDevice.hpp"
#include "tests/winrtsim/FakeGattCharacteristic.hpp"
#include "tests/winrtsim/FakeGattDeviceService.hpp"
#include "tests/winrtsim/FakeGattReportChannel.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace ffbtest {
class SimulatedVxpDevice;
}

namespace ffbtest::winrt {

// A wheel on Bluetooth LE as the runtime sees it: an LE device with the
// Device Information service (serial number and PnP ID) and the VXP service
// whose characteristic carries the simulated device's traffic.
class FakeVxpPeripheral {
public:
    // Which of its forms the VXP service and characteristic take.
    enum class Form {
        MakerService, // the maker's 16-bit service, first characteristic form
        VendorFirst,  // the first vendor service, first characteristic form
        VendorSecond, // the second vendor service, second characteristic form
    };

    struct Options {
        std::uint64_t address = 0x0a1b2c3d4e5f;
        std::wstring name = L"Simulated LE Wheel";
        Form form = Form::MakerService;
        std::string serial_number = "LE0123456789";
        std::uint16_t vendor_id = 0; // 0: the maker's
        std::uint16_t product_id = 0x1A01;
        // Without them the device offers no VXP service, or a VXP service
        // without the VXP characteristic.
        bool vxp_service = true;
        bool vxp_characteristic = true;
    };

    FakeVxpPeripheral(std::shared_ptr<SimulatedVxpDevice> device, Options options);
    ~FakeVxpPeripheral();
    FakeVxpPeripheral(const FakeVxpPeripheral&) = delete;
    FakeVxpPeripheral& operator=(const FakeVxpPeripheral&) = delete;

    // The 7-byte PnP ID value for a vendor and product (version 0x0100).
    static Bytes pnp_id(std::uint16_t vendor_id, std::uint16_t product_id);
    // "0a:1b:2c:3d:4e:5f" for the address.
    std::string address_text() const;

    const Options options;
    const ComPtr<FakeBluetoothLEDevice> device;
    const ComPtr<FakeGattDeviceService> information;
    const ComPtr<FakeGattCharacteristic> serial_number;
    const ComPtr<FakeGattCharacteristic> pnp;
    const ComPtr<FakeGattDeviceService> vxp_service;
    const ComPtr<FakeGattCharacteristic> vxp;

private:
    std::unique_ptr<FakeGattReportChannel> channel_;

public:
    FakeGattReportChannel& channel() { return *channel_; }
};

} // namespace ffbtest::winrt
