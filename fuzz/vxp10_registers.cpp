// A wireless receiver's answers to VXP 1.0 register reads and writes, as the
// register commands and the receiver bus's own operations decode them.
//
// Input: byte 0 bit 0 picks a receiver of kind 0 or of kind 1; then records
// [op, length, bytes...]: an even op queues the answer to the next register
// frame (op >> 1 picks its kind), an odd op calls a register operation
// (bytes: selector, arguments).
#include "fuzz/support/FeatureCalls.hpp"
#include "fuzz/support/FuzzerDefaults.hpp"
#include "fuzz/support/ReceiverRig.hpp"

#include "core/sync_get.hpp"
#include "receiver/VXP10Command.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using fuzzing::ArgSource;
using portix::Byte;
using portix::VXP10Command;
using Bus = std::shared_ptr<portix::MeshlinkBus>;

// Waits for the operation's future and swallows any exception, so an error reply or a short
// time-out ends one call without ending the run.
template <class T>
void settle(portix::future<T> f) {
    try {
        f.get();
    } catch (...) {
    }
}

// Reads six bytes and writes each as two lowercase hex digits, high nibble first, joined by
// colons; bytes 0xAB then 0x01 begin "ab:01", and bytes past the input's end give "00", so the
// text is always 17 characters.
std::string address_text(ArgSource& in) {
    std::string text;
    for (int i = 0; i < 6; ++i) {
        static const char digits[] = "0123456789abcdef";
        const std::uint8_t b = in.byte();
        if (i != 0) {
            text += ':';
        }
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

using Operation = std::function<void(const Bus&, ArgSource&)>;

// Built once per process; a call record picks an entry by its selector byte modulo the number of
// entries, so inserting or removing an entry changes which operation every saved input reaches.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> all{
        [](const Bus& b, ArgSource&) { VXP10Command::set_register_b2_1(b); },
        [](const Bus& b, ArgSource&) { VXP10Command::set_register_b2_2(b); },
        [](const Bus& b, ArgSource&) { VXP10Command::set_register_b2_7(b); },
        [](const Bus& b, ArgSource& in) { VXP10Command::unpair_device(b, in.byte()); },
        [](const Bus& b, ArgSource&) { VXP10Command::read_register_b3(b); },
        [](const Bus& b, ArgSource&) {
            // Out-parameters are locals whose values are dropped: only the request and the
            // decoding of its reply are exercised.
            std::uint32_t out = 0;
            VXP10Command::read_register_c0(b, &out);
        },
        [](const Bus& b, ArgSource& in) { VXP10Command::set_register_c0(b, in.byte(), in.byte()); },
        [](const Bus& b, ArgSource& in) {
            VXP10Command::ble_arc_pair(b, address_text(in), in.byte(), in.byte());
        },
        [](const Bus& b, ArgSource&) { VXP10Command::ble_arc_command_2(b); },
        [](const Bus& b, ArgSource& in) { VXP10Command::ble_arc_unpair_device(b, in.byte()); },
        [](const Bus& b, ArgSource& in) {
            VXP10Command::set_device_register_f0(b, in.byte(), in.byte(), in.byte(), in.byte());
        },
        [](const Bus& b, ArgSource& in) {
            Byte out = 0;
            // The count byte is taken modulo 21, so 0 to 20 bytes are written.
            VXP10Command::set_long_register_f7(b, in.counted_bytes(20), &out);
        },
        [](const Bus& b, ArgSource& in) {
            Byte out = 0;
            VXP10Command::set_long_register_f8(b, in.counted_bytes(20), &out);
        },
        [](const Bus& b, ArgSource&) {
            Byte p0 = 0, p1 = 0, p2 = 0;
            VXP10Command::read_register_f9(b, &p0, &p1, &p2);
        },
        [](const Bus& b, ArgSource& in) { VXP10Command::set_register_f9(b, in.byte()); },
        [](const Bus& b, ArgSource& in) { VXP10Command::set_register_fa(b, in.byte()); },
        [](const Bus& b, ArgSource&) {
            std::vector<Byte> bytes;
            std::vector<VXP10Command::SoftwareExtraInformation::Entry> entries;
            std::optional<Byte> truncated;
            VXP10Command::read_software_extra_information(b, &bytes, &entries, &truncated);
        },
        [](const Bus& b, ArgSource&) { settle(VXP10Command::read_receiver_connection_state(b)); },
        [](const Bus& b, ArgSource& in) {
            settle(VXP10Command::set_receiver_connection_state(b, in.byte()));
        },
        [](const Bus& b, ArgSource& in) {
            // Modulo 8 keeps the slot index between 0 and 7.
            settle(VXP10Command::read_pairing_info(b, in.byte() % 8));
        },
        [](const Bus& b, ArgSource& in) {
            const Byte slot = in.byte() % 8;
            // The slot is read first, then the part byte, taken modulo 5 to give 0 to 4.
            settle(VXP10Command::read_receiver_paired_device_name(b, slot, in.byte() % 5));
        },
        [](const Bus& b, ArgSource& in) {
            settle(VXP10Command::ble_arc_read_pairing_info(b, in.byte() % 8));
        },
        [](const Bus& b, ArgSource&) { settle(VXP10Command::read_dfu_control(b)); },
        [](const Bus& b, ArgSource& in) {
            settle(VXP10Command::set_dfu_control(b, in.byte(), in.counted_bytes(4)));
        },
        [](const Bus& b, ArgSource& in) {
            settle(VXP10Command::read_receiver_firmware_info(b, in.byte()));
        },
        [](const Bus& b, ArgSource& in) {
            settle(VXP10Command::read_software_extra_information_async(b, in.byte() & 1));
        },
        [](const Bus& b, ArgSource&) { settle(VXP10Command::read_register_fb_async(b)); },
        [](const Bus& b, ArgSource& in) {
            settle(VXP10Command::short_register_bit_operation_async(
                b, in.byte(), in.byte(), in.byte(), in.byte(), in.byte(), in.byte(), in.byte()));
        },
        // The receiver bus's operations over the same registers.
        [](const Bus& b, ArgSource&) { b->refresh_device_status(); },
        [](const Bus& b, ArgSource& in) { b->pairing_page_value(in.byte() % 8); },
        [](const Bus& b, ArgSource&) { b->paired_devices(); },
        [](const Bus& b, ArgSource& in) { settle(b->get_pairing_info(in.byte() % 8)); },
        [](const Bus& b, ArgSource& in) { settle(b->get_devname(in.byte() % 8)); },
        [](const Bus& b, ArgSource& in) { settle(b->get_ble_arc_pairing_info(in.byte() % 8)); },
        [](const Bus& b, ArgSource&) {
            std::vector<Byte> out;
            b->read_register_fb(&out);
        },
        [](const Bus& b, ArgSource& in) { settle(b->read_receiver_firmware_info(in.byte())); },
        [](const Bus& b, ArgSource&) { settle(b->read_dfu_control()); },
        [](const Bus& b, ArgSource&) { settle(b->enumerate_async()); },
    };
    return all;
}

// What the decoders promise whatever the answer: no field from beyond it.
void check_decoders(const std::vector<Byte>& answer) {
    // The register FB decoder may return at most the answer's length minus 4 bytes, and none for
    // an answer shorter than 4; testing the size first keeps the unsigned subtraction from
    // wrapping, and a 6-byte answer allows at most 2.
    const auto fb = VXP10Command::decode_register_fb(answer);
    if (answer.size() < 4 ? !fb.empty() : fb.size() > answer.size() - 4) {
        // Aborting makes libFuzzer record the input as a crash.
        std::abort();
    }
    const auto info = VXP10Command::decode_software_extra_information(answer, true);
    std::size_t consumed = 0;
    // Each entry costs one tag byte plus a value whose length follows from the tag: below 0x80 one
    // byte, below 0xC0 two, below 0xE0 three, otherwise four; tags 0x10 and 0xC5 consume 2 + 5 = 7
    // bytes, which must fit within the decoded bytes.
    for (const auto& entry : info.entries) {
        consumed += 1 + (entry.tag < 0x80 ? 1 : entry.tag < 0xC0 ? 2 : entry.tag < 0xE0 ? 3 : 4);
    }
    if (consumed > info.bytes.size()) {
        std::abort();
    }
    // For both receiver kinds and each of four name parts, a decoded name may not exceed 20
    // characters.
    for (const bool kind0 : {false, true}) {
        for (int part = 0; part < 4; ++part) {
            if (VXP10Command::decode_name_part(answer, kind0, part).name.size() > 20) {
                std::abort();
            }
        }
    }
}

// One rig per product id, built on first use and kept for the whole process, so receiver kinds 0
// and 1 each pay the enumeration cost once.
fuzzing::ReceiverRig& rig(bool kind0) {
    if (kind0) {
        static fuzzing::ReceiverRig first(0xAB01);
        return first;
    }
    static fuzzing::ReceiverRig other(0xAB03);
    return other;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    auto& r = rig((data[0] & 1) != 0);
    // Turning scripting on also drops any answers an earlier input left queued.
    r.receiver->set_scripted(true);
    const auto& all = operations();
    std::size_t at = 1;
    // A record needs its op and length bytes; the length is clipped to what remains, so at 5 of an
    // 8-byte input a length byte of 10 yields 1 byte.
    while (at + 2 <= size) {
        const std::uint8_t op = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::vector<Byte> bytes(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        // An even op's bytes are first checked directly against the decoders, then queued; the
        // receiver uses op >> 1 modulo 4 as the answer's kind.
        if (op % 2 == 0) {
            check_decoders(bytes);
            r.receiver->script(static_cast<std::uint8_t>(op >> 1), bytes);
        } else if (!bytes.empty()) {
            // The record's remaining bytes are the arguments; reads beyond them return 0.
            ArgSource args(bytes.data() + 1, bytes.size() - 1);
            all[bytes[0] % all.size()](r.bus, args);
            // Waiting here lets the frames this call sends take their answers before later records
            // queue more.
            r.settle();
        }
    }
    // The last call's jobs run out before scripting is turned off and its queue cleared.
    r.settle();
    r.receiver->set_scripted(false);
    // The rig outlives this input, so the peers' records are dropped to keep memory from growing
    // run after run.
    r.forget_records();
    return 0;
}
