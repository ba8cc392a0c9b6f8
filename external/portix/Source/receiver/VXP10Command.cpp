// The synchronous register commands: build the frame, wait for the answer on
// the calling thread, check it by the command's rule.
#include "receiver/VXP10Command.hpp"

#include <algorithm>
#include <utility>

#include "core/LastError.hpp"
#include "core/sync_get.hpp"
#include "device/interfaces/IDevice.hpp"
#include "receiver/VXP10Frames.hpp"

namespace portix {

namespace {

using namespace vxp10;

constexpr const char* kNullDevice = "null device pointer passed to VXP10Command!";

// Returns true when there is no device, after setting Vxp10InvalidParamValue with kNullDevice in
// the thread's last error. Each public command tests this first and returns its failure value
// without building a frame.
bool refuse_null(const std::shared_ptr<IDevice>& device) {
    if (device) {
        return false;
    }
    set_last_error(ErrorCode::Vxp10InvalidParamValue, kNullDevice, 0);
    return true;
}

// Sends the frame and waits; the request's failure is left in the last error
// and gives an empty answer.
std::vector<Byte> exchange(std::shared_ptr<IDevice> device, const std::vector<Byte>& frame,
                           int kind = 0) {
    // sync_get blocks the calling thread until the request completes. `kind` is passed to request
    // unchanged: it is 0 for every command here except the 0xFC read, which passes 1.
    return sync_get(request(device, frame, kind));
}

// An answer too short to hold the register's three parameter bytes is refused;
// an empty one keeps the request's own failure.
bool length_rule(const std::vector<Byte>& answer) {
    // Unlike echo_rule, an empty answer sets no code here, so the last error stays whatever the
    // failed request left.
    if (answer.empty()) {
        return false;
    }
    // An answer must reach byte 6, the last of the parameter bytes 4 to 6, so anything shorter
    // than kShortFrameLength is refused.
    if (answer.size() < kShortFrameLength) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    return true;
}

// As length_rule, and the answer must name the register that was asked for.
bool echo_rule(const std::vector<Byte>& answer, const std::vector<Byte>& frame) {
    // Here an empty answer is reported as NoResponse, which replaces whatever the request left in
    // the last error.
    if (answer.empty()) {
        set_last_error_code(ErrorCode::NoResponse);
        return false;
    }
    if (answer.size() < kShortFrameLength) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    // Byte 3 holds the register, so an answer for another register is refused, for example 0xF8
    // given to a 0xF7 request. The length check above keeps index 3 in range.
    if (answer[3] != frame[3]) {
        set_last_error_code(ErrorCode::CommandResponseInvalid);
        return false;
    }
    return true;
}

// Short set: report id, receiver index, set-short sub id, register, then three parameter bytes,
// with p1 and p2 defaulting to 0. Success needs only a long enough answer, not a register echo.
bool set_short(std::shared_ptr<IDevice> device, Byte reg, Byte p0, Byte p1 = 0, Byte p2 = 0) {
    if (refuse_null(device)) {
        return false;
    }
    return length_rule(exchange(
        std::move(device),
        frame(kShortFrameLength, {kShortReportId, kReceiverIndex, kSetShort, reg, p0, p1, p2})));
}

// A set-long frame with up to 16 parameter bytes.
std::vector<Byte> set_long_frame(Byte reg, const std::vector<Byte>& data) {
    // Bytes 0 to 3 are the header and parameters start at byte 4, so 16 parameter bytes fill the
    // frame to its end.
    std::vector<Byte> bytes =
        frame(kLongFrameLength, {kLongReportId, kReceiverIndex, kSetLong, reg});
    // Data longer than 16 bytes is cut. Shorter data leaves the remaining parameter bytes as frame
    // built them.
    const std::size_t n = std::min(data.size(), kLongParameterCount);
    std::copy_n(data.begin(), n, bytes.begin() + 4);
    return bytes;
}

// Long set whose answer must echo the register. Byte 4 of that answer goes to `out` if given; the
// index is in range because echo_rule demands a full short frame.
bool set_long_echo(std::shared_ptr<IDevice> device, Byte reg, const std::vector<Byte>& data,
                   Byte* out) {
    if (refuse_null(device)) {
        return false;
    }
    const std::vector<Byte> request_frame = set_long_frame(reg, data);
    const std::vector<Byte> answer = exchange(std::move(device), request_frame);
    if (!echo_rule(answer, request_frame)) {
        return false;
    }
    if (out != nullptr) {
        *out = answer[4];
    }
    return true;
}

// Short set of one parameter byte, checked by echo_rule instead of length_rule.
bool set_short_echo(std::shared_ptr<IDevice> device, Byte reg, Byte p0) {
    if (refuse_null(device)) {
        return false;
    }
    const std::vector<Byte> request_frame =
        frame(kShortFrameLength, {kShortReportId, kReceiverIndex, kSetShort, reg, p0});
    return echo_rule(exchange(std::move(device), request_frame), request_frame);
}

} // namespace

// Register 0xB2 with parameter byte 0x01; the b2_2 and b2_7 variants differ only in that byte.
bool VXP10Command::set_register_b2_1(std::shared_ptr<IDevice> device) {
    return set_short(std::move(device), 0xB2, 0x01);
}

bool VXP10Command::set_register_b2_2(std::shared_ptr<IDevice> device) {
    return set_short(std::move(device), 0xB2, 0x02);
}

bool VXP10Command::set_register_b2_7(std::shared_ptr<IDevice> device) {
    return set_short(std::move(device), 0xB2, 0x07);
}

// Register 0xB2 with 0x03 in byte 4 and the index of the device to unpair in byte 5.
bool VXP10Command::unpair_device(std::shared_ptr<IDevice> device, Byte index) {
    return set_short(std::move(device), 0xB2, 0x03, index);
}

// A get-long request travels in a short frame. The answer must hold at least 10 bytes, more than
// length_rule asks, since six bytes from byte 4 are returned.
std::vector<Byte> VXP10Command::read_register_b3(std::shared_ptr<IDevice> device) {
    if (refuse_null(device)) {
        return {};
    }
    const std::vector<Byte> answer =
        exchange(std::move(device),
                 frame(kShortFrameLength, {kShortReportId, kReceiverIndex, kGetLong, 0xB3}));
    if (answer.empty()) {
        return {};
    }
    if (answer.size() < 10) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return {};
    }
    return std::vector<Byte>(answer.begin() + 4, answer.begin() + 10);
}

// Only byte 4 of the answer is returned, widened to 32 bits; bytes 5 and 6 are not read.
bool VXP10Command::read_register_c0(std::shared_ptr<IDevice> device, std::uint32_t* out) {
    if (refuse_null(device)) {
        return false;
    }
    const std::vector<Byte> answer =
        exchange(std::move(device),
                 frame(kShortFrameLength, {kShortReportId, kReceiverIndex, kGetShort, 0xC0}));
    if (!length_rule(answer)) {
        return false;
    }
    if (out != nullptr) {
        *out = answer[4];
    }
    return true;
}

bool VXP10Command::set_register_c0(std::shared_ptr<IDevice> device, Byte p0, Byte p1) {
    return set_short(std::move(device), 0xC0, p0, p1);
}

// Long set of register 0xC1 with sub command 0x01 in byte 4 and 0x00 in byte 5. The address fills
// bytes 6 to 11, and p8 and p9 go to bytes 12 and 13, parameter positions 8 and 9 counted from
// byte 4.
bool VXP10Command::ble_arc_pair(std::shared_ptr<IDevice> device, std::string address, Byte p8,
                                Byte p9) {
    if (refuse_null(device)) {
        return false;
    }
    const std::vector<Byte> groups = hex_text_to_bytes(std::move(address));
    if (groups.size() < 6) {
        // Without six groups there is no address to send.
        set_last_error(ErrorCode::Vxp10InvalidParamValue,
                       "Bluetooth address of fewer than six groups passed to VXP10Command!", 0);
        return false;
    }
    std::vector<Byte> bytes =
        frame(kLongFrameLength, {kLongReportId, kReceiverIndex, kSetLong, 0xC1, 0x01, 0x00});
    // The receiver takes the address least significant byte first.
    for (std::size_t i = 0; i < 6; ++i) {
        // For groups AA:BB:CC:DD:EE:FF, text order puts AA first, so byte 6 gets FF and byte 11
        // gets AA. Groups past the sixth are ignored.
        bytes[6 + i] = groups[5 - i];
    }
    bytes[12] = p8;
    bytes[13] = p9;
    return length_rule(exchange(std::move(device), bytes));
}

// Register 0xC1 sub command 0x02, with no further parameters.
bool VXP10Command::ble_arc_command_2(std::shared_ptr<IDevice> device) {
    if (refuse_null(device)) {
        return false;
    }
    return length_rule(
        exchange(std::move(device),
                 frame(kLongFrameLength, {kLongReportId, kReceiverIndex, kSetLong, 0xC1, 0x02})));
}

// Register 0xC1 sub command 0x03, with the slot to remove in byte 5.
bool VXP10Command::ble_arc_unpair_device(std::shared_ptr<IDevice> device, Byte slot) {
    if (refuse_null(device)) {
        return false;
    }
    return length_rule(exchange(
        std::move(device),
        frame(kLongFrameLength, {kLongReportId, kReceiverIndex, kSetLong, 0xC1, 0x03, slot})));
}

// This is the only command here that puts a caller-given device index in byte 1 instead of
// kReceiverIndex, so the frame goes to a paired device rather than to the receiver.
bool VXP10Command::set_device_register_f0(std::shared_ptr<IDevice> device, Byte device_index,
                                          Byte p0, Byte p1, Byte p2) {
    if (refuse_null(device)) {
        return false;
    }
    const std::vector<Byte> answer = exchange(
        std::move(device),
        frame(kShortFrameLength, {kShortReportId, device_index, kSetShort, 0xF0, p0, p1, p2}));
    // The device may not answer this register at all.
    return answer.empty() || length_rule(answer);
}

bool VXP10Command::set_long_register_f7(std::shared_ptr<IDevice> device, std::vector<Byte> data,
                                        Byte* out) {
    return set_long_echo(std::move(device), 0xF7, data, out);
}

bool VXP10Command::set_long_register_f8(std::shared_ptr<IDevice> device, std::vector<Byte> data,
                                        Byte* out) {
    return set_long_echo(std::move(device), 0xF8, data, out);
}

// Get-short of 0xF9. Each of the three outputs may be null; they receive answer bytes 4, 5 and 6
// in order, all in range after echo_rule.
bool VXP10Command::read_register_f9(std::shared_ptr<IDevice> device, Byte* p0, Byte* p1, Byte* p2) {
    if (refuse_null(device)) {
        return false;
    }
    const std::vector<Byte> request_frame =
        frame(kShortFrameLength, {kShortReportId, kReceiverIndex, kGetShort, 0xF9});
    const std::vector<Byte> answer = exchange(std::move(device), request_frame);
    if (!echo_rule(answer, request_frame)) {
        return false;
    }
    Byte* outs[] = {p0, p1, p2};
    for (std::size_t i = 0; i < 3; ++i) {
        if (outs[i] != nullptr) {
            *outs[i] = answer[4 + i];
        }
    }
    return true;
}

// The 0xF9 and 0xFA writes share set_short_echo: one parameter byte, with bytes 5 and 6 as frame
// built them, and the answer must echo the register.
bool VXP10Command::set_register_f9(std::shared_ptr<IDevice> device, Byte p0) {
    return set_short_echo(std::move(device), 0xF9, p0);
}

bool VXP10Command::set_register_fa(std::shared_ptr<IDevice> device, Byte p0) {
    return set_short_echo(std::move(device), 0xFA, p0);
}

// Stricter than the other reads: the answer must fill a whole long frame and echo 0xFC.
bool VXP10Command::read_software_extra_information(
    std::shared_ptr<IDevice> device, std::vector<Byte>* bytes,
    std::vector<SoftwareExtraInformation::Entry>* entries, std::optional<Byte>* truncated_tag) {
    if (refuse_null(device)) {
        return false;
    }
    const std::vector<Byte> answer =
        exchange(std::move(device),
                 frame(kShortFrameLength, {kShortReportId, kReceiverIndex, kGetLong, 0xFC}), 1);
    // A failure of the request itself is reported through the last error it left, before the
    // empty-answer check could replace it with NoResponse.
    if (last_error_status().code != ErrorCode::Success) {
        return false;
    }
    if (answer.empty()) {
        set_last_error_code(ErrorCode::NoResponse);
        return false;
    }
    if (answer.size() < kLongFrameLength) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    if (answer[3] != 0xFC) {
        set_last_error_code(ErrorCode::CommandResponseInvalid);
        return false;
    }
    // Entries are decoded only when the caller asked for them; bytes and truncated_tag come from
    // the decoder either way.
    SoftwareExtraInformation info = decode_software_extra_information(answer, entries != nullptr);
    if (bytes != nullptr) {
        *bytes = std::move(info.bytes);
    }
    if (entries != nullptr) {
        *entries = std::move(info.entries);
    }
    if (truncated_tag != nullptr) {
        *truncated_tag = info.truncated_tag;
    }
    return true;
}

} // namespace portix
