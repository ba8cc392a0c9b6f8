#pragma once

#include "transports/AdapterDevice.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace portix {

// Carries messages longer than one link packet to and from an Arbalest
// device. Each packet repeats the message's first `header_length` bytes,
// then a control byte (sequence number in bits 7..1, "more follow" in bit 0),
// then up to `packet_size` - 1 further message bytes. Incoming packets are
// put together again and raised as one report per message. A packet that
// carries neither sequence 0 nor the sequence expected next is dropped and
// changes nothing. The sequence number wraps after 128 packets, so sequence 0
// starts a message only when none is under way or the one under way did not
// just wrap.
class ArbalestPacketLayer : public AdapterDevice {
public:
    // A message that grows beyond this while it is put together is dropped,
    // up to its last packet: no Arbalest message comes near it, and a peer
    // that never ends its message must not make us hold an ever-growing
    // buffer.
    static constexpr std::size_t max_message_size = 64 * 1024;

    ArbalestPacketLayer(std::shared_ptr<IHardwareDevice> wrapped, std::uint32_t packet_size,
                        std::uint32_t header_length);

    // Writes the packets one after the other, each once the previous one
    // was written; the first failure ends the message and fails the future.
    // Fails with ArbppInvalidSize at once when the packet size leaves no room
    // for message bytes or the message is shorter than the header.
    future<void> write_async(std::vector<Byte> message, bool blocking,
                             DeviceInterface channel) override;

protected:
    void onRead(std::vector<Byte> packet, unsigned os_error, unsigned length,
                DeviceInterface channel) override;
    void onFastDisconnect() override;

private:
    void drop_message(); // under reassembly_mutex_

    const std::uint32_t packet_size_;
    const std::uint32_t header_length_;

    std::mutex reassembly_mutex_; // guards the four below
    std::vector<Byte> message_;
    unsigned expected_sequence_ = 0;
    // The packet last added to the message under way, so that the packet
    // with which it wrapped is recognised when it is sent again; empty while
    // no message is under way (a packet is never empty).
    std::vector<Byte> last_packet_;
    // The message under way has grown past max_message_size: its packets
    // are followed but not kept, and it is not delivered.
    bool oversized_ = false;
};

} // namespace portix
