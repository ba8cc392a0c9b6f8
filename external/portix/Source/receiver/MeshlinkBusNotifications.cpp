// The receiver's notification reports: paired devices arriving and leaving,
// the pairing lock, BLE Arc discovery and pairing, DFU control time-outs and
// writes of register 0x00. Every report passes through here before the
// Device's own report handling, in the order the receiver sent them.

#include "receiver/MeshlinkBus.hpp"

#include "receiver/MeshlinkDevice.hpp"

#include <cstdio>

namespace portix {

namespace {

// The BLE Arc notifications are long frames; their fields sit at the
// positions of a 20-byte frame, the addresses counted from its end.
constexpr std::size_t kLongFrame = 20;

// Six address bytes from `first` on, the highest-numbered byte first:
// "ff:ee:dd:cc:bb:aa".
std::string address_text(const std::vector<Byte>& report, std::size_t first) {
    // Each byte becomes two lowercase hex digits in a four-byte buffer, room for the digits and
    // the terminator. The index first + 5 - i walks backward, so i = 0 reads the last of the six
    // bytes. There is no bounds check, so callers must keep first + 6 within the report.
    std::string text;
    for (std::size_t i = 0; i < 6; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", unsigned(report[first + 5 - i]));
        if (i != 0) {
            text += ':';
        }
        text += pair;
    }
    return text;
}

// The low byte sits at `at` and the high byte at at + 1, so bytes 0x34, 0x12 give 0x1234 (4660).
// The result always lies in 0..65535.
int little_endian16(const std::vector<Byte>& report, std::size_t at) {
    return int(report[at]) | (int(report[at + 1]) << 8);
}

// Leading and trailing spaces go; a name of spaces only stays as it is.
std::string trimmed(std::string name) {
    // Take "  Mouse ": the first non-space is at 2 and the last at 6, so substr(2, 5) gives
    // "Mouse". An empty name also finds npos and comes back empty.
    const auto first = name.find_first_not_of(' ');
    if (first == std::string::npos) {
        return name;
    }
    const auto last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

} // namespace

// The size check guarantees bytes 0 to 6 exist, which covers everything dispatch_notification
// reads before its long-frame checks. Notifications are handled first, then the report goes to the
// paired device it names. The base Device always sees the report last, including reports too short
// for either step.
void MeshlinkBus::onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                         DeviceInterface channel) {
    if (report.size() > 6) {
        dispatch_notification(report);
        route_device_report(report, os_error, length, channel);
    }
    Device::onRead(std::move(report), os_error, length, channel);
}

// Byte 1 is the device index and byte 2 the sub id. Slots are numbered from 1 in reports and from
// 0 in the slot table, hence every index - 1 below.
void MeshlinkBus::dispatch_notification(const std::vector<Byte>& report) {
    const int index = report[1];
    const Byte sub_id = report[2];
    const bool in_range = index >= 1 && index <= slot_count_;
    const bool long_frame = report.size() >= kLongFrame;
    const std::size_t end = report.size();
    // This is null once no shared_ptr owns the bus any more. Every case that notifies about the
    // receiver, or changes slots, skips that step then.
    auto receiver = std::static_pointer_cast<MeshlinkBus>(weak_from_this().lock());

    switch (sub_id) {
    case 0x41:
        // An arrival needs byte 3 to differ from 2, while the removal below requires exactly 2.
        if (report[3] != 2 && in_range && receiver) {
            const Byte kind = report[4];
            // The low nibble of byte 4 is the device type, and its 0x40 bit clear means the link
            // is up. Byte 3 is passed as the protocol. For example, kind 0x42 gives type 2 with
            // the link down.
            device_arrival(receiver, index - 1, little_endian16(report, 5), kind & 0x0F, report[3],
                           (kind & 0x40) == 0, collecting_arrivals_.load());
        }
        break;
    case 0x40:
        if (report[3] == 2 && in_range && receiver) {
            device_removal(receiver, index - 1);
        }
        break;
    case 0x4A: {
        // The flag follows every lock report, even when no receiver pointer can be had for the
        // notification.
        lock_open_.exchange(report[3] == IIReceiver::LockingChange::Open);
        if (!receiver) {
            break;
        }
        const auto state = IIReceiver::LockingChange::State(report[3]);
        const auto error = IIReceiver::LockingChange::ErrorType(report[4]);
        // The lambda captures the device by value, so the bus stays alive until every subscriber
        // has been called.
        std::shared_ptr<IDevice> device = receiver;
        Producer<IIReceiver::LockingChange>::notify(
            [device, state, error](IIReceiver::LockingChange* s) {
                s->onLockingChange(device, state, error);
            },
            "IReceiver::LockingChange::onLockingChange");
        break;
    }
    case 0x4D: {
        if (!long_frame || !receiver) {
            break;
        }
        // The pass key may not run into the address that follows it.
        const std::size_t address = end - 10;
        // The address takes the last six of the ten trailing bytes. In a 20-byte frame the address
        // is at 10, so the key may hold at most 6 bytes (4..9). Announcing 8 therefore yields 6;
        // in a 24-byte frame the cap is 10.
        const std::size_t length = std::min<std::size_t>(report[3], address - 4);
        std::vector<Byte> pass_key(report.begin() + 4,
                                   report.begin() + static_cast<std::ptrdiff_t>(4 + length));
        std::shared_ptr<IDevice> device = receiver;
        Producer<IIReceiver::BleArcPairing>::notify(
            [device, text = address_text(report, address), pass_key = std::move(pass_key)](
                IIReceiver::BleArcPairing* s) { s->onPassKeyDisplay(device, text, pass_key); },
            "IIReceiver::BleArcPairing::onPassKeyDisplay");
        break;
    }
    case 0x4E: {
        if (!long_frame || !receiver) {
            break;
        }
        const auto code = IIReceiver::BleArcPairing::PassKeyCode(report[3]);
        std::shared_ptr<IDevice> device = receiver;
        Producer<IIReceiver::BleArcPairing>::notify(
            [device, text = address_text(report, end - 16), code](IIReceiver::BleArcPairing* s) {
                s->onPassKeyEntry(device, text, code);
            },
            "IIReceiver::BleArcPairing::onPassKeyEntry");
        break;
    }
    case 0x4F:
    case 0x52:
        // Both sub ids feed the same assembler; it tells them apart by byte 2.
        if (long_frame) {
            assemble_discovery(report);
        }
        break;
    case 0x53: {
        // Any discovery status change drops unfinished name assemblies and the completed
        // discoveries. After that, a later pairing status can no longer turn those addresses into
        // arrivals. Clearing happens even without a receiver.
        pending_discoveries_.clear();
        discovered_devices_.clear();
        if (!receiver) {
            break;
        }
        const auto state = IIReceiver::BleArcDiscovery::State(report[3]);
        const auto error = IIReceiver::BleArcDiscovery::ErrorType(report[4]);
        std::shared_ptr<IDevice> device = receiver;
        Producer<IIReceiver::BleArcDiscovery>::notify(
            [device, state, error](IIReceiver::BleArcDiscovery* s) {
                s->onDiscoveryStatusChange(device, state, error);
            },
            "IReceiver::BleArcDiscovery::onDiscoveryStatusChange");
        break;
    }
    case 0x54:
        if (long_frame && receiver) {
            pairing_status(report);
        }
        break;
    case 0x56:
        if (receiver) {
            std::shared_ptr<IDevice> device = receiver;
            Producer<IIReceiver::DfuControlTimeout>::notify(
                [device](IIReceiver::DfuControlTimeout* s) { s->onDfuControlTimeout(device); },
                "IIReceiver::DfuControlTimeout::onDfuControlTimeout");
        }
        break;
    case 0x80:
        // This notification fires only for the receiver itself (index 0xFF) with byte 3 zero. Its
        // callback takes no device, so it does not need the receiver pointer.
        if (index == 0xFF && report[3] == 0x00) {
            Producer<IIReceiver::RegisterZeroOverwritten>::notify(
                [](IIReceiver::RegisterZeroOverwritten* s) { s->onRegisterZeroOverwritten(); },
                "IReceiver::RegisterZeroOverwritten::onRegisterZeroOverwritten");
        }
        break;
    default:
        break;
    }
}

// In a 20-byte frame the address is bytes 5..10 and byte 11 is the 1-based slot. Subscribers
// always hear the status first. Only a Paired status with NoError, for an address that discovery
// completed, then becomes a slot arrival.
void MeshlinkBus::pairing_status(const std::vector<Byte>& report) {
    auto receiver = std::static_pointer_cast<MeshlinkBus>(weak_from_this().lock());
    const std::string address = address_text(report, report.size() - 15);
    const Byte state = report[3];
    const Byte error = report[4];
    const int slot_number = report[11];
    std::shared_ptr<IDevice> device = receiver;
    Producer<IIReceiver::BleArcPairing>::notify(
        [device, address, slot_number, state, error](IIReceiver::BleArcPairing* s) {
            s->onPairingStatusChange(device, address, slot_number,
                                     IIReceiver::BleArcPairing::State(state),
                                     IIReceiver::BleArcPairing::ErrorType(error));
        },
        "IIReceiver::BleArcPairing::onPairingStatusChange");
    if (state != IIReceiver::BleArcPairing::Paired || error != IIReceiver::BleArcPairing::NoError) {
        return;
    }
    const auto found = discovered_devices_.find(address);
    if (found == discovered_devices_.end()) {
        return;
    }
    // A slot the receiver does not have takes no device; the record waits
    // for a pairing status that names a real one.
    if (slot_number < 1 || slot_number > slot_count_) {
        return;
    }
    // The record is copied because erasing the entry would destroy found->second.
    const DiscoveryRecord record = found->second;
    // A paired discovery arrives with its link reported down; a later report from that slot marks
    // it up.
    device_arrival(receiver, slot_number - 1, record.product_id, record.device_type,
                   record.protocol, false, collecting_arrivals_.load());
    discovered_devices_.erase(address);
}

// Bytes 3..4 key a record and byte 5 numbers its part. Part 0 opens the record and parts 1..3 add
// name characters; any other part is ignored. A record finishes when a zero byte appears, or when
// the part holding the name's last character arrives. It is then removed from the pending map and
// completed.
void MeshlinkBus::assemble_discovery(const std::vector<Byte>& report) {
    const auto key = static_cast<std::uint16_t>(little_endian16(report, 3));
    const Byte part = report[5];
    const std::size_t end = report.size();
    if (part == 0) {
        DiscoveryRecord record;
        // Sub id 0x52 reports a recovery and 0x4F an advertisement; the two lay out their fields
        // differently.
        record.recovery = report[2] == 0x52;
        record.protocol = report[6];
        if (record.recovery) {
            // The recovery layout is: address 9..14 of a 20-byte frame, product id 7..8, byte 15,
            // then a big-endian 32-bit value from 16..19.
            record.address = address_text(report, end - 11);
            record.product_id = little_endian16(report, 7);
            record.value_a = report[15];
            record.value_c = (std::uint32_t(report[16]) << 24) | (std::uint32_t(report[17]) << 16) |
                             (std::uint32_t(report[18]) << 8) | std::uint32_t(report[19]);
        } else {
            // The advertise layout is: type in the low nibble of byte 7, product id 8..9, bytes 16
            // and 17, authentication in 18, and the address at 10..15 of a 20-byte frame.
            record.authentication = IIReceiver::BleArcPairing::AuthenticationMethod(report[18]);
            record.device_type = report[7] & 0x0F;
            record.address = address_text(report, end - 10);
            record.product_id = little_endian16(report, 8);
            record.value_a = report[16];
            record.value_b = report[17];
        }
        // A new part 0 with the same key replaces any record still being assembled, discarding its
        // partial name.
        pending_discoveries_[key] = std::move(record);
        return;
    }
    if (part > 3) {
        return;
    }
    const auto found = pending_discoveries_.find(key);
    if (found == pending_discoveries_.end()) {
        return;
    }
    DiscoveryRecord& record = found->second;
    std::size_t first_byte = 6;
    // Name positions start at 0 for part 1, 13 for part 2 and 27 for part 3. Part 1 carries 13
    // characters (bytes 7..19) and parts 2 and 3 carry 14 each (bytes 6..19).
    std::size_t position = 13 * (part == 1 ? 0 : 1) + 14 * (part == 3 ? 1 : 0);
    if (part == 1) {
        // Three parts carry at most kMaxDiscoveryName characters; a longer
        // announced length could never complete.
        record.name_length = std::min<std::size_t>(report[6], kMaxDiscoveryName);
        // Byte 6 of part 1 announces the length. The name is pre-sized to it, and characters past
        // that length are skipped below.
        record.name.assign(record.name_length, '\0');
        first_byte = 7;
    }
    bool zero_seen = false;
    for (std::size_t at = first_byte; at < kLongFrame; ++at, ++position) {
        if (report[at] == 0) {
            zero_seen = true;
            break;
        }
        // Characters beyond the announced length are dropped, but the scan still goes on looking
        // for a terminating zero.
        if (position < record.name_length) {
            record.name[position] = static_cast<char>(report[at]);
        }
    }
    const std::size_t length = record.name_length;
    // This is the part in which the name's last character falls. A 20-character name completes on
    // part 2, since 13 <= 20 <= 27. Lengths of exactly 13 or 27 complete on either neighbouring
    // part.
    const bool rest_here = (part == 1 && length <= 13) ||
                           (part == 2 && length >= 13 && length <= 27) ||
                           (part == 3 && length >= 27 && length <= kMaxDiscoveryName);
    if (!zero_seen && !rest_here) {
        return;
    }
    // The record is moved out before erase, because erasing invalidates the `record` reference.
    DiscoveryRecord complete = std::move(record);
    pending_discoveries_.erase(found);
    complete_discovery(std::move(complete));
}

// The name is trimmed, subscribers are told of an advertisement or a recovery, and the record is
// then stored by address. Storing happens even without a receiver, and it replaces any earlier
// record for that address. pairing_status looks records up there.
void MeshlinkBus::complete_discovery(DiscoveryRecord record) {
    record.name = trimmed(std::move(record.name));
    if (auto receiver = std::static_pointer_cast<MeshlinkBus>(weak_from_this().lock())) {
        std::shared_ptr<IDevice> device = receiver;
        // The lambda gets its own copy, so `record` can still be moved into the map afterwards.
        const DiscoveryRecord r = record;
        if (r.recovery) {
            Producer<IIReceiver::BleArcDiscovery>::notify(
                [device, r](IIReceiver::BleArcDiscovery* s) {
                    s->onDiscoveryDeviceRecovery(device, IIReceiver::ProtocolType(r.protocol),
                                                 r.product_id, r.address, r.value_a, r.value_c,
                                                 r.name);
                },
                "IIReceiver::BleArcDiscovery::onDiscoveryDeviceRecovery");
        } else {
            Producer<IIReceiver::BleArcDiscovery>::notify(
                [device, r](IIReceiver::BleArcDiscovery* s) {
                    s->onDiscoveryDeviceAdvertise(device, IIReceiver::ProtocolType(r.protocol),
                                                  IIReceiver::DeviceType(r.device_type),
                                                  r.product_id, r.address, r.value_a, r.value_b,
                                                  r.authentication, r.name);
                },
                "IIReceiver::BleArcDiscovery::onDiscoveryDeviceAdvertise");
        }
    }
    // The key is copied first, since the record is moved in the same statement.
    const std::string address = record.address;
    discovered_devices_[address] = std::move(record);
}

} // namespace portix
