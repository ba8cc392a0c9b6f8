#pragma once

// A wireless receiver as the rest of the library and its users reach it: its
// paired devices, its kind, its pairing lock, pairing and unpairing, BLE Arc
// pairing, DFU control, firmware information and a few raw registers, and the
// events of its notifications. IIReceiver is the pure interface (operations in
// slot order, then its records and event interfaces); IReceiver adds the five
// event producers. The receiver bus implements it; an accessory bus answers it
// with fixed, harmless values.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"
#include "device/interfaces/PairingRecords.hpp"

namespace portix {

class IDevice;

// The values of the receiver's notifications are passed on as the receiver
// sent them; only the few the library itself acts on are named.
namespace BleArcPairing {
enum AuthenticationMethod : Byte {};
} // namespace BleArcPairing

class IIReceiver {
public:
    enum ProtocolType : int {};
    enum DeviceType : int {};

    // Register 0xF5 of the receiver; an unfilled record is {false, 30, 1}.
    struct DfuControlInfo {
        bool control = false;
        std::uint32_t byte6 = 30;
        std::uint32_t byte7 = 1;
    };

    // Register 0xF4 of the receiver.
    struct FirmwareInfo {
        std::uint32_t page = 0;
        std::uint32_t byte5 = 0;
        std::uint32_t byte6 = 0;
        std::uint32_t word7 = 0;
        std::vector<Byte> tail;
    };

    // Register 0xFC of the receiver: its raw bytes and, when asked for, the
    // tag/value entries parsed from them.
    struct SoftwareExtraInformation {
        struct Entry {
            Byte tag = 0;
            std::uint32_t value = 0;
        };
        std::vector<Byte> bytes;
        std::vector<Entry> entries;
        // The tag whose value ran past the end of the register.
        std::optional<Byte> truncated_tag;
    };

    class BleArcDiscovery {
    public:
        enum State : int {};
        enum ErrorType : int {};

        virtual void onDiscoveryDeviceAdvertise(std::shared_ptr<IDevice> /*receiver*/,
                                                ProtocolType /*protocol*/, DeviceType /*type*/,
                                                int /*product_id*/, std::string /*address*/,
                                                int /*value_a*/, int /*value_b*/,
                                                BleArcPairing::AuthenticationMethod /*auth*/,
                                                std::string /*name*/) {}
        virtual void onDiscoveryStatusChange(std::shared_ptr<IDevice> /*receiver*/, State /*state*/,
                                             ErrorType /*error*/) {}
        virtual void onDiscoveryDeviceRecovery(std::shared_ptr<IDevice> /*receiver*/,
                                               ProtocolType /*protocol*/, int /*product_id*/,
                                               std::string /*address*/, int /*value_a*/,
                                               unsigned /*value_c*/, std::string /*name*/) {}
        virtual ~BleArcDiscovery() = default;
    };

    class BleArcPairing {
    public:
        // State 2 with error type 0 is a device paired.
        enum State : int { Paired = 2 };
        enum ErrorType : int { NoError = 0 };
        enum PassKeyCode : int {};
        using AuthenticationMethod = portix::BleArcPairing::AuthenticationMethod;

        virtual void onPairingStatusChange(std::shared_ptr<IDevice> /*receiver*/,
                                           std::string /*address*/, int /*slot_number*/,
                                           State /*state*/, ErrorType /*error*/) {}
        virtual void onPassKeyDisplay(std::shared_ptr<IDevice> /*receiver*/,
                                      std::string /*address*/, std::vector<Byte> /*pass_key*/) {}
        virtual void onPassKeyEntry(std::shared_ptr<IDevice> /*receiver*/, std::string /*address*/,
                                    PassKeyCode /*code*/) {}
        virtual ~BleArcPairing() = default;
    };

    class DfuControlTimeout {
    public:
        virtual void onDfuControlTimeout(std::shared_ptr<IDevice> /*receiver*/) {}
        virtual ~DfuControlTimeout() = default;
    };

    class LockingChange {
    public:
        // State 1 is the pairing lock open.
        enum State : int { Open = 1 };
        enum ErrorType : int {};

        virtual void onLockingChange(std::shared_ptr<IDevice> /*receiver*/, State /*state*/,
                                     ErrorType /*error*/) {}
        virtual ~LockingChange() = default;
    };

    class RegisterZeroOverwritten {
    public:
        virtual void onRegisterZeroOverwritten() {}
        virtual ~RegisterZeroOverwritten() = default;
    };

    virtual ~IIReceiver() = default;
    virtual std::vector<std::shared_ptr<IDevice>> paired_devices() = 0;
    virtual std::shared_ptr<IDevice> receiver_device() = 0;
    virtual bool refresh_device_status() = 0;
    virtual std::int32_t pairing_slot_count() = 0;
    virtual std::uint32_t pairing_page_value(std::int32_t n) = 0;
    virtual std::int32_t receiver_kind() = 0;
    virtual bool is_lock_open() = 0;
    virtual bool set_register_b2_1() = 0;
    virtual bool set_register_b2_7() = 0;
    virtual bool set_register_b2_2() = 0;
    virtual bool unpair_device(std::int32_t index, std::int32_t second, std::int32_t third) = 0;
    virtual bool read_register_c0(std::int32_t* out) = 0;
    virtual bool set_register_c0(std::int32_t first, std::int32_t second) = 0;
    virtual bool ble_arc_pair(std::string address, Byte a, std::int32_t b) = 0;
    virtual bool ble_arc_command_2() = 0;
    virtual bool ble_arc_unpair_device(std::int32_t slot) = 0;
    virtual bool set_device_register_f0(std::int32_t device_index, std::int32_t p0, std::int32_t p1,
                                        Byte p2) = 0;
    virtual future<DfuControlInfo> read_dfu_control() = 0;
    virtual future<void> set_dfu_control(std::int32_t value, std::vector<Byte> extra) = 0;
    virtual bool set_long_register_f7(std::vector<Byte> data, Byte* out) = 0;
    virtual bool set_long_register_f8(std::vector<Byte> data, Byte* out) = 0;
    virtual bool read_register_f9(Byte* p0, Byte* p1, Byte* p2) = 0;
    virtual bool set_register_f9(std::int32_t p0) = 0;
    virtual bool set_register_fa(std::int32_t p0) = 0;
    virtual future<std::vector<Byte>> read_register_fb_async() = 0;
    virtual bool read_register_fb(std::vector<Byte>* out) = 0;
    virtual bool
    read_software_extra_information(std::vector<Byte>* bytes,
                                    std::vector<SoftwareExtraInformation::Entry>* entries,
                                    std::optional<Byte>* truncated_tag) = 0;
    virtual future<SoftwareExtraInformation>
    read_software_extra_information_async(std::int32_t parse_entries) = 0;
    virtual future<FirmwareInfo> read_receiver_firmware_info(std::int32_t page) = 0;
};

class IReceiver : public IIReceiver,
                  public Producer<IIReceiver::BleArcDiscovery>,
                  public Producer<IIReceiver::BleArcPairing>,
                  public Producer<IIReceiver::DfuControlTimeout>,
                  public Producer<IIReceiver::LockingChange>,
                  public Producer<IIReceiver::RegisterZeroOverwritten> {
public:
    ~IReceiver() override = default;
};

} // namespace portix
