#pragma once

#include "device/interfaces/IReceiver.hpp"

namespace portix {

// The receiver face of a bus that is no wireless receiver: code written for
// receivers may ask it the same questions and gets fixed, harmless answers.
// Its kind (3) passes none of the receiver-kind tests. It never raises a
// receiver event; its producers only let subscribing work.
class ReceiverStub : public IReceiver {
public:
    static constexpr std::int32_t kStubKind = 3;

    ~ReceiverStub() override;

    std::vector<std::shared_ptr<IDevice>> paired_devices() override { return {}; }
    bool refresh_device_status() override { return true; }
    std::int32_t pairing_slot_count() override { return 0; }
    std::uint32_t pairing_page_value(std::int32_t) override { return 0; }
    std::int32_t receiver_kind() override { return kStubKind; }
    bool is_lock_open() override { return false; }
    bool set_register_b2_1() override { return true; }
    bool set_register_b2_7() override { return true; }
    bool set_register_b2_2() override { return true; }
    bool unpair_device(std::int32_t, std::int32_t, std::int32_t) override { return true; }
    bool read_register_c0(std::int32_t*) override { return true; }
    bool set_register_c0(std::int32_t, std::int32_t) override { return true; }
    bool ble_arc_pair(std::string, Byte, std::int32_t) override { return true; }
    bool ble_arc_command_2() override { return true; }
    bool ble_arc_unpair_device(std::int32_t) override { return true; }
    bool set_device_register_f0(std::int32_t, std::int32_t, std::int32_t, Byte) override {
        return true;
    }
    future<DfuControlInfo> read_dfu_control() override;
    future<void> set_dfu_control(std::int32_t, std::vector<Byte>) override;
    bool set_long_register_f7(std::vector<Byte>, Byte*) override { return true; }
    bool set_long_register_f8(std::vector<Byte>, Byte*) override { return true; }
    bool read_register_f9(Byte*, Byte*, Byte*) override { return true; }
    bool set_register_f9(std::int32_t) override { return true; }
    bool set_register_fa(std::int32_t) override { return true; }
    future<std::vector<Byte>> read_register_fb_async() override;
    bool read_register_fb(std::vector<Byte>*) override { return true; }
    bool read_software_extra_information(std::vector<Byte>*,
                                         std::vector<SoftwareExtraInformation::Entry>*,
                                         std::optional<Byte>*) override {
        return true;
    }
    future<SoftwareExtraInformation> read_software_extra_information_async(std::int32_t) override;
    future<FirmwareInfo> read_receiver_firmware_info(std::int32_t) override;
};

} // namespace portix
