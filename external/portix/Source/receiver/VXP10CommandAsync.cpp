// The asynchronous register commands: send the frame, return at once, decode
// the answer in a continuation. Decoders run inline on the thread that
// completes the request, except the name parts and the read of a bit
// operation, which run on the device's own job queue.
#include "receiver/VXP10Command.hpp"

#include <array>
#include <cmath>
#include <exception>
#include <utility>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "core/make_ready_future.hpp"
#include "device/interfaces/IDevice.hpp"
#include "receiver/VXP10Frames.hpp"

namespace portix {

namespace {

using namespace vxp10;
using Answer = future<std::vector<Byte>>;

// Name bytes carried by each part after the first. assemble_name divides the remaining length by
// this to know how many parts to ask for.
constexpr std::size_t kNamePartLength = 14;

// The error goes both to the thread's last error and, as an exception, into the returned future,
// so waiting on the future rethrows it.
template <class T>
future<T> null_device(const char* detail) {
    set_last_error(ErrorCode::Vxp10InvalidParamValue, detail, 0);
    return make_exceptional_future<T>(last_error_exception_ptr());
}

// Slots of 16 or more are refused before any frame is sent, with the same kind of error and future
// as a null device.
template <class T>
future<T> bad_slot() {
    set_last_error(ErrorCode::Vxp10InvalidParamValue,
                   "pairing slot beyond the receiver's pages passed to VXP10Command!", 0);
    return make_exceptional_future<T>(last_error_exception_ptr());
}

// A get-long request travels in a short frame. p0 and p1 fill bytes 4 and 5: they select the 0xB5
// page and, for kind-0 names, the part.
std::vector<Byte> get_long_frame(Byte reg, Byte p0 = 0, Byte p1 = 0) {
    return frame(kShortFrameLength, {kShortReportId, kReceiverIndex, kGetLong, reg, p0, p1});
}

std::vector<Byte> get_short_frame(Byte reg) {
    return frame(kShortFrameLength, {kShortReportId, kReceiverIndex, kGetShort, reg});
}

// Sends `request_frame` and decodes the answer with `decode` on the executor.
template <class Decode>
auto decoded(const std::shared_ptr<IDevice>& device, const std::vector<Byte>& request_frame,
             std::vector<std::uint32_t> match_positions, const char* label, Decode decode,
             executor on = immediate_executor(), int kind = 0) {
    // `match_positions` and `kind` are passed to request unchanged; the 0xB5 reads pass {0}, the
    // others pass nothing.
    Answer answer = request(device, request_frame, kind, std::move(match_positions));
    answer.via(std::move(on));
    // done.get() rethrows the request's failure, so decode sees only completed answers and a
    // failure reaches the returned future as an exception. The label names the continuation.
    return answer.then([decode = std::move(decode)](Answer done) { return decode(done.get()); },
                       label);
}

// Waits for the further parts of a kind-0 name and makes it exactly as long as
// part 1 announced. Blocks: runs on the thread pool, not on the queue that
// decodes the parts.
VXP10Command::ReceiverPairedDeviceNameResponse
assemble_name(const std::shared_ptr<IDevice>& device, Byte slot,
              VXP10Command::ReceiverPairedDeviceNameResponse first) {
    // A first part that announces no length gives an empty response, dropping whatever name bytes
    // it carried.
    const std::int32_t total = first.total_length;
    if (total == 0) {
        return {};
    }
    // Example: a total of 30 with 10 bytes in part 1 leaves 20, and ceil(20 / 14) = 2, so parts 2
    // and 3 are read. If part 1 already holds the total or more, rest is zero or negative and no
    // further part is asked for.
    const double rest = static_cast<double>(total) - static_cast<double>(first.name.size());
    const int more = static_cast<int>(std::ceil(rest / static_cast<double>(kNamePartLength)));
    std::vector<future<VXP10Command::ReceiverPairedDeviceNameResponse>> parts;
    // All parts are requested before any is waited on. Each has a non-zero part number, so it
    // takes the single-request path and decodes on the device's job queue.
    for (int j = 2; j <= more + 1; ++j) {
        parts.push_back(VXP10Command::read_receiver_paired_device_name(device, slot, j));
    }
    std::string name = std::move(first.name);
    std::size_t next = 0;
    // Parts are collected in order; the first one that fails stops the loop with `next` at its
    // index.
    try {
        for (; next < parts.size(); ++next) {
            name += parts[next].get().name;
        }
    } catch (...) {
        // The later parts still run; their results are not needed.
        for (std::size_t k = next + 1; k < parts.size(); ++k) {
            parts[k].ignore();
        }
        throw;
    }
    // Pads with zero bytes or cuts back to the announced total; in the example above, 10 + 14 + 14
    // = 38 bytes become 30.
    name.resize(static_cast<std::size_t>(total), '\0');
    return {std::move(name), total};
}

} // namespace

future<VXP10Command::ReceiverConnectionStateResponse>
VXP10Command::read_receiver_connection_state(std::shared_ptr<IDevice> device) {
    if (!device) {
        return null_device<ReceiverConnectionStateResponse>(
            "null device pointer passed to VXP10Command::read_receiver_connection_state!");
    }
    return decoded(device, get_short_frame(0x02), {}, "read_receiver_connection_state",
                   [](const std::vector<Byte>& a) { return decode_connection_state(a); });
}

future<void> VXP10Command::set_receiver_connection_state(std::shared_ptr<IDevice> device,
                                                         int value) {
    if (!device) {
        return null_device<void>(
            "null device pointer passed to VXP10Command::set_receiver_connection_state!");
    }
    // The value is doubled into byte 4 and kept to 8 bits: 1 gives 0x02, and 128 gives 0x00.
    const auto p0 = static_cast<Byte>(2u * static_cast<unsigned>(value));
    Answer answer = request(
        device, frame(kShortFrameLength, {kShortReportId, kReceiverIndex, kSetShort, 0x02, p0}));
    answer.via(immediate_executor());
    // get() is called only to rethrow a failure; the answer's content is dropped.
    return answer.then([](Answer done) { done.get(); }, "set_receiver_connection_state");
}

future<PairingInfo> VXP10Command::read_pairing_info(std::shared_ptr<IDevice> device, Byte slot) {
    if (!device) {
        set_last_error(ErrorCode::Vxp10InvalidParamValue,
                       "null device pointer passed to VXP10Command::read_pairing_info!", 0);
        // Unlike null_device, this path returns a ready default PairingInfo. The failure shows
        // only in the thread's last error, not when waiting on the future, and read_dfu_control,
        // set_dfu_control and read_register_fb_async do the same.
        return make_ready_future(PairingInfo{});
    }
    if (slot >= kMaxSlots) {
        return bad_slot<PairingInfo>();
    }
    // Pairing page 0x20 + slot, so slot 3 asks for page 0x23; with slot below 16 the pages stay
    // within 0x20 to 0x2F.
    return decoded(device, get_long_frame(0xB5, static_cast<Byte>(0x20 + slot)), {0},
                   "read_pairing_info",
                   [](const std::vector<Byte>& a) { return decode_pairing_info(a); });
}

future<VXP10Command::ReceiverPairedDeviceNameResponse>
VXP10Command::read_receiver_paired_device_name(std::shared_ptr<IDevice> device, Byte slot,
                                               int part) {
    if (!device) {
        return null_device<ReceiverPairedDeviceNameResponse>(
            "null device pointer passed to VXP10Command::read_receiver_paired_device_name!");
    }
    if (slot >= kMaxSlots) {
        return bad_slot<ReceiverPairedDeviceNameResponse>();
    }
    // Kind-0 receivers split a name into numbered parts of page 0x61 + slot. Other receivers
    // answer the whole name from page 0x40 + slot, and their frame carries no part.
    const bool kind0 = device->is_receiver_kind0();
    // Part 0 becomes a read of part 1, whose announced total then drives assemble_name.
    if (kind0 && part == 0) {
        // The first name part carries no executor of its own: the assembly that waits for
        // the further parts runs on the thread pool.
        auto first = read_receiver_paired_device_name(device, slot, 1);
        return first.then(
            [device, slot](future<ReceiverPairedDeviceNameResponse> done) {
                return assemble_name(device, slot, done.get());
            },
            "read_receiver_paired_device_name");
    }
    const std::vector<Byte> request_frame =
        kind0 ? get_long_frame(0xB5, static_cast<Byte>(0x61 + slot), static_cast<Byte>(part))
              : get_long_frame(0xB5, static_cast<Byte>(0x40 + slot));
    // Single name reads decode on the device's job queue rather than inline.
    return decoded(
        device, request_frame, {0}, "read_receiver_paired_device_name",
        [kind0, part](const std::vector<Byte>& a) { return decode_name_part(a, kind0, part); },
        device->job_queue());
}

future<BleArcPairing::Info> VXP10Command::ble_arc_read_pairing_info(std::shared_ptr<IDevice> device,
                                                                    Byte slot) {
    if (!device) {
        return null_device<BleArcPairing::Info>(
            "null device pointer passed to VXP10Command::ble_arc_read_pairing_info!");
    }
    if (slot >= kMaxSlots) {
        return bad_slot<BleArcPairing::Info>();
    }
    // BLE pairing pages sit at 0x51 + slot, so slots 0 to 15 span 0x51 to 0x60, just below the
    // kind-0 name pages at 0x61.
    return decoded(device, get_long_frame(0xB5, static_cast<Byte>(0x51 + slot)), {0},
                   "ble_arc_read_pairing_info",
                   [](const std::vector<Byte>& a) { return decode_ble_arc_pairing_info(a); });
}

future<VXP10Command::DfuControlInfo>
VXP10Command::read_dfu_control(std::shared_ptr<IDevice> device) {
    if (!device) {
        set_last_error(ErrorCode::Vxp10InvalidParamValue,
                       "null device pointer passed to VXP10Command::read_dfu_control!", 0);
        return make_ready_future(DfuControlInfo{});
    }
    // No page or parameter is given, so bytes 4 and 5 take get_long_frame's zero defaults.
    return decoded(device, get_long_frame(0xF5), {}, "read_dfu_control",
                   [](const std::vector<Byte>& a) { return decode_dfu_control(a); });
}

future<void> VXP10Command::set_dfu_control(std::shared_ptr<IDevice> device, Byte value,
                                           std::vector<Byte> extra) {
    if (!device) {
        set_last_error(ErrorCode::Vxp10InvalidParamValue,
                       "null device pointer passed to VXP10Command::set_dfu_control!", 0);
        return make_ready_future();
    }
    // `value` goes to byte 4 and the extra bytes go to bytes 8 to 10, leaving bytes 5 to 7 as
    // frame built them.
    std::vector<Byte> bytes =
        frame(kLongFrameLength, {kLongReportId, kReceiverIndex, kSetLong, 0xF5, value});
    for (std::size_t i = 0; i < extra.size() && i < 3; ++i) {
        bytes[8 + i] = extra[i];
    }
    // send_async is used instead of request, so no answer is matched or decoded.
    return device->send_async(bytes);
}

future<VXP10Command::ReceiverFirmwareInfo>
VXP10Command::read_receiver_firmware_info(std::shared_ptr<IDevice> device, Byte page) {
    if (!device) {
        return null_device<ReceiverFirmwareInfo>(
            "null device pointer passed to VXP10Command::read_receiver_firmware_info!");
    }
    return decoded(device, get_long_frame(0xF4, page), {}, "",
                   [](const std::vector<Byte>& a) { return decode_firmware_info(a); });
}

future<VXP10Command::SoftwareExtraInformation>
VXP10Command::read_software_extra_information_async(std::shared_ptr<IDevice> device,
                                                    int parse_entries) {
    if (!device) {
        return null_device<SoftwareExtraInformation>(
            "null device pointer passed to VXP10Command::read_software_extra_information_async!");
    }
    constexpr Byte kRegister = 0xFC;
    // Only the low byte of parse_entries decides: 0x100 parses nothing, while 0x101 parses
    // entries.
    const bool parse = (parse_entries & 0xFF) != 0;
    // Same checks as the synchronous read, but a failure is thrown into the future instead of
    // being set in the last error. Request gets kind 1 here too.
    return decoded(
        device, get_long_frame(kRegister), {}, "",
        [parse](const std::vector<Byte>& a) {
            if (a.empty()) {
                throw PortixExceptionNoResponse();
            }
            if (a.size() < kLongFrameLength) {
                throw PortixExceptionCommandResponseTooShort();
            }
            if (a[3] != kRegister) {
                throw PortixExceptionCommandResponseInvalid();
            }
            return decode_software_extra_information(a, parse);
        },
        immediate_executor(), 1);
}

future<std::vector<Byte>> VXP10Command::read_register_fb_async(std::shared_ptr<IDevice> device) {
    if (!device) {
        set_last_error(ErrorCode::Vxp10InvalidParamValue,
                       "null device pointer passed to VXP10Command!", 0);
        return make_ready_future(std::vector<Byte>{});
    }
    return decoded(device, get_long_frame(0xFB), {}, "",
                   [](const std::vector<Byte>& a) { return decode_register_fb(a); });
}

future<void> VXP10Command::short_register_bit_operation_async(std::shared_ptr<IDevice> device,
                                                              Byte reg, Byte set0, Byte set1,
                                                              Byte set2, Byte clear0, Byte clear1,
                                                              Byte clear2) {
    if (!device) {
        return null_device<void>(
            "null device pointer passed to VXP10Command::short_register_bit_operation_async!");
    }
    // Read-modify-write: the get frame is kept and later reused for the set.
    const std::vector<Byte> get_frame = get_short_frame(reg);
    Answer read = request(device, get_frame);
    // The read's continuation runs on the device's job queue.
    read.via(device->job_queue());
    const std::array<Byte, 3> sets{set0, set1, set2};
    const std::array<Byte, 3> clears{clear0, clear1, clear2};
    return read.then(
        [device, get_frame, sets, clears](Answer done) -> future<void> {
            // The answer is fitted to the short frame length before bytes 4 to 6 are read. A
            // failed read rethrows here, and then no write is sent.
            const std::vector<Byte> current = fitted(done.get(), kShortFrameLength);
            std::vector<Byte> set_frame = get_frame;
            // Only the sub id changes, so report id, receiver index and register match the read.
            set_frame[2] = kSetShort;
            bool changed = false;
            for (std::size_t i = 0; i < 3; ++i) {
                // Clears apply before sets, so a bit named in both ends up set. For example,
                // current 0xA0 with clear 0x80 and set 0x01 gives 0x21.
                set_frame[4 + i] = static_cast<Byte>((current[4 + i] & ~clears[i]) | sets[i]);
                changed = changed || set_frame[4 + i] != current[4 + i];
            }
            // When every byte already holds the wanted bits, no write is sent and the future is
            // ready at once.
            if (!changed) {
                return make_ready_future();
            }
            // The write's outcome completes inline, and its answer is only checked for failure.
            Answer written = request(device, set_frame);
            written.via(immediate_executor());
            return written.then([](Answer result) { result.get(); },
                                "short_register_bit_operation_async 2");
        },
        "short_register_bit_operation_async 1");
}

} // namespace portix
