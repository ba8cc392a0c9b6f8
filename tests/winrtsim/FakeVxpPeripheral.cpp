/*
 * Assembles a simulated Bluetooth LE wheel from fake runtime objects. The constructor builds the
 * device, the Device Information service with its serial number and PnP ID characteristics, and
 * the VXP service and characteristic in the form the options pick. It then links them as the
 * options allow. Traffic on the VXP characteristic goes through a report channel bound to the
 * simulated device.
 */
#include "tests/winrtsim/FakeVxpPeripheral.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"

#include "Windows/hid/ProductTable.hpp"
#include "Windows/winrt/WinRTBluetoothUuids.hpp"

#include <cstdio>
#include <utility>

namespace ffbtest::winrt {

namespace ids = portix::bluetooth_uuids;

namespace {

GUID service_of(FakeVxpPeripheral::Form form) {
    switch (form) {
    case FakeVxpPeripheral::Form::VendorFirst:
        return ids::kVendorServiceFirst;
    case FakeVxpPeripheral::Form::VendorSecond:
        return ids::kVendorServiceSecond;
    case FakeVxpPeripheral::Form::MakerService:
        // MakerService, and any value outside the enum, ends up at the maker's service.
        break;
    }
    return ids::kMakerService;
}

GUID characteristic_of(FakeVxpPeripheral::Form form) {
    // Only VendorSecond takes the second characteristic form.
    return form == FakeVxpPeripheral::Form::VendorSecond ? ids::kVxpCharacteristicSecond
                                                         : ids::kVxpCharacteristicFirst;
}

} // namespace

// Members are initialised in declaration order, and options comes first, so the later initialisers
// read options rather than opts, which has already been moved from.
FakeVxpPeripheral::FakeVxpPeripheral(std::shared_ptr<SimulatedVxpDevice> sim, Options opts)
    : options(std::move(opts)),
      device(make_fake<FakeBluetoothLEDevice>(options.address, options.name)),
      information(make_fake<FakeGattDeviceService>(ids::kDeviceInformationService)),
      serial_number(make_fake<FakeGattCharacteristic>(ids::kSerialNumberString)),
      pnp(make_fake<FakeGattCharacteristic>(ids::kPnpId)),
      vxp_service(make_fake<FakeGattDeviceService>(service_of(options.form))),
      vxp(make_fake<FakeGattCharacteristic>(characteristic_of(options.form))),
      channel_(std::make_unique<FakeGattReportChannel>(vxp, std::move(sim))) {
    serial_number->set_read(Bytes(options.serial_number.begin(), options.serial_number.end()));
    const std::uint16_t vendor =
        options.vendor_id != 0 ? options.vendor_id : portix::product_table::kVendorId;
    pnp->set_read(pnp_id(vendor, options.product_id));
    information->add(serial_number);
    information->add(pnp);
    // Even when it is left empty, the VXP service is still added to the device if vxp_service is
    // set.
    if (options.vxp_characteristic) {
        vxp_service->add(vxp);
    }
    device->add(information);
    if (options.vxp_service) {
        device->add(vxp_service);
    }
}

FakeVxpPeripheral::~FakeVxpPeripheral() = default;

Bytes FakeVxpPeripheral::pnp_id(std::uint16_t vendor_id, std::uint16_t product_id) {
    // The IDs are little-endian, so vendor 0x1234 gives the bytes 0x34, 0x12; the final 0x00, 0x01
    // encode version 0x0100, low byte first.
    return Bytes{0x02,
                 static_cast<std::uint8_t>(vendor_id & 0xFF),
                 static_cast<std::uint8_t>(vendor_id >> 8),
                 static_cast<std::uint8_t>(product_id & 0xFF),
                 static_cast<std::uint8_t>(product_id >> 8),
                 0x00,
                 0x01};
}

std::string FakeVxpPeripheral::address_text() const {
    // 18 bytes hold the 17 characters plus the terminator; only the low 48 bits of the address are
    // printed.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x",
                  static_cast<unsigned>((options.address >> 40) & 0xFF),
                  static_cast<unsigned>((options.address >> 32) & 0xFF),
                  static_cast<unsigned>((options.address >> 24) & 0xFF),
                  static_cast<unsigned>((options.address >> 16) & 0xFF),
                  static_cast<unsigned>((options.address >> 8) & 0xFF),
                  static_cast<unsigned>(options.address & 0xFF));
    return text;
}

} // namespace ffbtest::winrt
