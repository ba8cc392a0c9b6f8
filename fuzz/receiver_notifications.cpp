// The notification reports a wireless receiver sends on its own: paired
// devices arriving and leaving, the pairing lock, BLE Arc discovery, pass
// keys and pairing status, DFU time-outs and register 0x00 writes.
//
// Input: records [length, bytes...], each one input report of the receiver.
// A record whose length byte has bit 7 set is sent as a 20-byte frame
// (zero-filled or cut), as the receiver's long reports are.
#include "fuzz/support/FuzzerDefaults.hpp"
#include "fuzz/support/ReceiverRig.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

fuzzing::ReceiverRig& rig() {
    static fuzzing::ReceiverRig receiver(0xAB03);
    return receiver;
}

void deliver(fuzzing::ReceiverRig& r, fuzzing::Bytes report) {
    r.transport->send_report(std::move(report));
    r.transport->wait_idle();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& r = rig();
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t header = data[at];
        const std::size_t length = std::min<std::size_t>(header & 0x7F, size - at - 1);
        fuzzing::Bytes report(data + at + 1, data + at + 1 + length);
        at += 1 + length;
        if ((header & 0x80) != 0) {
            report.resize(20, 0);
        }
        deliver(r, std::move(report));
    }
    r.settle();
    // Never more devices than pairing slots.
    if (r.bus->slot_devices().size() > std::size_t(fuzzing::ReceiverRig::kSlots) ||
        r.bus->paired_hardware_devices().size() > std::size_t(fuzzing::ReceiverRig::kSlots)) {
        std::abort();
    }
    // The next input starts from a receiver without devices or discoveries.
    for (std::uint8_t slot = 1; slot <= fuzzing::ReceiverRig::kSlots; ++slot) {
        deliver(r, {0x10, slot, 0x40, 0x02, 0x00, 0x00, 0x00});
    }
    deliver(r, {0x10, 0xFF, 0x53, 0x00, 0x00, 0x00, 0x00});
    r.settle();
    r.forget_records();
    return 0;
}
