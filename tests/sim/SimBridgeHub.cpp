/*
 * Simulates the accessory bridge feature of a hub device, routing host fragments to the sub-device
 * in one of sixteen slots and routing its replies back as message events. send_fragment checks and
 * logs a fragment, then take_packet joins the packet-layer packets of one slot into a message.
 * That message goes to the sub-device as a frame, and packetize splits each report it answers into
 * packets sent as events on the reply. Reports a sub-device raises on its own reach the hub
 * through forward_unsolicited, which queues them as notifications. The slots, their partial
 * messages and the log are shared state under slots_mutex_.
 */
#include "tests/sim/SimBridgeHub.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ffbtest {

namespace {

// Event numbers of the bridge: 0 reports the slot mask and 1 carries a message packet.
constexpr std::uint8_t kConnectionStateChanged = 0;
constexpr std::uint8_t kMessage = 1;
constexpr std::size_t kFragmentHeader = 2;
// Arbalest error byte of a slot without an accessory.
constexpr std::uint8_t kNotConnected = 8;
// Packet sequence numbers use the seven bits 7..1 of the control byte, so they run modulo 128.
constexpr unsigned kSequenceCount = 128;
// Report id and device index that the link does not carry.
constexpr std::size_t kFramePrefix = 2;

// The slot goes in the high nibble and the 12-bit length is split across both bytes. For example,
// slot 3 with length 9 gives 0x30 0x09.
Bytes fragment_header(unsigned slot, std::size_t length) {
    return {static_cast<std::uint8_t>((slot << 4) | ((length >> 8) & 0x0F)),
            static_cast<std::uint8_t>(length & 0xFF)};
}

} // namespace

SimBridgeHub::SimBridgeHub(Options options) : options_(options) {}

std::shared_ptr<SimBridgeHub>
SimBridgeHub::install(const std::shared_ptr<SimulatedVxpDevice>& hub) {
    return install(hub, Options{});
}

std::shared_ptr<SimBridgeHub> SimBridgeHub::install(const std::shared_ptr<SimulatedVxpDevice>& hub,
                                                    Options options) {
    // The lower bound of 2 keeps packetize's chunk (mtu - 1) at least 1, so its loop always
    // advances.
    if (options.mtu < 2 || options.mtu > kMaxMtu) {
        throw std::invalid_argument("simulated bridge MTU outside 2 to 14");
    }
    auto sim = std::make_shared<SimBridgeHub>(options);
    const auto existing = hub->index_of(kFeatureId);
    sim->feature_index_ = existing ? *existing : hub->add_feature(kFeatureId);
    sim->hub_ = hub;
    hub->set_handler(kFeatureId,
                     [sim](const FeatureRequest& request) { return sim->handle(request); });
    return sim;
}

void SimBridgeHub::add_subdevice(unsigned slot, std::shared_ptr<SimulatedVxpDevice> device) {
    if (slot >= kSlotCount) {
        throw std::out_of_range("simulated bridge slot outside 0 to 15");
    }
    // The listener holds only a weak_ptr, so a sub-device keeping its listener does not keep the
    // bridge alive. Once the bridge is gone, the callback does nothing.
    std::weak_ptr<SimBridgeHub> weak = weak_from_this();
    device->set_unsolicited_listener([weak, slot] {
        if (const auto self = weak.lock()) {
            self->forward_unsolicited(slot);
        }
    });
    {
        std::lock_guard lock(slots_mutex_);
        // Replacing the slot also drops any half-assembled message and resets the expected
        // sequence.
        slots_[slot] = Slot{std::move(device), {}, 0};
    }
    // Called after the lock is released because connected_slots locks slots_mutex_ again, and
    // std::mutex is not recursive.
    raise_connection_state();
}

void SimBridgeHub::remove_subdevice(unsigned slot) {
    if (slot >= kSlotCount) {
        throw std::out_of_range("simulated bridge slot outside 0 to 15");
    }
    std::shared_ptr<SimulatedVxpDevice> gone;
    {
        std::lock_guard lock(slots_mutex_);
        gone = std::exchange(slots_[slot], Slot{}).device;
    }
    if (gone) {
        // Detaching the listener stops a removed device from forwarding into its old slot.
        gone->set_unsolicited_listener({});
    }
    raise_connection_state();
}

std::uint16_t SimBridgeHub::connected_slots() const {
    std::lock_guard lock(slots_mutex_);
    std::uint16_t mask = 0;
    for (unsigned slot = 0; slot < kSlotCount; ++slot) {
        if (slots_[slot].device) {
            // Bit n is set when slot n holds a device. For example, slots 0 and 3 give 0x0009.
            mask = static_cast<std::uint16_t>(mask | (1u << slot));
        }
    }
    return mask;
}

std::shared_ptr<SimulatedVxpDevice> SimBridgeHub::subdevice(unsigned slot) const {
    std::lock_guard lock(slots_mutex_);
    return slot < kSlotCount ? slots_[slot].device : nullptr;
}

std::vector<SimBridgeHub::LogEntry> SimBridgeHub::bridge_log() const {
    std::lock_guard lock(slots_mutex_);
    return log_;
}

void SimBridgeHub::clear_log() {
    std::lock_guard lock(slots_mutex_);
    log_.clear();
}

FeatureReply SimBridgeHub::handle(const FeatureRequest& request) {
    switch (request.function) {
    case 0: {
        const std::uint16_t mask = connected_slots();
        // The reply is MTU (big-endian), slot mask (big-endian), then subdevice type. The MTU
        // reads 0 while no slot is connected.
        const std::uint16_t mtu = mask != 0 ? options_.mtu : 0;
        return FeatureReply::payload(
            {static_cast<std::uint8_t>(mtu >> 8), static_cast<std::uint8_t>(mtu & 0xFF),
             static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask & 0xFF),
             options_.subdevice_type});
    }
    case 1:
        return send_fragment(request);
    default:
        return FeatureReply::error(frames::arbalest::kInvalidFunctionId);
    }
}

FeatureReply SimBridgeHub::send_fragment(const FeatureRequest& request) {
    const Bytes& p = request.params;
    // For example, a first byte of 0x20 with a second byte of 0x06 decodes to slot 2 and length 6.
    // The 4-bit slot is always below kSlotCount.
    const unsigned slot = byte_at(p, 0) >> 4;
    const std::size_t length = (std::size_t(byte_at(p, 0) & 0x0F) << 8) | byte_at(p, 1);
    // The request is cut to one report: a length beyond it or beyond the MTU
    // is a fragment the bridge cannot take.
    if (p.size() < kFragmentHeader || length > p.size() - kFragmentHeader ||
        length > options_.mtu) {
        return FeatureReply::error(frames::arbalest::kInvalidParam);
    }
    const Bytes packet(p.begin() + kFragmentHeader,
                       p.begin() + static_cast<std::ptrdiff_t>(kFragmentHeader + length));
    std::shared_ptr<SimulatedVxpDevice> device;
    {
        std::lock_guard lock(slots_mutex_);
        // The fragment is logged before the slot is checked, so fragments sent to empty slots
        // still appear in bridge_log.
        log_.push_back({LogEntry::Direction::ToAccessory, static_cast<std::uint8_t>(slot), packet});
        device = slots_[slot].device;
    }
    if (!device) {
        return FeatureReply::error(kNotConnected);
    }
    // The reply payload stays empty. Any answer from the sub-device rides on it as message events.
    FeatureReply reply = FeatureReply::payload({});
    if (const auto message = take_packet(slot, packet)) {
        // The link drops report id and device index; the sub-device takes
        // frames as the host writes them.
        Bytes frame{message->size() + kFramePrefix > frames::kShortReportLength
                        ? frames::kLongReportId
                        : frames::kShortReportId,
                    frames::kHostDeviceIndex};
        frame.insert(frame.end(), message->begin(), message->end());
        // Every report the sub-device returns becomes one or more event-1 packets, attached in
        // order.
        for (auto& event : packetize(slot, device->receive(frame))) {
            reply.then_notify(kMessage, std::move(event));
        }
    }
    return reply;
}

std::optional<Bytes> SimBridgeHub::take_packet(unsigned slot, const Bytes& packet) {
    if (packet.empty()) {
        return std::nullopt;
    }
    // For example, a control byte of 0x05 means sequence 2 with more packets to follow.
    const unsigned sequence = packet[0] >> 1;
    const bool more = (packet[0] & 1u) != 0;
    std::lock_guard lock(slots_mutex_);
    Slot& s = slots_[slot];
    // Sequence 0 always starts a new message and discards any partial one.
    if (sequence == 0) {
        s.message.clear();
        s.expected_sequence = 0;
    }
    if (sequence != s.expected_sequence) {
        // A lost packet: the message cannot be whole; wait for the next.
        s.message.clear();
        s.expected_sequence = 0;
        return std::nullopt;
    }
    s.message.insert(s.message.end(), packet.begin() + 1, packet.end());
    if (more) {
        s.expected_sequence = (sequence + 1) % kSequenceCount;
        return std::nullopt;
    }
    s.expected_sequence = 0;
    // The finished message is handed out and the slot's buffer is left empty for the next one.
    return std::exchange(s.message, {});
}

std::vector<Bytes> SimBridgeHub::packetize(unsigned slot, const std::vector<InputReport>& reports) {
    // One byte of every packet goes to the control byte, so each carries at most mtu - 1 message
    // bytes.
    const std::size_t chunk = options_.mtu - 1u;
    std::vector<Bytes> events;
    std::lock_guard lock(slots_mutex_);
    for (const auto& report : reports) {
        // Reports with no bytes beyond the report id and device index produce no packet.
        if (report.bytes.size() <= kFramePrefix) {
            continue;
        }
        const Bytes message(report.bytes.begin() + kFramePrefix, report.bytes.end());
        unsigned sequence = 0;
        for (std::size_t offset = 0; offset < message.size(); offset += chunk) {
            const std::size_t end = std::min(message.size(), offset + chunk);
            // For example, a 30-byte message with MTU 14 gives chunks of 13, 13 and 4 bytes, with
            // control bytes 0x01, 0x03 and 0x04.
            Bytes packet{static_cast<std::uint8_t>((sequence << 1) | (end < message.size()))};
            packet.insert(packet.end(), message.begin() + static_cast<std::ptrdiff_t>(offset),
                          message.begin() + static_cast<std::ptrdiff_t>(end));
            log_.push_back(
                {LogEntry::Direction::FromAccessory, static_cast<std::uint8_t>(slot), packet});
            // The header length counts the control byte as well as the chunk.
            Bytes event = fragment_header(slot, packet.size());
            event.insert(event.end(), packet.begin(), packet.end());
            events.push_back(std::move(event));
            sequence = (sequence + 1) % kSequenceCount;
        }
    }
    return events;
}

void SimBridgeHub::forward_unsolicited(unsigned slot) {
    const auto device = subdevice(slot);
    // hub_ is weak, so once the hub device is gone, unsolicited reports are dropped.
    const auto hub = hub_.lock();
    if (!device || !hub) {
        return;
    }
    for (auto& event : packetize(slot, device->take_unsolicited())) {
        hub->queue_notification(feature_index_, kMessage, event);
    }
}

void SimBridgeHub::raise_connection_state() {
    const std::uint16_t mask = connected_slots();
    if (const auto hub = hub_.lock()) {
        hub->queue_notification(
            feature_index_, kConnectionStateChanged,
            {static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask & 0xFF)});
    }
}

} // namespace ffbtest
