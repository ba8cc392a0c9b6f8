// A simulated Arbalest-family device acting as an accessory hub through the
// accessory bridge (0x0003): sixteen slots, each empty or holding a
// sub-device (a SimulatedVxpDevice of the Arbalest protocol). Connecting or
// disconnecting a slot raises the bridge's connection-state event. The host's
// fragments (SendFragment) to a slot are the packets of the Arbalest packet
// layer as a bridge sub-device sends them: a control byte (sequence in bits
// 7..1, "more follow" in bit 0) and a chunk of the message. The hub puts the
// packets of a message together, hands the message to the slot's sub-device
// as a frame and sends each report the sub-device answers back as packets of
// at most the MTU, each in one message event of the slot. Every fragment and
// message event is kept in a log. All members are thread-safe.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

class SimBridgeHub : public std::enable_shared_from_this<SimBridgeHub> {
public:
    static constexpr std::uint16_t kFeatureId = 0x0003;
    static constexpr unsigned kSlotCount = 16;
    // A message event must fit one 20-byte report: two header bytes and a
    // packet of at most the MTU in the 16 payload bytes.
    static constexpr std::uint16_t kMaxMtu = 14;

    struct Options {
        // Answered while a slot is connected (0 otherwise); at most kMaxMtu.
        std::uint16_t mtu = kMaxMtu;
        std::uint8_t subdevice_type = 1;
    };

    // One bridge message as it crossed the link.
    struct LogEntry {
        enum class Direction { ToAccessory, FromAccessory };
        Direction direction;
        std::uint8_t slot;
        Bytes bytes; // the fragment or the message event's payload, without their header
    };

    // Adds 0x0003 to the hub's table when missing and installs its handler.
    // std::invalid_argument for an MTU beyond kMaxMtu or below 2.
    static std::shared_ptr<SimBridgeHub> install(const std::shared_ptr<SimulatedVxpDevice>& hub);
    static std::shared_ptr<SimBridgeHub> install(const std::shared_ptr<SimulatedVxpDevice>& hub,
                                                 Options options);
    explicit SimBridgeHub(Options options);

    // Connects `device` at `slot` (0 to 15) and raises the connection-state
    // event; a device already there is replaced.
    void add_subdevice(unsigned slot, std::shared_ptr<SimulatedVxpDevice> device);
    // Disconnects the slot and raises the connection-state event.
    void remove_subdevice(unsigned slot);

    std::uint8_t feature_index() const { return feature_index_; }
    std::uint16_t connected_slots() const;
    std::shared_ptr<SimulatedVxpDevice> subdevice(unsigned slot) const;
    std::vector<LogEntry> bridge_log() const;
    void clear_log();

    FeatureReply handle(const FeatureRequest& request);

private:
    struct Slot {
        std::shared_ptr<SimulatedVxpDevice> device;
        Bytes message; // packets put together so far
        unsigned expected_sequence = 0;
    };

    FeatureReply send_fragment(const FeatureRequest& request);
    // The message a complete packet finished, if any.
    std::optional<Bytes> take_packet(unsigned slot, const Bytes& packet);
    // The message events that carry `reports` of a sub-device back.
    std::vector<Bytes> packetize(unsigned slot, const std::vector<InputReport>& reports);
    void forward_unsolicited(unsigned slot);
    void raise_connection_state();

    const Options options_;
    std::uint8_t feature_index_ = 0;
    std::weak_ptr<SimulatedVxpDevice> hub_;

    mutable std::mutex slots_mutex_; // guards slots_ and log_
    std::array<Slot, kSlotCount> slots_;
    std::vector<LogEntry> log_;
};

} // namespace ffbtest
