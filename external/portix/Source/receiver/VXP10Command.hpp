#pragma once

// VXP 1.0 register access to a wireless receiver and the devices paired to it.
// Each operation builds one register frame, hands it to the device's request
// path and either waits for the answer and checks it (synchronous: the reason
// of a failure is left in the thread's last error) or returns a future of the
// decoded answer (asynchronous). The class holds no state.
//
// Frame: byte 0 report id (0x10 short, 7 bytes; 0x11 long, 20 bytes), byte 1
// device index (0xFF the receiver itself), byte 2 sub id (0x80 set short, 0x81
// get short, 0x82 set long, 0x83 get long), byte 3 register, parameters from
// byte 4. The request path matches answers and maps 0x8F error replies.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"
#include "device/interfaces/IReceiver.hpp"
#include "device/interfaces/PairingRecords.hpp"

namespace portix {

class IDevice;

class VXP10Command {
public:
    // Register 0x02.
    struct ReceiverConnectionStateResponse {
        std::uint32_t device_count = 0;
        std::uint32_t byte6 = 0;
    };

    // Register 0xB5, name pages. The name may hold zero bytes.
    struct ReceiverPairedDeviceNameResponse {
        std::string name;
        // The full length announced in part 1 by receivers of kind 0; 0 otherwise.
        std::int32_t total_length = 0;
    };

    // Register 0xF5.
    struct DfuControlInfo {
        bool control = false;
        std::uint32_t byte6 = 30;
        std::uint32_t byte7 = 1;
    };

    // Register 0xF4.
    struct ReceiverFirmwareInfo {
        std::uint32_t page = 0;
        std::uint32_t byte5 = 0;
        std::uint32_t byte6 = 0;
        std::uint32_t word7 = 0;
        std::vector<Byte> tail;
    };

    using SoftwareExtraInformation = IIReceiver::SoftwareExtraInformation;

    // Pairing slots addressable by the 0xB5 pages: a higher slot would read the
    // page of another record.
    static constexpr int kMaxSlots = 16;

    // ---- synchronous: true on success, else false and the thread's last error ----
    static bool set_register_b2_1(std::shared_ptr<IDevice> device);
    static bool set_register_b2_2(std::shared_ptr<IDevice> device);
    static bool set_register_b2_7(std::shared_ptr<IDevice> device);
    static bool unpair_device(std::shared_ptr<IDevice> device, Byte index);
    // Bytes 4 to 9 of the answer; empty on failure.
    static std::vector<Byte> read_register_b3(std::shared_ptr<IDevice> device);
    static bool read_register_c0(std::shared_ptr<IDevice> device, std::uint32_t* out);
    static bool set_register_c0(std::shared_ptr<IDevice> device, Byte p0, Byte p1);
    // `address`: six hexadecimal groups separated by colons, most significant first.
    static bool ble_arc_pair(std::shared_ptr<IDevice> device, std::string address, Byte p8,
                             Byte p9);
    static bool ble_arc_command_2(std::shared_ptr<IDevice> device);
    static bool ble_arc_unpair_device(std::shared_ptr<IDevice> device, Byte slot);
    // No answer counts as success.
    static bool set_device_register_f0(std::shared_ptr<IDevice> device, Byte device_index, Byte p0,
                                       Byte p1, Byte p2);
    // At most 16 bytes of `data` are sent; `out` gets answer byte 4.
    static bool set_long_register_f7(std::shared_ptr<IDevice> device, std::vector<Byte> data,
                                     Byte* out);
    static bool set_long_register_f8(std::shared_ptr<IDevice> device, std::vector<Byte> data,
                                     Byte* out);
    static bool read_register_f9(std::shared_ptr<IDevice> device, Byte* p0, Byte* p1, Byte* p2);
    static bool set_register_f9(std::shared_ptr<IDevice> device, Byte p0);
    static bool set_register_fa(std::shared_ptr<IDevice> device, Byte p0);
    // Each out may be null; entries are parsed only when `entries` is given.
    static bool
    read_software_extra_information(std::shared_ptr<IDevice> device, std::vector<Byte>* bytes,
                                    std::vector<SoftwareExtraInformation::Entry>* entries,
                                    std::optional<Byte>* truncated_tag);

    // ---- asynchronous ----
    static future<ReceiverConnectionStateResponse>
    read_receiver_connection_state(std::shared_ptr<IDevice> device);
    static future<void> set_receiver_connection_state(std::shared_ptr<IDevice> device, int value);
    static future<PairingInfo> read_pairing_info(std::shared_ptr<IDevice> device, Byte slot);
    // `part` 0 asks for the whole name.
    static future<ReceiverPairedDeviceNameResponse>
    read_receiver_paired_device_name(std::shared_ptr<IDevice> device, Byte slot, int part);
    static future<BleArcPairing::Info> ble_arc_read_pairing_info(std::shared_ptr<IDevice> device,
                                                                 Byte slot);
    static future<DfuControlInfo> read_dfu_control(std::shared_ptr<IDevice> device);
    // Complete once written; at most three bytes of `extra` are sent.
    static future<void> set_dfu_control(std::shared_ptr<IDevice> device, Byte value,
                                        std::vector<Byte> extra);
    static future<ReceiverFirmwareInfo> read_receiver_firmware_info(std::shared_ptr<IDevice> device,
                                                                    Byte page);
    static future<SoftwareExtraInformation>
    read_software_extra_information_async(std::shared_ptr<IDevice> device, int parse_entries);
    static future<std::vector<Byte>> read_register_fb_async(std::shared_ptr<IDevice> device);
    // Reads the short register, then writes it back with the clear bits cleared
    // and the set bits set, unless it holds them already.
    static future<void> short_register_bit_operation_async(std::shared_ptr<IDevice> device,
                                                           Byte reg, Byte set0, Byte set1,
                                                           Byte set2, Byte clear0, Byte clear1,
                                                           Byte clear2);

    // ---- text helpers of ble_arc_pair ----
    // One byte per group, in text order; each group read as strtol reads base 16.
    static std::vector<Byte> hex_text_to_bytes(std::string text);
    // The pieces between the matches of `delimiter`, a regular expression.
    static std::vector<std::string> split_text(std::string text, std::string delimiter);

    // ---- decoding of answers (whole frames, byte 0 the report id) ----
    // Fixed-offset records read the answer as if zero-padded: a short answer
    // never fails and never reads past its end.
    static ReceiverConnectionStateResponse decode_connection_state(const std::vector<Byte>& answer);
    static PairingInfo decode_pairing_info(const std::vector<Byte>& answer);
    static BleArcPairing::Info decode_ble_arc_pairing_info(const std::vector<Byte>& answer);
    static DfuControlInfo decode_dfu_control(const std::vector<Byte>& answer);
    static ReceiverFirmwareInfo decode_firmware_info(const std::vector<Byte>& answer);
    // From byte 4 up to the first zero byte.
    static std::vector<Byte> decode_register_fb(const std::vector<Byte>& answer);
    // Bytes from 4 on; the tag/length/value entries when `parse_entries`.
    static SoftwareExtraInformation
    decode_software_extra_information(const std::vector<Byte>& answer, bool parse_entries);
    // One name part of a receiver of kind 0 (`part` 1 carries the total length)
    // or the whole name of another receiver.
    static ReceiverPairedDeviceNameResponse decode_name_part(const std::vector<Byte>& answer,
                                                             bool kind0, int part);
};

} // namespace portix
