// The receiver operations: each is one register command to the receiver
// (device index 0xFF) sent through the bus's own request path.

#include "receiver/MeshlinkBus.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "core/immediate_executor.hpp"
#include "core/sync_get.hpp"
#include "device/interfaces/IDeviceManager.hpp"
#include "receiver/MeshlinkDevice.hpp"
#include "receiver/VXP10Command.hpp"

#include <array>

namespace portix {

namespace {

// Receivers whose kind is not 1, by product id.
struct ReceiverKind {
    // Product ids listed here get their own kind. receiver_kind returns 1 for every id missing
    // from the table.
    std::uint16_t product_id;
    std::int32_t kind;
};
constexpr std::array<ReceiverKind, 4> kReceiverKinds{{
    {0xAB01, 0},
    {0xAB02, 0},
    {0xAB10, 2},
    {0xAB11, 2},
}};

} // namespace

// This asks the device manager for the devices it holds on this bus; the list is empty once the
// manager is gone.
std::vector<std::shared_ptr<IDevice>> MeshlinkBus::paired_devices() {
    auto manager = this->manager().lock();
    if (!manager) {
        return {};
    }
    return manager->devices_on_bus(self_device());
}

std::shared_ptr<IDevice> MeshlinkBus::receiver_device() {
    return self_device();
}

bool MeshlinkBus::refresh_device_status() {
    // Register B3 yields one status byte per slot, indexed from 0. An empty answer counts as
    // failure.
    const auto status = VXP10Command::read_register_b3(self_device());
    if (status.empty()) {
        return false;
    }
    // The loop is bounded by both the slot count and the answer length. Empty slots are skipped.
    for (int slot = 0; slot < slot_count_ && static_cast<std::size_t>(slot) < status.size();
         ++slot) {
        if (auto device = slot_device(slot)) {
            device->set_device_status(status[static_cast<std::size_t>(slot)]);
        }
    }
    return true;
}

std::uint32_t MeshlinkBus::pairing_page_value(std::int32_t n) {
    // Only n in 1..6 is valid. Zero is returned both here, with the last error set, and when the
    // request fails, so 0 alone does not signal an error.
    if (n < 1 || n > 6) {
        set_last_error_code(ErrorCode::Vxp10InvalidParamValue);
        return 0;
    }
    // The last byte selects the page: n = 1 sends 0x30 and n = 6 sends 0x35.
    const std::vector<Byte> frame{0x10, 0xFF, 0x83, 0xB5, static_cast<Byte>(0x2F + n)};
    std::vector<Byte> answer;
    // The request path hands answers on at their report's full length.
    if (!request(frame, answer, 0, {}) || answer.size() < 9) {
        return 0;
    }
    // The value is big-endian: answer bytes 01 02 03 04 give 0x01020304.
    return (std::uint32_t(answer[5]) << 24) | (std::uint32_t(answer[6]) << 16) |
           (std::uint32_t(answer[7]) << 8) | std::uint32_t(answer[8]);
}

std::int32_t MeshlinkBus::receiver_kind() {
    // The product id is cut to 16 bits before the lookup.
    const auto id = static_cast<std::uint16_t>(product_id());
    for (const auto& entry : kReceiverKinds) {
        if (entry.product_id == id) {
            return entry.kind;
        }
    }
    return 1;
}

bool MeshlinkBus::set_register_b2_1() {
    return VXP10Command::set_register_b2_1(self_device());
}

bool MeshlinkBus::set_register_b2_7() {
    return VXP10Command::set_register_b2_7(self_device());
}

bool MeshlinkBus::set_register_b2_2() {
    return VXP10Command::set_register_b2_2(self_device());
}

bool MeshlinkBus::unpair_device(std::int32_t index, std::int32_t, std::int32_t) {
    auto device = self_device();
    // Kind-0 receivers take the BLE Arc unpair command, and all others the general one. The two
    // trailing arguments are not used.
    if (receiver_kind() == 0) {
        return VXP10Command::ble_arc_unpair_device(device, static_cast<Byte>(index));
    }
    return VXP10Command::unpair_device(device, static_cast<Byte>(index));
}

bool MeshlinkBus::read_register_c0(std::int32_t* out) {
    std::uint32_t value = 0;
    const bool ok = VXP10Command::read_register_c0(self_device(), &value);
    // `out` may be null. On failure it receives 0.
    if (out) {
        *out = ok ? static_cast<std::int32_t>(value) : 0;
    }
    return ok;
}

bool MeshlinkBus::set_register_c0(std::int32_t first, std::int32_t second) {
    // The second argument becomes the first byte handed to VXP10Command, and the first argument
    // becomes the second.
    return VXP10Command::set_register_c0(self_device(), static_cast<Byte>(second),
                                         static_cast<Byte>(first));
}

bool MeshlinkBus::ble_arc_pair(std::string address, Byte a, std::int32_t b) {
    return VXP10Command::ble_arc_pair(self_device(), std::move(address), a, static_cast<Byte>(b));
}

bool MeshlinkBus::ble_arc_command_2() {
    return VXP10Command::ble_arc_command_2(self_device());
}

bool MeshlinkBus::ble_arc_unpair_device(std::int32_t slot) {
    return VXP10Command::ble_arc_unpair_device(self_device(), static_cast<Byte>(slot));
}

bool MeshlinkBus::set_device_register_f0(std::int32_t device_index, std::int32_t p0,
                                         std::int32_t p1, Byte p2) {
    return VXP10Command::set_device_register_f0(self_device(), static_cast<Byte>(device_index),
                                                static_cast<Byte>(p0), static_cast<Byte>(p1), p2);
}

future<IIReceiver::DfuControlInfo> MeshlinkBus::read_dfu_control() {
    auto read = VXP10Command::read_dfu_control(self_device());
    // The conversion runs on whichever thread finishes the read. get() rethrows a failed read to
    // this future's consumer.
    read.via(immediate_executor());
    return read.then(
        [](future<VXP10Command::DfuControlInfo> done) {
            const auto info = done.get();
            return IIReceiver::DfuControlInfo{info.control, info.byte6, info.byte7};
        },
        "read_dfu_control");
}

future<void> MeshlinkBus::set_dfu_control(std::int32_t value, std::vector<Byte> extra) {
    return VXP10Command::set_dfu_control(self_device(), static_cast<Byte>(value), std::move(extra));
}

bool MeshlinkBus::set_long_register_f7(std::vector<Byte> data, Byte* out) {
    return VXP10Command::set_long_register_f7(self_device(), data, out);
}

bool MeshlinkBus::set_long_register_f8(std::vector<Byte> data, Byte* out) {
    return VXP10Command::set_long_register_f8(self_device(), data, out);
}

bool MeshlinkBus::read_register_f9(Byte* p0, Byte* p1, Byte* p2) {
    return VXP10Command::read_register_f9(self_device(), p0, p1, p2);
}

bool MeshlinkBus::set_register_f9(std::int32_t p0) {
    return VXP10Command::set_register_f9(self_device(), static_cast<Byte>(p0));
}

bool MeshlinkBus::set_register_fa(std::int32_t p0) {
    return VXP10Command::set_register_fa(self_device(), static_cast<Byte>(p0));
}

future<std::vector<Byte>> MeshlinkBus::read_register_fb_async() {
    return VXP10Command::read_register_fb_async(self_device());
}

bool MeshlinkBus::read_register_fb(std::vector<Byte>* out) {
    // This blocks until the asynchronous read finishes. Library and executor exceptions set the
    // last error and yield false, leaving `out` untouched; any other exception propagates.
    try {
        auto bytes = VXP10Command::read_register_fb_async(self_device()).get();
        if (out) {
            *out = std::move(bytes);
        }
        return true;
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    } catch (const executor_error& e) {
        set_last_error_from_executor_error(e);
    }
    return false;
}

bool MeshlinkBus::read_software_extra_information(
    std::vector<Byte>* bytes, std::vector<SoftwareExtraInformation::Entry>* entries,
    std::optional<Byte>* truncated_tag) {
    return VXP10Command::read_software_extra_information(self_device(), bytes, entries,
                                                         truncated_tag);
}

future<IIReceiver::SoftwareExtraInformation>
MeshlinkBus::read_software_extra_information_async(std::int32_t parse_entries) {
    return VXP10Command::read_software_extra_information_async(self_device(), parse_entries);
}

future<IIReceiver::FirmwareInfo> MeshlinkBus::read_receiver_firmware_info(std::int32_t page) {
    auto read = VXP10Command::read_receiver_firmware_info(self_device(), static_cast<Byte>(page));
    // The decoded answer is handed on through the bus's own queue executor.
    read.via(queue_executor_.get_executor());
    return read.then(
        [](future<VXP10Command::ReceiverFirmwareInfo> done) {
            auto info = done.get();
            return IIReceiver::FirmwareInfo{info.page, info.byte5, info.byte6, info.word7,
                                            std::move(info.tail)};
        },
        "decode receiver fw info");
}

future<PairingInfo> MeshlinkBus::get_pairing_info(int slot) {
    auto read = VXP10Command::read_pairing_info(self_device(), static_cast<Byte>(slot));
    read.via(queue_executor_.get_executor());
    // The continuation passes the result through unchanged; its only job is to move delivery onto
    // the bus queue.
    return read.then([](future<PairingInfo> done) { return done.get(); }, "get_pairing_info");
}

future<std::string> MeshlinkBus::get_devname(int slot) {
    auto read =
        VXP10Command::read_receiver_paired_device_name(self_device(), static_cast<Byte>(slot), 0);
    read.via(queue_executor_.get_executor());
    return read.then(
        [](future<VXP10Command::ReceiverPairedDeviceNameResponse> done) {
            // The name is moved out of the response rather than copied.
            return std::move(done.get().name);
        },
        "get_devname");
}

future<portix::BleArcPairing::Info> MeshlinkBus::get_ble_arc_pairing_info(int slot) {
    auto read = VXP10Command::ble_arc_read_pairing_info(self_device(), static_cast<Byte>(slot));
    read.via(queue_executor_.get_executor());
    return read.then([](future<portix::BleArcPairing::Info> done) { return done.get(); },
                     "get_ble_arc_pairing_info");
}

} // namespace portix
